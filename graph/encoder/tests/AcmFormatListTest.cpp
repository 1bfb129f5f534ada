// The audio codec list over Wine's own drivers, and over drivers of the
// test's making offered through the function table: one that does not
// open, one without formats, and one whose formats claim more than they
// fill.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AcmFormatList.h"

namespace {

// The vector borrows the list's own nodes, so comparing two snapshots compares node addresses. A
// list that was emptied and filled again with equal contents would still count as changed.
std::vector<AcmDriverNode*> Drivers(const CLinkedList& list)
{
    std::vector<AcmDriverNode*> out;
    for (CLinkedNode* n = list.GetHead(); n; n = n->m_pNext)
        out.push_back(static_cast<AcmDriverNode*>(n));
    return out;
}

// The cast is unchecked, so the caller must name the node type the list really holds:
// AcmFormatTagNode for a driver's m_Tags, AcmFormatNode for a tag's m_Formats.
template <class Node> std::vector<Node*> Nodes(const CLinkedList& list)
{
    std::vector<Node*> out;
    for (CLinkedNode* n = list.GetHead(); n; n = n->m_pNext)
        out.push_back(static_cast<Node*>(n));
    return out;
}

AcmFormatRequest Request(const char* name)
{
    AcmFormatRequest r;
    // Clearing the whole struct first keeps the name terminated: strncpy below stops one byte
    // short of the field and writes no zero itself when the name is too long.
    std::memset(&r, 0, sizeof(r));
    std::strncpy(r.szName, name, sizeof(r.szName) - 1);
    // A bogus non-null start value shows whether the lookup writes the field. The not-found cases
    // expect nullptr, which an untouched field would fail.
    r.pFormats = reinterpret_cast<CLinkedList*>(1);
    return r;
}

// Gives the number of meaningful bytes in a format. PCM ends before cbSize, so that field is not
// compared and may hold anything; other tags count the 18-byte header plus cbSize, so a cbSize of
// 32 gives 50.
size_t FormatBytes(const WAVEFORMATEX* f)
{
    return f->wFormatTag == WAVE_FORMAT_PCM ? 16 : sizeof(WAVEFORMATEX) + f->cbSize;
}

TEST(AcmFormatList, WineDrivers)
{
    CLinkedList list;
    FillAcmFormatList(list);
    const std::vector<AcmDriverNode*> drivers = Drivers(list);
    ASSERT_FALSE(drivers.empty());

    // A second call adds nothing.
    FillAcmFormatList(list);
    // The same node addresses in the same order, so the second call neither added nor rebuilt
    // anything.
    EXPECT_EQ(Drivers(list), drivers);

    // Every copy equals the driver's own answer for that format.
    int formats = 0;
    // Remembers the first tag in list order that is not named "PCM". The name lookup further down
    // must come back to exactly this node.
    const AcmFormatTagNode* otherTag = nullptr;
    for (AcmDriverNode* d : drivers) {
        SCOPED_TRACE(d->m_Details.szShortName);
        HACMDRIVER had = nullptr;
        // Opens the driver independently of the list, so the stored copies are checked against a
        // fresh answer and not against data from the fill.
        ASSERT_EQ(acmDriverOpen(&had, d->m_hDriverId, 0), MMSYSERR_NOERROR);
        for (AcmFormatTagNode* t : Nodes<AcmFormatTagNode>(d->m_Tags)) {
            if (!otherTag && std::strcmp(t->m_Details.szFormatTag, "PCM") != 0)
                otherTag = t;
            for (AcmFormatNode* f : Nodes<AcmFormatNode>(t->m_Formats)) {
                ++formats;
                ASSERT_EQ(f->m_Details.pwfx, f->m_pFormat);
                // The copy must not live in the driver's scratch buffer: formats sharing one
                // buffer would all show the bytes written there last.
                EXPECT_NE(static_cast<void*>(f->m_pFormat), static_cast<void*>(d->m_pScratch));
                EXPECT_EQ(f->m_pFormat->wFormatTag, t->m_Details.dwFormatTag);
                // Zero-filled and as large as the driver's scratch buffer, so the driver gets as
                // much room here as the list recorded for it.
                std::vector<uint8_t> answer(d->m_cbScratch);
                ACMFORMATDETAILSA details = {};
                details.cbStruct = sizeof(details);
                // Uses the index the driver gave during enumeration, so the query by index and tag
                // asks for the same format again.
                details.dwFormatIndex = f->m_Details.dwFormatIndex;
                details.dwFormatTag = t->m_Details.dwFormatTag;
                details.pwfx = reinterpret_cast<WAVEFORMATEX*>(answer.data());
                details.cbwfx = DWORD(answer.size());
                details.pwfx->wFormatTag = WORD(t->m_Details.dwFormatTag);
                ASSERT_EQ(acmFormatDetailsA(had, &details, ACM_FORMATDETAILSF_INDEX), MMSYSERR_NOERROR);
                const size_t bytes = FormatBytes(details.pwfx);
                // Must hold before the memcmp below, which would otherwise read past the end of
                // the stored copy.
                ASSERT_LE(bytes, f->m_Details.cbwfx);
                EXPECT_EQ(std::memcmp(f->m_pFormat, answer.data(), bytes), 0) << f->m_Details.szFormat;
                EXPECT_STREQ(f->m_Details.szFormat, details.szFormat);
            }
        }
        acmDriverClose(had, 0);
    }
    // The checks sit inside nested loops and would pass without running if no driver had formats,
    // so at least one must have been seen.
    EXPECT_GT(formats, 0);

    // "PCM" comes from "MS-PCM".
    AcmFormatRequest pcm = Request("PCM");
    ASSERT_EQ(FindAcmFormatTag(&list, &pcm), 1);
    ASSERT_NE(pcm.pFormats, nullptr);
    const std::vector<AcmFormatNode*> pcmFormats = Nodes<AcmFormatNode>(*pcm.pFormats);
    EXPECT_FALSE(pcmFormats.empty());
    for (AcmFormatNode* f : pcmFormats) {
        EXPECT_EQ(f->m_pFormat->wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(f->m_pFormat->cbSize, 0);
    }
    // The lookup hands out a pointer to a tag's m_Formats member, so comparing addresses finds the
    // tag node it came from, and through the outer loop the driver that owns it.
    bool inMsPcm = false;
    for (AcmDriverNode* d : drivers)
        for (AcmFormatTagNode* t : Nodes<AcmFormatTagNode>(d->m_Tags))
            inMsPcm |= &t->m_Formats == pcm.pFormats && std::strcmp(d->m_Details.szShortName, "MS-PCM") == 0;
    EXPECT_TRUE(inMsPcm);

    // Another tag: the first of that name in list order.
    ASSERT_NE(otherTag, nullptr) << "no driver offers a tag other than PCM";
    AcmFormatRequest other = Request(otherTag->m_Details.szFormatTag);
    EXPECT_EQ(FindAcmFormatTag(&list, &other), 1);
    // Compares the list's address, not its contents, so another driver's tag of the same name
    // would not pass.
    EXPECT_EQ(other.pFormats, &otherTag->m_Formats);

    AcmFormatRequest unknown = Request("No Such Format");
    EXPECT_EQ(FindAcmFormatTag(&list, &unknown), 0);
    EXPECT_EQ(unknown.pFormats, nullptr);
    AcmFormatRequest noList = Request("PCM");
    // A null list is an ordinary "not found": the result is 0 and pFormats is still cleared.
    EXPECT_EQ(FindAcmFormatTag(nullptr, &noList), 0);
    EXPECT_EQ(noList.pFormats, nullptr);
    // A name that fills the whole field is read no further.
    AcmFormatRequest unterminated;
    std::memset(unterminated.szName, 'P', sizeof(unterminated.szName));
    EXPECT_EQ(FindAcmFormatTag(&list, &unterminated), 0);
}

// Drivers of the test's making.
struct FakeFormat {
    std::vector<uint8_t> bytes; // what the driver writes into the buffer
    DWORD reported;             // cbwfx it reports; 0: the buffer's size
};
// One format tag of a fake driver. FakeFormatTagEnum reports it with its format count, and
// FakeFormatEnum picks it by the tag value; an empty formats vector gives a tag without formats.
struct FakeTag {
    DWORD tag;
    const char* name;
    std::vector<FakeFormat> formats;
};
struct FakeDriver {
    const char* name;
    // False makes FakeDriverOpen fail, although the driver is still enumerated.
    bool opens;
    std::vector<FakeTag> tags;
};

// The fakes are plain functions with no parameter for the test's state, so they reach the driver
// table through this pointer. The fixture sets it before each test and clears it afterwards;
// calling a fake outside that span would dereference null.
std::vector<FakeDriver>* g_drivers = nullptr;
int g_enums = 0, g_opens = 0, g_closes = 0;
// The buffer size the fakes report as the largest format. A format needing more than 64 bytes
// cannot fit, whatever it claims.
const DWORD kScratch = 64;

// Ids are the position plus one, so no driver gets the null id: id 3 is g_drivers[2]. Handles
// carry the same value.
size_t IndexOf(HACMDRIVERID id)
{
    return size_t(uintptr_t(id)) - 1;
}

MMRESULT ACMAPI FakeDriverEnum(ACMDRIVERENUMCB callback, DWORD_PTR instance, DWORD flags)
{
    ++g_enums;
    EXPECT_EQ(flags, DWORD(ACM_DRIVERENUMF_NOLOCAL));
    // A callback that returns FALSE ends the enumeration early, and the call still reports
    // success, as the real enumerator does.
    for (size_t i = 0; i < g_drivers->size(); ++i)
        if (!callback(reinterpret_cast<HACMDRIVERID>(i + 1), instance, 0))
            break;
    return MMSYSERR_NOERROR;
}
MMRESULT ACMAPI FakeDriverOpen(LPHACMDRIVER driver, HACMDRIVERID id, DWORD)
{
    // A refused open leaves the handle unwritten and is not counted, so g_opens and g_closes can
    // be compared directly.
    if (!(*g_drivers)[IndexOf(id)].opens)
        return MMSYSERR_ERROR;
    ++g_opens;
    *driver = reinterpret_cast<HACMDRIVER>(uintptr_t(id));
    return MMSYSERR_NOERROR;
}
MMRESULT ACMAPI FakeDriverClose(HACMDRIVER, DWORD)
{
    ++g_closes;
    return MMSYSERR_NOERROR;
}
// Takes the id and not a handle, so it also answers for a driver that does not open.
MMRESULT ACMAPI FakeDriverDetails(HACMDRIVERID id, LPACMDRIVERDETAILSA details, DWORD)
{
    EXPECT_EQ(details->cbStruct, sizeof(*details));
    std::strcpy(details->szShortName, (*g_drivers)[IndexOf(id)].name);
    return MMSYSERR_NOERROR;
}
// Gives the same size for any object, and expects to be asked for the maximum format size only.
MMRESULT ACMAPI FakeMetrics(HACMOBJ, UINT metric, LPVOID value)
{
    EXPECT_EQ(metric, UINT(ACM_METRIC_MAX_SIZE_FORMAT));
    *static_cast<DWORD*>(value) = kScratch;
    return MMSYSERR_NOERROR;
}
// Reuses the caller's one details struct for the tags, overwriting it before each callback.
// Whoever wants to keep a tag must copy it inside the callback.
MMRESULT ACMAPI FakeFormatTagEnum(HACMDRIVER driver, LPACMFORMATTAGDETAILSA details, ACMFORMATTAGENUMCBA callback,
                                  DWORD_PTR instance, DWORD)
{
    // FakeDriverOpen returned the id itself as the handle, so casting back recovers it.
    const HACMDRIVERID id = reinterpret_cast<HACMDRIVERID>(driver);
    const FakeDriver& d = (*g_drivers)[IndexOf(id)];
    for (size_t i = 0; i < d.tags.size(); ++i) {
        details->dwFormatTagIndex = DWORD(i);
        details->dwFormatTag = d.tags[i].tag;
        details->cStandardFormats = DWORD(d.tags[i].formats.size());
        std::strcpy(details->szFormatTag, d.tags[i].name);
        if (!callback(id, details, instance, 0))
            break;
    }
    return MMSYSERR_NOERROR;
}
MMRESULT ACMAPI FakeFormatEnum(HACMDRIVER driver, LPACMFORMATDETAILSA details, ACMFORMATENUMCBA callback,
                               DWORD_PTR instance, DWORD flags)
{
    // These three checks test the caller: it must filter by tag, put the tag in both the struct
    // and the format buffer, and offer the full scratch size.
    EXPECT_EQ(flags, DWORD(ACM_FORMATENUMF_WFORMATTAG));
    EXPECT_EQ(details->pwfx->wFormatTag, details->dwFormatTag);
    EXPECT_EQ(details->cbwfx, kScratch);
    const HACMDRIVERID id = reinterpret_cast<HACMDRIVERID>(driver);
    const FakeDriver& d = (*g_drivers)[IndexOf(id)];
    // Kept aside because cbwfx is overwritten below with the size each format claims.
    const DWORD buffer = details->cbwfx;
    for (const FakeTag& t : d.tags) {
        if (t.tag != details->dwFormatTag)
            continue;
        for (size_t i = 0; i < t.formats.size(); ++i) {
            const FakeFormat& f = t.formats[i];
            // Writes only the format's own bytes, never more than the buffer. What lies behind
            // them stays: after the 24-byte codec format, an 18-byte one leaves the earlier bytes
            // 18 to 23 in place.
            std::memcpy(details->pwfx, f.bytes.data(), f.bytes.size() < buffer ? f.bytes.size() : buffer);
            details->dwFormatIndex = DWORD(i);
            // The claim is independent of what was copied: 0 becomes 64 even when only 18 bytes
            // were written.
            details->cbwfx = f.reported ? f.reported : buffer;
            std::snprintf(details->szFormat, sizeof(details->szFormat), "%s %d", t.name, int(i));
            const BOOL more = callback(id, details, instance, 0);
            // Restored before the next format and before returning, so one format's claim does not
            // pass for the buffer size later.
            details->cbwfx = buffer;
            if (!more)
                break;
        }
    }
    return MMSYSERR_NOERROR;
}

// The members are filled by position, so this order must follow the declaration of AcmFunctions.
const AcmFunctions kFake = {FakeDriverEnum, FakeDriverOpen,    FakeDriverClose, FakeDriverDetails,
                            FakeMetrics,    FakeFormatTagEnum, FakeFormatEnum};

// A WAVEFORMATEX header of that tag and cbSize, then `extra` bytes.
std::vector<uint8_t> Format(WORD tag, WORD cbSize, std::vector<uint8_t> extra = {}, size_t headerBytes = 18)
{
    WAVEFORMATEX f = {};
    f.wFormatTag = tag;
    f.nChannels = 2;
    f.nSamplesPerSec = 44100;
    // Consistent with the other fields: 44100 samples of 4 bytes (2 channels of 16 bits) make
    // 176400 bytes per second.
    f.nAvgBytesPerSec = 176400;
    f.nBlockAlign = 4;
    f.wBitsPerSample = 16;
    f.cbSize = cbSize;
    // With headerBytes 16 the copy stops before cbSize, which gives a PCM format whose driver
    // never writes that field.
    std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(&f), reinterpret_cast<uint8_t*>(&f) + headerBytes);
    bytes.insert(bytes.end(), extra.begin(), extra.end());
    return bytes;
}

class FakeAcmTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_drivers = &drivers;
        g_enums = g_opens = g_closes = 0;
    }
    void TearDown() override { g_drivers = nullptr; }

    // The order matters: "Other" offers "PCM" ahead of "MS-PCM", and "Fake Codec" appears in both.
    // In the codec's formats the size needed is 18 + cbSize: 24 of 24 reported; 65553 against a
    // buffer of 64; 22 against 18 reported; and 20 within the 64 reported, though only 18 are
    // written. The first PCM entry carries a meaningless cbSize of 0x55.
    std::vector<FakeDriver> drivers = {
        {"Other",
         true,
         {{WAVE_FORMAT_PCM, "PCM", {{Format(1, 0x55), 16}, {Format(1, 0, {}, 16), 0}}},
          {0x55,
           "Fake Codec",
           {
               {Format(0x55, 6, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}), 24}, // honest: 24 bytes
               {Format(0x55, 0xFFFF), 0},                                   // more than the buffer
               {Format(0x55, 4), 18},                                       // more than it filled
               {Format(0x55, 2), 0},                                        // header only written
           }}}},
        {"Broken", false, {{0x11, "IMA ADPCM", {{Format(0x11, 2, {1, 2}), 20}}}}},
        {"Empty", true, {{0x31, "GSM 6.10", {}}}},
        {"MS-PCM", true, {{WAVE_FORMAT_PCM, "PCM", {{Format(1, 0), 18}}}, {0x55, "Fake Codec", {}}}},
    };
};

TEST_F(FakeAcmTest, DriversTagsAndBoundedCopies)
{
    CLinkedList list;
    FillAcmFormatList(list, kFake);
    const std::vector<AcmDriverNode*> got = Drivers(list);
    // Four drivers are offered, and "Broken" leaves no node because it does not open.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_STREQ(got[0]->m_Details.szShortName, "Other");
    EXPECT_STREQ(got[1]->m_Details.szShortName, "Empty");
    EXPECT_STREQ(got[2]->m_Details.szShortName, "MS-PCM");
    EXPECT_EQ(g_opens, 3);
    // As many closes as opens: no driver handle is still open once the fill returns.
    EXPECT_EQ(g_closes, 3);
    EXPECT_EQ(got[0]->m_cbScratch, kScratch);

    // No formats: the tag with an empty list.
    const auto emptyTags = Nodes<AcmFormatTagNode>(got[1]->m_Tags);
    ASSERT_EQ(emptyTags.size(), 1u);
    EXPECT_STREQ(emptyTags[0]->m_Details.szFormatTag, "GSM 6.10");
    EXPECT_EQ(emptyTags[0]->m_Formats.GetCount(), 0);

    const auto tags = Nodes<AcmFormatTagNode>(got[0]->m_Tags);
    ASSERT_EQ(tags.size(), 2u);
    // PCM: 16 bytes and cbSize 0, whatever the buffer held after them.
    for (AcmFormatNode* f : Nodes<AcmFormatNode>(tags[0]->m_Formats)) {
        EXPECT_EQ(f->m_pFormat->wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(f->m_pFormat->cbSize, 0);
        EXPECT_EQ(f->m_pFormat->nSamplesPerSec, 44100u);
        // Both copies have the full 18-byte struct, though the driver reported 16 for the first
        // and the whole buffer of 64 for the second.
        EXPECT_EQ(f->m_Details.cbwfx, sizeof(WAVEFORMATEX));
    }
    // Also makes sure the loop above really ran for both formats.
    EXPECT_EQ(tags[0]->m_Formats.GetCount(), 2);

    // The two that claim more are left out; the copy of the last holds none
    // of the first one's bytes.
    const auto codec = Nodes<AcmFormatNode>(tags[1]->m_Formats);
    ASSERT_EQ(codec.size(), 2u);
    EXPECT_EQ(codec[0]->m_Details.dwFormatIndex, 0u);
    EXPECT_EQ(codec[0]->m_Details.cbwfx, 24u);
    EXPECT_EQ(std::memcmp(codec[0]->m_pFormat, drivers[0].tags[1].formats[0].bytes.data(), 24), 0);
    // The driver's own index is kept, not the position in the list: the second node is format 3
    // because 1 and 2 were dropped.
    EXPECT_EQ(codec[1]->m_Details.dwFormatIndex, 3u);
    // The size follows from the header, 18 + cbSize 2, and not from the 64 the driver reported.
    EXPECT_EQ(codec[1]->m_Details.cbwfx, 20u);
    // The two bytes behind the header, which the driver never wrote. The fake left 0xEE there from
    // the first format, so they must read as zero and not as leftovers.
    const auto* extra = reinterpret_cast<const uint8_t*>(codec[1]->m_pFormat) + 18;
    EXPECT_EQ(extra[0], 0);
    EXPECT_EQ(extra[1], 0);
    for (AcmFormatNode* f : codec)
        EXPECT_EQ(f->m_Details.pwfx, f->m_pFormat);
    EXPECT_STREQ(codec[1]->m_Details.szFormat, "Fake Codec 3");

    // Filled once.
    FillAcmFormatList(list, kFake);
    // The second fill returns without even enumerating the drivers.
    EXPECT_EQ(g_enums, 1);
    EXPECT_EQ(list.GetCount(), 3);
}

TEST_F(FakeAcmTest, TagLookup)
{
    CLinkedList list;
    FillAcmFormatList(list, kFake);
    const std::vector<AcmDriverNode*> got = Drivers(list);
    ASSERT_EQ(got.size(), 3u);
    const auto otherTags = Nodes<AcmFormatTagNode>(got[0]->m_Tags);
    const auto msPcmTags = Nodes<AcmFormatTagNode>(got[2]->m_Tags);

    struct Case {
        const char* name;
        const CLinkedList* want; // null: not found
    };
    // The wanted values are addresses inside the list's nodes, so the one taken through a
    // temporary vector stays valid after that vector is gone. "PC" shows that a prefix of a name
    // does not match.
    const Case cases[] = {
        {"PCM", &msPcmTags[0]->m_Formats},        // not "Other"'s, which comes first
        {"Fake Codec", &otherTags[1]->m_Formats}, // the first driver's
        {"GSM 6.10", &Nodes<AcmFormatTagNode>(got[1]->m_Tags)[0]->m_Formats},
        {"IMA ADPCM", nullptr},  // its driver did not open
        {"fake codec", nullptr}, // exact case
        {"PC", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcmFormatRequest r = Request(c.name);
        EXPECT_EQ(FindAcmFormatTag(&list, &r), c.want ? 1 : 0);
        EXPECT_EQ(r.pFormats, c.want);
    }

    // Without "MS-PCM", "PCM" is not found even though another driver has it.
    drivers.pop_back();
    // A fresh list is needed because one that is already filled would not be filled again. The
    // fakes see the shortened table at once, since g_drivers points at the same vector.
    CLinkedList noMsPcm;
    FillAcmFormatList(noMsPcm, kFake);
    AcmFormatRequest r = Request("PCM");
    EXPECT_EQ(FindAcmFormatTag(&noMsPcm, &r), 0);
    EXPECT_EQ(r.pFormats, nullptr);
}

} // namespace
