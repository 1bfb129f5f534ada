// Fixture of the tests that install simulated cards: COM, and a prefix left
// without simulated devices after every test.
#pragma once
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "SimCards.h"

// The device category's class id, for the system device enumerator.
inline CLSID SimCategoryClsid(SimCategory category)
{
    wchar_t text[64];
    MultiByteToWideChar(CP_ACP, 0, SimCategoryGuid(category), -1, text, 64);
    CLSID clsid = GUID_NULL;
    CLSIDFromString(text, &clsid);
    return clsid;
}

class SimCardsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        std::string error;
        ASSERT_TRUE(SimUninstallCards(&error)) << error;
    }
    void TearDown() override
    {
        std::string error;
        EXPECT_TRUE(SimUninstallCards(&error)) << error;
        CoUninitialize();
    }
    void Install(const char* cardSet)
    {
        std::vector<SimCard> cards;
        std::string error;
        ASSERT_TRUE(ParseSimCardSet(cardSet, &cards, &error)) << error;
        ASSERT_TRUE(SimInstallCards(cards, &error)) << error;
    }
};
