/*
 * Connects the teletext parser to DirectShow and acts as its sink. Samples come from the input
 * pin, and the parser calls back on the same thread with rows for the shared store, page numbers
 * for the windows and text pages for the decoder. StartStreaming resets the parser and looks for
 * the decoder in the graph. m_csSubtitle guards the decoder pointer, while the store has a lock of
 * its own.
 */
#include "TeletextParserFilter.h"

#include <bdaiface.h>

#include <cstddef>
#include <cstring>

#include "TeletextTrace.h"

const AMOVIESETUP_FILTER g_TeletextParserSetup = {&TVX_CLSID_TelvixTeletextParser, L"Telvix DVB Teletext Filter",
                                                  0x200000, 0, nullptr};

CUnknown* CTeletextParserFilter::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    auto* f = new (std::nothrow) CTeletextParserFilter(outer, hr);
    if (!f && hr)
        *hr = E_OUTOFMEMORY;
    return f;
}

// The parser is given this object while it is still being built; its constructor just keeps the
// reference and makes no sink call.
CTeletextParserFilter::CTeletextParserFilter(IUnknown* outer, HRESULT* hr)
    : CBaseFilter(L"Telvix DVB Teletext Filter", outer, &m_csFilter, TVX_CLSID_TelvixTeletextParser, hr),
      m_parser(*this)
{
    HRESULT pinResult = S_OK;
    m_pInput = new (std::nothrow) CTeletextInputPin(this, &m_csFilter, &pinResult);
    if (!m_pInput && hr)
        *hr = E_OUTOFMEMORY;
    // Without the store pages are still announced; nothing is stored.
    if (!m_store.Open())
        TTParserTrace("Teletext store not opened\n");
    m_windows.ReadNames();
}

CTeletextParserFilter::~CTeletextParserFilter()
{
    delete m_pInput;
    if (m_pSubtitle)
        m_pSubtitle->Release();
}

CBasePin* CTeletextParserFilter::GetPin(int n)
{
    return n == 0 ? m_pInput : nullptr;
}

bool CTeletextParserFilter::HasSubtitleTarget()
{
    CAutoLock lock(&m_csSubtitle);
    return m_pSubtitle != nullptr;
}

void CTeletextParserFilter::StartStreaming()
{
    m_parser.Start();
    FindSubtitleTarget();
}

// The decoder: the filter behind the demultiplexer's "Video" pin.
void CTeletextParserFilter::FindSubtitleTarget()
{
    // GetConnected adds no reference, so upstream is not released here, unlike the filters and
    // pins obtained below.
    IPin* upstream = m_pInput ? m_pInput->GetConnected() : nullptr;
    if (!upstream)
        return;
    PIN_INFO info{};
    if (FAILED(upstream->QueryPinInfo(&info)) || !info.pFilter)
        return;
    IPin* video = TTParserFindPin(info.pFilter, FALSE, "Video", nullptr);
    info.pFilter->Release();
    if (!video)
        return;
    IPin* decoderPin = nullptr;
    video->ConnectedTo(&decoderPin);
    video->Release();
    if (!decoderPin)
        return;
    PIN_INFO decoderInfo{};
    const HRESULT hr = decoderPin->QueryPinInfo(&decoderInfo);
    decoderPin->Release();
    if (FAILED(hr) || !decoderInfo.pFilter)
        return;
    ITvixTeletextSubtitle* found = nullptr;
    // found stays null when the decoder lacks the interface; the swap below then leaves no target,
    // and SubtitlePage drops its pages.
    decoderInfo.pFilter->QueryInterface(TVX_IID_ITvixTeletextSubtitle, reinterpret_cast<void**>(&found));
    decoderInfo.pFilter->Release();
    // The graph is searched without this lock, which covers just the swap. The reference from
    // QueryInterface passes to m_pSubtitle and is released at the next swap or in the destructor.
    CAutoLock lock(&m_csSubtitle);
    if (m_pSubtitle)
        m_pSubtitle->Release();
    m_pSubtitle = found;
}

void CTeletextParserFilter::ProcessSample(IMediaSample* sample)
{
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data)
        return;
    const long length = sample->GetActualDataLength();
    // The length is signed, so it is checked before the cast; a negative value would become a huge
    // size.
    if (length > 0)
        m_parser.ProcessSample(data, static_cast<size_t>(length));
}

void CTeletextParserFilter::StoreRows(const TeletextRowRecord* rows, const int64_t* indexes, int count)
{
    if (!m_store.IsOpen())
        return;
    CTeletextStoreLock lock(m_store);
    // Without the lock this write is skipped. The assembler sends all received rows again with the
    // page's next packet, which can make up for it.
    if (lock.Held())
        tvx::ttx::WriteRowsToView(m_store.View(), rows, indexes, count);
}

void CTeletextParserFilter::ClearRecords(int64_t first, int count)
{
    if (!m_store.IsOpen())
        return;
    CTeletextStoreLock lock(m_store);
    if (lock.Held())
        m_store.View().Clear(first, count);
}

void CTeletextParserFilter::PageComplete(int page)
{
    m_windows.PostPage(page);
}

// The decoder's declaration of the page, byte for byte the parser's.
static_assert(sizeof(TvixTextPage) == sizeof(TeletextTextPage), "one text page layout");
// SubtitlePage copies the rows as one block, so a change to either structure has to stop the build
// here.
static_assert(offsetof(TvixTextPage, rows) == offsetof(TeletextTextPage, rows), "rows at 16");

void CTeletextParserFilter::SubtitlePage(const TeletextTextPage& page)
{
    TvixTextPage out;
    out.startMs = page.startMs;
    out.stopMs = page.stopMs;
    std::memcpy(out.rows, page.rows, sizeof(out.rows));
    // The lock is held during the call, so FindSubtitleTarget cannot release the decoder
    // meanwhile. The decoder gets a pointer to a local copy that lasts no longer than this method.
    CAutoLock lock(&m_csSubtitle);
    if (m_pSubtitle)
        m_pSubtitle->SetTextPage(&out);
}

void CTeletextParserFilter::Trace(const char* line)
{
    // The line is passed as an argument, so a percent sign in it is not taken for a format.
    TTParserTrace("%s", line);
}

// The first PID mapping of the demultiplexer pin we are connected to.
int CTeletextParserFilter::MappedPid()
{
    // The parser asks this for each intact packet whose PID is not its current one. With -1 it
    // goes on to learn the PID from the stream.
    IPin* upstream = m_pInput ? m_pInput->GetConnected() : nullptr;
    IMPEG2PIDMap* map = nullptr;
    if (!upstream || FAILED(upstream->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map))) || !map)
        return -1;
    IEnumPIDMap* maps = nullptr;
    int pid = -1;
    if (SUCCEEDED(map->EnumPIDMap(&maps)) && maps) {
        PID_MAP entry{};
        ULONG fetched = 0;
        maps->Reset();
        // PIDs have 13 bits, so a value above 0x1FFF counts as no mapping, as does an empty list.
        if (maps->Next(1, &entry, &fetched) == S_OK && fetched == 1 && entry.ulPID <= 0x1FFF)
            pid = static_cast<int>(entry.ulPID);
        maps->Release();
    }
    map->Release();
    return pid;
}

void CTeletextParserFilter::PidChanged()
{
    // Reached when a mapped PID replaces a different one already in use, not when the first PID is
    // found.
    m_windows.SendReset();
}
