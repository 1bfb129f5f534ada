// The main control panel as the display tests see it: records what the
// window forwards and asks, answers with the graphs and windows it is given.
#pragma once
#include <windows.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "DisplayPanel.h"

// Stands in for the control panel behind the display window. Commands and notifications are
// recorded as one text each in calls, in order of arrival, with their numbers in decimal;
// questions are answered from public fields that a test sets beforehand. Tests look for whole
// texts with Count while the panel lives. The window deletes the panel, so the destructor leaves
// its traces in static members that outlive it.
class CFakePanel : public IDisplayPanel {
public:
    ~CFakePanel() override
    {
        ++destroyed;
        // Copied while calls still exists; the assignment replaces whatever an earlier panel left.
        lastCalls = calls;
    }
    HWND GetPanelWindow() override { return panelWindow; }
    HWND GetFunctionPanelWindow() override { return functionWindow; }
    HWND GetLCDPanelWindow() override { return lcdWindow; }
    COSDWnd* GetOSD() override { return osd; }
    // Keeps only the pointer, so a test can compare it with the window's own OSD; the panel never
    // deletes it.
    void SetOSD(COSDWnd* o) override { osd = o; }
    void OnKeyDown(UINT key, UINT, UINT) override { calls.push_back("keydown " + std::to_string(key)); }
    void OnKeyUp(UINT key, UINT, UINT) override { calls.push_back("keyup " + std::to_string(key)); }
    BOOL OnMouseWheel(UINT, short delta, POINT) override
    {
        // The delta is signed: turning the wheel back one notch gives "wheel -120".
        calls.push_back("wheel " + std::to_string(delta));
        return TRUE;
    }
    LRESULT OnMixerControlChange(WPARAM w, LPARAM l) override
    {
        calls.push_back("mixer " + std::to_string(w) + " " + std::to_string(l));
        return 0;
    }
    LRESULT OnGraphEvent(WPARAM w, LPARAM l) override
    {
        calls.push_back("event " + std::to_string(w) + " " + std::to_string(l));
        return 0;
    }
    int PlayFile(const char* path) override
    {
        calls.push_back(std::string("play ") + path);
        return 1;
    }
    void ShowPlaying() override { calls.push_back("playing"); }
    void OnAbout() override { calls.push_back("about"); }
    void ToggleDock() override { calls.push_back("dock"); }
    void Minimise() override { calls.push_back("minimise"); }
    void OnRecord() override { calls.push_back("record"); }
    void StartViewing() override { calls.push_back("start viewing"); }
    bool IsDeviceOpen() override { return deviceOpen; }
    void ArrangePanels(int, int) override { calls.push_back("arrange"); }
    void RefreshLCDStatus() override {}
    void LockLCDPanel() override {}
    CGraphManager* GetLiveGraph() override { return live; }
    CGraphManager* GetSecondGraph() override { return second; }
    int GetPlayState() override { return playState; }
    // enabledAll overrides the set; otherwise only the ids a test put into enabled count as
    // enabled.
    bool IsMenuCommandEnabled(int id) override { return enabledAll || enabled.count(id) != 0; }
    void RunMenuCommand(int id) override { calls.push_back("menu " + std::to_string(id)); }
    bool IsPlaying() override { return playing; }
    void TuneChannel(int channel) override
    {
        // Recorded before the callback runs, so onTune already finds this call in the list. An
        // empty callback is skipped, as calling it would throw.
        calls.push_back("tune " + std::to_string(channel));
        if (onTune)
            onTune(channel);
    }
    void SurfChannelUp() override
    {
        calls.push_back("surf up");
        if (onSurfUp)
            onSurfUp();
    }
    void EnablePanelButtons(DWORD mask) override { calls.push_back("buttons " + std::to_string(mask)); }
    void TogglePiPLayout() override { calls.push_back("pip layout"); }
    void EnablePiPButton(bool on) override { calls.push_back(std::string("pip button ") + (on ? "1" : "0")); }

    // Compares the whole text, arguments included: "event 7" does not match a recorded "event 7
    // 8".
    int Count(const std::string& call) const
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c == call ? 1 : 0;
        return n;
    }

    std::vector<std::string> calls;
    // Null unless a test supplies a window; the panel neither creates nor destroys them.
    HWND panelWindow = nullptr, functionWindow = nullptr, lcdWindow = nullptr;
    COSDWnd* osd = nullptr;
    CGraphManager* live = nullptr;
    CGraphManager* second = nullptr;
    bool deviceOpen = true;
    int playState = 0;
    bool playing = false;
    bool enabledAll = false;
    std::set<int> enabled;
    std::function<void(int)> onTune;
    std::function<void()> onSurfUp;
    static int destroyed;
    // The calls of the panel the window deleted last.
    static std::vector<std::string> lastCalls;
};
