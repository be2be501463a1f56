// Calls of the printf-style functions, one case per value of CASE: case 0
// must compile, every other case must fail the build (check_format.cmake).
#include <cstddef>

#include "platform/mfc/cobject.h"
#include "platform/mfc/cstring.h"

enum Colour { kRed };

void Cases(CString& s, const CString& text, int i, long l, std::size_t z, double d, const char* p, const char* fmt) {
#if CASE == 0
  char buffer[8] = "abc";
  s.Format("%d %i %u %x %ld %zu %s %s %s %.2f %e %p %c %5.1s %-*d %% %d", i, i, 3u, 7u, l, z, text, p, buffer, d,
           1.5f, p, 'x', "abc", 4, i, kRed);
  s.AppendFormat("%08.3f|%hd|%lld", d, static_cast<short>(i), 5LL);
  s.Format("no conversions");
  s.FormatRaw("%d", i);
  s.FormatUnchecked(fmt, i);  // the one way to pass a format that is not a literal
  AfxTrace("%s", p);
  TRACE("%d\n", i);
#elif CASE == 1
  s.Format("%s", i);  // an int for a text
#elif CASE == 2
  s.Format("%d", l);  // a long without the l
#elif CASE == 3
  s.Format("%d", d);  // a double for an int
#elif CASE == 4
  s.Format("%d %d", i);  // one argument short
#elif CASE == 5
  s.Format("%d", i, i);  // one argument over
#elif CASE == 6
  s.AppendFormat("%s", text.GetLength());
#elif CASE == 7
  s.Format("%n", &i);  // never: writes through an argument
#elif CASE == 8
  s.Format(fmt, i);  // not a literal, so it cannot be checked
#elif CASE == 9
  s.FormatRaw("%s", i);  // the compiler's own check, an error by -Werror=format
#elif CASE == 10
  TRACE("%s\n", i);
#endif
}
