// The text page the teletext parser makes of a subtitle page: 936 bytes,
// the start and stop times in milliseconds (the parser sends the start again
// when it has no stop), then rows 0 to 22 as NUL-terminated Windows-1252
// texts of at most 39 characters in 40-byte slots. The decoder declares the
// same bytes as TvixTextPage (ITvixTeletextSubtitle::SetTextPage, TvixDec.h);
// this one is the platform-free parser's.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int kTeletextTextPageRows = 23;

#pragma pack(push, 4)
struct TeletextTextPage {
    int64_t startMs;
    int64_t stopMs;
    char rows[kTeletextTextPageRows][40];
};
#pragma pack(pop)

static_assert(sizeof(TeletextTextPage) == 936, "a text page is 936 bytes");
static_assert(offsetof(TeletextTextPage, rows) == 16, "rows at 16");
