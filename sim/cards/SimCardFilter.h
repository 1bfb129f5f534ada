// The filter every simulated card device creates (TelvixSimCard.dll). It
// takes its FriendlyName and device path from the moniker's property bag, as
// a capture driver's proxy does; the path names the card and the filter's
// role, which decides its pins and interfaces:
//   capture ("global")  inputs "Analog Video In", "Analog Audio In"; outputs
//                       "Capture", "Preview", "VBI", "CC", "Audio";
//                       IAMVideoProcAmp, IAMAnalogVideoDecoder, the tuner
//                       property set and the card's vendor property sets
//   crossbar            IAMCrossbar over the card's connectors
//   TV audio            IAMTVAudio between the tuner and the crossbar
//   TV tuner            IAMTVTuner, the tuner property set
//   audio capture       "Audio" output, IAMAudioInputMixer
// The front-end pins carry the card's kernel-streaming mediums (IKsPin) and
// refuse a peer of another medium. What the card receives and its bus are
// shared by all its filters in every process (SimCardShared.h); every
// property-set call is recorded (ITvxSimCallRecord).
#pragma once
#include <windows.h>
#include <dshow.h>
#include <ks.h>
#include <ksmedia.h>
// IKsPin is declared only for DirectShow base-class code.
#ifndef __STREAMS__
#define __STREAMS__
#endif
#include <ksproxy.h>
#include <ocidl.h>

#include <memory>
#include <string>
#include <vector>

#include "SimAnalogSignal.h"
#include "SimBdaCards.h"
#include "SimCardShared.h"
#include "SimCards.h"
#include "SimLinkPin.h"
#include "TvxDShow.h"
#include "TvxPropertySets.h"

enum SimFilterRole {
    SIM_ROLE_PLAIN,
    SIM_ROLE_CAPTURE,
    SIM_ROLE_CROSSBAR,
    SIM_ROLE_TVAUDIO,
    SIM_ROLE_TUNER,
    SIM_ROLE_AUDIO_CAPTURE,
};

// Between the filters of one card: what reaches a crossbar output (a
// SimSourceKind; 0 when nothing is routed there).
MIDL_INTERFACE("6A8B1C20-4D3E-4F5A-8B7C-9D0E1F2A3B20")
ITvxSimAnalogSource : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE SourceAt(LONG output, LONG * kind) = 0;
};
__CRT_UUID_DECL(ITvxSimAnalogSource, 0x6A8B1C20, 0x4D3E, 0x4F5A, 0x8B, 0x7C, 0x9D, 0x0E, 0x1F, 0x2A, 0x3B, 0x20)

// A front-end pin: no samples, one medium, a pin category for the capture's inputs.
class CSimAnalogPin : public CSimLinkPin, public IKsPin, public IKsPropertySet {
public:
    CSimAnalogPin(CBaseFilter* filter, CCritSec* lock, HRESULT* hr, const wchar_t* name, PIN_DIRECTION dir,
                  const GUID& major, const GUID& medium, ULONG mediumId, const GUID& category);
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    HRESULT CheckConnect(IPin* pin) override;

    // IKsPin: the medium list; the rest is not for user mode.
    STDMETHODIMP KsQueryMediums(PKSMULTIPLE_ITEM* list) override;
    STDMETHODIMP KsQueryInterfaces(PKSMULTIPLE_ITEM*) override { return E_NOTIMPL; }
    STDMETHODIMP KsCreateSinkPinHandle(KSPIN_INTERFACE&, KSPIN_MEDIUM&) override { return E_NOTIMPL; }
    STDMETHODIMP KsGetCurrentCommunication(KSPIN_COMMUNICATION*, KSPIN_INTERFACE*, KSPIN_MEDIUM*) override;
    STDMETHODIMP KsPropagateAcquire() override { return S_OK; }
    STDMETHODIMP KsDeliver(IMediaSample*, ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP KsMediaSamplesCompleted(PKSSTREAM_SEGMENT) override { return E_NOTIMPL; }
    STDMETHODIMP_(IMemAllocator*) KsPeekAllocator(KSPEEKOPERATION) override { return nullptr; }
    STDMETHODIMP KsReceiveAllocator(IMemAllocator*) override { return E_NOTIMPL; }
    STDMETHODIMP KsRenegotiateAllocator() override { return E_NOTIMPL; }
    STDMETHODIMP_(LONG) KsIncrementPendingIoCount() override { return 0; }
    STDMETHODIMP_(LONG) KsDecrementPendingIoCount() override { return 0; }
    STDMETHODIMP KsQualityNotify(ULONG, REFERENCE_TIME) override { return E_NOTIMPL; }

    // IKsPropertySet: AMPROPSETID_Pin category.
    STDMETHODIMP Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_PROP_SET_UNSUPPORTED; }
    STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID inst, DWORD instLen, LPVOID data, DWORD dataLen,
                     DWORD* returned) override;
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

    KSPIN_MEDIUM Medium() const { return m_medium; }

private:
    KSPIN_MEDIUM m_medium;
    GUID m_category;
};

// A pin's category answer (AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY).
HRESULT SimPinCategoryGet(const GUID& category, REFGUID set, DWORD id, LPVOID data, DWORD dataLen, DWORD* returned);
HRESULT SimPinCategorySupported(REFGUID set, DWORD id, DWORD* support);

// What the capture receives: the picture source and the sound.
struct SimPictureSourceInfo {
    SimPictureSource picture;
    SimTone tone;
};

class CSimCardFilter : public CSource,
                       public IPersistPropertyBag,
                       public IKsPropertySet,
                       public ITvxSimCallRecord,
                       public ITvxSimAnalogSource,
                       public IAMTVTuner,
                       public IAMTVAudio,
                       public IAMCrossbar,
                       public IAMVideoProcAmp,
                       public IAMAnalogVideoDecoder,
                       public IAMAudioInputMixer {
public:
    explicit CSimCardFilter(HRESULT* hr);
    ~CSimCardFilter() override;
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    // A live source: a paused graph gets no data and does not wait for any.
    STDMETHODIMP GetState(DWORD timeoutMs, FILTER_STATE* state) override;

    // IPersist / IPersistPropertyBag
    STDMETHODIMP GetClassID(CLSID* clsid) override { return CSource::GetClassID(clsid); }
    STDMETHODIMP InitNew() override { return S_OK; }
    STDMETHODIMP Load(IPropertyBag* bag, IErrorLog* log) override;
    STDMETHODIMP Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }

    // IKsPropertySet (SimCardVendor.cpp, SimCardTuner.cpp)
    STDMETHODIMP Set(REFGUID set, DWORD id, LPVOID inst, DWORD instLen, LPVOID data, DWORD dataLen) override;
    STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID inst, DWORD instLen, LPVOID data, DWORD dataLen,
                     DWORD* returned) override;
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

    // ITvxSimCallRecord
    STDMETHODIMP GetRecord(char** text) override;
    STDMETHODIMP ClearRecord() override;
    // ITvxSimAnalogSource (SimCardCrossbar.cpp)
    STDMETHODIMP SourceAt(LONG output, LONG* kind) override;

    // IAMTuner / IAMTVTuner (SimCardTuner.cpp)
    STDMETHODIMP put_Channel(long channel, long videoSub, long audioSub) override;
    STDMETHODIMP get_Channel(long* channel, long* videoSub, long* audioSub) override;
    STDMETHODIMP ChannelMinMax(long* low, long* high) override;
    STDMETHODIMP put_CountryCode(long country) override;
    STDMETHODIMP get_CountryCode(long* country) override;
    STDMETHODIMP put_TuningSpace(long space) override;
    STDMETHODIMP get_TuningSpace(long* space) override;
    STDMETHODIMP Logon(HANDLE) override { return S_OK; }
    STDMETHODIMP Logout() override { return S_OK; }
    STDMETHODIMP SignalPresent(long* strength) override;
    STDMETHODIMP put_Mode(AMTunerModeType mode) override;
    STDMETHODIMP get_Mode(AMTunerModeType* mode) override;
    STDMETHODIMP GetAvailableModes(long* modes) override;
    STDMETHODIMP RegisterNotificationCallBack(IAMTunerNotification*, long) override { return E_NOTIMPL; }
    STDMETHODIMP UnRegisterNotificationCallBack(IAMTunerNotification*) override { return E_NOTIMPL; }
    STDMETHODIMP get_AvailableTVFormats(long* formats) override; // also the decoder's
    STDMETHODIMP get_TVFormat(long* format) override;            // also the decoder's
    STDMETHODIMP AutoTune(long channel, long* found) override;
    STDMETHODIMP StoreAutoTune() override { return S_OK; }
    STDMETHODIMP get_NumInputConnections(long* count) override;
    STDMETHODIMP put_InputType(long index, TunerInputType type) override;
    STDMETHODIMP get_InputType(long index, TunerInputType* type) override;
    STDMETHODIMP put_ConnectInput(long index) override;
    STDMETHODIMP get_ConnectInput(long* index) override;
    STDMETHODIMP get_VideoFrequency(long* hz) override;
    STDMETHODIMP get_AudioFrequency(long* hz) override;

    // IAMTVAudio (SimCardTuner.cpp)
    STDMETHODIMP GetHardwareSupportedTVAudioModes(long* modes) override;
    STDMETHODIMP GetAvailableTVAudioModes(long* modes) override;
    STDMETHODIMP get_TVAudioMode(long* mode) override;
    STDMETHODIMP put_TVAudioMode(long mode) override;

    // IAMCrossbar (SimCardCrossbar.cpp)
    STDMETHODIMP get_PinCounts(long* outputs, long* inputs) override;
    STDMETHODIMP CanRoute(long output, long input) override;
    STDMETHODIMP Route(long output, long input) override;
    STDMETHODIMP get_IsRoutedTo(long output, long* input) override;
    STDMETHODIMP get_CrossbarPinInfo(BOOL isInput, long index, long* related, long* type) override;

    // IAMVideoProcAmp, IAMAnalogVideoDecoder, IAMAudioInputMixer (SimCardCapture.cpp)
    STDMETHODIMP GetRange(long property, long* min, long* max, long* step, long* deflt, long* flags) override;
    STDMETHODIMP Set(long property, long value, long flags) override;
    STDMETHODIMP Get(long property, long* value, long* flags) override;
    STDMETHODIMP put_TVFormat(long format) override;
    STDMETHODIMP get_HorizontalLocked(long* locked) override;
    STDMETHODIMP put_VCRHorizontalLocking(long v) override;
    STDMETHODIMP get_VCRHorizontalLocking(long* v) override;
    STDMETHODIMP get_NumberOfLines(long* lines) override;
    STDMETHODIMP put_OutputEnable(long v) override;
    STDMETHODIMP get_OutputEnable(long* v) override;
    STDMETHODIMP put_Enable(BOOL v) override;
    STDMETHODIMP get_Enable(BOOL* v) override;
    STDMETHODIMP put_Mono(BOOL v) override;
    STDMETHODIMP get_Mono(BOOL* v) override;
    STDMETHODIMP put_MixLevel(double v) override;
    STDMETHODIMP get_MixLevel(double* v) override;
    STDMETHODIMP put_Pan(double v) override;
    STDMETHODIMP get_Pan(double* v) override;
    STDMETHODIMP put_Loudness(BOOL v) override;
    STDMETHODIMP get_Loudness(BOOL* v) override;
    STDMETHODIMP put_Treble(double v) override;
    STDMETHODIMP get_Treble(double* v) override;
    STDMETHODIMP get_TrebleRange(double* v) override;
    STDMETHODIMP put_Bass(double v) override;
    STDMETHODIMP get_Bass(double* v) override;
    STDMETHODIMP get_BassRange(double* v) override;

    // For the pins and streams.
    SimFilterRole Role() const { return m_role; }
    void AddLastPin(CBasePin* pin) { m_lastPins.emplace_back(pin); }
    const SimCardIdentity& Card() const { return m_card; }
    CSimCardShared& Shared() { return m_shared; }
    void Record(const std::string& line);
    // What the capture receives now, for the picture and the sound.
    SimPictureSourceInfo CurrentPicture();
    // The picture controls, applied to a frame below its strip.
    void ApplyProcAmp(uint8_t* pixels, size_t stride, int width, int height, bool uyvy);

private:
    void MakePins();
    void MakeCapturePins();
    void MakeCrossbarPins();
    HRESULT TunerSet(DWORD id, LPVOID data, DWORD dataLen);
    HRESULT TunerGet(DWORD id, LPVOID data, DWORD dataLen, DWORD* returned);
    HRESULT VendorSet(REFGUID set, DWORD id, LPVOID inst, DWORD instLen, LPVOID data, DWORD dataLen, bool* handled);
    HRESULT VendorGet(REFGUID set, DWORD id, LPVOID inst, DWORD instLen, LPVOID data, DWORD dataLen, DWORD* returned,
                      bool* handled);
    bool VendorRole(REFGUID set) const;
    DWORD VendorSupport(REFGUID set, DWORD id, bool* known);
    bool TuneChannel(long channel);
    long InputKindFromPin(long index);

    SimFilterRole m_role = SIM_ROLE_PLAIN;
    bool m_inputCrossbar = false; // a second crossbar ahead of the card's own
    SimCardIdentity m_card;
    std::wstring m_friendlyName, m_devicePath;
    CSimCardShared m_shared;
    bool m_pinsMade = false;
    std::vector<std::unique_ptr<CBasePin>> m_linkPins; // front-end pins, before the streams
    std::vector<std::unique_ptr<CBasePin>> m_lastPins; // after the streams ("656")

    CCritSec m_propLock; // the fields below and the record
    std::string m_record;
    // Tuner.
    long m_country = 1, m_tuningSpace = 0, m_channel = 0, m_input = 0;
    TunerInputType m_inputType[2] = {TunerInputCable, TunerInputCable};
    AMTunerModeType m_tunerMode = AMTUNER_MODE_TV;
    // Crossbar: inputs then outputs, each a physical type and a related pin.
    struct XbarPin {
        long type;
        long related;
        std::wstring name;
    };
    std::vector<XbarPin> m_xbarIn, m_xbarOut;
    std::vector<long> m_routed; // per output, the input or -1
    // Capture controls.
    long m_procAmp[10] = {};
    long m_outputEnable = 1, m_vcrLocking = 0;
    BOOL m_mixerEnable = TRUE, m_mono = FALSE, m_loudness = FALSE;
    double m_mixLevel = 1.0, m_pan = 0.0, m_treble = 0.0, m_bass = 0.0;
    TvxVendorCmdBlock m_vendorReply{};
};
