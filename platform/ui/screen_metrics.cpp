// The logical resolution of the primary screen over QScreen.
#include "platform/ui/screen_metrics.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

int GetScreenLogPixelsY() {
  // The application object is checked before any screen is asked for, because the screens belong
  // to it.
  if (!QGuiApplication::instance()) return 96;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 96;
  const double dpi = screen->logicalDotsPerInchY();
  // Rounds to the nearest whole number, so 95.6 gives 96 where a plain cast would give 95.
  return dpi > 0 ? static_cast<int>(std::lround(dpi)) : 96;
}

void GetMaximizedWindowSize(int* cx, int* cy) {
  int width = 1024, height = 768;
  if (QGuiApplication::instance())
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      // Both sides must be positive, or the 1024 x 768 pair stays whole; a width of 1920 is not
      // mixed with a fallback height.
      if (area.width() > 0 && area.height() > 0) {
        width = area.width();
        height = area.height();
      }
    }
  // Either pointer may be null when the caller wants one dimension only.
  if (cx) *cx = width;
  if (cy) *cy = height;
}

void GetScreenWorkArea(int* left, int* top, int* width, int* height) {
  // Origin and size are replaced together: with a 30 pixel panel at the top, top becomes 30 and
  // the height excludes the panel.
  QRect area(0, 0, 1024, 768);
  if (QGuiApplication::instance())
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      if (screen->availableGeometry().width() > 0 && screen->availableGeometry().height() > 0)
        area = screen->availableGeometry();
  if (left) *left = area.x();
  if (top) *top = area.y();
  if (width) *width = area.width();
  if (height) *height = area.height();
}
