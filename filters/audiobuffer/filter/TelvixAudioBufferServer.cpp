// The TelvixAudioBuffer server: the filter and its property page.
#include "AudioBufferFilter.h"
#include "AudioBufferPropertyPage.h"
#include "DsRegister.h"

#include <uuids.h>

namespace {
// The null subtype stands for any, in line with CheckInputType, which looks at the major type
// alone.
const AMOVIESETUP_MEDIATYPE kAudio[] = {{&MEDIATYPE_Audio, &GUID_NULL}};
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, L"Output", 1, kAudio},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, L"Input", 1, kAudio}};
const AMOVIESETUP_FILTER kFilter = {&TVX_CLSID_TelvixAudioBuffer, L"Telvix Audio Buffer", 0x200000, 2, kPins};
} // namespace

// Maps each class id to the function that creates its object. The page carries no setup data
// because it is not a filter.
CFactoryTemplate g_Templates[] = {
    {L"Telvix Audio Buffer", &TVX_CLSID_TelvixAudioBuffer, CAudioBufferFilter::CreateInstance, nullptr, &kFilter},
    {L"Telvix Audio Buffer Property Page", &TVX_CLSID_TelvixAudioBufferPage, CAudioBufferPropertyPage::CreateInstance,
     nullptr, nullptr},
};
// Taken from the array, so a new entry is counted by itself.
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
