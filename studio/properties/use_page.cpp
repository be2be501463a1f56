/*
 * Lets the user choose which node a USE node refers to, and edit its containerField. SetNode and
 * SetPickedNode set the root whose parts are listed; FillNodeList turns it into parallel arrays of
 * nodes and texts, and DoDataExchange copies the texts into the combo box. A row index therefore
 * addresses both arrays and the combo box, and OnNodeChange uses it to write the choice straight
 * to the USE node.
 */
#include "studio/properties/use_page.h"

#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/part_items.h"

namespace {
const NodePageRegistration kUseRegistration(kPageUse, []() -> CNodePage* { return new CUseDlg; });
}  // namespace

IMPLEMENT_DYNAMIC(CUseDlg, CNodePage)

CUseDlg::CUseDlg() : CNodePage(483) {}

void CUseDlg::SetNode(CGenericNode* useNode, CVrmlDoc* document) {
  m_pUseNode = useNode;
  m_pDoc = document;
  CNode__* used = useNode ? useNode->m_pUseTarget : nullptr;
  m_pRoot = used ? used->FindChildLevelNode() : nullptr;
  if (used && !m_pRoot) m_pRoot = used;
  FillNodeList();
}

void CUseDlg::SetPickedNode(CNode__* node) {
  m_pRoot = node;
  FillNodeList();
}

void CUseDlg::InitPage() { FillNodeList(); }

void CUseDlg::FillNodeList() {
  // Without a window the old entries and the target stay as they are; InitPage runs the fill
  // again.
  if (!HasWindow()) {
    m_nIndex = -1;
    return;
  }
  m_entryNodes.RemoveAll();
  m_entryTexts.RemoveAll();
  int selected = -1, firstRoot = -1;
  if (m_pRoot && m_pUseNode) {
    for (int i = 0;; ++i) {
      CNodeListItem item(m_pDoc, 0);
      if (!m_pRoot->GetChildAt(i, &item)) break;
      CString text;
      // One space per level, so a part at level 2 is indented by two spaces.
      for (int d = 0; d < item.m_nLevel; ++d) text += " ";
      text += item.GetText();
      m_entryNodes.Add(item.m_pNode);
      m_entryTexts.Add(text);
      if (item.m_pNode && item.m_pNode == m_pUseNode->m_pUseTarget) selected = i;
      if (firstRoot == -1 && item.m_pNode == m_pRoot) firstRoot = i;
    }
    // The current target is not among the rows, as can happen after a pick: the USE node is
    // redirected to the root's own row, so filling the list can change the scene.
    if (selected == -1 && firstRoot >= 0) {
      selected = firstRoot;
      m_pUseNode->SetUseTarget(GetEntryNode(firstRoot));
    }
  }
  UpdateContainerFieldVisibility();
  // Set before UpdateData, which passes the index to the combo box.
  m_nIndex = selected;
  UpdateData(FALSE);
}

void CUseDlg::UpdateContainerFieldVisibility() {
  if (!HasWindow() || !m_pUseNode) return;
  CNode__* parent = m_pUseNode->GetParentSkippingTransform();
  CGenericNode* generic = parent ? parent->AsGenericNode() : nullptr;
  const bool hide = generic && (generic->m_strNodeType == "field" || generic->m_strNodeType == "fieldValue");
  for (int id : {1654, 1848})
    if (CWnd* control = GetDlgItem(id)) control->ShowWindow(hide ? SW_HIDE : SW_SHOW);
}

void CUseDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  if (!pDX->m_bSaveAndValidate) {
    m_strContainerField = m_pUseNode ? m_pUseNode->m_strContainerField : CString();
    m_strUsedNode.Empty();
    if (CNode__* used = m_pUseNode ? m_pUseNode->m_pUseTarget : nullptr) {
      CNode__* level = used->FindChildLevelNode();
      m_strUsedNode = m_pDoc ? m_pDoc->GetNodeLabel(level ? level : used) : used->m_strDefName;
    }
    // Rows go in before DDX_CBIndex, since ResetContent also drops the selection.
    if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(1396))) {
      list->ResetContent();
      for (INT_PTR i = 0; i < m_entryTexts.GetSize(); ++i) list->AddString(m_entryTexts[i]);
    }
  }
  DDX_CBIndex(pDX, 1396, m_nIndex);
  DDX_Text(pDX, 1848, m_strContainerField);
  DDX_Text(pDX, 1101, m_strUsedNode);
  if (pDX->m_bSaveAndValidate && m_pUseNode) m_pUseNode->SetContainerField(m_strContainerField);
}

void CUseDlg::OnNodeChange() {
  UpdateData(TRUE);
  // The index is -1 when no row is selected.
  if (m_pRoot && m_pUseNode && m_nIndex >= 0 && m_nIndex < GetEntryCount())
    if (CNode__* node = GetEntryNode(m_nIndex)) m_pUseNode->SetUseTarget(node);
}

BOOL CUseDlg::OnCommand(UINT nID, UINT nCode) {
  if (nID == 1849 && nCode == BN_CLICKED) {
    if (m_pDoc) m_pDoc->SetToolMode(56, false);
    return TRUE;
  }
  if (nID == 1396 && nCode == CBN_SELCHANGE) {
    OnNodeChange();
    return TRUE;
  }
  return CNodePage::OnCommand(nID, nCode);
}

