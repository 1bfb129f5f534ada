// The private window messages between the windows and programs of the suite.
// Numbers are fixed: other programs of the suite post them across processes.
// Two pairs share a number; each pair goes to different windows.
#pragma once

enum : unsigned {
    // Teletext parser filter -> main display window (lParam tells which).
    WM_TVX_TELETEXT_RESET = 0x401,
    WM_TVX_TELETEXT_PAGE = 0x402,
    // Channel-scan workers -> scan dialog.
    WM_TVX_SCAN_PROGRESS = 0x408,
    // Scheduler -> main control panel (20 s before a schedule; wParam 1 opens
    // the About box) and main program -> scheduler window (reload the
    // schedule file; wParam 10/11 after-recording action).
    WM_TVX_RUN_SCHEDULE = 0x414,
    WM_TVX_SCHEDULE_CHANGED = 0x414,
    // Key mapper -> main program (wParam hot-key slot); also the key
    // mapper's own tray-icon callback.
    WM_TVX_REMOTE_KEY = 0x464,
    WM_TVX_TRAY_NOTIFY = 0x464,
    // Main control panel -> itself when the sleep timer runs out (sent).
    WM_TVX_SLEEP_SHUTDOWN = 0x466,
    // Fatal device and graph errors -> main control panel.
    WM_TVX_DEVICE_ERROR = 0x46B,
    WM_TVX_OPEN_SETUP = 0x46C,
    // Main control panel -> outside IP-sink program.
    WM_TVX_IPSINK_NOTIFY = 0x46E,
    // Main program -> key mapper: 1 before and 0 after a long tuner operation.
    WM_TVX_TUNER_BUSY = 0x46F,
    // Scheduler -> TV program's window when a schedule fires.
    WM_TVX_SCHEDULE_FIRED = 0x473,
    WM_TVX_SELECT_DEVICE = 0x474,
    // -> key mapper's About box.
    WM_TVX_SHOW_IR_CODE = 0x4C7,
    // Display windows <-> main control panel use 0x4C8..0x4FF.
    WM_TVX_PANEL_FIRST = 0x4C8,
    WM_TVX_PANEL_LAST = 0x4FF,
    // Secondary display windows and the panel (the pointer-carrying ones,
    // marked *, are only ever sent by the program's own thread).
    WM_TVX_SUB_RESET_CHANNEL = 0x4C8,     // panel -> sub window: the main channel changed
    WM_TVX_SUB_TUNE = 0x4C9,              // wParam channel
    WM_TVX_SUB_GET_CHANNEL = 0x4CA,       // * wParam int* out
    WM_TVX_SUB_NEXT_CHANNEL = 0x4CB,      // * sub window -> panel: wParam channel, lParam int* out
    WM_TVX_SUB_PREV_CHANNEL = 0x4CC,      // *
    WM_TVX_SUB_CLOSE_SUBCHANNELS = 0x4CD, // * wParam int* count out
    WM_TVX_SUB_OPEN_SUBCHANNELS = 0x4CE,  // wParam count
    WM_TVX_SUB_KEY_CHANNEL_UP = 0x4CF,    // Ctrl+Page Up, to every sub window
    WM_TVX_SUB_KEY_CHANNEL_DOWN = 0x4D0,
    WM_TVX_SUB_PLACE_VIDEO = 0x4E6,
    WM_TVX_SUB_REPARENT = 0x4E7,      // * wParam parent or null, lParam RECT* or null
    WM_TVX_SUB_SWAP = 0x4E8,          // wParam a window of the panel's list
    WM_TVX_SUB_CLOSED = 0x4FA,        // wParam window handle, lParam kind
    WM_TVX_SUB_RELAYOUT = 0x4FB,      // main window -> panel: docked re-layout
    WM_TVX_SUB_MOVE = 0x4FC,          // * wParam RECT*
    WM_TVX_SUB_TOGGLE_LAYOUT = 0x4FD, // docked <-> free
    WM_TVX_SUB_REDOCK = 0x4FE,
    WM_TVX_SUB_FRAME = 0x4FF, // lParam frame-hidden flag
    // Key mapper's reader threads -> its management window.
    WM_TVX_IR_CODE = 0x901,
    WM_TVX_IR_READER_FAILED = 0x905,
    WM_TVX_QUERY_TUNER_BUSY = 0x909,
    // Graph event notification -> the graph's message drain window.
    WM_TVX_GRAPH_EVENT = 0x8C5,
    // Dump-error watcher -> the graph's owner window (posted, wParam
    // TVX_PVR_DUMP_ERROR_CODE); the main display window passes it to the
    // main control panel, which stops the recording or time-shift.
    WM_TVX_PVR_DUMP_ERROR = 0x933,
    // Burning workers -> burning dialog.
    WM_TVX_BURN_PROGRESS = 0xA0F,
};

// wParam of WM_TVX_PVR_DUMP_ERROR.
enum : unsigned {
    TVX_PVR_DUMP_ERROR_CODE = 109901,
};
