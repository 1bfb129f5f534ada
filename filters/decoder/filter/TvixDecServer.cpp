// The TvixDec server: the filter, registered with its pins' types, and its
// "Settings" page.
#include "TvixDecGuids.h"
#include "VideoDecoderFilter.h"
#include "VideoDecoderPropertyPage.h"

using namespace tvxguid;

namespace {
// Registered for graph building; CheckInputType decides on the real connection and accepts two
// more pairs, both with the MPEG2DATA subtype.
const AMOVIESETUP_MEDIATYPE kInputTypes[] = {
    {&MediaDvdEncryptedPack, &SubMpeg2Video}, {&MediaMpeg2Pack, &SubMpeg2Video},
    {&MediaMpeg2Pes, &SubMpeg2Video},         {&MediaVideo, &SubMpeg2Video},
    {&MediaVideo, &SubMpeg1Packet},           {&MediaVideo, &SubMpeg1Payload}};
const AMOVIESETUP_MEDIATYPE kOutputTypes[] = {{&MediaVideo, &SubIyuv}};
// The counts 6 and 1 are written by hand and must follow the lengths of the two arrays. The
// subtitle and caption pins are not registered.
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L""), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 6, kInputTypes},
    {const_cast<LPWSTR>(L""), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kOutputTypes}};
const AMOVIESETUP_FILTER kFilter = {&CLSID_TvixVideoDecoder, L"Telvix Video Decoder", 0x700000, 2, kPins};
} // namespace

// The DirectShow base classes find the table and its count by these exact global names.
CFactoryTemplate g_Templates[] = {
    {L"Telvix Video Decoder", &CLSID_TvixVideoDecoder, CVideoDecoderFilter::CreateInstance, nullptr, &kFilter},
    {L"Settings", &CLSID_TvixDecSettingsPage, CVideoDecoderPropertyPage::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
