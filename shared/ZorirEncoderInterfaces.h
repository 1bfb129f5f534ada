// The other firm's MPEG encoding and burning components as the recorders use
// them: the "Zorir MPEG Encoder" object with its seven private interfaces and
// the blocks it exchanges, the muxers' filter interface {CF957F81}, the
// "Zorir MPEG Muxer" found by friendly name, the burning dialogs' progress
// callback and the records of the burn commands. The muxer settings and the
// encoder proxy are in EncoderProxyInterfaces.h. The stand-ins in sim/
// implement the components.
//
// Methods are counted from 1 after the three of IUnknown (method N is slot
// N + 2); the comment at each gives its number. Placeholders keep the
// numbers of the methods no caller uses.
#pragma once

#include <objbase.h>

#include <cstddef>
#include <cstdint>

// Class ids. The encoder and the DirectBurn muxer ({CF957F80},
// CLSID_ZorirMpegMuxer in EncoderProxyInterfaces.h) are created by class id;
// the "Zorir MPEG Muxer" is found by its friendly name in the ordinary filter
// category, under a class id of its own.
// {CF957F50-77FE-4192-A59F-95CA43BD04BA}
inline constexpr GUID CLSID_ZorirMpegEncoder = {
    0xCF957F50, 0x77FE, 0x4192, {0xA5, 0x9F, 0x95, 0xCA, 0x43, 0xBD, 0x04, 0xBA}};
// {22F55CED-2478-47DA-9374-69BFE8F720F0}
inline constexpr GUID CLSID_ZorirPsMuxer = {
    0x22F55CED, 0x2478, 0x47DA, {0x93, 0x74, 0x69, 0xBF, 0xE8, 0xF7, 0x20, 0xF0}};
#define TVX_ZORIR_PS_MUXER_NAME   L"Zorir MPEG Muxer"
#define TVX_ZORIR_BURN_MUXER_NAME L"Zorir MPEG DirectBurn Muxer"

// The encoder's interfaces, and the muxers' filter interface.
// {CF957F5D-77FE-4192-A59F-95CA43BD04BA}
inline constexpr GUID IID_IZorirVideoSettings = {
    0xCF957F5D, 0x77FE, 0x4192, {0xA5, 0x9F, 0x95, 0xCA, 0x43, 0xBD, 0x04, 0xBA}};
// {CF957F54-77FE-4192-A59F-95CA43BD04BA}
inline constexpr GUID IID_IZorirParameters = {
    0xCF957F54, 0x77FE, 0x4192, {0xA5, 0x9F, 0x95, 0xCA, 0x43, 0xBD, 0x04, 0xBA}};
// {CF957F52-77FE-4192-A59F-95CA43BD04BA}
inline constexpr GUID IID_IZorirAudioSettings = {
    0xCF957F52, 0x77FE, 0x4192, {0xA5, 0x9F, 0x95, 0xCA, 0x43, 0xBD, 0x04, 0xBA}};
// {CF957F55-77FE-4192-A59F-95CA43BD04BA}
inline constexpr GUID IID_IZorirAudioRate = {
    0xCF957F55, 0x77FE, 0x4192, {0xA5, 0x9F, 0x95, 0xCA, 0x43, 0xBD, 0x04, 0xBA}};
// {CF957F53-77FE-4192-A59F-95CA43BD04BA}
inline constexpr GUID IID_IZorirSystemSettings = {
    0xCF957F53, 0x77FE, 0x4192, {0xA5, 0x9F, 0x95, 0xCA, 0x43, 0xBD, 0x04, 0xBA}};
// {CF957F56-77FE-4192-A59F-95CA43BD04BA}
inline constexpr GUID IID_IZorirStreamSettings = {
    0xCF957F56, 0x77FE, 0x4192, {0xA5, 0x9F, 0x95, 0xCA, 0x43, 0xBD, 0x04, 0xBA}};
// {CF957F82-77FE-4192-A59F-95CA43BD04BA}
inline constexpr GUID IID_IZorirOutput = {0xCF957F82, 0x77FE, 0x4192, {0xA5, 0x9F, 0x95, 0xCA, 0x43, 0xBD, 0x04, 0xBA}};
// {CF957F81-77FE-4192-A59F-95CA43BD04BA}
inline constexpr GUID IID_IZorirMuxerFilter = {
    0xCF957F81, 0x77FE, 0x4192, {0xA5, 0x9F, 0x95, 0xCA, 0x43, 0xBD, 0x04, 0xBA}};
// {EC6F822C-52DC-4255-BBE5-CD97A2BF0791}
inline constexpr GUID IID_IBurnProgressCallback = {
    0xEC6F822C, 0x52DC, 0x4255, {0xBB, 0xE5, 0xCD, 0x97, 0xA2, 0xBF, 0x07, 0x91}};

// Blocks, little-endian and packed: only the named fields are fixed; the
// component that fills a block owns the rest of it.
#pragma pack(push, 1)
// The video settings: at least 877 bytes (height at 873).
struct ZorirVideoBlock {
    uint8_t reserved0[48];
    int32_t nGop;           //  48: group (GOP) length
    int32_t nFrameRateCode; //  52: 1 23.976, 2 24, 3 25, 4 29.97, 5 30
    double dFrameRate;      //  56
    double dBitRate;        //  64: average in variable mode
    double dMaxBitRate;     //  72
    uint8_t reserved1[8];   //  80
    int32_t bConstantRate;  //  88
    uint8_t reserved2[452]; //  92
    int32_t bVariableRate;  // 544
    uint8_t reserved3[273]; // 548
    double dBitRate2;       // 821: average again
    double dMinBitRate;     // 829
    uint8_t reserved4[32];  // 837
    int32_t nWidth;         // 869
    int32_t nHeight;        // 873
    uint8_t reserved5[3];   // 877: to a whole word
};
// The audio settings.
struct ZorirAudioBlock {
    int32_t nMode;         //  0
    int32_t nLayer;        //  4
    int32_t reserved0;     //  8
    int32_t nBitRateIndex; // 12
    int32_t reserved1[4];  // 16
};
// The system-stream settings: 108 bytes, of which the components read and
// write only the first 104 (26 words): one caller passes a 26-word block.
struct ZorirSystemBlock {
    int32_t nFormat;       //  0: the system-stream format the block was filled for
    int32_t reserved0[20]; //  4
    int32_t nSplitSizeMB;  // 84: file split size in megabytes, 0 = off
    int32_t reserved1[4];  // 88
    int32_t reservedTail;  // 104: never read or written
};
#pragma pack(pop)
static_assert(offsetof(ZorirVideoBlock, nGop) == 48, "GOP at 48");
static_assert(offsetof(ZorirVideoBlock, nFrameRateCode) == 52, "frame-rate code at 52");
static_assert(offsetof(ZorirVideoBlock, dFrameRate) == 56, "frame rate at 56");
static_assert(offsetof(ZorirVideoBlock, dBitRate) == 64, "bit rate at 64");
static_assert(offsetof(ZorirVideoBlock, dMaxBitRate) == 72, "maximum bit rate at 72");
static_assert(offsetof(ZorirVideoBlock, bConstantRate) == 88, "constant-rate flag at 88");
static_assert(offsetof(ZorirVideoBlock, bVariableRate) == 544, "variable-rate flag at 544");
static_assert(offsetof(ZorirVideoBlock, dBitRate2) == 821, "second bit rate at 821");
static_assert(offsetof(ZorirVideoBlock, dMinBitRate) == 829, "minimum bit rate at 829");
static_assert(offsetof(ZorirVideoBlock, nWidth) == 869, "width at 869");
static_assert(offsetof(ZorirVideoBlock, nHeight) == 873, "height at 873");
static_assert(sizeof(ZorirVideoBlock) >= 877, "the video block holds the height");
static_assert(offsetof(ZorirAudioBlock, nLayer) == 4 && offsetof(ZorirAudioBlock, nBitRateIndex) == 12,
              "audio block fields");
static_assert(offsetof(ZorirSystemBlock, nSplitSizeMB) == 84, "split size at 84");
static_assert(offsetof(ZorirSystemBlock, reservedTail) == 104, "26 words are used");
static_assert(sizeof(ZorirSystemBlock) == 108, "the system block is 108 bytes");
enum : size_t {
    ZORIR_SYSTEM_BLOCK_USED = 104
};

// Split requests of the output interface's method 18: a non-zero answer
// grants the split.
typedef int(__stdcall* ZorirSplitCallback)(void* context);

struct IZorirVideoSettings : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved1() = 0; // 1
    virtual HRESULT STDMETHODCALLTYPE Reserved2() = 0; // 2
    virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0; // 3
    virtual HRESULT STDMETHODCALLTYPE Reserved4() = 0; // 4
    virtual HRESULT STDMETHODCALLTYPE Reserved5() = 0; // 5
    // 6: (1, encode level, 0) from the recorders.
    virtual HRESULT STDMETHODCALLTYPE SetParameter(int id, int value, int extra) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved7() = 0; // 7
    virtual HRESULT STDMETHODCALLTYPE Reserved8() = 0; // 8
    // 9: the format's bit-rate range; the first value is the minimum.
    virtual HRESULT STDMETHODCALLTYPE GetBitRateRange(int format, uint32_t* a, uint32_t* b, uint32_t* c) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved10() = 0;                                                    // 10
    virtual HRESULT STDMETHODCALLTYPE SetVideoBlock(ZorirVideoBlock* block) = 0;                           // 11
    virtual HRESULT STDMETHODCALLTYPE GetVideoBlock(int format, int tvSystem, ZorirVideoBlock* block) = 0; // 12
};

struct IZorirParameters : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved1() = 0; // 1
    // 2: 17 pause, 18 resume (value 0); 20 and 22 with 1 after the video settings.
    virtual HRESULT STDMETHODCALLTYPE SetParameter(int id, int value) = 0;
};

struct IZorirAudioSettings : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved1() = 0;                                       // 1
    virtual HRESULT STDMETHODCALLTYPE Reserved2() = 0;                                       // 2
    virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0;                                       // 3
    virtual HRESULT STDMETHODCALLTYPE Reserved4() = 0;                                       // 4
    virtual HRESULT STDMETHODCALLTYPE Reserved5() = 0;                                       // 5
    virtual HRESULT STDMETHODCALLTYPE Reserved6() = 0;                                       // 6
    virtual HRESULT STDMETHODCALLTYPE Reserved7() = 0;                                       // 7
    virtual HRESULT STDMETHODCALLTYPE Reserved8() = 0;                                       // 8
    virtual HRESULT STDMETHODCALLTYPE Reserved9() = 0;                                       // 9
    virtual HRESULT STDMETHODCALLTYPE SetAudioBlock(ZorirAudioBlock* block) = 0;             // 10
    virtual HRESULT STDMETHODCALLTYPE GetAudioBlock(int format, ZorirAudioBlock* block) = 0; // 11
};

struct IZorirAudioRate : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved1() = 0; // 1
    // 2: item 1 the sampling-rate code (4 for 48 kHz, else 2); 2 pause, 3 resume.
    virtual HRESULT STDMETHODCALLTYPE SetItem(int item, int value) = 0;
};

struct IZorirSystemSettings : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved1() = 0; // 1
    virtual HRESULT STDMETHODCALLTYPE Reserved2() = 0; // 2
    virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0; // 3
    // 4, 5: write the block / fill it with the defaults of a format; only
    // the first ZORIR_SYSTEM_BLOCK_USED bytes are touched.
    virtual HRESULT STDMETHODCALLTYPE SetSystemBlock(ZorirSystemBlock* block) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSystemBlock(int format, ZorirSystemBlock* block) = 0;
};

struct IZorirStreamSettings : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved1() = 0; // 1
    // 2: the recorders set items 3 and 12 to 1.
    virtual HRESULT STDMETHODCALLTYPE SetItem(int item, int value) = 0;
};

struct IZorirOutput : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetOutputFile(const char* path) = 0; // 1
    virtual HRESULT STDMETHODCALLTYPE Reserved2() = 0;                     // 2
    virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0;                     // 3
    virtual HRESULT STDMETHODCALLTYPE Reserved4() = 0;                     // 4
    virtual HRESULT STDMETHODCALLTYPE Reserved5() = 0;                     // 5
    // 6: 1 hand the stream on to a sink, 2 write the named file, 8 burning.
    virtual HRESULT STDMETHODCALLTYPE SetMode(int mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved7() = 0; // 7
    // 8: the burn muxer's handle of the last write (IZorirMuxerFilter 7).
    virtual HRESULT STDMETHODCALLTYPE SetBurnValue(int value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved9() = 0;                                   // 9
    virtual HRESULT STDMETHODCALLTYPE Reserved10() = 0;                                  // 10
    virtual HRESULT STDMETHODCALLTYPE Reserved11() = 0;                                  // 11
    virtual HRESULT STDMETHODCALLTYPE Reserved12() = 0;                                  // 12
    virtual HRESULT STDMETHODCALLTYPE Reserved13() = 0;                                  // 13
    virtual HRESULT STDMETHODCALLTYPE Reserved14() = 0;                                  // 14
    virtual HRESULT STDMETHODCALLTYPE Reserved15() = 0;                                  // 15
    virtual HRESULT STDMETHODCALLTYPE Reserved16() = 0;                                  // 16
    virtual HRESULT STDMETHODCALLTYPE Reserved17() = 0;                                  // 17
    virtual HRESULT STDMETHODCALLTYPE SetSplitCallback(ZorirSplitCallback callback) = 0; // 18
};

// Both muxers answer it.
struct IZorirMuxerFilter : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved1() = 0; // 1
    // 2: the output form; the recorders set 4 (a program stream).
    virtual HRESULT STDMETHODCALLTYPE SetOutputForm(int form) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0; // 3
    virtual HRESULT STDMETHODCALLTYPE Reserved4() = 0; // 4
    virtual HRESULT STDMETHODCALLTYPE Reserved5() = 0; // 5
    virtual HRESULT STDMETHODCALLTYPE Reserved6() = 0; // 6
    // 7: a handle of the disc write that the encoder's output passes on.
    virtual HRESULT STDMETHODCALLTYPE GetBurnValue(int* value) = 0;
};

// The burning dialogs' callback object; the burning engine calls it from a
// thread of its own.
struct IBurnProgressCallback : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Status(int code) = 0;                  // 1
    virtual HRESULT STDMETHODCALLTYPE Progress(int percent, int unused) = 0; // 2
};

// Status codes of IBurnProgressCallback::Status.
enum TvxBurnStatus : int {
    TVX_BURN_STATUS_FINISHING = 5914, // closing the session
    TVX_BURN_STATUS_FINALISING = 5915,
    TVX_BURN_STATUS_WRITING = 5917, // opening the disc for writing
    TVX_BURN_STATUS_ERASING = 5936,
};

// Burn modes (GMC_BURN_SET_MODE) and disc types (drive query).
enum TvxBurnMode : int {
    TVX_BURN_MODE_IMAGE = 1,
    TVX_BURN_MODE_DVD = 3,
    TVX_BURN_MODE_SVCD = 4,
    TVX_BURN_MODE_VCD = 5,
};
enum TvxBurnDiscType : int {
    TVX_DISC_NONE = 0,
    TVX_DISC_CD_R = 1,
    TVX_DISC_CD_RW = 2,
    TVX_DISC_DVD_R = 3,
    TVX_DISC_DVD_RW = 4,
    TVX_DISC_DVD_PLUS_R = 5,
    TVX_DISC_DVD_PLUS_RW = 6,
    TVX_DISC_DVD_RAM = 7,
};
// Disc status (disc query word 1): the dialogs start a recording only on 1.
enum TvxBurnDiscStatus : int {
    TVX_DISC_STATUS_NONE = 0,
    TVX_DISC_STATUS_BLANK = 1,
    TVX_DISC_STATUS_OPEN = 2,
    TVX_DISC_STATUS_CLOSED = 3,
};
// Capability bits of a drive: what the burning dialogs test.
enum : int {
    TVX_DRIVE_CAN_WRITE_DVD = 0x4000000,
    TVX_DRIVE_CAN_WRITE_CD = 0x3000000,
};

// Records of the burn commands. The drive query and the write record hold
// pointers, which 32-bit words could not carry on 64-bit.
struct TvxBurnDriveQuery { // GMC_BURN_GET_DRIVE_INFO
    int32_t nIndex;        // in
    char* pszName;         // out: the muxer's text
    int32_t nCaps;         // out
    int32_t nDiscType;     // out: TvxBurnDiscType
};
struct TvxBurnDiscQuery { // GMC_BURN_GET_DISC_INFO
    int32_t nDiscType;    // 0
    int32_t nStatus;      // 1: TvxBurnDiscStatus
    int32_t nUsedBlocks;  // 2
    int32_t nFreeBlocks;  // 3
    int32_t nBlockSize;   // 4: bytes
};
struct TvxBurnWriteRecord { // GMC_BURN_WRITE
    int32_t nFlags;
    const char* pszFolder;
};
struct TvxBurnFinishRecord { // GMC_BURN_FINISH
    int32_t nFlags;
    char szLabel[128];
};
static_assert(sizeof(TvxBurnDiscQuery) == 20, "five words");
// On 32-bit the records are the dialogs' words: four, and two.
static_assert(sizeof(void*) != 4 || sizeof(TvxBurnDriveQuery) == 16, "the drive query is four words");
static_assert(sizeof(void*) != 4 || sizeof(TvxBurnWriteRecord) == 8, "the write record is two words");
static_assert(offsetof(TvxBurnFinishRecord, szLabel) == 4, "the label follows the flags");
