// COSDWnd: the on-screen display of a display window. It shows timed texts,
// level bars, the shutdown countdown, a selection frame, the zoom map, the
// programme banner and teletext pages from the shared page store. Content
// goes to the video renderer as an alpha-blended overlay bitmap; when the
// renderer refuses it (Wine's VMR-9 does), the OSD's own child window shows
// it over the video.
#pragma once
#include <windows.h>

#include <string>

#include "OSDLogic.h"
#include "TeletextStoreMapping.h"
#include "Wnd.h"

class CGraphManager;

// Which graph takes the OSD's overlay: the display window answers it.
class IOSDGraphSource {
public:
    virtual ~IOSDGraphSource() = default;
    virtual CGraphManager* GetOSDGraph() = 0;
};

class COSDWnd : public CWnd {
public:
    static constexpr UINT kControlId = 1001;
    static constexpr UINT_PTR kHideTimer = 153;
    static constexpr COLORREF kKeyColour = 0x080808;

    // Creates the hidden child. graphs answers the graph of the overlay;
    // alphaPercent is "OSDAlpha"; the two texts are strings 139 and 351.
    COSDWnd(CWnd* parent, int subWindow, IOSDGraphSource* graphs = nullptr, int alphaPercent = 75,
            const char* levelCaption = "", const char* nextLabel = "");
    ~COSDWnd() override;

    void SetVideoRect(int left, int top, int right, int bottom, int xp, int yp, int hp);
    void SetTextColor(COLORREF colour) { m_crText = colour; }
    void Enable(int on);
    int IsEnabled() const { return m_bEnabled; }

    void ShowText(const char* text, int seconds);
    void ShowLevelBar(int value, int minimum, int maximum, int seconds);
    void ShowShutdownBar(int count);
    void ShowSelectionRect(int left, int top, int right, int bottom);
    // source and zoomed: left, top, right, bottom.
    void ShowZoomMap(const int source[4], const int zoomed[4]);
    // 1,080-byte programme-guide event records, either may be null.
    void ShowProgrammeBanner(const void* now, const void* next);

    void SetTeletextMode(int on, const RECT* area);
    int IsTeletextMode() const { return m_bTeletext; }
    void OnTeletextPageReady(unsigned page);
    int ShowTeletextPage(unsigned page, const char* caption);
    int ShowFirstTeletextPage();
    int NextTeletextPage();
    int PrevTeletextPage();
    int ResetTeletextPages();
    int HitTestTeletext(int x, int y);
    unsigned GetCurrentPage() const { return m_nCurrentPage; }
    const CTeletextPageList& ReceivedPages() const { return m_Pages; }
    // A copy of a page's rows taken under the store's lock; false when the
    // store is closed or its mutex could not be taken.
    bool CopyPage(unsigned page, TeletextRowRecord rows[kTeletextRowsPerPage]);
    bool IsStoreOpen() const { return m_Store.IsOpen(); }

    void Hide();
    int Render(bool draw);
    int GetMode() const { return m_nMode; }
    const std::string& GetText() const { return m_strText; }
    // The level or countdown bar's value and range as last shown.
    void GetLevel(int* value, int* minimum, int* maximum) const
    {
        *value = m_nValue, *minimum = m_nMin, *maximum = m_nMax;
    }

    // Drawing of the current content into rc of dc (painting and overlay).
    void DrawContent(HDC dc, const RECT& rc, bool overlay);
    void DrawOutlinedText(HDC dc, const RECT& rc, const char* text, int scale);
    void DrawOSDText(HDC dc, const RECT& rc, const char* text);
    void DrawLevelBar(HDC dc, int value, int range, const RECT& rc);
    void DrawDottedRect(HDC dc, const RECT& rc);
    void DrawProgrammeBanner(HDC dc, const RECT& rc);
    void DrawBannerLine(HDC dc, const std::wstring& text, const RECT& rc, int line, int lines, bool background);
    void DrawTeletextPage(HDC dc, const RECT& rc);

protected:
    void OnPaint();
    void OnTimer(UINT_PTR id);
    BOOL OnEraseBkgnd(HDC) { return TRUE; }
    DECLARE_MESSAGE_MAP()

private:
    void BeginShow();
    void MoveTo(const DisplayRect& r);
    // Shows the window when the renderer did not take the content.
    void Present(UINT timeoutMs);
    DisplayRect VideoArea() const;
    bool OpenStore();
    // The current page's rows, copied under the store's lock.
    bool CopyCurrentPage(TeletextRowRecord rows[kTeletextRowsPerPage]);

    int m_bSubWindow;
    int m_bEnabled = 1;
    DisplayRect m_video;
    int m_nTextX = 0, m_nTextY = 0, m_nTextH = 10;
    COLORREF m_crText = 0x00FF00;
    int m_nMode = OSD_MODE_TEXT;
    std::string m_strText;
    std::string m_strLevelCaption;
    std::string m_strNextLabel;
    int m_nValue = 0, m_nMin = 0, m_nMax = 0;
    DisplayRect m_area;
    int m_bTeletext = 0;
    unsigned m_nCurrentPage = 0;
    CTeletextPageList m_Pages;
    CTeletextStoreMapping m_Store;
    unsigned m_nLastCentred = 0xFFFFFFFFu;
    unsigned char m_Now[kOSDEventRecordBytes] = {};
    unsigned char m_Next[kOSDEventRecordBytes] = {};
    float m_fAlpha;
    IOSDGraphSource* m_pGraphs;
};
