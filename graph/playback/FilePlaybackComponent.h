// CFilePlaybackComponent: the file source chain of the file playback graph.
// It makes the source ("File Source", the time-shift "Telvix File Reader",
// or "WMAsfReader" for ASF), builds the decoding chain of MPEG program
// streams and of the time-shift buffer, lets DirectShow render other files
// with "Snapshot2" put in front of the video renderer, and answers the
// playback, sound, snapshot and interface commands.
#pragma once
#include <windows.h>
#include <dshow.h>
#include <cstdint>

#include "DShowExtra.h"
#include "GraphComponent.h"
#include "PvrSharedMemory.h"
#include "TvxPlaybackInterfaces.h"

// Last-error codes of file playback.
enum : int32_t {
    LASTERR_PLAY_SNAPSHOT_FILTER = 0x10010006,
    LASTERR_PLAY_OVERLAY_MIXER = 0x1001000B,
    LASTERR_PLAY_NO_SOURCE = 0x1001000E,
    LASTERR_PLAY_VIDEO_DECODER = 0x1001000F,
    LASTERR_PLAY_AUDIO_DECODER = 0x10010010,
    LASTERR_PLAY_TIMESHIFT_SPLITTER = 0x10010011,
    LASTERR_PLAY_FILE_SPLITTER = 0x10010024,
    LASTERR_PLAY_NOT_LOADED = 0x10030002,
};

// The time-shift command word this graph writes after the chain is built.
constexpr int32_t TVX_PVR_CMD_CONNECTED = 119;

// GMC_PLAY_SET_PVR_LAYOUT.
#pragma pack(push, 4)
struct PVR_LAYOUT {
    int32_t nSeconds;
    int32_t nUnused;
    uint64_t nBufferSize;
};
#pragma pack(pop)

// Checks of a path to play: set, shorter than MAX_PATH, an existing file
// (not a folder); with bNonEmpty also at least one byte long. 0 with
// g_LastError 0x10030002 otherwise.
int CheckPlaybackPath(const char* pszPath, BOOL bNonEmpty);
// The path in the ANSI code page as wide text; false when it does not fit.
bool PlaybackPathToWide(const char* pszPath, wchar_t* out, int cch);

class CFilePlaybackComponent : public CGraphComponent {
public:
    CFilePlaybackComponent(IGraphBuilder* pGraph, ICaptureGraphBuilder2* pBuilder);
    ~CFilePlaybackComponent() override;

    int Connect(CGraphComponent* pNext) override; // the argument is not used
    int Disconnect() override { return 0; }
    int Command(int32_t nCode, void* pArg) override;

    TvxComPtr<IBaseFilter> m_pbfSource;
    TvxComPtr<IBaseFilter> m_pbfVideoDecoder;
    TvxComPtr<IBaseFilter> m_pbfAudioDecoder;
    TvxComPtr<IBaseFilter> m_pbfSplitter;
    TvxComPtr<IBaseFilter> m_pbfOverlayMixer;
    TvxComPtr<IBaseFilter> m_pbfSnapshot;
    TvxComPtr<IVideoWindow> m_pVideoWindow;
    TvxComPtr<IBasicVideo> m_pBasicVideo;
    TvxComPtr<IMixerPinConfig> m_pMixerPinConfig;
    TvxComPtr<IMediaSeeking> m_pSeeking;
    TvxComPtr<IMediaEventEx> m_pEvents;
    TvxComPtr<ITvixSplitterControl> m_pSplitterControl;
    TvxComPtr<ITvixDecoderFormat> m_pDecoderFormat;
    int32_t m_bTimeShift = 0;
    CPvrSharedMemory* m_pPvr = nullptr; // the live graph's recorder's
    int32_t m_nBufferSeconds = 0;
    uint64_t m_nBufferSize = 0;
    int32_t m_nFileType = 0;
    int64_t m_nLastSeekPosition = -1;
    int32_t m_bRendererOrder = 1;

    // The time-shift answers, public for tests.
    int GetBufferedEntries(int32_t* pOut);
    int GetTimeShiftPosition(int32_t* pOut);
    int SeekTimeShift(int32_t nEntryOffset);

private:
    int SelectSource(const int32_t* pFlag);
    int OpenFile(const char* pszPath);
    int WaitForBufferFile(const char* pszPath);
    int CreateDecoders();
    // A trial connection of the file source to the splitter, taken apart
    // again: 1 when the splitter takes the file.
    int SplitterTakesTheFile();
    int ConnectChain();
    int InsertSnapshotFilter();
    int InsertBefore(IPin* pUpstream, IPin* pTarget);
    // The reader's output pin of that name rendered, else its first output
    // whose name starts with `pszKind`.
    int RenderAsfOutput(const wchar_t* pszPin, const wchar_t* pszKind);
    int StreamsPresent(int16_t* pOut);
    int Snapshot(const char* pszPath);
    int SetBalance(const int32_t* pChannel);
    int SetVolume(long nVolume);
    // Takes the graph's interface into `held` (dropping the one held) and
    // hands it out; sets the status bit. 0 and nothing held on failure.
    template <class I> int FetchFromGraph(TvxComPtr<I>& held, REFIID iid, I** ppOut, int32_t nStatusBit)
    {
        held.Reset();
        if (!ppOut || !m_pGraph || held.QueryFrom(m_pGraph, iid) != S_OK) {
            held.Reset();
            return 0;
        }
        *ppOut = held;
        m_nStatus |= nStatusBit;
        return 1;
    }
    int FetchVideoWindow(IVideoWindow** ppOut);
    int FetchBasicVideo(IBasicVideo** ppOut);
    int FetchMixerPinConfig(IMixerPinConfig** ppOut);
    int FetchMediaSeeking(IMediaSeeking** ppOut);
    int FetchMediaEvent(IMediaEventEx** ppOut);
    int SetPvrChannel(void** ppBlock);
    void WritePvrCommand(int32_t nCommand);
    int32_t RingEntries() const;
    TvxComPtr<IBasicAudio> FindBasicAudio();
    void RemoveAndRelease(TvxComPtr<IBaseFilter>& filter);
};
