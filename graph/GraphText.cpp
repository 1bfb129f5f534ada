/*
 * Builds bounded trace lines and compares wide strings without using the locale. FormatTraceLine
 * measures the text, formats it in full, then shares the output space between prefix, text and
 * line end.
 */
#include "GraphText.h"

#include <cstdio>
#include <cstring>
#include <vector>

size_t FormatTraceLine(char* pszOut, size_t cchOut, const char* pszPrefix, const char* pszFormat, va_list args)
{
    if (!pszOut || cchOut == 0)
        return 0;
    pszOut[0] = '\0';
    if (!pszFormat)
        return 0;

    // The measuring pass uses up its argument list, so it works on a copy and leaves args for the
    // second pass.
    va_list copy;
    va_copy(copy, args);
    const int needed = vsnprintf(nullptr, 0, pszFormat, copy);
    va_end(copy);
    if (needed < 0)
        return 0;
    std::vector<char> text(static_cast<size_t>(needed) + 1);
    vsnprintf(text.data(), text.size(), pszFormat, args);

    size_t textLen = static_cast<size_t>(needed);
    const bool lineFeed = textLen > 0 && text[textLen - 1] == '\n';
    if (lineFeed)
        --textLen;
    const size_t room = cchOut - 1;                    // characters that fit
    // With cchOut 8, prefix "ab" and text "hello" plus line feed, room is 7, tail 2 and textRoom
    // 3: the line becomes "abhel" CR LF. With room below 2 the line end is dropped.
    const size_t tail = lineFeed && room >= 2 ? 2 : 0; // CR LF, kept when cut
    size_t prefixLen = pszPrefix ? strlen(pszPrefix) : 0;
    if (prefixLen > room - tail)
        prefixLen = room - tail;
    memcpy(pszOut, pszPrefix ? pszPrefix : "", prefixLen);
    size_t len = prefixLen;
    const size_t textRoom = room - tail - len;
    const size_t take = textLen < textRoom ? textLen : textRoom;
    memcpy(pszOut + len, text.data(), take);
    len += take;
    if (tail) {
        pszOut[len++] = '\r';
        pszOut[len++] = '\n';
    }
    pszOut[len] = '\0';
    return len;
}

int CompareNoCaseW(const wchar_t* a, const wchar_t* b)
{
    // A null sorts before any string, and two nulls are equal.
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    for (;; ++a, ++b) {
        wchar_t ca = *a, cb = *b;
        if (ca >= L'A' && ca <= L'Z')
            ca = static_cast<wchar_t>(ca - L'A' + L'a');
        if (cb >= L'A' && cb <= L'Z')
            cb = static_cast<wchar_t>(cb - L'A' + L'a');
        if (ca != cb)
            return static_cast<int>(ca) - static_cast<int>(cb);
        if (ca == 0)
            return 0;
    }
}
