// Conversion of the decoder's working planes into a delivery buffer of the
// negotiated output type, never writing past the buffer.
#pragma once
#include <cstddef>
#include <cstdint>

enum class OutputKind {
    YV12,
    I420,
    YUY2,
    RGB
};

struct PlanarPicture {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    ptrdiff_t stride; // luma; chroma is half
    int width;
    int height;
};

struct OutputTarget {
    uint8_t* buffer;
    size_t size; // bytes the sample really holds
    OutputKind kind;
    int biWidth;  // row length in pixels
    int biHeight; // positive: RGB rows bottom-up
    int bitCount; // RGB: 16, 24 or 32
};

// Row pitch of the output in bytes (RGB rows are DWORD-aligned).
ptrdiff_t OutputPitch(const OutputTarget& t);

// The width to convert: the picture width rounded up to 8 (the planes are
// wide enough) but never past the output row.
int ConvertWidth(int pictureWidth, int biWidth);

// False when the picture does not fit the buffer or the converter refused;
// a refused RGB conversion zero-fills the rows that fit. `blend`: the planes
// are still interlaced and are blended on the way (YUY2 output only).
bool ConvertPicture(const PlanarPicture& pic, const OutputTarget& t, bool fieldWise, bool blend = false);

// Begins `writer` for the bytes ConvertPicture would write of a picture of
// this size into `t` (YUY2 only), the planes to come strip by strip with
// `stride` over `codedRows` rows. False when ConvertPicture would refuse.
class CStripYuy2Writer;
bool BeginStripConversion(CStripYuy2Writer& writer, const OutputTarget& t, int width, int height, ptrdiff_t stride,
                          int codedRows, bool fieldWise, bool blend);

// A one-shot picture grab: 24-bit RGB rows of width * 3 bytes, top row
// first, field by field when `fieldWise`; rows the converter refuses are
// zero-filled. The size word (width << 16 | height), or 0, with nothing
// written, when the picture does not fit `capacity`. A null buffer gets
// nothing but the size word.
uint32_t GrabRgb24(const PlanarPicture& pic, bool fieldWise, uint8_t* buffer, size_t capacity);
