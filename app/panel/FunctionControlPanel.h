// CFunctionControlPanel: the slave panel below the main control panel with
// seventeen buttons for what does not fit on the main panel. Each button
// runs an operation of the main panel; keys go to the main panel.
#pragma once
#include "SkinButton.h"
#include "SlavePanel.h"

#define TVX_FUNCTION_PANEL_CLASS "Class of Telvix slave Function control panel"

constexpr UINT_PTR kFunctionHoverTimer = 158;
constexpr int kFunctionFirstId = 41;
constexpr int kFunctionLastId = 57;

class CFunctionControlPanel : public CSlavePanel {
public:
    explicit CFunctionControlPanel(CMainControlPanel* master);

    // Enables the buttons by the main panel's flag word.
    void EnableButtons(DWORD flags) override;
    // The four sub-window buttons from the main panel's sub windows.
    void UpdateButtons() override;
    int IsButtonEnabled(int id) override;
    void ShowLayoutState(int state) override;

    CSkinButton* Button(int id);
    CSkinButton m_btnPlain[kFunctionLastId - kFunctionFirstId + 1];
    CSkinStateButton m_btnLayout; // 52
    CSkinStateButton m_btnAudio;  // 57
    CSkinToolTip m_ToolTip;

protected:
    void CreateControls(const CSkinFile* skin) override;
    void ShowControls(bool show) override;
    void OnButton(UINT id);
    DECLARE_MESSAGE_MAP()
};
