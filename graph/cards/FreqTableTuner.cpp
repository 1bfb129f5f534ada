/*
 * Reads and writes the channel-frequency format and tunes a chip to a channel's carrier from it.
 * LoadTable parses a file and copies both lists into arrays; TuneChannel looks the frequency up
 * there and sets the chip, and the two public ways to set a channel add their own reading of the
 * tune status. A table must be loaded before tuning. The tuner owns the file object and arrays but
 * does not delete the chip.
 */
#include "FreqTableTuner.h"

#include <cmath>
#include <cstring>

#include "TunerChip.h"
#include "TunerTable.h"

namespace {

// Assembles a little-endian value. Bytes past the end count as zero, so a short file gives zeros
// instead of an overread.
uint64_t Get(const uint8_t* bytes, size_t size, size_t offset, int width)
{
    uint64_t v = 0;
    for (int i = 0; i < width; ++i)
        if (offset + i < size)
            v |= static_cast<uint64_t>(bytes[offset + i]) << (8 * i);
    return v;
}

void Put(std::vector<uint8_t>* out, uint64_t v, int width)
{
    for (int i = 0; i < width; ++i)
        out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

} // namespace

bool CChannelFreqFile::Parse(const uint8_t* bytes, size_t size)
{
    if (!bytes)
        size = 0;
    // Cleared first, so a failed parse leaves two empty lists and not the previous table. New
    // lists are moved in only when both are complete.
    for (ChannelFreqList& l : m_lists)
        l = ChannelFreqList{};
    ChannelFreqList lists[2];
    for (int i = 0; i < 2; ++i) {
        // The antenna pair sits at bytes 12 and 14, the cable pair at 16 and 18.
        lists[i].count = static_cast<uint16_t>(Get(bytes, size, 12 + 4 * i, 2));
        lists[i].lowest = static_cast<uint16_t>(Get(bytes, size, 14 + 4 * i, 2));
        if (!lists[i].count)
            return false;
    }
    size_t at = kChannelFreqHead;
    for (int i = 0; i < 2; ++i) {
        lists[i].mhz.resize(lists[i].count);
        for (double& d : lists[i].mhz) {
            const uint64_t bits = Get(bytes, size, at, 8);
            memcpy(&d, &bits, sizeof d);
            at += 8;
        }
        at += 4; // separator
    }
    m_lists[0] = std::move(lists[0]);
    m_lists[1] = std::move(lists[1]);
    return true;
}

bool CChannelFreqFile::Load(const char* path)
{
    std::vector<uint8_t> bytes;
    // Two full lists of 65535 channels at most.
    const size_t most = kChannelFreqHead + 2 * (8 * 65535 + 4);
    return ReadSmallFile(path, most, &bytes) && Parse(bytes.data(), bytes.size());
}

std::vector<uint8_t> BuildChannelFreqFile(const ChannelFreqList& antenna, const ChannelFreqList& cable)
{
    std::vector<uint8_t> out;
    Put(&out, 0xCB00, 2);
    Put(&out, 0, 2);
    out.insert(out.end(), {'C', 'H', 'F', 'Q'});
    Put(&out, 0, 4);
    for (const ChannelFreqList* l : {&antenna, &cable}) {
        Put(&out, l->count, 2);
        Put(&out, l->lowest, 2);
    }
    for (const ChannelFreqList* l : {&antenna, &cable}) {
        // The count decides how many entries are written; those beyond mhz are zero, so the data
        // matches the header.
        for (size_t i = 0; i < l->count; ++i) {
            uint64_t bits = 0;
            if (i < l->mhz.size())
                memcpy(&bits, &l->mhz[i], sizeof bits);
            Put(&out, bits, 8);
        }
        Put(&out, 0, 4);
    }
    return out;
}

CFreqTableTuner::CFreqTableTuner(CTunerChip* chip) : m_pChip(chip) {}

CFreqTableTuner::~CFreqTableTuner()
{
    delete[] m_pList[0];
    delete[] m_pList[1];
    delete m_pFile;
}

int CFreqTableTuner::LoadTable(const char* path)
{
    // The old table goes before the new one is read, so a failed load leaves nothing to tune from.
    delete m_pFile;
    m_pFile = nullptr;
    for (int i = 0; i < 2; ++i) {
        delete[] m_pList[i];
        m_pList[i] = nullptr;
        m_nCount[i] = 0;
    }
    CChannelFreqFile* file = new CChannelFreqFile;
    if (!file->Load(path)) {
        delete file;
        return 0;
    }
    m_pFile = file;
    for (int i = 0; i < 2; ++i) {
        const ChannelFreqList& l = file->List(i);
        m_pList[i] = new double[l.count];
        for (size_t k = 0; k < l.count; ++k)
            m_pList[i][k] = l.mhz[k];
        m_nCount[i] = l.count;
    }
    return 1;
}

int CFreqTableTuner::GetChannelRange(int* lowest, int* highest) const
{
    if ((!lowest && !highest) || !m_pFile)
        return 0;
    const ChannelFreqList& l = m_pFile->List(m_nSelector);
    if (lowest)
        *lowest = l.lowest;
    if (highest)
        *highest = l.count;
    return 1;
}

bool CFreqTableTuner::TuneChannel(int n)
{
    const int list = m_nSelector ? 1 : 0;
    if (!m_pChip || n < 1 || !m_nCount[0] || !m_nCount[1] || n > m_nCount[list])
        return false;
    const double mhz = m_pList[list][n - 1];
    // A damaged entry fails only its own channel.
    if (!std::isfinite(mhz) || mhz <= 0 || mhz > 2147.0)
        return false;
    if (!m_pChip->SetFrequency(mhz))
        return false;
    m_nChannel = n;
    // The 2147.0 limit above keeps this within an int: 2,147,000,000 is below 2,147,483,647.
    m_nFrequencyHz = static_cast<int>(mhz * 1000000.0);
    return true;
}

int CFreqTableTuner::SetChannel(int n)
{
    if (!TuneChannel(n))
        return 0;
    // Only the low byte counts, and 1 to 3 is success.
    const int status = m_pChip->GetTuneStatus() & 0xFF;
    return status >= 1 && status <= 3 ? 1 : 0;
}

int CFreqTableTuner::SetChannelWithAfc(int n)
{
    if (!TuneChannel(n))
        return 0;
    const int status = m_pChip->GetTuneStatus() & 0xFF;
    // Status 1 moves the frequency down a step and 3 moves it up. Any other status gets no
    // correction and still returns 1, where SetChannel may return 0.
    const int correction = status == 1 ? -kAfcStepHz : status == 3 ? kAfcStepHz : 0;
    if (!correction)
        return 1;
    const int hz = m_nFrequencyHz + correction;
    // The new frequency is recorded only if the chip took it.
    if (hz != 0 && m_pChip->SetFrequencyHz(hz))
        m_nFrequencyHz = hz;
    return 1;
}
