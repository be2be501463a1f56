/*
 * Asks where pulled files should go and hands the answer to the export code. The data exchange
 * ties the controls to the members, each radio click refreshes the edit box's enabling, and the
 * installed hook copies the accepted members into the caller's choice.
 */
#include "studio/shell/copy_dependencies_dlg.h"

#include "platform/mfc/msgbox.h"
#include "platform/ui/ddx.h"
#include "studio/export/dependent_files.h"

BEGIN_MESSAGE_MAP(CCopyDependenciesDlg, CDialog)
  ON_BN_CLICKED(1572, OnFolderChoice)
  ON_BN_CLICKED(1573, OnFolderChoice)
END_MESSAGE_MAP()

BOOL CCopyDependenciesDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  UpdateControls();
  return TRUE;
}

void CCopyDependenciesDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, 1572, m_nFolderChoice);
  DDX_Text(pDX, 1574, m_strSubFolder);
  DDX_Check(pDX, 1571, m_bCopyMedia);
}

void CCopyDependenciesDlg::OnFolderChoice() {
  // UpdateControls decides by m_nFolderChoice, so the member must first take the clicked button's
  // value.
  UpdateData(TRUE);
  UpdateControls();
}

void CCopyDependenciesDlg::UpdateControls() {
  if (CWnd* edit = GetDlgItem(1574)) edit->EnableWindow(m_nFolderChoice == 1);
}

void InstallCopyDependenciesHook() {
  GetPullDependentFilesQuestion() = [](CPullDependentChoice& choice) {
    CCopyDependenciesDlg dialog;
    // A cancel returns before choice is written.
    if (dialog.DoModal() != IDOK) return false;
    choice.useSubFolder = dialog.m_nFolderChoice == 1;
    choice.subFolder = dialog.m_strSubFolder;
    choice.copyMedia = dialog.m_bCopyMedia != 0;
    return true;
  };
}
