// The export save dialog, Export Options with the X3D header text, and the
// Avatar Options.
#include "studio/shell/export_dialogs.h"

#include "platform/ui/ddx.h"
#include "studio/document/vrml_doc_data.h"
#include "studio/export/file_paths.h"
#include "studio/shell/studio_app.h"

IMPLEMENT_DYNAMIC(CX3DFileExport, CFileDialog)

// ------------------------------------------------------------ CX3DFileExport

CX3DFileExport::CX3DFileExport(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                               LPCTSTR lpszFilter, CWnd* pParentWnd)
    : CFileDialog(bOpenFileDialog, lpszDefExt, lpszFileName, dwFlags, lpszFilter, pParentWnd) {
  // The template must be named in m_ofn before DoModal, because the dialog is built from that
  // structure.
  m_ofn.Flags |= OFN_EXPLORER | OFN_ENABLETEMPLATE;
  m_ofn.lpTemplateName = MAKEINTRESOURCE(460);
}

BOOL CX3DFileExport::OnInitDialog() {
  CFileDialog::OnInitDialog();
  // The caller may set nFilterIndex after construction, so the extension is worked out again from
  // the index now in force.
  UseTypeExtension();
  CheckRadioButton(1574, 1575, m_bSelectedOnly ? 1575 : 1574);
  CheckRadioButton(1572, 1573, m_bGzip ? 1572 : 1573);
  for (int id : {1574, 1575, 1785})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(m_bScopeEnabled ? TRUE : FALSE);
  return TRUE;
}

// Only the last two possible dot positions are looked at. "scene.x3d" has 9 characters and a dot
// at index 5, "scene.x3dv" has 10 and a dot at index 5, and both give "scene".
CString CutTypedExtension(const CString& name) {
  const int length = name.GetLength();
  // This guard keeps length - 5 at 1 or more, so the indexing stays in range and a cut name keeps
  // at least one character. "a.wrl" with its 5 characters comes back whole, while "ab.wrl" becomes
  // "ab".
  if (length <= 5) return name;
  int cut = -1;
  if (name[length - 4] == '.') cut = length - 4;
  if (name[length - 5] == '.') cut = length - 5;
  return cut < 0 ? name : name.Left(cut);
}

// nFilterIndex counts from 1 and file types from 0, hence the - 1. The + 1 on the result skips the
// first character of the extension, as lpstrDefExt takes it without the dot.
void CX3DFileExport::UseTypeExtension() {
  // A name typed without extension takes the chosen type's.
  m_strDefExt = GetFileTypeExtension(static_cast<int>(m_ofn.nFilterIndex) - 1) + 1;
  // lpstrDefExt only borrows the text, so the string has to be a member that lives as long as the
  // dialog, and the pointer must be set again after each assignment to it.
  m_ofn.lpstrDefExt = m_strDefExt.GetString();
}

void CX3DFileExport::OnTypeChange() {
  CFileDialog::OnTypeChange();
  UseTypeExtension();
  const CString path = GetCurrentPath();
  // Without a slash ReverseFind gives -1, so Mid starts at 0 and takes the whole path as the name.
  const CString name = path.Mid(path.ReverseFind('/') + 1);
  const CString cut = CutTypedExtension(name);
  // The edit is rewritten only when something was cut, which leaves a name without a recognised
  // extension as the user typed it.
  if (cut != name) SetFileNameText(cut);
}

// Copies the choices into the members while the controls still exist, since the caller reads them
// after DoModal has returned. Without a window the values set by the caller stay.
BOOL CX3DFileExport::OnFileNameOK() {
  if (GetSafeHwnd()) {
    m_bGzip = IsDlgButtonChecked(1572) ? 1 : 0;
    m_bSelectedOnly = IsDlgButtonChecked(1575) ? 1 : 0;
  }
  m_nFilterIndex = m_ofn.nFilterIndex;
  return CFileDialog::OnFileNameOK();
}

// --------------------------------------------------------- CX3DHeaderTextDlg

BEGIN_MESSAGE_MAP(CX3DHeaderTextDlg, CDialog)
  ON_BN_CLICKED(1611, OnRestoreOriginal)
END_MESSAGE_MAP()

void CX3DHeaderTextDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, 1610, m_strHeader);
}

void CX3DHeaderTextDlg::OnRestoreOriginal() {
  // The second TRUE bypasses the stored setting and yields the built-in header, the first asks for
  // CR LF line ends. Only this dialog's text changes here; nothing is stored until the callers
  // accept it.
  if (CStudioApp* app = CStudioApp::Get()) m_strHeader = app->GetX3DHeader(TRUE, TRUE);
  UpdateData(FALSE);
}

// --------------------------------------------------------- CExportOptionsDlg

BEGIN_MESSAGE_MAP(CExportOptionsDlg, CDialog)
  ON_BN_CLICKED(1237, OnEnableRules)
  ON_BN_CLICKED(1240, OnEnableRules)
  ON_BN_CLICKED(1558, OnEnableRules)
  ON_BN_CLICKED(1609, OnHeaderText)
END_MESSAGE_MAP()

void CExportOptionsDlg::FromOptions(const CExportOptions& o) {
  // The radio index runs opposite to the flag because the compressed button comes first; ToOptions
  // turns it back.
  m_bGzipIndex = o.m_bCompress ? 0 : 1;
  // A file type outside 0 to 2 selects the first button, so the group does not open without a
  // choice.
  m_nDefaultFileType = (o.m_nDefaultFileType >= 0 && o.m_nDefaultFileType <= 2) ? o.m_nDefaultFileType : 0;
  m_nCoordinateDigits = o.m_nCoordinatePrecision;
  m_nTexCoordDigits = o.m_nTexCoordPrecision;
  m_nThirdDigits = o.m_nThirdPrecision;
  m_nIndentSize = o.m_nIndentSize;
  m_bAllAsFaceSets = o.m_bAllAsFaceSets ? 1 : 0;
  m_bAllTriangles = o.m_nFaceSetTriangulation ? 0 : 1;
  m_nRevolution = o.m_nRevolutionMode ? 1 : 0;
  m_nExtrusion = o.m_nExtrusionMode ? 1 : 0;
  m_nSweptSurface = o.m_nSweptSurfaceMode ? 1 : 0;
  m_nNurbs = o.m_nNurbsSurfaceMode ? 1 : 0;
  m_bOmitTextureTransform = o.m_nFaceSetTextureTransform ? 1 : 0;
  m_bBoundingBoxes = o.m_bBoundingBoxes ? 1 : 0;
  m_bHAnimSingleMesh = o.m_bHAnimSingleMesh ? 1 : 0;
  m_bAnimationProto = o.m_nAnimationProto ? 1 : 0;
  m_bProtoInstancesAsExtension = o.m_bProtoInstancesAsExtensions ? 1 : 0;
  m_bExtensions = o.m_nExtensionNodes ? 1 : 0;
  m_bMirrorSites = o.m_nMirrorSites ? 1 : 0;
  m_bNoEventUtilityProtos = o.m_nNoEventUtilityProtos ? 1 : 0;
  m_bSubdivisionProto = o.m_nSubdivisionProto ? 1 : 0;
  // The record has no value for this check, so it opens cleared, and OnEnableRules therefore
  // starts with the mirror sites check disabled.
  m_bMaintainUniversalMedia = 0;
  // These four keep the raw numbers that the checks above flatten to 0 or 1. An extension setting
  // of 2 shows as checked; left so, keep(1, 2) writes 2 back, and unchecked, keep(0, 2) writes 0.
  m_nOrigTriangulation = o.m_nFaceSetTriangulation;
  m_nOrigExtensions = o.m_nExtensionNodes;
  m_nOrigMirrorSites = o.m_nMirrorSites;
  m_nOrigAnimationProto = o.m_nAnimationProto;
}

void CExportOptionsDlg::ToOptions(CExportOptions& o) const {
  // A check left as it came keeps the record's own number.
  auto keep = [](int check, int original) { return (check != 0) == (original != 0) ? original : check; };
  o.m_bCompress = m_bGzipIndex == 0 ? 1 : 0;
  // DDX_Radio gives -1 for a group with no button selected; this and the four mode settings below
  // store 0 then.
  o.m_nDefaultFileType = m_nDefaultFileType < 0 ? 0 : m_nDefaultFileType;
  o.m_nCoordinatePrecision = m_nCoordinateDigits;
  o.m_nTexCoordPrecision = m_nTexCoordDigits;
  o.m_nThirdPrecision = m_nThirdDigits;
  o.m_nIndentSize = m_nIndentSize;
  o.m_bAllAsFaceSets = m_bAllAsFaceSets;
  // The record keeps the inverse of "using all Triangles".
  o.m_nFaceSetTriangulation = keep(m_bAllTriangles ? 0 : 1, m_nOrigTriangulation);
  o.m_nRevolutionMode = m_nRevolution < 0 ? 0 : m_nRevolution;
  o.m_nExtrusionMode = m_nExtrusion < 0 ? 0 : m_nExtrusion;
  o.m_nSweptSurfaceMode = m_nSweptSurface < 0 ? 0 : m_nSweptSurface;
  o.m_nNurbsSurfaceMode = m_nNurbs < 0 ? 0 : m_nNurbs;
  o.m_nFaceSetTextureTransform = m_bOmitTextureTransform;
  o.m_bBoundingBoxes = m_bBoundingBoxes;
  o.m_bHAnimSingleMesh = m_bHAnimSingleMesh;
  o.m_nAnimationProto = keep(m_bAnimationProto, m_nOrigAnimationProto);
  o.m_bProtoInstancesAsExtensions = m_bProtoInstancesAsExtension;
  o.m_nExtensionNodes = keep(m_bExtensions, m_nOrigExtensions);
  o.m_nMirrorSites = keep(m_bMirrorSites, m_nOrigMirrorSites);
  o.m_nNoEventUtilityProtos = m_bNoEventUtilityProtos;
  o.m_nSubdivisionProto = 0;
}

BOOL CExportOptionsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Must follow the base call, which fills the controls through DoDataExchange, because the rules
  // read the checks from the controls and not from the members.
  OnEnableRules();
  return TRUE;
}

// Runs in both directions: members to controls when the dialog opens, controls to members on OK.
// Each DDX_Radio names the first button of its group and exchanges a zero-based index.
void CExportOptionsDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, 1572, m_bGzipIndex);
  DDX_Radio(pDX, 1568, m_nDefaultFileType);
  DDX_Text(pDX, 1567, m_nCoordinateDigits);
  // Each range check directly follows the exchange of its own control, because a failed check
  // returns the focus to the control exchanged last and stops the transfer, which keeps the dialog
  // open.
  DDV_MinMaxInt(pDX, m_nCoordinateDigits, 1, 8);
  DDX_Text(pDX, 1154, m_nTexCoordDigits);
  DDV_MinMaxInt(pDX, m_nTexCoordDigits, 1, 8);
  DDX_Text(pDX, 1155, m_nThirdDigits);
  DDV_MinMaxInt(pDX, m_nThirdDigits, 1, 8);
  DDX_Text(pDX, 1757, m_nIndentSize);
  DDV_MinMaxInt(pDX, m_nIndentSize, 0, 8);
  DDX_Check(pDX, 1237, m_bAllAsFaceSets);
  DDX_Check(pDX, 1234, m_bAllTriangles);
  DDX_Radio(pDX, 1212, m_nRevolution);
  DDX_Radio(pDX, 1214, m_nExtrusion);
  DDX_Radio(pDX, 1216, m_nSweptSurface);
  DDX_Radio(pDX, 1221, m_nNurbs);
  DDX_Check(pDX, 1235, m_bOmitTextureTransform);
  DDX_Check(pDX, 1236, m_bBoundingBoxes);
  DDX_Check(pDX, 1241, m_bHAnimSingleMesh);
  DDX_Check(pDX, 1242, m_bAnimationProto);
  DDX_Check(pDX, 1243, m_bProtoInstancesAsExtension);
  DDX_Check(pDX, 1777, m_bExtensions);
  DDX_Check(pDX, 1238, m_bMirrorSites);
  DDX_Check(pDX, 1562, m_bNoEventUtilityProtos);
  DDX_Check(pDX, 1239, m_bSubdivisionProto);
  DDX_Check(pDX, 1240, m_bMaintainUniversalMedia);
}

void CExportOptionsDlg::OnEnableRules() {
  // Asks the button itself, since m_bAllAsFaceSets still holds the old value between a click and
  // the next UpdateData.
  const BOOL kinds = IsDlgButtonChecked(1237) ? FALSE : TRUE;
  for (int id : {1212, 1213, 1214, 1215, 1216, 1217, 1221, 1222})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(kinds);
  if (CWnd* w = GetDlgItem(1238)) w->EnableWindow(IsDlgButtonChecked(1240) ? TRUE : FALSE);
}

void CExportOptionsDlg::OnHeaderText() {
  CX3DHeaderTextDlg dialog(this);
  // The sub-dialog edits a copy, so Cancel there loses only that edit. An accepted text stays in
  // this dialog until OnExportOptions stores it.
  dialog.m_strHeader = m_strHeader;
  if (dialog.DoModal() == IDOK) m_strHeader = dialog.m_strHeader;
}

// --------------------------------------------------------- CAvatarOptionsDlg

void CAvatarOptionsDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // The index is 0 for button 1256 and 1 for 1257, which EditAvatarOptions maps to and from
  // m_bScaleAvatar.
  DDX_Radio(pDX, 1256, m_nScale);
  DDX_Text(pDX, 1153, m_dHeight);
}
