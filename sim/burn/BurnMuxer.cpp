/*
 * Connects a DirectShow muxer filter to the burning engine. The base class builds the program
 * stream from the two inputs, OnPacks and OnProgramEnd pass its bytes to the engine, and most
 * settings calls are forwarded there too. A recording needs a mode and a selected drive, or an
 * image file set and committed, then WriteTrack before the graph runs and FinishDisc after it;
 * bytes outside that span are dropped. initguid.h has to stay ahead of the other headers so that
 * the GUIDs they declare are defined here.
 */
#include <initguid.h>

#include "BurnMuxer.h"

#include <cstring>
#include <new>

namespace {
const AMOVIESETUP_MEDIATYPE kVideoTypes[] = {{&MEDIATYPE_Video, &TVX_MEDIASUBTYPE_MPEG2_VIDEO}};
const AMOVIESETUP_MEDIATYPE kAudioTypes[] = {{&MEDIATYPE_Audio, &TVX_MEDIASUBTYPE_MPEG2_AUDIO},
                                             {&MEDIATYPE_Audio, &TVX_MEDIASUBTYPE_MPEG1Payload}};
// The four flags are bRendered, bOutput, bZero and bMany; bOutput FALSE makes both pins inputs.
// The number before each type table must match its length.
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Input Video"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kVideoTypes},
    {const_cast<LPWSTR>(L"Input Audio"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 2, kAudioTypes}};
} // namespace

// MERIT_DO_NOT_USE keeps automatic graph building from picking this filter; it has to be added
// explicitly. The 2 is the length of kPins.
const AMOVIESETUP_FILTER g_ZorirBurnMuxerSetup = {&CLSID_ZorirMpegMuxer, TVX_ZORIR_BURN_MUXER_NAME, MERIT_DO_NOT_USE, 2,
                                                  kPins};

CUnknown* CZorirBurnMuxer::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    // The nothrow form returns null when memory runs out, which becomes an HRESULT instead of an
    // exception crossing the COM boundary.
    auto* f = new (std::nothrow) CZorirBurnMuxer(outer, hr);
    if (!f)
        *hr = E_OUTOFMEMORY;
    return f;
}

CZorirBurnMuxer::CZorirBurnMuxer(IUnknown* outer, HRESULT* hr)
    : CMuxFilterBase(TVX_ZORIR_BURN_MUXER_NAME, outer, CLSID_ZorirMpegMuxer, hr)
{
    // Reads the environment and the drive file once, at creation, so both must be in place before
    // the filter is made.
    m_engine.Load();
}

STDMETHODIMP CZorirBurnMuxer::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    // The four settings interfaces share one method table, so one pointer answers them all. The
    // cast matters: each base class of this object has its own table, and the caller must get the
    // right one.
    if (IsEqualIID(riid, IID_IZorirMuxSettings) || IsEqualIID(riid, IID_IZorirMuxSettings2) ||
        IsEqualIID(riid, IID_IZorirMuxSettings3) || IsEqualIID(riid, IID_IZorirMuxSettings4))
        return GetInterface(static_cast<IZorirMuxSettings4*>(this), ppv);
    if (IsEqualIID(riid, IID_IZorirMuxerFilter))
        return GetInterface(static_cast<IZorirMuxerFilter*>(this), ppv);
    if (IsEqualIID(riid, IID_IZorirSystemSettings))
        return GetInterface(static_cast<IZorirSystemSettings*>(this), ppv);
    if (IsEqualIID(riid, IID_IZorirStreamSettings))
        return GetInterface(static_cast<IZorirStreamSettings*>(this), ppv);
    if (IsEqualIID(riid, IID_IAMFilterMiscFlags))
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return CMuxFilterBase::NonDelegatingQueryInterface(riid, ppv);
}

const AMOVIESETUP_FILTER* CZorirBurnMuxer::GetSetupData()
{
    return &g_ZorirBurnMuxerSetup;
}

STDMETHODIMP CZorirBurnMuxer::Pause()
{
    CAutoLock lock(&m_filterLock);
    // Only leaving the stopped state starts a program; a pause while running carries on with the
    // current one. The lock keeps the state from changing between the test and the base call.
    if (m_State == State_Stopped)
        StartProgram();
    return CMuxFilterBase::Pause();
}

STDMETHODIMP CZorirBurnMuxer::Run(REFERENCE_TIME start)
{
    CAutoLock lock(&m_filterLock);
    // Taken before the base call, which changes m_State. Without it a second Run on a running
    // filter would signal completion again.
    const FILTER_STATE was = m_State;
    HRESULT hr = CMuxFilterBase::Run(start);
    if (SUCCEEDED(hr) && was != State_Running && !m_pVideo->IsConnected() && !m_pAudio->IsConnected())
        NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
    return hr;
}

// Reports success even when the engine drops bytes, so a full disc does not stop the graph.
HRESULT CZorirBurnMuxer::OnPacks(const uint8_t* data, size_t size, bool, REFERENCE_TIME)
{
    m_engine.Write(data, size);
    return S_OK;
}

HRESULT CZorirBurnMuxer::OnProgramEnd(const uint8_t* data, size_t size)
{
    // The last bytes go in before the event, because the application may close the disc as soon as
    // it sees the completion.
    m_engine.Write(data, size);
    return NotifyEvent(EC_COMPLETE, S_OK, 0);
}

STDMETHODIMP CZorirBurnMuxer::SetBurnMode(int mode)
{
    return m_engine.SetMode(mode);
}

STDMETHODIMP CZorirBurnMuxer::GetDriveCount(int* count)
{
    if (!count)
        return E_POINTER;
    *count = m_engine.DriveCount();
    return S_OK;
}

STDMETHODIMP CZorirBurnMuxer::GetDriveName(int drive, char** name)
{
    return m_engine.DriveName(drive, name);
}

STDMETHODIMP CZorirBurnMuxer::GetDriveCaps(int drive, int* caps)
{
    return m_engine.DriveCaps(drive, caps);
}

STDMETHODIMP CZorirBurnMuxer::GetDiscType(int drive, int* type)
{
    return m_engine.DiscType(drive, type);
}

STDMETHODIMP CZorirBurnMuxer::SelectDrive(int drive)
{
    return m_engine.SelectDrive(drive);
}

// Word 0 of the disc query: the type of the selected drive's disc; the
// other words come through their own slots.
STDMETHODIMP CZorirBurnMuxer::GetDiscInfo(int* record)
{
    if (!record)
        return E_POINTER;
    // Writes the first word only and leaves the rest of the record as the caller had it.
    return m_engine.SelectedDiscType(&record[0]);
}

STDMETHODIMP CZorirBurnMuxer::GetDiscValue1(int* value)
{
    return m_engine.DiscStatus(value);
}

STDMETHODIMP CZorirBurnMuxer::GetDiscValue1Mode2(int* value)
{
    return m_engine.DiscStatus(value);
}

STDMETHODIMP CZorirBurnMuxer::GetDiscValue2(int* value)
{
    return m_engine.UsedBlocks(value);
}

STDMETHODIMP CZorirBurnMuxer::GetDiscValues(int* value3, int* value4)
{
    return m_engine.FreeSpace(value3, value4);
}

STDMETHODIMP CZorirBurnMuxer::GetTimeLeft(int* seconds)
{
    return m_engine.TimeLeft(seconds);
}

// Opens the target for the stream and returns only when the job is done. The recording itself
// follows through OnPacks.
STDMETHODIMP CZorirBurnMuxer::WriteTrack(int flags, const char* folder, IBurnProgressCallback* callback)
{
    return m_engine.OpenForWriting(flags, folder, callback);
}

STDMETHODIMP CZorirBurnMuxer::PrepareWrite(int, int* value)
{
    if (value)
        *value = 0;
    return S_OK;
}

STDMETHODIMP CZorirBurnMuxer::FinishDisc(int flags, char* label, IBurnProgressCallback* callback)
{
    return m_engine.Close(flags, label, callback);
}

// Erases the selected drive's disc, despite its name; writing is opened by WriteTrack.
STDMETHODIMP CZorirBurnMuxer::StartBurn(int, IBurnProgressCallback* callback)
{
    return m_engine.Erase(callback);
}

// Selector 1: the image output's state, 0 when it is ready.
STDMETHODIMP CZorirBurnMuxer::QueryValue(int selector, int* value, int size)
{
    if (!value)
        return E_POINTER;
    // The size must be that of an int, as exactly one is written to value.
    if (selector != 1 || size != int(sizeof(int)))
        return E_INVALIDARG;
    *value = m_engine.ImageState();
    return S_OK;
}

STDMETHODIMP CZorirBurnMuxer::SendPair(int, int* result)
{
    if (result)
        *result = 0;
    return S_OK;
}

// The mode here is the engine's image kind, 0 or 2, and has nothing to do with SetBurnMode.
STDMETHODIMP CZorirBurnMuxer::SetImageFile(const char* path, int mode)
{
    return m_engine.SetImageFile(path, mode);
}

STDMETHODIMP CZorirBurnMuxer::CommitImage()
{
    return m_engine.CommitImage();
}

STDMETHODIMP CZorirBurnMuxer::SetOutputForm(int form)
{
    m_outputForm = form;
    return S_OK;
}

// Gives 0 until the first successful WriteTrack. The value stays readable after FinishDisc, but
// WriteSession no longer accepts it then.
STDMETHODIMP CZorirBurnMuxer::GetBurnValue(int* value)
{
    if (!value)
        return E_POINTER;
    *value = m_engine.WriteHandle();
    return S_OK;
}

STDMETHODIMP CZorirBurnMuxer::SetSystemBlock(ZorirSystemBlock* block)
{
    if (!block)
        return E_POINTER;
    // Of the whole block only the split size is kept; GetSystemBlock returns it, with the other
    // used fields zero except the format asked for.
    m_splitMB = block->nSplitSizeMB;
    return S_OK;
}

STDMETHODIMP CZorirBurnMuxer::GetSystemBlock(int format, ZorirSystemBlock* block)
{
    if (!block)
        return E_POINTER;
    memset(block, 0, ZORIR_SYSTEM_BLOCK_USED); // never the last word: a caller's block may end before it
    block->nFormat = format;
    block->nSplitSizeMB = m_splitMB;
    return S_OK;
}

STDMETHODIMP CZorirBurnMuxer::SetItem(int item, int value)
{
    // Items run from 0 to 31; the check keeps a caller's number inside m_items.
    if (item < 0 || item >= kItems)
        return E_INVALIDARG;
    m_items[item] = value;
    return S_OK;
}

CUnknown* CZorirBurnCompanion::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    auto* c = new (std::nothrow) CZorirBurnCompanion(outer);
    if (!c)
        *hr = E_OUTOFMEMORY;
    return c;
}

STDMETHODIMP CZorirBurnCompanion::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IZorirBurnCompanion))
        return GetInterface(static_cast<IZorirBurnCompanion*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}
