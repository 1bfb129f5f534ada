// The channel-frequency file "table\<country code>.ccf" beside the program,
// looked up by the managers whose cards the program tunes itself.
#pragma once

enum {
    TVX_CHANNEL_TABLE_PATH_SIZE = 260
};

// 1 when "table\<code>.ccf" in folder (ending in a backslash) is at least
// 21 bytes long and begins with the 16-bit 0xCB00 and, at byte 4, "CHFQ":
// its full path is then copied into path. Otherwise 0 and path is left as
// it was.
int CheckChannelTableFile(const char* folder, long countryCode, char (&path)[TVX_CHANNEL_TABLE_PATH_SIZE]);

// The same in the program's folder, then the tuner settings file: 1 when
// both are there (both paths kept), 0 otherwise.
int LocateChannelTableFile(long countryCode, char (&channelTablePath)[TVX_CHANNEL_TABLE_PATH_SIZE],
                           char (&tunerSettingsPath)[TVX_CHANNEL_TABLE_PATH_SIZE]);
