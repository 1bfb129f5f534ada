// The decoder filter's subtitle side: the overlay step of picture delivery,
// re-delivery of the current picture, and the subtitle index files written
// while decoding and loaded beside the file of an upstream file source.
#include <cstring>

#include "TvixDecGuids.h"
#include "VideoDecoderFilter.h"

using namespace tvxguid;

namespace {

constexpr int kMaxUpstreamSteps = 8;

// The filter of the peer of `filter`'s first connected input pin, counted.
IBaseFilter* UpstreamOf(IBaseFilter* filter)
{
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins)) || !pins)
        return nullptr;
    IBaseFilter* up = nullptr;
    IPin* pin = nullptr;
    while (!up && pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION dir;
        IPin* peer = nullptr;
        if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_INPUT && SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
            PIN_INFO info{};
            if (SUCCEEDED(peer->QueryPinInfo(&info)))
                up = info.pFilter;
            peer->Release();
        }
        pin->Release();
    }
    pins->Release();
    return up;
}

} // namespace

bool CVideoDecoderFilter::OverlayPlanes(const tvxdec::DecodedPicture& pic, tvxdec::DecodedPicture* drawn)
{
    m_textForRgb = false;
    const bool bitmapDue = m_subtitlesShown && m_subPicture->Due(pic.start, m_segmentStart);
    if (!bitmapDue) {
        // Expiry runs with every picture even when nothing is drawn.
        if (m_subPicture->IsConnected() || m_subPicture->IndexLoaded())
            m_subPicture->Compose(pic.start, m_segmentStart, nullptr, false, false);
        if (!m_subtitlesShown || !PrepareText(pic.width, pic.height))
            return false;
        if (OutputKindOf(m_pOutput->CurrentMediaType()) == OutputKind::RGB) {
            m_textForRgb = true; // copied into the output after conversion
            return false;
        }
    }
    // The copy: the picture's own planes may be the decoder's reference
    // pictures, and a re-delivery must show only the overlay of its time.
    const size_t luma = size_t(pic.stride) * pic.height;
    const size_t chroma = size_t(pic.stride / 2) * ((pic.height + 1) / 2);
    m_overlay.resize(luma + 2 * chroma);
    uint8_t* y = m_overlay.data();
    uint8_t* u = y + luma;
    uint8_t* v = u + chroma;
    std::memcpy(y, pic.y, luma);
    std::memcpy(u, pic.u, chroma);
    std::memcpy(v, pic.v, chroma);
    const tvxsub::Planes planes{y, u, v, pic.stride, pic.width, pic.height};
    if (bitmapDue)
        m_subPicture->Compose(pic.start, m_segmentStart, &planes, true, GetBoolOption1() != 0);
    else
        tvxsub::CopyTextBoxYuv(m_textBitmap, m_textBox, planes);
    *drawn = pic;
    drawn->y = y, drawn->u = u, drawn->v = v;
    return true;
}

bool CVideoDecoderFilter::PrepareText(int w, int h)
{
    // The page is drawn from a copy: SetTextPage may replace it meanwhile.
    TvixTextPage page;
    bool redraw;
    {
        CAutoLock lock(&m_csText);
        if (!m_textPage)
            return false;
        page = *m_textPage;
        redraw = m_textRedraw;
        m_textRedraw = false;
    }
    if (!m_textRenderer.Prepare(page, redraw, w, m_fontSize, &m_textBitmap))
        return false;
    m_textBox = tvxsub::PlaceTextBox(m_textBitmap, w, h);
    return !m_textBox.Empty();
}

void CVideoDecoderFilter::RedeliverPicture()
{
    CAutoLock lock(&m_csDecoder);
    // Only a picture still held in the working planes can be shown again.
    if (!m_haveLastPicture || !m_engine.IsCreated() || m_lastPicture.y != m_engine.PlaneY() ||
        !m_pOutput->IsConnected())
        return;
    const tvxdec::DecodedPicture pic = m_lastPicture;
    DeliverPicture(pic);
}

void CVideoDecoderFilter::WriteSubtitleIndex(const tvxsub::DisplaySet& set, int64_t baseMs)
{
    if (!m_indexEnabled)
        return;
    const std::string base = IndexBaseName();
    CAutoLock lock(&m_csIndex);
    m_indexWriter.Open(base);
    m_indexWriter.Write(set.start, set.stop, baseMs, set.items);
}

std::string CVideoDecoderFilter::UpstreamFileBase()
{
    IBaseFilter* self = nullptr;
    NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&self));
    IBaseFilter* f = self;
    std::string base;
    for (int step = 0; f && step < kMaxUpstreamSteps; ++step) {
        IBaseFilter* up = UpstreamOf(f);
        f->Release();
        f = up;
        CLSID clsid{};
        if (!f || FAILED(f->GetClassID(&clsid)) || !IsEqualGUID(clsid, ClsidAsyncReader))
            continue;
        IFileSourceFilter* source = nullptr;
        LPOLESTR name = nullptr;
        if (SUCCEEDED(f->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&source))) && source) {
            if (SUCCEEDED(source->GetCurFile(&name, nullptr)) && name) {
                char path[MAX_PATH] = {};
                if (WideCharToMultiByte(CP_ACP, 0, name, -1, path, MAX_PATH, nullptr, nullptr) > 0 &&
                    !tvxsub::CutExtension(path, &base))
                    base.clear();
                CoTaskMemFree(name);
            }
            source->Release();
        }
        break;
    }
    if (f)
        f->Release();
    return base;
}

int CVideoDecoderFilter::LoadSubtitleIndexFiles()
{
    // Live subtitles win over a file's index.
    if (m_subPicture->IsConnected())
        return 0;
    const std::string base = UpstreamFileBase();
    if (base.empty())
        return 0;
    std::vector<tvxsub::IndexEntry> entries;
    const int state =
        tvxsub::LoadSubtitleIndex(base, &entries, [](const char* text, int value) { VdTrace(text, value); });
    if (state)
        m_subPicture->SetIndexEntries(std::move(entries));
    CAutoLock lock(&m_csText);
    m_indexState = state;
    return state;
}
