/*
 * Clears the given array and fills it with the scalable Latin font families that Qt reports, each
 * once; without a QGuiApplication the array stays empty.
 */
#include "platform/ui/font_families.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QSet>

void EnumTrueTypeFamilies(CStringArray& families) {
  families.RemoveAll();
  if (!QGuiApplication::instance()) return;
  QSet<QString> seen;
  for (const QString& family : QFontDatabase::families(QFontDatabase::Latin)) {
    if (!QFontDatabase::isScalable(family) || QFontDatabase::isBitmapScalable(family)) continue;
    if (seen.contains(family)) continue;
    seen.insert(family);
    families.Add(CString(family.toUtf8().constData()));
  }
}
