// CHybridAnalogCapture: the front end (capture filter, TV tuner, crossbar
// and TV audio of one card, and their connections) and the separate audio
// capture filter.
#include "HybridAnalogCapture.h"

#include <cstring>

#include "DShowDeviceList.h"
#include "HybridCaptureParts.h"
#include "LastError.h"
#include "OSVersion.h"

using namespace hybrid;

// Adds the parts first and connects them last, as the connections need all the filters in the
// graph. Parts already held are kept, so a repeated call adds just what is missing, and the first
// entry's moniker stays in use.
int CHybridAnalogCapture::BuildGraph(const CDeviceEntry* pEntry)
{
    if (!pEntry)
        return 0;
    if (!m_pMoniker)
        m_pMoniker = pEntry->m_pMoniker;
    if (!m_pAnalogCaptureFilter) {
        IBaseFilter* filter = AddFilterFromMoniker(m_pMoniker);
        if (!filter) {
            g_LastError.SetError(LASTERR_ANALOG_NO_CAPTURE);
            return 0;
        }
        m_pAnalogCaptureFilter = TvxComPtr<IBaseFilter>::Adopt(filter);
    }
    COSVersion os;
    os.Detect();
    m_nOSVersion = os.GetId();
    char instance[MAX_PATH];
    // The PCI part of the display name ties tuner, crossbar and TV audio to the same card as the
    // capture filter. When it comes out empty, null is passed instead and the parts are chosen by
    // the entry's instance number, with negative numbers taken as 0.
    PciInstancePart(pEntry->m_szDisplayName, m_nOSVersion, instance, sizeof(instance));
    if (!BuildAnalogGraph(instance[0] ? instance : nullptr, pEntry->m_nInstance > 0 ? pEntry->m_nInstance : 0))
        return 0;
    return ConnectTunerChain();
}

// Picks one device by name and then by instance text or, without it, by position. The moniker and
// filter are stored only once the filter is in the graph, so a failure leaves both untouched.
int CHybridAnalogCapture::AddFrontEndDevice(CDShowDeviceList* pList, const char* pszName, const char* pszInstance,
                                            int nInstance, TvxComPtr<IMoniker>& moniker, TvxComPtr<IBaseFilter>& filter)
{
    if (filter)
        return 1;
    // An empty name would match every device of the category.
    if (!pList || !pszName || !pszName[0])
        return 0;
    int position = 0;
    for (int i = 0; i < pList->GetCount(); ++i) {
        const CDeviceEntry* entry = pList->GetAt(i);
        char name[DEVICE_NAME_CHARS];
        DeviceNameToAnsi(entry->m_szFriendlyName, name, sizeof(name));
        if (!std::strstr(name, pszName))
            continue;
        bool take;
        if (pszInstance) {
            char display[DEVICE_NAME_CHARS];
            DeviceNameToAnsi(entry->m_szDisplayName, display, sizeof(display));
            take = std::strstr(display, pszInstance) != nullptr;
        } else {
            // Only devices whose name matches are counted. With nInstance 1 and two matches, the
            // first compares 0 and is passed over, the second compares 1 and is taken.
            take = position++ == nInstance;
        }
        // An entry without a moniker is skipped after using up its position, so a search by
        // position then finds nothing, while one by instance text may still find another.
        if (!take || !entry->m_pMoniker)
            continue;
        IBaseFilter* added = AddFilterFromMoniker(entry->m_pMoniker);
        if (!added)
            return 0;
        moniker = entry->m_pMoniker;
        filter = TvxComPtr<IBaseFilter>::Adopt(added);
        return 1;
    }
    return 0;
}

int CHybridAnalogCapture::BuildAnalogGraph(const char* pszInstance, int nInstance)
{
    if (!AddFrontEndDevice(m_pTunerList, m_szTVTunerName, pszInstance, nInstance, m_pTunerMoniker, m_pbfTVTuner)) {
        g_LastError.SetError(LASTERR_ANALOG_NO_TUNER);
        return 0;
    }
    if (!AddFrontEndDevice(m_pCrossbarList, m_szCrossbarName, pszInstance, nInstance, m_pCrossbarMoniker,
                           m_pbfCrossbar)) {
        g_LastError.SetError(LASTERR_ANALOG_NO_CROSSBAR);
        return 0;
    }
    // TV audio is optional: the error code is recorded but the build goes on. After a success
    // g_LastError may therefore still hold this code, and the return value is what counts.
    if (!AddFrontEndDevice(m_pTVAudioList, m_szTVAudioName, pszInstance, nInstance, m_pTVAudioMoniker, m_pbfTVAudio))
        g_LastError.SetError(LASTERR_ANALOG_NO_TV_AUDIO);
    return 1;
}

int CHybridAnalogCapture::ConnectPins(IBaseFilter* pOut, const char* pszOut, IBaseFilter* pIn, const char* pszIn)
{
    const GC_CONNECT_PINS pins = {pOut, pszOut, pIn, pszIn};
    return ConnectFilters(&pins);
}

int CHybridAnalogCapture::ConnectTunerChain()
{
    if (!ConnectPins(m_pbfTVTuner, "Analog Video", m_pbfCrossbar, "0: Video Tuner In")) {
        g_LastError.SetError(LASTERR_ANALOG_TUNER_TO_XBAR);
        return 0;
    }
    // With a TV audio filter the sound runs from the tuner through it to the crossbar's "3: Audio
    // Tuner In"; without one this stretch is left out.
    if (m_pbfTVAudio) {
        if (!ConnectPins(m_pbfTVTuner, "Analog Audio", m_pbfTVAudio, nullptr)) {
            g_LastError.SetError(LASTERR_ANALOG_TUNER_TO_TVAUDIO);
            return 0;
        }
        if (!ConnectPins(m_pbfTVAudio, nullptr, m_pbfCrossbar, "3: Audio Tuner In")) {
            g_LastError.SetError(LASTERR_ANALOG_TVAUDIO_TO_XBAR);
            return 0;
        }
    }
    if (!ConnectFreePins(m_pbfCrossbar, m_pAnalogCaptureFilter)) {
        g_LastError.SetError(LASTERR_ANALOG_XBAR_TO_CAPTURE);
        return 0;
    }
    // The same call again is for the second link, the sound, as the error code shows; if it fails,
    // the pins are tried by name. This link is required even when there is no TV audio filter.
    if (!ConnectFreePins(m_pbfCrossbar, m_pAnalogCaptureFilter) &&
        !ConnectPins(m_pbfCrossbar, "1: Audio Decoder Out", m_pAnalogCaptureFilter, "Analog Audio In")) {
        g_LastError.SetError(LASTERR_ANALOG_XBAR_AUDIO);
        return 0;
    }
    return 1;
}

// Adopt takes over the reference FindPin returns, so the pin is released on leaving.
int CHybridAnalogCapture::HasAudioPin()
{
    const auto pin = TvxComPtr<IPin>::Adopt(FindPin(m_pAnalogCaptureFilter, FALSE, "Audio", nullptr));
    return pin ? 1 : 0;
}

// The old filter goes first, so a failure leaves no audio capture filter, though the new moniker
// is already stored. Nothing is connected here: BuildAudioCapturePath has to run afterwards to
// join the new filter to the sound path.
int CHybridAnalogCapture::SetAudioCaptureDevice(const CDeviceEntry* pEntry)
{
    if (!pEntry)
        return 0;
    RemoveAndRelease(m_pbfAudioCapture);
    m_pAudioMoniker = pEntry->m_pMoniker;
    IBaseFilter* filter = AddFilterFromMoniker(m_pAudioMoniker);
    if (!filter) {
        g_LastError.SetError(LASTERR_ANALOG_AUDIO_CAPTURE);
        return 0;
    }
    m_pbfAudioCapture = TvxComPtr<IBaseFilter>::Adopt(filter);
    return 1;
}
