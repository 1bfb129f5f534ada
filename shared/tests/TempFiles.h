// Helpers of the data-file tests: scratch files (one folder per test
// process) and local times that hold in any time zone.
#pragma once
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace tvx_test {

struct TempFolder {
    std::filesystem::path dir;
    TempFolder()
    {
        std::random_device random;
        dir = std::filesystem::temp_directory_path() /
              ("tvx-data-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(dir);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

inline std::string TempPath(const std::string& name)
{
    static TempFolder folder;
    return (folder.dir / name).string();
}

// The time_t of a local date (YYYYMMDD) and time (HHMM).
inline time_t LocalTime(int date, int hhmm, int seconds = 0)
{
    std::tm t{};
    t.tm_year = date / 10000 - 1900;
    t.tm_mon = date / 100 % 100 - 1;
    t.tm_mday = date % 100;
    t.tm_hour = hhmm / 100;
    t.tm_min = hhmm % 100;
    t.tm_sec = seconds;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace tvx_test
