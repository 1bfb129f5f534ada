// Snapshot image files on Windows: BMP to JPEG through libjpeg, and BMP
// files loaded into GDI bitmaps.
#pragma once
#include <windows.h>

class CBitmap;

// Converts a 24-bit BMP file into a JPEG file of the quality (0-100, the
// "JPGQuality" setting). An unreadable, non-BMP or cut file gives no JPEG
// and no message.
void SaveBmpFileAsJpeg(const char* bmpPath, const char* jpegPath, int quality);

// Writes width x height top-down red-green-blue pixels as a JPEG file.
// TRUE when the file was written; an output that cannot be opened or a
// library error is shown in a message box.
BOOL WriteJpegFile(const char* path, const unsigned char* pixels, int width, int height, BOOL colour, int quality);

// Loads a BMP file into the (empty) bitmap object as a device-dependent
// bitmap of the screen. TRUE when the bitmap now holds the picture.
BOOL LoadBitmapFile(const char* path, CBitmap& bitmap);

// How the JPEG writer shows its messages (tests record them instead).
using ImageMessageBoxFn = int (*)(HWND owner, const char* text, const char* caption, UINT type);
void SetImageMessageBox(ImageMessageBoxFn fn);
