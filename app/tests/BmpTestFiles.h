// BMP files of the image tests, made byte by byte.
#pragma once
#include <cstdint>
#include <vector>

namespace tvx_test {

struct Rgb {
    uint8_t r, g, b;
};

inline void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A 24-bit bottom-up BMP of the pixels (rows given top row first).
inline std::vector<uint8_t> MakeBmp24(int width, int height, const std::vector<Rgb>& topDown)
{
    const uint32_t stride = ((width * 3 + 3) / 4) * 4;
    const uint32_t bitsSize = stride * height;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    PutLe(out, 54 + bitsSize, 4);
    PutLe(out, 0, 4);
    PutLe(out, 54, 4);
    PutLe(out, 40, 4);
    PutLe(out, width, 4);
    PutLe(out, height, 4);
    PutLe(out, 1, 2);
    PutLe(out, 24, 2);
    PutLe(out, 0, 4);
    PutLe(out, bitsSize, 4);
    PutLe(out, 2835, 4);
    PutLe(out, 2835, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    for (int r = height - 1; r >= 0; --r) {
        for (int c = 0; c < width; ++c) {
            const Rgb& p = topDown[r * width + c];
            out.push_back(p.b);
            out.push_back(p.g);
            out.push_back(p.r);
        }
        for (uint32_t pad = width * 3; pad < stride; ++pad)
            out.push_back(0xEE);
    }
    return out;
}

// An 8-bit BMP with a grey colour table of 256 entries (biClrUsed 0).
inline std::vector<uint8_t> MakeBmp8(int width, int height)
{
    const uint32_t stride = ((width + 3) / 4) * 4;
    const uint32_t offset = 54 + 256 * 4;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    PutLe(out, offset + stride * height, 4);
    PutLe(out, 0, 4);
    PutLe(out, offset, 4);
    PutLe(out, 40, 4);
    PutLe(out, width, 4);
    PutLe(out, height, 4);
    PutLe(out, 1, 2);
    PutLe(out, 8, 2);
    PutLe(out, 0, 4);
    PutLe(out, stride * height, 4);
    PutLe(out, 2835, 4);
    PutLe(out, 2835, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    for (int i = 0; i < 256; ++i) {
        out.push_back(static_cast<uint8_t>(i));
        out.push_back(static_cast<uint8_t>(i));
        out.push_back(static_cast<uint8_t>(255 - i));
        out.push_back(0);
    }
    for (uint32_t i = 0; i < stride * height; ++i)
        out.push_back(static_cast<uint8_t>(i * 17));
    return out;
}

// The 3 x 2 picture of the tests: red, green, blue over white, grey, black.
inline std::vector<Rgb> ThreeByTwo()
{
    return {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {128, 128, 128}, {0, 0, 0}};
}

} // namespace tvx_test
