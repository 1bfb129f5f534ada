// The decoder filter's private interfaces (TvixDec.h) and the grab service.
#include <mmsystem.h>

#include <cstring>

#include "TvixDecGuids.h"
#include "VideoDecoderFilter.h"

using namespace tvxguid;

// Each static_cast picks the base subobject whose vtable belongs to the requested interface; with
// this many COM bases, a plain this pointer would hand out the wrong one. GetInterface stores the
// pointer and adds the reference the caller must release. A new private interface needs both a
// base class and a test here, otherwise callers cannot reach it.
STDMETHODIMP CVideoDecoderFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, TVX_IID_ITvixDecSettings))
        return GetInterface(static_cast<ITvixDecSettings*>(this), ppv);
    if (IsEqualIID(riid, IID_ISpecifyPropertyPages))
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    if (IsEqualIID(riid, TVX_IID_ITvixSnapShot))
        return GetInterface(static_cast<ITvixSnapShot*>(this), ppv);
    if (IsEqualIID(riid, TVX_IID_ITvixSubtitleSelect))
        return GetInterface(static_cast<ITvixSubtitleSelect*>(this), ppv);
    if (IsEqualIID(riid, TVX_IID_ITvixDecStatus))
        return GetInterface(static_cast<ITvixDecStatus*>(this), ppv);
    if (IsEqualIID(riid, TVX_IID_ITvixDecValue))
        return GetInterface(static_cast<ITvixDecValue*>(this), ppv);
    if (IsEqualIID(riid, TVX_IID_ITvixSubtitleIndex))
        return GetInterface(static_cast<ITvixSubtitleIndex*>(this), ppv);
    if (IsEqualIID(riid, IID_IPersistStream))
        return GetInterface(static_cast<IPersistStream*>(this), ppv);
    if (IsEqualIID(riid, TVX_IID_ITvixDecOption))
        return GetInterface(static_cast<ITvixDecOption*>(this), ppv);
    if (IsEqualIID(riid, TVX_IID_ITvixTeletextSubtitle))
        return GetInterface(static_cast<ITvixTeletextSubtitle*>(this), ppv);
    // IUnknown, the filter interfaces and unknown IIDs end here; the base class answers
    // E_NOINTERFACE for what it does not know.
    return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

// ---- ITvixDecSettings ---------------------------------------------------------

STDMETHODIMP CVideoDecoderFilter::SetOptionValue(int value)
{
    // The settings lock is separate from the decoder lock, so changing a setting does not wait for
    // a whole picture to be decoded.
    CAutoLock lock(&m_csSettings);
    m_optionValue = value;
    return S_OK;
}

int STDMETHODCALLTYPE CVideoDecoderFilter::GetOptionValue()
{
    CAutoLock lock(&m_csSettings);
    return m_optionValue;
}

STDMETHODIMP CVideoDecoderFilter::SetBrightness(double value)
{
    // m_csSettings covers m_adjust together with its tables, so the four picture setters and their
    // getters all go through it.
    CAutoLock lock(&m_csSettings);
    m_adjust.SetBrightness(value);
    return S_OK;
}

STDMETHODIMP CVideoDecoderFilter::SetContrast(double value)
{
    CAutoLock lock(&m_csSettings);
    m_adjust.SetContrast(value);
    return S_OK;
}

STDMETHODIMP CVideoDecoderFilter::SetHue(double value)
{
    CAutoLock lock(&m_csSettings);
    m_adjust.SetHue(value);
    return S_OK;
}

STDMETHODIMP CVideoDecoderFilter::SetSaturation(double value)
{
    CAutoLock lock(&m_csSettings);
    m_adjust.SetSaturation(value);
    return S_OK;
}

STDMETHODIMP CVideoDecoderFilter::SetExtraLevel(double value)
{
    CAutoLock lock(&m_csSettings);
    // Kept in the filter itself, not passed to m_adjust like the other four levels. The lock also
    // keeps a reader from seeing half of a double where it is stored in two writes.
    m_extraLevel = value;
    return S_OK;
}

double STDMETHODCALLTYPE CVideoDecoderFilter::GetBrightness()
{
    CAutoLock lock(&m_csSettings);
    return m_adjust.Brightness();
}

double STDMETHODCALLTYPE CVideoDecoderFilter::GetContrast()
{
    CAutoLock lock(&m_csSettings);
    return m_adjust.Contrast();
}

double STDMETHODCALLTYPE CVideoDecoderFilter::GetHue()
{
    CAutoLock lock(&m_csSettings);
    return m_adjust.Hue();
}

double STDMETHODCALLTYPE CVideoDecoderFilter::GetSaturation()
{
    CAutoLock lock(&m_csSettings);
    return m_adjust.Saturation();
}

double STDMETHODCALLTYPE CVideoDecoderFilter::GetExtraLevel()
{
    CAutoLock lock(&m_csSettings);
    return m_extraLevel;
}

STDMETHODIMP CVideoDecoderFilter::SetBoolOption1(int value)
{
    CAutoLock lock(&m_csSettings);
    // Only the low eight bits are kept: 1 reads back as 1, 256 as 0.
    m_boolOption1 = BYTE(value);
    return S_OK;
}

BYTE STDMETHODCALLTYPE CVideoDecoderFilter::GetBoolOption1()
{
    CAutoLock lock(&m_csSettings);
    return m_boolOption1;
}

STDMETHODIMP CVideoDecoderFilter::SetBoolOption2(int value)
{
    CAutoLock lock(&m_csSettings);
    m_boolOption2 = BYTE(value);
    return S_OK;
}

BYTE STDMETHODCALLTYPE CVideoDecoderFilter::GetBoolOption2()
{
    CAutoLock lock(&m_csSettings);
    return m_boolOption2;
}

// ---- ISpecifyPropertyPages ----------------------------------------------------

STDMETHODIMP CVideoDecoderFilter::GetPages(CAUUID* pages)
{
    if (!pages)
        return E_POINTER;
    // The count is zeroed before the allocation, so a caller that ignores the failure still sees
    // an empty list.
    pages->cElems = 0;
    // The array has to come from the COM task allocator because the caller frees it with
    // CoTaskMemFree.
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems)
        return E_OUTOFMEMORY;
    pages->cElems = 1;
    pages->pElems[0] = CLSID_TvixDecSettingsPage;
    return S_OK;
}

// ---- ITvixSnapShot ------------------------------------------------------------

STDMETHODIMP CVideoDecoderFilter::GetVideoSizes(int* count, int* values)
{
    // Both pointers are optional, and what they point to is zeroed even though the call fails, so
    // no stale values are left behind.
    if (count)
        *count = 0;
    if (values)
        *values = 0;
    return E_FAIL;
}

STDMETHODIMP CVideoDecoderFilter::GetMode(int* mode)
{
    if (mode)
        *mode = 0;
    return E_FAIL;
}

// Only arms the grab and returns; ServeGrab fills the buffer later, from the decoding side. All
// three targets must stay valid until the done flag is set or CancelGrab returns, and the buffer
// must hold TVX_SNAPSHOT_GRAB_BUFFER_BYTES. A second call before that replaces the first request.
STDMETHODIMP CVideoDecoderFilter::GrabFrame(DWORD* sizeOut, BYTE* buffer, DWORD* doneFlag)
{
    CAutoLock lock(&m_csGrab);
    m_grabSize = sizeOut;
    m_grabBuffer = buffer;
    m_grabDone = doneFlag;
    // Armed last, so whoever sees the flag also sees the three pointers.
    m_grabArmed.store(true, std::memory_order_release);
    return S_OK;
}

STDMETHODIMP CVideoDecoderFilter::CancelGrab()
{
    // Waits for a copy in progress: the caller frees the buffer next.
    CAutoLock lock(&m_csGrab);
    m_grabArmed.store(false, std::memory_order_release);
    m_grabSize = nullptr;
    m_grabBuffer = nullptr;
    m_grabDone = nullptr;
    return S_OK;
}

void CVideoDecoderFilter::ServeGrab(const tvxdec::DecodedPicture& pic)
{
    // Pictures still to be blended while converting are not what a grab
    // shows; the next one comes through the working planes.
    if (!m_grabArmed.load(std::memory_order_acquire) || pic.blend)
        return;
    CAutoLock lock(&m_csGrab);
    // Tested again because CancelGrab may have run between the first test and taking the lock,
    // leaving null pointers. The first test alone keeps the usual picture, with no grab pending,
    // free of this lock.
    if (!m_grabArmed.load(std::memory_order_acquire))
        return;
    const PlanarPicture planes{pic.y, pic.u, pic.v, pic.stride, pic.width, pic.height};
    int mode;
    {
        // Locks nest here as decoder, grab, settings. Code holding the settings lock must not ask
        // for either of the others, or the two sides can deadlock.
        CAutoLock settings(&m_csSettings);
        mode = m_optionValue;
    }
    // Callers give no buffer size; they all give TVX_SNAPSHOT_GRAB_BUFFER_BYTES.
    const uint32_t size = GrabRgb24(planes, mode == 4, m_grabBuffer, TVX_SNAPSHOT_GRAB_BUFFER_BYTES);
    if (m_grabSize)
        *m_grabSize = size;
    // Written after the pixels and the size, with release order: a client polling the flag with
    // acquire order finds both complete once it changes.
    if (m_grabDone)
        __atomic_store_n(m_grabDone, TVX_SNAPSHOT_DONE_RGB24, __ATOMIC_RELEASE);
    // One request serves one picture. The grab lock is still held, so a client that sees the done
    // flag and calls GrabFrame at once waits here, and its new pointers are not wiped by this
    // clearing.
    m_grabArmed.store(false, std::memory_order_release);
    m_grabSize = nullptr;
    m_grabBuffer = nullptr;
    m_grabDone = nullptr;
}

// ---- ITvixSubtitleSelect ------------------------------------------------------

STDMETHODIMP CVideoDecoderFilter::SelectSubtitle(int pcrPid, int subtitlePid)
{
    m_subPicture->Select(pcrPid, subtitlePid);
    return S_OK;
}

STDMETHODIMP CVideoDecoderFilter::ResetSubtitle(BOOL clearPcr, BOOL clearSubtitle)
{
    // The selection is cleared first so that the expiry below already works with the new one.
    m_subPicture->ClearSelection(clearPcr != FALSE, clearSubtitle != FALSE);
    // Expiry alone: entries of a PCR no longer selected go.
    m_subPicture->Compose(0, 0, nullptr, false, false);
    return S_OK;
}

// ---- ITvixDecStatus -----------------------------------------------------------

STDMETHODIMP CVideoDecoderFilter::GetDeliveredFrames(int* count)
{
    // Tested before the count is taken: a failed call does not use up the pictures counted so far.
    if (!count)
        return E_POINTER;
    *count = TakeDeliveredFrames();
    return S_OK;
}

STDMETHODIMP CVideoDecoderFilter::GetFrameRatePercent(DWORD* percent)
{
    if (!percent)
        return E_POINTER;
    CAutoLock lock(&m_csDecoder);
    const DWORD now = timeGetTime();
    // Unsigned subtraction stays right when timeGetTime wraps: a start of 0xFFFFFF9C and a now of
    // 100 give 200 ms.
    const DWORD elapsed = now - m_windowStart;
    *percent = tvxdec::FrameRatePercent(uint32_t(m_windowCount), elapsed, m_engine.FramePeriod());
    // The window restarts only once 5000 ms have passed. A client asking every second gets figures
    // over a growing span of about 1, 2, 3 seconds, not over the last second alone.
    if (elapsed >= 5000) {
        m_windowCount = 0;
        m_windowStart = now;
    }
    return S_OK;
}

STDMETHODIMP CVideoDecoderFilter::SetSignalState(BOOL weak)
{
    CAutoLock lock(&m_csDecoder);
    // The state is -1 until the first call, then 2 for weak and 0 otherwise.
    m_signalState = weak ? 2 : 0;
    return S_OK;
}

// ---- ITvixDecValue, ITvixDecOption --------------------------------------------

STDMETHODIMP CVideoDecoderFilter::SetValue(int value)
{
    // Atomic, so no lock is taken and the call cannot stall behind decoding; the value is stored
    // as given.
    m_subtitlesShown = value;
    return S_OK;
}

STDMETHODIMP CVideoDecoderFilter::SetOption(BOOL suspend)
{
    m_suspended = suspend != FALSE;
    return S_OK;
}

// ---- ITvixSubtitleIndex -------------------------------------------------------

STDMETHODIMP CVideoDecoderFilter::EnableIndex(int on)
{
    m_indexEnabled = on != 0;
    return S_OK;
}

STDMETHODIMP CVideoDecoderFilter::SetIndexBaseName(const char* path)
{
    if (!path)
        return E_POINTER;
    // A name that would not fit is refused, not cut into another file's name.
    const size_t length = strnlen(path, tvxsub::kIndexBaseChars + 1);
    // The scan stops one character past the limit, which is enough to tell a name that just fits
    // from a longer one without reading further. The length is judged before the extension is cut.
    if (length > tvxsub::kIndexBaseChars)
        return E_INVALIDARG;
    std::string base(path, length);
    tvxsub::CutExtension(base, &base);
    CAutoLock lock(&m_csText);
    m_indexBase = base;
    return S_OK;
}

STDMETHODIMP CVideoDecoderFilter::GetIndexState(int* state)
{
    if (!state)
        return E_POINTER;
    int now;
    {
        CAutoLock lock(&m_csText);
        // Only the read is locked; the upstream walk and file loading below run without this lock.
        // While the state is 0 every call tries the load again, and a nonzero state is returned
        // without touching files.
        now = m_indexState;
    }
    *state = now ? now : LoadSubtitleIndexFiles();
    return S_OK;
}

std::string CVideoDecoderFilter::IndexBaseName()
{
    // Returns a copy made under the lock, so a later SetIndexBaseName cannot change the string the
    // caller holds.
    CAutoLock lock(&m_csText);
    return m_indexBase;
}

// ---- ITvixTeletextSubtitle ----------------------------------------------------

STDMETHODIMP CVideoDecoderFilter::SetTextPage(const TvixTextPage* page)
{
    // A null page leaves the stored one in place; a page whose rows are all empty is what removes
    // it.
    if (!page)
        return S_OK;
    bool any = false;
    for (const auto& row : page->rows)
        any = any || row[0] != 0;
    std::unique_ptr<TvixTextPage> copy;
    if (any) {
        // Copied before the lock is taken, so readers wait only for the pointer swap.
        copy.reset(new (std::nothrow) TvixTextPage(*page));
        // Rows are read as C strings: each ends inside its slot.
        if (copy)
            for (auto& row : copy->rows)
                row[TVX_TEXT_PAGE_ROW_BYTES - 1] = 0;
    }
    CAutoLock lock(&m_csText);
    // The previous page is freed here under the lock, so CopyTextPage cannot be reading it.
    m_textPage = std::move(copy);
    m_textRedraw = m_textPage != nullptr;
    return S_OK;
}

STDMETHODIMP CVideoDecoderFilter::SetFontSize(int points)
{
    m_fontSize = points;
    return S_OK;
}

bool CVideoDecoderFilter::CopyTextPage(TvixTextPage* page)
{
    // The whole page is copied out, as the stored one may be replaced once the lock is released.
    // On false the caller's page is left untouched.
    CAutoLock lock(&m_csText);
    if (!m_textPage)
        return false;
    *page = *m_textPage;
    return true;
}

// ---- "~CC" --------------------------------------------------------------------

void CVideoDecoderFilter::OnGopUserData(const uint8_t* data, size_t length)
{
    // The engine calls this through IPictureSink while parsing; the bytes go straight to the
    // caption pin without being copied here.
    m_closedCaption->DeliverUserData(data, length);
}
