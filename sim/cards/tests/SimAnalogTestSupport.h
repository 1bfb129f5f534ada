// Fixture of the analog card tests under Wine: a card set installed, the
// cards' state in a folder of the test's own, and helpers that build the
// analog front end and watch what comes out through a Sample Grabber.
#pragma once
#include "SimCardsTestSupport.h"

#include <dshow.h>
#include <ks.h>
#include <ksmedia.h>
#include <qedit.h>
#ifndef __STREAMS__
#define __STREAMS__
#endif
#include <ksproxy.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "SimAnalogSignal.h"
#include "SimCardShared.h"

inline const GUID kSimClsidSampleGrabber = {
    0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
inline const GUID kSimClsidNullRenderer = {
    0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

// What the grabber saw last: the strip of every video frame, the level and
// crossings of every sound buffer.
class SimGrabbed : public ISampleGrabberCB {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISampleGrabberCB)) {
            *ppv = static_cast<ISampleGrabberCB*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SampleCB(double, IMediaSample*) override { return S_OK; }
    STDMETHODIMP BufferCB(double, BYTE* buffer, long length) override;

    // Waits until check(this) holds, up to ms; false when it never did.
    bool WaitFor(const std::function<bool(const SimGrabbed&)>& check, DWORD ms = 5000);

    // Set before the graph runs.
    bool audio = false;
    int width = 0, height = 0;
    SimPixelFormat format = SIM_PIXEL_YUY2;

    // Last results.
    SimStripInfo strip;
    bool stripOk = false;
    int peak = 0;       // largest sample of the last sound buffer
    long crossings = 0; // sign changes of its left channel
    long bytes = 0;     // of the last buffer
    uint64_t buffers = 0;
    std::vector<uint8_t> last;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
};

class SimAnalogTest : public SimCardsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The nth device of a category whose name contains text; null when none.
    IBaseFilter* Bind(SimCategory category, const wchar_t* text, int nth = 0);
    // Adds the nth card's tuner, TV audio, crossbar and capture (names
    // containing prefix) and connects them as the driver's mediums say.
    void BuildFrontEnd(const wchar_t* prefix, int nth = 0);
    // Capture pin -> Sample Grabber (type) -> Null Renderer.
    void Grab(const wchar_t* pin, const GUID& major, const GUID& subtype, SimGrabbed* grabbed);
    void Run();

    IGraphBuilder* graph = nullptr;
    IBaseFilter* tuner = nullptr;
    IBaseFilter* tvAudio = nullptr;
    IBaseFilter* crossbar = nullptr;
    IBaseFilter* capture = nullptr;
    std::vector<IUnknown*> held;
    // Outlive the graph, which calls them until TearDown stops it.
    SimGrabbed video, sound;
    std::wstring stateFolder;
};

IPin* SimPinNamed(IBaseFilter* filter, const wchar_t* name);
// The card stand-in (TelvixSimCard.dll) has no live COM object (or was never
// loaded): nothing a test's card objects took was leaked.
bool SimCardObjectsGone();
template <class T> T* SimQuery(IUnknown* unk, REFIID iid)
{
    T* p = nullptr;
    if (!unk || FAILED(unk->QueryInterface(iid, reinterpret_cast<void**>(&p))))
        return nullptr;
    return p;
}
