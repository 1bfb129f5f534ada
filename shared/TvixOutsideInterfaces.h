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

// Class ids of the maker's filters.
// {3D9D111F-1DEE-409F-90FF-45664D5B8795}
DEFINE_GUID(CLSID_TvixPsiParser, 0x3d9d111f, 0x1dee, 0x409f, 0x90, 0xff, 0x45, 0x66, 0x4d, 0x5b, 0x87, 0x95);
// {92519956-C218-43C6-B3A6-E602DC3959FA}
DEFINE_GUID(CLSID_TvixBdaStream, 0x92519956, 0xc218, 0x43c6, 0xb3, 0xa6, 0xe6, 0x02, 0xdc, 0x39, 0x59, 0xfa);
// {072B9601-C40D-4575-861E-5C5BFCE183B3}
DEFINE_GUID(CLSID_TvixAudioDecoder, 0x072b9601, 0xc40d, 0x4575, 0x86, 0x1e, 0x5c, 0x5b, 0xfc, 0xe1, 0x83, 0xb3);

// Interface ids.
// {194B098D-D4B5-413F-A386-DB74B4E3ECC3}
DEFINE_GUID(IID_ITvixPsiStatus, 0x194b098d, 0xd4b5, 0x413f, 0xa3, 0x86, 0xdb, 0x74, 0xb4, 0xe3, 0xec, 0xc3);
// {E29BEE3A-0AB3-4345-A667-02DBCF6D3AA8}
DEFINE_GUID(IID_ITvixPsiTables, 0xe29bee3a, 0x0ab3, 0x4345, 0xa6, 0x67, 0x02, 0xdb, 0xcf, 0x6d, 0x3a, 0xa8);
// {701356C9-8166-4B05-95F9-BB4C4ABE0F83}
DEFINE_GUID(IID_ITvixPsiEpg, 0x701356c9, 0x8166, 0x4b05, 0x95, 0xf9, 0xbb, 0x4c, 0x4a, 0xbe, 0x0f, 0x83);
// {DB88DB12-0D39-4243-9F4D-4CF9F229B77C}
DEFINE_GUID(IID_ITvixPsiProgram, 0xdb88db12, 0x0d39, 0x4243, 0x9f, 0x4d, 0x4c, 0xf9, 0xf2, 0x29, 0xb7, 0x7c);
// {3B92229D-83D4-49E7-8247-57B1C07D0E57}
DEFINE_GUID(IID_ITvixAudioDecoderSettings, 0x3b92229d, 0x83d4, 0x49e7, 0x82, 0x47, 0x57, 0xb1, 0xc0, 0x7d, 0x0e, 0x57);
// {61571138-5B01-43CD-AEAF-60B784A0BF93}
DEFINE_GUID(IID_IGuideData, 0x61571138, 0x5b01, 0x43cd, 0xae, 0xaf, 0x60, 0xb7, 0x84, 0xa0, 0xbf, 0x93);

// Programme-guide event record as the PSI parser fills it (1,080 bytes,
// little-endian). Times are local time.
#pragma pack(push, 1)
struct TvixEpgEventRecord {
    unsigned short serviceId;   //   0: 0 = empty record
    unsigned short eventId;     //   2
    unsigned char running;      //   4: running status of the event (0-7)
    unsigned char scrambled;    //   5: free_CA_mode
    unsigned short reserved0;   //   6
    int startMinute;            //   8
    int startHour;              //  12
    int startDay;               //  16
    int startMonth;             //  20
    int startYear;              //  24
    int startSecond;            //  28
    int durationSeconds;        //  32
    char language[4];           //  36: ISO 639 code of the texts, NUL-terminated
    int durationMinutes;        //  40
    int reserved1;              //  44
    wchar_t name[256];          //  48: event name, NUL-terminated
    wchar_t text[260];          // 560: short and extended event text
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
    STDMETHOD(GetTransportStreamId)(THIS_ unsigned short* tsid) PURE;             // 1
    STDMETHOD(GetOriginalNetworkId)(THIS_ unsigned short* onid) PURE;            // 2
    STDMETHOD(GetServiceCount)(THIS_ int* count) PURE;                            // 3
    STDMETHOD(GetNetworkId)(THIS_ unsigned short* nid) PURE;                      // 4
    STDMETHOD(GetPmtPid)(THIS_ unsigned short sid, unsigned short* pid) PURE;     // 5
    STDMETHOD(GetPcrPid)(THIS_ unsigned short sid, unsigned short* pid) PURE;     // 6
    STDMETHOD(GetTeletextPid)(THIS_ unsigned short sid, unsigned short* pid) PURE;  // 7
    STDMETHOD(GetSubtitlePid)(THIS_ unsigned short sid, unsigned short* pid) PURE;  // 8
    STDMETHOD(GetServiceType)(THIS_ unsigned short sid, unsigned short* type) PURE; // 9
    STDMETHOD(GetSelectedService)(THIS_ unsigned short* sid) PURE;               // 10
    STDMETHOD(GetProgramCount)(THIS_ unsigned short* count) PURE;                // 11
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
    STDMETHOD(SelectService)(THIS_ int kHz, unsigned short sid, unsigned short videoPid,
                             unsigned short audioPid) PURE;
    // 19: ECM PID of a scrambled service (0x1FFF when scrambled without a
    // CA descriptor), 0 for a free one.
    STDMETHOD(GetScramblingPid)(THIS_ unsigned short sid, unsigned short* pid) PURE;
};

#undef INTERFACE
#define INTERFACE ITvixPsiEpg
DECLARE_INTERFACE_(ITvixPsiEpg, IUnknown)
{
    // 1: present and following event; an absent one is left zeroed.
    STDMETHOD(GetPresentFollowing)(THIS_ unsigned short sid, TvixEpgEventRecord* present,
                                   TvixEpgEventRecord* following) PURE;
    // 2: schedule events in start order, page `selector` of `*capacity`
    // events each; *count gets the number written.
    STDMETHOD(GetEventList)(THIS_ unsigned short sid, unsigned short selector, int* capacity,
                            TvixEpgEventRecord* first, unsigned short* count) PURE;
};

#undef INTERFACE
#define INTERFACE ITvixPsiProgram
DECLARE_INTERFACE_(ITvixPsiProgram, IUnknown)
{
    // The language the guide texts are taken in: 0 = the first language of
    // each event, else an ISO 639 code packed as 'e' << 16 | 'n' << 8 | 'g'.
    STDMETHOD(GetValue)(THIS_ int* value) PURE;   // 1
    STDMETHOD(SetValue)(THIS_ int value) PURE;    // 2
};

#undef INTERFACE
#define INTERFACE ITvixAudioDecoderSettings
DECLARE_INTERFACE_(ITvixAudioDecoderSettings, IUnknown)
{
    // 1: channel mode of the PCM output: 0 stereo, 1 left on both, 2 right on
    // both, 3 mono mix.
    STDMETHOD(SetChannelMode)(THIS_ int mode) PURE;
    STDMETHOD(GetChannelMode)(THIS_ int* mode) PURE;   // 2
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
    STDMETHOD(GetServices)(THIS_ IEnumTuneRequests** services) PURE;
    STDMETHOD(GetServiceProperties)(THIS_ ITuneRequest* request, IEnumGuideDataProperties** props) PURE;
    STDMETHOD(GetGuideProgramIDs)(THIS_ IEnumVARIANT** ids) PURE;
    STDMETHOD(GetProgramProperties)(THIS_ VARIANT id, IEnumGuideDataProperties** props) PURE;
    STDMETHOD(GetScheduleEntryIDs)(THIS_ IEnumVARIANT** ids) PURE;
    STDMETHOD(GetScheduleEntryProperties)(THIS_ VARIANT id, IEnumGuideDataProperties** props) PURE;
};
#undef INTERFACE
