// The suite's window-and-dialog layer: a thin set of classes over Win32 and
// the common controls, in the manner of the class libraries the programs'
// windows were designed on, holding only what the programs use. Narrow
// (ANSI) throughout. Include this header, link tvx_framework.
//
//  App.h       CWinApp: the one application object, InitInstance / Run /
//              PreTranslateMessage / ExitInstance, the layer's WinMain.
//              AfxGetApp, AfxGetMainWnd, AfxGetInstanceHandle.
//  Wnd.h       CWnd: window objects, message maps (BEGIN_MESSAGE_MAP ...),
//              creation from registered classes (RegisterWindowClass,
//              RegisterDefaultClass), subclassing, timers, reflection of
//              control notifications, owner-draw virtuals. CResourceException.
//  Dialog.h    CDialog: modal (DoModal, own loop, end codes) and modeless
//              dialogs from .rc templates; CDataExchange and the DDX_ calls.
//  PropSheet.h CPropertySheet, CPropertyPage: the system's property sheet,
//              pages created when first shown, modified marks, Apply / OK order.
//  Controls.h  CButton, CStatic, CEdit, CComboBox, CListBox, CListCtrl,
//              CSliderCtrl, CSpinButtonCtrl, CProgressCtrl, CDateTimeCtrl,
//              CTabCtrl, CToolTipCtrl; CMenu, CImageList.
//  TrayIcon.h  CTrayIcon: a notification-area icon.
//  Gdi.h       CDC, CPaintDC, CClientDC, CWindowDC; CPen, CBrush, CFont,
//              CBitmap, CRgn, CPalette (each frees what it holds).
//  TvxString.h CString (narrow, growable), CopyText / AppendText for fixed
//              260-character paths (TVX_MAX_PATH) and fields.
//  TvxArray.h  CObject, CArray<T>.
//  Sync.h      CCriticalSection, CCriticalSectionLock.
//
// Tests drive these windows with tvx_guitest (guitest/GuiTest.h): finding the
// windows of a thread, clicking, typing, pumping, and PNG pictures.
#pragma once

#include "App.h"
#include "Controls.h"
#include "Dialog.h"
#include "Gdi.h"
#include "PropSheet.h"
#include "Sync.h"
#include "TrayIcon.h"
#include "TvxArray.h"
#include "TvxString.h"
#include "Wnd.h"
