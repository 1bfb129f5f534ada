// The test filter library: every test filter as a registered COM class, and
// one capture-style device in the video input category.
#include "TestFilters.h"

namespace {
const AMOVIESETUP_MEDIATYPE kVideoTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32}};
// After the pin name come the flags for rendered, output, may be absent and may be many; only
// output is set here.
const AMOVIESETUP_PIN kSourcePins[] = {
    {const_cast<LPWSTR>(L"Out"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kVideoTypes}};
const AMOVIESETUP_PIN kTransformPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kVideoTypes},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kVideoTypes}};

// MERIT_DO_NOT_USE keeps the filters out of automatic graph building, so a graph gets one only by
// an explicit request. The pin count has to match the pin array.
const AMOVIESETUP_FILTER kSource = {&CLSID_TvxTestSource, L"Telvix Test Source", MERIT_DO_NOT_USE, 1, kSourcePins};
const AMOVIESETUP_FILTER kInvert = {&CLSID_TvxTestInvert, L"Telvix Test Invert", MERIT_DO_NOT_USE, 2, kTransformPins};
const AMOVIESETUP_FILTER kStamp = {&CLSID_TvxTestStamp, L"Telvix Test Stamp", MERIT_DO_NOT_USE, 2, kTransformPins};
const AMOVIESETUP_FILTER kCapture = {&CLSID_TvxTestCapture, L"Telvix Test Capture", MERIT_DO_NOT_USE, 1, kSourcePins};

// No count goes with this list, so the row of null pointers has to stay last to end it.
const TvxFilterCategory kCaptureCategories[] = {
    {&CLSID_VideoInputDeviceCategory,
     L"pci#ven_1131&dev_7133&subsys_00000000&rev_d1#4&1f7dbc9f&0&08f0#{65e8773d-8f56-11d0-a3b9-00a0c9223196}",
     L"Telvix Test Capture"},
    {nullptr, nullptr, nullptr}};
} // namespace

// The base library's class factory code finds the classes through these two global names. The page
// has no filter data and is a plain COM class.
CFactoryTemplate g_Templates[] = {
    {L"Telvix Test Source", &CLSID_TvxTestSource, CreateTestSource, nullptr, &kSource},
    {L"Telvix Test Invert", &CLSID_TvxTestInvert, CreateTestInvert, nullptr, &kInvert},
    {L"Telvix Test Stamp", &CLSID_TvxTestStamp, CreateTestStamp, nullptr, &kStamp},
    {L"Telvix Test Page", &CLSID_TvxTestPage, CreateTestPage, nullptr, nullptr},
    {L"Telvix Test Capture", &CLSID_TvxTestCapture, CreateTestSource, nullptr, &kCapture, kCaptureCategories},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
