#include "studio/properties/extern_proto_dlgs.h"

#include <algorithm>
#include <filesystem>

#include "platform/ui/controls.h"
#include "platform/ui/treectrl.h"
#include "studio/document/vrml_doc.h"
#include "studio/shell/studio_app.h"

namespace fs = std::filesystem;

namespace {

// The folder part of a path (before its last slash or backslash).
CString FolderOfPath(const CString& path) {
  const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
  return slash >= 0 ? path.Left(slash) : CString();
}

CString NameOfPath(const CString& path) {
  const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
  return slash >= 0 ? path.Mid(slash + 1) : path;
}

// The files of the folder with the extension (exact, as a search for
// "*.ext" finds them), in name order.
std::vector<CString> FilesWithExtension(const CString& folder, const char* extension) {
  std::vector<CString> files;
  std::error_code error;
  for (fs::directory_iterator it(folder.GetString(), error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    if (it->path().extension().string() == extension) files.push_back(it->path().filename().string().c_str());
  }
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
  m_ofn.Flags |= OFN_EXPLORER | OFN_ENABLETEMPLATE;
  m_ofn.lpTemplateName = MAKEINTRESOURCE(475);
}

BOOL CExternProtoSelectDlg::OnInitDialog() {
  CFileDialog::OnInitDialog();
  if (m_images.Create(476, 16, 0, RGB(255, 255, 255)))
    if (auto* tree = dynamic_cast<CTreeCtrl*>(GetDlgItem(1817))) tree->SetImageList(&m_images, TVSIL_NORMAL);
  ListFolder(GetCurrentPath().IsEmpty() ? m_strInitial : GetCurrentPath(), true);
  return TRUE;
}

void CExternProtoSelectDlg::ListFolder(const CString& path, bool preselect) {
  if (path == m_strLastPath && !m_strLastPath.IsEmpty()) return;
  m_strLastPath = path;
  CString folder = FolderOfPath(path);
  if (folder.IsEmpty())
    if (CStudioApp* app = CStudioApp::Get()) folder = app->m_workDir;
  while (folder.GetLength() > 1 && (folder.Right(1) == "/" || folder.Right(1) == "\\"))
    folder.Truncate(folder.GetLength() - 1);
  auto* tree = dynamic_cast<CTreeCtrl*>(GetDlgItem(1817));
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
      if (protos.IsEmpty()) continue;
      m_references.push_back(std::make_unique<CString>(name));
      HTREEITEM fileItem = tree ? tree->InsertItem("File: " + name, 2, 3) : nullptr;
      if (tree) tree->SetItemData(fileItem, reinterpret_cast<DWORD_PTR>(m_references.back().get()));
      m_fileItems[name] = fileItem;
      for (POSITION pos = protos.GetHeadPosition(); pos;) {
        const CString proto = protos.GetNext(pos);
        m_references.push_back(std::make_unique<CString>(name + "#" + proto));
        HTREEITEM item = tree ? tree->InsertItem("Proto: " + proto, 0, 1, fileItem) : nullptr;
        if (tree) tree->SetItemData(item, reinterpret_cast<DWORD_PTR>(m_references.back().get()));
        if (preselect && full + "#" + proto == m_strInitial) {
          toSelect = item;
          m_strChosen = *m_references.back();
        }
      }
      if (tree) tree->Expand(fileItem, TVE_EXPAND);
    }
  if (tree && toSelect) {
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
  if (FolderOfPath(GetCurrentPath()) != FolderOfPath(m_strLastPath)) ListFolder(GetCurrentPath(), false);
  auto found = m_fileItems.find(name);
  if (found != m_fileItems.end())
    if (auto* tree = dynamic_cast<CTreeCtrl*>(GetDlgItem(1817))) {
      m_bSelfSelect = true;
      tree->SelectItem(static_cast<HTREEITEM>(found->second));
      m_bSelfSelect = false;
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
  auto* reference = item ? reinterpret_cast<CString*>(tree->GetItemData(item)) : nullptr;
  m_strChosen = reference ? *reference : CString();
  ShowChosen();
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
  url = FolderOfPath(GetCurrentPath().IsEmpty() ? m_strLastPath : GetCurrentPath()) + "/" + m_strChosen;
}
