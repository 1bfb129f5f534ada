// CLCDControlPanel: the slave panel above the main control panel that looks
// like a small display: source, audio, play-state and aspect icons, the
// channel number and a time in digits, the signal meter, the seek and
// volume sliders, and buttons that pin the panels, dock, open help,
// minimise, go full screen, close and step.
#pragma once
#include <string>

#include "SkinButton.h"
#include "SkinSlider.h"
#include "SlavePanel.h"

#define TVX_LCD_PANEL_CLASS "Class of Telvix slave LCD control panel"

enum LCDPanelId {
    IDC_LCD_FULLSCREEN = 61,
    IDC_LCD_DOCK = 62,
    IDC_LCD_MINIMISE = 63,
    IDC_LCD_CLOSE = 64,
    IDC_LCD_HELP = 65,
    IDC_LCD_LOCK = 66,
    IDC_LCD_BACK = 67,
    IDC_LCD_FORWARD = 68,
    IDC_LCD_VOLUME = 69,
    IDC_LCD_METER = 70,
    IDC_LCD_SEEK = 71,
    IDC_LCD_ICON_SOURCE = 72,
    IDC_LCD_ICON_AUDIO = 73,
    IDC_LCD_ICON_STATE = 74,
    IDC_LCD_ICON_ASPECT = 75,
    IDC_LCD_HOURS = 79,
    IDC_LCD_MINUTES = 80,
    IDC_LCD_SECONDS = 81,
    IDC_LCD_CHANNEL = 82,
    IDC_LCD_TEXT = 83,
};

constexpr UINT_PTR kLCDHoverTimer = 157;

class CLCDControlPanel : public CSlavePanel {
public:
    explicit CLCDControlPanel(CMainControlPanel* master);

    void RefreshStatus() override;
    // Every fourth second while live: signal meter, service names, guide.
    void UpdateSignal() override;
    void EnableSeek(DWORD flags) override;
    // The seek slider at rest after playback: disabled, 0..100 at 0, no limits.
    void ResetSeek();
    // The LCD panel behind a slave panel, once its seek slider exists.
    static CLCDControlPanel* WithSeek(CSlavePanel* panel);
    int64_t GetPlaybackPosition() override;
    void OnLock();
    void Lock() override { OnLock(); }
    void OnFullScreen();
    void FullScreen() override { OnFullScreen(); }
    void Step(bool forward) override;
    void ShowChannelDigits(int count, int value) override;
    bool HasVolumeSlider() override;
    int GetVolumePosition() override { return m_sldVolume.GetPos(); }
    void SetVolumePosition(int value, bool notify) override;
    void SetVolumeRange(int low, int high, int position) override;

    // The frames the icons 72 to 78 show.
    int m_anShownFrames[7] = {};
    int m_bLocked = 0;
    // Weak-signal readings in a row (kept at 4 once reached).
    int m_nWeakSignalCount = 0;
    int m_nChannelDigits = 3;
    CSkinButton m_btnButtons[8]; // 61 to 68
    CSkinSlider m_sldSeek;
    CSkinVertSlider m_sldVolume;
    CSkinMeter m_meter;
    CSkinFrameButton m_icons[7]; // 72 to 78
    CSkinPicture m_digHours, m_digMinutes, m_digSeconds, m_digChannel;
    CSkinText m_text;
    CSkinToolTip m_ToolTip, m_MeterTip;
    // The meter tooltip's last text and colour.
    std::string m_strMeterTip;
    COLORREF m_crMeterTip = 0;

    // Icon frames of the context's state (platform rules, see RefreshStatus).
    static int SourceFrame(int sourceType, int tunerType);
    static int AudioFrame(int mute, int tunerType, int audioMode);
    static int StateFrame(int surf, int playState);

protected:
    void CreateControls(const CSkinFile* skin) override;
    void ShowControls(bool show) override;
    void BeforePaint() override;
    void OnSurfaceClick(POINT pt) override;
    void OnSurfaceMove(POINT pt) override;
    void OnHScroll(UINT code, UINT pos, HWND control);
    void OnVScroll(UINT code, UINT pos, HWND control);
    LRESULT OnMixerChange(WPARAM wParam, LPARAM lParam);
    void OnStepBack() { Step(false); }
    void OnStepForward() { Step(true); }
    void OnDock();
    void OnHelp();
    void OnMinimise();
    void OnClose();
    void OnIconCommand(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    void SetIconFrame(int index, int frame);
    void IconCommand(int id);
};
