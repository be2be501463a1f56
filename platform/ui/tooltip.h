// Stands in for MFC's CToolTipCtrl: tips for controls or for rectangles of a
// window, each text given directly or as a string-table id. As on Windows, a
// tip shows only when the owner relays the mouse message to the tool-tip
// control (RelayEvent from its PreTranslateMessage), so an owner that stops
// relaying (the studio's tool-tip setting off) shows no tips.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/ui/cwnd.h"

class CToolTipCtrl : public CWnd {
  DECLARE_DYNAMIC(CToolTipCtrl)
 public:
  CToolTipCtrl();
  ~CToolTipCtrl() override;

  BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
  // A tip for a control: the text, or string-table entry nIDText.
  BOOL AddTool(CWnd* pWnd, LPCTSTR lpszText, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
  BOOL AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
  void DelTool(CWnd* pWnd, UINT_PTR nIDTool = 0);
  void UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool = 0);
  void Activate(BOOL bActivate);
  void RelayEvent(LPMSG lpMsg);
  int GetToolCount() const { return static_cast<int>(m_tools.size()); }

  // What the control would show for a point of a tool window (client
  // coordinates of that window), honouring the relay rule; empty for none.
  // The window layer calls it when the desktop asks for a tip.
  CString TipFor(CWnd* pWnd, POINT pt);

 private:
  struct Tool {
    CWnd* pWnd;
    UINT_PTR id;
    bool hasRect;
    RECT rect;
    CString text;
  };
  std::vector<Tool> m_tools;
  bool m_bActive = true;
  bool m_bCreated = false;
  bool m_bRelayed = false;
  std::vector<void*> m_filters;  // the event filters installed on the tool windows
  void Watch(CWnd* pWnd);
};
