/*
 * Turns a text description into a set of mixer devices and answers the Windows mixer calls from
 * it. LoadText builds the devices, lines and controls, and commits them only when the whole text
 * is accepted. The call methods then turn a handle or device number into an index with DeviceOf,
 * look up lines and controls by id, and fill the caller's structures. SetControlDetails is the one
 * call that changes a control's value, and it posts a message to windows registered through Open.
 * The calls share the list of scripted failures and the log of recorded calls, so a test can steer
 * them beforehand and check them afterwards.
 */
#include "FakeMixer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The whole word must be a number: "12x" fails because strtol stops at the x. Base 0 takes the
// prefix into account, so "0x10" is 16 and "010" is 8. *value is left alone on failure.
bool ParseNumber(const std::string& word, long* value)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    const long v = strtol(word.c_str(), &end, 0);
    if (*end != '\0')
        return false;
    *value = v;
    return true;
}

// Names are tried first, then a plain number, so a constant without a name in the table can still
// be given. Negative numbers are refused because the result is unsigned.
bool ParseNamed(const std::string& word, const std::vector<std::pair<const char*, DWORD>>& names, DWORD* value)
{
    for (const auto& n : names) {
        if (word == n.first) {
            *value = n.second;
            return true;
        }
    }
    long v = 0;
    if (!ParseNumber(word, &v) || v < 0)
        return false;
    *value = static_cast<DWORD>(v);
    return true;
}

const std::vector<std::pair<const char*, DWORD>> kComponents = {
    {"speakers", MIXERLINE_COMPONENTTYPE_DST_SPEAKERS}, {"wavein", MIXERLINE_COMPONENTTYPE_DST_WAVEIN},
    {"line", MIXERLINE_COMPONENTTYPE_SRC_LINE},         {"waveout", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT},
    {"mic", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE},    {"cd", MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC},
};
const std::vector<std::pair<const char*, DWORD>> kTargets = {
    {"none", MIXERLINE_TARGETTYPE_UNDEFINED},
    {"waveout", MIXERLINE_TARGETTYPE_WAVEOUT},
    {"wavein", MIXERLINE_TARGETTYPE_WAVEIN},
    {"aux", MIXERLINE_TARGETTYPE_AUX},
};

// Takes what the earlier >> reads left on the line. Only leading blanks go: inner spaces belong to
// the name, and so do blanks between a name and a '#' comment.
std::string Rest(std::istringstream& in)
{
    std::string rest;
    std::getline(in, rest);
    const size_t first = rest.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : rest.substr(first);
}

// snprintf cuts a long name to size - 1 characters and still ends it with a zero. A 20 character
// name therefore keeps 15 characters in the 16 byte szShortName, but is whole in szName.
void CopyName(char* dst, size_t size, const std::string& src)
{
    snprintf(dst, size, "%s", src.c_str());
}

} // namespace

// Reads the file in one go and leaves the parsing to LoadText. If the file can't be opened, the
// devices loaded before stay in place.
bool CFakeMixer::LoadFile(const char* path, std::string* error)
{
    std::ifstream in(path);
    if (!in) {
        *error = std::string("cannot open ") + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return LoadText(text.str(), error);
}

// Works on local lists, so a bad statement leaves the loaded devices and failures as they were. A
// successful load replaces both, including failures added with Fail, so call Fail after loading.
// The call log and the open handles are not touched.
bool CFakeMixer::LoadText(const std::string& text, std::string* error)
{
    std::vector<Device> devices;
    std::vector<std::pair<std::string, int>> failures;
    std::istringstream lines(text);
    std::string raw;
    int number = 0;
    // Statements of a cut device, line or control are checked but not kept.
    bool deviceCut = false, lineCut = false;
    // Both point into the lines of the device being read. They must be set again whenever that
    // vector grows, since push_back may move its elements.
    Line* lastLine = nullptr;
    Line* lastDest = nullptr;
    // Returns false so that a caller can report and leave in one statement. The number counts from
    // 1 and includes blank and comment lines.
    auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, raw)) {
        ++number;
        // The comment goes before the words are split, so a name can't contain '#'.
        const size_t hash = raw.find('#');
        if (hash != std::string::npos)
            raw.erase(hash);
        std::istringstream in(raw);
        std::string word;
        if (!(in >> word))
            continue;
        if (word == "device") {
            std::string mid, pid, version;
            long m = 0, p = 0, v = 0;
            in >> mid >> pid >> version;
            // Maker and product end up in WORD fields, hence the limit of 0xFFFF. The version has
            // no range check.
            if (!ParseNumber(mid, &m) || !ParseNumber(pid, &p) || !ParseNumber(version, &v) || m < 0 || m > 0xFFFF ||
                p < 0 || p > 0xFFFF)
                return fail("device needs maker, product and driver version");
            const std::string name = Rest(in);
            if (name.empty())
                return fail("device without a name");
            // The list never shrinks while loading, so once the limit is reached this stays true
            // for the remaining devices of the text.
            deviceCut = devices.size() >= FAKE_MIXER_MAX_DEVICES;
            // A new device starts without lines. Without this reset, a control placed right after
            // it would be added to the previous device instead of being reported.
            lastLine = lastDest = nullptr;
            lineCut = false;
            if (deviceCut)
                continue;
            Device d;
            d.mid = static_cast<WORD>(m), d.pid = static_cast<WORD>(p), d.version = static_cast<DWORD>(v);
            d.name = name;
            devices.push_back(d);
        } else if (word == "dest" || word == "source") {
            if (devices.empty() && !deviceCut)
                return fail(word + " before any device");
            const bool dest = word == "dest";
            // When the device or the line is cut, a missing lastDest is expected and not an error
            // in the text.
            if (!dest && !lastDest && !lineCut && !deviceCut)
                return fail("source before any dest");
            Line l;
            l.destination = dest;
            std::string w;
            in >> w;
            if (!ParseNamed(w, kComponents, &l.component))
                return fail("unknown component '" + w + "'");
            // Only a source names its target. For a destination, Fill reports the device's own
            // maker and product instead.
            if (!dest) {
                std::string tt, tm, tp;
                long m = 0, p = 0;
                in >> tt >> tm >> tp;
                if (!ParseNamed(tt, kTargets, &l.targetType) || !ParseNumber(tm, &m) || !ParseNumber(tp, &p))
                    return fail("source needs target type, maker and product");
                l.targetMid = static_cast<DWORD>(m), l.targetPid = static_cast<DWORD>(p);
            }
            long channels = 0;
            in >> w;
            if (!ParseNumber(w, &channels) || channels < 1 || channels > 8)
                return fail("channels must be 1 to 8");
            l.channels = static_cast<DWORD>(channels);
            l.name = Rest(in);
            if (l.name.empty())
                return fail(word + " without a name");
            // Leaves only after the checks above, so a mistake in a cut device is still reported.
            if (deviceCut)
                continue;
            Device& d = devices.back();
            // As no line is removed, this stays true until the next device. That matters after a
            // cut dest: lastDest is then null, and a following source must leave here before
            // lastDest is used.
            lineCut = d.lines.size() >= FAKE_MIXER_MAX_LINES;
            if (lineCut) {
                lastLine = nullptr;
                if (dest)
                    lastDest = nullptr;
                continue;
            }
            if (dest) {
                l.destIndex = static_cast<DWORD>(d.destinations++);
                // The high word is the destination index and the low word 0xFFFF marks the
                // destination itself. Destination 1 gets 0x1FFFF and its third source gets
                // 0x10002. The line limit keeps source indexes far below 0xFFFF.
                l.lineId = (l.destIndex << 16) | 0xFFFF;
            } else {
                // lastDest points into d.lines: find its index again after push_back.
                l.destIndex = lastDest->destIndex;
                // The count of sources so far is also the next free index. Fill later reports the
                // same count as cConnections.
                l.sourceIndex = lastDest->connections++;
                l.lineId = (l.destIndex << 16) | l.sourceIndex;
            }
            const DWORD destIndex = l.destIndex;
            d.lines.push_back(l);
            lastLine = &d.lines.back();
            // For a dest this finds the line just added; for a source it finds the destination it
            // belongs to, at its possibly new address.
            for (Line& x : d.lines) {
                if (x.destination && x.destIndex == destIndex)
                    lastDest = &x;
            }
        } else if (word == "volume" || word == "mute" || word == "onoff" || word == "mux") {
            if (!lastLine && !deviceCut && !lineCut)
                return fail(word + " before any line");
            Control c;
            std::vector<long> numbers;
            std::string w;
            // Reads to the end of the line, so a stray word after the numbers is an error. The
            // statements below then only need to check how many numbers there are.
            while (in >> w) {
                long v = 0;
                if (!ParseNumber(w, &v))
                    return fail("'" + w + "' is not a number");
                numbers.push_back(v);
            }
            if (word == "volume") {
                // Requiring min >= 0 and both others >= min keeps all three non-negative, so the
                // casts to DWORD below don't change them.
                if (numbers.size() != 3 || numbers[0] < 0 || numbers[1] < numbers[0] || numbers[2] < numbers[0] ||
                    numbers[2] > numbers[1])
                    return fail("volume needs min <= value <= max");
                c.type = MIXERCONTROL_CONTROLTYPE_VOLUME;
                c.minimum = static_cast<DWORD>(numbers[0]), c.maximum = static_cast<DWORD>(numbers[1]);
                c.values = {static_cast<DWORD>(numbers[2])};
            } else if (word == "mux") {
                if (numbers.size() < 2)
                    return fail("mux needs a selection and at least one item");
                c.type = MIXERCONTROL_CONTROLTYPE_MUX;
                c.maximum = 1;
                const long selected = numbers[0];
                // The selection counts positions in the item list, not source indexes. With -1 no
                // item is selected and the values are all 0.
                if (selected < -1 || selected >= static_cast<long>(numbers.size() - 1))
                    return fail("mux selection out of range");
                for (size_t k = 1; k < numbers.size(); ++k) {
                    if (numbers[k] < 0)
                        return fail("mux item names no source of the last dest");
                    if (deviceCut || lineCut)
                        continue; // checked as far as it can be; not kept
                    // Compares with the sources read so far, so a mux has to come after the
                    // sources it names.
                    if (!lastDest || numbers[k] >= static_cast<long>(lastDest->connections))
                        return fail("mux item names no source of the last dest");
                    c.itemLines.push_back((lastDest->destIndex << 16) | static_cast<DWORD>(numbers[k]));
                    c.values.push_back(static_cast<long>(k - 1) == selected ? 1 : 0);
                }
            } else {
                if (numbers.size() != 1 || (numbers[0] != 0 && numbers[0] != 1))
                    return fail(word + " needs 0 or 1");
                c.type = word == "mute" ? MIXERCONTROL_CONTROLTYPE_MUTE : MIXERCONTROL_CONTROLTYPE_ONOFF;
                c.maximum = 1;
                c.values = {static_cast<DWORD>(numbers[0])};
            }
            // A multiplexer belongs to the destination whose sources it selects.
            Line* target = c.type == MIXERCONTROL_CONTROLTYPE_MUX ? lastDest : lastLine;
            // Controls over the limit are dropped silently, after their numbers were checked.
            if (deviceCut || lineCut || !target || target->controls.size() >= FAKE_MIXER_MAX_CONTROLS)
                continue;
            DWORD next = 1;
            for (const Line& x : devices.back().lines)
                next += static_cast<DWORD>(x.controls.size());
            c.id = next;
            target->controls.push_back(c);
        } else if (word == "fail") {
            // The call name is not checked against a list. It has to be spelled as the methods
            // below pass it to Fails, for example GetLineInfo; another word loads but matches
            // nothing.
            std::string call, dev;
            in >> call >> dev;
            // Stays -1 when no device is given, which Fails takes as every device.
            long device = -1;
            if (call.empty() || (!dev.empty() && !ParseNumber(dev, &device)))
                return fail("fail needs a call name and an optional device");
            failures.emplace_back(call, static_cast<int>(device));
        } else {
            return fail("unknown statement '" + word + "'");
        }
    }
    // Control ids stay unique when lines gained controls out of order.
    for (Device& d : devices) {
        // Numbers restart at 1 in each device, so an id means something only together with a
        // device. If a source's volume was read before the mux of its destination, they first got
        // 1 and 2; here the mux becomes 1, because its line comes first.
        DWORD id = 1;
        for (Line& l : d.lines)
            for (Control& c : l.controls)
                c.id = id++;
    }
    // Reached only when every statement was accepted.
    m_devices = devices;
    m_failures = failures;
    return true;
}

void CFakeMixer::Fail(const std::string& call, int device)
{
    m_failures.emplace_back(call, device);
}

// A match is not used up: the call keeps failing until ClearFailures or the next load. It also
// adds a record, so a failed Open of device 0 logs "Open 0" and then "Open 0 failed".
bool CFakeMixer::Fails(const std::string& call, int device)
{
    for (const auto& f : m_failures) {
        if (f.first == call && (f.second < 0 || f.second == device)) {
            Record(call + " " + std::to_string(device) + " failed");
            return true;
        }
    }
    return false;
}

// Compares the start of the text only, so "Open 1" also matches a record "Open 12". Add the
// following word where that matters.
bool CFakeMixer::Called(const std::string& prefix) const
{
    for (const std::string& c : m_calls) {
        if (c.compare(0, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}

// The name must match exactly. Lines are searched in file order, and a line of that name without a
// fitting control doesn't end the search, so a later line with the same name can still answer. For
// a mux, item is the position in its list.
long CFakeMixer::Value(int device, const std::string& lineName, DWORD type, size_t item) const
{
    if (device < 0 || device >= static_cast<int>(m_devices.size()))
        return -1;
    for (const Line& l : m_devices[device].lines) {
        if (l.name != lineName)
            continue;
        for (const Control& c : l.controls) {
            if (c.type == type && item < c.values.size())
                return static_cast<long>(c.values[item]);
        }
    }
    return -1;
}

// The top four bits of flags tell how to read obj: as a handle from Open, or as a plain device
// number. The result is an index into m_devices, or -1 when the handle is not open, the number is
// too high or the kind is another one.
int CFakeMixer::DeviceOf(HMIXEROBJ obj, DWORD flags) const
{
    const UINT_PTR v = reinterpret_cast<UINT_PTR>(obj);
    if ((flags & 0xF0000000) == MIXER_OBJECTF_HMIXER) {
        for (const Handle& h : m_handles) {
            if (reinterpret_cast<UINT_PTR>(h.handle) == v)
                return h.device;
        }
        return -1;
    }
    if ((flags & 0xF0000000) != MIXER_OBJECTF_MIXER)
        return -1; // wave and other device kinds are not simulated
    return v < m_devices.size() ? static_cast<int>(v) : -1;
}

// The device index must be valid already; callers get it from DeviceOf. The pointer leads into
// m_devices and must not be kept across a load.
CFakeMixer::Line* CFakeMixer::FindLine(int device, DWORD lineId)
{
    for (Line& l : m_devices[device].lines) {
        if (l.lineId == lineId)
            return &l;
    }
    return nullptr;
}

// *line is written only on a hit, so callers set it to null first and can test it afterwards.
CFakeMixer::Control* CFakeMixer::FindControl(int device, DWORD controlId, Line** line)
{
    for (Line& l : m_devices[device].lines) {
        for (Control& c : l.controls) {
            if (c.id == controlId) {
                if (line)
                    *line = &l;
                return &c;
            }
        }
    }
    return nullptr;
}

void CFakeMixer::Fill(const Device& d, const Line& l, MIXERLINEA* out) const
{
    // The caller's size is saved because the reset clears the whole structure. That reset also
    // wipes the query fields, so the caller must have finished matching before it calls this.
    const DWORD cb = out->cbStruct;
    *out = MIXERLINEA();
    out->cbStruct = cb;
    out->dwDestination = l.destIndex;
    out->dwSource = l.destination ? 0 : l.sourceIndex;
    out->dwLineID = l.lineId;
    out->fdwLine = MIXERLINE_LINEF_ACTIVE | (l.destination ? 0 : MIXERLINE_LINEF_SOURCE);
    out->dwComponentType = l.component;
    out->cChannels = l.channels;
    out->cConnections = l.destination ? l.connections : 0;
    out->cControls = static_cast<DWORD>(l.controls.size());
    CopyName(out->szShortName, sizeof(out->szShortName), l.name);
    CopyName(out->szName, sizeof(out->szName), l.name);
    out->Target.dwType = l.targetType;
    // A destination is the device's own output or input, so its target is the device; a source
    // reports the target from its statement.
    out->Target.wMid = static_cast<WORD>(l.destination ? d.mid : l.targetMid);
    out->Target.wPid = static_cast<WORD>(l.destination ? d.pid : l.targetPid);
    out->Target.vDriverVersion = d.version;
    CopyName(out->Target.szPname, sizeof(out->Target.szPname), d.name);
}

UINT CFakeMixer::GetNumDevs()
{
    Record("GetNumDevs");
    // Asks with device -1, so only a failure set for every device matches. The return type has no
    // error code, so a failure shows as no devices.
    if (Fails("GetNumDevs", -1))
        return 0;
    return static_cast<UINT>(m_devices.size());
}

MMRESULT CFakeMixer::GetDevCaps(UINT_PTR id, MIXERCAPSA* caps, UINT size)
{
    Record("GetDevCaps " + std::to_string(id));
    // A bad id or buffer is reported before a scripted failure is considered, so the failure
    // applies only to otherwise valid calls.
    if (id >= m_devices.size())
        return MMSYSERR_BADDEVICEID;
    if (!caps || size < sizeof(MIXERCAPSA))
        return MMSYSERR_INVALPARAM;
    if (Fails("GetDevCaps", static_cast<int>(id)))
        return MMSYSERR_ERROR;
    const Device& d = m_devices[id];
    *caps = MIXERCAPSA();
    caps->wMid = d.mid;
    caps->wPid = d.pid;
    caps->vDriverVersion = d.version;
    CopyName(caps->szPname, sizeof(caps->szPname), d.name);
    caps->cDestinations = static_cast<DWORD>(d.destinations);
    return MMSYSERR_NOERROR;
}

// Adds an entry to m_handles, which DeviceOf uses to find the device and SetControlDetails to find
// the windows. The same device can be opened several times, each time with its own handle.
MMRESULT CFakeMixer::Open(HMIXER* mixer, UINT id, DWORD_PTR callback, DWORD_PTR, DWORD flags)
{
    // The word window is logged for any nonzero callback, whatever flags says.
    Record("Open " + std::to_string(id) + (callback ? " window" : ""));
    if (!mixer)
        return MMSYSERR_INVALPARAM;
    *mixer = nullptr;
    if (id >= m_devices.size())
        return MMSYSERR_BADDEVICEID;
    if (Fails("Open", static_cast<int>(id)))
        return MMSYSERR_ERROR;
    Handle h;
    // Numbers only go up, so a closed handle isn't given out again and later calls with it are
    // refused.
    h.handle = reinterpret_cast<HMIXER>(m_nextHandle++);
    h.device = static_cast<int>(id);
    // Other callback kinds are accepted but get no messages, as their window stays null.
    h.window = (flags & CALLBACK_TYPEMASK) == CALLBACK_WINDOW ? reinterpret_cast<HWND>(callback) : nullptr;
    m_handles.push_back(h);
    *mixer = h.handle;
    return MMSYSERR_NOERROR;
}

MMRESULT CFakeMixer::Close(HMIXER mixer)
{
    // Logs the device rather than the handle, so the records don't depend on handle numbers.
    // Closing the same handle twice gives MMSYSERR_INVALHANDLE.
    for (size_t i = 0; i < m_handles.size(); ++i) {
        if (m_handles[i].handle == mixer) {
            Record("Close " + std::to_string(m_handles[i].device));
            m_handles.erase(m_handles.begin() + static_cast<long>(i));
            return MMSYSERR_NOERROR;
        }
    }
    Record("Close bad handle");
    return MMSYSERR_INVALHANDLE;
}

// The structure is both question and answer: the query flag decides which of its fields are read,
// and the matching line then overwrites it.
MMRESULT CFakeMixer::GetLineInfo(HMIXEROBJ obj, MIXERLINEA* line, DWORD flags)
{
    const int dev = DeviceOf(obj, flags);
    Record("GetLineInfo " + std::to_string(dev));
    if (dev < 0)
        return MMSYSERR_BADDEVICEID;
    if (!line || line->cbStruct < sizeof(MIXERLINEA))
        return MMSYSERR_INVALPARAM;
    if (Fails("GetLineInfo", dev))
        return MMSYSERR_ERROR;
    const Device& d = m_devices[dev];
    const DWORD query = flags & MIXER_GETLINEINFOF_QUERYMASK;
    for (const Line& l : d.lines) {
        bool match = false;
        switch (query) {
        case MIXER_GETLINEINFOF_DESTINATION: match = l.destination && l.destIndex == line->dwDestination; break;
        case MIXER_GETLINEINFOF_SOURCE:
            match = !l.destination && l.destIndex == line->dwDestination && l.sourceIndex == line->dwSource;
            break;
        case MIXER_GETLINEINFOF_LINEID: match = l.lineId == line->dwLineID; break;
        // Several lines can share a component type; the first in file order is returned.
        case MIXER_GETLINEINFOF_COMPONENTTYPE: match = l.component == line->dwComponentType; break;
        default: return MMSYSERR_INVALFLAG;
        }
        if (match) {
            Fill(d, l, line);
            return MMSYSERR_NOERROR;
        }
    }
    return MIXERR_INVALLINE;
}

// Collects the wanted controls first and writes the caller's array last, so a refused call leaves
// that array untouched.
MMRESULT CFakeMixer::GetLineControls(HMIXEROBJ obj, MIXERLINECONTROLSA* lc, DWORD flags)
{
    const int dev = DeviceOf(obj, flags);
    Record("GetLineControls " + std::to_string(dev));
    if (dev < 0)
        return MMSYSERR_BADDEVICEID;
    if (!lc || lc->cbmxctrl < sizeof(MIXERCONTROLA) || !lc->pamxctrl)
        return MMSYSERR_INVALPARAM;
    if (Fails("GetLineControls", dev))
        return MMSYSERR_ERROR;
    std::vector<const Control*> chosen;
    const DWORD query = flags & MIXER_GETLINECONTROLSF_QUERYMASK;
    // The control id is enough within a device; dwLineID isn't read here.
    if (query == MIXER_GETLINECONTROLSF_ONEBYID) {
        const Control* c = FindControl(dev, lc->dwControlID);
        if (!c)
            return MIXERR_INVALCONTROL;
        chosen.push_back(c);
    } else {
        const Line* l = FindLine(dev, lc->dwLineID);
        if (!l)
            return MIXERR_INVALLINE;
        for (const Control& c : l->controls) {
            if (query == MIXER_GETLINECONTROLSF_ALL ||
                (query == MIXER_GETLINECONTROLSF_ONEBYTYPE && c.type == lc->dwControlType))
                chosen.push_back(&c);
        }
        // The count must equal the line's number of controls, as GetLineInfo reports it in
        // cControls. This keeps the loop below inside the caller's array.
        if (query == MIXER_GETLINECONTROLSF_ALL && lc->cControls != l->controls.size())
            return MMSYSERR_INVALPARAM;
        if (query == MIXER_GETLINECONTROLSF_ONEBYTYPE) {
            if (chosen.empty())
                return MIXERR_INVALCONTROL;
            // Only the first control of the type is returned, since the caller has room for one.
            chosen.resize(1);
        }
    }
    for (size_t i = 0; i < chosen.size(); ++i) {
        const Control& c = *chosen[i];
        // Steps by the caller's cbmxctrl, which may be larger than the structure. The check at the
        // top refuses a smaller one, so entries don't overlap.
        MIXERCONTROLA& out =
            *reinterpret_cast<MIXERCONTROLA*>(reinterpret_cast<BYTE*>(lc->pamxctrl) + i * lc->cbmxctrl);
        out = MIXERCONTROLA();
        out.cbStruct = sizeof(out);
        out.dwControlID = c.id;
        out.dwControlType = c.type;
        out.fdwControl = MIXERCONTROL_CONTROLF_UNIFORM;
        // Callers have to pass this item count back as cMultipleItems when they read or set the
        // control.
        if (c.type == MIXERCONTROL_CONTROLTYPE_MUX) {
            out.fdwControl |= MIXERCONTROL_CONTROLF_MULTIPLE;
            out.cMultipleItems = static_cast<DWORD>(c.itemLines.size());
        }
        out.Bounds.dwMinimum = c.minimum;
        out.Bounds.dwMaximum = c.maximum;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT CFakeMixer::GetControlDetails(HMIXEROBJ obj, MIXERCONTROLDETAILS* details, DWORD flags)
{
    const int dev = DeviceOf(obj, flags);
    if (dev < 0 || !details) {
        Record("GetControlDetails bad");
        return dev < 0 ? MMSYSERR_BADDEVICEID : MMSYSERR_INVALPARAM;
    }
    Record("GetControlDetails " + std::to_string(dev) + " control " + std::to_string(details->dwControlID));
    if (Fails("GetControlDetails", dev))
        return MMSYSERR_ERROR;
    Line* line = nullptr;
    Control* c = FindControl(dev, details->dwControlID, &line);
    if (!c)
        return MIXERR_INVALCONTROL;
    // Zero stands for a plain control, which is what cMultipleItems must hold for it.
    const DWORD items = c->type == MIXERCONTROL_CONTROLTYPE_MUX ? static_cast<DWORD>(c->itemLines.size()) : 0;
    // The caller's buffer must cover what the control holds.
    if (details->cMultipleItems != items || (details->cChannels != 1 && details->cChannels != line->channels) ||
        !details->paDetails) {
        Record("GetControlDetails refused: items " + std::to_string(details->cMultipleItems));
        return MMSYSERR_INVALPARAM;
    }
    // One entry per channel and item: a mux of 3 items read for 2 channels fills 6 entries.
    const DWORD count = details->cChannels * (items ? items : 1);
    const DWORD query = flags & MIXER_GETCONTROLDETAILSF_QUERYMASK;
    if (query == MIXER_GETCONTROLDETAILSF_LISTTEXT) {
        if (!items || details->cbDetails < sizeof(MIXERCONTROLDETAILS_LISTTEXTA))
            return MMSYSERR_INVALPARAM;
        for (DWORD k = 0; k < count; ++k) {
            auto* t = reinterpret_cast<MIXERCONTROLDETAILS_LISTTEXTA*>(static_cast<BYTE*>(details->paDetails) +
                                                                       k * details->cbDetails);
            *t = MIXERCONTROLDETAILS_LISTTEXTA();
            // The items repeat for each channel. With 3 items, entry 4 is item 1 of the second
            // channel.
            t->dwParam1 = c->itemLines[k % items];
            const Line* src = FindLine(dev, t->dwParam1);
            CopyName(t->szName, sizeof(t->szName), src ? src->name : std::string());
        }
        return MMSYSERR_NOERROR;
    }
    if (query != MIXER_GETCONTROLDETAILSF_VALUE || details->cbDetails < sizeof(DWORD))
        return MMSYSERR_INVALPARAM;
    // A uniform control holds one value for all channels, so each channel gets the same one.
    for (DWORD k = 0; k < count; ++k)
        *reinterpret_cast<DWORD*>(static_cast<BYTE*>(details->paDetails) + k * details->cbDetails) =
            c->values[items ? k % items : 0];
    return MMSYSERR_NOERROR;
}

MMRESULT CFakeMixer::SetControlDetails(HMIXEROBJ obj, MIXERCONTROLDETAILS* details, DWORD flags)
{
    const int dev = DeviceOf(obj, flags);
    if (dev < 0 || !details) {
        Record("SetControlDetails bad");
        return dev < 0 ? MMSYSERR_BADDEVICEID : MMSYSERR_INVALPARAM;
    }
    Line* line = nullptr;
    Control* c = FindControl(dev, details->dwControlID, &line);
    // The text is started before the checks so that a refused call is logged with its line too. A
    // finished record reads like "SetControlDetails 0 Mic volume 500", or ends in "mux 0,1" for
    // two items.
    std::string text = "SetControlDetails " + std::to_string(dev) + " " + (line ? line->name : std::string("?")) + " ";
    if (c)
        text += c->type == MIXERCONTROL_CONTROLTYPE_VOLUME  ? "volume"
                : c->type == MIXERCONTROL_CONTROLTYPE_MUTE  ? "mute"
                : c->type == MIXERCONTROL_CONTROLTYPE_ONOFF ? "onoff"
                                                            : "mux";
    if (Fails("SetControlDetails", dev)) {
        Record(text + " failed");
        return MMSYSERR_ERROR;
    }
    if (!c) {
        Record(text + " no control");
        return MIXERR_INVALCONTROL;
    }
    const DWORD items = c->type == MIXERCONTROL_CONTROLTYPE_MUX ? static_cast<DWORD>(c->itemLines.size()) : 0;
    if (details->cMultipleItems != items || (details->cChannels != 1 && details->cChannels != line->channels) ||
        !details->paDetails || details->cbDetails < sizeof(DWORD)) {
        Record(text + " refused: items " + std::to_string(details->cMultipleItems));
        return MMSYSERR_INVALPARAM;
    }
    // Takes the first channel's entries only, also when the caller passes more channels, because
    // the controls are uniform.
    std::vector<DWORD> values(items ? items : 1);
    for (size_t k = 0; k < values.size(); ++k) {
        DWORD v =
            *reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(details->paDetails) + k * details->cbDetails);
        // Values out of range are clamped, not refused. For a mux, mute or onoff the maximum is 1,
        // so any nonzero value counts as 1.
        if (v > c->maximum)
            v = c->maximum;
        if (v < c->minimum)
            v = c->minimum;
        values[k] = v;
    }
    for (size_t k = 0; k < values.size(); ++k)
        text += (k ? "," : " ") + std::to_string(values[k]);
    Record(text);
    // An unchanged value succeeds without a message, so a window that sets the same value again in
    // reply doesn't start another round. The call has been logged by then.
    if (values == c->values)
        return MMSYSERR_NOERROR;
    c->values = values;
    // Goes to each window that has this device open, including the one whose handle made the
    // change. The message is posted, so it is handled after this call, when the window's thread
    // next takes messages.
    for (const Handle& h : m_handles) {
        if (h.device == dev && h.window)
            PostMessageA(h.window, MM_MIXM_CONTROL_CHANGE, reinterpret_cast<WPARAM>(h.handle), c->id);
    }
    return MMSYSERR_NOERROR;
}
