// The logical resolution of the primary screen over QScreen.
#include "platform/ui/screen_metrics.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

int GetScreenLogPixelsY() {
  if (!QGuiApplication::instance()) return 96;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 96;
  const double dpi = screen->logicalDotsPerInchY();
  return dpi > 0 ? static_cast<int>(std::lround(dpi)) : 96;
}
