/*
 * Turns the drive list text into DriveSpec records and answers capacity and rewritability
 * questions by disc type. ParseDrives cuts the text into lines and passes those with content to
 * ParseLine, which splits them at the bars and range-checks numeric fields through Number. One bad
 * field rejects its whole line, but later lines are still read. No state is kept between calls.
 */
#include "BurnDrives.h"

#include <cerrno>
#include <cstdlib>

namespace tvx::burn {

namespace {
std::string Trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return std::string();
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Signs are refused because strtoull accepts a minus and wraps the value round. Base 0 also reads
// hex and octal, so "010" is 8. out changes only on success.
bool Number(const std::string& s, uint64_t max, uint64_t& out)
{
    if (s.empty() || s[0] == '-' || s[0] == '+')
        return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = strtoull(s.c_str(), &end, 0);
    if (errno || !end || *end || v > max)
        return false;
    out = v;
    return true;
}

bool ParseLine(const std::string& line, DriveSpec& d)
{
    std::vector<std::string> f;
    size_t at = 0;
    while (true) {
        size_t bar = line.find('|', at);
        f.push_back(Trim(line.substr(at, bar == std::string::npos ? std::string::npos : bar - at)));
        if (bar == std::string::npos)
            break;
        at = bar + 1;
    }
    if (f.size() != 6 && f.size() != 7)
        return false;
    // A closing bar adds an empty seventh field, which Number refuses. On failure d may be half
    // filled, so the caller must discard it.
    if (f[0].empty() || f[0].size() > kMaxName)
        return false;
    d.name = f[0];
    uint64_t v = 0;
    if (!Number(f[1], 0xFFFFFFFFu, v))
        return false;
    d.caps = uint32_t(v);
    if (!Number(f[2], 7, v))
        return false;
    d.discType = int(v);
    if (f[3] == "blank")
        d.state = DiscState::Blank;
    else if (f[3] == "open")
        d.state = DiscState::Open;
    else if (f[3] == "closed")
        d.state = DiscState::Closed;
    else
        return false;
    if (!Number(f[4], 0x7FFFFFFF, v))
        return false;
    d.freeBlocks = uint32_t(v);
    if (!Number(f[5], 65536, v) || v < 512)
        return false;
    d.blockSize = uint32_t(v);
    d.failAtPercent = -1;
    if (f.size() == 7) {
        if (!Number(f[6], 100, v))
            return false;
        d.failAtPercent = int(v);
    }
    return true;
}
} // namespace

DriveList ParseDrives(const std::string& text)
{
    DriveList out;
    size_t at = 0;
    while (at <= text.size()) {
        size_t nl = text.find('\n', at);
        std::string line = Trim(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
        at = nl == std::string::npos ? text.size() + 1 : nl + 1;
        if (line.empty() || line[0] == '#')
            continue;
        DriveSpec d;
        // Once kMaxDrives is reached, even well-formed lines count as skipped.
        if (out.drives.size() < kMaxDrives && ParseLine(line, d))
            out.drives.push_back(d);
        else
            ++out.skippedLines;
    }
    return out;
}

// Counts 2048-byte blocks, whatever the drive's own blockSize: 2295104 * 2048 is 4,700,372,992
// bytes.
uint32_t DiscCapacity(int discType)
{
    switch (discType) {
    case 1:
    case 2: return 359846; // 700 MB
    case 3:
    case 4:
    case 5:
    case 6:
    case 7: return 2295104; // 4.7 GB
    default: return 0;
    }
}

bool IsRewritable(int discType)
{
    return discType == 2 || discType == 4 || discType == 6 || discType == 7;
}

} // namespace tvx::burn
