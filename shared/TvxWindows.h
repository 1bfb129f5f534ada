// Window classes and titles by which the suite's programs find each other.
#pragma once

#define TVX_CLASS_DISPLAY_WINDOW "Class of Telvix Display Window"
#define TVX_TITLE_DISPLAY_WINDOW "TelvixDTV 3"
#define TVX_CLASS_DESKTOP_WINDOW "Class of Telvix Desktop Window"
#define TVX_CLASS_DESKTOP_MUTE   "Class of Telvix Desktop Window Mute"
#define TVX_CLASS_MAIN_PANEL     "Class of Telvix primary Main control panel"
#define TVX_CLASS_FUNCTION_PANEL "Class of Telvix slave Function control panel"
#define TVX_CLASS_LCD_PANEL      "Class of Telvix slave LCD control panel"
#define TVX_CLASS_SPLASH         "Class of Telvix splash"
#define TVX_CLASS_SUB_DISPLAY    "TelvixDTV Display Window"
#define TVX_CLASS_PROXY          "Class of ProxyWnd"
#define TVX_TITLE_PROXY          "Telvix Main Display Wnd"
#define TVX_CLASS_VIDEO_WINDOW   "TelvixVideoWindow"
#define TVX_CLASS_SCHEDULER      "Class of TelvixDTV Scheduler"
#define TVX_CLASS_KEY_MAPPER     "Class of Telvix Management"
// The maker's other programs, closed at start-up because they hold the tuner.
#define TVX_CLASS_DVD_PLAYER "Telvix DVD 2"
#define TVX_TITLE_DVD_PLAYER "Telvix DVD 2"
#define TVX_CLASS_FM_RADIO   "Class of TelvixFM"
// The earlier version of the TV program, which the scheduler still serves.
#define TVX_CLASS_OLD_TV_PROGRAM "Class of TelvixDTV"
// Outside programs the main control panel starts or tells, found by title.
// The analog teletext program "Teletext\vtx.exe" titles its window by mode:
// plain, or started with "-ANALOG" for the BDA-family cards.
#define TVX_TITLE_ANALOG_TELETEXT     "Telvix Videotext"
#define TVX_TITLE_ANALOG_TELETEXT_BDA "Telvix Videotext Analog"
#define TVX_TITLE_TELETEXT_BROWSER    "Telvix Teletext Browser"
// The teletext program of the W-series, M630 and 4417x cards, installed on
// its own and found through its App Paths entry.
#define TVX_APP_PATHS_OTHER_TELETEXT "TelvixVTPlus.exe"
#define TVX_TITLE_OTHER_TELETEXT     "Telvix VT Plus"
#define TVX_TITLE_IPSINK             "Telvix IP Sink"
