// Stands in for MFC's property sheets: CPropertySheet with its tab control
// (CTabCtrl) and CPropertyPage. Pages may be added and removed while the sheet
// is shown; a page's window is made from its dialog template the first time
// the page becomes active. A sheet runs modally (DoModal, with OK, Cancel and
// Apply, or as a wizard with Back, Next, Finish and Cancel) or modeless
// (Create; a child sheet has no buttons). The standard buttons are controls of
// the sheet with the framework's ids, so GetDlgItem reaches them.
//
// While a test responder is installed, DoModal hands the sheet to the script
// that the test gave for it (CTestResponder::ExpectSheet).
#pragma once

#include <vector>

#include "platform/mfc/geometry.h"
#include "platform/mfc/msgbox.h"
#include "platform/ui/cdialog.h"
#include "platform/ui/imagelist.h"

class CToolTipCtrl;
class CPropertySheet;

// The sheet's standard buttons and its tab control.
#define ID_APPLY_NOW 0x3021
#define ID_WIZBACK 0x3023
#define ID_WIZNEXT 0x3024
#define ID_WIZFINISH 0x3025
#define AFX_IDC_TAB_CONTROL 0x3020

// SetWizardButtons flags.
#define PSWIZB_BACK 0x00000001
#define PSWIZB_NEXT 0x00000002
#define PSWIZB_FINISH 0x00000004
#define PSWIZB_DISABLEDFINISH 0x00000008

// PressButton codes.
#define PSBTN_BACK 0
#define PSBTN_NEXT 1
#define PSBTN_FINISH 2
#define PSBTN_OK 3
#define PSBTN_APPLYNOW 4
#define PSBTN_CANCEL 5
#define PSBTN_HELP 6

// Sheet and page flags.
#define PSH_NOAPPLYNOW 0x00000080
#define PSH_WIZARD 0x00000020
#define PSH_HASHELP 0x00000200
#define PSP_USETITLE 0x00000008
#define PSP_HASHELP 0x00000020

// Tab items.
#define TCIF_TEXT 0x0001
#define TCIF_IMAGE 0x0002
#define TCIF_PARAM 0x0008
#define TCN_SELCHANGE (static_cast<UINT>(-551))
#define TCN_SELCHANGING (static_cast<UINT>(-552))

struct TCITEM {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPTSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};
using LPTCITEM = TCITEM*;

struct PROPSHEETHEADER {
  DWORD dwFlags;
  UINT nStartPage;
};
struct PROPSHEETPAGE {
  DWORD dwFlags;
  LPCTSTR pszTitle;
};

// A row of tabs (the sheet's, or a tab control of a dialog).
class CTabCtrl : public CWnd {
  DECLARE_DYNAMIC(CTabCtrl)
 public:
  CImageList* SetImageList(CImageList* pImageList);
  CImageList* GetImageList() const { return m_pImageList; }
  int GetItemCount() const;
  BOOL GetItem(int nItem, TCITEM* pTabCtrlItem) const;
  BOOL SetItem(int nItem, TCITEM* pTabCtrlItem);
  LONG InsertItem(int nItem, LPCTSTR lpszItem, int nImage = -1);
  BOOL DeleteItem(int nItem);
  BOOL DeleteAllItems();
  // The tab's rectangle in the tab control's client coordinates.
  BOOL GetItemRect(int nItem, LPRECT lpRect) const;
  int GetCurSel() const;
  int SetCurSel(int nItem);
  CSize SetPadding(CSize size);
  int SetMinTabWidth(int cx);
  // The tool-tip control that shows the tabs' tips; the tab control relays
  // its mouse messages to it.
  void SetToolTips(CToolTipCtrl* pWndTip);
  CToolTipCtrl* GetToolTips() const { return m_pToolTips; }
  BOOL PreTranslateMessage(MSG* pMsg) override;

  // --- window-layer internals ---
  void RefreshIcons();

 private:
  CImageList* m_pImageList = nullptr;
  CToolTipCtrl* m_pToolTips = nullptr;
  int m_minWidth = 0;
  CSize m_padding{0, 0};
  std::vector<int> m_images;  // per tab
};

class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)
 public:
  CPropertyPage();
  explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
  ~CPropertyPage() override;

  // Notifications from the sheet. OnSetActive: the page becomes active (by
  // default it shows its members again after the first time). OnKillActive:
  // the page is left or the sheet applied (by default UpdateData(TRUE); FALSE
  // keeps the page active). OnApply: Apply or OK (by default OnOK, TRUE).
  virtual BOOL OnSetActive();
  virtual BOOL OnKillActive();
  virtual BOOL OnApply();
  virtual void OnReset();
  virtual BOOL OnQueryCancel();
  // Wizard buttons: 0 goes to the next or previous page, -1 stays, another
  // value is the template id of the page to go to.
  virtual LRESULT OnWizardBack();
  virtual LRESULT OnWizardNext();
  // TRUE ends the wizard.
  virtual BOOL OnWizardFinish();
  void OnOK() override;
  void OnCancel() override;

  // The page's modified flag: the sheet enables Apply while a page has it.
  void SetModified(BOOL bChanged = TRUE);
  bool IsModified() const { return m_bModified; }
  // Changes the sheet's Cancel button to Close.
  void CancelToClose();
  CPropertySheet* GetSheet() const { return m_pSheet; }
  // The tab text: the caption given, else the template's caption.
  CString GetPageCaption() const;

  BOOL DestroyWindow() override;
  PROPSHEETPAGE m_psp{0, nullptr};

 protected:
  UINT m_nIDCaption = 0;

 private:
  friend class CPropertySheet;
  BOOL CreatePageWindow(CPropertySheet* pSheet, QWidget* pHost);
  CPropertySheet* m_pSheet = nullptr;
  bool m_bModified = false;
  bool m_bFirstSetActive = true;
};

class CPropertySheet : public CWnd {
  DECLARE_DYNAMIC(CPropertySheet)
 public:
  CPropertySheet();
  explicit CPropertySheet(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
  explicit CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
  ~CPropertySheet() override;

  // Pages. Adding a page to a shown sheet adds its tab at once; removing one
  // destroys its window (the page object stays the caller's).
  void AddPage(CPropertyPage* pPage);
  void RemovePage(CPropertyPage* pPage);
  void RemovePage(int nPage);
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CPropertyPage* GetPage(int nPage) const;
  int GetPageIndex(CPropertyPage* pPage) const;
  CPropertyPage* GetActivePage() const;
  int GetActiveIndex() const;
  // Activates a page: the active one must agree (OnKillActive) first.
  BOOL SetActivePage(int nPage);
  BOOL SetActivePage(CPropertyPage* pPage);

  void SetTitle(LPCTSTR lpszText, UINT nStyle = 0);
  void SetWizardMode();
  bool IsWizard() const { return (m_psh.dwFlags & PSH_WIZARD) != 0; }
  // PSWIZB_ flags: Back enabled; Next shown and enabled; or Finish shown
  // instead of Next (enabled, or disabled with PSWIZB_DISABLEDFINISH).
  void SetWizardButtons(DWORD dwFlags);
  void SetFinishText(LPCTSTR lpszText);

  virtual INT_PTR DoModal();
  // A modeless sheet; with WS_CHILD in dwStyle a child window of the parent.
  virtual BOOL Create(CWnd* pParentWnd = nullptr, DWORD dwStyle = static_cast<DWORD>(-1), DWORD dwExStyle = 0);
  virtual BOOL OnInitDialog();
  void EndDialog(int nEndID);
  // Presses a standard button (PSBTN_) as a click does.
  BOOL PressButton(int nButton);
  CTabCtrl* GetTabControl() const;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  BOOL DestroyWindow() override;

  bool IsModalRunning() const { return m_bModal && !m_bEnded; }
  bool HasEnded() const { return m_bEnded; }
  int GetEndResult() const { return m_nResult; }
  // Whether any page has its modified flag set (the Apply button's state).
  bool AnyPageModified() const;

  PROPSHEETHEADER m_psh{0, 0};

  // --- window-layer internals ---
  void OnPageModified();
  void OnTabClicked(int nTab);

 protected:
  CString m_strCaption;
  CWnd* m_pParentWndForSheet = nullptr;

 private:
  BOOL MakeWindow(CWnd* pParentWnd, bool bModal, bool bChild);
  BOOL ActivatePage(int nPage, bool bAskActive);
  bool ApplyPages();
  void Cancel();
  void GoWizard(bool bNext);
  void AddTab(CPropertyPage* pPage);
  void DestroyPages();
  CButton* Button(int nID) const;

  std::vector<CPropertyPage*> m_pages;
  int m_nActive = -1;
  CTabCtrl m_tab;
  QWidget* m_pStack = nullptr;  // holds the page windows
  bool m_bModal = false;
  bool m_bEnded = false;
  bool m_bHasButtons = false;
  int m_nResult = -1;
};
