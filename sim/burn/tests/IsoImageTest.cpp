// The disc file system against isoinfo (Debian's genisoimage), the
// independent reader: label, size, the one file and its bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "IsoImage.h"

namespace {

// Returns what the command wrote to standard output. The exit status is dropped and a failed popen
// gives an empty string, so a caller can judge a run by its text alone.
std::string Shell(const std::string& cmd)
{
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// Looks at this one path; an isoinfo installed elsewhere counts as missing and the test is
// skipped.
bool HaveIsoinfo()
{
    return access("/usr/bin/isoinfo", X_OK) == 0;
}

// Lays the file system at the front and the data at block `first`, and writes the result to a new
// temporary file. The caller must unlink the returned path.
std::string WriteImage(const std::vector<uint8_t>& data, uint32_t first, const char* label)
{
    tvx::iso::Stamp when{2026, 3, 15, 21, 30, 5};
    std::vector<uint8_t> fs = tvx::iso::BuildFileSystem(label, data.size(), first, when);
    // The file system part has the same size whatever `first` is. With a larger `first`, the
    // blocks in between keep the zeros the image was filled with.
    EXPECT_EQ(fs.size(), size_t(tvx::iso::kDataStart) * tvx::iso::kBlock);
    std::vector<uint8_t> image(size_t(tvx::iso::ImageBlocks(data.size(), first)) * tvx::iso::kBlock, 0);
    std::copy(fs.begin(), fs.end(), image.begin());
    std::copy(data.begin(), data.end(), image.begin() + long(first) * tvx::iso::kBlock);
    char path[] = "/tmp/tvxisoXXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, image.data(), image.size()), ssize_t(image.size()));
    close(fd);
    return path;
}

TEST(IsoImage, IsoinfoReadsTheLabelTheFileAndItsBytes)
{
    if (!HaveIsoinfo())
        GTEST_SKIP() << "isoinfo missing: run scripts/setup.sh";
    // The second round leaves a gap of 100 blocks, so it passes only if the directory entry points
    // at `first` and not at a fixed place.
    for (uint32_t first : {tvx::iso::kDataStart, tvx::iso::kDataStart + 100}) {
        // 15017 bytes, an odd size, end inside a block: the reader must take the length from the
        // directory entry, not from the block count.
        std::vector<uint8_t> data(5000 * 3 + 17);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 7 + 1);
        std::string path = WriteImage(data, first, "CH012 0315_2130");
        std::string d = Shell("isoinfo -d -i " + path);
        EXPECT_NE(d.find("Volume id: CH012_0315_2130"), std::string::npos) << d;
        EXPECT_NE(d.find("Volume size is: " + std::to_string(tvx::iso::ImageBlocks(data.size(), first))),
                  std::string::npos)
            << d;
        std::string l = Shell("isoinfo -l -i " + path);
        EXPECT_NE(l.find("RECORD.MPG;1"), std::string::npos) << l;
        EXPECT_NE(l.find(std::to_string(data.size())), std::string::npos) << l;
        std::string x = Shell("isoinfo -i " + path + " -x '/RECORD.MPG;1'");
        EXPECT_EQ(x, std::string(data.begin(), data.end()));
        unlink(path.c_str());
    }
}

TEST(IsoImage, LabelsAndLimits)
{
    EXPECT_EQ(tvx::iso::VolumeLabel("New 0101_0000"), "NEW_0101_0000");
    EXPECT_EQ(tvx::iso::VolumeLabel(""), "TELVIX");
    EXPECT_EQ(tvx::iso::VolumeLabel(nullptr), "TELVIX");
    EXPECT_EQ(tvx::iso::VolumeLabel("abcdefghijklmnopqrstuvwxyz0123456789").size(), 32u);
    // There is no terminating zero here, so the length argument has to stop the read.
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(tvx::iso::VolumeLabel(unterminated, 4), "ABCD");
    EXPECT_EQ(tvx::iso::ImageBlocks(0), tvx::iso::kDataStart);
    EXPECT_EQ(tvx::iso::ImageBlocks(1), tvx::iso::kDataStart + 1);
    // A size too large for the format is reported as 0 blocks here and as an empty vector by
    // BuildFileSystem.
    EXPECT_EQ(tvx::iso::ImageBlocks(uint64_t(1) << 50), 0u);
    EXPECT_TRUE(tvx::iso::BuildFileSystem("X", uint64_t(1) << 50, tvx::iso::kDataStart, {}).empty());
    // A DVD's worth: two extents in the directory.
    std::vector<uint8_t> fs = tvx::iso::BuildFileSystem("X", 4700000000ull, tvx::iso::kDataStart, {});
    ASSERT_FALSE(fs.empty());
    // Directory records are chained by their first byte, which holds the record's length; adding
    // it to the offset gives the next record.
    const uint8_t* root = &fs[20 * tvx::iso::kBlock];
    size_t at = root[0] + root[root[0]]; // past "." and ".."
    EXPECT_EQ(root[at + 25], 0x80);      // more extents follow
    at += root[at];
    EXPECT_EQ(root[at + 25], 0);
    // Bytes 2 to 5 hold the extent's first block, low byte first. The second extent must start
    // right where the first one's kMaxExtent bytes end.
    const uint32_t second = uint32_t(root[at + 2]) | uint32_t(root[at + 3]) << 8 | uint32_t(root[at + 4]) << 16 |
                            uint32_t(root[at + 5]) << 24;
    EXPECT_EQ(second, tvx::iso::kDataStart + uint32_t(tvx::iso::kMaxExtent / tvx::iso::kBlock));
}

} // namespace
