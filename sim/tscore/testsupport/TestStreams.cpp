/*
 * Locates the test streams, loads one whole into memory and parses the text manifest beside it.
 * ReadManifest goes line by line and lets the first word choose the record type; Field then picks
 * out the key=value parts and Ints splits number lists. Lines with another first word land in
 * `values`, where Manifest::Int looks them up. Numbers go through std::stoi and std::stoll, so a
 * record without a required number ends in an exception, not a default.
 */
#include "TestStreams.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace tvx::ts::test {

std::string StreamPath(const std::string& name)
{
    std::string dir = TVX_TESTSTREAM_DIR;
#ifdef _WIN32
    // A relative path or one with a drive letter stays as it is.
    if (!dir.empty() && dir[0] == '/')
        dir = "Z:" + dir; // the build host's root under Wine
#endif
    return dir + "/" + name + ".ts";
}

std::vector<uint8_t> ReadStream(const std::string& name)
{
    // Binary mode stops Windows from changing line-end bytes or ending at 0x1A. A file that cannot
    // be opened gives an empty vector.
    std::ifstream in(StreamPath(name), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

static std::string Field(const std::string& line, const std::string& key)
{
    // The space in front keeps a short key from matching the end of a longer one: " id=" is not
    // found in " sid=5".
    std::string k = " " + key + "=";
    size_t p = line.find(k);
    if (p == std::string::npos)
        return "";
    p += k.size();
    size_t e = line.find(' ', p);
    std::string v = line.substr(p, e == std::string::npos ? std::string::npos : e - p);
    // Values end at the first space, so the manifest writes spaces as underscores: name=News_One
    // comes back as "News One".
    for (char& c : v)
        if (c == '_')
            c = ' ';
    return v;
}

// Empty items are skipped, so "" gives an empty list and "601,,602" gives two numbers.
static std::vector<int> Ints(const std::string& s)
{
    std::vector<int> v;
    std::stringstream ss(s);
    std::string t;
    while (std::getline(ss, t, ','))
        if (!t.empty())
            v.push_back(std::stoi(t));
    return v;
}

// A missing key gives -1; a value that is present but not a number throws.
int Manifest::Int(const std::string& key) const
{
    auto it = values.find(key);
    return it == values.end() ? -1 : std::stoi(it->second);
}

Manifest ReadManifest(const std::string& name)
{
    Manifest m;
    std::ifstream in(StreamPath(name) + ".manifest");
    std::string line;
    while (std::getline(in, line)) {
        std::string head = line.substr(0, line.find(' '));
        if (head == "service") {
            Manifest::Service s;
            // Position 8 is just past "service ". std::stoi stops at the next space, so the rest
            // of the line does no harm.
            s.sid = std::stoi(line.substr(8));
            s.pmt = std::stoi(Field(line, "pmt"));
            s.pcr = std::stoi(Field(line, "pcr"));
            s.video = std::stoi(Field(line, "video"));
            s.teletext = std::stoi(Field(line, "teletext"));
            s.subtitle = std::stoi(Field(line, "subtitle"));
            s.type = std::stoi(Field(line, "type"));
            s.audio = Ints(Field(line, "audio"));
            std::stringstream ls(Field(line, "langs"));
            // Unlike Ints, this keeps empty items between commas, so later languages hold their
            // position in the list.
            std::string l;
            while (std::getline(ls, l, ','))
                s.langs.push_back(l);
            s.name = Field(line, "name");
            s.provider = Field(line, "provider");
            m.services.push_back(s);
        } else if (head == "event") {
            Manifest::Event e;
            e.sid = std::stoi(line.substr(6));
            e.id = std::stoi(Field(line, "id"));
            e.start = std::stoll(Field(line, "start"));
            e.duration = std::stoi(Field(line, "duration"));
            e.lang = Field(line, "lang");
            e.name = Field(line, "name");
            e.text = Field(line, "text");
            m.events.push_back(e);
        } else if (head == "stream") {
            // The keyword is cut off and a space put back, because Field needs one before the
            // first key too.
            line = " " + line.substr(7);
            m.streams.push_back({std::stoi(Field(line, "pid")), Field(line, "kind"), std::stoi(Field(line, "units")),
                                 std::stoll(Field(line, "first_pts")), std::stoi(Field(line, "step"))});
        } else if (head == "dropped") {
            line = " " + line.substr(8);
            m.dropped.emplace_back(std::stoi(Field(line, "pid")), std::stoi(Field(line, "index")));
        } else if (!head.empty()) {
            // The value is the whole rest of the line, spaces included, and a repeated key
            // replaces the earlier value. Blank lines have an empty head and are skipped.
            m.values[head] = line.size() > head.size() ? line.substr(head.size() + 1) : "";
        }
    }
    return m;
}

} // namespace tvx::ts::test
