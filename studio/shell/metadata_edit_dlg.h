// The Metadata Editor: a node and its parts as a small tree, each with the
// metadata nodes attached to it (and the members of metadata sets); the
// selected metadata node's name, reference, value, DEF name and type are
// edited in place, metadata is added to an entry or a set and removed.
#pragma once

#include <memory>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/ui/cdialog.h"
#include "platform/ui/controls.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/treectrl.h"

class CMetadata;
class CNode__;
class CNodeListItem;
class CVrmlDoc;

class CMetadataEditDlg : public CDialog {
 public:
  CMetadataEditDlg(CVrmlDoc* document, CNode__* node, CWnd* pParent = nullptr);
  ~CMetadataEditDlg() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  // "MetadataString" ... "MetadataSet" by type index; empty for another.
  static CString MetadataTypeName(int type);
  // "Type: name = value", or "Type: name" for a set.
  static CString MetadataLabel(CMetadata* metadata);

  // The entry shown by a tree item (none for no item).
  CNodeListItem* EntryOf(HTREEITEM item) const;
  CNodeListItem* CurrentEntry() const { return m_pCurrent; }

  CTreeCtrl m_tree;
  CComboBox m_typeList;

 protected:
  void OnSelChanged(NMHDR* pNMHDR, LRESULT* pResult);
  void OnEditKillFocus();
  void OnTypeChange();
  void OnAddMetadata();
  void OnAddToSet();
  void OnRemoveMetadata();
  DECLARE_MESSAGE_MAP()

 private:
  CMetadata* CurrentMetadata() const;
  // Adds the entries of a metadata node (and of its members and its own
  // metadata) under an entry: the given one, or with none the entry node's
  // attached metadata. Returns the new item.
  HTREEITEM AddMetadataEntries(CNodeListItem* entry, CMetadata* metadata);
  void ApplyEdits();
  // Sets the type of a metadata node; a set that becomes a single value loses
  // its members. Returns whether the type changed.
  bool SetMetadataType(CMetadata* metadata, int type);
  // Removes a metadata node's entries, detaches it from its owner and
  // deletes it.
  void RemoveMetadata(CMetadata* metadata);
  void ForgetEntriesBelow(HTREEITEM item);
  void LoadFields();
  void UpdateControls();
  void SelectQuietly(HTREEITEM item);
  CString EntryLabel(CNodeListItem* entry) const;

  CVrmlDoc* m_pDoc;
  CNode__* m_pNode;
  CImageList m_images;
  std::vector<std::unique_ptr<CNodeListItem>> m_entries;
  CNodeListItem* m_pCurrent = nullptr;
  bool m_bSelecting = false;
};
