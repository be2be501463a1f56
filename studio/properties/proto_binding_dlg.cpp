/*
 * Runs a dialog that connects fields of the nodes in a proto's body to fields of its interface.
 * Opening it walks the body into a tree of node items with their bindings below; m_items owns the
 * entries behind the items, and m_bindings lists the binding entries for stepping. A selection
 * goes through SelectRecord, which fills the node's field list and sets both combo positions, and
 * UpdateControls then derives buttons, pictures and texts from that state. Edits go into the
 * records at once, between BeginEdit and EndEdit, so closing with OK has nothing left to commit.
 */
#include "studio/properties/proto_binding_dlg.h"

#include <algorithm>

#include "platform/ui/controls.h"
#include "studio/document/document_panels.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/proto_binding_rules.h"
#include "studio/properties/proto_field_dlg.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/node_base.h"
#include "studio/scene/part_items.h"
#include "studio/shell/node_list_tree.h"
#include "studio/shell/studio_app.h"

namespace {

// Tree levels that have a slot for the last item inserted there.
constexpr int kLevelSlots = 20;
// Image of an unselected binding item; the next index, 119, is its selected image.
constexpr int kBindingImage = 118;

// The tool tips of the dialog's controls (string-table texts).
const struct {
  int control;
  UINT text;
} kTips[] = {{1726, 37430}, {1449, 37431}, {1450, 37432}, {1451, 37433}, {1452, 37434}, {1495, 37435},
             {1496, 37436}, {1397, 37437}, {1396, 37438}, {1497, 37439}, {1498, 37440}};

// The name part of a field line ("name: type {access}").
CString NamePart(const CString& line) {
  // In "size: SFVec3f {exposedField}" the colon is at 4, so the result is "size"; a line without a
  // colon comes back whole.
  const int colon = line.Find(':');
  return colon >= 0 ? line.Left(colon) : line;
}

// A copy of a listed entry (its node, level, text, binding and tree item).
std::unique_ptr<CNodeListItem> CopyEntry(const CNodeListItem& source) {
  // Tree items keep a raw pointer to their entry, while the entry that GetChildAt fills is reused
  // for the next child, so each tree item needs a heap copy of its own.
  auto copy = std::make_unique<CNodeListItem>(source.m_pDocument, source.m_nFlags);
  copy->Set(source.m_pNode, source.m_nLevel, source.m_strText);
  copy->m_pBinding = source.m_pBinding;
  copy->m_hTreeItem = source.m_hTreeItem;
  return copy;
}

}  // namespace

IMPLEMENT_DYNAMIC(CProtoBindingDlg, CDialog)

CRect& CProtoBindingDlg::LastClosedPosition() {
  // Being static, the rectangle lasts from one opening of the dialog to the next within a run; all
  // zeros means that no position has been stored yet.
  static CRect position(0, 0, 0, 0);
  return position;
}

CProtoBindingDlg::CProtoBindingDlg(CGenericNode* declaration, CVrmlDoc* document, CNode__* focus, CWnd* pParent)
    : CDialog(461, pParent), m_pDeclaration(declaration), m_pDoc(document), m_pFocus(focus) {}

CProtoBindingDlg::~CProtoBindingDlg() = default;

// The result is null when the control is absent or of another class, so callers test it before
// use.
CTreeCtrl* CProtoBindingDlg::Tree() const { return dynamic_cast<CTreeCtrl*>(GetDlgItem(1726)); }
CComboBox* CProtoBindingDlg::Combo(int id) const { return dynamic_cast<CComboBox*>(GetDlgItem(id)); }

BOOL CProtoBindingDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CTreeCtrl* tree = Tree();
  if (m_images.Create(185, 16, 0, RGB(255, 255, 255))) {
    // Overlay 1 marks a valid binding and overlay 2 an invalid one; SetOverlay picks them by the
    // same numbers.
    m_images.SetOverlayImage(73, 1);
    m_images.SetOverlayImage(85, 2);
    if (tree) tree->SetImageList(&m_images, TVSIL_NORMAL);
  }
  if (m_pDeclaration) {
    m_pBody = m_pDeclaration->FindChildOfType("ProtoBody", false);
    m_pInterface = m_pDeclaration->FindChildOfType("ProtoInterface", false);
  }
  FillInterfaceFields();
  if (tree && m_pDeclaration) {
    // While the tree is being filled, OnNotify must ignore selection changes, since an item has no
    // entry attached until SetItemData has run.
    m_bSelecting = true;
    CSceneWalker walker(m_pDoc, SceneWalkOp::VisitEach, 0);
    walker.m_visitNode = [this](CNode__* node) { AddBodyNodeItems(node); };
    // Without a ProtoBody the whole declaration is walked. AddBodyNodeItems places a node by items
    // pushed earlier, so a parent has to be visited before its children.
    walker.Walk(m_pBody ? static_cast<CNode__*>(m_pBody) : m_pDeclaration);
    ExpandTreeItems(*tree, tree->GetRootItem(), true);
    m_bSelecting = false;
  }
  m_validBitmap.LoadBitmap(465);
  m_invalidBitmap.LoadBitmap(466);
  m_neutralBitmap.LoadBitmap(467);
  m_toolTip.Create(this);
  for (const auto& tip : kTips)
    if (CWnd* control = GetDlgItem(tip.control)) m_toolTip.AddTool(control, tip.text);
  const CRect& last = LastClosedPosition();
  if (last.right > 0) MoveWindow(&last);
  // The walk set m_focusItem if the focus node got an item; otherwise the dialog opens on a
  // binding, if there is one. The bitmaps must be loaded by now, because both branches lead to
  // UpdateControls, which shows them.
  if (m_focusItem) {
    SelectTreeItem(m_focusItem);
  } else {
    GoToBinding(true, false);
  }
  UpdateControls();
  return TRUE;
}

BOOL CProtoBindingDlg::PreTranslateMessage(MSG* pMsg) {
  RelayToolTipMessage(&m_toolTip, pMsg);
  return CDialog::PreTranslateMessage(pMsg);
}

void CProtoBindingDlg::FillInterfaceFields() {
  if (CComboBox* list = Combo(1396)) list->ResetContent();
  // These containers and the combo box are filled in step, so m_nProtoField is both the combo
  // position and the index into each of them. The list must therefore keep insertion order.
  m_interfaceFields.clear();
  m_interfaceTypes.RemoveAll();
  m_interfaceAccess.RemoveAll();
  if (!m_pInterface) return;
  CObList fields;
  FindGenericNodesBelow(m_pInterface, "field", fields, false);
  for (POSITION pos = fields.GetHeadPosition(); pos;) {
    auto* field = static_cast<CGenericNode*>(fields.GetNext(pos));
    const CString type = field->GetFieldValueText("type");
    const CString access = field->GetFieldValueText("accessType");
    m_interfaceFields.push_back(field);
    m_interfaceTypes.Add(type);
    m_interfaceAccess.Add(access);
    if (CComboBox* list = Combo(1396)) list->AddString(field->GetFieldValueText("name") + ": " + type + " {" + access + "}");
  }
}

void CProtoBindingDlg::AddBodyNodeItems(CNode__* node) {
  CTreeCtrl* tree = Tree();
  if (!node || !tree || node->IsTransformGroup()) return;
  // The item of the node's parent on the path from the body root, else the root.
  HTREEITEM base = TVI_ROOT;
  CNode__* parent = node->GetParentSkippingTransform();
  // The search runs from the deepest entry and cuts the stack behind the match, which drops
  // finished branches. With A, B and C on the stack and a node whose parent is A, only A remains
  // and the node's items go below it.
  for (size_t i = m_pathStack.size(); i-- > 0;) {
    auto* record = reinterpret_cast<CNodeListItem*>(tree->GetItemData(m_pathStack[i]));
    if (record && parent && record->m_pNode == parent) {
      base = m_pathStack[i];
      m_pathStack.resize(i + 1);
      break;
    }
  }
  HTREEITEM slots[kLevelSlots] = {};
  bool pushed = false;
  CNodeListItem listed(m_pDoc, 0);
  for (int index = 0; node->GetChildAt(index, &listed); ++index) {
    CNode__* entryNode = listed.m_pNode;
    const int level = listed.m_nLevel;
    // Levels 20 to 29 are still shown although they have no slot; entries from level 30 on are
    // left out, as are routes and, below, field declarations.
    if (!entryNode || entryNode->AsRoute() || level < 0 || level > 29) continue;
    if (CGenericNode* generic = entryNode->AsGenericNode(); generic && generic->m_strNodeType == "field") continue;
    // Entries deeper than the slots hang under the deepest filled slot.
    HTREEITEM parentItem = base;
    // A level 2 entry tries slots 1 and 0, a level 25 entry starts at slot 19, and a level 0 entry
    // tries none and stays under base.
    for (int slot = std::min(level, kLevelSlots) - 1; slot >= 0; --slot)
      if (slots[slot]) {
        parentItem = slots[slot];
        break;
      }
    const CString text = listed.GetText();
    const CString name = entryNode->m_strDefName;
    const CString label = text.IsEmpty() ? name : text + ": " + name;
    m_items.push_back(CopyEntry(listed));
    CNodeListItem* record = m_items.back().get();
    // A null m_pBinding is what tells a node entry from a binding entry in SelectRecord.
    record->m_pBinding = nullptr;
    HTREEITEM item = tree->InsertItem(label, entryNode->GetTreeImage(0), entryNode->GetTreeImage(1), parentItem, TVI_LAST);
    record->m_hTreeItem = item;
    tree->SetItemData(item, reinterpret_cast<DWORD_PTR>(record));
    if (entryNode == m_pFocus && !m_focusItem) m_focusItem = item;
    // The visited node's own item goes on the path stack once, so that its children can find it
    // when they are visited later.
    if (entryNode == node && !pushed) {
      m_pathStack.push_back(item);
      pushed = true;
    }
    if (entryNode->m_pIsList)
      for (POSITION pos = entryNode->m_pIsList->GetHeadPosition(); pos;)
        AddBindingItem(record, static_cast<CIsConnect*>(entryNode->m_pIsList->GetNext(pos)));
    if (level < kLevelSlots) {
      // A new item closes the deeper branches: after a level 1 entry slots 2 to 19 are empty, so a
      // following level 3 entry hangs under that level 1 item and not under a child of an older
      // sibling.
      slots[level] = item;
      for (int above = level + 1; above < kLevelSlots; ++above) slots[above] = nullptr;
    }
  }
}

CString CProtoBindingDlg::BindingLabel(const CIsConnect* record) {
  CString label;
  label.Format("Binding: NodeField=%s; ProtoField=%s", record->m_strNodeField.GetString(),
               record->m_strProtoField.GetString());
  return label;
}

HTREEITEM CProtoBindingDlg::AddBindingItem(CNodeListItem* nodeItem, CIsConnect* record) {
  CTreeCtrl* tree = Tree();
  if (!tree || !nodeItem || !record) return nullptr;
  // The entry belongs to m_items, m_bindings only refers to it, and neither owns the record. A new
  // entry goes to the end of m_bindings wherever its item hangs in the tree.
  m_items.push_back(CopyEntry(*nodeItem));
  CNodeListItem* binding = m_items.back().get();
  binding->m_pBinding = record;
  m_bindings.push_back(binding);
  HTREEITEM item = tree->InsertItem(BindingLabel(record), kBindingImage, kBindingImage + 1,
                                    static_cast<HTREEITEM>(nodeItem->m_hTreeItem), TVI_LAST);
  // Has to be set before SetOverlay, which does nothing for an entry without a tree item.
  binding->m_hTreeItem = item;
  tree->SetItemData(item, reinterpret_cast<DWORD_PTR>(binding));
  SetOverlay(binding, IsBindingValid(binding));
  return item;
}

void CProtoBindingDlg::SetOverlay(const CNodeListItem* item, bool valid) {
  CTreeCtrl* tree = Tree();
  if (tree && item && item->m_hTreeItem)
    tree->SetItemState(static_cast<HTREEITEM>(item->m_hTreeItem), INDEXTOOVERLAYMASK(valid ? 1 : 2),
                       TVIS_OVERLAYMASK);
}

bool CProtoBindingDlg::IsBindingValid(const CNodeListItem* item) const {
  // Judges the field names stored in the record, whereas ChosenPairValid judges the current choice
  // in the two combo boxes.
  return item && item->m_pBinding && IsProtoBindingValid(m_pDoc, m_pInterface, item->m_pNode, item->m_pBinding);
}

void CProtoBindingDlg::FillNodeFields(CNodeListItem* item) {
  if (CComboBox* list = Combo(1397)) list->ResetContent();
  m_nodeFieldLines.RemoveAll();
  m_nodeTypes.RemoveAll();
  m_nodeAccess.RemoveAll();
  m_nodeNames.RemoveAll();
  // The lists are emptied before this test, so an item without a node does not keep showing the
  // fields of the previous one.
  if (!item || !item->m_pNode || !m_pDoc) return;
  // The node's own type name, as the validity check reads it.
  CString typeName;
  item->m_pNode->GetTypeName(typeName, 1);
  CStringList display;
  CStringArray imported;
  m_pDoc->ListNodeFields(item->m_pNode, typeName, display, imported, m_nodeTypes, m_nodeAccess, m_nodeNames, -1,
                         false);
  // Names, types and access texts are parallel arrays, indexed by the combo position. The lines
  // are kept in m_nodeFieldLines as well, because OnAddBinding takes its first field from there.
  for (INT_PTR i = 0; i < m_nodeNames.GetSize(); ++i) {
    const CString line = m_nodeNames[i] + ": " + m_nodeTypes[i] + " {" + m_nodeAccess[i] + "}";
    m_nodeFieldLines.AddTail(line);
    if (CComboBox* list = Combo(1397)) list->AddString(line);
  }
}

void CProtoBindingDlg::SelectRecord(CNodeListItem* item) {
  if (!item || item == m_pCurrentItem) return;
  m_pCurrentItem = item;
  FillNodeFields(item);
  m_bSync = 0;
  m_nProtoField = m_nNodeField = -1;
  if (item->m_pBinding) {
    // Selecting a plain node leaves m_pCurrentBinding as it was: GoToBinding steps on from there,
    // and UpdateControls recognises a node item by the two pointers differing.
    m_pCurrentBinding = item;
    CIsConnect* record = item->m_pBinding;
    // FindString matches by prefix, so the colon keeps "size" from finding "sizeX: ...". A field
    // that is not listed gives -1, which leaves the combo box without a selection.
    if (CComboBox* list = Combo(1396)) m_nProtoField = list->FindString(-1, record->m_strProtoField + ":");
    if (CComboBox* list = Combo(1397)) m_nNodeField = list->FindString(-1, record->m_strNodeField + ":");
    m_bSync = record->CheckTransformSync();
  }
  LoadControls();
}

void CProtoBindingDlg::SelectTreeItem(HTREEITEM item) {
  CTreeCtrl* tree = Tree();
  if (!tree || !item) return;
  // SelectItem sends TVN_SELCHANGED before it returns. With the flag set OnNotify skips it and the
  // record is loaded once, below, even if the item was already selected and no notification comes.
  m_bSelecting = true;
  tree->SelectItem(item);
  tree->EnsureVisible(item);
  m_bSelecting = false;
  SelectRecord(reinterpret_cast<CNodeListItem*>(tree->GetItemData(item)));
  UpdateControls();
}

void CProtoBindingDlg::LoadControls() {
  if (CComboBox* list = Combo(1396)) list->SetCurSel(m_nProtoField);
  if (CComboBox* list = Combo(1397)) list->SetCurSel(m_nNodeField);
  if (auto* check = dynamic_cast<CButton*>(GetDlgItem(1804))) check->SetCheck(m_bSync);
  SetDlgItemText(1786, m_strStatus);
  SetDlgItemText(1790, m_strSummary);
}

// Handlers call this before they use the indexes, since after a click or a new choice the controls
// are ahead of the members. LoadControls goes the other way.
void CProtoBindingDlg::ReadControls() {
  if (CComboBox* list = Combo(1396)) m_nProtoField = list->GetCurSel();
  if (CComboBox* list = Combo(1397)) m_nNodeField = list->GetCurSel();
  if (auto* check = dynamic_cast<CButton*>(GetDlgItem(1804))) m_bSync = check->GetCheck() ? 1 : 0;
}

BOOL CProtoBindingDlg::OnNotify(UINT nID, NMHDR* pNMHDR, LRESULT* pResult) {
  if (nID == 1726 && pNMHDR && pNMHDR->code == TVN_SELCHANGED) {
    if (pResult) *pResult = 0;
    if (!m_bSelecting)
      if (CTreeCtrl* tree = Tree()) {
        HTREEITEM item = tree->GetSelectedItem();
        if (item) {
          SelectRecord(reinterpret_cast<CNodeListItem*>(tree->GetItemData(item)));
          UpdateControls();
        }
      }
    return TRUE;
  }
  return CDialog::OnNotify(nID, pNMHDR, pResult);
}

BOOL CProtoBindingDlg::OnCommand(UINT nID, UINT nCode) {
  if (nCode == BN_CLICKED) {
    switch (nID) {
      // The first argument is the direction, false for back and true for forward; the second
      // limits the step to invalid bindings.
      case 1449: GoToBinding(false, false); return TRUE;
      case 1450: GoToBinding(true, false); return TRUE;
      case 1451: GoToBinding(false, true); return TRUE;
      case 1452: GoToBinding(true, true); return TRUE;
      case 1495: OnAddBinding(); return TRUE;
      case 1496: OnRemoveBinding(); return TRUE;
      case 1497: OnEditProtoField(); return TRUE;
      case 1498: OnAddProtoField(); return TRUE;
      case 1804: OnSyncTransform(); return TRUE;
      default: break;
    }
  }
  if (nCode == CBN_SELCHANGE && nID == 1396) {
    OnProtoFieldChange();
    return TRUE;
  }
  if (nCode == CBN_SELCHANGE && nID == 1397) {
    OnNodeFieldChange();
    return TRUE;
  }
  return CDialog::OnCommand(nID, nCode);
}

void CProtoBindingDlg::GoToBinding(bool next, bool invalidOnly) {
  if (m_bindings.empty()) {
    UpdateControls();
    return;
  }
  const auto found = std::find(m_bindings.begin(), m_bindings.end(), m_pCurrentBinding);
  // An index of -1 stands for no current binding, as on opening or after a removal.
  const int current = found == m_bindings.end() ? -1 : static_cast<int>(found - m_bindings.begin());
  const int target = StepProtoBinding(static_cast<int>(m_bindings.size()), current, next, invalidOnly,
                                      [this](int i) { return IsBindingValid(m_bindings[static_cast<size_t>(i)]); });
  if (target < 0) {
    UpdateControls();
    return;
  }
  SelectTreeItem(static_cast<HTREEITEM>(m_bindings[static_cast<size_t>(target)]->m_hTreeItem));
}

namespace {

// The node an undo step of an edit of the node is recorded for: a carrier
// Transform's edits go with the object it carries.
CNode__* EditedNode(CNode__* node) {
  // A carrier without a linked node stands for itself, so the result is null only for a null node.
  if (node && IsObjectCarrier(node))
    if (CNode__* linked = node->GetLinkedNode()) return linked;
  return node;
}

}  // namespace

void CProtoBindingDlg::BeginEdit(CNode__* node) {
  // Call this before changing the node and EndEdit afterwards; the node is passed second here and
  // first there, which tells the two ends of the edit apart.
  if (m_pDoc && node) m_pDoc->RecordNodeEdit(nullptr, EditedNode(node));
}

void CProtoBindingDlg::EndEdit(CNode__* node) {
  if (!m_pDoc || !node) return;
  node->SetModified(1);
  EditedNode(node)->SetModified(1);
  m_pDoc->RecordNodeEdit(EditedNode(node), nullptr);
}

void CProtoBindingDlg::OnAddBinding() {
  if (!m_pCurrentItem || IsBindingSelected() || !m_pCurrentItem->m_pNode) return;
  CNodeListItem* nodeItem = m_pCurrentItem;
  // The new binding starts with the first field of each side, or an empty name where a side has
  // none. The pair need not be valid; the user corrects it in the combo boxes.
  const CString nodeField = m_nodeFieldLines.IsEmpty() ? CString() : NamePart(m_nodeFieldLines.GetHead());
  const CString protoField =
      m_interfaceFields.empty() ? CString() : m_interfaceFields.front()->GetFieldValueText("name");
  BeginEdit(nodeItem->m_pNode);
  CIsConnect* record = AddIsConnectRecord(nodeItem->m_pNode, nodeField, protoField);
  EndEdit(nodeItem->m_pNode);
  if (!record) return;
  if (HTREEITEM item = AddBindingItem(nodeItem, record)) SelectTreeItem(item);
  UpdateControls();
}

void CProtoBindingDlg::OnRemoveBinding() {
  if (!IsBindingSelected()) return;
  CNodeListItem* binding = m_pCurrentBinding;
  // The entry leaves m_bindings first, because UpdateControls judges each entry in that list and
  // this one is about to lose its record.
  m_bindings.erase(std::find(m_bindings.begin(), m_bindings.end(), binding));
  if (CTreeCtrl* tree = Tree()) {
    // Deleting the selected item makes the tree select another and notify; unguarded, that would
    // change the current item in the middle of the removal.
    m_bSelecting = true;
    tree->DeleteItem(static_cast<HTREEITEM>(binding->m_hTreeItem));
    m_bSelecting = false;
  }
  // The entry itself stays in m_items, so its pointers are cleared to keep it from referring to
  // the deleted tree item and record.
  binding->m_hTreeItem = nullptr;
  CIsConnect* record = binding->m_pBinding;
  binding->m_pBinding = nullptr;
  BeginEdit(binding->m_pNode);
  const bool removed = RemoveIsConnect(binding->m_pNode, record);
  if (removed) EndEdit(binding->m_pNode);
  // The record is deleted only once RemoveIsConnect reports it removed; otherwise the node may
  // still hold it.
  if (removed) delete record;
  // With both pointers null, GoToBinding starts without a current position. If no binding is left,
  // m_pCurrentItem stays null and the add button is disabled until a node is selected.
  m_pCurrentItem = nullptr;
  m_pCurrentBinding = nullptr;
  GoToBinding(true, false);
  UpdateControls();
}

void CProtoBindingDlg::Relabel() {
  CTreeCtrl* tree = Tree();
  if (tree && m_pCurrentBinding && m_pCurrentBinding->m_pBinding && m_pCurrentBinding->m_hTreeItem)
    tree->SetItemText(static_cast<HTREEITEM>(m_pCurrentBinding->m_hTreeItem), BindingLabel(m_pCurrentBinding->m_pBinding));
}

void CProtoBindingDlg::OnProtoFieldChange() {
  if (!IsBindingSelected()) return;
  ReadControls();
  if (m_nProtoField >= 0 && m_nProtoField < static_cast<int>(m_interfaceFields.size())) {
    BeginEdit(m_pCurrentBinding->m_pNode);
    m_pCurrentBinding->m_pBinding->m_strProtoField =
        m_interfaceFields[static_cast<size_t>(m_nProtoField)]->GetFieldValueText("name");
    EndEdit(m_pCurrentBinding->m_pNode);
  }
  Relabel();
  UpdateControls();
}

void CProtoBindingDlg::OnNodeFieldChange() {
  if (!IsBindingSelected()) return;
  ReadControls();
  if (m_nNodeField >= 0 && m_nNodeField < m_nodeNames.GetSize()) {
    BeginEdit(m_pCurrentBinding->m_pNode);
    m_pCurrentBinding->m_pBinding->m_strNodeField = m_nodeNames[m_nNodeField];
    // Whether the transform sync applies depends on the node field, so the flag is worked out
    // again after the name has changed, and LoadControls below brings it to the check box.
    m_bSync = m_pCurrentBinding->m_pBinding->CheckTransformSync();
    EndEdit(m_pCurrentBinding->m_pNode);
  }
  Relabel();
  LoadControls();
  UpdateControls();
}

void CProtoBindingDlg::OnSyncTransform() {
  if (!m_pCurrentItem || !m_pCurrentItem->m_pBinding) return;
  ReadControls();
  CIsConnect* record = m_pCurrentItem->m_pBinding;
  BeginEdit(m_pCurrentItem->m_pNode);
  record->m_nTransformSync = m_bSync;
  // The check box ends up showing what CheckTransformSync returns, which need not be the value
  // just clicked.
  m_bSync = record->CheckTransformSync();
  EndEdit(m_pCurrentItem->m_pNode);
  LoadControls();
  UpdateControls();
}

CGenericNode* CProtoBindingDlg::ChosenInterfaceField() const {
  return m_nProtoField >= 0 && m_nProtoField < static_cast<int>(m_interfaceFields.size())
             ? m_interfaceFields[static_cast<size_t>(m_nProtoField)]
             : nullptr;
}

void CProtoBindingDlg::OnEditProtoField() {
  ReadControls();
  CGenericNode* field = ChosenInterfaceField();
  if (!IsBindingSelected() || !m_pInterface || !field) return;
  CProtoFieldDlg dialog(field, -1, this);
  // The edit begins before the dialog opens, because the dialog is given the field itself to work
  // on. On cancel two nulls are recorded in place of EndEdit.
  BeginEdit(field);
  if (dialog.DoModal() != IDOK) {
    if (m_pDoc) m_pDoc->RecordNodeEdit(nullptr, nullptr);
    return;
  }
  EndEdit(field);
  BeginEdit(m_pCurrentBinding->m_pNode);
  // A binding refers to its interface field by name, so the name from the dialog has to go into
  // the record too, as a separate edit of the bound node.
  m_pCurrentBinding->m_pBinding->m_strProtoField = dialog.m_strName;
  EndEdit(m_pCurrentBinding->m_pNode);
  const int chosen = m_nProtoField;
  // Refilling empties the combo box and with it the selection; LoadControls restores it from the
  // index, which still fits because editing a field adds and removes none.
  FillInterfaceFields();
  m_nProtoField = chosen;
  Relabel();
  LoadControls();
  if (m_pDoc && m_pDoc->m_pPanels && m_pDoc->m_pPanels->HasPropertySheet()) m_pDoc->m_pPanels->SheetLoadFromNode();
  UpdateControls();
}

void CProtoBindingDlg::OnAddProtoField() {
  ReadControls();
  if (!IsBindingSelected() || !m_pInterface || !m_pDoc) return;
  CProtoFieldDlg dialog(nullptr, -1, this);
  // With three interface fields the suggested name is "newName3".
  dialog.m_strName.Format("newName%d", static_cast<int>(m_interfaceFields.size()));
  if (m_nNodeField >= 0 && m_nNodeField < m_nodeTypes.GetSize()) {
    const int type = GetFieldTypeCode(m_nodeTypes[m_nNodeField]);
    // The new field is preset to match the chosen node field. A type code outside 0 to 29 leaves
    // the dialog's own default, and an access code outside 0 to 3 becomes 3.
    if (type >= 0 && type < 30) dialog.m_nType = type;
    const int access = GetAccessTypeCode(m_nodeAccess[m_nNodeField], true);
    dialog.m_nAccess = access >= 0 && access <= 3 ? access : 3;
  }
  if (dialog.DoModal() != IDOK) return;
  CGenericNode* field = m_pDoc->AddFieldDeclaration(m_pInterface);
  if (!field) return;
  field->SetFieldValue("name", dialog.m_strName);
  field->SetFieldValue("type", GetFieldTypeName(dialog.m_nType));
  field->SetFieldValue("accessType", GetAccessTypeName(dialog.m_nAccess));
  BeginEdit(m_pCurrentBinding->m_pNode);
  m_pCurrentBinding->m_pBinding->m_strProtoField = dialog.m_strName;
  EndEdit(m_pCurrentBinding->m_pNode);
  FillInterfaceFields();
  // Takes the last listed field for the new one, which relies on AddFieldDeclaration placing it
  // after the others.
  m_nProtoField = static_cast<int>(m_interfaceFields.size()) - 1;
  m_pDoc->SelectNode(field, true);
  Relabel();
  LoadControls();
  UpdateControls();
}

bool CProtoBindingDlg::ChosenPairValid() const {
  if (m_nProtoField < 0 || m_nProtoField >= m_interfaceTypes.GetSize()) return false;
  if (m_nNodeField < 0 || m_nNodeField >= m_nodeTypes.GetSize()) return false;
  // The type names must be equal as text, and the access types are compared with the interface
  // side first.
  return m_nodeTypes[m_nNodeField] == m_interfaceTypes[m_nProtoField] &&
         CanConnectAccessTypes(m_interfaceAccess[m_nProtoField], m_nodeAccess[m_nNodeField]);
}

void CProtoBindingDlg::UpdateControls() {
  const bool hasBindings = !m_bindings.empty();
  const bool binding = IsBindingSelected();
  const bool node = m_pCurrentItem && m_pCurrentItem != m_pCurrentBinding;
  const bool sync = binding && m_pCurrentBinding->m_pBinding && m_pCurrentBinding->m_pBinding->IsTransformField();
  auto enable = [this](int id, bool on) {
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(on);
  };
  enable(1449, hasBindings);
  enable(1450, hasBindings);
  enable(1397, binding);
  enable(1396, binding);
  enable(1804, sync);
  enable(1495, node);
  enable(1496, binding);
  enable(1497, binding);
  enable(1498, binding);
  if (m_pDoc) {
    // The document's current node follows the chosen interface field; with a node item selected,
    // or no field chosen, it is set to null.
    CGenericNode* chosen = binding ? ChosenInterfaceField() : nullptr;
    m_pDoc->SetCurrentNode(chosen);
    if (chosen && m_pDoc->m_pPanels && m_pDoc->m_pPanels->HasPropertySheet()) m_pDoc->m_pPanels->SheetSetEditMode(-1);
  }
  CBitmap* selected = &m_neutralBitmap;
  if (!hasBindings) {
    m_strStatus = "Create a Proto Binding";
  } else if (node) {
    m_strStatus = "Select Proto Binding Connection, or Create one";
  } else if (binding) {
    m_strStatus = "Edit the Proto Binding Paramters";
    const bool valid = ChosenPairValid();
    selected = valid ? &m_validBitmap : &m_invalidBitmap;
    // The overlay follows the pair in the combo boxes, so the tree item agrees with the picture
    // for the selected binding.
    SetOverlay(m_pCurrentBinding, valid);
  }
  if (auto* picture = dynamic_cast<CStatic*>(GetDlgItem(1789))) picture->SetBitmap(selected->GetSafeHandle());
  // Counted afresh on each update, because an edit can change the result for bindings other than
  // the selected one. At zero, as with an empty list, the overall picture is the valid one and
  // both buttons for invalid bindings are disabled.
  int invalid = 0;
  for (CNodeListItem* item : m_bindings)
    if (!IsBindingValid(item)) ++invalid;
  if (auto* picture = dynamic_cast<CStatic*>(GetDlgItem(1788)))
    picture->SetBitmap(invalid ? m_invalidBitmap.GetSafeHandle() : m_validBitmap.GetSafeHandle());
  enable(1451, invalid > 0);
  enable(1452, invalid > 0);
  m_strSummary = ProtoBindingSummary(invalid);
  SetDlgItemText(1786, m_strStatus);
  SetDlgItemText(1790, m_strSummary);
  SetDlgItemText(1791, ProtoBindingCount(static_cast<int>(m_bindings.size())));
}

void CProtoBindingDlg::OnOK() {
  CRect rect;
  GetWindowRect(&rect);
  LastClosedPosition() = rect;
  EndDialog(IDOK);
}
