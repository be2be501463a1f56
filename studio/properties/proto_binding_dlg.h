// The Proto Binding dialog: every node of a PROTO body with its IS bindings
// below it, the validity of each binding and of all of them, and the
// commands that add, remove and edit bindings and interface fields. Every
// change is made on the scene at once; Done and Escape keep them all.
#pragma once

#include <memory>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/ui/cdialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/treectrl.h"

class CGenericNode;
class CIsConnect;
class CNode__;
class CNodeListItem;
class CVrmlDoc;

class CProtoBindingDlg : public CDialog {
  DECLARE_DYNAMIC(CProtoBindingDlg)
 public:
  CProtoBindingDlg(CGenericNode* declaration, CVrmlDoc* document, CNode__* focus, CWnd* pParent = nullptr);
  ~CProtoBindingDlg() override;

  BOOL OnInitDialog() override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  BOOL OnNotify(UINT nID, NMHDR* pNMHDR, LRESULT* pResult) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnOK() override;

  // Called by the body walk with each visited node: lists the node's
  // entries under the item of its parent, with a child item per binding.
  void AddBodyNodeItems(CNode__* node);

  // The commands of the buttons (also for scripts and tests).
  void GoToBinding(bool next, bool invalidOnly);
  void OnAddBinding();
  void OnRemoveBinding();
  void OnProtoFieldChange();
  void OnNodeFieldChange();
  void OnSyncTransform();
  void OnEditProtoField();
  void OnAddProtoField();
  // Makes the item current as a selection in the tree does.
  void SelectTreeItem(HTREEITEM item);

  CNodeListItem* GetCurrentItem() const { return m_pCurrentItem; }
  CNodeListItem* GetCurrentBinding() const { return m_pCurrentBinding; }
  int GetBindingCount() const { return static_cast<int>(m_bindings.size()); }
  CNodeListItem* GetBinding(int index) const { return m_bindings[static_cast<size_t>(index)]; }
  // The item the focus node was found in, or null.
  HTREEITEM GetFocusItem() const { return m_focusItem; }
  bool IsBindingValid(const CNodeListItem* item) const;
  // The position the dialog had when it was last closed with Done (empty
  // until then), and a way for tests to forget it.
  static CRect& LastClosedPosition();

 private:
  bool IsBindingSelected() const { return m_pCurrentBinding && m_pCurrentBinding == m_pCurrentItem; }
  void FillInterfaceFields();
  void FillNodeFields(CNodeListItem* item);
  HTREEITEM AddBindingItem(CNodeListItem* nodeItem, CIsConnect* record);
  static CString BindingLabel(const CIsConnect* record);
  void Relabel();
  void SetOverlay(const CNodeListItem* item, bool valid);
  void SelectRecord(CNodeListItem* item);
  void LoadControls();
  void ReadControls();
  void UpdateControls();
  CGenericNode* ChosenInterfaceField() const;
  bool ChosenPairValid() const;
  // Brackets an edit of a node in one undo step.
  void BeginEdit(CNode__* node);
  void EndEdit(CNode__* node);

  CTreeCtrl* Tree() const;
  CComboBox* Combo(int id) const;

  CGenericNode* m_pDeclaration;
  CGenericNode* m_pBody = nullptr;
  CGenericNode* m_pInterface = nullptr;
  CVrmlDoc* m_pDoc;
  CNode__* m_pFocus;
  HTREEITEM m_focusItem = nullptr;

  std::vector<CGenericNode*> m_interfaceFields;
  CStringArray m_interfaceTypes, m_interfaceAccess;
  CStringList m_nodeFieldLines;
  CStringArray m_nodeTypes, m_nodeAccess, m_nodeNames;

  std::vector<std::unique_ptr<CNodeListItem>> m_items;
  std::vector<CNodeListItem*> m_bindings;
  CNodeListItem* m_pCurrentItem = nullptr;
  CNodeListItem* m_pCurrentBinding = nullptr;
  std::vector<HTREEITEM> m_pathStack;

  int m_nProtoField = -1;
  int m_nNodeField = -1;
  int m_bSync = 0;
  CString m_strStatus;
  CString m_strSummary;

  CBitmap m_validBitmap, m_invalidBitmap, m_neutralBitmap;
  CImageList m_images;
  CToolTipCtrl m_toolTip;
  bool m_bSelecting = false;
};
