// What a graph manager needs of the crossbar router that its analog capture
// component builds and owns: the routes from physical connectors to the
// capture filter, each with the connector type at its far end.
#pragma once
#include <windows.h>

class ICrossbarRouting {
public:
    virtual ~ICrossbarRouting() = default;
    // Number of routes; E_POINTER without an out value or a route list.
    virtual HRESULT GetRouteCount(int* count) = 0;
    // Physical connector type (PhysConn_ value) of a route; E_FAIL for an
    // index not below the count.
    virtual HRESULT GetRouteInputType(int index, int* type) = 0;
    // Switches every crossbar of the route and remembers the index.
    virtual HRESULT SelectRoute(int index) = 0;
    // The remembered route index.
    virtual HRESULT GetSelectedRoute(int* index) = 0;
    // The connector name of a route, cut to size - 1 characters; E_FAIL for
    // an index not below the count, no buffer or a size of 0.
    virtual HRESULT GetRouteInputName(int index, char* buffer, int size) = 0;
    // Non-zero mutes the crossbar sound of the selected route, zero restores it.
    virtual HRESULT Route(int mute) = 0;
};
