/*
 * Two file dialogs that show, in a tree, the protos declared by the world files of the folder
 * being browsed. A change of folder runs ListFolder, which asks the document for each file's proto
 * names and gives the tree items pointers to strings held in m_references. Selecting an item works
 * the other way and writes its file into the file-name field. m_bSelfSelect is raised around
 * selections the code makes itself, so the tree handlers skip them. The first dialog yields one
 * reference; the wizard gathers many in m_collected and reports acceptance through a flag.
 */
#include "studio/properties/extern_proto_dlgs.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/ui/controls.h"
#include "platform/ui/treectrl.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/studio_app.h"

namespace fs = std::filesystem;

namespace {

// The folder part of a path (before its last slash or backslash).
CString FolderOfPath(const CString& path) {
  // Both separators are searched and the later one wins, so a mixed path such as "C:\w/a.wrl"
  // still splits before "a.wrl". With neither present both searches give -1 and the folder is
  // empty.
  const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
  return slash >= 0 ? path.Left(slash) : CString();
}

// The part after the last separator, or the whole text without one. A "#proto" suffix stays on:
// "/w/a.wrl#Door" gives "a.wrl#Door".
CString NameOfPath(const CString& path) {
  const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
  return slash >= 0 ? path.Mid(slash + 1) : path;
}

// The files of the folder with the extension (exact, as a search for
// "*.ext" finds them), in name order.
std::vector<CString> FilesWithExtension(const CString& folder, const char* extension) {
  std::vector<CString> files;
  // The error_code overloads keep an unreadable folder from throwing: the loop ends and the names
  // found so far are returned.
  std::error_code error;
  for (fs::directory_iterator it(folder.GetString(), error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    if (it->path().extension().string() == extension) files.push_back(it->path().filename().string().c_str());
  }
  // Directory iteration has no defined order, so the names are sorted; the comparison minds case,
  // which puts "B.wrl" before "a.wrl".
  std::sort(files.begin(), files.end(), [](const CString& a, const CString& b) { return a.Compare(b) < 0; });
  return files;
}

}  // namespace

IMPLEMENT_DYNAMIC(CExternProtoSelectDlg, CFileDialog)

BEGIN_MESSAGE_MAP(CExternProtoSelectDlg, CFileDialog)
  ON_NOTIFY(TVN_SELCHANGED, 1817, OnTreeSelChanged)
END_MESSAGE_MAP()

CExternProtoSelectDlg::CExternProtoSelectDlg(CVrmlDoc* document, BOOL bOpen, LPCTSTR defaultExt, LPCTSTR fileName,
                                             DWORD flags, LPCTSTR filter, CWnd* pParent)
    : CFileDialog(bOpen, defaultExt, fileName, flags, filter, pParent), m_pDoc(document),
      m_strInitial(fileName ? fileName : "") {
  // The template adds the tree and the reference field to the dialog, so it must be set before the
  // dialog is created.
  m_ofn.Flags |= OFN_EXPLORER | OFN_ENABLETEMPLATE;
  m_ofn.lpTemplateName = MAKEINTRESOURCE(475);
}

BOOL CExternProtoSelectDlg::OnInitDialog() {
  CFileDialog::OnInitDialog();
  if (m_images.Create(476, 16, 0, RGB(255, 255, 255)))
    if (auto* tree = dynamic_cast<CTreeCtrl*>(GetDlgItem(1817))) tree->SetImageList(&m_images, TVSIL_NORMAL);
  // The dialog's own path wins over the text given to the constructor. Preselection is asked for
  // here; the folder and file-name handlers pass false.
  ListFolder(GetCurrentPath().IsEmpty() ? m_strInitial : GetCurrentPath(), true);
  return TRUE;
}

void CExternProtoSelectDlg::ListFolder(const CString& path, bool preselect) {
  // The whole path is compared, not its folder, so another file name in the same folder would list
  // again; OnFileNameChange compares folders first for that reason.
  if (path == m_strLastPath && !m_strLastPath.IsEmpty()) return;
  m_strLastPath = path;
  CString folder = FolderOfPath(path);
  if (folder.IsEmpty())
    if (CStudioApp* app = CStudioApp::Get()) folder = app->m_workDir;
  while (folder.GetLength() > 1 && (folder.Right(1) == "/" || folder.Right(1) == "\\"))
    folder.Truncate(folder.GetLength() - 1);
  auto* tree = dynamic_cast<CTreeCtrl*>(GetDlgItem(1817));
  // The items go before m_references is cleared, because their item data points at the strings it
  // owns.
  if (tree) tree->DeleteAllItems();
  m_fileItems.clear();
  m_references.clear();
  HTREEITEM toSelect = nullptr;
  const struct {
    const char* extension;
    bool xml;
  } searches[] = {{".x3d", true}, {".x3dv", false}, {".wrl", false}};
  for (const auto& search : searches)
    for (const CString& name : FilesWithExtension(folder, search.extension)) {
      const CString full = folder + "/" + name;
      CStringList protos;
      if (m_pDoc) m_pDoc->GetProtoNamesInFile(full, protos, search.xml);
      // A file without protos gets no item and no entry in m_fileItems, so picking it in the file
      // list leaves the tree selection alone.
      if (protos.IsEmpty()) continue;
      // Each string is allocated on its own: the vector may move its pointers as it grows, but the
      // string's address, kept as item data, stays valid.
      m_references.push_back(std::make_unique<CString>(name));
      HTREEITEM fileItem = tree ? tree->InsertItem("File: " + name, 2, 3) : nullptr;
      if (tree) tree->SetItemData(fileItem, reinterpret_cast<DWORD_PTR>(m_references.back().get()));
      m_fileItems[name] = fileItem;
      for (POSITION pos = protos.GetHeadPosition(); pos;) {
        const CString proto = protos.GetNext(pos);
        m_references.push_back(std::make_unique<CString>(name + "#" + proto));
        HTREEITEM item = tree ? tree->InsertItem("Proto: " + proto, 0, 1, fileItem) : nullptr;
        if (tree) tree->SetItemData(item, reinterpret_cast<DWORD_PTR>(m_references.back().get()));
        // The match is exact on the path as joined here: folder "/w", file "a.wrl" and proto
        // "Door" match the initial text "/w/a.wrl#Door".
        if (preselect && full + "#" + proto == m_strInitial) {
          toSelect = item;
          m_strChosen = *m_references.back();
        }
      }
      if (tree) tree->Expand(fileItem, TVE_EXPAND);
    }
  if (tree && toSelect) {
    // With the flag up OnTreeSelChanged returns at once; m_strChosen was already set in the loop
    // and the file name is left untouched.
    m_bSelfSelect = true;
    tree->SelectItem(toSelect);
    m_bSelfSelect = false;
  }
  ShowChosen();
}

void CExternProtoSelectDlg::ShowChosen() {
  if (GetDlgItem(1818)) SetDlgItemText(1818, m_strChosen);
}

void CExternProtoSelectDlg::OnFolderChange() {
  ListFolder(GetCurrentPath(), false);
  CFileDialog::OnFolderChange();
}

void CExternProtoSelectDlg::OnFileNameChange() {
  const CString name = NameOfPath(GetCurrentPath());
  // Reading every world file of a folder is costly, so the folder is listed again only when it
  // differs from the one listed last.
  if (FolderOfPath(GetCurrentPath()) != FolderOfPath(m_strLastPath)) ListFolder(GetCurrentPath(), false);
  auto found = m_fileItems.find(name);
  if (found != m_fileItems.end())
    if (auto* tree = dynamic_cast<CTreeCtrl*>(GetDlgItem(1817))) {
      m_bSelfSelect = true;
      tree->SelectItem(static_cast<HTREEITEM>(found->second));
      m_bSelfSelect = false;
      // Picking a file chooses the bare file name, which replaces a proto chosen before. It is set
      // by hand since the flag silences the tree's handler.
      m_strChosen = name;
      ShowChosen();
    }
  CFileDialog::OnFileNameChange();
}

void CExternProtoSelectDlg::OnTreeSelChanged(NMHDR*, LRESULT* pResult) {
  if (pResult) *pResult = 0;
  if (m_bSelfSelect) return;
  auto* tree = dynamic_cast<CTreeCtrl*>(GetDlgItem(1817));
  HTREEITEM item = tree ? tree->GetSelectedItem() : nullptr;
  // File items carry "a.wrl" and proto items "a.wrl#Door"; no selection clears the choice.
  auto* reference = item ? reinterpret_cast<CString*>(tree->GetItemData(item)) : nullptr;
  m_strChosen = reference ? *reference : CString();
  ShowChosen();
  // For "a.wrl#Door" the hash is at 5 and Left(5) is "a.wrl"; a file item has no hash and is used
  // whole.
  const int hash = m_strChosen.Find('#');
  const CString file = hash > 0 ? m_strChosen.Left(hash) : m_strChosen;
  if (!file.IsEmpty()) {
    m_bSelfSelect = true;
    SetFileNameText(file);
    m_bSelfSelect = false;
  }
}

void CExternProtoSelectDlg::GetExternProtoUrl(CString& url) const {
  url.Empty();
  if (m_strChosen.IsEmpty()) return;
  // m_strChosen has no folder, so it is joined to the current one, or to the one listed last if
  // the dialog reports no path: "/w" and "a.wrl#Door" give "/w/a.wrl#Door".
  url = FolderOfPath(GetCurrentPath().IsEmpty() ? m_strLastPath : GetCurrentPath()) + "/" + m_strChosen;
}

// ---- the Proto Generation Wizard's file dialog ----

namespace {

// Whether the path ends with the suffix, without regard to case.
bool EndsWithNoCase(const CString& path, const char* suffix) {
  const int length = static_cast<int>(std::strlen(suffix));
  return path.GetLength() >= length && path.Right(length).CompareNoCase(suffix) == 0;
}

}  // namespace

IMPLEMENT_DYNAMIC(CProtoWizDlg, CFileDialog)

CProtoWizDlg::CProtoWizDlg(CVrmlDoc* document, BOOL bOpen, LPCTSTR defaultExt, LPCTSTR fileName, DWORD flags,
                           LPCTSTR filter, CWnd* pParent)
    : CFileDialog(bOpen, defaultExt, fileName, flags, filter, pParent), m_pDoc(document),
      m_strInitial(fileName ? fileName : "") {
  m_ofn.Flags |= OFN_EXPLORER | OFN_ENABLETEMPLATE;
  m_ofn.lpTemplateName = MAKEINTRESOURCE(476);
}

BOOL CProtoWizDlg::OnInitDialog() {
  CFileDialog::OnInitDialog();
  if (m_images.Create(476, 16, 0, RGB(255, 255, 255))) {
    // Image 4 of the strip becomes overlay 1, the mark that SetMark puts on collected protos.
    m_images.SetOverlayImage(4, 1);
    if (auto* tree = dynamic_cast<CTreeCtrl*>(GetDlgItem(1817))) tree->SetImageList(&m_images, TVSIL_NORMAL);
  }
  // The file dialog's own OK and Cancel give way to the wizard's.
  for (int id : {1, 2})
    if (CWnd* button = GetDlgItem(id)) button->ShowWindow(SW_HIDE);
  // The box starts from the caller's value and is read back in OnWizardOK alone.
  if (auto* check = dynamic_cast<CButton*>(GetDlgItem(1830))) check->SetCheck(m_bCreateAllFieldValues ? 1 : 0);
  CString path = GetCurrentPath().IsEmpty() ? m_strInitial : GetCurrentPath();
  // The tree's entries are keyed by full path, so a relative path is first put under the working
  // folder.
  if (!IsAbsolutePath(path))
    if (CStudioApp* app = CStudioApp::Get()) path = app->m_workDir + "/" + path;
  ListFolder(path);
  return TRUE;
}

// Fills the tree as the other dialog does, but with full-path references and with m_items covering
// protos as well as files. m_collected is left alone, so a collection can span several folders.
void CProtoWizDlg::ListFolder(const CString& path) {
  if (path == m_strLastPath && !m_strLastPath.IsEmpty()) return;
  m_strLastPath = path;
  CString folder, name;
  SplitPath(path, folder, name);
  if (folder.IsEmpty())
    if (CStudioApp* app = CStudioApp::Get()) folder = app->m_workDir;
  while (folder.GetLength() > 1 && (folder.Right(1) == "/" || folder.Right(1) == "\\"))
    folder.Truncate(folder.GetLength() - 1);
  auto* tree = dynamic_cast<CTreeCtrl*>(GetDlgItem(1817));
  if (tree) {
    // Deleting items can move the selection; the flag keeps such notifications from reading item
    // data in the middle of the change.
    m_bSelfSelect = true;
    tree->DeleteAllItems();
    m_bSelfSelect = false;
  }
  // Both hold data of the deleted items, handles in one and the strings behind the item data in
  // the other, so they are emptied together, after the tree.
  m_items.clear();
  m_references.clear();
  // Every file of the folder whose name ends in a world extension, in name order.
  std::vector<CString> files;
  std::error_code error;
  for (fs::directory_iterator it(folder.GetString(), error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file(error)) files.push_back(it->path().filename().string().c_str());
  std::sort(files.begin(), files.end(), [](const CString& a, const CString& b) { return a.Compare(b) < 0; });
  for (const CString& file : files) {
    const CString full = folder + "/" + file;
    // The flag tells the document which syntax to read. "a.x3dv" does not count as xml, since its
    // last four characters are "x3dv" and not ".x3d".
    const bool xml = full.GetLength() > 4 && EndsWithNoCase(full, ".x3d");
    const bool classic = (full.GetLength() > 4 && EndsWithNoCase(full, ".wrl")) ||
                         (full.GetLength() >= 6 && EndsWithNoCase(full, ".x3dv"));
    if (!xml && !classic) continue;
    CStringList protos;
    if (m_pDoc) m_pDoc->GetProtoNamesInFile(full, protos, xml);
    if (protos.IsEmpty()) continue;
    m_references.push_back(std::make_unique<CString>(full));
    HTREEITEM fileItem = tree ? tree->InsertItem("File: " + file, 2, 3) : nullptr;
    if (tree) tree->SetItemData(fileItem, reinterpret_cast<DWORD_PTR>(m_references.back().get()));
    m_items[full] = fileItem;
    for (POSITION pos = protos.GetHeadPosition(); pos;) {
      const CString proto = protos.GetNext(pos);
      m_references.push_back(std::make_unique<CString>(full + "#" + proto));
      HTREEITEM item = tree ? tree->InsertItem("Proto: " + proto, 0, 1, fileItem) : nullptr;
      if (tree) tree->SetItemData(item, reinterpret_cast<DWORD_PTR>(m_references.back().get()));
      // Keyed by the same text that m_collected stores, so SetMark and OnRemove can get from a
      // collected entry back to its item.
      m_items[*m_references.back()] = item;
    }
    if (tree) tree->Expand(fileItem, TVE_EXPAND);
  }
  // The old current entry belonged to deleted items; clearing it also disables the Add button.
  ShowEntry(CString(), nullptr);
}

// The one place that changes the current entry. The field shows the short name while m_strCurrent
// keeps the full path, and the button is updated last because it depends on m_strCurrent.
void CProtoWizDlg::ShowEntry(const CString& entry, HTREEITEM item) {
  m_strCurrent = entry;
  m_currentItem = item;
  if (GetDlgItem(1827)) SetDlgItemText(1827, NameOfPath(entry));
  UpdateAddButton();
}

bool CProtoWizDlg::IsCollected(const CString& entry) const {
  return std::find(m_collected.begin(), m_collected.end(), entry) != m_collected.end();
}

void CProtoWizDlg::UpdateAddButton() {
  // Only a proto reference, known by its '#', can be added, and only once; OnAddToList tests the
  // same condition again because a double click reaches it without the button.
  if (CWnd* add = GetDlgItem(1495)) add->EnableWindow(m_strCurrent.Find('#') >= 0 && !IsCollected(m_strCurrent));
}

void CProtoWizDlg::RefillList() {
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(1828));
  if (!list) return;
  list->ResetContent();
  // OnRemove takes a row number as an index into m_collected, so rows and entries must stay in the
  // same order.
  for (const CString& entry : m_collected) list->AddString(NameOfPath(entry));
}

void CProtoWizDlg::SetMark(const CString& entry, bool marked) {
  // An entry from a folder that is not listed now has no item here, and nothing is marked. The
  // state mask confines the change to the overlay bits.
  auto found = m_items.find(entry);
  auto* tree = dynamic_cast<CTreeCtrl*>(GetDlgItem(1817));
  if (found != m_items.end() && found->second && tree)
    tree->SetItemState(static_cast<HTREEITEM>(found->second), marked ? INDEXTOOVERLAYMASK(1) : 0, TVIS_OVERLAYMASK);
}

void CProtoWizDlg::OnFolderChange() {
  ListFolder(GetCurrentPath());
  CFileDialog::OnFolderChange();
}

void CProtoWizDlg::OnFileNameChange() {
  const CString path = GetCurrentPath();
  if (FolderOfPath(path) != FolderOfPath(m_strLastPath)) ListFolder(path);
  // Found only if the file declares protos, since m_items has no key for other files.
  auto found = m_items.find(path);
  if (found != m_items.end())
    if (auto* tree = dynamic_cast<CTreeCtrl*>(GetDlgItem(1817))) {
      m_bSelfSelect = true;
      tree->SelectItem(static_cast<HTREEITEM>(found->second));
      m_bSelfSelect = false;
      ShowEntry(path, static_cast<HTREEITEM>(found->second));
    }
  CFileDialog::OnFileNameChange();
}

void CProtoWizDlg::OnTreeSelChanged() {
  if (m_bSelfSelect) return;
  auto* tree = dynamic_cast<CTreeCtrl*>(GetDlgItem(1817));
  HTREEITEM item = tree ? tree->GetSelectedItem() : nullptr;
  auto* reference = item ? reinterpret_cast<CString*>(tree->GetItemData(item)) : nullptr;
  ShowEntry(reference ? *reference : CString(), item);
  const int hash = m_strCurrent.Find('#');
  // "/w/a.wrl#Door" is cut at 8 to "/w/a.wrl", and the field gets "a.wrl".
  const CString file = NameOfPath(hash > 0 ? m_strCurrent.Left(hash) : m_strCurrent);
  if (!file.IsEmpty()) {
    m_bSelfSelect = true;
    SetFileNameText(file);
    m_bSelfSelect = false;
  }
}

void CProtoWizDlg::OnAddToList() {
  if (m_strCurrent.Find('#') < 0 || IsCollected(m_strCurrent)) return;
  // Must come before UpdateAddButton, which disables the button by finding the entry in
  // m_collected.
  m_collected.push_back(m_strCurrent);
  if (auto* list = dynamic_cast<CListBox*>(GetDlgItem(1828))) list->AddString(NameOfPath(m_strCurrent));
  SetMark(m_strCurrent, true);
  UpdateAddButton();
}

void CProtoWizDlg::OnRemove() {
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(1828));
  const int index = list ? list->GetCurSel() : -1;
  // GetCurSel gives a negative index without a selection; the upper bound guards the vector.
  if (index < 0 || index >= static_cast<int>(m_collected.size())) return;
  // Copied, because erase destroys the element and the entry is still needed to unmark and
  // reselect its item.
  const CString entry = m_collected[static_cast<size_t>(index)];
  m_collected.erase(m_collected.begin() + index);
  RefillList();
  SetMark(entry, false);
  // If the entry's folder is still listed its item becomes current, so the same proto can be added
  // back at once.
  auto found = m_items.find(entry);
  if (found != m_items.end() && found->second)
    if (auto* tree = dynamic_cast<CTreeCtrl*>(GetDlgItem(1817))) {
      m_bSelfSelect = true;
      tree->SelectItem(static_cast<HTREEITEM>(found->second));
      m_bSelfSelect = false;
      ShowEntry(entry, static_cast<HTREEITEM>(found->second));
    }
  UpdateAddButton();
}

void CProtoWizDlg::OnTreeDoubleClick() {
  // A double click toggles: an uncollected proto is added, a collected one removed. For a file
  // item OnAddToList does nothing.
  if (!IsCollected(m_strCurrent)) {
    OnAddToList();
    return;
  }
  // IsCollected has just found the entry, so the search cannot return end().
  m_collected.erase(std::find(m_collected.begin(), m_collected.end(), m_strCurrent));
  RefillList();
  SetMark(m_strCurrent, false);
  UpdateAddButton();
}

void CProtoWizDlg::OnWizardOK() {
  if (auto* check = dynamic_cast<CButton*>(GetDlgItem(1830))) m_bCreateAllFieldValues = check->GetCheck() ? TRUE : FALSE;
  m_bAccepted = true;
  // Both wizard buttons end the dialog with IDCANCEL, so the caller must ask IsAccepted(), not the
  // dialog's result.
  EndDialog(IDCANCEL);
}

// m_bAccepted and m_bCreateAllFieldValues keep their values, so a changed check box is dropped.
void CProtoWizDlg::OnWizardCancel() { EndDialog(IDCANCEL); }

BOOL CProtoWizDlg::OnCommand(UINT nID, UINT nCode) {
  if (nCode == BN_CLICKED) {
    switch (nID) {
      case 1495: OnAddToList(); return TRUE;
      case 1829: OnRemove(); return TRUE;
      case 1831: OnWizardOK(); return TRUE;
      case 1832: OnWizardCancel(); return TRUE;
      default: break;
    }
  }
  return CFileDialog::OnCommand(nID, nCode);
}

// The tree's selection and double-click notifications are handled here and stop; the rest,
// including other tree notifications, go on to the base dialog.
BOOL CProtoWizDlg::OnNotify(UINT nID, NMHDR* pNMHDR, LRESULT* pResult) {
  if (nID == 1817 && pNMHDR) {
    if (pNMHDR->code == TVN_SELCHANGED) {
      if (pResult) *pResult = 0;
      OnTreeSelChanged();
      return TRUE;
    }
    if (pNMHDR->code == NM_DBLCLK) {
      if (pResult) *pResult = 0;
      OnTreeDoubleClick();
      return TRUE;
    }
  }
  return CFileDialog::OnNotify(nID, pNMHDR, pResult);
}
