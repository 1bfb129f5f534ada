/*
 * Builds a DirectShow graph that shows a generated test picture, and answers a window's commands
 * while keeping a record of them. Open connects the push source straight to the renderer and
 * fetches the control interfaces; the graph stays stopped until SendPicture first runs it, so Open
 * has to come first. Command logs each code, then answers from the public switches, from the
 * separate VMR-9 or through the base class. What it logs stays in public vectors for a test to
 * read afterwards.
 */
#include "PictureGraph.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <vmr9.h>

#include "TvxOutsideIds.h"

// Undoes Open in an order that also suits a half-built graph, since each pointer is tested first.
// Streaming stops before the window and the filters go.
CPictureGraph::~CPictureGraph()
{
    if (m_pControl) {
        m_pControl->Stop();
        m_pControl->Release();
    }
    if (m_pVideoWindow) {
        // The video window has to be hidden and lose its owner before release, or it could go on
        // sending messages to a parent that is being destroyed.
        m_pVideoWindow->put_Visible(OAFALSE);
        m_pVideoWindow->put_Owner(0);
        m_pVideoWindow->Release();
        m_pVideoWindow = nullptr;
    }
    if (m_pBasicVideo) {
        m_pBasicVideo->Release();
        m_pBasicVideo = nullptr;
    }
    // Ends event messages to the notify window before the interface is dropped.
    if (m_pEvents)
        m_pEvents->SetNotifyWindow(0, 0, 0);
    m_pEvents.Reset();
    if (m_pGraph) {
        if (m_pSource)
            m_pGraph->RemoveFilter(m_pSource);
        if (m_pRenderer)
            m_pGraph->RemoveFilter(m_pRenderer);
    }
    if (m_pRenderer)
        m_pRenderer->Release();
    if (m_pVmr)
        m_pVmr->Release();
    if (m_pSource)
        m_pSource->Release();
}

int CPictureGraph::Count(int32_t code) const
{
    return static_cast<int>(std::count(commands.begin(), commands.end(), code));
}

// Returns 1 when the graph is ready and 0 on failure. A failed call leaves what it has already
// created in the members, for the destructor to release.
int CPictureGraph::Open(void*)
{
    if (CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, m_pGraph.PutVoid()) !=
        S_OK)
        return 0;
    // The picture goes through the Video Renderer: Wine's VMR-9 leaves its
    // own window black on Xvfb. A VMR-9 of its own answers the overlay.
    CoCreateInstance(TVX_CLSID_VMR9, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&m_pVmr));
    if (CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                         reinterpret_cast<void**>(&m_pRenderer)) != S_OK ||
        m_pGraph->AddFilter(m_pRenderer, L"Video Renderer") != S_OK)
        return 0;
    CMediaType mt = Rgb32VideoType(width, height);
    m_pSource = new CTestSource({mt}, 2, width * height * 4);
    // This reference belongs to the member and is matched by the destructor's Release, apart from
    // any the graph holds.
    m_pSource->AddRef();
    if (m_pGraph->AddFilter(m_pSource, L"Picture") != S_OK)
        return 0;
    IPin* in = FirstPin(m_pRenderer, PINDIR_INPUT);
    const HRESULT hr = in ? m_pSource->Connect(in, &mt) : E_FAIL;
    if (in)
        in->Release();
    if (hr != S_OK)
        return 0;
    // The results are judged by the pointers below. Events are optional: a graph without them
    // still opens.
    m_pGraph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&m_pVideoWindow));
    m_pGraph->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&m_pBasicVideo));
    m_pGraph->QueryInterface(IID_IMediaEventEx, m_pEvents.PutVoid());
    m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pControl));
    if (!m_pVideoWindow || !m_pBasicVideo || !m_pControl)
        return 0;
    return 1;
}

void CPictureGraph::SendPicture()
{
    if (!m_pControl || !m_pSource)
        return;
    OAFilterState state = State_Stopped;
    m_pControl->GetState(0, &state);
    if (state != State_Running) {
        m_pControl->Run();
        // Run may return before the change of state is complete, so this waits up to two seconds
        // for it.
        m_pControl->GetState(2000, &state);
    }
    // Colour bars, a white band and a grey ramp at the bottom.
    static const uint32_t bars[8] = {0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000, 0xC000C0, 0xC00000, 0x0000C0, 0x101010};
    CTestSource::Sample s;
    s.data.resize(size_t(width) * height * 4);
    auto* px = reinterpret_cast<uint32_t*>(s.data.data());
    for (int y = 0; y < height; ++y) {
        const int row = height - 1 - y; // bottom-up
        for (int x = 0; x < width; ++x) {
            // Eight equal bars: at width 720 each is 90 pixels wide, so x = 89 gives bar 0 and x =
            // 90 gives bar 1.
            uint32_t c = bars[x * 8 / width];
            // At height 576 the bars fill y 0 to 384, white 385 to 432 and the ramp the rest. The
            // ramp runs from black to 254 at x = 719, with the multiplication copying the grey
            // level into all three channels.
            if (y > height * 3 / 4)
                c = 0x010101u * static_cast<uint32_t>(x * 255 / width);
            else if (y > height * 2 / 3)
                c = 0xFFFFFF;
            px[size_t(row) * width + x] = c;
        }
    }
    for (int i = 0; i < 2; ++i)
        m_pSource->Send(s);
}

int CPictureGraph::Command(int32_t nCode, void* pArg)
{
    // Logged before it is handled, so Count includes refused commands too.
    commands.push_back(nCode);
    switch (nCode) {
    case GMC_HAS_VMR: return hasVmr ? 1 : 0;
    case GMC_SET_ALPHA_BITMAP: {
        const auto* r = static_cast<const VMR9AlphaBitmap*>(pArg);
        if (!r)
            return 0;
        Overlay o;
        o.flags = r->dwFlags;
        o.src = r->rSrc;
        o.dest[0] = r->rDest.left, o.dest[1] = r->rDest.top, o.dest[2] = r->rDest.right, o.dest[3] = r->rDest.bottom;
        o.alpha = r->fAlpha;
        o.key = r->clrSrcKey;
        o.filterMode = r->dwFilterMode;
        if ((r->dwFlags & VMRBITMAP_HDC) && r->hdc) {
            HBITMAP bmp = static_cast<HBITMAP>(GetCurrentObject(r->hdc, OBJ_BITMAP));
            BITMAP info = {};
            if (bmp && GetObjectA(bmp, sizeof(info), &info)) {
                o.width = info.bmWidth, o.height = info.bmHeight;
                BITMAPINFO bi = {};
                bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
                bi.bmiHeader.biWidth = o.width;
                // A negative height asks GDI for top-down rows, the order Overlay::pixels
                // promises.
                bi.bmiHeader.biHeight = -o.height;
                bi.bmiHeader.biPlanes = 1;
                bi.bmiHeader.biBitCount = 32;
                o.pixels.resize(size_t(o.width) * o.height);
                GetDIBits(r->hdc, bmp, 0, o.height, o.pixels.data(), &bi, DIB_RGB_COLORS);
            }
        }
        // Stored before the answer is chosen, so a refused overlay is kept as well. With
        // takeOverlay set, the VMR-9 is never asked.
        overlays.push_back(std::move(o));
        if (takeOverlay)
            return 1;
        IVMRMixerBitmap9* mixer = nullptr;
        int ok = 0;
        if (m_pVmr && m_pVmr->QueryInterface(TVX_IID_IVMRMixerBitmap9, reinterpret_cast<void**>(&mixer)) == S_OK) {
            ok = mixer->SetAlphaBitmap(r) == S_OK ? 1 : 0;
            mixer->Release();
        }
        return ok;
    }
    case GMC_GET_COLOR_KEY:
        if (!hasColourKey || !pArg)
            return 0;
        *static_cast<DWORD*>(pArg) = colourKey;
        return 1;
    case GMC_SAVE_SNAPSHOT: return SaveSnapshot(static_cast<const char*>(pArg));
    case GMC_CANCEL_SNAPSHOT: return 1;
    case GMC_SET_SOURCE_RECT:
        // Copies four values, so pArg must point to at least that many int32_t. The base class
        // still handles the command.
        if (pArg) {
            const auto* r = static_cast<const int32_t*>(pArg);
            sourceRects.push_back({r[0], r[1], r[2], r[3]});
        }
        return CGraphManager::Command(nCode, pArg);
    default: return CGraphManager::Command(nCode, pArg);
    }
}

int CPictureGraph::SaveSnapshot(const char* path)
{
    if (!path)
        return 0;
    // The path is noted before the delay and any failure, so failed attempts are listed too.
    snapshotPaths.push_back(path);
    if (snapshotDelayMs)
        Sleep(snapshotDelayMs);
    if (snapshot == Snapshot::Fail)
        return 0;
    FILE* f = fopen(path, "wb");
    if (!f)
        return 0;
    // Reports success although the content is no bitmap, so the caller only finds out on reading
    // it.
    if (snapshot == Snapshot::Unreadable) {
        fputs("not a bitmap", f);
        fclose(f);
        return 1;
    }
    // 64 x 48, 24 bits, bottom-up.
    const int w = 64, h = 48, row = w * 3;
    BITMAPFILEHEADER fh = {};
    BITMAPINFOHEADER ih = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof(fh) + sizeof(ih);
    // Rows of 64 x 3 = 192 bytes are already a multiple of four and need no padding; 54 header
    // bytes + 192 x 48 make 9270.
    fh.bfSize = fh.bfOffBits + row * h;
    ih.biSize = sizeof(ih), ih.biWidth = w, ih.biHeight = h, ih.biPlanes = 1, ih.biBitCount = 24;
    ih.biSizeImage = row * h;
    fwrite(&fh, sizeof(fh), 1, f);
    fwrite(&ih, sizeof(ih), 1, f);
    std::vector<uint8_t> pixels(static_cast<size_t>(row) * h);
    for (size_t i = 0; i + 2 < pixels.size(); i += 3) {
        // Bitmap pixels are stored blue, green, red: the default colour gives 40, 40, 200.
        pixels[i] = GetBValue(snapshotColour);
        pixels[i + 1] = GetGValue(snapshotColour);
        pixels[i + 2] = GetRValue(snapshotColour);
    }
    fwrite(pixels.data(), 1, pixels.size(), f);
    fclose(f);
    return 1;
}
