// CAudioMixer: the sound card's mixers for cards whose TV sound enters the
// PC's sound card. Lists the mixers with a speaker output (playback) or a
// wave-in input (recording), pairs a recording mixer with the playback mixer
// of the same card, keeps the lines of both, and reads and sets volumes,
// mutes and the recording source. Every call addresses a mixer by its device
// number; the opened playback handle only carries the control-change
// messages to the owner's window.
#pragma once
#include <windows.h>
#include <mmsystem.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "MixerApi.h"

enum {
    MIXER_KIND_PLAYBACK = 0,
    MIXER_KIND_RECORDING = 1,
    MIXER_MAX_DEVICES = 10,
    MIXER_MAX_LINES = 32,
};

class CAudioMixer {
public:
    // api: the mixer calls (null: GetMixerApi()). Lists the devices; opens nothing.
    explicit CAudioMixer(IMixerApi* api = nullptr);
    ~CAudioMixer();
    CAudioMixer(const CAudioMixer&) = delete;
    CAudioMixer& operator=(const CAudioMixer&) = delete;

    int GetDeviceCount(int kind) const;
    // 1 with the device's product name in buffer (cut to size, always
    // terminated); 0 for an index out of range, no buffer or a caps failure.
    int GetDeviceName(int kind, int index, char* buffer, size_t size);
    // Selects the index-th recording mixer and its playback partner and opens
    // them; 0 when the index is out of range.
    int SelectDevice(int index, HWND callbackWindow);
    UINT FindPlaybackDevice();
    // (Re)opens the selected pair and fills the line tables.
    void Open(HWND callbackWindow);
    // Stores the kind's lines into its table; the number stored.
    int EnumLines(int kind);
    int GetLineCount(int kind) const;
    const char* GetLineName(int kind, int index) const;
    DWORD GetLineType(int kind, int index) const;
    int GetVolumeRange(int kind, int index, DWORD* minimum, DWORD* maximum);
    DWORD GetVolume(int kind, int index);
    int SetVolume(int kind, int index, DWORD value);
    int SetLineMute(int index, int value);
    int SetMute(int index, int value);
    int MuteRecordSourceLine(int value);
    int SelectRecordSource(int index);
    int GetRecordSource();

    int m_nPlaybackDeviceCount = 0;
    int m_nRecordDeviceCount = 0;
    uint16_t m_awPlaybackDevices[MIXER_MAX_DEVICES] = {};
    uint16_t m_awRecordDevices[MIXER_MAX_DEVICES] = {};
    UINT m_uRecordMixerId = 0;
    UINT m_uPlaybackMixerId = 0;
    HMIXER m_hPlayback = nullptr;
    HMIXER m_hRecord = nullptr;
    MIXERLINEA m_PlaybackLines[MIXER_MAX_LINES] = {};
    MIXERLINEA m_RecordLines[MIXER_MAX_LINES] = {};
    int m_nPlaybackLines = 0;
    int m_nRecordLines = 0;
    int m_bRecordSwitch = 0;
    int m_bInvertMonitor = 0; // the owner copies "InvertMonitor" in
    int m_bDirectMute = 0;
    // The selected source line's on/off switch.
    struct SwitchDetails {
        DWORD dwControlID = 0;
        DWORD cChannels = 1;
        DWORD cMultipleItems = 0;
        DWORD dwValue = 0;
    } m_RecordSwitch;

private:
    const MIXERLINEA* Line(int kind, int index) const;
    UINT MixerOf(int kind) const { return kind == MIXER_KIND_PLAYBACK ? m_uPlaybackMixerId : m_uRecordMixerId; }
    int FindDestination(UINT mixer, DWORD componentType, MIXERLINEA* line);
    int ReadControls(UINT mixer, const MIXERLINEA& line, std::vector<MIXERCONTROLA>* controls);
    int FindControl(UINT mixer, const MIXERLINEA& line, DWORD type, MIXERCONTROLA* control);
    int GetUnsigned(UINT mixer, DWORD controlId, DWORD* value);
    int SetUnsigned(UINT mixer, DWORD controlId, DWORD value);
    // Writes value into every channel and item of a switch.
    int SetSwitch(UINT mixer, const SwitchDetails& details, DWORD value);
    // The multiplexer's item texts (channels x items, as the control holds them).
    int ReadItems(UINT mixer, const MIXERCONTROLA& mux, DWORD channels,
                  std::vector<MIXERCONTROLDETAILS_LISTTEXTA>* items);
    int CapsOf(UINT mixer, MIXERCAPSA* caps);
    void CloseHandles();

    IMixerApi* m_pApi;
};

// Index of the first line of the kind with this component type, or -1.
int FindMixerLine(const CAudioMixer& mixer, int kind, DWORD componentType);
