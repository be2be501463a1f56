/*
 * Queues a message for a window and returns before it is handled.
 */
#include "platform/ui/post_message.h"

#include <QPointer>
#include <QWidget>

#include "platform/ui/cwnd.h"
#include "platform/ui/frame.h"
#include "platform/ui/qt_bridge.h"

BOOL AfxPostWindowMessage(CWnd* pWnd, const MSG& msg) {
  QWidget* widget = pWnd ? pWnd->GetQWidget() : nullptr;
  if (!widget) return FALSE;
  // The window may be gone when the queued call runs; the QPointer then reads null.
  QPointer<QWidget> target(widget);
  AfxPostCall([target, msg] {
    if (!target) return;
    MSG copy = msg;
    copy.hwnd = ZorvWindowBridge::HandleOf(target.data());
    ZorvWindowBridge::PreTranslate(target.data(), copy);
  });
  return TRUE;
}
