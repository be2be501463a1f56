// The "Copy External Dependencies" dialog of Pull Dependent Files Local:
// the local folder or a sub-folder below it, and whether the Universal Media
// library's files are copied too.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/ui/cdialog.h"

class CCopyDependenciesDlg : public CDialog {
 public:
  explicit CCopyDependenciesDlg(CWnd* pParent = nullptr) : CDialog(424, pParent) {}
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;

  int m_nFolderChoice = 0;  // 0 "Use Local Folder", 1 "Use Sub-Folder"
  CString m_strSubFolder;
  int m_bCopyMedia = 0;

 private:
  void OnFolderChoice();
  // The sub-folder name can be typed only while "Use Sub-Folder" is chosen.
  void UpdateControls();
  DECLARE_MESSAGE_MAP()
};

// Installs the question that the document's Pull Dependent Files command
// asks through this dialog.
void InstallCopyDependenciesHook();
