// The Google Earth import dialog and the document's commands that use it.
#include "studio/shell/kml_import_dlg.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "platform/mfc/cfile.h"
#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/shell/studio_app.h"

namespace {

// The label names just *.kml, but the pattern behind it also lists .kmz files.
constexpr char kFilter[] = "Google Earth Files (*.kml)|*.kml;*.kmz||";

// A folder passes this test too, which is why UpdateControls also asks IsFolder.
bool Exists(const CString& path) {
  struct stat info {};
  return !path.IsEmpty() && ::stat(path.GetString(), &info) == 0;
}

bool IsFolder(const CString& path) {
  struct stat info {};
  return !path.IsEmpty() && ::stat(path.GetString(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Gives "/a" for "/a/b.kml", "/" for "/b.kml" and an empty text for a name without a slash.
CString FolderOf(const CString& path) {
  const int slash = path.ReverseFind('/');
  return slash > 0 ? path.Left(slash) : (slash == 0 ? CString("/") : CString());
}

}  // namespace

BEGIN_MESSAGE_MAP(CKmlImportDlg, CFileDialog)
  ON_BN_CLICKED(1838, OnShowPreview)
  ON_BN_CLICKED(1836, OnOptimize)
END_MESSAGE_MAP()

CKmlImportDlg::CKmlImportDlg(CVrmlDoc* pDoc, LPCTSTR lpszFileName, CWnd* pParentWnd)
    : CFileDialog(TRUE, "kml", lpszFileName, OFN_HIDEREADONLY | OFN_NOCHANGEDIR, kFilter, pParentWnd),
      m_pDoc(pDoc) {
  m_ofn.Flags |= OFN_EXPLORER | OFN_ENABLETEMPLATE;
  m_ofn.lpTemplateName = MAKEINTRESOURCE(481);
}

BOOL CKmlImportDlg::OnInitDialog() {
  CFileDialog::OnInitDialog();
  CheckDlgButton(1833, m_settings.polygons ? 1 : 0);
  CheckDlgButton(1834, m_settings.polylines ? 1 : 0);
  CheckDlgButton(1835, m_settings.polyPoints ? 1 : 0);
  CheckDlgButton(1836, m_settings.optimize ? 1 : 0);
  CheckDlgButton(1842, m_settings.genShade ? 1 : 0);
  // Values other than 0 and 1 select the third button, and ReadControls gives them back as 2.
  const int mode = m_settings.smoothMode;
  CheckRadioButton(1839, 1841, mode == 0 ? 1839 : mode == 1 ? 1840 : 1841);
  CString angle;
  // Shown as a whole number: 44.6 appears as 45, and ReadControls then stores 45 even if the field
  // was not touched.
  angle.Format("%d", static_cast<int>(m_settings.creaseAngle + 0.5));
  SetDlgItemText(1837, angle);
  UpdateControls();
  return TRUE;
}

void CKmlImportDlg::UpdateControls() {
  if (CWnd* preview = GetDlgItem(1838)) preview->EnableWindow(Exists(GetCurrentPath()) && !IsFolder(GetCurrentPath()));
  // This one setting is read at once because the smoothing controls below depend on it; the others
  // wait for ReadControls.
  m_settings.optimize = IsDlgButtonChecked(1836) ? 1 : 0;
  for (int id : {1839, 1840, 1841, 1837})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(m_settings.optimize != 0);
}

void CKmlImportDlg::ReadControls() {
  m_settings.polygons = IsDlgButtonChecked(1833) ? 1 : 0;
  m_settings.polylines = IsDlgButtonChecked(1834) ? 1 : 0;
  m_settings.polyPoints = IsDlgButtonChecked(1835) ? 1 : 0;
  m_settings.optimize = IsDlgButtonChecked(1836) ? 1 : 0;
  m_settings.genShade = IsDlgButtonChecked(1842) ? 1 : 0;
  m_settings.smoothMode = IsDlgButtonChecked(1839) ? 0 : IsDlgButtonChecked(1840) ? 1 : 2;
  CString angle;
  GetDlgItemText(1837, angle);
  // atof yields 0 for text that does not start with a number.
  m_settings.creaseAngle = std::atof(angle.GetString());
}

void CKmlImportDlg::OnFileNameChange() {
  if (GetSafeHwnd()) UpdateControls();
  CFileDialog::OnFileNameChange();
}

BOOL CKmlImportDlg::OnFileNameOK() {
  // Last chance to copy the controls into m_settings, which OnImportKml reads after DoModal
  // returns.
  if (GetSafeHwnd()) ReadControls();
  return CFileDialog::OnFileNameOK();
}

void CKmlImportDlg::OnShowPreview() {
  ReadControls();
  // Saved here as well, so the options persist even if the dialog is cancelled after the preview.
  SaveSettings();
  if (m_pDoc) m_pDoc->PreviewKml(this);
}

void CVrmlDoc::PreviewKml(CKmlImportDlg* pDialog) {
  if (!pDialog) return;
  CString output;
  BeginWaitCursor();
  const BOOL converted = ConvertKmlFile(pDialog->m_settings, pDialog->GetCurrentPath(), output, true);
  EndWaitCursor();
  if (converted) LaunchPreviewer(output, FolderOf(output));
}

void CVrmlDoc::OnImportKml() {
  CStudioApp* app = CStudioApp::Get();
  CString folder = app ? app->GetSettingString("KmlImport", "InitDir", "") : CString();
  // A remembered folder that has since gone is replaced by the work folder.
  if (folder.IsEmpty() || !IsFolder(folder)) folder = app ? app->m_workDir : CString();
  const CString initial = folder + "/*.kml;*.kmz";
  CKmlImportDlg dialog(this, initial, app ? app->m_pMainWnd : nullptr);
  // Must precede DoModal: OnInitDialog copies m_settings into the controls.
  dialog.LoadSettings();
  if (dialog.DoModal() != IDOK) return;
  const CString chosen = dialog.GetPathName();
  // Folder and options are stored before converting, so they are kept even when the conversion
  // fails.
  if (app) app->SetSettingString("KmlImport", "InitDir", FolderOf(chosen));
  dialog.SaveSettings();
  CString output;
  BeginWaitCursor();
  const BOOL converted = ConvertKmlFile(dialog.m_settings, chosen, output, false);
  EndWaitCursor();
  if (!converted) {
    CString message;
    message.Format("Error converting KML content: %s", chosen.GetString());
    AfxMessageBox(message, MB_OK);
    return;
  }
  // What is imported is the converter's output, not the file chosen.
  ImportWeb3DFile(output, nullptr, nullptr, 0, nullptr);
}
