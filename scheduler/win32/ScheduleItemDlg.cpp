/*
 * Edits one schedule in a working copy, m_item, and puts it into the store's list only when OnOK
 * has accepted it. OnInitDialog fills the copy from the store's defaults or from the opened
 * schedule, and RefreshControls shows it. The handlers then write single changes back into the
 * copy and bring the default name, end time and free space up to date. OnOK reads the controls
 * once more, checks the result and replaces or appends the schedule. Source and name-format
 * changes go into the store at once, without waiting for OK.
 */
#include "ScheduleItemDlg.h"

#include <commctrl.h>

#include <cstdio>

#include "CompanionDialogs.h"
#include "FolderBrowseDlg.h"
#include "ScheduleEditing.h"

using namespace tvx;

namespace {
// The channel list has one entry for each number in this range, so entry 0 is channel 1 and the
// last entry, 157, is channel 158.
constexpr int kFirstChannel = 1, kLastChannel = 158;
constexpr int kSourceTuner = 1, kSourceComposite = 2, kSourceSVideo = 3, kSourceYrYbY = 4;

// True for the sources that use a channel list. The others have no channel to choose or to name.
bool Tuned(int32_t source)
{
    return source == SCHED_SOURCE_CABLE || source == SCHED_SOURCE_ANTENNA || source == SCHED_SOURCE_DIGITAL;
}

void SetPicker(HWND picker, int year, int month, int day, int hour, int minute)
{
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    ::SendMessageA(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
}

SYSTEMTIME GetPicker(HWND picker)
{
    SYSTEMTIME st = {};
    ::SendMessageA(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st));
    return st;
}

// The fallback is returned when nothing is selected, as in a list that FillDeviceLists left empty.
int ComboData(HWND combo, int fallback)
{
    const LRESULT sel = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (sel == CB_ERR)
        return fallback;
    return static_cast<int>(::SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
}

void AddEntry(HWND combo, const std::string& text, int data)
{
    const LRESULT i = ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    ::SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(i), data);
}

// Selects the entry whose data is value, else the first.
void SelectData(HWND combo, int value)
{
    const int n = static_cast<int>(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
    // Starting at 0 makes the first entry the choice when no entry carries the value. In an empty
    // list nothing gets selected.
    int found = 0;
    for (int i = 0; i < n; ++i)
        if (static_cast<int>(::SendMessageA(combo, CB_GETITEMDATA, i, 0)) == value) {
            found = i;
            break;
        }
    ::SendMessageA(combo, CB_SETCURSEL, found, 0);
}

int DaysInMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Century years are leap years only when divisible by 400: 2000 has 29 days in February, 2100
    // has 28. The month must already lie in 1 to 12, since it indexes the table.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// A stored value shown within the range a control offers.
int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}
} // namespace

BEGIN_MESSAGE_MAP(CSchedulerItemDlg, CDialog)
ON_BN_CLICKED(IDC_ITEM_POWER_UP, OnPowerUpClicked)
ON_BN_CLICKED(IDC_ITEM_AUTO_LOGON, OnAutoLogonClicked)
ON_BN_CLICKED(IDC_ITEM_BROWSE, OnBrowseFolder)
ON_BN_CLICKED(IDC_ITEM_ONCE, OnOnce)
ON_BN_CLICKED(IDC_ITEM_REPEAT, OnRepeat)
ON_BN_CLICKED(IDC_ITEM_CUSTOM_CODEC, OnCustomCodec)
ON_BN_CLICKED(IDC_ITEM_24_HOUR, On24HourClock)
ON_BN_CLICKED(IDC_ITEM_NAME_FORMAT, OnNameFormat)
ON_BN_CLICKED(IDC_ITEM_WORKDAYS, OnWorkdays)
ON_BN_CLICKED(IDC_ITEM_EVERY_DAY, OnEveryDay)
ON_BN_CLICKED(IDC_ITEM_CLEAR_DAYS, OnClearDays)
ON_NOTIFY(DTN_DATETIMECHANGE, IDC_ITEM_DATE, OnDateChanged)
ON_NOTIFY(DTN_DATETIMECHANGE, IDC_ITEM_START, OnTimeChanged)
ON_NOTIFY(DTN_DATETIMECHANGE, IDC_ITEM_DURATION, OnDurationChanged)
ON_CBN_SELCHANGE(IDC_ITEM_SOURCE, OnSourceChanged)
ON_CBN_SELCHANGE(IDC_ITEM_CHANNEL, OnChannelChanged)
ON_CBN_SELCHANGE(IDC_ITEM_FORMAT, OnFormatChanged)
ON_BN_CLICKED(IDC_ITEM_RECORD, OnModeChanged)
ON_BN_CLICKED(IDC_ITEM_REMINDER, OnModeChanged)
ON_BN_CLICKED(IDC_ITEM_POWER_ONLY, OnModeChanged)
ON_EN_CHANGE(IDC_ITEM_NAME, OnNameEdited)
END_MESSAGE_MAP()

CSchedulerItemDlg::CSchedulerItemDlg(CWnd* parent, CScheduleStore& store, int index, std::function<bool()> probeClock)
    : CDialog(IDD_SCHEDULE_ITEM, parent), m_store(store), m_nIndex(index), m_probeClock(std::move(probeClock))
{
    // An index outside the list means a new schedule. An existing one is copied, because its place
    // in the list may change while the dialog is open.
    if (index >= 0 && index < static_cast<int>(store.m_schedules.size()))
        m_opened = store.m_schedules[index];
    else
        m_nIndex = -1;
}

CSchedulerItemDlg::~CSchedulerItemDlg()
{
    // OnSourceChanged may have switched the store to another input. Going back to the tuner here
    // covers every way the dialog can end.
    m_store.m_nSourceType = kSourceTuner;
    if (m_hFont)
        DeleteObject(m_hFont);
}

// Sources without a tuner also come out as cable, so callers that need a real channel test Tuned
// first.
int CSchedulerItemDlg::TunerKindOf(int32_t source) const
{
    return source == SCHED_SOURCE_ANTENNA   ? TUNER_ANTENNA
           : source == SCHED_SOURCE_DIGITAL ? TUNER_DIGITAL
                                            : TUNER_CABLE;
}

BOOL CSchedulerItemDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_hFont = ApplyMessageFont(*this);
    const CScheduleStore& s = m_store;
    SetWindowText(s.Text(208).c_str());
    const struct {
        int id, text;
    } texts[] = {{IDC_ITEM_NAME_LABEL, 165},
                 {IDC_ITEM_NAME_FORMAT, 67},
                 {IDC_ITEM_FOLDER_LABEL, 283},
                 {IDC_ITEM_POWER_UP, 166},
                 {IDC_ITEM_AUTO_LOGON, 167},
                 {IDC_ITEM_AFTER_GROUP, 168},
                 {IDC_ITEM_SHUTDOWN, 169},
                 {IDC_ITEM_STANDBY, 170},
                 {IDC_ITEM_KEEP_ON, 171},
                 {IDC_ITEM_RECORD_GROUP, 172},
                 {IDC_ITEM_MODE_LABEL, 173},
                 {IDC_ITEM_RECORD, 13},
                 {IDC_ITEM_REMINDER, 174},
                 {IDC_ITEM_POWER_ONLY, 278},
                 {IDC_ITEM_SOURCE_LABEL, 175},
                 {IDC_ITEM_CHANNEL_LABEL, 176},
                 {IDC_ITEM_AUDIO_LABEL, 177},
                 {IDC_ITEM_MUTE, 178},
                 {IDC_ITEM_QUALITY_GROUP, 179},
                 {IDC_ITEM_CUSTOM_CODEC, 95},
                 {IDC_ITEM_DATE_GROUP, 180},
                 {IDC_ITEM_DATE_LABEL, 190},
                 {IDC_ITEM_24_HOUR, 211},
                 {IDC_ITEM_START_LABEL, 191},
                 {IDC_ITEM_DURATION_LABEL, 153},
                 {IDC_ITEM_WORKDAYS, 192},
                 {IDC_ITEM_EVERY_DAY, 193},
                 {IDC_ITEM_CLEAR_DAYS, 194},
                 {IDOK, 52},
                 {IDCANCEL, 53},
                 {IDC_ITEM_END_LABEL, 277}};
    for (const auto& t : texts)
        SetDlgItemText(t.id, s.Text(t.text).c_str());
    // Nine controls with consecutive ids take the consecutive texts 181 to 189.
    for (int i = 0; i < 9; ++i)
        SetDlgItemText(IDC_ITEM_ONCE + i, s.Text(181 + i).c_str());
    CheckDlgButton(IDC_ITEM_24_HOUR, BST_CHECKED);
    ::SendDlgItemMessageA(m_hWnd, IDC_ITEM_START, DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>("HH:mm"));
    ::SendDlgItemMessageA(m_hWnd, IDC_ITEM_DURATION, DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>("HH:mm"));
    // Just the time of day matters in this picker. The date is a fixed valid one, because the
    // control needs a complete SYSTEMTIME.
    SetPicker(GetDlgItem(IDC_ITEM_DURATION), 2000, 1, 1, 0, 30);

    // A new schedule starts from the store's current source, channel, audio mode and folder, and
    // its name follows the settings until the user types one.
    if (m_nIndex < 0) {
        CScheduleItem& it = m_item;
        it = CScheduleItem();
        m_bAutoName = true;
        snprintf(it.Folder, sizeof(it.Folder), "%s", s.m_strSavePath.c_str());
        it.AutoPowerUp = ClockPresent() ? 1 : 0;
        if (!it.AutoPowerUp)
            ::EnableWindow(GetDlgItem(IDC_ITEM_POWER_UP), FALSE);
        it.AfterRecording = SCHED_AFTER_NOTHING;
        it.Mode = SCHED_MODE_RECORD;
        // The store and the schedule number their sources differently, so the value is translated.
        // Anything that is not one of the three direct inputs becomes the tuner kind in use.
        switch (s.m_nSourceType) {
        case kSourceComposite: it.Source = SCHED_SOURCE_COMPOSITE; break;
        case kSourceSVideo: it.Source = SCHED_SOURCE_SVIDEO; break;
        case kSourceYrYbY: it.Source = SCHED_SOURCE_COMPONENT; break;
        default:
            it.Source = s.m_nTunerKind == TUNER_ANTENNA   ? SCHED_SOURCE_ANTENNA
                        : s.m_nTunerKind == TUNER_DIGITAL ? SCHED_SOURCE_DIGITAL
                                                          : SCHED_SOURCE_CABLE;
        }
        it.Channel = s.CurrentChannel(s.m_nTunerKind);
        it.AudioIndex = s.m_nAudioMode;
        it.QualityPreset = 0;
        it.RecFormat = s.m_bCustomCodec ? 0 : s.m_rec.RecFormat;
        // The width sits in the upper 16 bits and the height in the lower: 720 * 65536 + 480 =
        // 47186400.
        it.Resolution = 720 << 16 | 480;
        it.VideoBitrate = 6400;
        it.AudioBitrate = 224;
        std::tm t{};
        LocalTimeOf(NewItemStart(s.Now()), &t);
        it.Date = DateOf(t);
        it.StartTime = t.tm_hour * 100 + t.tm_min;
        // Bit 0 is Sunday, as in tm_wday, so a start on Wednesday (3) gives 1 << 3 = 8.
        it.Weekdays = 1 << t.tm_wday;
        it.Duration = 30;
    } else {
        m_item = m_opened;
    }
    m_bFirstRefresh = true;
    RefreshControls();
    // Has to follow the refresh, which may have moved the channel into the list's range; the name
    // is then built from the corrected channel.
    BuildDefaultName();
    // Also has to follow the refresh, because the first one runs OnModeChanged, which enables this
    // box for recordings without looking at the source or the codecs.
    if (m_item.Source == SCHED_SOURCE_DIGITAL || s.m_strVideoCodec.empty() || s.m_strAudioCodec.empty())
        ::EnableWindow(GetDlgItem(IDC_ITEM_CUSTOM_CODEC), FALSE);
    return TRUE;
}

// Rebuilds the source, format and audio lists for the video device. Formats and audio entries
// differ between digital and other sources, so the lists are made again whenever the source
// changes.
void CSchedulerItemDlg::FillDeviceLists()
{
    HWND source = GetDlgItem(IDC_ITEM_SOURCE), format = GetDlgItem(IDC_ITEM_FORMAT), audio = GetDlgItem(IDC_ITEM_AUDIO);
    ::SendMessageA(source, CB_RESETCONTENT, 0, 0);
    ::SendMessageA(format, CB_RESETCONTENT, 0, 0);
    ::SendMessageA(audio, CB_RESETCONTENT, 0, 0);
    std::vector<int32_t> sources, formats;
    const bool digital = m_item.Source == SCHED_SOURCE_DIGITAL;
    // Without known sources for the device the three lists stay empty and disabled.
    if (!DeviceSources(m_store.m_strVideoDev, &sources)) {
        ::EnableWindow(source, FALSE);
        ::EnableWindow(format, FALSE);
        ::EnableWindow(audio, FALSE);
        return;
    }
    DeviceFormats(m_store.m_strVideoDev, IsNtscStandard(m_store.m_strFormat), digital, &formats);
    for (int32_t f : formats) {
        if (digital)
            AddEntry(format, f == 0 ? "MPEG-II" : "Transport Stream", f);
        else
            AddEntry(format, FormatPresetName(f, ScheduleTexts{&m_store.m_strings, "", "", ""}), f);
    }
    // The source number is the index here, so the empty fifth entry keeps the two names after it
    // in place.
    static const char* const kSourceNames[] = {"Cable TV", "Antenna TV", "SVideo", "Composite", "", "Digital", "YrYbY"};
    for (int32_t src : sources)
        AddEntry(source, kSourceNames[src], src);
    // The data of each audio entry equals its position, which is why other methods can use the
    // selected position directly as AudioIndex.
    if (digital) {
        AddEntry(audio, m_store.Text(73) + " 1", 0);
        AddEntry(audio, m_store.Text(73) + " 2", 1);
    } else {
        AddEntry(audio, m_store.Text(209), 0);
        AddEntry(audio, m_store.Text(210), 1);
        AddEntry(audio, "SAP", 2);
    }
    ::SendMessageA(audio, CB_SETCURSEL, 0, 0);
}

// Adds an entry for every channel number, with or without a record, because OnChannelChanged and
// RefreshControls convert between position and channel by adding or subtracting 1. Leaving
// channels out would shift that mapping.
void CSchedulerItemDlg::FillChannels()
{
    HWND combo = GetDlgItem(IDC_ITEM_CHANNEL);
    ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    const int kind = TunerKindOf(m_item.Source);
    for (int ch = kFirstChannel; ch <= kLastChannel; ++ch) {
        std::string name;
        bool enabled = false;
        if (const ChannelRecord* r = m_store.m_channels ? ChannelRecordOf(*m_store.m_channels, kind, ch) : nullptr) {
            // The stored name may fill its whole array without a terminator, so its length is
            // bounded by the array size.
            name.assign(r->Name, strnlen(r->Name, sizeof(r->Name)));
            enabled = r->Enable != 0;
        }
        char text[64];
        // An enabled channel 7 named NEWS reads "CH 007  NEWS *". A long name is cut to fit the
        // buffer.
        snprintf(text, sizeof(text), "CH %.3d  %s%s", ch, name.c_str(), enabled ? " *" : "");
        AddEntry(combo, text, ch);
    }
}

// Shows m_item in all controls. A few values are corrected in the item on the way, such as an
// out-of-range channel or a power-up mode that has no clock to serve it.
void CSchedulerItemDlg::RefreshControls()
{
    // Setting the edits raises change messages. While this flag is set, OnNameEdited does not take
    // them for typing.
    m_bFilling = true;
    FillDeviceLists();
    SetDlgItemText(IDC_ITEM_NAME, m_item.EventName);
    SetDlgItemText(IDC_ITEM_FOLDER, m_item.Folder);
    if (ClockPresent()) {
        ::EnableWindow(GetDlgItem(IDC_ITEM_POWER_UP), TRUE);
        CheckDlgButton(IDC_ITEM_POWER_UP, m_item.AutoPowerUp ? BST_CHECKED : BST_UNCHECKED);
        ::EnableWindow(GetDlgItem(IDC_ITEM_AUTO_LOGON), m_item.AutoPowerUp != 0);
    } else {
        // Nothing can wake the PC: no power-up, for any item.
        CheckDlgButton(IDC_ITEM_POWER_UP, BST_UNCHECKED);
        ::EnableWindow(GetDlgItem(IDC_ITEM_POWER_UP), FALSE);
        CheckDlgButton(IDC_ITEM_POWER_ONLY, BST_UNCHECKED);
        ::EnableWindow(GetDlgItem(IDC_ITEM_POWER_ONLY), FALSE);
        ::EnableWindow(GetDlgItem(IDC_ITEM_AUTO_LOGON), FALSE);
        if (m_item.Mode == SCHED_MODE_POWER_UP)
            m_item.Mode = SCHED_MODE_RECORD;
    }
    // Both values serve as offsets from the first radio button of their group, so a value outside
    // 0 to 2 would tick a button beyond it.
    const int after = Clamp(m_item.AfterRecording, 0, 2), mode = Clamp(m_item.Mode, 0, 2);
    CheckRadioButton(m_hWnd, IDC_ITEM_SHUTDOWN, IDC_ITEM_KEEP_ON, IDC_ITEM_SHUTDOWN + after);
    CheckRadioButton(m_hWnd, IDC_ITEM_RECORD, IDC_ITEM_POWER_ONLY, IDC_ITEM_RECORD + mode);
    SelectData(GetDlgItem(IDC_ITEM_SOURCE), m_item.Source);
    if (Tuned(m_item.Source)) {
        ::EnableWindow(GetDlgItem(IDC_ITEM_CHANNEL), TRUE);
        FillChannels();
        // The entry shown is the channel stored: a current channel of 0 (a
        // TV program that never tuned) or one past the list becomes the
        // entry it shows.
        m_item.Channel = Clamp(m_item.Channel, kFirstChannel, kLastChannel);
        ::SendDlgItemMessageA(m_hWnd, IDC_ITEM_CHANNEL, CB_SETCURSEL, m_item.Channel - 1, 0);
    } else {
        ::EnableWindow(GetDlgItem(IDC_ITEM_CHANNEL), FALSE);
    }
    // An index outside this range is ignored, which leaves the first entry selected as
    // FillDeviceLists set it.
    if (m_item.AudioIndex >= 0 && m_item.AudioIndex <= 7) {
        ::EnableWindow(GetDlgItem(IDC_ITEM_AUDIO), !m_store.m_strVideoDev.empty());
        ::SendDlgItemMessageA(m_hWnd, IDC_ITEM_AUDIO, CB_SETCURSEL, m_item.AudioIndex, 0);
    }
    CheckDlgButton(IDC_ITEM_MUTE, m_item.Mute ? BST_CHECKED : BST_UNCHECKED);
    SelectData(GetDlgItem(IDC_ITEM_FORMAT), m_item.QualityPreset);
    const bool repeat = m_item.Repeat != 0;
    CheckRadioButton(m_hWnd, IDC_ITEM_ONCE, IDC_ITEM_REPEAT, repeat ? IDC_ITEM_REPEAT : IDC_ITEM_ONCE);
    ApplyRepeatRules(repeat);
    // Only ticks: boxes ticked by hand stay ticked over a refresh.
    for (int d = 0; d < 7; ++d)
        if (m_item.Weekdays >> d & 1)
            CheckDlgButton(IDC_ITEM_SUNDAY + d, BST_CHECKED);
    // Damaged fields open clamped into what the pickers hold.
    const int year = Clamp(m_item.Date / 10000, 1990, 2100), month = Clamp(m_item.Date / 100 % 100, 1, 12);
    // The day limit is worked out from the year and month already clamped: 20240231 opens as 29
    // February 2024.
    SetPicker(GetDlgItem(IDC_ITEM_DATE), year, month, Clamp(m_item.Date % 100, 1, DaysInMonth(year, month)), 0, 0);
    SetPicker(GetDlgItem(IDC_ITEM_START), 2000, 1, 1, Clamp(m_item.StartTime / 100, 0, 23),
              Clamp(m_item.StartTime % 100, 0, 59));
    // The picker holds at most 23:59, which is 1439 minutes. A duration of 90 is shown as 90 / 60
    // = 1 hour and 90 % 60 = 30 minutes.
    const int duration = Clamp(m_item.Duration, 0, 23 * 60 + 59);
    SetPicker(GetDlgItem(IDC_ITEM_DURATION), 2000, 1, 1, duration / 60, duration % 60);
    UpdateEndLabel();
    // Both handlers read the buttons, so they run after these are set. The order matters too:
    // OnModeChanged may enable the format list, and OnCustomCodec then disables it again if custom
    // codecs are ticked.
    if (m_bFirstRefresh) {
        OnModeChanged();
        OnCustomCodec();
        m_bFirstRefresh = false;
    }
    m_bFilling = false;
}

// A schedule is bound either to weekdays or to one date, so one set of controls is enabled and the
// other disabled. The ticks themselves are left alone.
void CSchedulerItemDlg::ApplyRepeatRules(bool repeat)
{
    for (int d = 0; d < 7; ++d)
        ::EnableWindow(GetDlgItem(IDC_ITEM_SUNDAY + d), repeat);
    ::EnableWindow(GetDlgItem(IDC_ITEM_CLEAR_DAYS), repeat);
    ::EnableWindow(GetDlgItem(IDC_ITEM_DATE), !repeat);
    m_item.Repeat = repeat ? 1 : 0;
}

void CSchedulerItemDlg::UpdateEndLabel()
{
    CScheduleItem end = m_item;
    time_t start = 0;
    std::string text;
    if (ScheduleStartTime(end, &start)) {
        std::tm t{};
        // Adding seconds to the start carries over midnight: 23:30 with 60 minutes ends at 00:30
        // on the next day. If no start time can be worked out, the label is emptied.
        LocalTimeOf(start + static_cast<time_t>(m_item.Duration) * 60, &t);
        char buf[32];
        strftime(buf, sizeof(buf), "%Y/%m/%d %H:%M", &t);
        text = buf;
    }
    SetDlgItemText(IDC_ITEM_END, text.c_str());
}

// Replaces the name from the current source, channel, date and time, unless the user has typed
// one. It clears m_bFilling at its end, so calling it from inside RefreshControls would drop that
// guard too early.
void CSchedulerItemDlg::BuildDefaultName()
{
    if (!m_bAutoName)
        return;
    std::string channelName;
    const ChannelRecord* r = Tuned(m_item.Source) && m_store.m_channels
                                 ? ChannelRecordOf(*m_store.m_channels, TunerKindOf(m_item.Source), m_item.Channel)
                                 : nullptr;
    if (r)
        channelName.assign(r->Name, strnlen(r->Name, sizeof(r->Name)));
    // The tvx:: prefix is needed because the member function of the same name hides the free one.
    const std::string name = tvx::BuildDefaultName(m_store.m_nEventNameFlag, m_item.Source, m_item.Channel, channelName,
                                                   m_item.Date, m_item.StartTime);
    snprintf(m_item.EventName, sizeof(m_item.EventName), "%s", name.c_str());
    // Without the flag, setting the text while the name field has the focus would count as typing
    // and stop the automatic name.
    m_bFilling = true;
    SetDlgItemText(IDC_ITEM_NAME, name.c_str());
    m_bFilling = false;
}

// A change counts as typing when the field has the focus and the code itself is not writing to it.
// After that BuildDefaultName leaves the name alone for as long as the dialog is open.
void CSchedulerItemDlg::OnNameEdited()
{
    if (!m_bFilling && ::GetFocus() == GetDlgItem(IDC_ITEM_NAME))
        m_bAutoName = false;
}

void CSchedulerItemDlg::OnPowerUpClicked()
{
    ::EnableWindow(GetDlgItem(IDC_ITEM_AUTO_LOGON), IsDlgButtonChecked(IDC_ITEM_POWER_UP) == BST_CHECKED);
}

// The choice is not stored in the item: the logon dialog configures Windows.
void CSchedulerItemDlg::OnAutoLogonClicked()
{
    if (IsDlgButtonChecked(IDC_ITEM_AUTO_LOGON) != BST_CHECKED)
        return;
    CLogonDlg dlg(this, m_store);
    // The box stays ticked only when the logon dialog ended with OK.
    if (dlg.DoModal() != IDOK)
        CheckDlgButton(IDC_ITEM_AUTO_LOGON, BST_UNCHECKED);
}

void CSchedulerItemDlg::OnBrowseFolder()
{
    char folder[MAX_PATH] = {};
    ::GetDlgItemTextA(m_hWnd, IDC_ITEM_FOLDER, folder, sizeof(folder));
    CFolderBrowseDlg browser(m_store.Text(102), m_store.Text(103), folder, this);
    const std::string chosen = browser.DoModal();
    // Cancelling the browser returns an empty string, which keeps the current folder.
    if (chosen.empty())
        return;
    snprintf(m_item.Folder, sizeof(m_item.Folder), "%s", chosen.c_str());
    SetDlgItemText(IDC_ITEM_FOLDER, m_item.Folder);
    // The new folder may be on another drive.
    UpdateFreeSpace();
}

void CSchedulerItemDlg::OnOnce()
{
    ApplyRepeatRules(false);
}

void CSchedulerItemDlg::OnRepeat()
{
    ApplyRepeatRules(true);
}

// Choosing a set of days also switches the schedule to repeating, since the day boxes have no use
// for a single recording.
void CSchedulerItemDlg::SetWeekdays(int mask)
{
    CheckRadioButton(m_hWnd, IDC_ITEM_ONCE, IDC_ITEM_REPEAT, IDC_ITEM_REPEAT);
    ApplyRepeatRules(true);
    for (int d = 0; d < 7; ++d)
        CheckDlgButton(IDC_ITEM_SUNDAY + d, (mask >> d & 1) ? BST_CHECKED : BST_UNCHECKED);
    m_item.Weekdays = mask;
}

void CSchedulerItemDlg::OnWorkdays()
{
    // 0x3E sets bits 1 to 5, Monday to Friday. Bit 0 is Sunday and bit 6 is Saturday.
    SetWeekdays(0x3E);
}

void CSchedulerItemDlg::OnEveryDay()
{
    SetWeekdays(0x7F);
}

// Repeating stays on with no day chosen, and OnOK refuses that until at least one day is ticked.
void CSchedulerItemDlg::OnClearDays()
{
    for (int d = 0; d < 7; ++d)
        CheckDlgButton(IDC_ITEM_SUNDAY + d, BST_UNCHECKED);
    m_item.Weekdays = 0;
    m_item.Repeat = 1;
}

void CSchedulerItemDlg::On24HourClock()
{
    // This changes how the start time is displayed, not its value. The duration keeps its 24-hour
    // format because it is a length and not a time of day.
    const char* format = IsDlgButtonChecked(IDC_ITEM_24_HOUR) == BST_CHECKED ? "HH:mm" : "tt hh:mm";
    ::SendDlgItemMessageA(m_hWnd, IDC_ITEM_START, DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>(format));
}

void CSchedulerItemDlg::OnNameFormat()
{
    CNameFormatDlg dlg(this, m_store);
    if (dlg.DoModal() == IDOK)
        BuildDefaultName();
}

void CSchedulerItemDlg::OnDateChanged(NMHDR*, LRESULT* result)
{
    *result = 0;
    const SYSTEMTIME st = GetPicker(GetDlgItem(IDC_ITEM_DATE));
    // Packed as decimal digits: 9 March 2024 gives 2024 * 10000 + 3 * 100 + 9 = 20240309.
    m_item.Date = st.wYear * 10000 + st.wMonth * 100 + st.wDay;
    UpdateEndLabel();
    BuildDefaultName();
}

void CSchedulerItemDlg::OnTimeChanged(NMHDR*, LRESULT* result)
{
    *result = 0;
    const SYSTEMTIME st = GetPicker(GetDlgItem(IDC_ITEM_START));
    m_item.StartTime = st.wHour * 100 + st.wMinute;
    BuildDefaultName();
    UpdateEndLabel();
}

void CSchedulerItemDlg::OnDurationChanged(NMHDR*, LRESULT* result)
{
    *result = 0;
    const SYSTEMTIME st = GetPicker(GetDlgItem(IDC_ITEM_DURATION));
    // Unlike the start time, this is a plain count of minutes: 01:30 is stored as 90, not 130.
    m_item.Duration = st.wHour * 60 + st.wMinute;
    UpdateEndLabel();
}

// Takes over the new source and mirrors it into the store, then rebuilds the controls, because the
// format, audio and channel lists all depend on it.
void CSchedulerItemDlg::OnSourceChanged()
{
    // The refresh below rewrites the edits from the item: what was typed is
    // kept.
    ::GetDlgItemTextA(m_hWnd, IDC_ITEM_NAME, m_item.EventName, sizeof(m_item.EventName));
    ::GetDlgItemTextA(m_hWnd, IDC_ITEM_FOLDER, m_item.Folder, sizeof(m_item.Folder));
    m_item.Source = ComboData(GetDlgItem(IDC_ITEM_SOURCE), 0);
    const bool codecs = !m_store.m_strVideoCodec.empty() && !m_store.m_strAudioCodec.empty();
    ::EnableWindow(GetDlgItem(IDC_ITEM_CUSTOM_CODEC), codecs);
    switch (m_item.Source) {
    case SCHED_SOURCE_CABLE:
    case SCHED_SOURCE_ANTENNA:
    case SCHED_SOURCE_DIGITAL:
        m_store.m_nSourceType = kSourceTuner;
        m_store.m_nTunerKind = TunerKindOf(m_item.Source);
        // Overrides the codec test above: a digital source has no custom codec choice, whatever
        // the store holds.
        if (m_item.Source == SCHED_SOURCE_DIGITAL)
            ::EnableWindow(GetDlgItem(IDC_ITEM_CUSTOM_CODEC), FALSE);
        // A schedule coming from an input without a tuner may hold no usable channel, so it starts
        // at the first one.
        if (m_item.Channel < kFirstChannel || m_item.Channel > kLastChannel)
            m_item.Channel = kFirstChannel;
        break;
    case SCHED_SOURCE_SVIDEO: m_store.m_nSourceType = kSourceSVideo; break;
    case SCHED_SOURCE_COMPOSITE: m_store.m_nSourceType = kSourceComposite; break;
    case SCHED_SOURCE_COMPONENT: m_store.m_nSourceType = kSourceYrYbY; break;
    default: break;
    }
    RefreshControls();
    BuildDefaultName();
}

void CSchedulerItemDlg::OnChannelChanged()
{
    const LRESULT sel = ::SendDlgItemMessageA(m_hWnd, IDC_ITEM_CHANNEL, CB_GETCURSEL, 0, 0);
    if (sel != CB_ERR)
        m_item.Channel = static_cast<int32_t>(sel) + 1;
    BuildDefaultName();
}

// Enables the controls that make sense for the ticked mode. It reads the buttons, because
// m_item.Mode does not follow a click until OnOK.
void CSchedulerItemDlg::OnModeChanged()
{
    const bool powerOnly = IsDlgButtonChecked(IDC_ITEM_POWER_ONLY) == BST_CHECKED;
    const bool reminder = IsDlgButtonChecked(IDC_ITEM_REMINDER) == BST_CHECKED;
    if (powerOnly) {
        // Power-only depends on waking the PC, so power-up is ticked along with it. Going back to
        // another mode leaves the tick in place.
        CheckDlgButton(IDC_ITEM_POWER_UP, BST_CHECKED);
        ::EnableWindow(GetDlgItem(IDC_ITEM_AUTO_LOGON), TRUE);
    }
    ::EnableWindow(GetDlgItem(IDC_ITEM_SOURCE), !powerOnly);
    // For an input without a tuner the channel list must stay as RefreshControls left it,
    // disabled.
    if (Tuned(m_item.Source))
        ::EnableWindow(GetDlgItem(IDC_ITEM_CHANNEL), !powerOnly);
    ::EnableWindow(GetDlgItem(IDC_ITEM_AUDIO), !powerOnly);
    // A reminder keeps its source, channel and audio, but has no use for the settings of a
    // recording, such as format, duration and what happens afterwards.
    const bool records = !powerOnly && !reminder;
    for (int id : {IDC_ITEM_BROWSE, IDC_ITEM_SHUTDOWN, IDC_ITEM_STANDBY, IDC_ITEM_KEEP_ON, IDC_ITEM_FORMAT,
                   IDC_ITEM_CUSTOM_CODEC, IDC_ITEM_DURATION, IDC_ITEM_MUTE})
        ::EnableWindow(GetDlgItem(id), records);
}

void CSchedulerItemDlg::OnFormatChanged()
{
    const int format = ComboData(GetDlgItem(IDC_ITEM_FORMAT), 0);
    m_item.QualityPreset = format;
    // Starting from the present rates means a format number that is not found leaves them
    // unchanged.
    int video = m_item.VideoBitrate, audio = m_item.AudioBitrate;
    // Format 0 stands for the recording settings kept in the store, not for an entry of the format
    // table.
    if (format == 0) {
        video = m_store.m_rec.VideoBitrate;
        audio = m_store.m_rec.AudioBitrate;
    } else if (const RecordingFormat* f = FindRecordingFormat(format)) {
        video = f->video;
        audio = f->audio;
    }
    m_item.VideoBitrate = video;
    m_item.AudioBitrate = audio;
    UpdateFreeSpace();
}

// Estimates how many minutes of recording fit on the folder's drive at the current bitrates. If
// the space cannot be read, as for a folder that does not exist, the label keeps its old text.
void CSchedulerItemDlg::UpdateFreeSpace()
{
    char folder[MAX_PATH] = {};
    ::GetDlgItemTextA(m_hWnd, IDC_ITEM_FOLDER, folder, sizeof(folder));
    ULARGE_INTEGER avail = {};
    if (!GetDiskFreeSpaceExA(folder, &avail, nullptr, nullptr))
        return;
    const unsigned long long mb = avail.QuadPart / 0x100000;
    // With 6400 and 224 the sum 6624 gives 53.37, cut to 53 MB per minute. With 10000 MB free the
    // label then shows 10000 / 53 = 188 minutes.
    long long perMinute = static_cast<long long>((m_item.VideoBitrate + m_item.AudioBitrate) * 0.008056640625);
    // Very low bitrates would round down to 0 and the division below would fail.
    if (perMinute < 1)
        perMinute = 1;
    char minutes[32];
    snprintf(minutes, sizeof(minutes), "%d", static_cast<int>(mb / static_cast<unsigned long long>(perMinute)));
    SetDlgItemText(IDC_ITEM_FREE_SPACE, (m_store.Text(100) + " : " + minutes + " " + m_store.Text(108)).c_str());
}

// Custom codecs and the format list exclude each other. While the box is ticked, the free-space
// label shows the two codec names instead; unticking it brings the estimate back through
// OnFormatChanged.
void CSchedulerItemDlg::OnCustomCodec()
{
    if (IsDlgButtonChecked(IDC_ITEM_CUSTOM_CODEC) == BST_CHECKED) {
        m_item.RecFormat = 0;
        ::EnableWindow(GetDlgItem(IDC_ITEM_FORMAT), FALSE);
        SetDlgItemText(IDC_ITEM_FREE_SPACE, (m_store.m_strVideoCodec + " \r\n" + m_store.m_strAudioCodec).c_str());
    } else {
        // In the other two modes the format list is off for its own reason and must not be enabled
        // here.
        if (IsDlgButtonChecked(IDC_ITEM_RECORD) == BST_CHECKED)
            ::EnableWindow(GetDlgItem(IDC_ITEM_FORMAT), TRUE);
        OnFormatChanged();
    }
}

const CScheduleItem* CSchedulerItemDlg::Original() const
{
    return m_nIndex < 0 ? nullptr : &m_opened;
}

// Reads all controls into the working copy first and checks them afterwards. A failed check
// returns with the dialog still open and the store's list untouched, so the user can correct the
// entry.
void CSchedulerItemDlg::OnOK()
{
    CScheduleItem& it = m_item;
    ::GetDlgItemTextA(m_hWnd, IDC_ITEM_NAME, it.EventName, sizeof(it.EventName));
    ::GetDlgItemTextA(m_hWnd, IDC_ITEM_FOLDER, it.Folder, sizeof(it.Folder));
    it.AutoPowerUp = IsDlgButtonChecked(IDC_ITEM_POWER_UP) == BST_CHECKED;
    for (int i = 0; i < 3; ++i)
        if (IsDlgButtonChecked(IDC_ITEM_SHUTDOWN + i) == BST_CHECKED)
            it.AfterRecording = i;
    const LRESULT audio = ::SendDlgItemMessageA(m_hWnd, IDC_ITEM_AUDIO, CB_GETCURSEL, 0, 0);
    // A missing selection (CB_ERR, which is -1) becomes 0, like the first entry.
    it.AudioIndex = audio >= 1 && audio <= 7 ? static_cast<int32_t>(audio) : 0;
    for (int i = 0; i < 3; ++i)
        if (IsDlgButtonChecked(IDC_ITEM_RECORD + i) == BST_CHECKED)
            it.Mode = i;
    it.Mute = IsDlgButtonChecked(IDC_ITEM_MUTE) == BST_CHECKED;
    if (IsDlgButtonChecked(IDC_ITEM_CUSTOM_CODEC) == BST_CHECKED) {
        it.RecFormat = 0;
    } else {
        it.QualityPreset = ComboData(GetDlgItem(IDC_ITEM_FORMAT), it.QualityPreset);
        // Format 0 copies the store's recording settings as they are now, so later changes to them
        // do not reach this schedule. A number found in the table brings its own values, and an
        // unknown one leaves the item as it was.
        if (it.QualityPreset == 0) {
            it.RecFormat = m_store.m_bCustomCodec ? 0 : m_store.m_rec.RecFormat;
            // The mask keeps the height within the lower 16 bits, so that it cannot spill into the
            // width.
            it.Resolution = m_store.m_rec.RecResX << 16 | (m_store.m_rec.RecResY & 0xFFFF);
            it.VideoBitrate = m_store.m_rec.VideoBitrate;
            it.AudioBitrate = m_store.m_rec.AudioBitrate;
        } else if (const RecordingFormat* f = FindRecordingFormat(it.QualityPreset)) {
            it.RecFormat = f->kind;
            it.Resolution = f->width << 16 | f->height;
            it.VideoBitrate = f->video;
            it.AudioBitrate = f->audio;
        }
    }
    // The bits are added with OR, so old ones have to go first. Sunday and Wednesday ticked give 1
    // | 8 = 9.
    it.Weekdays = 0;
    for (int d = 0; d < 7; ++d)
        if (IsDlgButtonChecked(IDC_ITEM_SUNDAY + d) == BST_CHECKED)
            it.Weekdays |= 1 << d;
    it.Repeat = IsDlgButtonChecked(IDC_ITEM_REPEAT) == BST_CHECKED ? 1 : 0;
    const SYSTEMTIME date = GetPicker(GetDlgItem(IDC_ITEM_DATE)), start = GetPicker(GetDlgItem(IDC_ITEM_START));
    it.Date = date.wYear * 10000 + date.wMonth * 100 + date.wDay;
    it.StartTime = start.wHour * 100 + start.wMinute;
    const time_t now = m_store.Now();
    // The date picker is disabled for a repeating schedule, so its value is replaced by a date
    // worked out from the days, the start time and the present time.
    if (it.Repeat)
        it.Date = RepeatItemDate(it.Weekdays, it.StartTime, now);
    const SYSTEMTIME duration = GetPicker(GetDlgItem(IDC_ITEM_DURATION));
    // A schedule that just powers up the PC records nothing, so its length is 0 whatever the
    // picker shows.
    it.Duration = it.Mode == SCHED_MODE_POWER_UP ? 0 : duration.wHour * 60 + duration.wMinute;
    // Saving makes the schedule pending again, even if the opened one had already been carried
    // out.
    it.Done = SCHED_PENDING;

    if (!IsValidEventName(it.EventName)) {
        MessageBox("Invalid Event Name!", "Error", MB_OK | MB_ICONERROR);
        ::SetFocus(GetDlgItem(IDC_ITEM_NAME));
        return;
    }
    if (it.Repeat && (it.Weekdays & 0x7F) == 0) {
        MessageBox("Invalid Date Settings!", "Error", MB_OK | MB_ICONERROR);
        return;
    }
    time_t begin = 0;
    // The pre-roll counts as part of the schedule: with a start at 20:00 and a PreRoll of 5,
    // saving is refused once it is later than 19:55.
    if (!ScheduleStartTime(it, &begin) || now > begin - static_cast<time_t>(it.PreRoll) * 60) {
        MessageBox("Invalid Date//Time Settings!", "Error!", MB_OK | MB_ICONERROR);
        return;
    }
    // Power-up has 300 seconds more as its margin, so in that example the warning comes after
    // 19:50. It does not stop the saving.
    if (it.AutoPowerUp && now > begin - static_cast<time_t>(it.PreRoll) * 60 - 300)
        MessageBox(m_store.Text(212).c_str(), "Warning!", MB_OK | MB_ICONWARNING);

    // The schedule as opened, found again: a reload meanwhile may have moved
    // or removed it.
    ScheduleList& list = m_store.m_schedules;
    // Stays -1 for a new schedule, and also when the opened one is no longer in the list. In both
    // cases the item is appended below instead of replacing an entry.
    int at = -1;
    if (const CScheduleItem* original = Original())
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == *original) {
                at = static_cast<int>(i);
                break;
            }
    if (FindScheduleClash(list, it, at)) {
        MessageBox("Schedule Clashed!", "Error", MB_OK | MB_ICONERROR);
        return;
    }
    // Replacing in place keeps the schedule's position in the list.
    if (at >= 0)
        list[at] = it;
    else
        list.push_back(it);
    // Done while the window still exists, so the controls can be told to let go of the font before
    // it is deleted. Nulling the handle keeps the destructor from deleting it again.
    if (m_hFont) {
        SendMessageToDescendants(WM_SETFONT, 0, FALSE);
        DeleteObject(m_hFont);
        m_hFont = nullptr;
    }
    EndDialog(IDOK);
}

// The list is left as it was, since the edits went into the working copy. A tuner kind or name
// format already written to the store stays.
void CSchedulerItemDlg::OnCancel()
{
    if (m_hFont) {
        SendMessageToDescendants(WM_SETFONT, 0, FALSE);
        DeleteObject(m_hFont);
        m_hFont = nullptr;
    }
    EndDialog(IDCANCEL);
}
