// The frame of a gtest fixture that drives one filter in the headless
// harness: COM and a CTestGraph around the test, and at its end the check
// that the graph, the filter and every object they made are freed.
#pragma once
#include "DsHarness.h"

#include <gtest/gtest.h>

struct HarnessFixture : ::testing::Test {
    // COM and the graph; the fixture makes its filter into `filter` after.
    void OpenHarness()
    {
        CoInitialize(nullptr);
        baseline = CBaseObject::ObjectsActive();
        graph = new CTestGraph;
        graph->NonDelegatingAddRef();
    }
    // Stops the graph and frees it with `filter`: no object may be left.
    void CloseHarness()
    {
        graph->StopAll();
        if (filter)
            filter->Release();
        graph->RemoveAll();
        EXPECT_EQ(0u, graph->NonDelegatingRelease());
        EXPECT_EQ(baseline, CBaseObject::ObjectsActive());
        CoUninitialize();
    }

    long baseline = 0;
    CTestGraph* graph = nullptr;
    IBaseFilter* filter = nullptr;
};
