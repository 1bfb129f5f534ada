// Stand-in of the maker's "Telvix PSI Parser": a sink for the
// demultiplexer's PSI pin "1" that answers the service tables and the
// programme guide from the sections it receives (sim/tscore PsiParserCore).
//
// Input "Input": MPEG-2 sections (any subtype), one or more whole sections a
// sample. A section whose length runs past the sample or whose CRC fails is
// dropped and counted (ITvixPsiStatus::GetSectionCounts). The PID a section
// came on is told by its table: PAT 0x00, NIT 0x10, SDT 0x11, EIT 0x12, and
// a PMT the PID the PAT gives its program.
//
// What it does to the demultiplexer upstream (through IMPEG2PIDMap of its
// pins, found by name on the filter that feeds "Input"):
// - maps the PMT PIDs of the PAT on the pin that feeds it, as PSI;
// - for the selected service (ITvixPsiTables::SelectService) keeps the named
//   pins carrying its PIDs: video on "Video" and "Video1", audio on "Audio"
//   and "Audio1" (elementary stream), teletext on "Teletext" and DVB
//   subtitles on "SubTitle" (transport packets); each pin's earlier mappings
//   are taken off first. A pin the demultiplexer lacks is skipped. The plan
//   follows PMT changes while the stream runs.
//
// IGuideData is answered (the graphs query it) but every method returns
// E_NOTIMPL. Guide times are local time (the time zone of the system).
#pragma once
#include "TvxDShow.h"
#include "TvixOutsideInterfaces.h"
#include <set>

#include "PsiParserCore.h"

class CTvixPsiParser : public CBaseFilter,
                       public ITvixPsiStatus,
                       public ITvixPsiTables,
                       public ITvixPsiEpg,
                       public ITvixPsiProgram,
                       public IGuideData {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CTvixPsiParser(IUnknown* outer, HRESULT* hr);
    ~CTvixPsiParser() override;
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    const AMOVIESETUP_FILTER* GetSetupData() override;

    // ITvixPsiStatus
    STDMETHODIMP GetStatus(int* status) override;
    STDMETHODIMP GetSectionCounts(unsigned int* taken, unsigned int* dropped) override;
    // ITvixPsiTables
    STDMETHODIMP GetTransportStreamId(unsigned short* tsid) override;
    STDMETHODIMP GetOriginalNetworkId(unsigned short* onid) override;
    STDMETHODIMP GetServiceCount(int* count) override;
    STDMETHODIMP GetNetworkId(unsigned short* nid) override;
    STDMETHODIMP GetPmtPid(unsigned short sid, unsigned short* pid) override;
    STDMETHODIMP GetPcrPid(unsigned short sid, unsigned short* pid) override;
    STDMETHODIMP GetTeletextPid(unsigned short sid, unsigned short* pid) override;
    STDMETHODIMP GetSubtitlePid(unsigned short sid, unsigned short* pid) override;
    STDMETHODIMP GetServiceType(unsigned short sid, unsigned short* type) override;
    STDMETHODIMP GetSelectedService(unsigned short* sid) override;
    STDMETHODIMP GetProgramCount(unsigned short* count) override;
    STDMETHODIMP GetProgramNumber(int index, unsigned short* sid) override;
    STDMETHODIMP GetServiceName(unsigned short sid, BSTR* name) override;
    STDMETHODIMP GetProviderName(unsigned short sid, BSTR* name) override;
    STDMETHODIMP GetNetworkName(unsigned short sid, BSTR* name) override;
    STDMETHODIMP GetVideoPid(unsigned short sid, unsigned short* pid) override;
    STDMETHODIMP GetAudioPids(unsigned short sid, unsigned short* count, unsigned short pids[8]) override;
    STDMETHODIMP SelectService(int kHz, unsigned short sid, unsigned short videoPid, unsigned short audioPid) override;
    STDMETHODIMP GetScramblingPid(unsigned short sid, unsigned short* pid) override;
    // ITvixPsiEpg
    STDMETHODIMP GetPresentFollowing(unsigned short sid, TvixEpgEventRecord* present,
                                     TvixEpgEventRecord* following) override;
    STDMETHODIMP GetEventList(unsigned short sid, unsigned short selector, int* capacity, TvixEpgEventRecord* first,
                              unsigned short* count) override;
    // ITvixPsiProgram
    STDMETHODIMP GetValue(int* value) override;
    STDMETHODIMP SetValue(int value) override;
    // IGuideData
    STDMETHODIMP GetServices(IEnumTuneRequests** services) override;
    STDMETHODIMP GetServiceProperties(ITuneRequest* request, IEnumGuideDataProperties** props) override;
    STDMETHODIMP GetGuideProgramIDs(IEnumVARIANT** ids) override;
    STDMETHODIMP GetProgramProperties(VARIANT id, IEnumGuideDataProperties** props) override;
    STDMETHODIMP GetScheduleEntryIDs(IEnumVARIANT** ids) override;
    STDMETHODIMP GetScheduleEntryProperties(VARIANT id, IEnumGuideDataProperties** props) override;

    // Input side.
    HRESULT Process(const BYTE* data, long size);
    HRESULT OnEndOfStream();
    CCritSec* FilterLockPtr() { return &m_filterLock; }

private:
    // The service's PIDs onto the named pins of the demultiplexer upstream.
    void ApplyPlan(const tvx::ts::PinPlan& plan);
    // PMT PIDs onto the pin that feeds us.
    void MapWantedPids();
    IBaseFilter* UpstreamFilter(); // referenced, or null
    HRESULT NamedName(unsigned short sid, int which, BSTR* name);

    CCritSec m_filterLock;
    CCritSec m_coreLock;  // the core and the counters
    CCritSec m_applyLock; // one plan application at a time
    class CPsiInputPin* m_input = nullptr;
    tvx::ts::PsiParserCore m_core;
    unsigned int m_taken = 0, m_dropped = 0;
    std::set<uint16_t> m_mappedPids; // mapped upstream by us
    tvx::ts::PinPlan m_applied;
    bool m_appliedValid = false;
};

extern const AMOVIESETUP_FILTER g_TvixPsiParserSetup;
