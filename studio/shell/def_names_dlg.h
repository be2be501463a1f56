// The Node DEF Names dialog: a node and its parts as a small tree whose
// labels ("Kind: NAME") edit the DEF names; OK stores them.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/ui/cdialog.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/treectrl.h"

class CNode__;
class CVrmlDoc;

class CDefNamesDlg : public CDialog {
 public:
  CDefNamesDlg(CVrmlDoc* document, CNode__* node, CWnd* pParent = nullptr);
  ~CDefNamesDlg() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;

  // The label of an entry: "Kind: NAME", "__BLANK__" for an empty name, no
  // "Kind: " without a kind text.
  static CString MakeLabel(const CString& kind, const CString& name);
  // The name a label gives: the text after its first ": " ("__BLANK__" is
  // empty).
  static CString NameOfLabel(const CString& label);
  // The icon pair of a kind text, or -1 for the node's own tree images.
  static int KindImage(const CString& kind);

  CTreeCtrl m_tree;

 protected:
  void OnBeginLabelEdit(NMHDR* pNMHDR, LRESULT* pResult);
  void OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult);
  void StoreNames(HTREEITEM item);
  DECLARE_MESSAGE_MAP()

 private:
  CVrmlDoc* m_pDoc;
  CNode__* m_pNode;
  CImageList m_images;
  // The label being edited, and the "Kind: " part set aside while it is.
  HTREEITEM m_hEditItem = nullptr;
  CString m_strEditLabel;
  CString m_strEditPrefix;
};
