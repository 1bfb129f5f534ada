// The BDA hybrid cards' I2C bus and lines through the vendor property sets
// of the card's analog capture filter, held in a small private graph so that
// the card can be reached while no TV graph runs. Every operation leaves a
// message about its outcome.
#pragma once
#include <windows.h>

#include <dshow.h>

#include "DsComPtr.h"

constexpr int kAccessMessageSize = 160;

class CAnalogCaptureAccess {
public:
    // devicePath: the card to drive (a "DevicePath" of any of its capture
    // filter's devices); null or empty drives the first card found. Looks
    // for the first nameCount of kNames (the scheduler, kSchedulerNameCount).
    explicit CAnalogCaptureAccess(const wchar_t* devicePath = nullptr, int nameCount = kNameCount);
    ~CAnalogCaptureAccess();
    CAnalogCaptureAccess(const CAnalogCaptureAccess&) = delete;
    CAnalogCaptureAccess& operator=(const CAnalogCaptureAccess&) = delete;

    // Releases the filter, the private graph and the COM use of construction.
    void Release();

    int WriteI2C(BYTE address, WORD subLength, const BYTE* sub, WORD length, const BYTE* data);
    // The buffer is filled only when the read succeeds.
    int ReadI2C(BYTE address, WORD subLength, const BYTE* sub, WORD length, BYTE* data);
    int SetGpio(int line, BYTE value);
    int GetGpio(int line, BYTE* value);

    // Copies the message into a buffer of size bytes (cut to fit) when one
    // is given; 1 when there is a message.
    int GetMessage(char* buffer, size_t size) const;
    void CopyMessage(char* buffer, size_t size) const;

    // The last device of the category with that friendly name (and that
    // device path when one is given), bound to a filter; empty when none.
    TvxComPtr<IBaseFilter> FindCaptureFilter(REFGUID category, const char* name, const wchar_t* devicePath);

    // The names looked for, in order.
    static constexpr int kNameCount = 9, kSchedulerNameCount = 2;
    static const char* const kNames[kNameCount];

private:
    void SetMessage(const char* text);
    TvxComPtr<IKsPropertySet> PropertySet();
    int Transfer(bool write, BYTE address, WORD subLength, const BYTE* sub, WORD length, BYTE* data);

    char m_szMessage[kAccessMessageSize] = {};
    TvxComPtr<IGraphBuilder> m_pGraph;
    TvxComPtr<IBaseFilter> m_pAnalogCaptureFilter;
    bool m_bComInit = false;
};
