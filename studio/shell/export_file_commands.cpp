// The document's export file commands: Export X3D or VRML, Export Avatar,
// Export Options, Import X3D or VRML and Merge.
#include "platform/ui/commdlg.h"
#include "studio/document/vrml_doc.h"
#include "studio/export/file_paths.h"
#include "studio/shell/export_dialogs.h"
#include "studio/shell/studio_app.h"
#include "studio/view/vrml_view.h"
#include "studio/view/image_file_dlg.h"

namespace {

// The order of the entries is significant: the filter index less 1 is the file type, so .x3d is 0,
// .x3dv is 1 and .wrl is 2. Reordering them would also change what a stored default file type
// selects.
constexpr char kExportFilter[] =
    "X3D File (*.x3d)|*.x3d|X3D File with VRML Encoding (*.x3dv)|*.x3dv|VRML File (*.wrl)|*.wrl||";
constexpr char kAvatarFilter[] = "VRML (*.wrl)|*.wrl||";
constexpr char kImportFilter[] =
    "All Web3D Files|*.x3d;*.wrl;*.x3dv|X3D Files (*.x3d)|*.x3d|VRML World Files (*.wrl)|*.wrl||";
constexpr char kMergeFilter[] = "Zorv Studio World File (*.zvw)|*.zvw|Tovin3D World File (*.tvx)|*.tvx||";

CWnd* MainWindow() {
  CStudioApp* app = CStudioApp::Get();
  return app ? app->m_pMainWnd : nullptr;
}

}  // namespace

void CVrmlDoc::OnFileExport() {
  StopLiveModes();
  CString title;
  GetTitleBase(title);
  const CString proposed = GetDocumentFolder() + "/" + title;
  CX3DFileExport dialog(FALSE, "x3d", proposed, OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_OVERWRITEPROMPT,
                        kExportFilter, MainWindow());
  const int type = m_Export.m_nDefaultFileType;
  // A stored type 2 selects entry 3, the VRML one; a type outside 0 to 2 falls back to entry 1.
  dialog.m_ofn.nFilterIndex = static_cast<DWORD>((type >= 0 && type <= 2 ? type : 0) + 1);
  // Has to come after the filter index is set, as it replaces the "x3d" given to the constructor
  // with the extension of that entry.
  dialog.UseTypeExtension();
  dialog.m_bGzip = m_Export.m_bCompress ? 1 : 0;
  dialog.m_bSelectedOnly = 0;
  dialog.m_bScopeEnabled = m_pCurrentNode ? 1 : 0;
  if (dialog.DoModal() != IDOK) return;
  const CString path = dialog.GetPathName();
  if (path.IsEmpty()) return;
  // The subtree to write is the one selected when the dialog closed.
  CNode__* root = (dialog.m_bSelectedOnly && m_pCurrentNode) ? m_pCurrentNode : nullptr;
  EndToolMode(true);
  // The choices become the document's defaults only past the Cancel and empty path exits. The type
  // is taken from the final path and not from the selected filter.
  m_Export.m_bCompress = dialog.m_bGzip;
  m_Export.m_nDefaultFileType = FileTypeOfExportPath(path);
  ExportScene(path, 0, root);
}

// Works on copies in the dialog, so Cancel leaves both avatar members untouched and returns false,
// which makes OnExportAvatar stop.
bool CVrmlDoc::EditAvatarOptions() {
  CAvatarOptionsDlg dialog(MainWindow());
  dialog.m_dHeight = m_dAvatarHeight;
  dialog.m_nScale = m_bScaleAvatar ? 1 : 0;
  if (dialog.DoModal() != IDOK) return false;
  m_dAvatarHeight = dialog.m_dHeight;
  m_bScaleAvatar = dialog.m_nScale == 1 ? 1 : 0;
  return true;
}

void CVrmlDoc::OnExportAvatar() {
  StopLiveModes();
  // Options accepted here stay in the document even when the save dialog that follows is
  // cancelled.
  if (!EditAvatarOptions()) return;
  CString title;
  GetTitleBase(title);
  CFileDialog dialog(FALSE, "wrl", title + ".wrl", OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_OVERWRITEPROMPT,
                     kAvatarFilter, MainWindow());
  if (dialog.DoModal() != IDOK) return;
  const CString path = dialog.GetPathName();
  if (path.IsEmpty()) return;
  ExportScene(path, 0x10 | 0x08, nullptr);
}

void CVrmlDoc::OnExportOptions() {
  CStudioApp* app = CStudioApp::Get();
  CExportOptionsDlg dialog(MainWindow());
  dialog.FromOptions(m_Export);
  // FALSE asks for the user's stored header; GetX3DHeader supplies the built-in one when that is
  // empty.
  if (app) dialog.m_strHeader = app->GetX3DHeader(TRUE, FALSE);
  if (dialog.DoModal() != IDOK) return;
  // The header goes into the application's settings and so is shared by all documents, while the
  // other options go into this document's m_Export.
  if (app) app->SetSettingText("Config", "x3dheader", dialog.m_strHeader);
  dialog.ToOptions(m_Export);
}

void CVrmlDoc::OnFileImport() {
  EndToolMode(true);
  CFileDialog dialog(TRUE, "x3d", GetDocumentFolder() + "/*.x3d;*.wrl;*.x3dv", OFN_HIDEREADONLY | OFN_NOCHANGEDIR,
                     kImportFilter, MainWindow());
  if (dialog.DoModal() != IDOK) return;
  const CString path = dialog.GetPathName();
  if (path.IsEmpty()) return;
  m_bIntroDemo = 0;  // the import is the user's work, not the logo world's
  ImportWeb3DFile(path, nullptr, nullptr, 0, nullptr);
  // The cast gives null when there is no view or one of another class, and the zoom is then
  // skipped.
  if (auto* view = dynamic_cast<CVrmlView*>(GetViewOfSize(0, 0))) view->ZoomToFit(nullptr);
}

bool CVrmlDoc::OnFileMerge() {
  StopLiveModes();
  EndToolMode(true);
  CStudioApp* app = CStudioApp::Get();
  const CString folder = app ? app->m_workDir : CString();
  // World files are chosen with their stored thumbnails in view.
  CImageFileDlg dialog(TRUE, "zvw", folder + "/*.zvw", OFN_HIDEREADONLY | OFN_NOCHANGEDIR, kMergeFilter, MainWindow(), TRUE);
  if (dialog.DoModal() != IDOK) return false;
  const CString path = dialog.GetPathName();
  if (path.IsEmpty()) return false;
  // Cancel, an empty path and a merge that yields nothing all return false, so true means that
  // something was merged.
  return MergeWorldFile(path, 0) != nullptr;
}
