// The Animation Time Factor dialog: the factor by which the simulation
// scales the speed of every animation of the document.
#pragma once

#include "platform/ui/cdialog.h"

class CTimeFactorDlg : public CDialog {
 public:
  explicit CTimeFactorDlg(CWnd* pParent = nullptr) : CDialog(238, pParent) {}
  void DoDataExchange(CDataExchange* pDX) override;

  // Edit 1145 "Time Factor".
  double m_dFactor = 1.0;
};
