// The encoder-configuration interface of the program's encoder proxy (45
// slots), and the interfaces of the other firm's MPEG muxer that the proxy
// forwards to: the muxer settings (burning control, slots 3-32) and its three
// extensions, and the companion object that the proxy hands to the muxer.
// The recorders call the proxy; the recording stand-ins in sim/ implement
// the muxer side.
//
// Slots count every entry of an interface from 0, IUnknown's three
// included; the comment at each method gives its slot. Only the slots, the
// argument counts and the forwarding are fixed: the muxer gives the values
// their meaning. Arguments whose use no caller shows are pointer-sized
// integers, so that an int or a pointer passes through unchanged; the
// proxy never reads what it forwards.
#pragma once

#include <objbase.h>

// The other firm's MPEG muxer, and its companion object.
// {CF957F80-77FE-4192-A59F-95CA43BD04BA}
DEFINE_GUID(CLSID_ZorirMpegMuxer, 0xcf957f80, 0x77fe, 0x4192, 0xa5, 0x9f, 0x95, 0xca, 0x43, 0xbd, 0x04, 0xba);
// {A3D7FDAB-0017-4790-B6FF-195061DBEF59}
DEFINE_GUID(CLSID_ZorirBurnCompanion, 0xa3d7fdab, 0x0017, 0x4790, 0xb6, 0xff, 0x19, 0x50, 0x61, 0xdb, 0xef, 0x59);
// {82A266F8-1AE4-4D5D-99E7-1A623C9F172D}
DEFINE_GUID(IID_IZorirBurnCompanion, 0x82a266f8, 0x1ae4, 0x4d5d, 0x99, 0xe7, 0x1a, 0x62, 0x3c, 0x9f, 0x17, 0x2d);

// The muxer settings and its extensions. Each extension carries the slots
// before its own, so one object can answer all four.
// {41199F5C-28F8-45AA-AB42-5C74178C9FFE}
DEFINE_GUID(IID_IZorirMuxSettings, 0x41199f5c, 0x28f8, 0x45aa, 0xab, 0x42, 0x5c, 0x74, 0x17, 0x8c, 0x9f, 0xfe);
// {F889A79E-46F8-4232-ABF1-612282B1E623}
DEFINE_GUID(IID_IZorirMuxSettings2, 0xf889a79e, 0x46f8, 0x4232, 0xab, 0xf1, 0x61, 0x22, 0x82, 0xb1, 0xe6, 0x23);
// {4983EBA5-BF01-4652-B2E1-C708A32E6E56}
DEFINE_GUID(IID_IZorirMuxSettings3, 0x4983eba5, 0xbf01, 0x4652, 0xb2, 0xe1, 0xc7, 0x08, 0xa3, 0x2e, 0x6e, 0x56);
// {90112DF8-272F-499C-B6B5-041204626EE5}
DEFINE_GUID(IID_IZorirMuxSettings4, 0x90112df8, 0x272f, 0x499c, 0xb6, 0xb5, 0x04, 0x12, 0x04, 0x62, 0x6e, 0xe5);

// The five ids under which the proxy answers its encoder-configuration
// interface; the last is the one the recorders' settings holder asks for.
// {AF0769F6-8CC3-451E-8A93-6DD95044733B}
DEFINE_GUID(IID_ITvixEncoderConfig, 0xaf0769f6, 0x8cc3, 0x451e, 0x8a, 0x93, 0x6d, 0xd9, 0x50, 0x44, 0x73, 0x3b);
// {AF0769F6-8663-451E-8883-6DD95044733B}
DEFINE_GUID(IID_ITvixEncoderConfig2, 0xaf0769f6, 0x8663, 0x451e, 0x88, 0x83, 0x6d, 0xd9, 0x50, 0x44, 0x73, 0x3b);
// {AF0222F6-8123-454E-8383-6DD950447324}
DEFINE_GUID(IID_ITvixEncoderConfig3, 0xaf0222f6, 0x8123, 0x454e, 0x83, 0x83, 0x6d, 0xd9, 0x50, 0x44, 0x73, 0x24);
// {4C1EB3D4-90F3-4869-B3FE-0B1E6D6A76DF}
DEFINE_GUID(IID_ITvixEncoderConfig4, 0x4c1eb3d4, 0x90f3, 0x4869, 0xb3, 0xfe, 0x0b, 0x1e, 0x6d, 0x6a, 0x76, 0xdf);
// {F5800D36-89AA-400B-8D39-9FAEDB3249E1}
DEFINE_GUID(IID_ITvixEncoderSettings, 0xf5800d36, 0x89aa, 0x400b, 0x8d, 0x39, 0x9f, 0xae, 0xdb, 0x32, 0x49, 0xe1);

// The burning dialogs' progress callback, passed through to the muxer.
struct IBurnProgressCallback;

// Only passed on (proxy slot 28): the muxer defines its methods.
struct IZorirBurnCompanion : public IUnknown {};

struct IZorirMuxSettings : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetBurnMode(int mode) = 0;     //  3
    virtual HRESULT STDMETHODCALLTYPE Call4(INT_PTR a) = 0;          //  4
    virtual HRESULT STDMETHODCALLTYPE GetDriveCount(int* count) = 0; //  5
    // 6-8: the drive's name (the muxer's text), capability bits and the
    // TvxBurnDiscType of its disc.
    virtual HRESULT STDMETHODCALLTYPE GetDriveName(int drive, char** name) = 0; //  6
    virtual HRESULT STDMETHODCALLTYPE GetDriveCaps(int drive, int* caps) = 0;   //  7
    virtual HRESULT STDMETHODCALLTYPE GetDiscType(int drive, int* type) = 0;    //  8
    virtual HRESULT STDMETHODCALLTYPE SelectDrive(int drive) = 0;               //  9
    virtual HRESULT STDMETHODCALLTYPE Refresh() = 0;                            // 10
    virtual HRESULT STDMETHODCALLTYPE Call11(INT_PTR a) = 0;                    // 11
    virtual HRESULT STDMETHODCALLTYPE GetDiscInfo(int* record) = 0;             // 12
    virtual HRESULT STDMETHODCALLTYPE GetDiscValue1(int* value) = 0;            // 13
    virtual HRESULT STDMETHODCALLTYPE SendRecord(void* record) = 0;             // 14
    virtual HRESULT STDMETHODCALLTYPE GetTimeLeft(int* seconds) = 0;            // 15
    // 16: opens the disc for writing (TvxBurnWriteRecord's flags and folder).
    virtual HRESULT STDMETHODCALLTYPE WriteTrack(int flags, const char* folder,
                                                 IBurnProgressCallback* callback) = 0; // 16
    virtual HRESULT STDMETHODCALLTYPE PrepareWrite(int zero, int* value) = 0;          // 17
    virtual HRESULT STDMETHODCALLTYPE FinishSession(int zero) = 0;                     // 18
    // 19: closes the disc (TvxBurnFinishRecord's flags and label).
    virtual HRESULT STDMETHODCALLTYPE FinishDisc(int flags, char* label, IBurnProgressCallback* callback) = 0; // 19
    virtual HRESULT STDMETHODCALLTYPE QueryValue(int selector, int* value, int size) = 0;                      // 20
    virtual HRESULT STDMETHODCALLTYPE SendPair(int value, int* result) = 0;                                    // 21
    virtual HRESULT STDMETHODCALLTYPE GetDiscValue1Mode2(int* value) = 0;                                      // 22
    virtual HRESULT STDMETHODCALLTYPE QueryRecord(int* value0, int* value1, int* value2) = 0;                  // 23
    virtual HRESULT STDMETHODCALLTYPE GetDiscValue2(int* value) = 0;                                           // 24
    virtual HRESULT STDMETHODCALLTYPE SendValue(void* value) = 0;                                              // 25
    virtual HRESULT STDMETHODCALLTYPE GetDiscValues(int* value3, int* value4) = 0;                             // 26
    // 27: erases the disc in the selected drive.
    virtual HRESULT STDMETHODCALLTYPE StartBurn(int zero, IBurnProgressCallback* callback) = 0; // 27
    virtual HRESULT STDMETHODCALLTYPE Call28(INT_PTR a, INT_PTR b, INT_PTR c) = 0;              // 28
    virtual HRESULT STDMETHODCALLTYPE Call29(INT_PTR a, INT_PTR b, INT_PTR c) = 0;              // 29
    virtual HRESULT STDMETHODCALLTYPE Call30(INT_PTR a, INT_PTR b) = 0;                         // 30
    virtual HRESULT STDMETHODCALLTYPE SetOutput(INT_PTR a, INT_PTR b, INT_PTR c, const char* name,
                                                IZorirBurnCompanion* companion, INT_PTR d, INT_PTR e) = 0; // 31
    virtual HRESULT STDMETHODCALLTYPE Call32(INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d) = 0;              // 32
};

struct IZorirMuxSettings2 : public IZorirMuxSettings {
    virtual HRESULT STDMETHODCALLTYPE Call33(INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d) = 0; // 33
};

struct IZorirMuxSettings3 : public IZorirMuxSettings2 {
    virtual HRESULT STDMETHODCALLTYPE Call34() = 0; // 34
    virtual HRESULT STDMETHODCALLTYPE Call35() = 0; // 35
    virtual HRESULT STDMETHODCALLTYPE Call36() = 0; // 36
    virtual HRESULT STDMETHODCALLTYPE Call37(INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d, INT_PTR e,
                                             INT_PTR f) = 0; // 37
};

struct IZorirMuxSettings4 : public IZorirMuxSettings3 {
    virtual HRESULT STDMETHODCALLTYPE SetImageFile(const char* path, int mode) = 0; // 38
    virtual HRESULT STDMETHODCALLTYPE Call39(INT_PTR a, int value) = 0;             // 39
    virtual HRESULT STDMETHODCALLTYPE Call40(INT_PTR a, INT_PTR b) = 0;             // 40
    virtual HRESULT STDMETHODCALLTYPE Call41(INT_PTR a) = 0;                        // 41
    virtual HRESULT STDMETHODCALLTYPE CommitImage() = 0;                            // 42
};

// The proxy's interface. "-> n" names the muxer settings slot it forwards to
// (E_NOINTERFACE without a muxer). Slots 34 and 44 are plain member calls,
// not COM methods.
struct ITvixEncoderConfig : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetBurnMode(int mode) = 0;                //  3 -> 3
    virtual HRESULT STDMETHODCALLTYPE Call4(INT_PTR a) = 0;                     //  4 -> 4
    virtual HRESULT STDMETHODCALLTYPE GetDiscValue2(int* value) = 0;            //  5 -> 24
    virtual HRESULT STDMETHODCALLTYPE GetDriveCount(int* count) = 0;            //  6 -> 5
    virtual HRESULT STDMETHODCALLTYPE GetDriveName(int drive, char** name) = 0; //  7 -> 6
    virtual HRESULT STDMETHODCALLTYPE GetDriveCaps(int drive, int* caps) = 0;   //  8 -> 7
    virtual HRESULT STDMETHODCALLTYPE GetDiscType(int drive, int* type) = 0;    //  9 -> 8
    virtual HRESULT STDMETHODCALLTYPE SendPair(int value, int* result) = 0;     // 10 -> 21
    // 11: slot 3 with the mode, then slot 6 with count; E_FAIL when the
    // count is below 1.
    virtual HRESULT STDMETHODCALLTYPE SetModeAndCountDrives(int mode, int* count) = 0;          // 11
    virtual HRESULT STDMETHODCALLTYPE SelectDrive(int drive) = 0;                               // 12 -> 9
    virtual HRESULT STDMETHODCALLTYPE Refresh() = 0;                                            // 13 -> 10
    virtual HRESULT STDMETHODCALLTYPE Call11(INT_PTR a) = 0;                                    // 14 -> 11
    virtual HRESULT STDMETHODCALLTYPE GetDiscInfo(int* record) = 0;                             // 15 -> 12
    virtual HRESULT STDMETHODCALLTYPE GetDiscValue1(int* value) = 0;                            // 16 -> 13
    virtual HRESULT STDMETHODCALLTYPE SendRecord(void* record) = 0;                             // 17 -> 14
    virtual HRESULT STDMETHODCALLTYPE GetTimeLeft(int* seconds) = 0;                            // 18 -> 15
    virtual HRESULT STDMETHODCALLTYPE GetDiscValue1Mode2(int* value) = 0;                       // 19 -> 22
    virtual HRESULT STDMETHODCALLTYPE QueryRecord(int* value0, int* value1, int* value2) = 0;   // 20 -> 23
    virtual HRESULT STDMETHODCALLTYPE SendValue(void* value) = 0;                               // 21 -> 25
    virtual HRESULT STDMETHODCALLTYPE GetDiscValues(int* value3, int* value4) = 0;              // 22 -> 26
    virtual HRESULT STDMETHODCALLTYPE StartBurn(int zero, IBurnProgressCallback* callback) = 0; // 23 -> 27
    virtual HRESULT STDMETHODCALLTYPE Call28(INT_PTR a, INT_PTR b, INT_PTR c) = 0;              // 24 -> 28
    virtual HRESULT STDMETHODCALLTYPE Call29(INT_PTR a, INT_PTR b, INT_PTR c) = 0;              // 25 -> 29
    virtual HRESULT STDMETHODCALLTYPE Call30(INT_PTR a, INT_PTR b) = 0;                         // 26 -> 30
    // 27: clears the file-name flag first.
    virtual HRESULT STDMETHODCALLTYPE WriteTrack(int flags, const char* folder,
                                                 IBurnProgressCallback* callback) = 0; // 27 -> 16
    // 28: the file-name flag := a non-empty name; the muxer also gets the
    // companion object, after the name.
    virtual HRESULT STDMETHODCALLTYPE SetOutput(INT_PTR a, INT_PTR b, INT_PTR c, const char* name, INT_PTR d,
                                                INT_PTR e) = 0;               // 28 -> 31
    virtual HRESULT STDMETHODCALLTYPE PrepareWrite(int zero, int* value) = 0; // 29 -> 17
    virtual HRESULT STDMETHODCALLTYPE FinishSession(int zero) = 0;            // 30 -> 18
    virtual HRESULT STDMETHODCALLTYPE FinishDisc(int flags, char* label,
                                                 IBurnProgressCallback* callback) = 0;        // 31 -> 19
    virtual HRESULT STDMETHODCALLTYPE Call32(INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d) = 0; // 32 -> 32
    virtual HRESULT STDMETHODCALLTYPE QueryValue(int selector, int* value, int size) = 0;     // 33 -> 20
    // 34: the muxer settings themselves, without a reference; null without
    // a muxer.
    virtual IZorirMuxSettings* GetMuxerSettings() = 0; // 34
    virtual HRESULT STDMETHODCALLTYPE Call33(INT_PTR a, INT_PTR b, INT_PTR c,
                                             INT_PTR d) = 0; // 35 -> IZorirMuxSettings2 33
    // 36: 1 while no output name is set, else 0.
    virtual int STDMETHODCALLTYPE IsOutputNameClear() = 0; // 36
    virtual HRESULT STDMETHODCALLTYPE Call37(INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d, INT_PTR e,
                                             INT_PTR f) = 0; // 37 -> IZorirMuxSettings3 37
    // 38, 39: the second argument is kept for slot 43 (when there is a muxer).
    virtual HRESULT STDMETHODCALLTYPE SetImageFile(const char* path, int mode) = 0; // 38 -> IZorirMuxSettings4 38
    virtual HRESULT STDMETHODCALLTYPE Call39(INT_PTR a, int value) = 0;             // 39 -> IZorirMuxSettings4 39
    virtual HRESULT STDMETHODCALLTYPE Call40(INT_PTR a, INT_PTR b) = 0;             // 40 -> IZorirMuxSettings4 40
    virtual HRESULT STDMETHODCALLTYPE Call41(INT_PTR a) = 0;                        // 41 -> IZorirMuxSettings4 41
    virtual HRESULT STDMETHODCALLTYPE CommitImage() = 0;                            // 42 -> IZorirMuxSettings4 42
    // 43: the value kept by 38 or 39, -1 before either; S_OK.
    virtual HRESULT STDMETHODCALLTYPE GetImageMode(int* value) = 0; // 43
    // 44: the deleting destructor: releases the muxer settings and the
    // companion; frees the object when bit 0 of flags is set. Reached
    // through the last Release.
    virtual void* Destroy(unsigned int flags) = 0; // 44
};
