// Private COM interfaces of the maker's outside filters that the graph code
// drives: the PSI parser ("Telvix PSI Parser"), the audio decoder ("Telvix
// Audio Decoder") and the BDA stream filter ("Telvix BDA Stream"), with
// their class ids, and IGuideData, which the PSI parser answers and the
// system headers here do not declare. The stand-ins in sim/ implement them.
//
// Methods are counted from 1 after the three of IUnknown; the comment at
// each gives its number. HRESULT results: S_OK on success.
#pragma once

#include <objbase.h>
#include <oaidl.h>

// Their class ids and interface ids.
#include "TvxOutsideIds.h"

// Programme-guide event record as the PSI parser fills it (1,080 bytes,
// little-endian). Times are local time.
#pragma pack(push, 1)
struct TvixEpgEventRecord {
    unsigned short serviceId; //   0: 0 = empty record
    unsigned short eventId;   //   2
    unsigned char running;    //   4: running status of the event (0-7)
    unsigned char scrambled;  //   5: free_CA_mode
    unsigned short reserved0; //   6
    int startMinute;          //   8
    int startHour;            //  12
    int startDay;             //  16
    int startMonth;           //  20
    int startYear;            //  24
    int startSecond;          //  28
    int durationSeconds;      //  32
    char language[4];         //  36: ISO 639 code of the texts, NUL-terminated
    int durationMinutes;      //  40
    int reserved1;            //  44
    wchar_t name[256];        //  48: event name, NUL-terminated
    wchar_t text[260];        // 560: short and extended event text
};
#pragma pack(pop)
static_assert(sizeof(TvixEpgEventRecord) == 1080, "event record is 1,080 bytes");

// Status bits of ITvixPsiStatus method 1: non-zero once the service tables
// are in.
enum TvixPsiStatusBits {
    TVX_PSI_HAVE_PAT = 0x01,
    TVX_PSI_HAVE_ALL_PMTS = 0x02,
    TVX_PSI_HAVE_SDT = 0x04,
    TVX_PSI_HAVE_NIT = 0x08,
    TVX_PSI_HAVE_EIT_PF = 0x10,
    TVX_PSI_HAVE_EIT_SCHEDULE = 0x20,
};

#undef INTERFACE
#define INTERFACE ITvixPsiStatus
DECLARE_INTERFACE_(ITvixPsiStatus, IUnknown)
{
    // 1: TvixPsiStatusBits of what has been received.
    STDMETHOD(GetStatus)(THIS_ int* status) PURE;
    // 2: sections taken and sections dropped (bad length or CRC).
    STDMETHOD(GetSectionCounts)(THIS_ unsigned int* taken, unsigned int* dropped) PURE;
};

#undef INTERFACE
#define INTERFACE ITvixPsiTables
DECLARE_INTERFACE_(ITvixPsiTables, IUnknown)
{
    STDMETHOD(GetTransportStreamId)(THIS_ unsigned short* tsid) PURE;               // 1
    STDMETHOD(GetOriginalNetworkId)(THIS_ unsigned short* onid) PURE;               // 2
    STDMETHOD(GetServiceCount)(THIS_ int* count) PURE;                              // 3
    STDMETHOD(GetNetworkId)(THIS_ unsigned short* nid) PURE;                        // 4
    STDMETHOD(GetPmtPid)(THIS_ unsigned short sid, unsigned short* pid) PURE;       // 5
    STDMETHOD(GetPcrPid)(THIS_ unsigned short sid, unsigned short* pid) PURE;       // 6
    STDMETHOD(GetTeletextPid)(THIS_ unsigned short sid, unsigned short* pid) PURE;  // 7
    STDMETHOD(GetSubtitlePid)(THIS_ unsigned short sid, unsigned short* pid) PURE;  // 8
    STDMETHOD(GetServiceType)(THIS_ unsigned short sid, unsigned short* type) PURE; // 9
    STDMETHOD(GetSelectedService)(THIS_ unsigned short* sid) PURE;                  // 10
    STDMETHOD(GetProgramCount)(THIS_ unsigned short* count) PURE;                   // 11
    // 12: program number of the index-th program of the PAT.
    STDMETHOD(GetProgramNumber)(THIS_ int index, unsigned short* sid) PURE;
    // 13-15: names; the caller frees the string with SysFreeString.
    STDMETHOD(GetServiceName)(THIS_ unsigned short sid, BSTR* name) PURE;
    STDMETHOD(GetProviderName)(THIS_ unsigned short sid, BSTR* name) PURE;
    STDMETHOD(GetNetworkName)(THIS_ unsigned short sid, BSTR* name) PURE;
    // 16: video PID, 0 for a radio service.
    STDMETHOD(GetVideoPid)(THIS_ unsigned short sid, unsigned short* pid) PURE;
    // 17: audio PIDs in PMT order, at most eight.
    STDMETHOD(GetAudioPids)(THIS_ unsigned short sid, unsigned short* count, unsigned short pids[8]) PURE;
    // 18: selects a service: the demultiplexer feeding the parser then carries
    // its video, audio, teletext and subtitle PIDs on its named pins.
    // kHz 0 = the multiplex already tuned (any other value starts over with
    // new tables); 0xFFFF for sid or a PID = none (the PMT's PID is taken
    // for a PID given as 0xFFFF when a service is given).
    STDMETHOD(SelectService)(THIS_ int kHz, unsigned short sid, unsigned short videoPid, unsigned short audioPid) PURE;
    // 19: ECM PID of a scrambled service (0x1FFF when scrambled without a
    // CA descriptor), 0 for a free one.
    STDMETHOD(GetScramblingPid)(THIS_ unsigned short sid, unsigned short* pid) PURE;
};

#undef INTERFACE
#define INTERFACE ITvixPsiEpg
DECLARE_INTERFACE_(ITvixPsiEpg, IUnknown)
{
    // 1: present and following event; an absent one is left zeroed.
    STDMETHOD(GetPresentFollowing)
    (THIS_ unsigned short sid, TvixEpgEventRecord* present, TvixEpgEventRecord* following) PURE;
    // 2: schedule events in start order, page `selector` of `*capacity`
    // events each; *count gets the number written.
    STDMETHOD(GetEventList)
    (THIS_ unsigned short sid, unsigned short selector, int* capacity, TvixEpgEventRecord* first, unsigned short* count)
        PURE;
};

#undef INTERFACE
#define INTERFACE ITvixPsiProgram
DECLARE_INTERFACE_(ITvixPsiProgram, IUnknown)
{
    // The language the guide texts are taken in: 0 = the first language of
    // each event, else an ISO 639 code packed as 'e' << 16 | 'n' << 8 | 'g'.
    STDMETHOD(GetValue)(THIS_ int* value) PURE; // 1
    STDMETHOD(SetValue)(THIS_ int value) PURE;  // 2
};

#undef INTERFACE
#define INTERFACE ITvixAudioDecoderSettings
DECLARE_INTERFACE_(ITvixAudioDecoderSettings, IUnknown)
{
    // 1: channel mode of the PCM output: 0 stereo, 1 left on both, 2 right on
    // both, 3 mono mix.
    STDMETHOD(SetChannelMode)(THIS_ int mode) PURE;
    STDMETHOD(GetChannelMode)(THIS_ int* mode) PURE; // 2
};

// The guide-data interface of the broadcast architecture, declared here
// because the system headers of this tool chain lack it. The graphs only
// query it; the enumerator types stay opaque.
struct IEnumTuneRequests;
struct IEnumGuideDataProperties;
struct ITuneRequest;

#undef INTERFACE
#define INTERFACE IGuideData
DECLARE_INTERFACE_(IGuideData, IUnknown)
{
    STDMETHOD(GetServices)(THIS_ IEnumTuneRequests * *services) PURE;
    STDMETHOD(GetServiceProperties)(THIS_ ITuneRequest * request, IEnumGuideDataProperties * *props) PURE;
    STDMETHOD(GetGuideProgramIDs)(THIS_ IEnumVARIANT * *ids) PURE;
    STDMETHOD(GetProgramProperties)(THIS_ VARIANT id, IEnumGuideDataProperties * *props) PURE;
    STDMETHOD(GetScheduleEntryIDs)(THIS_ IEnumVARIANT * *ids) PURE;
    STDMETHOD(GetScheduleEntryProperties)(THIS_ VARIANT id, IEnumGuideDataProperties * *props) PURE;
};
#undef INTERFACE
