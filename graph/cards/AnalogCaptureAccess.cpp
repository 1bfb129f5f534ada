/*
 * Reaches a card's I2C bus and general-purpose lines by finding its capture filter among the
 * system's devices and sending vendor property sets to it. Construction starts COM, creates a
 * graph, binds the first listed name that has a matching device and adds that filter to the graph.
 * Each transfer fetches the property-set interface afresh, so after a failed construction or
 * Release it returns 0. The message buffer holds the latest outcome, and AccessOpened tests it for
 * "No Error".
 */
#include "AnalogCaptureAccess.h"

#include <ks.h>
#include <ksmedia.h>
#ifndef __STREAMS__
#define __STREAMS__
#endif
#include <ksproxy.h>

#include <cstring>
#include <string>
#include <utility>

#include "TvxPropertySets.h"
#include "VendorCards.h"

namespace {

const GUID kCategoryCapture = {0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

bool ReadBagString(IPropertyBag* bag, const wchar_t* name, VARIANT* v)
{
    // Set up before the read, so callers can run VariantClear whatever the result.
    VariantInit(v);
    return SUCCEEDED(bag->Read(name, v, nullptr)) && v->vt == VT_BSTR;
}

} // namespace

// The constructor stops at the first name that yields a filter, so the order is a priority.
const char* const CAnalogCaptureAccess::kNames[kNameCount] = {
    "Zentavo BDA Analog Capture",
    "Zentavo K310 BDA Analog Capture",
    "Zentavo K350 BDA Analog Capture",
    "Zentavo P240 BDA Analog Capture",
    "Zentavo TV Capture",
    "Zentavo DVB-T Capture",
    "Zentavo DVB-S Capture",
    "Zentavo Dual A+DVB-T Capture",
    "Zentavo Hybrid A+DVB-T Capture",
};

CAnalogCaptureAccess::CAnalogCaptureAccess(const wchar_t* devicePath, int nameCount)
{
    const HRESULT init = CoInitialize(nullptr);
    // S_FALSE, for a thread that already uses COM, counts as success and needs its own
    // CoUninitialize. A failed call, as under another threading model, must not be balanced, so
    // the flag stays false.
    m_bComInit = SUCCEEDED(init);
    if (FAILED(m_pGraph.CreateInstance(CLSID_FilterGraph, IID_IGraphBuilder))) {
        m_pGraph.Reset();
        SetMessage("CLSID_FilterGraph creation failed");
        return;
    }
    const wchar_t* path = devicePath && *devicePath ? devicePath : nullptr;
    for (int i = 0; i < nameCount && i < kNameCount; ++i) {
        m_pAnalogCaptureFilter = FindCaptureFilter(kCategoryCapture, kNames[i], path);
        if (m_pAnalogCaptureFilter)
            break;
    }
    if (!m_pAnalogCaptureFilter) {
        SetMessage("Filter 'Zentavo BDA Analog Capture' not found");
        return;
    }
    if (FAILED(m_pGraph->AddFilter(m_pAnalogCaptureFilter, L"Zentavo BDA Analog Capture"))) {
        SetMessage("add m_pAnalogCaptureFilter failed");
        m_pAnalogCaptureFilter.Reset();
        return;
    }
    // Wipes what the search may have noted about earlier names or devices, since AccessOpened
    // takes any other text for a failure.
    SetMessage("No Error");
}

CAnalogCaptureAccess::~CAnalogCaptureAccess()
{
    Release();
}

void CAnalogCaptureAccess::Release()
{
    // The interfaces must go before CoUninitialize. Leaving them to the members' own destructors
    // would be too late, as those run after the destructor's body. A second call finds the flag
    // cleared and does nothing more.
    m_pAnalogCaptureFilter.Reset();
    m_pGraph.Reset();
    if (m_bComInit) {
        m_bComInit = false;
        CoUninitialize();
    }
}

void CAnalogCaptureAccess::SetMessage(const char* text)
{
    lstrcpynA(m_szMessage, text, kAccessMessageSize);
}

int CAnalogCaptureAccess::GetMessage(char* buffer, size_t size) const
{
    if (buffer && size)
        CopyMessage(buffer, size);
    return m_szMessage[0] ? 1 : 0;
}

void CAnalogCaptureAccess::CopyMessage(char* buffer, size_t size) const
{
    if (!buffer || !size)
        return;
    // One byte is kept for the terminator: with size 4, "No Error" is cut to "No " and its zero.
    const size_t n = strnlen(m_szMessage, size - 1);
    memcpy(buffer, m_szMessage, n);
    buffer[n] = 0;
}

TvxComPtr<IBaseFilter> CAnalogCaptureAccess::FindCaptureFilter(REFGUID category, const char* name,
                                                               const wchar_t* devicePath)
{
    TvxComPtr<ICreateDevEnum> devices;
    if (FAILED(devices.CreateInstance(CLSID_SystemDeviceEnum, IID_ICreateDevEnum))) {
        SetMessage("device enumerator could not be created");
        return nullptr;
    }
    TvxComPtr<IEnumMoniker> monikers;
    // An empty category gives S_FALSE and no enumerator, which a SUCCEEDED test would let through.
    if (devices->CreateClassEnumerator(category, monikers.Put(), 0) != S_OK || !monikers) {
        SetMessage("class enumerator not found");
        return nullptr;
    }
    // The walk goes on to the end: of several devices of the name the last
    // one that binds is kept.
    TvxComPtr<IBaseFilter> found;
    TvxComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.Put(), nullptr) == S_OK) {
        TvxComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()))) {
            SetMessage("BindToStorage failed");
            continue;
        }
        VARIANT v;
        bool match = false;
        if (ReadBagString(bag, L"FriendlyName", &v)) {
            char ansi[260] = {};
            // The last byte is withheld from the conversion and stays zero, so strcmp finds an end
            // even when a long name does not fit.
            WideCharToMultiByte(CP_ACP, 0, v.bstrVal, -1, ansi, sizeof ansi - 1, nullptr, nullptr);
            match = strcmp(ansi, name) == 0;
        }
        VariantClear(&v);
        if (match && devicePath) {
            // ReadBagString comes first because bstrVal may be used only once the type is known to
            // be a string. Only what CardPathPart returns is compared, so the full paths may
            // differ.
            match = ReadBagString(bag, L"DevicePath", &v) && CardPathPart(v.bstrVal) == CardPathPart(devicePath);
            VariantClear(&v);
        }
        TvxComPtr<IBaseFilter> bound;
        if (match && FAILED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, bound.PutVoid())))
            SetMessage("BindToObject failed");
        else if (bound)
            found = std::move(bound);
    }
    return found;
}

TvxComPtr<IKsPropertySet> CAnalogCaptureAccess::PropertySet()
{
    if (!m_pAnalogCaptureFilter) {
        SetMessage("m_pAnalogCaptureFilter object not initialized");
        return nullptr;
    }
    TvxComPtr<IKsPropertySet> set;
    if (FAILED(set.QueryFrom(m_pAnalogCaptureFilter, IID_IKsPropertySet)) || !set) {
        SetMessage("QueryInterface failed");
        return nullptr;
    }
    return set;
}

int CAnalogCaptureAccess::Transfer(bool write, BYTE address, WORD subLength, const BYTE* sub, WORD length, BYTE* data)
{
    const TvxComPtr<IKsPropertySet> set = PropertySet();
    if (!set)
        return 0;
    TvxBdaI2CInstance instance;
    TvxBdaI2CData block;
    // Packs address, sub-address and data for both directions. On a read, data is where the bytes
    // arrive, so it must stay valid until Get returns.
    TvxBdaI2CPack(address, sub, subLength, data, length, &instance, &block);
    HRESULT hr;
    if (write) {
        hr = set->Set(PROPSETID_TVX_BDA_I2C, 0, &instance, sizeof instance, &block, sizeof block);
    } else {
        DWORD returned = 0;
        hr = set->Get(PROPSETID_TVX_BDA_I2C, 0, &instance, sizeof instance, &block, sizeof block, &returned);
    }
    if (FAILED(hr)) {
        SetMessage(write ? "Set property failed" : "Get property failed");
        return 0;
    }
    SetMessage("No Error");
    return 1;
}

int CAnalogCaptureAccess::WriteI2C(BYTE address, WORD subLength, const BYTE* sub, WORD length, const BYTE* data)
{
    return Transfer(true, address, subLength, sub, length, const_cast<BYTE*>(data));
}

int CAnalogCaptureAccess::ReadI2C(BYTE address, WORD subLength, const BYTE* sub, WORD length, BYTE* data)
{
    // The driver writes into the buffer it is given: read into our own and
    // hand the bytes over only when the read succeeded.
    BYTE local[kTvxBdaI2CMaxLength];
    // A longer request would overrun the local buffer, so it is refused before the driver is
    // asked, with the message of a failed read.
    if (length > sizeof local) {
        SetMessage("Get property failed");
        return 0;
    }
    const int ok = Transfer(false, address, subLength, sub, length, local);
    if (ok && length)
        memcpy(data, local, length);
    return ok;
}

int CAnalogCaptureAccess::SetGpio(int line, BYTE value)
{
    const TvxComPtr<IKsPropertySet> set = PropertySet();
    if (!set)
        return 0;
    TvxGpioInstance instance = {};
    instance.line = static_cast<uint32_t>(line);
    BYTE level = value;
    const HRESULT hr = set->Set(PROPSETID_TVX_GPIO, 0, &instance, sizeof instance, &level, 1);
    if (FAILED(hr)) {
        SetMessage("Set property failed");
        return 0;
    }
    SetMessage("No Error");
    return 1;
}

int CAnalogCaptureAccess::GetGpio(int line, BYTE* value)
{
    const TvxComPtr<IKsPropertySet> set = PropertySet();
    if (!set)
        return 0;
    TvxGpioInstance instance = {};
    instance.line = static_cast<uint32_t>(line);
    BYTE level = 0;
    DWORD returned = 0;
    const HRESULT hr = set->Get(PROPSETID_TVX_GPIO, 0, &instance, sizeof instance, &level, 1, &returned);
    if (FAILED(hr)) {
        SetMessage("Get property failed");
        return 0;
    }
    // Stored only after a successful read; with a null value the read is still made and its
    // outcome reported.
    if (value)
        *value = level;
    SetMessage("No Error");
    return 1;
}
