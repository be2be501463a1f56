// The Field page: one field declaration of a Script or a PROTO interface
// (name, data type, access type and initial or default value), written into
// its node whenever a control changes; for Script fields also the handler
// stub of the field. And the Field Data dialog, a plain editor for a whole
// field value.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/ui/cdialog.h"
#include "studio/properties/node_page.h"

class CGenericNode;
class CNodePropSheet;
class CVrmlDoc;

class CFieldDlg : public CNodePage {
  DECLARE_DYNAMIC(CFieldDlg)
 public:
  CFieldDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;

  void SetField(CGenericNode* field, CVrmlDoc* document);
  void UpdateFunctionButtons();
  void OnAddFunction();
  void OnEditFunction();
  // The handler of the field ("" when it has none): the name for inputOnly,
  // "set_" + the name for inputOutput.
  CString HandlerName() const;

  CString m_strName;
  CString m_strValue;
  int m_nAccess = -1;
  double m_components[4] = {0, 0, 0, 0};
  int m_bValue = 0;
  CString m_strMultiValue;
  CString m_strTitle;
  CString m_strCaption;
  int m_nValueKind = -1;
  int m_nComponents = 0;
  bool m_bIsScript = false;

 protected:
  void InitPage() override;

 private:
  void Load();
  void Save();
  // The value text the controls stand for, in the form of the kind loaded.
  CString ValueFromControls();
  void AddTips();

  CGenericNode* m_pField = nullptr;
  CGenericNode* m_pParent = nullptr;
  CGenericNode* m_pProtoDeclare = nullptr;
  CVrmlDoc* m_pDoc = nullptr;
  // The controls' value as loaded: unless it is edited, or the declaration's
  // type or access changes, the node keeps its own value text.
  CString m_strLoadedValue;
};

class CFieldDataDlg : public CDialog {
  DECLARE_DYNAMIC(CFieldDataDlg)
 public:
  explicit CFieldDataDlg(CWnd* pParent = nullptr) : CDialog(445, pParent) {}
  void DoDataExchange(CDataExchange* pDX) override;

  CString m_strText;
};

// Opens the Script dialog on the Script's source text at the handler named
// (none: at the start); an edited text goes back into the node.
void EditScript(CGenericNode* script, const char* functionName);
// The handler stub that Add Function appends for a handler.
CString HandlerStub(const CString& handler);
