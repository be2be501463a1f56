// The Tip of the Day dialog: one line of the installation's tips file, a
// check box that switches the tips at start-up off, and "&Next Tip". The file
// position of the next tip persists in the framework's profile ("Tip").
#pragma once

#include <cstdio>

#include "platform/ui/cdialog.h"

class CDataExchange;

class CTipOfDayDlg : public CDialog {
 public:
  // Opens the tips file and selects the tip to show.
  explicit CTipOfDayDlg(CWnd* pParent = nullptr);
  // Stores the position of the next tip and closes the file.
  ~CTipOfDayDlg() override;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  // "&Close": stores "StartUp" from the check box.
  void OnOK() override;
  void OnPaint() override;
  afx_msg void OnNextTip();

  int m_bStartup = 1;      // check box 1001 "&Show Tips on StartUp"
  CString m_strTip;        // static 1004
  FILE* m_pStream = nullptr;

  // The path of the tips file: the installation folder's "tips.txt".
  static CString TipsFilePath();

 protected:
  // Reads the next tip line, rewinding once at the end of the file.
  void GetNextTipString(CString& strNext);

  DECLARE_MESSAGE_MAP()
};
