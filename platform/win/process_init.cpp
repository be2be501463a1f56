// The locale set-up of every program.
#include "platform/win/process_init.h"

#include <clocale>
#include <locale>

void ZorvInitProcess() {
  // The global C++ locale also sets the C library's locale to "C".
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, "C");
  std::setlocale(LC_CTYPE, "C.UTF-8");
}
