// Private interface and class ids of the audio buffer filter library
// TelvixAudioBuffer ("Telvix Audio Buffer"). Methods are counted from 1
// after the three of IUnknown.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <strmif.h>

// {348DE0A6-2811-4F83-B071-C20060898B4A}
constexpr CLSID TVX_CLSID_TelvixAudioBuffer = {
    0x348DE0A6, 0x2811, 0x4F83, {0xB0, 0x71, 0xC2, 0x00, 0x60, 0x89, 0x8B, 0x4A}};
// {93C10DBD-B106-4814-97AA-4AD062773342}
constexpr CLSID TVX_CLSID_TelvixAudioBufferPage = {
    0x93C10DBD, 0xB106, 0x4814, {0x97, 0xAA, 0x4A, 0xD0, 0x62, 0x77, 0x33, 0x42}};
// {95264BC7-4DF1-4D63-9661-B240EF7A0112}
constexpr IID TVX_IID_ITvixAudioBuffer = {0x95264BC7, 0x4DF1, 0x4D63, {0x96, 0x61, 0xB2, 0x40, 0xEF, 0x7A, 0x01, 0x12}};

// Modes of SetMode.
constexpr int TVX_AUDIOBUFFER_MODE_FIXED = 1;      // fixed delay (or locked to video)
constexpr int TVX_AUDIOBUFFER_MODE_SYNCPOINTS = 2; // delay from the sync-point table
constexpr int TVX_AUDIOBUFFER_MAX_SYNCPOINTS = 1000;

struct ITvixAudioBuffer : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetParameters(REFERENCE_TIME lockOffset, int delayMs) = 0; // 1
    virtual HRESULT STDMETHODCALLTYPE SetSyncPointFlag(int flag) = 0;              // 2: -1 leaves samples alone
    virtual HRESULT STDMETHODCALLTYPE SetDiscontinuityFlag(int flag) = 0;          // 3: -1 leaves samples alone
    virtual HRESULT STDMETHODCALLTYPE SetLockToVideo(BOOL lock) = 0;               // 4
    virtual HRESULT STDMETHODCALLTYPE SetDelay(int delayMs) = 0;                   // 5
    virtual HRESULT STDMETHODCALLTYPE GetDelay(int* delayMs) = 0;                  // 6
    virtual HRESULT STDMETHODCALLTYPE GetLastSampleTime(REFERENCE_TIME* time) = 0; // 7
    // 8: E_UNEXPECTED outside 0 .. count - 1.
    virtual HRESULT STDMETHODCALLTYPE DeleteSyncPoint(int index) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMode(int mode) = 0; // 9
    // 10: E_UNEXPECTED outside 0 .. count - 1.
    virtual HRESULT STDMETHODCALLTYPE GetSyncPoint(int index, REFERENCE_TIME* time, int* delayMs) = 0;
    // 11: E_UNEXPECTED outside 0 .. count - 1.
    virtual HRESULT STDMETHODCALLTYPE SetSyncPointDelay(int index, int delayMs) = 0;
    // 12: inserted in time order (before an equal time); a full table drops
    // its last entry, and refuses (S_FALSE) a point that would be that one.
    virtual HRESULT STDMETHODCALLTYPE AddSyncPoint(REFERENCE_TIME time, int delayMs) = 0;
};
