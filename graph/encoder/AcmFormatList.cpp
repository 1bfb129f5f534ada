/*
 * Copies what the installed audio compression drivers report into nested lists and finds a format
 * tag there by its name. FillAcmFormatList starts the driver enumeration; OnDriver opens a driver
 * and enumerates its tags, OnFormatTag enumerates the formats of one tag, and OnFormat stores one
 * format. The two inner levels share the scratch buffer of the driver node, so it is reset before
 * each tag and after each format. The callbacks return TRUE even when they skip something, so one
 * unusable driver, tag or format does not end the walk.
 */
#include "AcmFormatList.h"

#include <cstdlib>
#include <cstring>
#include <new>

const AcmFunctions& SystemAcmFunctions()
{
    static const AcmFunctions functions = {acmDriverEnum, acmDriverOpen,     acmDriverClose, acmDriverDetailsA,
                                           acmMetrics,    acmFormatTagEnumA, acmFormatEnumA};
    return functions;
}

AcmFormatNode::~AcmFormatNode()
{
    // m_Details.pwfx points to this same block, so it is freed once, through this member.
    std::free(m_pFormat);
}

AcmDriverNode::~AcmDriverNode()
{
    m_Tags.Clear();
    // May be null: OnDriver deletes a node whose buffer could not be allocated.
    std::free(m_pScratch);
}

namespace {

// 14 bytes of WAVEFORMAT plus 2 of bit depth; WAVEFORMATEX adds the 2 bytes of cbSize, which makes
// 18.
const DWORD kPcmFormatBytes = 16; // a PCM format is a WAVEFORMAT and its bit depth

struct FormatContext {
    AcmDriverNode* driver;
    AcmFormatTagNode* tag;
};

struct DriverContext {
    CLinkedList* drivers;
    const AcmFunctions* acm;
};

// The bytes of the format the driver put into the scratch buffer, or 0 when
// it claims more than it filled or the buffer holds.
DWORD FormatBytes(const ACMFORMATDETAILSA& details, const AcmDriverNode& driver)
{
    const WAVEFORMATEX* format = details.pwfx;
    // The copy is later read from the scratch buffer, and m_cbScratch bounds only that buffer, so
    // a format held elsewhere is refused.
    if (format != driver.m_pScratch)
        return 0;
    const DWORD filled = details.cbwfx < driver.m_cbScratch ? details.cbwfx : driver.m_cbScratch;
    if (filled < kPcmFormatBytes)
        return 0;
    if (format->wFormatTag == WAVE_FORMAT_PCM)
        return kPcmFormatBytes;
    // cbSize lies in bytes 16 and 17, so it may be read only when 18 bytes are there.
    if (filled < sizeof(WAVEFORMATEX))
        return 0;
    // With cbSize 32 the format needs 18 + 32 = 50 bytes: 50 filled bytes give 50, 40 give 0.
    const DWORD bytes = DWORD(sizeof(WAVEFORMATEX)) + format->cbSize;
    return bytes <= filled ? bytes : 0;
}

BOOL CALLBACK OnFormat(HACMDRIVERID, LPACMFORMATDETAILSA details, DWORD_PTR instance, DWORD)
{
    auto* ctx = reinterpret_cast<FormatContext*>(instance);
    AcmDriverNode& driver = *ctx->driver;
    const DWORD bytes = details ? FormatBytes(*details, driver) : 0;
    if (bytes) {
        // At least a whole WAVEFORMATEX, so that cbSize can always be read.
        const DWORD stored = bytes < sizeof(WAVEFORMATEX) ? DWORD(sizeof(WAVEFORMATEX)) : bytes;
        auto* copy = static_cast<WAVEFORMATEX*>(std::calloc(1, stored));
        // If either allocation fails, node stays null and the else branch frees the copy, where a
        // null copy is harmless.
        auto* node = copy ? new (std::nothrow) AcmFormatNode : nullptr;
        if (node) {
            std::memcpy(copy, driver.m_pScratch, bytes);
            if (bytes == kPcmFormatBytes)
                copy->cbSize = 0;
            // The copied details still point to the scratch buffer, which the next format
            // overwrites, so pwfx and cbwfx are redirected to the node's own copy.
            node->m_Details = *details;
            node->m_Details.cbStruct = sizeof(node->m_Details);
            node->m_Details.pwfx = copy;
            node->m_Details.cbwfx = stored;
            node->m_pFormat = copy;
            ctx->tag->m_Formats.AddTail(node);
        } else {
            std::free(copy);
        }
    }
    // Nothing of this format may reach the next one.
    const WORD tag = WORD(ctx->tag->m_Details.dwFormatTag);
    std::memset(driver.m_pScratch, 0, driver.m_cbScratch);
    // The enumeration runs with ACM_FORMATENUMF_WFORMATTAG, which selects by this tag, so it is
    // restored after the zeroing.
    driver.m_pScratch->wFormatTag = tag;
    return TRUE;
}

struct TagContext {
    AcmDriverNode* driver;
    const AcmFunctions* acm;
};

BOOL CALLBACK OnFormatTag(HACMDRIVERID, LPACMFORMATTAGDETAILSA details, DWORD_PTR instance, DWORD)
{
    auto* ctx = reinterpret_cast<TagContext*>(instance);
    AcmDriverNode& driver = *ctx->driver;
    auto* tag = details ? new (std::nothrow) AcmFormatTagNode : nullptr;
    if (!tag)
        return TRUE;
    tag->m_Details = *details;
    tag->m_Details.cbStruct = sizeof(tag->m_Details);

    std::memset(driver.m_pScratch, 0, driver.m_cbScratch);
    driver.m_pScratch->wFormatTag = WORD(details->dwFormatTag);
    ACMFORMATDETAILSA format = {};
    format.cbStruct = sizeof(format);
    format.dwFormatTag = details->dwFormatTag;
    format.pwfx = driver.m_pScratch;
    format.cbwfx = driver.m_cbScratch;
    FormatContext formatCtx = {&driver, tag};
    // The callbacks run before FormatEnum returns, so the context and the format details can live
    // on the stack.
    ctx->acm->FormatEnum(driver.m_hDriver, &format, OnFormat, reinterpret_cast<DWORD_PTR>(&formatCtx),
                         ACM_FORMATENUMF_WFORMATTAG);
    // The tag is added with whatever formats were collected, even none.
    driver.m_Tags.AddTail(tag);
    return TRUE;
}

BOOL CALLBACK OnDriver(HACMDRIVERID id, DWORD_PTR instance, DWORD)
{
    auto* ctx = reinterpret_cast<DriverContext*>(instance);
    const AcmFunctions& acm = *ctx->acm;
    HACMDRIVER handle = nullptr;
    if (acm.DriverOpen(&handle, id, 0) != MMSYSERR_NOERROR)
        return TRUE;

    DWORD maxFormat = 0;
    // With a null object ACM answers for all installed drivers, so the buffer fits the largest
    // format among them.
    if (acm.Metrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &maxFormat) != MMSYSERR_NOERROR)
        maxFormat = 0;
    // Also covers a failed query: the tag write and the cbSize read need a whole WAVEFORMATEX.
    if (maxFormat < sizeof(WAVEFORMATEX))
        maxFormat = sizeof(WAVEFORMATEX);
    auto* driver = new (std::nothrow) AcmDriverNode;
    if (driver)
        driver->m_pScratch = static_cast<WAVEFORMATEX*>(std::calloc(1, maxFormat));
    if (!driver || !driver->m_pScratch) {
        delete driver;
        // The node's destructor does not close the handle, so this early exit has to.
        acm.DriverClose(handle, 0);
        return TRUE;
    }
    driver->m_cbScratch = maxFormat;
    driver->m_hDriverId = id;
    // OnFormatTag takes the handle from the node, so it must be set before FormatTagEnum starts.
    driver->m_hDriver = handle;
    driver->m_Details.cbStruct = sizeof(driver->m_Details);
    acm.DriverDetails(id, &driver->m_Details, 0);

    ACMFORMATTAGDETAILSA tag = {};
    tag.cbStruct = sizeof(tag);
    TagContext tagCtx = {driver, &acm};
    acm.FormatTagEnum(handle, &tag, OnFormatTag, reinterpret_cast<DWORD_PTR>(&tagCtx), 0);
    ctx->drivers->AddTail(driver);
    acm.DriverClose(handle, 0);
    return TRUE;
}

// Text of a fixed-size field: up to its first NUL, never past its end.
bool FieldIs(const char* field, size_t size, const char* text, size_t length)
{
    // The lengths are compared first, so memcmp stays inside the field; "PCM" (3) does not match
    // "MS-PCM" (6).
    return strnlen(field, size) == length && std::memcmp(field, text, length) == 0;
}

template <size_t N> bool FieldIs(const char (&field)[N], const char* text, size_t length)
{
    return FieldIs(field, N, text, length);
}

} // namespace

void FillAcmFormatList(CLinkedList& drivers, const AcmFunctions& acm)
{
    if (drivers.GetCount() > 0)
        return;
    DriverContext ctx = {&drivers, &acm};
    // Drivers local to a process are left out by ACM_DRIVERENUMF_NOLOCAL.
    acm.DriverEnum(OnDriver, reinterpret_cast<DWORD_PTR>(&ctx), ACM_DRIVERENUMF_NOLOCAL);
}

int FindAcmFormatTag(const CLinkedList* drivers, AcmFormatRequest* request)
{
    if (!request)
        return 0;
    request->pFormats = nullptr;
    if (!drivers)
        return 0;
    const char* name = request->szName;
    const size_t length = strnlen(name, sizeof(request->szName));
    const bool pcm = FieldIs(request->szName, "PCM", 3);
    for (CLinkedNode* d = drivers->GetHead(); d; d = d->m_pNext) {
        auto* driver = static_cast<AcmDriverNode*>(d);
        if (pcm && !FieldIs(driver->m_Details.szShortName, "MS-PCM", 6))
            continue;
        for (CLinkedNode* t = driver->m_Tags.GetHead(); t; t = t->m_pNext) {
            auto* tag = static_cast<AcmFormatTagNode*>(t);
            if (FieldIs(tag->m_Details.szFormatTag, name, length)) {
                // Points into the driver list itself, so it is valid only while that list keeps
                // its nodes.
                request->pFormats = &tag->m_Formats;
                return 1;
            }
        }
        if (pcm)
            return 0; // only the first PCM driver counts
    }
    return 0;
}
