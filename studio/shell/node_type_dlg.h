// The Node Type dialog of Create Other: an editable list of X3D node types.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/ui/cdialog.h"

class CNodeTypeDlg : public CDialog {
 public:
  explicit CNodeTypeDlg(CWnd* pParent = nullptr) : CDialog(454, pParent) {}
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;

  // The node type typed or chosen (combo box 1388).
  CString m_strNodeType;
};

// Installs the window layer's side of the creation commands: the cursor
// loader, the Node Type question and the clipboard's text.
void InstallCreationUiHooks();
// The clipboard marker and screen resolution of the selection services.
void InstallSelectionUiHooks();
