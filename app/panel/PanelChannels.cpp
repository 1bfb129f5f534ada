// Channel changing of the main control panel: tuning a channel of one of the
// three channel tables on the live graph or a sub window's graph, with the
// password of locked channels, the muting around the change, the channel
// text, the picture properties and the audio; the walk to the next channel,
// favourites, the services of a played file and teletext pages.
#include <cstdio>
#include <cstring>
#include <string>

#include "AppContext.h"
#include "AudioMixer.h"
#include "DTVTrace.h"
#include "DigitalTuning.h"
#include "DisplayWnd.h"
#include "GraphManager.h"
#include "HybridDigitalCapture.h"
#include "SlavePanel.h"
#include "MainControlPanel.h"
#include "OSDWnd.h"
#include "PanelDialogs.h"
#include "PanelGraphCalls.h"
#include "RegSettings.h"
#include "TvxMessages.h"
#include "VideoStandards.h"

using namespace tvx;

namespace {

// The answer to GMC_PLAY_REPOSITION that IsFileMode takes as file playback; it is compared with
// the low 16 bits of what the graph writes.
constexpr int kPlayFileAnswer = 4;
constexpr int32_t kSurfBandwidth = 0xF1F8F;
// The class of a graph sits in bits 4 to 7 of nCaps0, so the value is masked before it is compared
// with kCapsFilePlayer.
constexpr int32_t kCapsClassMask = 0xF0;
constexpr int32_t kCapsFilePlayer = 0x80;
constexpr int32_t kStatusTvAudio = 0x20;
// Both the size of the service buffer and the upper limit of its count; RefreshPlaybackServices
// relies on the two being the same.
constexpr int kMaxPlaybackServices = 200;
constexpr UINT kFunctionSnapshotButton = 42, kFunctionTimeShiftButton = 43;
constexpr DWORD kChannelButtonsFlag = 0x100;
const char kTeletextBrowserTitle[] = "Telvix Teletext Browser";

bool InTable(int position)
{
    return position >= 0 && position < kChannelsPerTable;
}

// Returns null for an index outside the count or past the end of the buffer. The pointer leads
// into the vector itself, so the next RefreshPlaybackServices overwrites the record behind it.
const DigitalServiceRecord* ServiceAt(const std::vector<uint8_t>& table, int count, int index)
{
    if (index < 0 || index >= count || size_t(index + 1) * sizeof(DigitalServiceRecord) > table.size())
        return nullptr;
    return reinterpret_cast<const DigitalServiceRecord*>(table.data()) + index;
}

// 347 -> page 0x347: the decimal digits read as hexadecimal ones.
unsigned PageOfDigits(int value)
{
    // Each decimal digit takes four bits, lowest digit first. The shift limit stops after eight
    // digits, which is all that 32 bits hold, and a negative value gives page 0.
    unsigned page = 0, shift = 0;
    for (int v = value < 0 ? 0 : value; v > 0 && shift < 32; v /= 10, shift += 4)
        page |= unsigned(v % 10) << shift;
    return page;
}

// The way back from PageOfDigits, highest digit first: 0x347 becomes 347. A hexadecimal digit
// above 9 is reduced modulo 10, so 0x1A becomes 10 and such pages don't come back unchanged.
int DigitsOfPage(unsigned page)
{
    int value = 0;
    for (int shift = 28; shift >= 0; shift -= 4)
        value = value * 10 + int((page >> shift) & 0xF) % 10;
    return value;
}

// Tells the main window and, if one is open, the teletext browser that the service has changed.
// The messages are posted, so tuning doesn't wait for either window.
void PostTeletextReset(HWND main)
{
    if (main)
        ::PostMessageA(main, WM_TVX_TELETEXT_RESET, 0, 0x401);
    if (HWND browser = ::FindWindowA(nullptr, kTeletextBrowserTitle))
        ::PostMessageA(browser, WM_TVX_TELETEXT_RESET, 0, 0x401);
}

} // namespace

// The text is kept and traced even when there is no on-screen display; null counts as an empty
// text.
void CMainControlPanel::ShowPanelText(COSDWnd* osd, const char* text)
{
    m_strLastPanelText = text ? text : "";
    DTVTrace("panel text \"%s\"\n", m_strLastPanelText.c_str());
    if (osd)
        osd->ShowText(m_strLastPanelText.c_str(), 4);
}

// A replaceable pointer, so that the menu can be answered without showing it. TPM_RETURNCMD makes
// the call return the chosen id, or 0 for none, and TPM_NONOTIFY keeps the menu from notifying the
// owner; the caller therefore has to post the command itself.
CMainControlPanel::TrackMenuFn CMainControlPanel::s_pfnTrackMenu = [](HMENU menu, int x, int y, HWND owner) -> UINT {
    return static_cast<UINT>(::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_RETURNCMD | TPM_NONOTIFY, x,
                                              y, 0, owner, nullptr));
};

// Returns 1 only when the graph answers the command and the answer is kPlayFileAnswer; a null
// graph or a failed command counts as not playing a file.
int CMainControlPanel::IsFileMode(CGraphManager* graph)
{
    if (!graph)
        return 0;
    // The answer is a 16-bit value written into the argument; the 32-bit
    // storage keeps a reader of either width inside it.
    int32_t word = 0;
    if (!graph->Command(GMC_PLAY_REPOSITION, &word))
        return 0;
    return static_cast<int16_t>(word & 0xFFFF) == kPlayFileAnswer ? 1 : 0;
}

int CMainControlPanel::RefreshPlaybackServices()
{
    // The buffer is cleared and given its full size before each reading, so records beyond the new
    // count hold zeros and not services of the previous file.
    m_PlaybackServices.assign(kMaxPlaybackServices * sizeof(DigitalServiceRecord), 0);
    const int count =
        GetServiceList(reinterpret_cast<DigitalServiceRecord*>(m_PlaybackServices.data()), kMaxPlaybackServices);
    // The count is held between 0 and the buffer size, since ServiceAt and the walks use it as
    // their limit.
    m_nPlaybackServiceCount = count < 0 ? 0 : count > kMaxPlaybackServices ? kMaxPlaybackServices : count;
    return m_nPlaybackServiceCount;
}

// Tunes a position, or a channel number when bit 0x8000 is set, and returns the position now in
// use. It returns -1 for bad arguments, 0 in teletext and the current position when the request is
// turned down. Only a change on the live graph updates the stored current and previous channel; a
// sub window's graph is tuned without touching them.
int CMainControlPanel::ChangeChannel(CGraphManager* graph, int kind, int channel, int mute, int skipLock,
                                     int followSubWindows)
{
    if (!graph || !m_pContext || kind < 0 || kind >= TUNER_KINDS)
        return -1;
    CAppContext& c = *m_pContext;
    const bool live = graph == m_pLiveGraph;
    int position = channel, display = channel;
    const bool byNumber = (channel & 0x8000) != 0;
    // A request by number packs two values: the low 15 bits are the number to look up and the high
    // 16 bits the number to show. For example, 0x00058007 looks up number 7 and shows 5.
    if (byNumber) {
        display = static_cast<int>(static_cast<uint32_t>(channel) >> 16);
        position = FindChannelByNumber(channel & 0x7FFF, kind);
    }

    // In teletext the argument is a page in decimal digits, so it is handed to the display before
    // any table is consulted and nothing is tuned.
    if (m_nPlayState == PS_TELETEXT) {
        if (m_pOSD)
            m_pOSD->ShowTeletextPage(PageOfDigits(channel), nullptr);
        return 0;
    }

    // In file mode the position indexes the services of the played file instead of the channel
    // table, and the channel limits and locks don't apply.
    const int fileMode = IsFileMode(graph);
    ChannelRecord* table = c.m_db.Channels(kind);
    int& current = c.ChannelNumber2[kind];
    const DigitalServiceRecord* entry = nullptr;
    if (fileMode) {
        // The list is read here only when it is empty; the walk and the menu refresh it themselves
        // before they call.
        if (m_nPlaybackServiceCount == 0)
            RefreshPlaybackServices();
        entry = ServiceAt(m_PlaybackServices, m_nPlaybackServiceCount, position);
        if (!entry)
            return current;
    } else {
        const int first = c.m_anFirstChannel[kind], last = c.m_anLastChannel[kind];
        if (!InTable(position) || position < first || position > last) {
            // A position outside the limits falls back to the current channel if that is valid,
            // else to the first. With limits 2 to 50, a request for 60 stays on 10 if 10 is
            // current, but goes to 2 if 0 is current.
            position = InTable(current) && current >= first && current <= last ? current : first;
            if (!byNumber)
                display = position;
        }
        if (!InTable(position))
            return current;
    }
    ChannelRecord& record = table[position];

    // The password is asked before muting, storing or tuning anything, so a refusal leaves the
    // running channel and its sound as they were.
    if (!fileMode && record.Lock && !skipLock) {
        if (m_pDisplay)
            m_pDisplay->HideCursor(0);
        if (GetPanelDialogs()->EnterPassword(*this, m_hWnd) != IDOK) {
            // Typed digits may show on the display: back to the channel kept.
            if (live && m_pLCDPanel)
                m_pLCDPanel->ShowChannelDigits(m_nChannelDigits, current);
            RefreshLCDStatus();
            DTVTrace("channel %d kept: no password for %d\n", current, position);
            return current;
        }
    }

    const bool timeShift = m_nPlayState == PS_TIMESHIFT || m_nPlayState == PS_TIMESHIFT_PAUSED;
    // With a mixer and a graph without the capture part flag, muting goes through the mixer;
    // otherwise the graph itself is told. setMute is used for both ends of the change, so muting
    // and unmuting take the same route.
    const bool mixerCase = m_pMixer && !(CapsOf(graph).nFlags & GM_FLAG_CAPTURE_PART);
    const bool filePlayback = m_nPlayState == PS_PLAYBACK || m_nPlayState == PS_PLAYBACK_PAUSED;
    auto setMute = [&](int on) {
        if (mixerCase) {
            if (filePlayback)
                m_pMixer->SetMute(c.MxlPrev, on);
            else
                m_pMixer->SetLineMute(c.MxlPrev, on);
        } else {
            Cmd(graph, GMC_SET_MUTE, on);
        }
    };
    // During time shift the sound is left alone, and the unmuting near the end has the same
    // condition.
    if (!timeShift && mute)
        setMute(1);

    // Must run before the current position is overwritten, as RecallChannel tunes this value.
    // Going from 5 to 9 stores 5; a recall then tunes 5 and stores 9, so repeated recalls swap the
    // two.
    if (live)
        c.ChannelPrevNumber[kind] = current;

    // The shown number follows the position after any fall-back, while a request by number keeps
    // the number it brought along.
    if (!byNumber)
        display = position;
    // Services of a file are indexed from 0 but shown from 1, so index 0 appears as "CH 001".
    if (fileMode)
        display += 1;
    char text[256] = {};
    // Bit 1 of OSDMask shows the number and bit 2 the name. With both set, position 7 gives "CH
    // 007 " followed by the name; with neither, the text is empty.
    if (c.OSDMask & 1)
        snprintf(text, sizeof(text), "CH %03d ", display);
    if (c.OSDMask & 2) {
        const char* name = fileMode ? entry->szServiceName : record.Name;
        const size_t used = strlen(text);
        snprintf(text + used, sizeof(text) - used, "%.*s", 128, name);
    }
    COSDWnd* osd = GetWindowOSD(graph);
    // The lambda reads the text by reference, so a later call also shows what has been appended
    // since the first.
    auto showText = [&]() { ShowPanelText(osd, text); };
    showText();

    HWND main = m_pDisplay ? m_pDisplay->m_hWnd : nullptr;
    if (fileMode) {
        // The service is picked by its ids alone: the frequency and bandwidth places carry -1 and
        // 0 instead of tuning values.
        int32_t request[5] = {-1, 0, entry->nServiceId, entry->nVideoPid, entry->nAudioPid};
        graph->Command(GMC_SET_DTV_CHANNEL, request);
        m_PresentEventRequest.nServiceId = entry->nServiceId;
        PostTeletextReset(main);
        if (live)
            current = position;
        if (m_pLCDPanel)
            m_pLCDPanel->ShowChannelDigits(m_nChannelDigits, display);
        RefreshLCDStatus();
        if (live)
            return position;
    } else if (kind == TUNER_DIGITAL) {
        // The service, satellite and property tables are indexed by the record's Number, not by
        // its position in the channel table. A Number outside the table works on an empty local
        // record, so the code below can read and write a service without leaving the table.
        ServiceDetailRecord* services = c.m_db.Services();
        const int number = record.Number;
        ServiceDetailRecord dummy = {};
        ServiceDetailRecord& service = InTable(number) ? services[number] : dummy;
        int32_t request[5] = {};
        int index = 0;
        // Fills the request and the index of the audio PID; a false result means that there is
        // nothing to tune, and the request is then not sent.
        const bool tunable = DtvChannelCommand(record, service, c.SystemType, c.AudioMode, request, &index);
        if (c.SystemType == kSystemSatellite)
            request[1] = m_pDisplay && m_pDisplay->m_bSurf ? kSurfBandwidth : 0;
        // A fall-back makes the PID it found the selected one.
        if (tunable)
            service.AudioPID = index;
        if (live)
            c.AudioMode = index;
        if (c.SystemType == kSystemSatellite && InTable(number)) {
            // A copy is handed to the graph, so anything the command writes back stays out of the
            // database. The DiSEqC port is switched before the tuning goes out, and only for ports
            // 1 to 4.
            SatelliteTuningRecord tuning = c.m_db.Satellites()[number];
            if (tuning.DiseqcPort >= 1 && tuning.DiseqcPort <= 4)
                SelectDiSEqCPort(tuning.DiseqcPort);
            graph->Command(GMC_DVBS_SET_TUNING, &tuning);
        }
        // A channel without tuning data is still made current on the live graph below; only the
        // tuning command is left out.
        if (tunable) {
            graph->Command(GMC_SET_DTV_CHANNEL, request);
            DTVTrace("tuned channel %d: %d, service %d, video %d, audio %d\n", position, request[0], request[2],
                     request[3], request[4]);
        } else
            DTVTrace("channel %d has no digital tuning\n", position);
        // PID 0 goes out on each digital change, before any PIDs of the list, even when the
        // channel doesn't carry the IP data.
        Cmd(graph, GMC_MAP_IP_DATA_PID, 0);
        // The PIDs are mapped only on the frequency set for the IP data. The test for 0 keeps an
        // unset frequency from matching channels that have none, and the count is held to 256
        // entries.
        if (record.Frequency != 0 && record.Frequency == c.m_nIPSinkFreq) {
            const int count = c.m_nIPSinkPIDCount < 0 ? 0 : c.m_nIPSinkPIDCount > 256 ? 256 : c.m_nIPSinkPIDCount;
            for (int i = 0; i < count; ++i)
                Cmd(graph, GMC_MAP_IP_DATA_PID, c.m_anIPSinkPIDs[i]);
        }
        // The mark is appended to the text already built, within the space left, and the second
        // showText brings it to the screen.
        if (c.SystemType == kSystemSatellite && InTable(number) && c.m_db.Satellites()[number].ScrambledMark() > 0) {
            const size_t used = strlen(text);
            snprintf(text + used, sizeof(text) - used, " : [X] %s", c.m_language.Text(378).c_str());
        }
        showText();
        m_PresentEventRequest.nServiceId = service.SID;
        if (live)
            current = position;
        // Sub windows follow only a change of the live graph, after its position has been stored;
        // a change on a sub window's own graph therefore can't start another round.
        if (followSubWindows && live && !m_SubWindows.empty())
            FollowSubWindows(position);
        PostTeletextReset(main);
    } else {
        showText();
        // Without a frequency of its own, the channel is tuned by its number through the graph.
        if (record.Frequency == 0) {
            Cmd(graph, GMC_SET_ANALOG_CHANNEL, record.Number);
            DTVTrace("tuned analog channel %d: number %d\n", position, record.Number);
        } else {
            // Offset counts steps of 62500 Hz: 55250000 with an offset of 2 gives 55375000. The
            // sum is formed in 64 bits, and a result that is not positive or doesn't fit 32 bits
            // becomes 0 and is not sent.
            const int64_t hz = int64_t(record.Frequency) + int64_t(record.Offset) * 62500;
            int32_t tune[2] = {position, hz > 0 && hz <= 0x7FFFFFFF ? int32_t(hz) : 0};
            if (tune[1])
                graph->Command(GMC_TUNE_CHIP, tune);
            DTVTrace("tuned analog channel %d: %d Hz\n", position, tune[1]);
        }
    }

    if (live)
        current = position;
    // Properties also go by Number, so two positions with the same Number share one set.
    const int number = record.Number;
    ChannelPropertyRecord* props = c.m_db.Properties(kind);
    const ChannelPropertyRecord* property = props && InTable(number) ? &props[number] : nullptr;
    if (property)
        ApplyChannelProperties(graph, kind, property);

    if (live) {
        // A last channel of 1000 or more needs four digits on the display; anything below is shown
        // with three.
        const int digits = c.m_anLastChannel[kind] >= 1000 ? 4 : 3;
        // A new digit count ends any number entry: the next digit starts one.
        if (digits != m_nChannelDigits)
            m_nDigitCount = digits;
        m_nChannelDigits = digits;
        if (m_pLCDPanel)
            m_pLCDPanel->ShowChannelDigits(digits, display);
        RefreshLCDStatus();
    }
    if (kind != TUNER_DIGITAL && !fileMode) {
        // The stored mode is one higher than the real one, leaving 0 free to mean "use the general
        // setting": a stored 3 selects mode 2.
        const int mode = property && property->AudioMode != 0 ? property->AudioMode - 1 : c.AudioMode;
        SetAudioMode(mode, 1, 1);
    }
    if (!live)
        return position;
    // Sound comes back only if the user hasn't muted it and the display shows this graph or has
    // none yet.
    const bool mainGraph = !m_pDisplay || m_pDisplay->m_pGraph == graph || m_pDisplay->m_pGraph == nullptr;
    if (mute && !c.Mute && mainGraph && !timeShift)
        setMute(0);
    if (kind == TUNER_DIGITAL && !(m_pDisplay && m_pDisplay->m_bSurf) && m_pFunctionPanel && m_pFunctionPanel->m_hWnd) {
        const ChannelRecord& now = table[current];
        // Snapshot and time shift need a picture, so their buttons are disabled for a service
        // whose video PID is 0, such as radio.
        const bool hasVideo = InTable(now.Number) && c.m_db.Services()[now.Number].VideoPID != 0;
        for (UINT id : {kFunctionSnapshotButton, kFunctionTimeShiftButton}) {
            if (HWND button = ::GetDlgItem(m_pFunctionPanel->m_hWnd, static_cast<int>(id)))
                ::EnableWindow(button, hasVideo);
        }
    }
    return current;
}

namespace {

// One step of the walk (+1 up, -1 down) from s over enabled, unlocked records.
struct Walk {
    // first and last are the channel limits, and current is the stored position, which need not be
    // where the walk starts.
    int first, last, current, firstRun;
    const ChannelRecord* table;
    // -2: open the setup sheet.
    int From(int s, int step) const
    {
        int p = s;
        // The turn limit ends the walk when p can't meet s again, as with a start outside the
        // limits; it is large enough for a full lap of the table.
        for (int turn = 0; turn <= kChannelsPerTable + 1; ++turn) {
            p += step;
            // Reaching the current channel while it is disabled means the walk found no usable
            // channel on the way; outside the first run this asks for the setup sheet.
            if (p == current && InTable(p) && !table[p].Enable && !firstRun)
                return -2;
            // A wrap places p one step outside the range, so that the next turn lands on the end
            // itself: with 0 to 9, going up from 9 gives 10, then -1, then 0.
            if (step > 0 && p > last)
                p = first - 1;
            if (step < 0 && p < first)
                p = last + 1;
            if (p == s)
                return s;
            if (InTable(p) && table[p].Enable && !table[p].Lock)
                return p;
        }
        return s;
    }
};

} // namespace

// Shared body of both directions: it picks the next target from the file's services, the
// favourites or the channel table and leaves the tuning to ChangeChannel. It returns 0 when no
// step is made.
static int StepChannel(CMainControlPanel& panel, CGraphManager* graph, int kind, int explicitStart, int from, int step,
                       CSkinButton& button)
{
    if (!panel.m_pContext || kind < 0 || kind >= TUNER_KINDS)
        return 0;
    CAppContext& c = *panel.m_pContext;
    // An explicit start skips both button checks; otherwise a disabled button or a missing mask
    // bit blocks the step, even if the call didn't come from the button.
    if (!explicitStart && button.m_hWnd && !::IsWindowEnabled(button.m_hWnd))
        return 0;
    if (!explicitStart && !(panel.m_dwButtonMask & kChannelButtonsFlag))
        return 0;
    if (panel.m_nPlayState == PS_TELETEXT) {
        if (panel.m_pOSD)
            step > 0 ? panel.m_pOSD->NextTeletextPage() : panel.m_pOSD->PrevTeletextPage();
        return 0;
    }
    const int current = c.ChannelNumber2[kind];
    if (panel.IsFileMode(graph)) {
        const int count = panel.RefreshPlaybackServices();
        if (count == 0)
            return 0;
        // Wraps at both ends. With 3 services, up from 2 gives 0 and down from 0 gives 2; adding
        // count before subtracting keeps the value from going below zero there.
        const int next = step > 0 ? (current + 1) % count : (current + count - 1) % count;
        return panel.ChangeChannel(graph, kind, next < 0 ? 0 : next, 1, 0, 1);
    }
    const int first = c.m_anFirstChannel[kind], last = c.m_anLastChannel[kind];
    // One channel only: nowhere to step, unless the current position is not
    // that channel (a fresh profile starts at 0), which would leave it untuned.
    if (first == last && current == first)
        return 0;
    int found = current;
    if (c.ReorderChn) {
        // The list ends at its first unused entry; entries after a gap are not reached.
        const FavoriteEntry* list = c.m_db.Tables().Favorites[kind];
        int used = 0;
        while (used < kChannelsPerTable && list[used].InUse)
            ++used;
        if (used == 0) {
            panel.ShowPanelText(panel.m_pOSD, "Favorite List is empty!!");
            return 0;
        }
        // A current channel that isn't a favourite leads to the first entry in either direction.
        // The enabled and locked marks are not looked at here, so for a locked favourite
        // ChangeChannel asks for the password.
        int at = -1;
        for (int i = 0; i < used && at < 0; ++i) {
            if (list[i].ChannelNumber == current)
                at = i;
        }
        if (at < 0)
            at = 0;
        else
            at = step > 0 ? (at + 1) % used : (at + used - 1) % used;
        found = list[at].ChannelNumber;
    } else {
        const Walk walk = {first, last, current, c.m_bFirstRun, c.m_db.Channels(kind)};
        // From returns its start when no other channel is usable, and ChangeChannel then tunes
        // that one again.
        found = walk.From(explicitStart ? from : current, step);
        if (found == -2) {
            ::PostMessageA(panel.m_hWnd, WM_TVX_OPEN_SETUP, 0, 0);
            return 0;
        }
    }
    return panel.ChangeChannel(graph, kind, found, 1, 0, 1);
}

int CMainControlPanel::ChannelUp(CGraphManager* graph, int kind, int explicitStart, int from)
{
    return StepChannel(*this, graph, kind, explicitStart, from, +1, m_btnChannelUp);
}

int CMainControlPanel::ChannelDown(CGraphManager* graph, int kind, int explicitStart, int from)
{
    return StepChannel(*this, graph, kind, explicitStart, from, -1, m_btnChannelDown);
}

void CMainControlPanel::OnChannelUp()
{
    // The start of -1 is not read, because without an explicit start the walk begins at the
    // current channel.
    if (m_pContext)
        ChannelUp(m_pLiveGraph, CurrentKind(), 0, -1);
}

void CMainControlPanel::OnChannelDown()
{
    if (m_pContext)
        ChannelDown(m_pLiveGraph, CurrentKind(), 0, -1);
}

void CMainControlPanel::RecallChannel()
{
    if (!m_pContext)
        return;
    // Recall is tied to the state of the Enter button and to the same mask bit as the channel
    // buttons.
    if ((m_btnEnter.m_hWnd && !::IsWindowEnabled(m_btnEnter.m_hWnd)) || !(m_dwButtonMask & kChannelButtonsFlag))
        return;
    const int kind = CurrentKind();
    if (kind >= 0 && kind < TUNER_KINDS)
        ChangeChannel(m_pLiveGraph, kind, m_pContext->ChannelPrevNumber[kind], 1, 0, 1);
}

void CMainControlPanel::OnChannelMenuCommand(UINT id)
{
    // Undoes the id offset of OnFavoritesMenu: id 158 is position 12. In teletext the difference
    // is a page in decimal digits, and the upper limit of 2000 keeps it clear of the 0x8000 bit of
    // ChangeChannel.
    if (m_pContext && id >= 146 && id <= 2146)
        ChangeChannel(m_pLiveGraph, CurrentKind(), static_cast<int>(id) - 146, 1, 0, 1);
}

// Builds one of three lists, for a played file, teletext or the channel table, with ids starting
// at 146, and posts the choice as a command.
void CMainControlPanel::OnFavoritesMenu()
{
    if (!m_pContext)
        return;
    CAppContext& c = *m_pContext;
    const int kind = CurrentKind();
    if (kind < 0 || kind >= TUNER_KINDS)
        return;
    HMENU menu = ::CreatePopupMenu();
    char text[200];
    const ChannelRecord* table = c.m_db.Channels(kind);
    const bool playing = m_nPlayState == PS_PLAYBACK || m_nPlayState == PS_PLAYBACK_PAUSED;
    if (IsFileMode(m_pLiveGraph) && playing) {
        const int count = RefreshPlaybackServices();
        for (int i = 0; i < count; ++i) {
            // The label counts from 1 while the id carries the index from 0. ServiceAt can't
            // return null here, because count is the limit it has just been given.
            snprintf(text, sizeof(text), "CH %.3d  %.128s", i + 1,
                     ServiceAt(m_PlaybackServices, count, i)->szServiceName);
            ::AppendMenuA(menu, MF_STRING, 146 + i, text);
        }
    } else if (m_nPlayState == PS_TELETEXT) {
        // The on-screen display keeps the received pages; the menu lists the
        // ones it steps through from the first.
        if (m_pOSD && m_pOSD->ShowFirstTeletextPage()) {
            std::vector<unsigned> pages;
            // The first page is already shown, so collecting starts with the one after it; if the
            // stepping wraps, pages 100, 200, 300 are gathered as 200, 300, 100. The limit of 1000
            // ends a sequence that doesn't come back to its start.
            for (int i = 0; i < 1000; ++i) {
                const int page = m_pOSD->NextTeletextPage();
                if (page <= 0 || (!pages.empty() && unsigned(page) == pages.front()))
                    break;
                pages.push_back(unsigned(page));
            }
            for (unsigned page : pages) {
                const int digits = DigitsOfPage(page);
                snprintf(text, sizeof(text), "Page 0x%03d", digits);
                // A single page offers no choice and is left out, as are pages whose id would
                // exceed what OnChannelMenuCommand accepts.
                if (pages.size() >= 2 && 146 + digits <= 2146)
                    ::AppendMenuA(menu, MF_STRING, 146 + digits, text);
            }
        }
    } else if (c.m_anFirstChannel[kind] < c.m_anLastChannel[kind]) {
        // The limits are cut to the table so that the loop below can't index outside it.
        const int first = c.m_anFirstChannel[kind] < 0 ? 0 : c.m_anFirstChannel[kind];
        const int last = c.m_anLastChannel[kind] >= kChannelsPerTable ? kChannelsPerTable - 1 : c.m_anLastChannel[kind];
        if (c.ReorderChn) {
            const FavoriteEntry* list = c.m_db.Tables().Favorites[kind];
            CRegSettings key(HKEY_CURRENT_USER, kMainKey);
            // Groups are numbered from 0 without gaps; the first missing registry value ends the
            // list, even if higher numbers exist.
            for (int group = 0;; ++group) {
                char name[32] = {};
                char value[40];
                snprintf(value, sizeof(value), "FavoriteGroupName_%d", group);
                std::string groupName;
                if (!key.TryReadString(value, &groupName, sizeof(name)))
                    break;
                // Once appended, the sub menu belongs to the main menu and is destroyed with it,
                // so it needs no DestroyMenu of its own.
                HMENU sub = ::CreatePopupMenu();
                for (int i = 0; i < kChannelsPerTable && list[i].InUse; ++i) {
                    const int p = list[i].ChannelNumber;
                    if (list[i].Group != group || !InTable(p))
                        continue;
                    snprintf(text, sizeof(text), "CH %.3d  %.32s", p, table[p].Name);
                    ::AppendMenuA(sub, MF_STRING, 146 + p, text);
                }
                ::AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), groupName.c_str());
            }
        } else {
            for (int p = first; p <= last; ++p) {
                if (!table[p].Enable)
                    continue;
                snprintf(text, sizeof(text), "CH %.3d  %.32s", p, table[p].Name);
                ::AppendMenuA(menu, MF_STRING, 146 + p, text);
            }
        }
    }
    if (::GetMenuItemCount(menu) > 0) {
        RECT rc = {};
        if (m_btnFavorites.m_hWnd)
            ::GetWindowRect(m_btnFavorites.m_hWnd, &rc);
        const UINT chosen = s_pfnTrackMenu(menu, rc.left, rc.top, m_hWnd);
        // Posting lets the menu be destroyed before the command is handled, which may open the
        // password dialog.
        if (chosen)
            ::PostMessageA(m_hWnd, WM_COMMAND, chosen, 0);
    }
    ::DestroyMenu(menu);
}

// The record holds offsets to the general settings, not final values: a general brightness-like
// value of 128 with an offset of -10 is sent as 118. The last part, the Y/C mode and the video
// placement, is done for the live graph only.
void CMainControlPanel::ApplyChannelProperties(CGraphManager* graph, int kind, const ChannelPropertyRecord* record)
{
    if (!graph || !record || !m_pContext || kind < 0 || kind >= TUNER_KINDS)
        return;
    CAppContext& c = *m_pContext;
    if (kind != TUNER_DIGITAL) {
        // The standard is set again only when it differs from the running one, so that most
        // changes of channel go without a format switch.
        if (c.StandardSelect != -1 && !IsCurrentVideoStandard(graph, record->VideoStandard))
            ApplyYCSeparationMode(graph, record->VideoStandard);
        if (c.SourceType == 1)
            SetNoiseReductionLevel(graph, c.NoiseFilter + record->NoiseFilterOffset);
        Cmd(graph, GMC_SET_DEINTERLACE, c.DeinterlaceFilter + record->DeinterlaceOffset);
    }
    int32_t values[5];
    for (int i = 0; i < 5; ++i)
        values[i] = c.VideoProperty_V2[kind * 5 + i] + record->PictureOffsets[i];
    ApplyCurrentChannelProperties(graph, kind, values);
    if (graph != m_pLiveGraph)
        return;
    if (c.m_bYCSSupported && record->YCSMode != c.YCSMode) {
        int mode = record->YCSMode;
        // A mode of -1 means the general mode. Mode 3 needs its settings written before the tool
        // runs: the general ones, or those of the record when the record itself asks for mode 3.
        if (mode == -1) {
            mode = c.YCSMode;
            if (mode == 3)
                c.SaveYCSSettings();
        } else if (mode == 3) {
            WriteYCSSettings(*record);
        }
        RunYCToolCustom(mode);
    }
    if (m_pDisplay && m_pDisplay->m_hWnd)
        m_pDisplay->UpdateVideoPosition(record->VideoPlacement);
}

// With values, they are checked against the ranges of the graph and sent. With null, the record of
// the current channel is looked up and passed to ApplyChannelProperties, which calls back with
// values, so the two functions nest only once.
void CMainControlPanel::ApplyCurrentChannelProperties(CGraphManager* graph, int kind, int32_t* values)
{
    if (!graph || !m_pContext || kind < 0 || kind >= TUNER_KINDS)
        return;
    CAppContext& c = *m_pContext;
    if (!values) {
        const int current = c.ChannelNumber2[kind];
        int number = InTable(current) ? c.m_db.Channels(kind)[current].Number : 0;
        // A Number outside the table uses the properties of entry 0.
        if (!InTable(number))
            number = 0;
        ChannelPropertyRecord* props = c.m_db.Properties(kind);
        if (props)
            ApplyChannelProperties(graph, kind, &props[number]);
        return;
    }
    for (int i = 0; i < 5; ++i) {
        int32_t range[5] = {};
        if (graph->Command(GMC_GET_PROCAMP_RANGE + i, range)) {
            const int32_t stored = c.VideoProperty_V2[kind * 5 + i];
            // range[0] and range[1] are the limits and range[3] the default. With 0 to 255 and
            // default 128, a value of 300 becomes the stored 100, or 128 if the stored one is out
            // of range too. The caller's array is changed; if the range can't be read, the value
            // goes out as it is.
            if (values[i] < range[0] || values[i] > range[1])
                values[i] = stored >= range[0] && stored <= range[1] ? stored : range[3];
        }
        Cmd(graph, GMC_SET_PROCAMP + i, values[i]);
    }
}

// Acts only on the live graph while it plays live; the choice is a column in the row of the
// selected country.
void CMainControlPanel::ApplyYCSeparationMode(CGraphManager* graph, int choice)
{
    if (!graph || graph != m_pLiveGraph || !m_pContext || m_nPlayState != PS_LIVE)
        return;
    CAppContext& c = *m_pContext;
    const StandardChoiceRow* row = nullptr;
    for (const StandardChoiceRow& r : g_StandardChoices) {
        if (r.country == c.m_nCountryCode)
            row = &r;
    }
    if (!row)
        return;
    // A choice of -1 takes the general selection. The column is checked against the row's own
    // count, since countries offer different numbers of standards.
    const int column = choice == -1 ? c.StandardSelect : choice;
    if (column < 0 || column >= row->count)
        return;
    Cmd(graph, GMC_SET_TV_FORMAT, VideoStandardBit(row->standards[column]));
    // For this one device the video window is set up again after the format change: owner and
    // message drain first, then the window is attached and placed.
    if (c.VideoDev == "Zentavo M630 Video Capture" && m_pDisplay) {
        HWND main = m_pDisplay->m_hWnd;
        graph->Command(GMC_SET_VIDEO_OWNER, &main);
        graph->Command(GMC_SET_MESSAGE_DRAIN, &main);
        m_pDisplay->AttachVideoWindow(graph);
        m_pDisplay->UpdateVideoPosition(0);
    }
}

// For analog channels it returns the mode value sent, or 0 if none fits; the digital path returns
// 0, and a graph without TV audio gives 1.
int CMainControlPanel::SetAudioMode(int mode, int quiet1, int quiet2)
{
    if (!m_pLiveGraph || !m_pContext)
        return 0;
    CAppContext& c = *m_pContext;
    if (!(m_pLiveGraph->GetStatus() & kStatusTvAudio))
        return 1;
    const bool filePlayer = (CapsOf(m_pPlaybackGraph).nCaps0 & kCapsClassMask) == kCapsFilePlayer && m_pPlaybackGraph;
    const int kind = CurrentKind();
    if (kind != TUNER_DIGITAL && !filePlayer) {
        // Modes 0 to 2 map to mode bits and other values pass through. The bits are cut to those
        // available before the dual audio choice: mode 0 gives 0x11, and 0x10 with DualAudio if
        // both bits are available. If only 0x01 is available, it stays 0x01.
        int32_t value = mode == 0 ? 0x11 : mode == 1 ? 0x02 : mode == 2 ? 0x60 : mode;
        int32_t available = 0;
        if (m_pLiveGraph->Command(GMC_GET_AVAILABLE_TV_AUDIO_MODES, &available))
            value &= available;
        if (c.DualAudio)
            value = value == 0x11 ? 0x10 : value == 0x60 ? 0x40 : value;
        if (value == 0)
            return 0;
        Cmd(m_pLiveGraph, GMC_SET_TV_AUDIO_MODE, value);
        return value;
    }
    const bool fileMode = (CapsOf(m_pLiveGraph).nCaps0 & kCapsClassMask) == kCapsFilePlayer;
    // The digital path picks one of up to eight audio PIDs and sends it with the frequency and
    // bandwidth; the service and video places of the request stay 0.
    int32_t pids[8] = {};
    int32_t request[5] = {};
    ServiceDetailRecord* service = nullptr;
    if (fileMode) {
        const int count = RefreshPlaybackServices();
        const DigitalServiceRecord* entry = ServiceAt(m_PlaybackServices, count, c.ChannelNumber2[kind]);
        if (!entry)
            return 0;
        memcpy(pids, entry->nAudioPids, sizeof(pids));
        request[0] = entry->nFrequencyHz, request[1] = entry->nBandwidthMHz;
    } else {
        const int position = c.ChannelNumber2[TUNER_DIGITAL];
        const int number = InTable(position) ? c.m_db.Digital()[position].Number : -1;
        if (!InTable(number))
            return 0;
        service = &c.m_db.Services()[number];
        memcpy(pids, service->AudioPIDTable, sizeof(pids));
        request[0] = TuningFrequency(c.m_db.Digital()[position].Frequency, c.SystemType);
        request[1] = service->BandWidth;
    }
    int index = mode < 0 || mode > 7 ? 0 : mode;
    // Mode 7 means the last PID in use: with three PIDs at 0 to 2 it selects index 2.
    if (mode == 7) {
        for (int i = 7; i >= 0; --i) {
            if (pids[i]) {
                index = i;
                break;
            }
        }
    }
    // An empty place falls back to the first PID, which also makes CycleAudioMode wrap after the
    // last one in use.
    if (pids[index] == 0)
        index = 0;
    if (service)
        service->AudioPID = index;
    request[4] = pids[index];
    m_pLiveGraph->Command(GMC_SET_DTV_CHANNEL, request);
    // The general mode is stored only when neither quiet flag is set; the service's own selection
    // above is stored in both cases.
    if (!quiet1 && !quiet2) {
        c.AudioMode = index;
        RefreshLCDStatus();
    }
    return 0;
}

void CMainControlPanel::CycleAudioMode()
{
    if (!m_pLiveGraph || !m_pContext)
        return;
    CAppContext& c = *m_pContext;
    const bool filePlayer = m_pPlaybackGraph && (CapsOf(m_pPlaybackGraph).nCaps0 & kCapsClassMask) == kCapsFilePlayer;
    char text[128];
    if (CurrentKind() == TUNER_DIGITAL || filePlayer) {
        // SetAudioMode stores the index it really chose in AudioMode, so the text must be built
        // after the call. With two PIDs, a step from 1 tries 2, finds it empty and shows 1 for
        // index 0.
        SetAudioMode((c.AudioMode + 1) % 8, 0, 0);
        snprintf(text, sizeof(text), "%s %d", c.m_language.Text(73).c_str(), c.AudioMode + 1);
    } else {
        const int mode = ((c.AudioMode < 0 ? 0 : c.AudioMode) + 1) % 3;
        SetAudioMode(mode, 0, 0);
        // The analog path of SetAudioMode doesn't store the mode, so it is kept here for the next
        // step to continue from.
        c.AudioMode = mode;
        snprintf(text, sizeof(text), "%s", c.m_language.Text(mode == 0 ? 209 : mode == 1 ? 210 : 213).c_str());
    }
    ShowPanelText(m_pOSD, text);
    RefreshLCDStatus();
}

void CMainControlPanel::CycleAudioChannel()
{
    if (!m_pContext)
        return;
    CAppContext& c = *m_pContext;
    // Steps through 0, 1 and 2, with a negative setting counted as 0; the result also indexes
    // kNames, so the range has to match that array.
    c.AudioMapping = ((c.AudioMapping < 0 ? 0 : c.AudioMapping) + 1) % 3;
    Cmd(m_pLiveGraph, GMC_SET_AUDIO_CHANNEL, c.AudioMapping);
    if (Cmd(m_pPlaybackGraph, GMC_SET_AUDIO_CHANNEL, c.AudioMapping)) {
        static const char* const kNames[] = {"Audio Channel: Stereo", "Audio Channel: Left", "Audio Channel: Right"};
        ShowPanelText(m_pOSD, kNames[c.AudioMapping]);
    }
}
