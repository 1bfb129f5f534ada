// Key-map files and the window list, as the key mapper reads them and the
// key configuration dialogs edit them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "KeyMap.h"
#include "KeyMapWriter.h"
#include "ProfileFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tvx::CProfileFile file;
    file.LoadText(reinterpret_cast<const char*>(data), size);
    tvx::KeyMapEntry map[tvx::kKeyMapEntries];
    const int n = tvx::ReadKeyMap(file, map);
    if (n < 0 || n > tvx::kKeyMapEntries)
        __builtin_trap();
    for (const tvx::KeyMapEntry& e : map)
        if (e.KeyName.size() > tvx::kProfileValueMaxChars || e.Argument.size() > tvx::kProfileValueMaxChars)
            __builtin_trap();
    std::vector<tvx::WindowKeyMap> windows;
    tvx::ReadWindowKeyMaps(file, windows);
    for (const tvx::WindowKeyMap& w : windows)
        (void)tvx::IsPlainFileName(w.FileName);
    size_t listed = 0;
    for (const std::string& name : file.SectionNames(size % 4096))
        listed += name.size() + 1;
    if (listed + 1 > (size % 4096) && listed)
        __builtin_trap();
    // Whatever was read writes back to a map that reads the same.
    tvx::KeyMapEntry again[tvx::kKeyMapEntries];
    const std::string text = tvx::FormatKeyMap(map, n);
    tvx::CProfileFile back;
    back.LoadText(text.data(), text.size());
    if (tvx::ReadKeyMap(back, again) != n)
        __builtin_trap();
    // An edit of the file as it is: the reader finds the value written.
    tvx::CProfileText edit;
    edit.SetText(std::string(reinterpret_cast<const char*>(data), size));
    edit.SetValue("00", "KeyName", tvx::QuoteProfileValue("fuzz"));
    tvx::CProfileFile edited;
    edited.LoadText(edit.Text().data(), edit.Text().size());
    if (edited.GetString("00", "KeyName", "") != "fuzz")
        __builtin_trap();
    edit.RemoveSection("00");
    return 0;
}
