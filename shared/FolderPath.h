// The checks of a folder typed or chosen for recordings and snapshots,
// shared by TelvixDTV and the scheduler: free of windows (the browser and
// the folder creation are in browse/FolderBrowseDlg.h).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace tvx {

// The longest folder path taken (the text fits a MAX_PATH buffer).
constexpr size_t kMaxFolderPathChars = 259;

// One path component: not empty, not starting or ending with a tab, blank
// or dot, none of " * / : < > ? \ |.
bool IsValidFolderName(const std::string& name);

// "X:\" followed by valid components (a single trailing "\" allowed), at
// most kMaxFolderPathChars characters: 0, else 1 (invalid). levels, when
// given, gets the path down to each component in turn ("C:\A", "C:\A\B").
int SplitFolderPath(const char* path, std::vector<std::string>* levels);

} // namespace tvx
