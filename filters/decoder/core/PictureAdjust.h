// Brightness, contrast, hue and saturation of decoded pictures, applied in
// place through tables that are rebuilt only when a value changes. Not
// thread-safe: the filter holds its settings lock around every call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class CPictureAdjust {
public:
    CPictureAdjust();

    void SetBrightness(double v);
    void SetContrast(double v);
    void SetHue(double degrees);
    void SetSaturation(double v);
    double Brightness() const { return m_brightness; }
    double Contrast() const { return m_contrast; }
    double Hue() const { return m_hue; }
    double Saturation() const { return m_saturation; }

    bool LumaActive() const;
    bool ChromaActive() const;

    // Luma plane: height rows of |stride| bytes, padding included. Chroma
    // planes: height / 2 rows of |stride| / 2 samples each.
    void Apply(uint8_t* y, uint8_t* u, uint8_t* v, ptrdiff_t stride, int height) const;

    const uint8_t* LumaTable() const { return m_luma; }
    const uint8_t* UTable() const { return m_u.data(); }
    const uint8_t* VTable() const { return m_v.data(); }

private:
    void BuildLuma();
    void BuildChroma();

    double m_brightness = 0, m_contrast = 1, m_hue = 0, m_saturation = 1;
    uint8_t m_luma[256];
    std::vector<uint8_t> m_u, m_v; // indexed by V * 256 + U
};
