// The simulation's dialogs: the step size of the stepped clock, the
// recording parameters and the snapshot options.
#pragma once

#include "platform/ui/cdialog.h"

// Dialog 270 "Step Size": one edit (1153) in seconds.
class CStepSizeDlg : public CDialog {
 public:
  explicit CStepSizeDlg(CWnd* pParent = nullptr) : CDialog(270, pParent) {}
  void DoDataExchange(CDataExchange* pDX) override;
  double m_dStepSize = 0.25;
};

// Dialog 273 "Create AVI": the parameters of a recording to AVI or an
// animated GIF; "Show Preview" closes it as OK with the preview flag set.
class CCreateAviDlg : public CDialog {
 public:
  explicit CCreateAviDlg(CWnd* pParent = nullptr) : CDialog(273, pParent) {}
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  // The estimate of an uncompressed AVI's size for the values.
  static CString SizeText(int framesPerSecond, double length, int width, int height);
  void UpdateSizeText();

  int m_nFramesPerSecond = 4;
  double m_dLength = 10.0;
  int m_nWidth = 200;
  int m_nHeight = 200;
  int m_bTransparent = 0;
  double m_dTimeFactor = 1.0;
  int m_nKind = 1;  // 1 AVI, 2 animated GIF
  int m_bShowPreview = 0;
};

// Dialog 296 "Snapshot Options": the transparency check box (1240).
class CSnapshotOptionsDlg : public CDialog {
 public:
  explicit CSnapshotOptionsDlg(CWnd* pParent = nullptr) : CDialog(296, pParent) {}
  void DoDataExchange(CDataExchange* pDX) override;
  int m_bTransparent = 0;
};
