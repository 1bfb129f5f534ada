// string.bin: any text as a language file, read in the way the programs do.
#include <cstdint>
#include <string>
#include <vector>

#include "LanguageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tvx::CLanguageFile file;
    file.LoadText(reinterpret_cast<const char*>(data), size);
    std::string language = size > 2 ? std::string(reinterpret_cast<const char*>(data), 2) : std::string();
    std::vector<std::string> texts;
    tvx::LoadLanguageTexts(file, language, size ? data[0] | data[size - 1] << 8 : 0, texts, 511);
    if (texts.size() != 512 || !texts[0].empty())
        __builtin_trap();
    for (const std::string& t : texts)
        if (t.size() > tvx::kLanguageTextMaxChars)
            __builtin_trap();
    return 0;
}
