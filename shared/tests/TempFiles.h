// Scratch files for the data-file tests: one folder per test process.
#pragma once
#include <cstdint>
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

}  // namespace tvx_test
