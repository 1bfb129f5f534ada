// The panel's two short graph calls, shared by its source files.
#pragma once
#include <cstdint>

#include "GraphManager.h"

// Sends a command with one 32-bit value; 0 without a graph.
inline int Cmd(CGraphManager* g, int32_t code, int32_t value)
{
    return g ? g->Command(code, &value) : 0;
}

// The graph's capabilities; all zero without a graph.
inline GM_CAPABILITIES CapsOf(CGraphManager* g)
{
    GM_CAPABILITIES caps = {};
    if (g)
        g->GetCapabilities(&caps);
    return caps;
}
