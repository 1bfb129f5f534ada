/*
 * Builds the buttons of the slave panel below the main panel, decides which of them may be
 * pressed, and hands clicks back to the main panel. CreateControls makes buttons and tooltips from
 * one table, and Button maps an id to its object for the other methods. EnableButtons combines the
 * main panel's flag word with the current graph's capabilities, then leaves the sub-window buttons
 * to UpdateButtons or switches them off. A click goes through OnButton to RunFunctionButton, so no
 * operation is carried out here.
 */
#include "FunctionControlPanel.h"

#include <string>

#include "AppContext.h"
#include "DisplayWnd.h"
#include "GraphManager.h"
#include "MainControlPanel.h"
#include "PanelGraphCalls.h"

namespace {
constexpr int32_t kCapsClassMask = 0xF0;

// Creation order, with each button's tooltip string and key hint.
struct ButtonInfo {
    int id, text;
    const char* hint;
};
const ButtonInfo kButtons[] = {
    {57, 437, " (J)"},  {41, 1, " (F)"},        {42, 2, " (Space)"}, {43, 3, " (T)"},    {44, 5, " (O)"},
    {45, 6, " (C)"},    {46, 363, " (X)"},      {47, 7, " (E)"},     {48, 8, " (B)"},    {49, 9, " (V)"},
    {54, 12, " (N)"},   {50, 372, " (F3)"},     {51, 371, " (F2)"},  {53, 374, " (F6)"}, {52, 373, " (F5)"},
    {56, 439, " (F9)"}, {55, 440, " (Ctrl+P)"},
};

} // namespace

BEGIN_MESSAGE_MAP(CFunctionControlPanel, CSlavePanel)
ON_COMMAND_RANGE(kFunctionFirstId, kFunctionLastId, OnButton)
END_MESSAGE_MAP()

CFunctionControlPanel::CFunctionControlPanel(CMainControlPanel* master)
    : CSlavePanel(master, 39, kFunctionHoverTimer, SLAVE_FUNCTION_PANEL, 25)
{
    CreatePanel(TVX_FUNCTION_PANEL_CLASS);
}

// Ids 52 and 57 show several states and have members of their own. They are tested first because
// they also lie inside the range, where the array slot has no window. The rest map by offset, so
// 54 gives slot 13; ids outside 41 to 57 give null.
CSkinButton* CFunctionControlPanel::Button(int id)
{
    if (id == 52)
        return &m_btnLayout;
    if (id == 57)
        return &m_btnAudio;
    if (id < kFunctionFirstId || id > kFunctionLastId)
        return nullptr;
    return &m_btnPlain[id - kFunctionFirstId];
}

void CFunctionControlPanel::CreateControls(const CSkinFile* skin)
{
    const RECT small = {0, 0, 5, 5};
    const DWORD style = WS_CHILD | WS_VISIBLE | BS_OWNERDRAW;
    for (const ButtonInfo& b : kButtons) {
        if (b.id == 52 || b.id == 57) {
            CSkinStateButton& s = b.id == 52 ? m_btnLayout : m_btnAudio;
            s.Create("", style, small, this, b.id);
            // The layout button has two states, matching the 0 or 1 that UpdateButtons derives
            // from PIPMode.
            s.SetStateCount(b.id == 52 ? 2 : 3);
            s.LoadSkin(skin);
        } else {
            Button(b.id)->Create("", style, small, this, b.id);
            Button(b.id)->LoadSkin(skin);
        }
    }
    // EnableButtons leaves 56 out, and OnButton drops its command as well.
    Button(56)->EnableWindow(FALSE);
    m_ToolTip.Create(this);
    m_ToolTip.Activate(TRUE);
    CAppContext* c = m_pMaster ? m_pMaster->m_pContext : nullptr;
    if (c) {
        for (const ButtonInfo& b : kButtons)
            m_ToolTip.AddTool(Button(b.id), (c->m_language.Text(b.text) + b.hint).c_str());
    }
    if (m_pMaster)
        m_pMaster->m_bPlaybackRepeat = 0;
}

void CFunctionControlPanel::ShowControls(bool show)
{
    for (const ButtonInfo& b : kButtons) {
        if (Button(b.id)->m_hWnd)
            Button(b.id)->ShowWindow(show ? SW_SHOW : SW_HIDE);
    }
}

int CFunctionControlPanel::IsButtonEnabled(int id)
{
    CSkinButton* b = Button(id);
    return b && b->m_hWnd && b->IsWindowEnabled() ? 1 : 0;
}

void CFunctionControlPanel::ShowLayoutState(int state)
{
    if (m_btnLayout.m_hWnd)
        m_btnLayout.SetState(state);
}

void CFunctionControlPanel::EnableButtons(DWORD flags)
{
    CMainControlPanel* m = m_pMaster;
    if (!m || !m->m_pContext)
        return;
    CAppContext& c = *m->m_pContext;
    const int state = m->GetPlayState();
    const bool filePlays = state == PS_PLAYBACK || state == PS_PLAYBACK_PAUSED;
    // While a file plays, the capabilities that count are those of the second graph if there is
    // one, otherwise those of the live graph.
    CGraphManager* manager = filePlays && m->GetSecondGraph() ? m->GetSecondGraph() : m->GetLiveGraph();
    const GM_CAPABILITIES caps = CapsOf(manager);
    const int kind = caps.nCaps0 & kCapsClassMask;
    // Captions are an NTSC service, teletext the others', on an analog tuner.
    const bool analogLive = (c.TunerType == 0 || c.TunerType == 1) && !m->m_pSavedLiveGraph;
    // With an analog live tuner and flag 0x10 set, a Format containing "NTSC" enables 45 and
    // disables 46, and another format does the reverse. Without such a tuner both follow the flag
    // alone.
    const bool ntsc = c.Format.find("NTSC") != std::string::npos;
    // The window check lets the flags arrive before the buttons have been created.
    auto set = [this](int id, bool on) {
        if (CSkinButton* b = Button(id))
            if (b->m_hWnd)
                b->EnableWindow(on ? TRUE : FALSE);
    };
    set(41, flags & 0x1);
    set(42, flags & 0x2);
    set(43, flags & 0x4);
    set(44, flags & 0x8);
    set(45, (flags & 0x10) && (!analogLive || ntsc));
    set(46, (flags & 0x10) && (!analogLive || !ntsc));
    set(47, flags & 0x20);
    set(48, flags & 0x40);
    set(49, (flags & 0x80) && ((c.m_nGraphStatus & 0x10) || kind == 0x40));
    set(54, (flags & 0x0100) && state == PS_LIVE);
    set(55, (flags & 0x20000) && m->GetSecondGraph());
    set(57, (flags & 0x40000) && ((caps.nFlags & 0x80) || kind == 0x70 || kind == 0x80));
    const bool surf = m->m_pDisplay && m->m_pDisplay->m_bSurf;
    // Either of the bits 0x100 and 0x10000 is enough here. File playback blocks the sub-window
    // buttons unless PlaybackPIP is set, and surf mode blocks them in both cases.
    if ((flags & 0x010100) && (!filePlays || c.PlaybackPIP) && !surf) {
        UpdateButtons();
    } else {
        for (int id = 50; id <= 53; ++id)
            set(id, false);
    }
}

void CFunctionControlPanel::UpdateButtons()
{
    CMainControlPanel* m = m_pMaster;
    if (!m || !m->m_pContext)
        return;
    CAppContext& c = *m->m_pContext;
    const int open = static_cast<int>(m->m_SubWindows.size());
    CGraphManager* mainGraph = m->m_pDisplay ? m->m_pDisplay->m_pGraph : m->GetLiveGraph();
    if (mainGraph && Button(50)->m_hWnd) {
        bool on = false;
        // Another window needs room below PIPSubWinNum and a source: a graph of class 0x80, or a
        // capture device beyond those in use. With two devices and no capture sub window, 2 > 1
        // enables the button; with one such window, 2 > 2 fails.
        if (open < c.PIPSubWinNum) {
            const int kind = CapsOf(mainGraph).nCaps0 & kCapsClassMask;
            on = kind == 0x80 || c.GetDeviceCount() > 1 + m->CountCaptureSubWindows();
        }
        Button(50)->EnableWindow(on);
    }
    if (Button(51)->m_hWnd)
        Button(51)->EnableWindow(open > 0);
    if (Button(53)->m_hWnd)
        Button(53)->EnableWindow(open > 0 || c.TunerType >= 2);
    if (m_btnLayout.m_hWnd) {
        m_btnLayout.EnableWindow(open > 0);
        m_btnLayout.SetState(c.PIPMode ? 1 : 0);
    }
}

void CFunctionControlPanel::OnButton(UINT id)
{
    if (id == 56 || !m_pMaster)
        return;
    m_pMaster->RunFunctionButton(static_cast<int>(id));
}
