// Stand-in of the Windows Media writer (CLSID_WMAsfWriter): one input per
// stream of its profile ("Video Input 01" raw pictures, "Audio Input 01"
// PCM), encoded for real to WMV and WMA and written as ASF through
// libavformat. IConfigAsfWriter configures it by profile object (its
// streams, types, bit rates, picture size and frame rate are read through
// IWMStreamConfig and IWMMediaProps) or by profile id; a default profile
// is set at creation and used when none is configured. IFileSinkFilter
// names the file.
#pragma once
#include <string>
#include <vector>

#include "AvEncoders.h"
#include "MpegEncoder.h"
#include "TvxAsfWriter.h"
#include "TvxDShow.h"

struct AVFormatContext;
class CAsfWriter;

class CAsfInputPin : public CRawInputPin {
public:
    CAsfInputPin(CAsfWriter* filter, CCritSec* lock, HRESULT* hr, const wchar_t* name, bool video);
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;

private:
    friend class CAsfWriter;
    CAsfWriter* m_pWriter;
};

class CAsfWriter : public CBaseFilter, public IConfigAsfWriter, public IFileSinkFilter, public IAMFilterMiscFlags {
public:
    // A profile as the writer uses it: which streams, and their settings.
    struct Profile {
        bool video = true, audio = true;
        int width = 320, height = 240;
        int rateNum = 25, rateDen = 1;
        int64_t videoBitRate = 500000;
        int sampleRate = 44100, channels = 2, audioBitRate = 64000;
    };
    static constexpr DWORD kDefaultProfileId = 8; // the default profile's id
    static Profile ProfileOfId(DWORD id, bool* known);

    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CAsfWriter(IUnknown* outer, HRESULT* hr);
    ~CAsfWriter() override;
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Stop() override;

    // IConfigAsfWriter
    STDMETHODIMP ConfigureFilterUsingProfileId(DWORD id) override;
    STDMETHODIMP GetCurrentProfileId(DWORD* id) override;
    STDMETHODIMP ConfigureFilterUsingProfileGuid(REFGUID) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentProfileGuid(GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP ConfigureFilterUsingProfile(IWMProfile* profile) override;
    STDMETHODIMP GetCurrentProfile(IWMProfile**) override { return E_NOTIMPL; }
    STDMETHODIMP SetIndexMode(BOOL index) override;
    STDMETHODIMP GetIndexMode(BOOL* index) override;
    // IFileSinkFilter
    STDMETHODIMP SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    const Profile& CurrentProfile() const { return m_profile; }
    // A profile object read into the writer's form; false for one it
    // cannot record (no stream, an unknown type, values out of range).
    static HRESULT ReadProfile(IWMProfile* profile, Profile& out);

private:
    friend class CAsfInputPin;
    HRESULT Apply(const Profile& p); // the pins follow the profile
    HRESULT Encode(CAsfInputPin* pin, IMediaSample* sample);
    HRESULT Write(int stream, const std::vector<tvx::enc::Packet>& packets);
    HRESULT InputEnded(CAsfInputPin* pin);
    HRESULT Finish();
    bool OpenOutput();
    void CloseOutput();
    static int WritePacket(void* opaque, uint8_t* buf, int size);
    static int64_t SeekPacket(void* opaque, int64_t offset, int whence);

    CCritSec m_filterLock, m_videoLock, m_audioLock, m_muxLock;
    CAsfInputPin* m_pVideo = nullptr;
    CAsfInputPin* m_pAudio = nullptr;
    Profile m_profile;
    DWORD m_profileId = kDefaultProfileId;
    BOOL m_index = TRUE;
    std::wstring m_name;

    tvx::enc::VideoEncoder m_videoEnc;
    tvx::enc::AudioEncoder m_audioEnc;
    AVFormatContext* m_format = nullptr;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    int m_videoStream = -1, m_audioStream = -1;
    bool m_recording = false, m_ended = false;
    REFERENCE_TIME m_lastVideo = -1;
};

extern const AMOVIESETUP_FILTER g_AsfWriterSetup;
