// Every path from a physical video connector through the crossbars to the
// analog capture filter's video input, explored once, switched with one call.
#pragma once
#include <windows.h>

#include <dshow.h>

#include "CrossbarRouting.h"
#include "DsComPtr.h"
#include "LinkedList.h"

// One crossbar on a route. The links run towards the connector (left) and
// towards the capture filter (right).
struct RoutingStep {
    RoutingStep* pLeft = nullptr;
    RoutingStep* pRight = nullptr;
    LONG nVideoIn = 0;
    LONG nVideoOut = 0;
    LONG nAudioIn = -1;
    LONG nAudioOut = -1;
    TvxComPtr<IAMCrossbar> pCrossbar;
    LONG nInputType = 0;
    LONG nOutputType = 0;
    LONG nDepth = 0;
    // This crossbar's audio-decoder output, -1 when it has none: muting
    // disconnects each crossbar's own.
    LONG nAudioDecoderOut = -1;
};

class CCrossbarRouter : public ICrossbarRouting {
public:
    CCrossbarRouter(IPin* startPin, HRESULT* result = nullptr);
    ~CCrossbarRouter() override;
    CCrossbarRouter(const CCrossbarRouter&) = delete;
    CCrossbarRouter& operator=(const CCrossbarRouter&) = delete;

    HRESULT GetRouteCount(int* count) override;
    HRESULT GetRouteInputType(int index, int* type) override;
    HRESULT GetRouteInputName(int index, char* buffer, int size) override;
    HRESULT SelectRoute(int index) override;
    HRESULT GetSelectedRoute(int* index) override;
    HRESULT Route(int mute) override;

    static const char* GetConnectorName(long type);

private:
    struct SavedRoute : CLinkedNode {
        RoutingStep* steps = nullptr;
        int count = 0;
        ~SavedRoute() override;
    };

    HRESULT BuildRoutes(IPin* input, RoutingStep* step, int depth);
    HRESULT SaveRoute(RoutingStep* connectorEnd);
    SavedRoute* RouteAt(int index) const;

    LONG m_nAudioDecoderOut = -1;
    IPin* m_pStartPin;
    RoutingStep m_root;
    CLinkedList* m_pRoutingList; // "RoutingList"
    int m_nSelected = 0;
};
