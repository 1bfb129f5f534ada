// The shell menu's twelve item texts, read from the TV program's language
// file, and where that file is. Platform-free: built natively too.
#pragma once
#include <string>

#include "LanguageFile.h"

namespace tvx::shellmenu {

constexpr int kMenuTextCount = 12;
// Language-file entry of each text: channel down, channel up, previous
// channel, audio, mute, volume up, volume down, snapshot, full screen,
// desktop mode, show control panel, close.
extern const int kMenuTextIds[kMenuTextCount];

// Reads the texts from the section `language` (empty: the section of
// systemLanguageId). When text 1 is missing there, all twelve are read again
// from "English" with empty texts for missing entries. Each text has at most
// 255 characters.
void ReadMenuTexts(const CLanguageFile& file, std::string language, unsigned systemLanguageId,
                   std::string (&texts)[kMenuTextCount]);

// "\rc\string.bin" in the folder of the program whose full path is
// programPath; empty when the path names no folder (nothing is read then).
std::string LanguageFilePath(const std::string& programPath);

} // namespace tvx::shellmenu
