/*
 * Shows a node's listed parts and their metadata in a tree and edits the selected metadata node
 * directly, with no copy to roll back to. Tree items carry pointers to the CNodeListItem entries
 * held in m_entries, so an entry must leave that list together with its item. m_pCurrent names the
 * entry the fields were loaded from: ApplyEdits writes the fields to it, so edits are applied
 * before it moves on and LoadFields runs after. m_bSelecting mutes OnSelChanged while the code
 * itself changes the tree.
 */
#include "studio/shell/metadata_edit_dlg.h"

#include <algorithm>

#include "platform/ui/ddx.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/node_base.h"
#include "studio/scene/part_items.h"
#include "studio/shell/def_names_dlg.h"
#include "studio/shell/node_list_tree.h"

namespace {

// The position is the type index: OnInitDialog fills the type list in this order and the list's
// selection is stored as m_nMetadataType, so the order has to agree with the kMetadata constants.
constexpr const char* kMetadataTypeNames[5] = {"MetadataString", "MetadataDouble", "MetadataFloat",
                                               "MetadataInteger", "MetadataSet"};

CString MetadataDlgItemText(CDialog* dialog, int id) {
  CString text;
  dialog->GetDlgItemText(id, text);
  return text;
}

// A copy of a list entry, field by field.
std::unique_ptr<CNodeListItem> CopyMetadataEntry(const CNodeListItem& source) {
  // OnInitDialog refills one CNodeListItem for the whole listing, so an entry kept in m_entries
  // needs an object of its own.
  auto copy = std::make_unique<CNodeListItem>(source.m_pDocument, source.m_nFlags);
  copy->Set(source.m_pNode, source.m_nLevel, source.m_strText);
  copy->m_pBinding = source.m_pBinding;
  copy->m_hTreeItem = source.m_hTreeItem;
  return copy;
}

}  // namespace

BEGIN_MESSAGE_MAP(CMetadataEditDlg, CDialog)
  ON_NOTIFY(TVN_SELCHANGED, 1726, OnSelChanged)
  ON_EN_KILLFOCUS(1014, OnEditKillFocus)
  ON_EN_KILLFOCUS(1154, OnEditKillFocus)
  ON_EN_KILLFOCUS(1155, OnEditKillFocus)
  ON_EN_KILLFOCUS(1015, OnEditKillFocus)
  ON_CBN_SELCHANGE(1396, OnTypeChange)
  ON_BN_CLICKED(1495, OnAddMetadata)
  ON_BN_CLICKED(1791, OnAddToSet)
  ON_BN_CLICKED(1496, OnRemoveMetadata)
END_MESSAGE_MAP()

CMetadataEditDlg::CMetadataEditDlg(CVrmlDoc* document, CNode__* node, CWnd* pParent)
    : CDialog(463, pParent), m_pDoc(document), m_pNode(node) {}

CMetadataEditDlg::~CMetadataEditDlg() = default;

void CMetadataEditDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, 1726, m_tree);
  DDX_Control(pDX, 1396, m_typeList);
}

CString CMetadataEditDlg::MetadataTypeName(int type) {
  return type >= 0 && type < 5 ? CString(kMetadataTypeNames[type]) : CString();
}

CString CMetadataEditDlg::MetadataLabel(CMetadata* metadata) {
  CString label;
  if (metadata->m_nMetadataType == kMetadataSet) {
    label.Format("%s: %s", MetadataTypeName(metadata->m_nMetadataType).GetString(), metadata->m_strName.GetString());
  } else {
    CString value;
    metadata->GetValueString(value);
    label.Format("%s: %s = %s", MetadataTypeName(metadata->m_nMetadataType).GetString(),
                 metadata->m_strName.GetString(), value.GetString());
  }
  return label;
}

CString CMetadataEditDlg::EntryLabel(CNodeListItem* entry) const {
  if (auto* metadata = dynamic_cast<CMetadata*>(entry->m_pNode); metadata && entry->m_strText == "Metadata")
    return MetadataLabel(metadata);
  CString label = entry->GetText();
  const CString name = entry->GetNodeName();
  if (!name.IsEmpty()) label += ": " + name;
  return label;
}

CNodeListItem* CMetadataEditDlg::EntryOf(HTREEITEM item) const {
  return item ? reinterpret_cast<CNodeListItem*>(m_tree.GetItemData(item)) : nullptr;
}

// Gives null for a plain part of the node as well as for no selection; the fields are then emptied
// and disabled.
CMetadata* CMetadataEditDlg::CurrentMetadata() const {
  if (!m_pCurrent || m_pCurrent->m_strText != "Metadata") return nullptr;
  return dynamic_cast<CMetadata*>(m_pCurrent->m_pNode);
}

BOOL CMetadataEditDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  for (const char* name : kMetadataTypeNames) m_typeList.AddString(name);
  if (m_images.Create(185, 16, 0, RGB(255, 255, 255))) {
    m_images.SetOverlayImage(73, 1);
    m_images.SetOverlayImage(85, 2);
    m_tree.SetImageList(&m_images, TVSIL_NORMAL);
  }
  if (m_pNode) {
    // Keeps OnSelChanged out while items are inserted and expanded, so m_pCurrent stays null until
    // a selection is made.
    m_bSelecting = true;
    CNodeListTreeBuilder builder;
    CNodeListItem listed(m_pDoc, 0);
    for (int index = 0; m_pNode->GetChildAt(index, &listed); ++index) {
      CNode__* node = listed.m_pNode;
      const int depth = listed.m_nLevel;
      HTREEITEM parent = TVI_ROOT;
      // ParentFor refuses a depth outside 0 to 29; such an entry gets no item, and the listing
      // goes on with the next one.
      if (!node || !builder.ParentFor(depth, parent)) continue;
      auto entry = CopyMetadataEntry(listed);
      int image = CDefNamesDlg::KindImage(entry->GetText());
      int selected = image;
      // A negative result means there is no image for this text, and the node's own normal and
      // selected images are used.
      if (image < 0) {
        image = node->GetTreeImage(0);
        selected = node->GetTreeImage(1);
      }
      HTREEITEM item = m_tree.InsertItem(EntryLabel(entry.get()), image, selected, parent, TVI_LAST);
      entry->m_hTreeItem = item;
      m_tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(entry.get()));
      CNodeListItem* added = entry.get();
      m_entries.push_back(std::move(entry));
      // The metadata items added next are not recorded in the builder, so a later, deeper part
      // hangs under this part and not under its metadata.
      builder.Inserted(depth, item);
      AddMetadataEntries(added, nullptr);
    }
    // Everything is expanded.
    ExpandTreeItems(m_tree, m_tree.GetRootItem(), true);
    m_bSelecting = false;
  }
  LoadFields();
  UpdateControls();
  return TRUE;
}

// Recursion goes two ways: members of a set go under the set's new item, and metadata attached to
// the metadata node itself is added by the last call, with null. For a part P with an attached set
// S of A and B, S lands under P, and A and B under S.
HTREEITEM CMetadataEditDlg::AddMetadataEntries(CNodeListItem* entry, CMetadata* metadata) {
  if (!entry || !entry->m_pNode) return nullptr;
  const bool attached = metadata == nullptr;
  if (attached) metadata = dynamic_cast<CMetadata*>(entry->m_pNode->m_pMetadata);
  if (!metadata) return nullptr;
  auto copy = CopyMetadataEntry(*entry);
  copy->m_pNode = metadata;
  // CurrentMetadata, EntryLabel and RemoveMetadata tell metadata entries from parts by this text.
  copy->m_strText = "Metadata";
  const int image = attached ? 118 : 97;
  HTREEITEM parent = entry->m_hTreeItem ? static_cast<HTREEITEM>(entry->m_hTreeItem) : TVI_ROOT;
  HTREEITEM item = m_tree.InsertItem(MetadataLabel(metadata), image, image + 1, parent, TVI_LAST);
  copy->m_hTreeItem = item;
  m_tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(copy.get()));
  CNodeListItem* added = copy.get();
  m_entries.push_back(std::move(copy));
  if (metadata->m_nMetadataType == kMetadataSet)
    for (POSITION pos = metadata->m_Members.GetHeadPosition(); pos;)
      if (auto* member = dynamic_cast<CMetadata*>(metadata->m_Members.GetNext(pos))) AddMetadataEntries(added, member);
  AddMetadataEntries(added, nullptr);
  return item;
}

// The caller must have saved the edits: OnSelChanged is muted, so ApplyEdits does not run here. A
// null item leaves no current entry and empty fields.
void CMetadataEditDlg::SelectQuietly(HTREEITEM item) {
  m_bSelecting = true;
  m_tree.SelectItem(item);
  m_bSelecting = false;
  m_pCurrent = EntryOf(item);
  LoadFields();
  UpdateControls();
}

void CMetadataEditDlg::OnSelChanged(NMHDR* pNMHDR, LRESULT* pResult) {
  *pResult = 0;
  if (m_bSelecting) return;
  auto* info = reinterpret_cast<NMTREEVIEW*>(pNMHDR);
  // The controls still hold the old entry's text and m_pCurrent still points to that entry. After
  // the next line, this call would write the old text into the newly selected node.
  ApplyEdits();
  m_pCurrent = EntryOf(info->itemNew.hItem);
  LoadFields();
  UpdateControls();
}

void CMetadataEditDlg::LoadFields() {
  CMetadata* metadata = CurrentMetadata();
  if (metadata) {
    CString value;
    metadata->GetValueString(value);
    SetDlgItemText(1154, metadata->m_strReference);
    SetDlgItemText(1014, metadata->m_strName);
    SetDlgItemText(1155, value);
    m_typeList.SetCurSel(metadata->m_nMetadataType);
    SetDlgItemText(1015, metadata->m_strDefName);
  } else {
    SetDlgItemText(1014, "");
    SetDlgItemText(1154, "");
    SetDlgItemText(1155, "");
    m_typeList.SetCurSel(-1);
    SetDlgItemText(1015, "");
  }
}

void CMetadataEditDlg::UpdateControls() {
  CMetadata* metadata = CurrentMetadata();
  const bool isSet = metadata && metadata->m_nMetadataType == kMetadataSet;
  for (int id : {1014, 1154, 1015, 1396})
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(metadata != nullptr);
  if (CWnd* value = GetDlgItem(1155)) {
    // The value field and the button for adding to a set take turns: a set hides the first and
    // shows the second.
    value->ShowWindow(isSet ? SW_HIDE : SW_SHOW);
    value->EnableWindow(metadata && !isSet);
  }
  if (CWnd* addToSet = GetDlgItem(1791)) {
    addToSet->ShowWindow(isSet ? SW_SHOW : SW_HIDE);
    addToSet->EnableWindow(isSet);
  }
  // Adding is offered just where m_pMetadata is still null. A metadata node can carry metadata of
  // its own and is treated the same way.
  const bool hasMetadata = m_pCurrent && m_pCurrent->m_pNode && m_pCurrent->m_pNode->m_pMetadata;
  if (CWnd* add = GetDlgItem(1495)) add->EnableWindow(m_pCurrent && m_pCurrent->m_pNode && !hasMetadata);
  // Removal acts on the selected metadata node, so the button follows that.
  if (CWnd* remove = GetDlgItem(1496)) remove->EnableWindow(metadata != nullptr);
}

void CMetadataEditDlg::ApplyEdits() {
  CMetadata* metadata = CurrentMetadata();
  if (!metadata) return;
  int changes = 0;
  const CString reference = MetadataDlgItemText(this, 1154);
  const CString name = MetadataDlgItemText(this, 1014);
  const CString value = MetadataDlgItemText(this, 1155);
  const CString defName = MetadataDlgItemText(this, 1015);
  if (metadata->m_strReference != reference) {
    metadata->m_strReference = reference;
    metadata->SetModified(1);
    ++changes;
  }
  if (metadata->m_strName != name) {
    metadata->m_strName = name;
    metadata->SetModified(1);
    ++changes;
  }
  const int type = m_typeList.GetCurSel();
  // The type goes before the value, since the test below uses the new type: a node that has just
  // become a set gets no value.
  if (type >= 0 && type < 5 && SetMetadataType(metadata, type)) ++changes;
  if (defName.IsEmpty()) {
    if (!metadata->m_strDefName.IsEmpty()) {
      metadata->m_strDefName.Empty();
      metadata->SetModified(1);
      ++changes;
    }
  } else {
    changes += metadata->SetDefName(defName);
  }
  if (metadata->m_nMetadataType != kMetadataSet && metadata->SetValueFromString(value)) ++changes;
  if (m_pNode) m_pNode->SetModified(changes);
  if (changes && m_pCurrent->m_hTreeItem)
    m_tree.SetItemText(static_cast<HTREEITEM>(m_pCurrent->m_hTreeItem), MetadataLabel(metadata));
}

bool CMetadataEditDlg::SetMetadataType(CMetadata* metadata, int type) {
  if (metadata->m_nMetadataType == type) return false;
  const bool wasSet = metadata->m_nMetadataType == kMetadataSet;
  metadata->m_nMetadataType = type;
  metadata->SetModified(1);
  if (wasSet && type != kMetadataSet) {
    // RemoveMetadata detaches a member from its set and deletes it, so the members are gathered
    // first; removing them during the walk would upset the list position.
    std::vector<CMetadata*> members;
    for (POSITION pos = metadata->m_Members.GetHeadPosition(); pos;)
      if (auto* member = dynamic_cast<CMetadata*>(metadata->m_Members.GetNext(pos))) members.push_back(member);
    for (CMetadata* member : members) RemoveMetadata(member);
  }
  return true;
}

// Works from the leaves up and leaves the tree items standing for the caller to delete. They must
// still exist here, because their data leads to the entries.
void CMetadataEditDlg::ForgetEntriesBelow(HTREEITEM item) {
  for (HTREEITEM child = m_tree.GetChildItem(item); child; child = m_tree.GetNextSiblingItem(child))
    ForgetEntriesBelow(child);
  CNodeListItem* entry = EntryOf(item);
  // Cleared before the entry is freed, so that m_pCurrent does not point to a dead object.
  if (entry == m_pCurrent) m_pCurrent = nullptr;
  m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                 [entry](const std::unique_ptr<CNodeListItem>& e) { return e.get() == entry; }),
                  m_entries.end());
}

// Entries and items go first, since they lead to the node; then the node is detached and freed.
// The pointer passed in is dead on return.
void CMetadataEditDlg::RemoveMetadata(CMetadata* metadata) {
  CNodeListItem* current = m_pCurrent;
  HTREEITEM item = nullptr;
  for (const auto& entry : m_entries)
    if (entry->m_pNode == metadata && entry->m_strText == "Metadata") item = static_cast<HTREEITEM>(entry->m_hTreeItem);
  m_bSelecting = true;
  if (item) {
    // The entries go with the items: the nodes they name are deleted below.
    ForgetEntriesBelow(item);
    m_tree.DeleteItem(item);
  }
  m_bSelecting = false;
  // The current entry went with the removed items, so the tree drops its selection too.
  if (m_pCurrent == nullptr && current != nullptr && item) m_tree.SelectItem(nullptr);
  metadata->DetachFromParent();
  delete metadata;
  if (m_pNode) m_pNode->SetModified(1);
}

void CMetadataEditDlg::OnEditKillFocus() { ApplyEdits(); }

void CMetadataEditDlg::OnTypeChange() {
  CMetadata* metadata = CurrentMetadata();
  if (!metadata) return;
  const int type = m_typeList.GetCurSel();
  if (type >= 0 && type < 5 && SetMetadataType(metadata, type) && m_pNode) m_pNode->SetModified(1);
  // The new type can change the value text, the label and which controls apply, so these are
  // renewed.
  LoadFields();
  if (m_pCurrent && m_pCurrent->m_hTreeItem)
    m_tree.SetItemText(static_cast<HTREEITEM>(m_pCurrent->m_hTreeItem), MetadataLabel(metadata));
  UpdateControls();
}

void CMetadataEditDlg::OnAddMetadata() {
  if (!m_pCurrent || !m_pCurrent->m_pNode || m_pCurrent->m_pNode->m_pMetadata) return;
  // Saved now because SelectQuietly below refills the fields from the new node.
  ApplyEdits();
  CNode__* owner = m_pCurrent->m_pNode;
  if (m_pNode) m_pNode->SetModified(1);
  auto* metadata = new CMetadata;
  metadata->m_pParent = owner;
  owner->SetMetadata(metadata);
  metadata->m_strName = "NewName";
  if (HTREEITEM item = AddMetadataEntries(m_pCurrent, metadata)) {
    m_tree.Expand(static_cast<HTREEITEM>(m_pCurrent->m_hTreeItem), TVE_EXPAND);
    SelectQuietly(item);
  }
}

void CMetadataEditDlg::OnAddToSet() {
  CMetadata* set = CurrentMetadata();
  if (!set || set->m_nMetadataType != kMetadataSet) return;
  ApplyEdits();
  auto* metadata = new CMetadata;
  metadata->m_pParent = set;
  set->m_Members.AddTail(metadata);
  metadata->m_strName = "NewName";
  if (HTREEITEM item = AddMetadataEntries(m_pCurrent, metadata)) {
    m_tree.Expand(static_cast<HTREEITEM>(m_pCurrent->m_hTreeItem), TVE_EXPAND);
    SelectQuietly(item);
  }
  if (m_pNode) m_pNode->SetModified(1);
}

void CMetadataEditDlg::OnRemoveMetadata() {
  CMetadata* metadata = CurrentMetadata();
  if (!metadata) return;
  RemoveMetadata(metadata);
  m_pCurrent = nullptr;
  SelectQuietly(nullptr);
}

void CMetadataEditDlg::OnOK() {
  // Enter can close the dialog while a field still has the focus, so its text is written here as
  // well.
  ApplyEdits();
  EndDialog(IDOK);
}

// The edits are made in place: closing by Esc keeps them as "Done" does.
void CMetadataEditDlg::OnCancel() { OnOK(); }
