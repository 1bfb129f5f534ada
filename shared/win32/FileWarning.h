// The one message about a damaged data file. It is shown from a thread of
// its own, so the program goes on (an unattended recording is not held up by
// a box nobody answers); the box stays until the user closes it.
#pragma once
#include <string>

namespace tvx {

// A warning box titled caption; the text is copied.
void ShowFileWarning(const std::string& text, const char* caption);

} // namespace tvx
