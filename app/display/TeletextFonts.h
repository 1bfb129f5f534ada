// The teletext fonts "WST_Engl" ... "WST_Ital", made at build time into the
// program's "\rc\" folder, loaded privately into the process once.
#pragma once

// Loads each font of the program's rc folder not loaded yet; the number of
// fonts loaded so far (a missing file is skipped: pages then draw in
// whatever face the system substitutes).
int LoadTeletextFonts();
