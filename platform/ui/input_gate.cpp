/*
 * Runs the pending Qt events once while an application-wide filter swallows mouse, wheel, key,
 * touch and context menu input, and reports whether the left button was pressed on a given window
 * or its children. Painting, timers and other events still get through.
 */
#include "platform/ui/input_gate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include "platform/ui/cwnd.h"

namespace {

class InputGate : public QObject {
 public:
  explicit InputGate(QWidget* watched) : m_watched(watched) {}
  bool pressed = false;

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* widget = qobject_cast<QWidget*>(target);
        // A press elsewhere or with another button is swallowed but not counted. The guarded
        // pointer turns null if the window is destroyed during the processing.
        if (m_watched && widget && (widget == m_watched || m_watched->isAncestorOf(widget)) &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
          pressed = true;
        return true;
      }
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Shortcut:
      case QEvent::ShortcutOverride:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::ContextMenu:
        return true;
      default:
        return false;
    }
  }

 private:
  QPointer<QWidget> m_watched;
};

}  // namespace

bool AfxDeliverEventsWatchingPress(CWnd* pWatched) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  InputGate gate(pWatched ? pWatched->GetQWidget() : nullptr);
  // The gate lives on the stack, so it is installed just for this one pass.
  app->installEventFilter(&gate);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  app->removeEventFilter(&gate);
  return gate.pressed;
}
