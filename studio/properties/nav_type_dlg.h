// The Navigation Type dialog of the navigation info page: which navigation
// types the player offers and which comes first. Its text holds one type
// per line, the first line the initial type.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/ui/cdialog.h"

class CNavTypeDlg : public CDialog {
  DECLARE_DYNAMIC(CNavTypeDlg)
 public:
  explicit CNavTypeDlg(CWnd* pParent = nullptr);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void OnOK() override;

  int m_bAllowNavigation = 0;
  int m_bAny = 0;
  int m_bExamine = 0;
  int m_bFly = 0;
  int m_bLookAt = 0;
  int m_bWalk = 0;
  CString m_strOtherTypes;
  int m_nInitialType = -1;
  // The opener's type text, and the dialog's result after OK.
  CString m_strTypes;

 private:
  // Refills the initial-type list; the wanted entry is selected when listed.
  void FillList(const CString& wanted);
  void UpdateEnabling();
  CString SelectedText();
  int* FlagOf(int index);
};
