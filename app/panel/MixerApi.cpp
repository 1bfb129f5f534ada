/*
 * Routes mixer calls to winmm or to a substitute chosen at run time. The system implementation
 * passes arguments and result codes straight through, and callers get an implementation from
 * GetMixerApi, which checks the override pointer at each call. A change through SetMixerApi
 * therefore affects later lookups, while a pointer already handed out stays as it was.
 */
#include "MixerApi.h"

namespace {

class CWinmmMixerApi : public IMixerApi {
public:
    UINT GetNumDevs() override { return mixerGetNumDevs(); }
    MMRESULT GetDevCaps(UINT_PTR id, MIXERCAPSA* caps, UINT size) override { return mixerGetDevCapsA(id, caps, size); }
    MMRESULT Open(HMIXER* mixer, UINT id, DWORD_PTR callback, DWORD_PTR instance, DWORD flags) override
    {
        return mixerOpen(mixer, id, callback, instance, flags);
    }
    MMRESULT Close(HMIXER mixer) override { return mixerClose(mixer); }
    MMRESULT GetLineInfo(HMIXEROBJ obj, MIXERLINEA* line, DWORD flags) override
    {
        return mixerGetLineInfoA(obj, line, flags);
    }
    MMRESULT GetLineControls(HMIXEROBJ obj, MIXERLINECONTROLSA* controls, DWORD flags) override
    {
        return mixerGetLineControlsA(obj, controls, flags);
    }
    MMRESULT GetControlDetails(HMIXEROBJ obj, MIXERCONTROLDETAILS* details, DWORD flags) override
    {
        return mixerGetControlDetailsA(obj, details, flags);
    }
    MMRESULT SetControlDetails(HMIXEROBJ obj, MIXERCONTROLDETAILS* details, DWORD flags) override
    {
        return mixerSetControlDetails(obj, details, flags);
    }
};

// Borrowed, never deleted here: whoever sets it must keep the object alive while it is in place.
IMixerApi* g_pMixerApi = nullptr;

} // namespace

IMixerApi* GetSystemMixerApi()
{
    static CWinmmMixerApi api;
    return &api;
}

IMixerApi* GetMixerApi()
{
    return g_pMixerApi ? g_pMixerApi : GetSystemMixerApi();
}

void SetMixerApi(IMixerApi* api)
{
    g_pMixerApi = api;
}
