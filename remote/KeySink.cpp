/*
 * Turns key events into keyboard INPUT records and passes them to SendInput in one call, so that
 * other input cannot fall between them.
 */
#include "KeySink.h"

void CSystemKeySink::Send(const std::vector<tvx::HidKeyEvent>& events, bool withExtraInfo)
{
    if (events.empty())
        return;
    std::vector<INPUT> inputs(events.size());
    const DWORD now = GetTickCount();
    // Read once, so a press and its release carry the same value.
    const ULONG_PTR extra = withExtraInfo ? static_cast<ULONG_PTR>(GetMessageExtraInfo()) : 0;
    for (size_t i = 0; i < events.size(); ++i) {
        INPUT& in = inputs[i];
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = events[i].VirtualKey;
        in.ki.wScan = 0;
        in.ki.dwFlags = events[i].KeyUp ? KEYEVENTF_KEYUP : 0;
        in.ki.time = now;
        in.ki.dwExtraInfo = extra;
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}
