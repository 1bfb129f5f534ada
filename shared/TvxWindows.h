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
