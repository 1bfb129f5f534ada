// CHybridGraphManager: the graph manager of the maker's PCI cards with an
// analog TV part, a DVB-T part or both (device types 104, 105, 201, 202 and
// 206). It owns one capture component at a time (analog or digital), the
// recorder and the renderer component; it tunes analog channels itself
// (through the TV tuner, or the frequency table over the tuner chip),
// switches between the card's parts, keeps volume and mute, and passes the
// other commands unchanged to the component that owns them. In record and
// time-shift modes it watches the dump filter's error event.
// Files: HybridGraphManager.cpp life cycle, Open and capture kind (the modes
// and shared handlers are CComponentGraphManager's);
// HybridGraphManagerCommands.cpp the command table and tuning.
#pragma once
#include <windows.h>
#include <cstdint>

#include "ComponentGraphManager.h"

class CDeviceEntry;
class CFreqTableTuner;
class CKsPropertyTuner;
class CRecorderTarget;
class CVideoRendererComponent;

// Capture kinds.
enum : int32_t {
    HGM_KIND_NONE = 0,
    HGM_KIND_ANALOG = 1,
    HGM_KIND_DIGITAL = 2,
};

// The device-name table: the first row whose pattern is part of the device
// entry's FriendlyName decides the filter names, the device-part bits and
// the low capability word. Row 2a needs the analog-only board's subsystem
// in the device path as well.
struct HybridDeviceRow {
    const char* pszPattern;
    const char* pszPathPart; // null: any path
    const char* pszAnalogCapture;
    const char* pszCrossbar;
    const char* pszTVAudio;
    const char* pszTVTuner;
    const char* pszDigitalCapture; // null: no digital part
    const char* pszDVBTTuner;
    int32_t nStatusBits;
    int32_t nCaps0;
};
// Null when no row matches.
const HybridDeviceRow* FindHybridDeviceRow(const char* pszFriendlyName, const char* pszDevicePath);

// The countries whose analog standard must be set again after each channel
// change; codes of 0 or less never are.
bool IsMultiStandardCountry(long nCountryCode);

constexpr int32_t HGM_CAPS1_OPEN = 0x1FE03;

class CHybridGraphManager : public CComponentGraphManager {
public:
    CHybridGraphManager();
    ~CHybridGraphManager() override;

    int Open(void* pArg) override;
    int32_t GetStatus() override;
    int Command(int32_t nCode, void* pArg) override;
    int Run() override;

    int32_t m_nChannel = -1;
    char m_szAnalogCaptureName[MAX_PATH] = {};
    char m_szCrossbarName[MAX_PATH] = {};
    char m_szTVAudioName[MAX_PATH] = {};
    char m_szTVTunerName[MAX_PATH] = {};
    char m_szDigitalCaptureName[MAX_PATH] = {};
    char m_szDVBTTunerName[MAX_PATH] = {};
    int32_t m_bUseTableTuner = 0;
    CFreqTableTuner* m_pTableTuner = nullptr;
    CKsPropertyTuner* m_pTunerChip = nullptr;
    int32_t m_nTVFormat = 0; // 0: not cached
    int32_t m_bReapplyTVFormat = 0;

protected:
    // The recorder Open creates; null when none can be made.
    virtual CRecorderTarget* CreateRecorder();

private:
    int SelectCaptureKind(const int32_t* pPart);
    CGraphComponent* CreateCapture(int32_t nKind);
    void DestroyCapture();

    // Command handlers.
    int GetChannelRange(int32_t nCode, long* pOut);
    int SetAnalogChannel(const long* pChannel);
    int SetCountryCode(long* pCode);
    int SetInputType(long* pType);
    int GetTVFormat(long* pOut);
    int SetTVFormat(long* pStandard);
    int TuneAndWait(int32_t* pValue);
    int UseTableTuner(const int32_t* pOn);
    int CreateTunerChip();
    int TuneChip(int32_t* pArg);
};

// The factory's creation of this manager (types 104, 105, 201, 202, 206).
CGraphManager* CreateHybridGraphManager();
