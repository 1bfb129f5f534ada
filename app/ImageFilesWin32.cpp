/*
 * Writes RGB pixels as JPEG files through libjpeg and loads BMP files into GDI bitmaps.
 * SaveBmpFileAsJpeg gets its pixels from LoadBmpAsRgb and passes them to WriteJpegFile, which lets
 * RunJpeg do the work and then releases the JpegJob. A fatal libjpeg error shows a message through
 * g_messageBox and jumps back into RunJpeg. LoadBitmapFile takes its own path: it checks the
 * header, colour table and bits, then has GDI build the bitmap.
 */
#include "ImageFilesWin32.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

// libjpeg's header needs FILE and size_t first.
#include <jpeglib.h>

#include "Gdi.h"
#include "ImageFiles.h"

namespace {
int DefaultMessageBox(HWND owner, const char* text, const char* caption, UINT type)
{
    return ::MessageBoxA(owner, text, caption, type);
}
ImageMessageBoxFn g_messageBox = DefaultMessageBox;

const char kAppCaption[] = "TelvixDTV";

// The standard error manager with a way back out of the library.
struct JpegErrorManager {
    // Must stay the first member: JpegErrorExit casts the library's pointer to pub back to the
    // whole structure.
    jpeg_error_mgr pub;
    jmp_buf returnPoint;
};

// libjpeg requires that error_exit does not return to it, hence the jump to RunJpeg's setjmp.
void JpegErrorExit(j_common_ptr info)
{
    char text[200] = {};
    (*info->err->format_message)(info, text);
    g_messageBox(nullptr, text, "JPEG Fatal Error", MB_OK | MB_ICONERROR);
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->returnPoint, 1);
}

// Everything the jump back must still find is kept outside the frame that
// setjmp marks, so no automatic object is left half-made by the jump.
struct JpegJob {
    jpeg_compress_struct info = {};
    JpegErrorManager error = {};
    FILE* file = nullptr;
    // Set only after jpeg_create_compress returns, so Close does not destroy an object that was
    // never made.
    bool created = false;

    void Close()
    {
        if (created)
            jpeg_destroy_compress(&info);
        created = false;
        if (file)
            std::fclose(file);
        file = nullptr;
    }
};

bool RunJpeg(JpegJob& job, const char* path, const unsigned char* pixels, int width, int height, int quality)
{
    // The error handler and the jump point must be in place before jpeg_create_compress, which can
    // already report an error.
    job.info.err = jpeg_std_error(&job.error.pub);
    job.error.pub.error_exit = JpegErrorExit;
    if (setjmp(job.error.returnPoint))
        return false;
    jpeg_create_compress(&job.info);
    job.created = true;
    job.file = std::fopen(path, "wb");
    if (!job.file) {
        char text[MAX_PATH + 64];
        std::snprintf(text, sizeof text, "JpegFile :\nCan't open %s\n", path);
        g_messageBox(nullptr, text, kAppCaption, MB_OK);
        return false;
    }
    jpeg_stdio_dest(&job.info, job.file);
    job.info.image_width = static_cast<JDIMENSION>(width);
    job.info.image_height = static_cast<JDIMENSION>(height);
    job.info.input_components = 3;
    job.info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; the quality comes after because
    // the defaults would overwrite it.
    jpeg_set_defaults(&job.info);
    jpeg_set_quality(&job.info, quality, TRUE);
    jpeg_start_compress(&job.info, TRUE);
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    while (job.info.next_scanline < job.info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + rowBytes * job.info.next_scanline);
        jpeg_write_scanlines(&job.info, &row, 1);
    }
    jpeg_finish_compress(&job.info);
    return true;
}
} // namespace

void SetImageMessageBox(ImageMessageBoxFn fn)
{
    g_messageBox = fn ? fn : DefaultMessageBox;
}

BOOL WriteJpegFile(const char* path, const unsigned char* pixels, int width, int height, BOOL, int quality)
{
    if (!path || !pixels || width <= 0 || height <= 0)
        return FALSE;
    if (quality < 0)
        quality = 0;
    if (quality > 100)
        quality = 100;
    JpegJob job;
    // RunJpeg returns false both on a failed open and after a jump; Close frees the library object
    // and the file in either case.
    const bool ok = RunJpeg(job, path, pixels, width, height, quality);
    job.Close();
    return ok ? TRUE : FALSE;
}

void SaveBmpFileAsJpeg(const char* bmpPath, const char* jpegPath, int quality)
{
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    if (!tvx::LoadBmpAsRgb(bmpPath, rgb, width, height))
        return;
    WriteJpegFile(jpegPath, rgb.data(), width, height, TRUE, quality);
}

BOOL LoadBitmapFile(const char* path, CBitmap& bitmap)
{
    tvx::BmpFile bmp;
    if (!tvx::ReadBmpFile(path, bmp) || bmp.HeaderSize() < sizeof(BITMAPINFOHEADER))
        return FALSE;
    const auto* info = reinterpret_cast<const BITMAPINFOHEADER*>(bmp.Body.data());
    const uint16_t bitCount = bmp.BitCount();
    const int32_t width = bmp.Width();
    // A negative height means top-down rows; the size check uses the absolute value, while GDI
    // gets the header unchanged.
    const int32_t height = bmp.Height() < 0 ? -bmp.Height() : bmp.Height();
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || bmp.Compression() != BI_RGB ||
        (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32))
        return FALSE;
    // The colour table and the bits must lie inside the file.
    const uint32_t colours = bmp.PaletteColours();
    if (bitCount <= 8 && colours > (1u << bitCount))
        return FALSE;
    const size_t tableEnd = bmp.HeaderSize() + static_cast<size_t>(colours) * sizeof(RGBQUAD);
    // Rows are rounded up to 32 bits: 10 pixels of 4 bits are 40 bits, so the stride is 8 bytes.
    const size_t stride = ((static_cast<size_t>(width) * bitCount + 31) / 32) * 4;
    if (tableEnd > bmp.Body.size() || !bmp.Bits() || bmp.BitsSize() < stride * static_cast<size_t>(height))
        return FALSE;

    HPALETTE palette = nullptr;
    if (colours) {
        std::vector<uint8_t> store(sizeof(LOGPALETTE) + colours * sizeof(PALETTEENTRY));
        auto* logPalette = reinterpret_cast<LOGPALETTE*>(store.data());
        logPalette->palVersion = 0x300;
        logPalette->palNumEntries = static_cast<WORD>(colours);
        const auto* table = reinterpret_cast<const RGBQUAD*>(bmp.Body.data() + bmp.HeaderSize());
        for (uint32_t i = 0; i < colours; ++i) {
            // RGBQUAD and PALETTEENTRY order their colours differently, so the fields are copied
            // one by one.
            logPalette->palPalEntry[i].peRed = table[i].rgbRed;
            logPalette->palPalEntry[i].peGreen = table[i].rgbGreen;
            logPalette->palPalEntry[i].peBlue = table[i].rgbBlue;
            logPalette->palPalEntry[i].peFlags = 0;
        }
        palette = ::CreatePalette(logPalette);
    }
    HDC dc = ::GetDC(nullptr);
    HPALETTE oldPalette = nullptr;
    if (palette) {
        oldPalette = ::SelectPalette(dc, palette, FALSE);
        ::RealizePalette(dc);
    }
    HBITMAP made =
        ::CreateDIBitmap(dc, info, CBM_INIT, bmp.Bits(), reinterpret_cast<const BITMAPINFO*>(info), DIB_RGB_COLORS);
    // The old palette must be selected back before this one can be deleted.
    if (palette) {
        ::SelectPalette(dc, oldPalette, FALSE);
        ::DeleteObject(palette);
    }
    ::ReleaseDC(nullptr, dc);
    if (!made)
        return FALSE;
    // The caller's object is touched only once the new bitmap exists, so earlier failures leave it
    // as it was.
    bitmap.DeleteObject();
    return bitmap.Attach(made);
}
