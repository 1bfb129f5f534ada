/*
 * Gives the filters of one card, across the processes of a session, a common bus state: a
 * memory-mapped file and a mutex, both named from a hash of the card's key. Open maps the file and
 * keeps its content if the header fits; otherwise, and on Reset, Initialise fills it from a bus
 * text file and the current reception table's standard. That table is cached per process and read
 * again when its path or write time changes. The same key also yields the medium GUID, used by
 * both the live pins and the FilterData bytes.
 */
#include "SimCardShared.h"

#include <dshow.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "SimFilterSupport.h"
#include "SimTextFile.h"

namespace {

// n counts the terminator: "pci" gives 4 and a string of 3. An empty or unconvertible input gives
// an empty string without the second call.
std::wstring Widen(const std::string& s)
{
    const int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1)
        MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], n);
    return w;
}

// The folder of the module this code is in (the library, or the tool).
std::wstring ModuleFolder()
{
    HMODULE self = nullptr;
    wchar_t path[MAX_PATH];
    // Looked up by the address of this function, so a DLL finds its own folder and not that of the
    // host program. The reference count is left alone, so nothing has to be freed.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ModuleFolder), &self))
        return L"";
    const DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return L"";
    std::wstring folder(path, n);
    const size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"" : folder.substr(0, slash);
}

// The result names the mutex and the state file, so processes share a card's bus only while they
// compute it alike.
uint32_t Fnv(const std::string& s)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : s)
        h = (h ^ c) * 16777619u;
    return h;
}

// Guards the cached table, its message, path and time, which change together.
std::mutex g_receptionLock;
std::shared_ptr<const SimReception> g_reception;
std::string g_receptionProblem, g_receptionPath;
FILETIME g_receptionTime{};

} // namespace

std::wstring SimCardSetting(const wchar_t* name)
{
    return SimReadSetting(TVX_SIM_CARDS_SETTINGS_KEY, name);
}

bool SimCardSetSetting(const wchar_t* name, const std::wstring& value)
{
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, TVX_SIM_CARDS_SETTINGS_KEY, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const LONG rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

bool SimCardDeleteSetting(const wchar_t* name)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, TVX_SIM_CARDS_SETTINGS_KEY, 0, KEY_WRITE, &key) != ERROR_SUCCESS)
        return true;
    const LONG rc = RegDeleteValueW(key, name);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

std::shared_ptr<const SimReception> SimCurrentReception(std::string* problem)
{
    std::wstring path = SimCardSetting(L"Reception");
    if (path.empty())
        path = ModuleFolder() + L"\\sim\\cards\\reception.txt";
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // For a missing file the time stays zero, so the empty table is cached too, and the file is
    // read once it appears with a real time.
    const bool exists = GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != 0;
    std::lock_guard<std::mutex> lock(g_receptionLock);
    const std::string narrow = SimNarrow(path);
    if (!g_reception || narrow != g_receptionPath || CompareFileTime(&data.ftLastWriteTime, &g_receptionTime) != 0) {
        // A new table is filled, not the published one, because callers may still hold that
        // through their shared_ptr.
        auto table = std::make_shared<SimReception>();
        g_receptionProblem.clear();
        if (!exists || !LoadSimReception(narrow, table.get(), &g_receptionProblem)) {
            if (g_receptionProblem.empty())
                g_receptionProblem = "cannot read " + narrow;
            // Drops whatever a failed read left behind; the caller gets a default table, not null,
            // and the reason in problem.
            table = std::make_shared<SimReception>();
        }
        g_reception = table;
        g_receptionPath = narrow;
        g_receptionTime = data.ftLastWriteTime;
    }
    if (problem)
        *problem = g_receptionProblem;
    return g_reception;
}

int64_t CSimCardShared::LocalSeconds()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    return SimDaysFromCivil(t.wYear, t.wMonth, t.wDay) * 86400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
}

CSimCardShared::~CSimCardShared()
{
    Close();
}

// Every field returns to its empty value, so Close can run again from Open or the destructor
// without closing a handle twice.
void CSimCardShared::Close()
{
    if (m_state)
        UnmapViewOfFile(m_state);
    m_state = nullptr;
    if (m_mapping)
        CloseHandle(m_mapping);
    m_mapping = nullptr;
    if (m_file != INVALID_HANDLE_VALUE)
        CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    if (m_mutex)
        CloseHandle(m_mutex);
    m_mutex = nullptr;
}

bool CSimCardShared::Open(const SimCardIdentity& card, std::string* error, const wchar_t* busFiles)
{
    Close();
    if (!card.family) {
        if (error)
            *error = "no card family";
        return false;
    }
    m_card = card;
    m_busFiles = busFiles ? busFiles : L"";
    char tag[16];
    snprintf(tag, sizeof tag, "%08lx", static_cast<unsigned long>(Fnv(card.key)));
    m_mutex = CreateMutexW(nullptr, FALSE, (L"Local\\TelvixSimCardBus-" + Widen(tag)).c_str());
    std::wstring folder = SimCardSetting(L"BusState");
    if (folder.empty()) {
        wchar_t temp[MAX_PATH];
        const DWORD n = GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp, n > 0 && n < MAX_PATH ? n : 0) + L"TelvixSimCards";
    }
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring path = folder + L"\\" + Widen(card.family->keyword) + L"-" + Widen(tag) + L".bus";
    if (!m_mutex) {
        if (error)
            *error = "cannot create the card's mutex";
        return false;
    }
    // Taken before the file is opened, so two processes opening the same card cannot both find a
    // new file and fill it at once.
    Lock lock(m_mutex);
    m_file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_file == INVALID_HANDLE_VALUE) {
        if (error)
            *error = "cannot open " + SimNarrow(path);
        return false;
    }
    m_mapping = CreateFileMappingW(m_file, nullptr, PAGE_READWRITE, 0, sizeof(SimBusState), nullptr);
    if (m_mapping)
        m_state = static_cast<SimBusState*>(MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(SimBusState)));
    if (!m_state) {
        if (error)
            *error = "cannot map " + SimNarrow(path);
        Close();
        return false;
    }
    // State left by an earlier run is kept when the header fits. A layout change that leaves the
    // size the same therefore needs a new kSimBusVersion.
    if (m_state->magic == kSimBusMagic && m_state->version == kSimBusVersion && m_state->size == sizeof(SimBusState))
        return true;
    return Initialise(error);
}

bool CSimCardShared::Reset(std::string* error)
{
    if (!m_state)
        return false;
    // Initialise takes no lock itself; Open calls it with the mutex already held.
    Lock lock(m_mutex);
    return Initialise(error);
}

bool CSimCardShared::Initialise(std::string* error)
{
    std::wstring folder = m_busFiles.empty() ? SimCardSetting(L"BusFiles") : m_busFiles;
    if (folder.empty())
        folder = ModuleFolder() + L"\\sim\\cards\\bus";
    std::string text, why;
    std::string path = SimNarrow(folder + L"\\" + Widen(m_card.family->keyword) + L".txt");
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        path = SimNarrow(folder + L"\\default.txt");
    // Parsed into a separate structure, so a missing or faulty text leaves the shared state as it
    // was.
    auto fresh = std::make_unique<SimBusState>();
    if (!ReadSimTextFile(path, &text, &why) || !ParseSimBusFile(text, m_card.family->keyword, fresh.get(), &why)) {
        if (error)
            *error = why.compare(0, 5, "line ") == 0 ? path + ": " + why : why;
        return false;
    }
    const std::shared_ptr<const SimReception> reception = SimCurrentReception();
    // Replaces whatever standard the parsed bus file left. The pointer is not null, since
    // SimCurrentReception falls back to a default table.
    fresh->standard = reception->standard;
    memcpy(m_state, fresh.get(), sizeof *m_state);
    FlushViewOfFile(m_state, sizeof *m_state);
    return true;
}

GUID SimCardMediumSet(const std::string& cardKey)
{
    // {8A7C41D0-xxxx-4B6E-9E21-5D3C7F0A1B2C} with the card in the second field.
    uint32_t h = 2166136261u;
    for (unsigned char c : cardKey)
        h = (h ^ c) * 16777619u;
    GUID g = {0x8A7C41D0, 0, 0x4B6E, {0x9E, 0x21, 0x5D, 0x3C, 0x7F, 0x0A, 0x1B, 0x2C}};
    // The hash is spread over two places: 0x12345678 puts 1234 in the second field and 56 78 in
    // the last two bytes, over the 1B 2C of the pattern.
    g.Data2 = static_cast<unsigned short>(h >> 16);
    g.Data4[6] = static_cast<unsigned char>(h >> 8);
    g.Data4[7] = static_cast<unsigned char>(h);
    return g;
}

namespace {

// The filter mapper's "FilterData": a head, then each pin with its media
// types and mediums, then the GUIDs and mediums they point at by offset.
struct DataPin {
    bool output;
    GUID major;
    ULONG medium; // 0: none
};

void Put32(std::vector<uint8_t>* b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> FilterData(const std::vector<DataPin>& pins, const GUID& mediumSet)
{
    std::vector<uint8_t> head, pool;
    const GUID none = GUID_NULL;
    // Offsets into the pool are known once the head's size is: count it first.
    size_t headSize = 16;
    // 24 bytes for the pin, 16 for its one media type and 4 for a medium offset, matching the
    // writes below. Two pins with mediums give 16 + 2 * 44 = 104, the offset of the first GUID. A
    // field added below must be counted here, or the offsets point at the wrong bytes.
    for (const DataPin& p : pins)
        headSize += 24 + 16 + (p.medium ? 4 : 0);
    auto poolAdd = [&](const void* data, size_t size) {
        const uint32_t at = static_cast<uint32_t>(headSize + pool.size());
        const auto* bytes = static_cast<const uint8_t*>(data);
        pool.insert(pool.end(), bytes, bytes + size);
        return at;
    };
    Put32(&head, 2);                // version
    Put32(&head, MERIT_DO_NOT_USE); // merit
    Put32(&head, static_cast<uint32_t>(pins.size()));
    Put32(&head, 0);
    for (size_t i = 0; i < pins.size(); ++i) {
        const DataPin& p = pins[i];
        const uint8_t signature[4] = {static_cast<uint8_t>('0' + i), 'p', 'i', '3'};
        head.insert(head.end(), signature, signature + 4);
        Put32(&head, p.output ? REG_PINFLAG_B_OUTPUT : 0);
        Put32(&head, 1); // instances
        Put32(&head, 1); // media types
        Put32(&head, p.medium ? 1 : 0);
        Put32(&head, 0); // no category
        const uint8_t type[4] = {'0', 't', 'y', '3'};
        head.insert(head.end(), type, type + 4);
        Put32(&head, 0);
        Put32(&head, poolAdd(&p.major, sizeof p.major));
        Put32(&head, poolAdd(&none, sizeof none));
        if (p.medium) {
            REGPINMEDIUM m{mediumSet, p.medium, 0};
            Put32(&head, poolAdd(&m, sizeof m));
        }
    }
    // The pool must follow directly, as its offsets already include the head's size.
    head.insert(head.end(), pool.begin(), pool.end());
    return head;
}

} // namespace

// The mediums must agree with those MakePins gives the same role, since both use the set from
// SimCardMediumSet. Stream outputs carry medium 0, and just one is listed for the capture. Any
// other reference, "crossbar2" included, gives an empty vector.
std::vector<uint8_t> SimCardFilterData(const std::string& reference, const std::string& cardKey)
{
    const GUID set = SimCardMediumSet(cardKey);
    const GUID video = MEDIATYPE_AnalogVideo, audio = MEDIATYPE_AnalogAudio;
    if (reference == "tvtuner")
        return FilterData({{true, video, SIM_MEDIUM_TUNER_VIDEO}, {true, audio, SIM_MEDIUM_TUNER_AUDIO}}, set);
    if (reference == "tvaudio")
        return FilterData({{false, audio, SIM_MEDIUM_TUNER_AUDIO}, {true, audio, SIM_MEDIUM_TVAUDIO_OUT}}, set);
    if (reference == "crossbar")
        return FilterData({{false, video, SIM_MEDIUM_TUNER_VIDEO},
                           {false, audio, SIM_MEDIUM_TVAUDIO_OUT},
                           {true, video, SIM_MEDIUM_DECODER_VIDEO},
                           {true, audio, SIM_MEDIUM_DECODER_AUDIO}},
                          set);
    if (reference == "global")
        return FilterData({{false, video, SIM_MEDIUM_DECODER_VIDEO},
                           {false, audio, SIM_MEDIUM_DECODER_AUDIO},
                           {true, MEDIATYPE_Video, 0}},
                          set);
    if (reference == "audio")
        return FilterData({{true, MEDIATYPE_Audio, 0}}, set);
    return {};
}
