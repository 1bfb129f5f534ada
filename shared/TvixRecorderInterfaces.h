// Private interfaces of the maker's two outside recording filters that the
// recorders and capture components call: the record and time-shift sink
// "Telvix Dump Filter" (ITvixDumpFilter) and the scale filter
// (ITvixScaleSettings). Their class ids are in TvxOutsideIds.h. The
// stand-ins in sim/ implement them.
//
// Methods are counted from 1 after the three of IUnknown; the comment at
// each gives its number. Methods no caller uses are kept as placeholders so
// that the numbers stay where the callers expect them.
#pragma once

#include <objbase.h>

#include "TvxOutsideIds.h"

// Name of the manual-reset event that the graph managers create and the dump
// filter sets, once, when it cannot write.
#define TVX_DUMP_ERROR_EVENT_NAME "PvrDumpError"

struct ITvixDumpFilter : public IUnknown {
    // 1: 1 = write a ring of the size of method 3 instead of a growing file.
    virtual HRESULT STDMETHODCALLTYPE SetRingMode(int on) = 0;
    // 2: 1 = publish the ring's index in the time-shift block while running.
    virtual HRESULT STDMETHODCALLTYPE SetIndexing(int on) = 0;
    // 3: the ring's size in bytes. By value: 32-bit callers that push the
    // low and then the high half line up with it.
    virtual HRESULT STDMETHODCALLTYPE SetRingSize(LONGLONG bytes) = 0;
    // 4: the buffer's length in seconds (two index entries a second).
    virtual HRESULT STDMETHODCALLTYPE SetRingSeconds(int seconds) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved5() = 0; // 5
    virtual HRESULT STDMETHODCALLTYPE Reserved6() = 0; // 6
    virtual HRESULT STDMETHODCALLTYPE Reserved7() = 0; // 7
    virtual HRESULT STDMETHODCALLTYPE Reserved8() = 0; // 8
    // 9: split size; 1-4096 are megabytes, larger values bytes, 0 = off.
    virtual HRESULT STDMETHODCALLTYPE SetSplitSize(LONGLONG size) = 0;
    // 10: bytes in the file being written.
    virtual HRESULT STDMETHODCALLTYPE GetCurrentSize(LONGLONG* bytes) = 0;
    // 11: S_OK when writing continues in a new file (the name's stem + a
    // three-digit number, "pvr.tmp" -> "pvr001.tmp"); any other value when it
    // cannot.
    virtual HRESULT STDMETHODCALLTYPE ContinueInNewFile() = 0;
};

struct ITvixScaleSettings : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved1() = 0; // 1
    virtual HRESULT STDMETHODCALLTYPE Reserved2() = 0; // 2
    // 3: the pre-scale switch ("Telvix Pre-Scale" gets 0); stored.
    virtual HRESULT STDMETHODCALLTYPE SetPreScale(int value) = 0;
    // 4, 5: a one-shot frame grab and its cancel, the contract of
    // ITvixSnapShot::GrabFrame and CancelGrab (TvixSnapShot.h): size word,
    // then the done flag last.
    virtual HRESULT STDMETHODCALLTYPE GrabFrame(DWORD* sizeOut, BYTE* buffer, DWORD* doneFlag) = 0;
    virtual HRESULT STDMETHODCALLTYPE CancelGrab() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved6() = 0; // 6
    // 7: the bypass switch, 0 or 1; stored.
    virtual HRESULT STDMETHODCALLTYPE SetBypass(int value) = 0;
};
