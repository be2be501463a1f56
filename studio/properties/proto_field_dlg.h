// The Proto Field Parameters dialog: name, type and access type of one
// interface field declaration (of a PROTO or a Script), with the access
// types an end of a route can use when a direction is given.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/ui/cdialog.h"

class CGenericNode;

class CProtoFieldDlg : public CDialog {
  DECLARE_DYNAMIC(CProtoFieldDlg)
 public:
  // direction: -1 all access types, 0 the sending side, 1 the receiving side.
  CProtoFieldDlg(CGenericNode* field, int direction, CWnd* pParent = nullptr);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;

  CString m_strName;
  int m_nType = 0;     // type code 0..29
  int m_nAccess = -1;  // access code (a list index while the dialog runs)

 private:
  CGenericNode* m_pField;
  int m_nDirection;
  CString m_strTypeText, m_strAccessText;
};
