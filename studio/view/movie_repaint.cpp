// Repainting a view when a movie's cued frame arrives: the renderer's
// thread posts the repaint to the user-interface thread, and a window gone
// by then is left alone.
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include "platform/ui/cwnd.h"
#include "studio/scene/movie_texture_renderer.h"

namespace {

const bool kRepainterSet = [] {
  CMovieTextureRenderer::Repainter() = [](CWnd* window) -> std::function<void()> {
    QPointer<QWidget> widget = window ? window->GetQWidget() : nullptr;
    if (!widget) return {};
    return [widget] {
      QCoreApplication* app = QCoreApplication::instance();
      if (!app) return;
      QMetaObject::invokeMethod(
          app,
          [widget] {
            if (widget) widget->update();
          },
          Qt::QueuedConnection);
    };
  };
  return true;
}();

}  // namespace
