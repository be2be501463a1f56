// The Generic page: the fields of a node kept by type name (nodes without a
// page of their own, Scripts, PROTO declarations and their parts, EXTERNPROTO
// declarations, fieldValues and PROTO instances) as a scrolling grid of ten
// rows, each with the controls of its field's type. A PROTO instance shows
// its proto name and its proto's interface fields, each either overridden
// (a fieldValue) or keeping its default. The page writes the node itself.
#pragma once

#include <map>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/ui/gdi.h"
#include "studio/properties/node_page.h"

class CField;
class CGenericNode;
class CNode__;
class CNodePropSheet;
class CVrmlDoc;

class CGenericDlg : public CNodePage {
  DECLARE_DYNAMIC(CGenericDlg)
 public:
  static constexpr int kRows = 10;
  CGenericDlg();
  ~CGenericDlg() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
  void OnTimer(UINT_PTR nIDEvent) override;

  void SetNode(CGenericNode* node, CVrmlDoc* document);
  void LoadNode(bool keepData);
  void SyncVectorRow(int components, const char* fieldName, const double* values);
  void UpdateScrollAndButtons();
  void FillProtoNameCombo();
  void OnProtoNameChange();
  void ApplyRowsToNode();
  void EditRowValue(int row);
  void UseDefault(int row);
  void OnEditScript();
  void OnAddField();
  void OnAddFunctions();
  // Whether the field gets a row on this page.
  bool IsEditableField(CField* field) const;

  int GetRowCount() const { return m_nRowCount; }
  int GetFirstRow() const { return m_nFirstRow; }
  bool IsScrolling() const { return m_bScrolling; }
  int GetProtoKind() const { return m_nProtoKind; }
  // The editable rows in order.
  std::vector<CField*> EditableRows() const;

  // Control values of the ten rows.
  CString m_strHeader;
  int m_nScrollPos = 0;
  CString m_labels[kRows];
  int m_checks[kRows] = {};
  CString m_values[kRows];
  CString m_components[kRows][4];
  CString m_tips[kRows];
  CString m_strProtoName;
  int m_nProtoNameIndex = -1;

 protected:
  void InitPage() override;

 private:
  void ClearOwnedRows();
  void AddInterfaceFieldRow(CGenericNode* declaration, bool nodeTyped, bool withoutOverride);
  void TakeRowRects();
  void LoadRows();
  void SaveRows();
  void PushTips();
  int IndexOfProtoName(const CString& name) const;
  CGenericNode* DeclarationOfRow(CField* row) const;
  void SelectAsNewNode(CGenericNode* node);

  CGenericNode* m_pNode = nullptr;
  CVrmlDoc* m_pDoc = nullptr;
  int m_nFirstRow = 0;
  std::vector<CField*>* m_pRowSource = nullptr;
  CGenericNode* m_pInterface = nullptr;
  CGenericNode* m_pBody = nullptr;
  std::vector<CGenericNode*> m_declarationList;  // per owned instance row
  std::vector<CField*> m_instanceRows;            // owned
  std::vector<CField*> m_ownFields;               // not owned, plus the containerField row
  std::vector<CGenericNode*> m_declarations;      // the scene's PROTO and EXTERNPROTO declarations
  std::vector<CString> m_protoNames;
  std::map<CField*, CGenericNode*> m_overrides;
  std::vector<CField*> m_containerRows;  // owned until the page goes
  // A Script's declared fields as rows (owned), with their declarations.
  std::vector<CField*> m_scriptRows;
  std::map<CField*, CGenericNode*> m_scriptDeclarations;
  CField* m_pContainerRow = nullptr;
  int m_nRowCount = 0;
  int m_nMaxFirstRow = 0;
  bool m_bScrolling = false;
  bool m_bLayoutPending = false, m_bRectsTaken = false, m_bLayoutDone = false;
  int m_nTipRow = -1;
  int m_nProtoKind = 0;
  bool m_bProtoListNeedsFilling = false;
  bool m_bContainerRowPresent = false;
  bool m_bUpdating = false;
  CRect m_valueRects[kRows], m_buttonRects[kRows], m_labelRects[kRows];
  // The control values as last loaded: a row whose controls still hold
  // them was not edited and is not written back.
  CString m_loadedValues[kRows];
  CString m_loadedComponents[kRows][4];
  int m_loadedChecks[kRows] = {};
  CBitmap m_useDefaultBitmap;
};
