/*
 * Finds the windows to be told about teletext and sends them the messages. ReadNames loads the
 * names from the registry and has to run first, as both are empty until then. SendReset and
 * PostPage look their window up anew at each call, so one that is opened later is still reached.
 * Both searches share one fallback table, tried in its order when the names find nothing.
 */
#include "TeletextWindows.h"

#include <cstdio>

#include "TeletextTrace.h"
#include "TvxMessages.h"
#include "TvxWindows.h"

namespace {

// A string value, terminated here (the main program writes it without a
// terminating NUL); empty when missing or not a string.
void ReadString(HKEY key, const char* name, char* out, DWORD size)
{
    out[0] = 0;
    // Keeps one byte free for the NUL: with a 260-byte buffer at most 259 bytes are read, and a
    // longer value fails and reads as empty.
    DWORD type = 0, bytes = size - 1;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &bytes) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || bytes >= size) {
        out[0] = 0;
        return;
    }
    out[bytes] = 0;
}

const char* OrNull(const char* s)
{
    return s && *s ? s : nullptr;
}

// A null title matches any title; trace is used by the reset search alone.
struct Fallback {
    const char* className;
    const char* title;
    const char* trace;
};
const Fallback kFallbacks[] = {
    {TVX_CLASS_DISPLAY_WINDOW, nullptr, TVX_CLASS_DISPLAY_WINDOW},
    {TVX_CLASS_DISPLAY_WINDOW, TVX_CLASS_DESKTOP_WINDOW, TVX_CLASS_DISPLAY_WINDOW " , " TVX_CLASS_DESKTOP_WINDOW},
    {TVX_CLASS_DISPLAY_WINDOW, TVX_CLASS_DESKTOP_MUTE, TVX_CLASS_DISPLAY_WINDOW " , " TVX_CLASS_DESKTOP_MUTE},
    {TVX_CLASS_OLD_TV_PROGRAM, nullptr, TVX_CLASS_OLD_TV_PROGRAM},
};

} // namespace

void CTeletextWindows::ReadNames()
{
    m_className[0] = m_windowName[0] = 0;
    HKEY key = nullptr;
    // The second key is tried only if the first cannot be opened, not if it merely lacks the
    // values.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Telvix\\TelvixDTV2.5", 0, KEY_READ, &key) != ERROR_SUCCESS &&
        RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Telvix\\TelvixDTV 3", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    ReadString(key, "ClassName", m_className, sizeof(m_className));
    ReadString(key, "WindowName", m_windowName, sizeof(m_windowName));
    RegCloseKey(key);
}

HWND CTeletextWindows::FindResetWindow() const
{
    HWND w = nullptr;
    if (!*m_className && !*m_windowName)
        w = FindWindowA(nullptr, TVX_TITLE_TELETEXT_BROWSER);
    else
        w = FindWindowA(OrNull(m_className), OrNull(m_windowName));
    if (w)
        return w;
    for (const Fallback& f : kFallbacks) {
        w = FindWindowA(f.className, f.title);
        if (w) {
            TTParserTrace("%s\n", f.trace);
            return w;
        }
    }
    return nullptr;
}

HWND CTeletextWindows::FindPageWindow() const
{
    HWND w = FindWindowA(m_className, m_windowName);
    for (const Fallback& f : kFallbacks) {
        if (w)
            return w;
        w = FindWindowA(f.className, f.title);
    }
    // The loop tests w before each look-up, so the last fallback's result is first seen here.
    if (!w) {
        char mute[sizeof(m_className) + 8];
        std::snprintf(mute, sizeof(mute), "%s Mute", m_className);
        w = FindWindowA(mute, m_windowName);
    }
    return w;
}

void CTeletextWindows::SendReset(DWORD timeoutMs) const
{
    HWND w = FindResetWindow();
    DWORD_PTR result = 0;
    if (w)
        SendMessageTimeoutA(w, WM_TVX_TELETEXT_RESET, 0, 0, SMTO_NORMAL, timeoutMs, &result);
}

void CTeletextWindows::PostPage(int page) const
{
    if (HWND w = FindPageWindow())
        PostMessageA(w, WM_TVX_TELETEXT_PAGE, static_cast<WPARAM>(page), WM_TVX_TELETEXT_PAGE);
    if (HWND browser = FindWindowA(nullptr, TVX_TITLE_TELETEXT_BROWSER))
        PostMessageA(browser, WM_TVX_TELETEXT_PAGE, static_cast<WPARAM>(page), WM_TVX_TELETEXT_PAGE);
}
