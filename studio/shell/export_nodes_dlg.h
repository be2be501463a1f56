// The Export dialog: a node and its parts as a small tree with check boxes
// for their export marks, and the selected entry's export alias.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/cdialog.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/treectrl.h"

class CNode__;
class CNodeListItem;
class CVrmlDoc;

class CExportNodesDlg : public CDialog {
 public:
  CExportNodesDlg(CVrmlDoc* document, CNode__* node, CWnd* pParent = nullptr);
  ~CExportNodesDlg() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnDestroy() override;

  CNodeListItem* EntryOf(HTREEITEM item) const;
  CNodeListItem* CurrentEntry() const { return m_pCurrent; }

  CTreeCtrl m_tree;

 protected:
  void OnSelChanged(NMHDR* pNMHDR, LRESULT* pResult);
  DECLARE_MESSAGE_MAP()

 private:
  // The alias edit's text becomes the current entry's alias (checked) or
  // the alias is cleared (unchecked); then there is no current entry.
  void StoreAlias();

  CVrmlDoc* m_pDoc;
  CNode__* m_pNode;
  CImageList m_images;
  std::vector<std::unique_ptr<CNodeListItem>> m_entries;
  CNodeListItem* m_pCurrent = nullptr;
  CString m_alias;
  bool m_bStored = false;
};
