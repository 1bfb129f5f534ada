// The multimedia mixer calls the sound mixer makes, behind one interface so
// that tests can put a scripted sound card system in place of the platform's.
#pragma once
#include <windows.h>
#include <mmsystem.h>

class IMixerApi {
public:
    virtual ~IMixerApi() = default;
    virtual UINT GetNumDevs() = 0;
    virtual MMRESULT GetDevCaps(UINT_PTR id, MIXERCAPSA* caps, UINT size) = 0;
    virtual MMRESULT Open(HMIXER* mixer, UINT id, DWORD_PTR callback, DWORD_PTR instance, DWORD flags) = 0;
    virtual MMRESULT Close(HMIXER mixer) = 0;
    virtual MMRESULT GetLineInfo(HMIXEROBJ obj, MIXERLINEA* line, DWORD flags) = 0;
    virtual MMRESULT GetLineControls(HMIXEROBJ obj, MIXERLINECONTROLSA* controls, DWORD flags) = 0;
    virtual MMRESULT GetControlDetails(HMIXEROBJ obj, MIXERCONTROLDETAILS* details, DWORD flags) = 0;
    virtual MMRESULT SetControlDetails(HMIXEROBJ obj, MIXERCONTROLDETAILS* details, DWORD flags) = 0;
};

// The platform's mixer (winmm).
IMixerApi* GetSystemMixerApi();
// What new CAudioMixer objects use: the platform's unless a test set another
// (null puts the platform's back).
IMixerApi* GetMixerApi();
void SetMixerApi(IMixerApi* api);
