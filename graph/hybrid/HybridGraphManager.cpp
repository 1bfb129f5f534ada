// CHybridGraphManager: construction and destruction, the device-name table,
// Open, switching the capture kind and Run (the graph modes, Pause, Stop
// and the interface cache are CComponentGraphManager's).
#include "HybridGraphManager.h"

#include <cstdio>
#include <cstring>

#include "DShowDeviceList.h"
#include "FreqTableTuner.h"
#include "GraphCommands.h"
#include "HybridAnalogCapture.h"
#include "HybridCaptureParts.h"
#include "HybridDigitalCapture.h"
#include "HybridEncoder.h"
#include "KsPropertyTuner.h"
#include "RecorderTarget.h"
#include "VideoRendererComponent.h"

namespace {

// Expands to four initialisers that fill pszAnalogCapture, pszCrossbar, pszTVAudio and pszTVTuner
// of one row, in that order. A change to the field order of HybridDeviceRow has to be followed
// here.
#define TVX_BDA_ANALOG                                                                                                 \
    "Zentavo BDA Analog Capture", "Zentavo BDA Analog Xbar", "Zentavo BDA Analog TV Audio",                            \
        "Zentavo BDA Analog TV Tuner"

// Row order matters because the first match wins. The row with a path part stands before the row
// with the same pattern and no path part; the other way round it could never be reached. The casts
// on 0xDDF22031 are needed since the value does not fit a positive int32_t and brace
// initialisation rejects the narrowing.
const HybridDeviceRow kDeviceRows[] = {
    {"Zentavo K310 BDA Digital Capture", nullptr, TVX_BDA_ANALOG, "Zentavo K310 BDA Digital Capture",
     "Zentavo K310 BDA DVBT Tuner", 0x7000, 0x5DD02031},
    {"Zentavo BDA Analog Capture", "subsys_c9034a7e", TVX_BDA_ANALOG, nullptr, nullptr, 0x1000, 0x5DE20011},
    {"Zentavo BDA Analog Capture", nullptr, TVX_BDA_ANALOG, "Zentavo BDA Digital Capture", "Zentavo BDA DVBT Tuner",
     0x3000, static_cast<int32_t>(0xDDF22031)},
    {"Zentavo TV Capture", nullptr, "Zentavo TV Capture", "Zentavo TV Xbar", "Zentavo TV Audio", "Zentavo TV Tuner",
     nullptr, nullptr, 0x1000, 0x5DE20011},
    {"Zentavo DVB-T Capture", nullptr, "Zentavo DVB-T Capture", "Zentavo DVB-T Xbar", "Zentavo DVB-T TV Audio",
     "Zentavo DVB-T TV Tuner", "Zentavo DVB-T Digital Capture", "Zentavo DVB-T DVBT Tuner", 0x7000, 0x5DD02031},
    {"Zentavo Hybrid A+DVB-T Capture", nullptr, "Zentavo Hybrid A+DVB-T Capture", "Zentavo Hybrid A+DVB-T Xbar",
     "Zentavo Hybrid A+DVB-T TV Audio", "Zentavo Hybrid A+DVB-T TV Tuner", "Zentavo Hybrid A+DVB-T Digital Capture",
     "Zentavo Hybrid A+DVB-T DVBT Tuner", 0x3000, static_cast<int32_t>(0xDDF22031)},
};

#undef TVX_BDA_ANALOG

// Multi-standard countries; only the code is used.
const long kMultiStandardCountries[] = {40, 48, 852, 853, 1852, 7, 380, 359, 372, 371, 375};

// Mode changes keep these capability bits, raise the process priority and
// switch the analog bypass off before connecting.
constexpr ComponentModeRules kModeRules = {0x02F9FFFF, true, true, false, false};

// Cuts a name longer than MAX_PATH - 1 characters and still terminates it. A null source gives an
// empty string, so a row without a digital part also clears digital names kept from an earlier
// Open.
void CopyName(char (&to)[MAX_PATH], const char* from)
{
    std::snprintf(to, MAX_PATH, "%s", from ? from : "");
}

} // namespace

const HybridDeviceRow* FindHybridDeviceRow(const char* pszFriendlyName, const char* pszDevicePath)
{
    // Without a friendly name there is nothing to match, whatever the path holds.
    if (!pszFriendlyName)
        return nullptr;
    for (const HybridDeviceRow& row : kDeviceRows) {
        if (!std::strstr(pszFriendlyName, row.pszPattern))
            continue;
        // The comparison is case-sensitive, and a missing path fails a row that asks for one. For
        // example, "Zentavo BDA Analog Capture" with subsys_c9034a7e in its path gets status bits
        // 0x1000; with another path or none it falls through to the next row and gets 0x3000.
        if (row.pszPathPart && !(pszDevicePath && std::strstr(pszDevicePath, row.pszPathPart)))
            continue;
        return &row;
    }
    return nullptr;
}

bool IsMultiStandardCountry(long nCountryCode)
{
    if (nCountryCode <= 0)
        return false;
    for (long code : kMultiStandardCountries)
        if (code == nCountryCode)
            return true;
    return false;
}

CGraphManager* CreateHybridGraphManager()
{
    return new CHybridGraphManager;
}

CHybridGraphManager::CHybridGraphManager() : CComponentGraphManager(kModeRules) {}

CHybridGraphManager::~CHybridGraphManager()
{
    // The graph is stopped before anything is freed. The table tuner goes before the chip it was
    // built on, and both go before the base class releases its parts, the same order
    // DestroyCapture uses.
    StopForTeardown();
    delete m_pTableTuner;
    m_pTableTuner = nullptr;
    delete m_pTunerChip;
    m_pTunerChip = nullptr;
    ReleaseForTeardown();
}

CRecorderTarget* CHybridGraphManager::CreateRecorder()
{
    return new CHybridEncoder(m_pGraph, m_pBuilder);
}

// Creates the component and hands it over: the caller stores it in m_pCapture, must have destroyed
// the previous one, and sends GMC_BUILD_GRAPH afterwards. A kind other than HGM_KIND_ANALOG gives
// the digital component. Both kinds receive all six filter names, copied into their own buffers.
CGraphComponent* CHybridGraphManager::CreateCapture(int32_t nKind)
{
    CGraphComponent* capture = nullptr;
    if (nKind == HGM_KIND_ANALOG) {
        auto* analog = new CHybridAnalogCapture(m_pGraph, m_pBuilder);
        CopyName(analog->m_szAnalogCaptureName, m_szAnalogCaptureName);
        CopyName(analog->m_szCrossbarName, m_szCrossbarName);
        CopyName(analog->m_szTVAudioName, m_szTVAudioName);
        CopyName(analog->m_szTVTunerName, m_szTVTunerName);
        CopyName(analog->m_szDigitalCaptureName, m_szDigitalCaptureName);
        CopyName(analog->m_szDVBTTunerName, m_szDVBTTunerName);
        capture = analog;
    } else {
        auto* digital = new CHybridDigitalCapture(m_pGraph, m_pBuilder);
        CopyName(digital->m_szAnalogCaptureName, m_szAnalogCaptureName);
        CopyName(digital->m_szCrossbarName, m_szCrossbarName);
        CopyName(digital->m_szTVAudioName, m_szTVAudioName);
        CopyName(digital->m_szTVTunerName, m_szTVTunerName);
        CopyName(digital->m_szDigitalCaptureName, m_szDigitalCaptureName);
        CopyName(digital->m_szDVBTTunerName, m_szDVBTTunerName);
        capture = digital;
    }
    // The kind is recorded at creation, before the graph is built, so it stays set when the build
    // then fails.
    m_nCaptureKind = nKind;
    m_nFlags |= GM_FLAG_CAPTURE_PART;
    return capture;
}

void CHybridGraphManager::DestroyCapture()
{
    // The tuner-chip objects drive the analog capture's tuner filter: they
    // go with it.
    delete m_pTableTuner;
    // Cleared at once because other handlers test these pointers to learn whether a tuner exists.
    // m_nCaptureKind keeps the old kind until CreateCapture sets the next one.
    m_pTableTuner = nullptr;
    delete m_pTunerChip;
    m_pTunerChip = nullptr;
    DestroyComponent(&m_pCapture);
}

int CHybridGraphManager::Open(void* pArg)
{
    auto* entry = static_cast<CDeviceEntry*>(pArg);
    if (!entry)
        return 0;
    // Only the pointers are kept. The entry has to outlive this call, since SelectCaptureKind
    // builds from it again.
    m_pDeviceEntry = entry;
    m_pDeviceMoniker = entry->m_pMoniker;
    char name[1024], path[1024];
    hybrid::Narrow(entry->m_szFriendlyName, name, sizeof(name));
    hybrid::Narrow(entry->m_szDisplayName, path, sizeof(path));
    // Cleared before the row's values are merged in, so nothing from an earlier card remains. The
    // flags must also be cleared before CreateCapture, which sets GM_FLAG_CAPTURE_PART.
    m_nStatus = 0;
    m_nCaps0 = 0;
    m_nCaps1 = 0;
    m_nFlags = 0;
    const HybridDeviceRow* row = FindHybridDeviceRow(name, path);
    if (row) {
        CopyName(m_szAnalogCaptureName, row->pszAnalogCapture);
        CopyName(m_szCrossbarName, row->pszCrossbar);
        CopyName(m_szTVAudioName, row->pszTVAudio);
        CopyName(m_szTVTunerName, row->pszTVTuner);
        CopyName(m_szDigitalCaptureName, row->pszDigitalCapture);
        CopyName(m_szDVBTTunerName, row->pszDVBTTuner);
        m_nStatus |= row->nStatusBits;
        m_nCaps0 = row->nCaps0;
        m_nCaps1 = HGM_CAPS1_OPEN;
    }
    // A card with one part gets its capture at once. A card with both gets none until
    // GMC_SELECT_CAPTURE_KIND chooses, and Open still returns 1. A device without a row has
    // neither bit and takes the analog branch.
    if (!m_pCapture) {
        const bool analog = (m_nStatus & GM_STATUS_HAS_ANALOG) != 0;
        const bool digital = (m_nStatus & GM_STATUS_HAS_DIGITAL) != 0;
        if (!digital)
            m_pCapture = CreateCapture(HGM_KIND_ANALOG);
        else if (!analog)
            m_pCapture = CreateCapture(HGM_KIND_DIGITAL);
    }
    // A build that fails fails Open; its error stays in g_LastError.
    int result = 1;
    if (m_pCapture)
        result = Command(GMC_BUILD_GRAPH, entry);
    // The renderer and recorder are created even after a failed build; only the return value tells
    // the caller about the failure.
    if (!m_pRenderer)
        m_pRenderer = new CVideoRendererComponent(m_pGraph, m_pBuilder);
    if (!m_pEncoder)
        m_pEncoder = CreateRecorder();
    return result ? 1 : 0;
}

int CHybridGraphManager::SelectCaptureKind(const int32_t* pPart)
{
    if (!pPart)
        return 0;
    const int32_t part = *pPart;
    // A request is refused, with the graph left untouched, when it names something other than
    // exactly one part or a part the card lacks. Asking for the part already in use is refused
    // below in the same way, so 0 does not always mean an error.
    if ((part != GM_STATUS_HAS_ANALOG && part != GM_STATUS_HAS_DIGITAL) || !(m_nStatus & part))
        return 0;
    if ((part == GM_STATUS_HAS_DIGITAL && m_nCaptureKind == HGM_KIND_DIGITAL) ||
        (part == GM_STATUS_HAS_ANALOG && m_nCaptureKind == HGM_KIND_ANALOG))
        return 0;
    // The graph must stand still before the capture's filters are taken away.
    Stop();
    if (m_pCapture) {
        if (m_pCrossbar)
            m_pCrossbar->Route(1);
        DestroyCapture();
    }
    if (part == GM_STATUS_HAS_ANALOG) {
        m_pCapture = CreateCapture(HGM_KIND_ANALOG);
        if (m_pCrossbar)
            m_pCrossbar->Route(0);
    } else {
        m_pCapture = CreateCapture(HGM_KIND_DIGITAL);
        // The digital part has no video connector to report, and Command answers 0 to the
        // connector codes in digital mode, so the connector field is emptied.
        m_nCaps1 &= ~GM_CAPS_CONNECTOR_MASK;
    }
    if (m_pCapture && m_pDeviceEntry)
        Command(GMC_BUILD_GRAPH, m_pDeviceEntry);
    // The switch ends in idle mode; the caller sets the wanted mode and calls Run again.
    SetGraphMode(GM_MODE_IDLE);
    return 1;
}

// ------------------------------------------------------ run state, cache

int32_t CHybridGraphManager::GetStatus()
{
    // The result replaces m_nStatus, the field SelectCaptureKind tests for the card's parts, so
    // the part bits have to survive in it.
    int32_t status = PartsStatus();
    m_nStatus = status;
    return status;
}

int CHybridGraphManager::Run()
{
    // An answer of 1 means the run request is already settled, and the normal start and the
    // channel command are skipped.
    if (ResumeRecording() == 1)
        return 1;
    const int result = CGraphManager::Run();
    // The stored DVB-T channel is sent once the base Run has been called, but not in record or
    // time-shift mode. Element 0 is the frequency and element 2 the service id; while either is 0
    // no channel has been chosen and nothing is sent. The command's answer does not change the
    // result.
    if (m_nMode != GM_MODE_RECORD && m_nMode != GM_MODE_TIMESHIFT && IsDigitalMode() && m_DtvChannel[0] &&
        m_DtvChannel[2])
        Command(GMC_SET_DTV_CHANNEL, m_DtvChannel);
    return result;
}
