// CDigitalCaptureBase: the service tables and the programme guide the PSI
// parser reads.
#include "DigitalCaptureBase.h"

#include <cstring>

#include "HybridCaptureParts.h"

using namespace hybrid;

namespace {

// A name read by one of the parser's name methods, narrowed into a field of
// cch bytes.
template <class Read> void TakeName(Read read, char* out, int cch)
{
    // Starts as null so that the tests below hold even if the method fails without writing it.
    BSTR name = nullptr;
    if (read(&name) == S_OK && name)
        Narrow(name, out, cch);
    // Freed apart from the test above, since a name may have been handed out along with a result
    // other than S_OK.
    if (name)
        SysFreeString(name);
}

} // namespace

// Record i belongs to the parser's program i. Programs that cannot be read or have number 0 leave
// a zeroed record in place, so a reader must skip gaps instead of stopping at the first. The
// result is 1 as soon as the parser counts one program, even if its record stayed empty.
int CDigitalCaptureBase::GetServiceTable(DigitalServiceRecord* pTable)
{
    if (!pTable)
        return 0;
    // The whole table is cleared before the parser is sought, so the caller must provide room for
    // TVX_SERVICE_TABLE_RECORDS records, and a failure leaves an empty table.
    std::memset(pTable, 0, sizeof(DigitalServiceRecord) * TVX_SERVICE_TABLE_RECORDS);
    const auto tables = QueryFilter<ITvixPsiTables>(m_pbfPsiParser, IID_ITvixPsiTables);
    if (!tables)
        return 0;
    unsigned short count = 0;
    if (tables->GetProgramCount(&count) != S_OK)
        count = 0;
    const int n = count > TVX_SERVICE_TABLE_RECORDS ? TVX_SERVICE_TABLE_RECORDS : count;
    for (int i = 0; i < n; ++i) {
        DigitalServiceRecord& rec = pTable[i];
        unsigned short sid = 0;
        if (tables->GetProgramNumber(i, &sid) != S_OK || sid == 0)
            continue;
        // Frequency and bandwidth come from this object's last tuning, not from the parser; the
        // frequency is 0 after a tune request that failed.
        rec.nFrequencyHz = m_nLastFrequency;
        rec.nBandwidthMHz = m_nBandwidth;
        rec.nServiceId = sid;
        unsigned short videoPid = 0;
        if (tables->GetVideoPid(sid, &videoPid) == S_OK && videoPid > 0)
            rec.nVideoPid = videoPid;
        unsigned short audioCount = 0, audioPids[8] = {};
        if (tables->GetAudioPids(sid, &audioCount, audioPids) == S_OK) {
            // The reported count may exceed the eight PIDs that the local array holds.
            if (audioCount > 8)
                audioCount = 8;
            for (int a = 0; a < audioCount; ++a)
                rec.nAudioPids[a] = audioPids[a];
            if (audioCount == 0 && rec.nVideoPid) {
                // A video service without its own sound: offer the sound of
                // the multiplex's other video services, each PID once.
                int filled = 0;
                // With other services carrying PIDs 101, 102 and 102, 103, the record gets 101,
                // 102, 103. The search ends once eight places are filled.
                for (int j = 0; j < n && filled < 8; ++j) {
                    unsigned short other = 0, otherVideo = 0, otherCount = 0, otherPids[8] = {};
                    // The order of the tests matters: the program number read first is the key for
                    // the two PID queries after it. Services without video are passed over, so the
                    // sound of a radio service is not offered for a picture.
                    if (j == i || tables->GetProgramNumber(j, &other) != S_OK || other == 0 || other == sid ||
                        tables->GetVideoPid(other, &otherVideo) != S_OK || otherVideo == 0 ||
                        tables->GetAudioPids(other, &otherCount, otherPids) != S_OK)
                        continue;
                    for (int a = 0; a < otherCount && a < 8 && filled < 8; ++a) {
                        bool seen = false;
                        for (int k = 0; k < filled; ++k)
                            seen = seen || rec.nAudioPids[k] == otherPids[a];
                        if (!seen)
                            rec.nAudioPids[filled++] = otherPids[a];
                    }
                }
            }
        }
        // The first PID serves as the default; it is 0 when no sound was found.
        rec.nAudioPid = rec.nAudioPids[0];
        TakeName([&](BSTR* name) { return tables->GetServiceName(sid, name); }, rec.szServiceName, 128);
        TakeName([&](BSTR* name) { return tables->GetProviderName(sid, name); }, rec.szProviderName, 128);
        TakeName([&](BSTR* name) { return tables->GetNetworkName(sid, name); }, rec.szNetworkName, 128);
    }
    return n > 0 ? 1 : 0;
}

// Shared start of both guide readers. Events and count are cleared before the parser is queried,
// so whichever step fails later, the request holds no events from an earlier read.
TvxComPtr<ITvixPsiEpg> CDigitalCaptureBase::BeginGuideRead(DigitalGuideRequest* pRequest)
{
    if (!pRequest)
        return nullptr;
    std::memset(pRequest->events, 0, sizeof(pRequest->events));
    pRequest->nEventCount = 0;
    return QueryFilter<ITvixPsiEpg>(m_pbfPsiParser, IID_ITvixPsiEpg);
}

int CDigitalCaptureBase::GetPresentEvent(DigitalGuideRequest* pRequest)
{
    const TvxComPtr<ITvixPsiEpg> epg = BeginGuideRead(pRequest);
    if (!epg)
        return 0;
    // Present and following go into the first two records.
    TvixEpgEventRecord* records = reinterpret_cast<TvixEpgEventRecord*>(pRequest->events);
    const HRESULT hr = epg->GetPresentFollowing(pRequest->nServiceId, &records[0], &records[1]);
    if (hr != S_OK)
        return 0;
    uint16_t count = 0;
    for (int i = 0; i < 2; ++i) {
        // An event counts when its first two bytes are not both zero. With only a following event
        // the count is 1 although that event sits in the second record, so the count does not tell
        // which of the two is filled.
        uint16_t first;
        std::memcpy(&first, pRequest->events[i], sizeof(first));
        count += first != 0;
    }
    pRequest->nEventCount = count;
    return count > 0 ? 1 : 0;
}

int CDigitalCaptureBase::GetEventList(DigitalGuideRequest* pRequest)
{
    const TvxComPtr<ITvixPsiEpg> epg = BeginGuideRead(pRequest);
    if (!epg)
        return 0;
    int capacity = TVX_GUIDE_EVENTS;
    unsigned short count = 0;
    const HRESULT hr = epg->GetEventList(pRequest->nServiceId, pRequest->nStartIndex, &capacity,
                                         reinterpret_cast<TvixEpgEventRecord*>(pRequest->events), &count);
    if (hr != S_OK)
        return 0;
    // The parser's count is cut to the room in the request, so that a reader going by nEventCount
    // stays inside the event array.
    pRequest->nEventCount = count > TVX_GUIDE_EVENTS ? TVX_GUIDE_EVENTS : count;
    return pRequest->nEventCount > 0 ? 1 : 0;
}

int CDigitalCaptureBase::PsiGetValue()
{
    const auto program = QueryFilter<ITvixPsiProgram>(m_pbfPsiParser, IID_ITvixPsiProgram);
    if (!program)
        return 0;
    int value = 0;
    // A failed read and a missing parser interface both give 0, which a caller cannot tell from a
    // stored 0.
    if (program->GetValue(&value) != S_OK)
        value = 0;
    return value;
}

int CDigitalCaptureBase::PsiSetValue(const int32_t* pValue)
{
    if (!pValue)
        return 0;
    // Kept before the parser is sought, so the value is remembered even when the call returns 0.
    m_nPsiProgramValue = *pValue;
    const auto program = QueryFilter<ITvixPsiProgram>(m_pbfPsiParser, IID_ITvixPsiProgram);
    if (!program)
        return 0;
    const HRESULT hr = program->SetValue(*pValue);
    return hr == S_OK ? 1 : 0;
}
