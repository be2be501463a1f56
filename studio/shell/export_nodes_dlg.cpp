/*
 * Fills a check tree from a node's part list and writes export marks and aliases back to the
 * nodes. Each row's item data points to its entry and the entry holds the row's handle, so either
 * leads to the other. An alias is stored when the selection leaves its row, through m_pCurrent and
 * m_alias, while the marks wait for OnDestroy. That runs however the dialog is closed, so Cancel
 * stores as well.
 */
#include "studio/shell/export_nodes_dlg.h"

#include "platform/ui/ddx.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/node_base.h"
#include "studio/scene/part_items.h"
#include "studio/shell/def_names_dlg.h"
#include "studio/shell/node_list_tree.h"

BEGIN_MESSAGE_MAP(CExportNodesDlg, CDialog)
  ON_NOTIFY(TVN_SELCHANGED, 1726, OnSelChanged)
END_MESSAGE_MAP()

CExportNodesDlg::CExportNodesDlg(CVrmlDoc* document, CNode__* node, CWnd* pParent)
    : CDialog(486, pParent), m_pDoc(document), m_pNode(node) {}

// Defined here and not in the header, where CNodeListItem is only declared and unique_ptr could
// not delete it.
CExportNodesDlg::~CExportNodesDlg() = default;

void CExportNodesDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, 1726, m_tree);
}

CNodeListItem* CExportNodesDlg::EntryOf(HTREEITEM item) const {
  return item ? reinterpret_cast<CNodeListItem*>(m_tree.GetItemData(item)) : nullptr;
}

BOOL CExportNodesDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_images.Create(185, 16, 0, RGB(255, 255, 255))) m_tree.SetImageList(&m_images, TVSIL_NORMAL);
  if (m_pNode) {
    CNodeListTreeBuilder builder;
    CNodeListItem listed(m_pDoc, 0);
    // GetChildAt refills the same record on each pass and ends the loop by returning false, so
    // every row needs an entry of its own copied from it.
    for (int index = 0; m_pNode->GetChildAt(index, &listed); ++index) {
      CNode__* node = listed.m_pNode;
      const int depth = listed.m_nLevel;
      HTREEITEM parent = TVI_ROOT;
      if (!node || !builder.ParentFor(depth, parent)) continue;
      auto entry = std::make_unique<CNodeListItem>(listed.m_pDocument, listed.m_nFlags);
      entry->Set(listed.m_pNode, listed.m_nLevel, listed.m_strText);
      entry->m_pBinding = listed.m_pBinding;
      CString label = entry->GetText();
      if (const CString name = entry->GetNodeName(); !name.IsEmpty()) label += ": " + name;
      int image = CDefNamesDlg::KindImage(entry->GetText());
      int selected = image;
      // A negative kind image means the text has no picture of its own, so the node supplies a
      // normal and a selected one.
      if (image < 0) {
        image = node->GetTreeImage(0);
        selected = node->GetTreeImage(1);
      }
      HTREEITEM item = m_tree.InsertItem(label, image, selected, parent, TVI_LAST);
      entry->m_hTreeItem = item;
      // The raw pointer outlives the move into m_entries below: the entry stays where it is on the
      // heap, even when the vector grows.
      m_tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(entry.get()));
      m_tree.SetCheck(item, (node->m_nFlags2 & kNodeFlag2Exported) ? TRUE : FALSE);
      m_entries.push_back(std::move(entry));
      builder.Inserted(depth, item);
    }
    ExpandTreeItems(m_tree, m_tree.GetRootItem(), false);
  }
  SetDlgItemText(1852, "");
  return TRUE;
}

void CExportNodesDlg::StoreAlias() {
  CNodeListItem* entry = m_pCurrent;
  // Cleared before anything else, so a second call without a new selection does nothing.
  m_pCurrent = nullptr;
  if (!entry || !entry->m_pNode) return;
  CNode__* node = entry->m_pNode;
  const HTREEITEM item = static_cast<HTREEITEM>(entry->m_hTreeItem);
  if (item && m_tree.GetCheck(item)) {
    // Compared first, so that the node is marked modified only when its alias really changes.
    if (node->GetExportName() != m_alias) {
      node->SetExportName(m_alias);
      node->SetModified(1);
    }
  } else if (!node->GetExportName().IsEmpty()) {
    node->SetExportName("");
    node->SetModified(1);
  }
}

void CExportNodesDlg::OnSelChanged(NMHDR* pNMHDR, LRESULT* pResult) {
  if (pResult) *pResult = 0;
  // The edit still shows the text of the row being left, so it must be read and stored before the
  // new row's alias replaces it.
  GetDlgItemText(1852, m_alias);
  StoreAlias();
  m_pCurrent = EntryOf(m_tree.GetSelectedItem());
  SetDlgItemText(1852, m_pCurrent && m_pCurrent->m_pNode ? m_pCurrent->m_pNode->GetExportName() : CString());
  (void)pNMHDR;
}

void CExportNodesDlg::OnDestroy() {
  // The base call comes last because the code needs the tree and the edit to be alive; the flag
  // lets the storing happen only once.
  if (!m_bStored) {
    m_bStored = true;
    GetDlgItemText(1852, m_alias);
    for (auto& entry : m_entries) {
      CNode__* node = entry->m_pNode;
      const HTREEITEM item = static_cast<HTREEITEM>(entry->m_hTreeItem);
      if (!node || !item) continue;
      const bool checked = m_tree.GetCheck(item) != FALSE;
      node->SetFlagBits(node->m_nFlags2, kNodeFlag2Exported, checked);
      // An exported node needs a name to be exported under.
      if (checked && node->m_strDefName.IsEmpty() && m_pDoc) m_pDoc->AssignDefaultName(node);
    }
    // Covers just the row still selected. A row given an alias earlier may have been unchecked
    // since without being current again, which is why another pass over the entries follows.
    StoreAlias();
    // An unchecked entry keeps no alias.
    for (auto& entry : m_entries) {
      CNode__* node = entry->m_pNode;
      const HTREEITEM item = static_cast<HTREEITEM>(entry->m_hTreeItem);
      if (node && item && !m_tree.GetCheck(item) && !node->GetExportName().IsEmpty()) {
        node->SetExportName("");
        node->SetModified(1);
      }
    }
  }
  CDialog::OnDestroy();
}
