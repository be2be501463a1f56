// The modeless please-wait window (template 288, "Uploading Files") that
// the uploads and the VRML reader show while they work.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/ui/cdialog.h"

class CPleaseWaitDlg : public CDialog {
 public:
  // Makes and shows the window at once.
  explicit CPleaseWaitDlg(CWnd* pParent = nullptr);
  // Replaces the line (static 1207) and shows it now.
  void SetProgressWindowText(LPCTSTR lpszText);
  const CString& GetProgressText() const { return m_strText; }

 private:
  CString m_strText = "Please wait while your files are uploaded";
};

// Lets the scene readers open, update and close please-wait windows; none is
// opened while no desktop is shown (headless runs and batch runs).
void InstallPleaseWaitHooks();
