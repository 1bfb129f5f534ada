// A scripted sound card system behind the sound mixer's call interface, for
// tests. A small text file describes the mixer devices, their lines and
// controls; every call is recorded, any call can be made to fail, and a set
// value posts the control-change message to the windows that opened the
// device with a callback window.
//
// File: one statement a line, '#' starts a comment.
//   device <maker id> <product id> <driver version> <name...>
//   dest <component> <channels> <name...>
//   source <component> <target type> <target maker> <target product> <channels> <name...>
//   volume <min> <max> <value>       control of the last line
//   mute <0|1>
//   onoff <0|1>
//   mux <selected item|-1> <source index>...   items: sources of the last destination
//   fail <call> [device]             the call fails (for one device, or all)
// Components: speakers, wavein, line, waveout, mic, cd, or a number; target
// types: none, waveout, wavein, aux, or a number. Controls are uniform.
// Devices beyond FAKE_MIXER_MAX_DEVICES, lines beyond FAKE_MIXER_MAX_LINES
// per device and controls beyond FAKE_MIXER_MAX_CONTROLS per line are cut.
#pragma once
#include <windows.h>
#include <mmsystem.h>

#include <string>
#include <vector>

#include "MixerApi.h"

enum {
    FAKE_MIXER_MAX_DEVICES = 16,
    FAKE_MIXER_MAX_LINES = 96,
    FAKE_MIXER_MAX_CONTROLS = 8,
};

class CFakeMixer : public IMixerApi {
public:
    struct Control {
        DWORD id = 0;
        DWORD type = 0;
        DWORD minimum = 0, maximum = 0;
        std::vector<DWORD> values;    // one per item (one for a plain control)
        std::vector<DWORD> itemLines; // multiplexer: line id of each item
    };
    struct Line {
        bool destination = false;
        DWORD destIndex = 0, sourceIndex = 0;
        DWORD lineId = 0;
        DWORD component = 0, channels = 2;
        DWORD targetType = 0, targetMid = 0, targetPid = 0;
        DWORD connections = 0;
        std::string name;
        std::vector<Control> controls;
    };
    struct Device {
        WORD mid = 0, pid = 0;
        DWORD version = 0;
        std::string name;
        std::vector<Line> lines;
        int destinations = 0;
    };

    // Reads the description; false with "line N: ..." in *error.
    bool LoadText(const std::string& text, std::string* error);
    bool LoadFile(const char* path, std::string* error);

    // The call fails with MMSYSERR_ERROR (device -1: for every device).
    void Fail(const std::string& call, int device = -1);
    void ClearFailures() { m_failures.clear(); }

    // "<call> <device> ..." for each call since the last clear.
    const std::vector<std::string>& Calls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }
    bool Called(const std::string& prefix) const;

    std::vector<Device>& Devices() { return m_devices; }
    // The value of a line's control of this type (item 0), -1 when absent.
    long Value(int device, const std::string& lineName, DWORD type, size_t item = 0) const;
    int OpenHandles() const { return static_cast<int>(m_handles.size()); }

    // IMixerApi
    UINT GetNumDevs() override;
    MMRESULT GetDevCaps(UINT_PTR id, MIXERCAPSA* caps, UINT size) override;
    MMRESULT Open(HMIXER* mixer, UINT id, DWORD_PTR callback, DWORD_PTR instance, DWORD flags) override;
    MMRESULT Close(HMIXER mixer) override;
    MMRESULT GetLineInfo(HMIXEROBJ obj, MIXERLINEA* line, DWORD flags) override;
    MMRESULT GetLineControls(HMIXEROBJ obj, MIXERLINECONTROLSA* controls, DWORD flags) override;
    MMRESULT GetControlDetails(HMIXEROBJ obj, MIXERCONTROLDETAILS* details, DWORD flags) override;
    MMRESULT SetControlDetails(HMIXEROBJ obj, MIXERCONTROLDETAILS* details, DWORD flags) override;

private:
    struct Handle {
        HMIXER handle;
        int device;
        HWND window;
    };
    bool Fails(const std::string& call, int device);
    void Record(const std::string& text) { m_calls.push_back(text); }
    int DeviceOf(HMIXEROBJ obj, DWORD flags) const;
    Line* FindLine(int device, DWORD lineId);
    Control* FindControl(int device, DWORD controlId, Line** line = nullptr);
    void Fill(const Device& d, const Line& l, MIXERLINEA* out) const;

    std::vector<Device> m_devices;
    std::vector<std::pair<std::string, int>> m_failures;
    std::vector<std::string> m_calls;
    std::vector<Handle> m_handles;
    UINT_PTR m_nextHandle = 0x7100;
};
