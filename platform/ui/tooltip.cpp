// Tool tips over Qt's tip window.
#include "platform/ui/tooltip.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPointer>
#include <QToolTip>
#include <QWidget>

#include "platform/ui/qt_bridge.h"

// Shows tips for the tools of a window by answering Qt's tool-tip events. AddTool stores a tool
// and puts one event filter on its window. When Qt asks for a tip, the filter sends a mouse-move
// message through PreTranslate, during which the owner may call RelayEvent. TipFor then uses up
// that relay mark and returns the text of the first tool that matches the point.
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

namespace {

// Answers the desktop's tip requests for one tool window.
class TipFilter : public QObject {
 public:
  TipFilter(CToolTipCtrl* owner, CWnd* wnd) : m_owner(owner), m_wnd(wnd) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return false;
    auto* help = static_cast<QHelpEvent*>(event);
    // The owner sees the mouse message first and relays it (or not).
    MSG msg{};
    msg.message = WM_MOUSEMOVE;
    msg.hwnd = ZorvWindowBridge::HandleOf(static_cast<QWidget*>(watched));
    msg.pt = {help->globalPos().x(), help->globalPos().y()};
    // This has to come before TipFor: a RelayEvent call made on this path sets the mark that
    // TipFor reads and clears.
    ZorvWindowBridge::PreTranslate(watched, msg);
    CString text = m_owner->TipFor(m_wnd, POINT{help->pos().x(), help->pos().y()});
    if (text.IsEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), ToQ(text), static_cast<QWidget*>(watched));
    // The event counts as handled even without a text, so Qt shows no tip of its own for the
    // widget.
    return true;
  }
  CToolTipCtrl* m_owner;
  CWnd* m_wnd;
};

}  // namespace

CToolTipCtrl::CToolTipCtrl() = default;

CToolTipCtrl::~CToolTipCtrl() {
  // The filters have no Qt parent, so they are deleted here.
  for (void* f : m_filters) delete static_cast<TipFilter*>(f);
}

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD) {
  m_pParentWnd = pParentWnd;
  m_bCreated = true;
  return TRUE;
}

void CToolTipCtrl::Watch(CWnd* pWnd) {
  if (!pWnd || !pWnd->GetQWidget()) return;
  // One filter per window is enough, because TipFor goes through the tools itself.
  for (void* f : m_filters)
    if (static_cast<TipFilter*>(f)->m_wnd == pWnd) return;
  auto* filter = new TipFilter(this, pWnd);
  pWnd->GetQWidget()->installEventFilter(filter);
  m_filters.push_back(filter);
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCTSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
  if (!m_bCreated || !pWnd) return FALSE;
  Tool tool{pWnd, nIDTool, lpRectTool != nullptr, lpRectTool ? *lpRectTool : RECT{0, 0, 0, 0}, CString(lpszText)};
  m_tools.push_back(tool);
  Watch(pWnd);
  return TRUE;
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
  CString text;
  text.LoadString(nIDText);
  return AddTool(pWnd, text, lpRectTool, nIDTool);
}

void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool) {
  for (auto it = m_tools.begin(); it != m_tools.end();)
    it = (it->pWnd == pWnd && it->id == nIDTool) ? m_tools.erase(it) : it + 1;
}

void CToolTipCtrl::UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool) {
  for (Tool& t : m_tools)
    if (t.pWnd == pWnd && t.id == nIDTool) t.text = lpszText;
}

void CToolTipCtrl::Activate(BOOL bActivate) { m_bActive = bActivate != FALSE; }

void CToolTipCtrl::RelayEvent(LPMSG lpMsg) {
  if (lpMsg) m_bRelayed = true;
}

CString CToolTipCtrl::TipFor(CWnd* pWnd, POINT pt) {
  const bool relayed = m_bRelayed;
  m_bRelayed = false;
  if (!m_bActive || !relayed) return CString();
  for (const Tool& t : m_tools) {
    if (t.pWnd != pWnd) continue;
    // Right and bottom edges lie outside: a tool from left 10 to right 20 answers for x from 10 to
    // 19.
    if (t.hasRect && (pt.x < t.rect.left || pt.x >= t.rect.right || pt.y < t.rect.top || pt.y >= t.rect.bottom))
      continue;
    return t.text;
  }
  return CString();
}
