// The Overlay Mixer stand-in's key-colour drawing: the frame goes where the
// screen shows the key, and stays where nothing painted over it since.
#include <gtest/gtest.h>

#include <vector>

#include "OverlayPainter.h"

TEST(SimOverlayCompose, DrawsWhereTheKeyOrItsOwnLastPixelsShow)
{
    const uint32_t key = 0x100010;
    std::vector<uint32_t> screen = {key, 0x123456, key, 0xFFFFFF};
    std::vector<uint32_t> written(4, kSimOverlayNotWritten);
    const std::vector<uint32_t> frame1 = {1, 2, 3, 4}, frame2 = {5, 6, 7, 8};
    EXPECT_EQ(SimOverlayCompose(screen.data(), written.data(), 4, frame1.data(), key), 2u);
    EXPECT_EQ(screen, (std::vector<uint32_t>{1, 0x123456, 3, 0xFFFFFF}));
    // The next frame: its own pixels count as key; one was painted over.
    screen[2] = 0x00AA00;
    EXPECT_EQ(SimOverlayCompose(screen.data(), written.data(), 4, frame2.data(), key), 1u);
    EXPECT_EQ(screen, (std::vector<uint32_t>{5, 0x123456, 0x00AA00, 0xFFFFFF}));
    EXPECT_EQ(written[2], kSimOverlayNotWritten);
    // The key painted again there: drawn again.
    screen[2] = key;
    EXPECT_EQ(SimOverlayCompose(screen.data(), written.data(), 4, frame1.data(), key), 2u);
    EXPECT_EQ(screen[2], 3u);
}
