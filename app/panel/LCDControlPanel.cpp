/*
 * Runs the small display above the main panel: it shows source, sound, play state and signal, and
 * turns slider, button and icon input into calls on the main panel, the graphs and the mixer.
 * RefreshStatus derives the icon frames from the context, and BeforePaint closes the gaps between
 * visible icons. Seeking is split in two: Step moves the slider, while OnHScroll reads the slider
 * and positions the second graph. OnVScroll does the same for the volume. UpdateSignal has to be
 * called repeatedly, because its warnings depend on how many weak readings came in a row.
 */
#include "LCDControlPanel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "AppContext.h"
#include "AudioMixer.h"
#include "DisplayWnd.h"
#include "GraphManager.h"
#include "MainControlPanel.h"
#include "OSDWnd.h"

using namespace tvx;

namespace {
constexpr int kTunerDigital = 2;
// The service table's buffer: 200 records of 512 bytes.
constexpr size_t kServiceTableBytes = 102400;
// The record size must divide the byte count exactly, because UpdateSignal clears
// kServiceTableBytes in a vector of this many records.
constexpr int kServiceTableRecords = static_cast<int>(kServiceTableBytes / sizeof(FoundServiceRecord));
// Fifteen characters and the terminator fill the array, so comparing all 16 bytes matches this
// exact name and not a longer one that begins with it.
const char kNoServiceName[16] = "No service name";

// Creation order differs from id order. The button objects are stored by id, at id minus
// IDC_LCD_FULLSCREEN, so IDC_LCD_BACK (67) is created first but sits in slot 6.
const int kButtonOrder[8] = {IDC_LCD_BACK, IDC_LCD_FORWARD,  IDC_LCD_LOCK,       IDC_LCD_DOCK,
                             IDC_LCD_HELP, IDC_LCD_MINIMISE, IDC_LCD_FULLSCREEN, IDC_LCD_CLOSE};
// Frames for the icons 72 to 78. The first four must cover what RefreshStatus can pass:
// SourceFrame up to 7, AudioFrame up to 13, StateFrame up to 4 and the aspect up to 2.
const int kIconFrames[7] = {8, 14, 5, 3, 10, 4, 3};

bool IsTimeShift(int s)
{
    return s == PS_TIMESHIFT || s == PS_TIMESHIFT_PAUSED;
}
bool IsFilePlayback(int s)
{
    return s == PS_PLAYBACK || s == PS_PLAYBACK_PAUSED;
}
} // namespace

BEGIN_MESSAGE_MAP(CLCDControlPanel, CSlavePanel)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_MESSAGE(MM_MIXM_CONTROL_CHANGE, OnMixerChange)
ON_COMMAND(IDC_LCD_BACK, OnStepBack)
ON_COMMAND(IDC_LCD_FORWARD, OnStepForward)
ON_COMMAND(IDC_LCD_LOCK, OnLock)
ON_COMMAND(IDC_LCD_DOCK, OnDock)
ON_COMMAND(IDC_LCD_HELP, OnHelp)
ON_COMMAND(IDC_LCD_MINIMISE, OnMinimise)
ON_COMMAND(IDC_LCD_FULLSCREEN, OnFullScreen)
ON_COMMAND(IDC_LCD_CLOSE, OnClose)
ON_COMMAND_RANGE(IDC_LCD_ICON_SOURCE, IDC_LCD_ICON_SOURCE + 6, OnIconCommand)
END_MESSAGE_MAP()

CLCDControlPanel::CLCDControlPanel(CMainControlPanel* master)
    : CSlavePanel(master, 58, kLCDHoverTimer, SLAVE_LCD_PANEL, 55)
{
    CreatePanel(TVX_LCD_PANEL_CLASS);
}

void CLCDControlPanel::CreateControls(const CSkinFile* skin)
{
    const RECT small = {0, 0, 5, 5};
    const DWORD style = WS_CHILD | WS_VISIBLE | BS_OWNERDRAW;
    for (int i = 0; i < 8; ++i) {
        CSkinButton& b = m_btnButtons[kButtonOrder[i] - IDC_LCD_FULLSCREEN];
        b.Create("", style, small, this, kButtonOrder[i]);
        b.LoadSkin(skin);
    }
    m_sldSeek.Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY, small, this, IDC_LCD_SEEK);
    m_sldSeek.LoadSkin(skin);
    m_sldSeek.SetLimits(0, 0, TRUE);
    m_sldVolume.Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY, small, this, IDC_LCD_VOLUME);
    m_sldVolume.LoadSkin(skin);
    m_meter.Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY, small, this, IDC_LCD_METER);
    m_meter.LoadSkin(skin);
    m_meter.SetRange(0, 100);
    m_meter.SetLimits(0, 100, FALSE);
    m_meter.SetPos(0, TRUE);
    for (int i = 0; i < 7; ++i) {
        m_icons[i].SetFrameCount(kIconFrames[i]);
        m_icons[i].Create("", style, small, this, IDC_LCD_ICON_SOURCE + i);
        m_icons[i].LoadSkin(skin);
        // The last three icons start hidden, and ShowControls leaves them that way by showing just
        // the first four.
        if (i >= 4)
            m_icons[i].ShowWindow(SW_HIDE);
        // SetIconFrame skips frames equal to the remembered one, so this has to agree with a new
        // icon standing at frame 0.
        m_anShownFrames[i] = 0;
    }
    CAppContext* c = m_pMaster ? m_pMaster->m_pContext : nullptr;
    m_nChannelDigits = c && c->SystemType == 2 ? 4 : 3;
    m_digChannel.Create(m_nChannelDigits, IDC_LCD_CHANNEL, this);
    m_digChannel.LoadSkin(skin, m_pBackground.get());
    // ChannelNumber2 is indexed by tuner type, so a type outside 0 to 4 leaves the digits without
    // a value.
    if (c && c->TunerType >= 0 && c->TunerType < 5)
        m_digChannel.SetValue(c->ChannelNumber2[c->TunerType]);
    struct Clock {
        CSkinPicture* display;
        int id;
    } clocks[] = {{&m_digHours, IDC_LCD_HOURS}, {&m_digMinutes, IDC_LCD_MINUTES}, {&m_digSeconds, IDC_LCD_SECONDS}};
    for (const Clock& k : clocks) {
        k.display->Create(2, k.id, this);
        k.display->LoadSkin(skin, m_pBackground.get());
    }
    m_text.Create(IDC_LCD_TEXT, this);
    m_text.LoadSkin(skin, m_pBackground.get());
    m_text.ShowWindow(SW_HIDE);

    m_ToolTip.Create(this);
    m_ToolTip.Activate(TRUE);
    // The meter has a tooltip control of its own because UpdateSignal changes the background
    // colour, which applies to a whole tooltip control and would tint the button tips too.
    m_MeterTip.Create(this);
    m_MeterTip.Activate(TRUE);
    if (c) {
        struct Tip {
            int id, text;
            const char* hint;
        } tips[] = {{IDC_LCD_BACK, 16, " (Left Arrow)"}, {IDC_LCD_FORWARD, 17, " (Right Arrow)"},
                    {IDC_LCD_LOCK, 438, " (Y)"},         {IDC_LCD_DOCK, 22, " (D)"},
                    {IDC_LCD_HELP, 23, " (H)"},          {IDC_LCD_MINIMISE, 24, " (G)"},
                    {IDC_LCD_FULLSCREEN, 25, " (Z)"},    {IDC_LCD_CLOSE, 26, " (Ctrl+X)"}};
        for (const Tip& t : tips)
            m_ToolTip.AddTool(&m_btnButtons[t.id - IDC_LCD_FULLSCREEN], (c->m_language.Text(t.text) + t.hint).c_str());
        m_ToolTip.AddTool(&m_sldVolume, c->m_language.Text(21).c_str());
        m_MeterTip.AddTool(&m_meter, c->m_language.Text(340).c_str());
    }
}

void CLCDControlPanel::ShowControls(bool show)
{
    const int cmd = show ? SW_SHOW : SW_HIDE;
    for (CSkinButton& b : m_btnButtons) {
        if (b.m_hWnd)
            b.ShowWindow(cmd);
    }
    for (CWnd* w : {static_cast<CWnd*>(&m_sldSeek), static_cast<CWnd*>(&m_sldVolume), static_cast<CWnd*>(&m_meter)}) {
        if (w->m_hWnd)
            w->ShowWindow(cmd);
    }
    for (int i = 0; i < 4; ++i) {
        if (m_icons[i].m_hWnd)
            m_icons[i].ShowWindow(cmd);
    }
}

// Source type 1 is split further by tuner type; the other known types have one frame. Type 1 with
// tuner type 3 gives frame 6, for example. Unknown values fall back to frame 0, which type 2 also
// uses.
int CLCDControlPanel::SourceFrame(int sourceType, int tunerType)
{
    switch (sourceType) {
    case 2: return 0;
    case 3: return 1;
    case 4: return 2;
    case 1:
        switch (tunerType) {
        case 1: return 3;
        case 0: return 4;
        case 2: return 5;
        case 3: return 6;
        case 4: return 7;
        default: return 0;
        }
    default: return 0;
    }
}

// Mute wins over the audio mode. Tuner types 0 and 1 use frames 3 to 5, with modes 2 and 3 sharing
// frame 5; the others use 6 plus the mode, so mode 7 gives 13. A mode out of range shows frame 0,
// the same as mute.
int CLCDControlPanel::AudioFrame(int mute, int tunerType, int audioMode)
{
    if (mute)
        return 0;
    if (tunerType == 0 || tunerType == 1) {
        switch (audioMode) {
        case 0: return 3;
        case 1: return 4;
        case 2:
        case 3: return 5;
        default: return 0;
        }
    }
    return audioMode >= 0 && audioMode <= 7 ? 6 + audioMode : 0;
}

// Surf mode hides the play state behind frame 4. Paused playback, time shift and recording are not
// told apart and share frame 2.
int CLCDControlPanel::StateFrame(int surf, int playState)
{
    if (surf)
        return 4;
    if (playState == PS_LIVE)
        return 0;
    return playState == PS_PLAYBACK ? 1 : 2;
}

void CLCDControlPanel::SetIconFrame(int index, int frame)
{
    if (m_anShownFrames[index] == frame)
        return;
    // Remembered even without a window, so the frame can be read from the array at any time.
    m_anShownFrames[index] = frame;
    if (m_icons[index].m_hWnd)
        m_icons[index].SetFrame(frame);
}

void CLCDControlPanel::RefreshStatus()
{
    CAppContext* c = m_pMaster ? m_pMaster->m_pContext : nullptr;
    if (!c)
        return;
    const bool surf = m_pMaster->m_pDisplay && m_pMaster->m_pDisplay->m_bSurf;
    SetIconFrame(0, SourceFrame(c->SourceType, c->TunerType));
    SetIconFrame(1, AudioFrame(c->Mute, c->TunerType, c->AudioMode));
    SetIconFrame(2, StateFrame(surf, m_pMaster->GetPlayState()));
    // The setting may hold a number outside the three aspect frames, so it is clamped: -1 shows
    // frame 0 and 7 shows frame 2.
    SetIconFrame(3, std::min(std::max(c->DisplayAspect, 0), 2));
    for (int i = 4; i < 7; ++i)
        SetIconFrame(i, 0);
    if (m_hWnd)
        Invalidate();
}

void CLCDControlPanel::BeforePaint()
{
    // 73 follows 72; 76, 77, 78 and 75 follow 74; hidden icons take no room.
    auto rectOf = [this](CWnd& w) {
        // Window rectangles come in screen coordinates, while MoveWindow on a child wants the
        // panel's client coordinates.
        RECT r = w.GetWindowRect();
        MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    auto pack = [&](int anchor, std::initializer_list<int> followers) {
        if (!m_icons[anchor].m_hWnd)
            return;
        // Positions are chained from the anchor, each icon going 2 pixels right of the previous
        // one. An anchor from 10 to 30 puts the next icon at 32; if that is 20 wide, the one after
        // starts at 54.
        RECT prev = rectOf(m_icons[anchor]);
        for (int i : followers) {
            CSkinFrameButton& icon = m_icons[i];
            if (!icon.m_hWnd || !icon.IsWindowVisible())
                continue;
            const RECT r = rectOf(icon);
            const int w = r.right - r.left, h = r.bottom - r.top;
            // Moving just the icons that are out of place, and without a repaint, keeps this from
            // causing new painting while the panel is about to paint.
            if (r.left != prev.right + 2 || r.top != prev.top)
                icon.MoveWindow(prev.right + 2, prev.top, w, h, FALSE);
            prev = {prev.right + 2, prev.top, prev.right + 2 + w, prev.top + h};
        }
    };
    pack(0, {1});
    // The aspect icon (index 3) comes last in the row, although its id follows directly on the
    // state icon's.
    pack(2, {4, 5, 6, 3});
}

void CLCDControlPanel::ShowChannelDigits(int count, int value)
{
    if (!m_digChannel.m_hWnd)
        return;
    m_digChannel.SetDigitCount(count);
    m_digChannel.SetValue(value);
}

bool CLCDControlPanel::HasVolumeSlider()
{
    return m_sldVolume.m_hWnd && m_sldVolume.IsWindowEnabled();
}

void CLCDControlPanel::SetVolumePosition(int value, bool notify)
{
    if (m_sldVolume.m_hWnd)
        m_sldVolume.SetPos(value, notify ? TRUE : FALSE);
}

// A reversed range is refused and the old one kept. The range is set before the position so that
// the position is judged against the new limits.
void CLCDControlPanel::SetVolumeRange(int low, int high, int position)
{
    if (!m_sldVolume.m_hWnd || high < low)
        return;
    m_sldVolume.SetRange(low, high, FALSE);
    m_sldVolume.SetPos(position, FALSE);
}

// For the digital tuner one call fetches missing service names, advances the subchannel and
// programme guide requests and reads the signal. Without a live graph nothing changes; with
// another tuner type the meter is just disabled.
void CLCDControlPanel::UpdateSignal()
{
    CMainControlPanel* m = m_pMaster;
    if (!m || !m->m_pContext || !m->GetLiveGraph())
        return;
    CAppContext& c = *m->m_pContext;
    CGraphManager* live = m->GetLiveGraph();
    if (c.TunerType != kTunerDigital) {
        m_meter.EnableWindow(FALSE);
        return;
    }
    m_meter.EnableWindow(TRUE);
    const bool hasChannels = c.m_db.GetDigitalChannelCount() > 0;
    int32_t count = 0;
    const int current = c.ChannelNumber2[kTunerDigital];
    // The tests run left to right, so the index is known to lie inside the service list before the
    // name is read. The table is fetched only while the current channel still carries the
    // placeholder name.
    if (hasChannels && live->Command(GMC_GET_SERVICE_COUNT, &count) && count > 0 && current >= 0 &&
        current < kChannelsPerTable &&
        std::memcmp(c.m_db.Services()[current].ServiceName, kNoServiceName, sizeof kNoServiceName) == 0) {
        std::vector<FoundServiceRecord> table(kServiceTableRecords);
        // Cleared first, so that records the graph does not fill read as zeros.
        std::memset(table.data(), 0, kServiceTableBytes);
        live->Command(GMC_GET_SERVICE_TABLE, table.data());
        // The broadcast's count is not to be trusted past the buffer.
        c.m_db.UpdateDigitalServiceNames(table.data(), std::min<int>(count, kServiceTableRecords));
    }
    int32_t scratch[64] = {};
    live->Command(GMC_SUBCHANNEL_FORWARD, scratch);
    PresentEventRequest& guide = m->m_PresentEventRequest;
    // A non-zero service id marks an open guide request. It is asked again on each call until the
    // graph reports a find; then the banner is shown and the id cleared, so the banner appears
    // once per request.
    if (guide.nServiceId != 0) {
        live->Command(GMC_GET_PRESENT_EVENT, &guide);
        if (guide.nFound != 0) {
            if (m->m_pOSD)
                m->m_pOSD->ShowProgrammeBanner(guide.Present, guide.Following);
            guide.nServiceId = 0;
        }
    }
    if (!hasChannels)
        return;
    int32_t strength = 0;
    const int read = live->Command(GMC_GET_SIGNAL_QUALITY, &strength);
    // Clamped to the 0 to 100 range the meter was given in CreateControls.
    strength = std::min(std::max(strength, 0), 100);
    m_meter.SetPos(strength, TRUE);
    char tip[160];
    std::snprintf(tip, sizeof tip, "%s: %d%c", c.m_language.Text(340).c_str(), static_cast<int>(strength), '%');
    m_strMeterTip = tip;
    // The tip is red up to 25, yellow up to 50 and pale yellow above that, so 25 is still red and
    // 26 is yellow.
    m_crMeterTip = strength <= 25 ? RGB(255, 0, 0) : strength <= 50 ? RGB(255, 255, 0) : RGB(255, 255, 225);
    if (m_MeterTip.m_hWnd) {
        m_MeterTip.UpdateTipText(tip, m_meter.m_hWnd);
        m_MeterTip.SendMessage(TTM_SETTIPBKCOLOR, m_crMeterTip, 0);
    }
    // A failed read counts as no reading: it takes the other branch and restarts the count, as
    // does a strength above 10.
    if (read && strength <= 10) {
        int text = 0;
        if (m_nWeakSignalCount < 4)
            ++m_nWeakSignalCount;
        // With no signal, text 347 appears for the first three readings and 345 from the fourth
        // on. A strength of 1 to 10 stays silent for three readings and shows 346 from the fourth.
        if (strength == 0)
            text = m_nWeakSignalCount < 4 ? 347 : 345;
        else if (m_nWeakSignalCount >= 4)
            text = 346;
        if (text && m->m_pOSD)
            m->m_pOSD->ShowText(c.m_language.Text(text).c_str(), 4);
    } else {
        m_nWeakSignalCount = 0;
    }
}

void CLCDControlPanel::EnableSeek(DWORD flags)
{
    const BOOL on = (flags & 0x01000) ? TRUE : FALSE;
    for (int id : {IDC_LCD_BACK, IDC_LCD_FORWARD}) {
        if (m_btnButtons[id - IDC_LCD_FULLSCREEN].m_hWnd)
            m_btnButtons[id - IDC_LCD_FULLSCREEN].EnableWindow(on);
    }
    if (m_sldSeek.m_hWnd)
        m_sldSeek.EnableWindow(on);
}

// The slider window must already exist, which is what WithSeek checks before it returns a panel.
void CLCDControlPanel::ResetSeek()
{
    m_sldSeek.EnableWindow(FALSE);
    m_sldSeek.SetRange(0, 100);
    m_sldSeek.SetPos(0, FALSE);
    m_sldSeek.SetLimits(0, 0, FALSE);
}

// Gives null for a null pointer, for a slave panel of another class, and for an LCD panel whose
// slider is not created yet.
CLCDControlPanel* CLCDControlPanel::WithSeek(CSlavePanel* panel)
{
    auto* lcd = dynamic_cast<CLCDControlPanel*>(panel);
    return lcd && lcd->m_sldSeek.m_hWnd ? lcd : nullptr;
}

int64_t CLCDControlPanel::GetPlaybackPosition()
{
    CGraphManager* playback = m_pMaster ? m_pMaster->GetSecondGraph() : nullptr;
    if (!playback)
        return 0;
    // Stays 0 if the graph does not fill it in, so a failed query looks like the start of the
    // file.
    int32_t seconds = 0;
    playback->Command(GMC_PLAY_GET_POSITION, &seconds);
    return seconds;
}

void CLCDControlPanel::Step(bool forward)
{
    CMainControlPanel* m = m_pMaster;
    CSkinButton& button = m_btnButtons[(forward ? IDC_LCD_FORWARD : IDC_LCD_BACK) - IDC_LCD_FULLSCREEN];
    // Step can also be called from outside the button handlers, so it checks the button's enabled
    // state itself and does nothing while seeking is switched off.
    if (!m || !m->m_pContext || !m_sldSeek.m_hWnd || !button.m_hWnd || !button.IsWindowEnabled())
        return;
    const int state = m->GetPlayState();
    const int pos = m_sldSeek.GetPos();
    int target;
    // Time shift stops at the slider's allowed limits, file playback at its full range. With
    // position 95, a leap of 10 and a limit of 100, the target is 100.
    if (IsTimeShift(state)) {
        const int step = m->m_pContext->TSLeap;
        target =
            forward ? std::min(pos + step, m_sldSeek.GetAllowedMax()) : std::max(pos - step, m_sldSeek.GetAllowedMin());
    } else if (IsFilePlayback(state)) {
        const int step = m->m_pContext->RecLeap;
        target =
            forward ? std::min(pos + step, m_sldSeek.GetRangeMax()) : std::max(pos - step, m_sldSeek.GetRangeMin());
    } else if (state == PS_TELETEXT) {
        if (COSDWnd* osd = m->m_pOSD) {
            if (forward)
                osd->ResetTeletextPages();
            else
                osd->ShowFirstTeletextPage();
        }
        return;
    } else {
        return;
    }
    // Just the slider moves here; positioning the graph is the work of OnHScroll, which reads the
    // slider back.
    m_sldSeek.SetPos(target, TRUE);
}

void CLCDControlPanel::OnHScroll(UINT, UINT, HWND control)
{
    CMainControlPanel* m = m_pMaster;
    if (control != m_sldSeek.m_hWnd || !m)
        return;
    // The slider's own position: the notification's 16 bits wrap after
    // 65,535 seconds.
    int32_t position = m_sldSeek.GetPos();
    const int state = m->GetPlayState();
    CGraphManager* playback = m->GetSecondGraph();
    if (!playback)
        return;
    const bool playing = IsTimeShift(state) || IsFilePlayback(state);
    const bool overLive = state == PS_RECORDING && m->m_pSavedLiveGraph;
    // Nothing is sent when the graph already stands at this second, so a slider that merely
    // follows playback does not trigger a seek.
    if (!(playing || overLive) || GetPlaybackPosition() == position)
        return;
    if (IsTimeShift(state)) {
        int32_t duration = 0;
        // The target is cut to the graph's duration, but only when the duration could be read.
        if (playback->Command(GMC_PLAY_GET_DURATION, &duration) && position > duration)
            position = duration;
        // The digits show the distance from the slider to the allowed end, not the position. A
        // distance of 3725 seconds gives 1, 2 and 5 for hours, minutes and seconds.
        const int d = std::max(0, m_sldSeek.GetAllowedMax() - m_sldSeek.GetPos());
        m_digHours.SetValue(d / 3600);
        m_digMinutes.SetValue((d / 60) % 60);
        m_digSeconds.SetValue(d % 60);
    }
    playback->Command(GMC_PLAY_SET_POSITION, &position);
}

void CLCDControlPanel::OnVScroll(UINT, UINT, HWND control)
{
    CMainControlPanel* m = m_pMaster;
    if (control != m_sldVolume.m_hWnd || !m || !m->m_pContext)
        return;
    CAppContext& c = *m->m_pContext;
    const int value = m_sldVolume.GetPos();
    const int state = m->GetPlayState();
    // The mixer line depends on what is heard: time shift and file playback use the playback line,
    // other states the preview line.
    const int line = IsTimeShift(state) || IsFilePlayback(state) ? c.MxlPlay : c.MxlPrev;
    DWORD lo = 0, hi = 0;
    if (m->m_pMixer) {
        m->m_pMixer->GetVolumeRange(MIXER_KIND_PLAYBACK, line, &lo, &hi);
        m->m_pMixer->SetVolume(MIXER_KIND_PLAYBACK, line, static_cast<DWORD>(value));
    } else if (CGraphManager* g = m->m_pDisplay ? m->m_pDisplay->m_pGraph : nullptr) {
        int32_t vmax = 0, vmin = 0, v = value;
        g->Command(GMC_GET_VOLUME_MAX, &vmax);
        g->Command(GMC_GET_VOLUME_MIN, &vmin);
        g->Command(GMC_SET_VOLUME, &v);
        // A negative minimum survives the conversion to DWORD, because the cast back to int below
        // restores it.
        lo = static_cast<DWORD>(vmin), hi = static_cast<DWORD>(vmax);
    }
    m->m_nMasterVolume = value;
    if (m->m_pOSD)
        m->m_pOSD->ShowLevelBar(value, static_cast<int>(lo), static_cast<int>(hi), 2);
}

LRESULT CLCDControlPanel::OnMixerChange(WPARAM wParam, LPARAM lParam)
{
    return m_pMaster ? m_pMaster->OnMixerControlChange(wParam, lParam) : 0;
}

// Locking unfolds the panels that are closed, and unlocking folds those that are open, so a panel
// already in the wanted position is not asked for on its own account.
void CLCDControlPanel::OnLock()
{
    CMainControlPanel* m = m_pMaster;
    m_bLocked = !m_bLocked;
    CSlavePanel* function = m ? m->FunctionPanel() : nullptr;
    if (m) {
        if (m_bLocked) {
            if (function && !function->m_bOpen)
                m->ArrangePanels(SLAVE_FUNCTION_PANEL, 1);
            if (!m_bOpen)
                m->ArrangePanels(SLAVE_FUNCTION_PANEL | SLAVE_LCD_PANEL, 1);
        } else {
            if (function && function->m_bOpen)
                m->ArrangePanels(SLAVE_FUNCTION_PANEL, 0);
            if (m_bOpen)
                m->ArrangePanels(SLAVE_FUNCTION_PANEL | SLAVE_LCD_PANEL, 0);
        }
    }
    // Automatic collapse is the opposite of the lock and is set on both slave panels, so that
    // neither folds away while pinned.
    m_bAutoCollapse = !m_bLocked;
    if (function)
        function->m_bAutoCollapse = !m_bLocked;
    // Stored as a flag: a set value stays as it was while it says the same.
    if (m && m->m_pContext && (m->m_pContext->PanelLock != 0) != (m_bLocked != 0))
        m->m_pContext->PanelLock = m_bLocked;
}

void CLCDControlPanel::OnFullScreen()
{
    if (m_pMaster && m_pMaster->m_pDisplay)
        m_pMaster->m_pDisplay->ToggleFullScreen();
}

void CLCDControlPanel::OnDock()
{
    if (m_pMaster)
        m_pMaster->ToggleDock();
}

void CLCDControlPanel::OnHelp()
{
    if (m_pMaster)
        m_pMaster->OpenHelp();
}

void CLCDControlPanel::OnMinimise()
{
    if (m_pMaster)
        m_pMaster->Minimise();
}

void CLCDControlPanel::OnClose()
{
    // The close request is posted to the display window, not sent, so this handler returns before
    // the shutdown starts.
    HWND main = m_pMaster && m_pMaster->m_pDisplay ? m_pMaster->m_pDisplay->m_hWnd : nullptr;
    if (main)
        ::PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void CLCDControlPanel::OnIconCommand(UINT id)
{
    IconCommand(static_cast<int>(id));
}

void CLCDControlPanel::IconCommand(int id)
{
    CMainControlPanel* m = m_pMaster;
    if (!m || !m->m_pContext)
        return;
    switch (id) {
    case IDC_LCD_ICON_SOURCE:
        // The source icon obeys the same condition as function button 49, so a click cannot change
        // the source while that button is disabled.
        if (m->IsFunctionButtonEnabled(49))
            m->CycleSource();
        break;
    case IDC_LCD_ICON_AUDIO: m->CycleAudioMode(); break;
    case IDC_LCD_ICON_ASPECT:
        // Cycles 0, 1, 2 and back to 0. The window is refitted next, and RefreshStatus then brings
        // the icon to the new setting.
        m->m_pContext->DisplayAspect = (m->m_pContext->DisplayAspect + 1) % 3;
        if (m->m_pDisplay)
            m->m_pDisplay->RefitWindow();
        RefreshStatus();
        break;
    default: break;
    }
}

// Handles clicks that reach the panel surface instead of an icon window, by testing the point
// against the visible icons. IconCommand then treats them like the icons' own commands.
void CLCDControlPanel::OnSurfaceClick(POINT pt)
{
    for (int i = 0; i < 7; ++i) {
        CSkinFrameButton& icon = m_icons[i];
        if (!icon.m_hWnd || !icon.IsWindowVisible())
            continue;
        RECT r = icon.GetWindowRect();
        MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        if (PtInRect(&r, pt))
            IconCommand(IDC_LCD_ICON_SOURCE + i);
    }
}

void CLCDControlPanel::OnSurfaceMove(POINT pt)
{
    bool over = false;
    for (CSkinFrameButton& icon : m_icons) {
        if (!icon.m_hWnd || !icon.IsWindowVisible())
            continue;
        RECT r = icon.GetWindowRect();
        MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        const bool in = PtInRect(&r, pt) != FALSE;
        // Runs for each visible icon even after a hit, so that the icon the pointer has just left
        // loses its highlight.
        icon.SetHover(in ? 1 : 0);
        over = over || in;
    }
    SetCursor(LoadCursor(nullptr, over ? IDC_HAND : IDC_CROSS));
}
