// The World Data window (a long text such as the list of a world's
// referenced files, shown without a question) and the World Info dialog
// (the world's title and comment).
#pragma once

#include <functional>

#include "platform/ui/cdialog.h"

class CWorldDataDlg : public CDialog {
 public:
  // Creates and shows the modeless window with the text.
  CWorldDataDlg(const CString& text, CWnd* pParent);
  BOOL OnInitDialog() override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnOK() override {}
  void OnCancel() override { DestroyWindow(); }
  void OnClose() override { DestroyWindow(); }
  void PostNcDestroy() override;

  CString m_strText;
  // Told when the window goes, so that its owner forgets it.
  std::function<void()> m_onClosed;
};

class CWorldInfoDlg : public CDialog {
 public:
  explicit CWorldInfoDlg(CWnd* pParent = nullptr) : CDialog(278, pParent) {}
  void DoDataExchange(CDataExchange* pDX) override;

  CString m_strTitle;
  CString m_strComment;
};
