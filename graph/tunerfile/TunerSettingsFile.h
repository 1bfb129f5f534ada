// The tuner settings file "table\tuner.tsf" in the program's folder, looked
// up by the graph managers before they make a tuner-chip object or after
// they find a channel-frequency table.
#pragma once

enum {
    TVX_TUNER_PATH_SIZE = 260
};

// 1 when the file is there, at least 13 bytes long, and begins with the
// 16-bit 0xCB00 and, at byte 4, "TNSP": its full path is then copied into
// the manager's path field. Otherwise 0 and the field is left as it was: a
// missing, short, foreign or locked file, a folder of that name, or a
// program folder too long for the field.
int LocateTunerSettingsFile(char (&tunerSettingsPath)[TVX_TUNER_PATH_SIZE]);
