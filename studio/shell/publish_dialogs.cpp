// The publishing dialogs.
#include "studio/shell/publish_dialogs.h"

#include <cstdlib>

#include "platform/ui/commdlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "platform/ui/treectrl.h"
#include "studio/document/vrml_doc.h"
#include "studio/export/dependent_files.h"
#include "studio/export/publish_options.h"
#include "studio/shell/export_dialogs.h"
#include "studio/shell/world_windows.h"
#include "studio/view/image_file_dlg.h"

// ------------------------------------------------------- CPublishOptionsDlg

BEGIN_MESSAGE_MAP(CPublishOptionsDlg, CDialog)
  ON_BN_CLICKED(1767, OnGenerateWrapper)
  ON_BN_CLICKED(1769, OnWorldInfo)
  ON_BN_CLICKED(1765, OnHeaderText)
END_MESSAGE_MAP()

BOOL CPublishOptionsDlg::OnInitDialog() {
  // The lists must be filled before the base call, which moves the members into the controls: an
  // entry can only be selected once it exists.
  if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(1396)))
    for (const char* item : {"None", "16", "32", "64", "128", "256", "1024", "2048"}) combo->AddString(item);
  // The position is what gets stored: 0 is "Full", 1 "Short" and 2 "None". Reordering the entries
  // would change the meaning of saved options.
  if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(1397)))
    for (const char* item : {"Full", "Short", "None"}) combo->AddString(item);
  // Stored by position as well, from 0 for "High" to 2 for "Low".
  if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(1398)))
    for (const char* item : {"High", "Medium", "Low"}) combo->AddString(item);
  CDialog::OnInitDialog();
  // Called by hand because no click has happened yet; it must follow the base call, which sets the
  // check box it reads.
  OnGenerateWrapper();
  return TRUE;
}

void CPublishOptionsDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Check(pDX, 1761, m_bAntialias);
  DDX_Check(pDX, 1762, m_bLoadScreen);
  DDX_Check(pDX, 1764, m_bDashboard);
  DDX_Check(pDX, 1767, m_bGenerateWrapper);
  DDX_Check(pDX, 1766, m_bPackageDependents);
  DDX_CBString(pDX, 1396, m_strMaxTextureSize);
  DDX_CBIndex(pDX, 1397, m_nRightMouseMenu);
  DDX_CBIndex(pDX, 1398, m_nPrimitiveQuality);
  DDX_Text(pDX, 1321, m_nWidth);
  // A radio group is exchanged as the index of the chosen button, or -1 when none is chosen. Index
  // 1 stands for pixels in both the width and the height group.
  DDX_Radio(pDX, 1779, m_nWidthUnit);
  DDX_Text(pDX, 1154, m_nHeight);
  DDX_Radio(pDX, 1780, m_nHeightUnit);
  DDX_Text(pDX, 1015, m_strVersion);
  DDX_Text(pDX, 1768, m_strWrapperName);
}

void CPublishOptionsDlg::OnGenerateWrapper() {
  // Asks the control rather than m_bGenerateWrapper, which still holds the value of the last
  // exchange when the box is clicked.
  if (CWnd* name = GetDlgItem(1768)) name->EnableWindow(IsDlgButtonChecked(1767) ? TRUE : FALSE);
}

void CPublishOptionsDlg::OnWorldInfo() {
  // The title and comment have no controls in the outer dialog and so live only in its members. An
  // OK here changes those members; the document sees them only if the outer dialog is also closed
  // with OK.
  CWorldInfoDlg dialog(this);
  dialog.m_strTitle = m_strTitle;
  dialog.m_strComment = m_strComment;
  if (dialog.DoModal() != IDOK) return;
  m_strTitle = dialog.m_strTitle;
  m_strComment = dialog.m_strComment;
}

void CPublishOptionsDlg::OnHeaderText() {
  // Edits a copy of the header, so Cancel in the inner dialog drops the changes.
  CX3DHeaderTextDlg dialog(this);
  dialog.m_strHeader = m_strHeader;
  if (dialog.DoModal() == IDOK) m_strHeader = dialog.m_strHeader;
}

// Together with FromDialog this must cover the same fields: one missing here would be overwritten
// by the dialog's default on OK.
void CPublishOptionsData::ToDialog(CPublishOptionsDlg& d) const {
  d.m_bAntialias = m_bAntialias ? 1 : 0;
  d.m_bLoadScreen = m_bLoadScreen ? 1 : 0;
  d.m_bDashboard = m_bDashboard ? 1 : 0;
  d.m_bGenerateWrapper = m_bGenerateHtmlWrapper ? 1 : 0;
  d.m_bPackageDependents = m_bPackageDependentFiles ? 1 : 0;
  // Zero, the stored form of "no limit", is shown as "None"; 1024 is shown as "1024".
  if (m_nMaxTextureSize > 0)
    d.m_strMaxTextureSize.Format("%d", m_nMaxTextureSize);
  else
    d.m_strMaxTextureSize = "None";
  d.m_nRightMouseMenu = m_nRightMouseMenu;
  d.m_nPrimitiveQuality = m_nPrimitiveQuality;
  d.m_nWidth = m_nObjectWidth;
  d.m_nHeight = m_nObjectHeight;
  d.m_nWidthUnit = m_bWidthInPixels ? 1 : 0;
  d.m_nHeightUnit = m_bHeightInPixels ? 1 : 0;
  d.m_strVersion = m_strPlayerVersion;
  d.m_strWrapperName = m_strWrapperFileName;
  d.m_strTitle = m_strWorldTitle;
  d.m_strComment = m_strWorldComment;
  d.m_strHeader = m_strX3DHeader;
}

void CPublishOptionsData::FromDialog(const CPublishOptionsDlg& d) {
  m_bAntialias = d.m_bAntialias;
  m_bLoadScreen = d.m_bLoadScreen;
  m_bDashboard = d.m_bDashboard;
  m_bGenerateHtmlWrapper = d.m_bGenerateWrapper;
  m_bPackageDependentFiles = d.m_bPackageDependents;
  // "None" (or any text that is no number) is no limit.
  m_nMaxTextureSize = std::atoi(d.m_strMaxTextureSize.GetString());
  // Text such as "-5" also ends up as 0, so the stored limit is never negative.
  if (m_nMaxTextureSize < 0) m_nMaxTextureSize = 0;
  // A combo box without a selection gives -1, which becomes the first entry, "Full" here and
  // "High" below.
  m_nRightMouseMenu = d.m_nRightMouseMenu < 0 ? 0 : d.m_nRightMouseMenu;
  m_nPrimitiveQuality = d.m_nPrimitiveQuality < 0 ? 0 : d.m_nPrimitiveQuality;
  m_nObjectWidth = d.m_nWidth;
  m_nObjectHeight = d.m_nHeight;
  // Having no button chosen (-1) counts the same as the first button: not in pixels.
  m_bWidthInPixels = d.m_nWidthUnit == 1 ? 1 : 0;
  m_bHeightInPixels = d.m_nHeightUnit == 1 ? 1 : 0;
  m_strPlayerVersion = d.m_strVersion;
  m_strWrapperFileName = d.m_strWrapperName;
  m_strWorldTitle = d.m_strTitle;
  m_strWorldComment = d.m_strComment;
  m_strX3DHeader = d.m_strHeader;
}

// -------------------------------------------------------------- CGalleryDlg

BEGIN_MESSAGE_MAP(CGalleryDlg, CDialog)
  ON_BN_CLICKED(1876, OnThumbnailChoice)
  ON_BN_CLICKED(1877, OnThumbnailChoice)
  ON_BN_CLICKED(1124, OnBrowse)
END_MESSAGE_MAP()

BOOL CGalleryDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Follows the base call so that the controls already show the members' values when they are
  // enabled or disabled.
  EnableCustom();
  return TRUE;
}

void CGalleryDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Check(pDX, 1875, m_bEncrypt);
  // Gives 0 for button 1876 and 1 for 1877, the custom picture.
  DDX_Radio(pDX, 1876, m_nThumbnail);
  DDX_Text(pDX, 1806, m_strThumbnailPath);
}

void CGalleryDlg::EnableCustom() {
  // Works from the member, so callers must have exchanged the data first. The path edit and its
  // browse button are switched together.
  const BOOL custom = m_nThumbnail >= 1 ? TRUE : FALSE;
  for (int id : {1806, 1124})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(custom);
}

void CGalleryDlg::OnThumbnailChoice() {
  // Brings the clicked choice into m_nThumbnail; without it EnableCustom would act on the previous
  // choice.
  UpdateData(TRUE);
  EnableCustom();
}

void CGalleryDlg::OnBrowse() {
  // Saves what the user has entered so far, because the UpdateData(FALSE) at the end rewrites all
  // the exchanged controls from the members.
  UpdateData(TRUE);
  CImageFileDlg dialog(TRUE, "jpg", "*.jpg", OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR,
                       "JPEG Image Files (*.jpg)|*.jpg||", this);
  if (dialog.DoModal() != IDOK) return;
  CString path = dialog.GetPathName();
  MediaPathToUrn(path, 0);
  // Without a document the path is kept as MediaPathToUrn left it.
  if (m_pDoc) m_pDoc->MakeRelativePath(path);
  m_strThumbnailPath = path;
  UpdateData(FALSE);
}

// ------------------------------------------------------ the upload wizard

IMPLEMENT_DYNAMIC(CFTPInfoDlg, CPropertyPage)
IMPLEMENT_DYNAMIC(CFTPFilesDlg, CPropertyPage)
IMPLEMENT_DYNAMIC(CFTPWiz, CPropertySheet)

void CFTPInfoDlg::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Text(pDX, 1200, m_strServer);
  DDX_Text(pDX, 1201, m_strUser);
  DDX_Text(pDX, 1202, m_strPassword);
  DDX_Text(pDX, 1203, m_strServerPath);
  DDX_Text(pDX, 1204, m_strMainFile);
}

BOOL CFTPInfoDlg::OnSetActive() {
  // The buttons belong to the sheet and are shared by its pages, so each page sets its own on
  // becoming active. This is the first page, so it offers no Back.
  if (CPropertySheet* sheet = GetSheet()) sheet->SetWizardButtons(PSWIZB_NEXT);
  return CPropertyPage::OnSetActive();
}

BEGIN_MESSAGE_MAP(CFTPFilesDlg, CPropertyPage)
  ON_BN_CLICKED(1055, OnSelectAll)
  ON_BN_CLICKED(1204, OnDeselectAll)
  ON_BN_CLICKED(1202, OnUploadFile)
  ON_NOTIFY(TVN_SELCHANGED, 1201, OnSelChanged)
  ON_NOTIFY(NM_DBLCLK, 1201, OnDblClick)
END_MESSAGE_MAP()

namespace {

// Null when the control is missing or is no tree, so callers test the result before using it.
CTreeCtrl* FtpFileTree(CWnd* page) { return dynamic_cast<CTreeCtrl*>(page->GetDlgItem(1201)); }

// Chooses an image index from the last three characters, ignoring case: "Photo.JPG" gives 3,
// "bell.wav" 4 and "scene.wrl" 2.
int FtpIconOfFile(const CString& name) {
  const CString tail = name.Right(3);
  for (const char* image : {"jpg", "bmp", "png", "gif"})
    if (tail.CompareNoCase(image) == 0) return 3;
  for (const char* sound : {"wav", "mid"})
    if (tail.CompareNoCase(sound) == 0) return 4;
  return 2;
}

}  // namespace

BOOL CFTPFilesDlg::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  if (CTreeCtrl* tree = FtpFileTree(this)) {
    // The marks are overlays 1 (upload) and 2 (do not upload).
    if (m_images.Create(287, 16, 1, RGB(255, 255, 255))) {
      // Images 0 and 1 of the strip serve as the two marks, which is why the file icons start at
      // index 2. The tree does not own the list, so m_images has to live as long as the tree uses
      // it.
      m_images.SetOverlayImage(0, 1);
      m_images.SetOverlayImage(1, 2);
      tree->SetImageList(&m_images, TVSIL_NORMAL);
    }
    for (POSITION pos = m_Files.GetHeadPosition(); pos;) {
      const CString& name = m_Files.GetNext(pos);
      const int icon = FtpIconOfFile(name);
      HTREEITEM item = tree->InsertItem(name, icon, icon);
      // Each file starts out marked for upload; the user takes away the ones not wanted.
      Mark(item, 1);
    }
  }
  return TRUE;
}

void CFTPFilesDlg::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Check(pDX, 1203, m_bSkipUpToDate);
}

BOOL CFTPFilesDlg::OnSetActive() {
  // This is the last page, so Finish takes the place of Next.
  if (CPropertySheet* sheet = GetSheet()) sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
  return CPropertyPage::OnSetActive();
}

void CFTPFilesDlg::Mark(HTREEITEM item, int mark) {
  CTreeCtrl* tree = FtpFileTree(this);
  if (!tree || !item) return;
  // The item data holds the real state, and the overlay only displays it. Both are set here, so
  // other methods should change marks through this one.
  tree->SetItemData(item, static_cast<DWORD_PTR>(mark));
  // Mark 1 shows overlay 1 and mark 0 shows overlay 2. The mask restricts the change to the
  // overlay bits, leaving selection and other states alone.
  tree->SetItemState(item, INDEXTOOVERLAYMASK(mark ? 1 : 2), TVIS_OVERLAYMASK);
}

void CFTPFilesDlg::MarkAll(int mark) {
  CTreeCtrl* tree = FtpFileTree(this);
  if (!tree) return;
  // Walks only the top level, which is enough because the files are inserted there without
  // children.
  for (HTREEITEM item = tree->GetRootItem(); item; item = tree->GetNextSiblingItem(item)) Mark(item, mark);
  // The check box mirrors the selected item, whose mark may just have changed.
  if (HTREEITEM selected = tree->GetSelectedItem()) CheckDlgButton(1202, tree->GetItemData(selected) ? 1 : 0);
}

void CFTPFilesDlg::OnUploadFile() {
  CTreeCtrl* tree = FtpFileTree(this);
  if (!tree) return;
  // The click has already toggled the box, so its new state is copied to the item.
  if (HTREEITEM selected = tree->GetSelectedItem()) Mark(selected, IsDlgButtonChecked(1202) ? 1 : 0);
}

void CFTPFilesDlg::OnSelChanged(NMHDR*, LRESULT* pResult) {
  CTreeCtrl* tree = FtpFileTree(this);
  if (tree)
    if (HTREEITEM selected = tree->GetSelectedItem()) CheckDlgButton(1202, tree->GetItemData(selected) ? 1 : 0);
  // Zero lets the tree carry on with its normal handling.
  if (pResult) *pResult = 0;
}

void CFTPFilesDlg::OnDblClick(NMHDR*, LRESULT* pResult) {
  CTreeCtrl* tree = FtpFileTree(this);
  if (tree)
    if (HTREEITEM selected = tree->GetSelectedItem()) {
      Mark(selected, tree->GetItemData(selected) ? 0 : 1);
      // Reads the mark back after the toggle, so the box shows the new state.
      CheckDlgButton(1202, tree->GetItemData(selected) ? 1 : 0);
    }
  if (pResult) *pResult = 0;
}

BOOL CFTPFilesDlg::OnWizardFinish() {
  UpdateData(TRUE);
  if (CTreeCtrl* tree = FtpFileTree(this)) {
    // Replaces the offered list by the marked files in their displayed order, so m_Files is both
    // the page's input and its result. With three files and the second unmarked, the first and
    // third remain.
    m_Files.RemoveAll();
    for (HTREEITEM item = tree->GetRootItem(); item; item = tree->GetNextSiblingItem(item))
      if (tree->GetItemData(item)) m_Files.AddTail(tree->GetItemText(item));
  }
  return CPropertyPage::OnWizardFinish();
}

CFTPWiz::CFTPWiz(CWnd* pParent) : CPropertySheet("Wizard", pParent) {
  // The order of adding is the order of the wizard's steps. The sheet keeps pointers to the pages,
  // which are its own members and so are not deleted separately.
  AddPage(&m_Info);
  AddPage(&m_Files);
  // Has to be set before the sheet is shown, as it decides between wizard buttons and tabs.
  SetWizardMode();
}

void CFtpResultsDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, 1375, m_strResults);
}

// ------------------------------------------------------------ CTranslateDlg

BEGIN_MESSAGE_MAP(CTranslateDlg, CDialog)
  ON_BN_CLICKED(1602, OnGood)
  ON_BN_CLICKED(1601, OnFailed)
END_MESSAGE_MAP()

BOOL CTranslateDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(m_strCaption);
  return TRUE;
}

void CTranslateDlg::OnGood() {
  // Set before the dialog ends, because the import command reads this member after DoModal and
  // ignores the returned value.
  m_bGood = TRUE;
  EndDialog(IDOK);
}

void CTranslateDlg::OnFailed() {
  m_bGood = FALSE;
  EndDialog(IDCANCEL);
}
