// The "Show Demo?" question asked before the intro-demo world.
#pragma once

#include "platform/ui/cdialog.h"

class CIntroDemoDlg : public CDialog {
 public:
  explicit CIntroDemoDlg(CWnd* pParent = nullptr) : CDialog(271, pParent) {}
  void DoDataExchange(CDataExchange* pDX) override;

  // Check box 1154 "Please do NOT show this Intro Demo next time".
  int m_bDoNotShow = 0;
};
