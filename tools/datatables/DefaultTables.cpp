/*
 * Builds the bytes of the default satellite, DVB-T, language and card table files and hands them
 * back in the caller's vectors. The satellite and DVB-T parts fill records from lists in the code
 * and leave the file layout to the table classes' BuildFile. The language part is a line parser
 * that holds one section at a time and writes it out when the next section or the end of the
 * source comes. The card part derives one channel file per distinct country code. The builders
 * share no state, so they can be called in any order.
 */
#include "DefaultTables.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "CardTables.h"
#include "CountryTable.h"
#include "DVBTTable.h"
#include "FrequencyTables.h"

namespace tvx {

namespace {
// BDA values: polarisation 1 horizontal, 2 vertical; FEC rates 1 (1/2), 2
// (2/3), 3 (3/4); modulation 20 QPSK.
enum {
    H = 1,
    V = 2
};
// Takes MHz and stores kHz, while the symbol rate goes in unchanged: TP(10744, H, 22000, 3) gives
// Frequency 10744000 and SymbolRate 22000. Fields not set here stay zero.
TransponderRecord TP(int mhz, int polarisation, int symbolRate, int fec)
{
    TransponderRecord t{};
    t.Frequency = mhz * 1000;
    t.Polarisation = polarisation;
    t.InnerFEC = fec;
    t.SymbolRate = symbolRate;
    t.Modulation = 20;
    return t;
}

// DVB-T channels on the usual rasters: UHF 470-862 MHz in 8 MHz steps
// (channel 21 at 474 MHz), VHF band III in 7 MHz steps (channel 5 at 177.5 MHz).
DVBTFrequencyEntry Entry(int khz, int bandwidth, const char* label)
{
    DVBTFrequencyEntry e{};
    // snprintf cuts a label that is too long for the record and still ends it with a zero.
    snprintf(e.Label, sizeof(e.Label), "%s", label);
    e.Frequency = khz;
    e.BandWidth = static_cast<uint16_t>(bandwidth);
    return e;
}
// Both channel bounds are included. Each frequency is counted from channel 21, in kHz, with the
// bandwidth as the step: at the defaults channel 60 is 474000 + 39 * 8 * 1000 = 786000. A raster
// that starts higher still has to pass the frequency channel 21 would have on it.
void AddUhf(DVBTArea& a, int first, int last, int bandwidth = 8, int channel21 = 474000)
{
    char label[32];
    for (int ch = first; ch <= last; ++ch) {
        snprintf(label, sizeof(label), "CH%d", ch);
        a.Entries.push_back(Entry(channel21 + (ch - 21) * bandwidth * 1000, bandwidth, label));
    }
}
// The same scheme counted from channel 5 with a fixed 7 MHz step: channel 12 is 177500 + 7 * 7000
// = 226500 kHz.
void AddVhf(DVBTArea& a, int first, int last)
{
    char label[32];
    for (int ch = first; ch <= last; ++ch) {
        snprintf(label, sizeof(label), "CH%d", ch);
        a.Entries.push_back(Entry(177500 + (ch - 5) * 7000, 7, label));
    }
}
DVBTCountry Country(int code, const char* name)
{
    DVBTCountry c{};
    c.Record.CountryCode = code;
    snprintf(c.Record.Name, sizeof(c.Record.Name), "%s", name);
    return c;
}
DVBTArea Area(const char* name)
{
    DVBTArea a{};
    snprintf(a.Record.Name, sizeof(a.Record.Name), "%s", name);
    return a;
}
} // namespace

void BuildDefaultSatelliteFile(std::vector<uint8_t>& out)
{
    const std::vector<CSatelliteTable::SatelliteSource> sats = {
        {"Astra 19.2E",
         {TP(10744, H, 22000, 3), TP(10773, H, 22000, 3), TP(10832, H, 22000, 3), TP(11362, H, 22000, 2),
          TP(11494, H, 22000, 2), TP(11836, H, 27500, 3), TP(11954, H, 27500, 3), TP(12188, H, 27500, 3),
          TP(12480, V, 27500, 3)}},
        {"Hot Bird 13.0E",
         {TP(10719, V, 27500, 3), TP(11034, V, 27500, 3), TP(11200, V, 27500, 3), TP(11554, H, 27500, 3),
          TP(11747, H, 27500, 3), TP(12380, V, 27500, 3)}},
        {"Astra 28.2E",
         {TP(10847, V, 23000, 2), TP(11222, H, 27500, 2), TP(11426, H, 27500, 2), TP(11778, V, 27500, 2),
          TP(12207, V, 27500, 2)}},
        {"Thor 0.8W", {TP(10872, V, 24500, 3), TP(11216, V, 24500, 3), TP(11325, H, 24500, 3), TP(12284, V, 28000, 3)}},
        {"Hispasat 30.0W", {TP(10920, H, 27500, 3), TP(11611, V, 27500, 3), TP(12052, V, 27500, 3)}},
        {"Turksat 42.0E", {TP(10962, V, 16666, 3), TP(11054, H, 30000, 2), TP(11958, V, 27500, 2)}},
    };
    CSatelliteTable::BuildFile(sats, out);
}

void BuildDefaultDVBTFile(std::vector<uint8_t>& out)
{
    std::vector<DVBTCountry> countries;
    // Both lambdas append to countries, so the order of the calls below is the order of the
    // records handed to BuildFile.
    auto uhfOnly = [&](int code, const char* name, int last) {
        DVBTCountry c = Country(code, name);
        DVBTArea a = Area("All areas");
        AddUhf(a, 21, last);
        c.Areas.push_back(a);
        countries.push_back(c);
    };
    auto vhfAndUhf = [&](int code, const char* name, int last) {
        DVBTCountry c = Country(code, name);
        DVBTArea a = Area("All areas");
        AddVhf(a, 5, 12);
        AddUhf(a, 21, last);
        c.Areas.push_back(a);
        countries.push_back(c);
    };
    vhfAndUhf(49, "Germany", 60);
    uhfOnly(44, "United Kingdom", 60);
    uhfOnly(33, "France", 60);
    vhfAndUhf(39, "Italy", 60);
    uhfOnly(34, "Spain", 60);
    uhfOnly(31, "Netherlands", 60);
    vhfAndUhf(43, "Austria", 60);
    vhfAndUhf(41, "Switzerland", 60);
    uhfOnly(358, "Finland", 60);
    uhfOnly(48, "Poland", 60);
    {
        // Two areas here, since the UHF channels use 7 MHz steps and a base of their own. The last
        // one, channel 51, comes to 480500 + 30 * 7000 = 690500 kHz.
        DVBTCountry c = Country(61, "Australia");
        DVBTArea vhf = Area("VHF");
        AddVhf(vhf, 6, 12);
        DVBTArea uhf = Area("UHF");
        AddUhf(uhf, 28, 51, 7, 480500); // channel 28 at 529.5 MHz
        c.Areas.push_back(vhf);
        c.Areas.push_back(uhf);
        countries.push_back(c);
    }
    {
        DVBTCountry c = Country(886, "Taiwan");
        DVBTArea a = Area("All areas");
        // The base works out at 515000 kHz, a reference point only, as the list starts at channel
        // 24. Channel 36 is 515000 + 15 * 6000 = 605000 kHz.
        AddUhf(a, 24, 36, 6, 533000 - 3 * 6000); // channel 24 at 533 MHz
        c.Areas.push_back(a);
        countries.push_back(c);
    }
    CDVBTTable::BuildFile(countries, out);
}

// Stops at the first bad line. `out` is assigned only after the whole source has passed, so a
// failure leaves the caller's bytes as they were; `error` may be null and is written only on
// failure.
bool BuildLanguageFile(const std::string& source, std::vector<uint8_t>& out, std::string* error)
{
    constexpr int kLastEntry = 511;
    std::string text;
    // Indexed by text number, so it has kLastEntry + 1 elements and element 0 stays unused.
    std::vector<std::string> section; // texts 1..511 of the open section
    bool open = false;
    const auto fail = [error](int line, const std::string& why) {
        if (error)
            *error = "line " + std::to_string(line) + ": " + why;
        return false;
    };
    // Writes all 511 entries of the open section, given or not. Before the first header there is
    // nothing to write, and section is still empty then, so the early return also prevents an
    // index out of range.
    const auto flush = [&] {
        if (!open)
            return;
        for (int n = 1; n <= kLastEntry; ++n)
            text += "STR_" + std::to_string(n) + "=" + section[n] + "\r\n";
    };
    size_t pos = 0;
    // Every line counts, blank ones and '#' notes included, so the reported number matches the
    // source. After a final line break pos equals the size, and no extra empty line is parsed.
    for (int line = 1; pos < source.size(); ++line) {
        size_t end = source.find('\n', pos);
        if (end == std::string::npos)
            end = source.size();
        std::string l = source.substr(pos, end - pos);
        pos = end + 1;
        // Must come before the character check, which would refuse the CR of a CR LF source.
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        // Runs before the kinds of line are told apart, so a tab or an accented letter fails in a
        // '#' note as well.
        for (char c : l)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
                return fail(line, "a character outside printable ASCII");
        if (l.empty() || l[0] == '#')
            continue;
        if (l[0] == ';') {
            // Written at once, while the section's texts wait for flush: a ';' line inside a
            // section comes out between its header and its STR_1.
            text += l + "\r\n";
            continue;
        }
        if (l[0] == '[') {
            if (l.size() < 3 || l.back() != ']')
                return fail(line, "a section name must be [Name]");
            // The previous section has to be written before the new header is added and the texts
            // are cleared.
            flush();
            text += l + "\r\n";
            section.assign(kLastEntry + 1, std::string());
            open = true;
            continue;
        }
        // The first '=' splits the line, so the text may contain more of them. Only digits may
        // stand before it, at most three, which keeps stoi from throwing or overflowing.
        const size_t eq = l.find('=');
        if (eq == std::string::npos || eq == 0 || eq > 3 || l.find_first_not_of("0123456789") != eq)
            return fail(line, "expected n=text");
        const int n = std::stoi(l.substr(0, eq));
        if (!open)
            return fail(line, "a text before the first section");
        if (n < 1 || n > kLastEntry)
            return fail(line, "text number outside 1.." + std::to_string(kLastEntry));
        // An empty string means "not given yet". That holds because the next check refuses empty
        // texts.
        if (!section[n].empty())
            return fail(line, "text " + std::to_string(n) + " given twice");
        if (eq + 1 == l.size())
            return fail(line, "an empty text is left out, not given");
        section[n] = l.substr(eq + 1);
    }
    // No header follows the last section, so it is written here.
    flush();
    out.assign(text.begin(), text.end());
    return true;
}

void BuildCardTableFiles(std::vector<TableFile>& out)
{
    out.clear();
    out.push_back({"table/tuner.tsf", BuildTunerTable(DefaultTunerRecords())});
    std::set<int32_t> codes;
    for (int i = 0; i < g_nAnalogCountries; ++i) {
        // Several countries can share a code, but the file is named by code alone. The set lets
        // the first one through and skips the rest, so no path appears twice.
        const AnalogCountry& c = g_AnalogCountries[i];
        if (!codes.insert(c.code).second)
            continue;
        ChannelFreqList antenna, cable;
        ChannelPlanFor(c.standard, &antenna, &cable);
        out.push_back({"table/" + std::to_string(c.code) + ".ccf", BuildChannelFreqFile(antenna, cable)});
    }
}

} // namespace tvx
