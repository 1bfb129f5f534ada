// Shared by the IR reader tests: simulated cards with their BDA side, keys
// pressed on a card's receiver, and a window that records what readers post.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "GuiTest.h"
#include "SimBdaInstall.h"
#include "SimCardShared.h"
#include "SimCardsTestSupport.h"
#include "TvxMessages.h"

namespace irtest {

// A bus command on an installed card ("hybrid", "pulse:2").
inline bool Bus(const char* card, std::vector<std::string> words, std::string* out = nullptr)
{
    SimCardIdentity id;
    if (!SimFindInstalledCard(card, &id))
        return false;
    CSimCardShared shared;
    std::string error, answer;
    if (!shared.Open(id, &error))
        return false;
    const bool ok = shared.With([&](SimCardBus& bus) { return bus.Command(words, &answer); });
    if (out)
        *out = answer;
    return ok;
}

inline bool Press(const char* card, int code)
{
    return Bus(card, {"ir", "press", std::to_string(code)});
}

// Keys still waiting in a card's queue.
inline int Waiting(const char* card)
{
    std::string out;
    if (!Bus(card, {"ir", "state"}, &out))
        return -1;
    return std::stoi(out.substr(out.find(' ') + 1));
}

// A message-only window that records WM_TVX_IR_CODE and
// WM_TVX_IR_READER_FAILED as "code N" and "failed N".
class CRecorderWindow {
public:
    CRecorderWindow()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "Telvix IR reader test recorder";
        RegisterClassA(&wc);
        m_hwnd = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~CRecorderWindow() { DestroyWindow(m_hwnd); }
    HWND Handle() const { return m_hwnd; }
    std::vector<std::string> events;
    bool WaitEvents(size_t n, DWORD ms)
    {
        return tvx::guitest::PumpUntil([&] { return events.size() >= n; }, ms);
    }

private:
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l)
    {
        auto* self = reinterpret_cast<CRecorderWindow*>(GetWindowLongPtrA(h, GWLP_USERDATA));
        if (self && m == WM_TVX_IR_CODE)
            self->events.push_back("code " + std::to_string(w));
        else if (self && m == WM_TVX_IR_READER_FAILED)
            self->events.push_back("failed " + std::to_string(w));
        else
            return DefWindowProcA(h, m, w, l);
        return 0;
    }
    HWND m_hwnd = nullptr;
};

// Cards with their BDA side bound to the simulated BDA filters.
class IrCardsTest : public SimCardsTest {
protected:
    void SetUp() override
    {
        SimCardsTest::SetUp();
        std::string error;
        ASSERT_TRUE(SimBdaRegisterLibraries(&error)) << error;
    }
    void TearDown() override
    {
        std::string error;
        SimBdaRemoveDevices(&error);
        SimCardsTest::TearDown();
    }
    void InstallCards(const char* set)
    {
        Install(set);
        std::string error;
        ASSERT_GE(SimBdaAttachCards(&error), 0) << error;
    }
};

} // namespace irtest
