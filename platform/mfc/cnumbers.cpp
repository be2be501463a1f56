/*
 * Parses numbers through strtod_l with a C locale object that is created on first use and kept for
 * the life of the program.
 */
#include "platform/mfc/cnumbers.h"

#include <locale.h>
#include <stdlib.h>

namespace {

locale_t NumberLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

}  // namespace

double AfxStrToDouble(const char* text, char** end) {
  if (!text) {
    if (end) *end = nullptr;
    return 0.0;
  }
  return strtod_l(text, end, NumberLocale());
}

double AfxAtoF(const char* text) { return text ? AfxStrToDouble(text, nullptr) : 0.0; }
