// CPoint, CSize, CRect, CTime and CTimeSpan.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/mfc/ctime.h"
#include "platform/mfc/geometry.h"

// The table is filled before the loop runs. Rows for calls that change a rectangle in place work
// on a copy inside a lambda, so a stays as declared for the later rows and checks.
TEST(Geometry, RectOperations) {
  // b overlaps a in its lower right quarter, while far shares no point with a.
  const CRect a(0, 0, 10, 10), b(5, 5, 20, 15), far(30, 30, 40, 40), empty;
  struct {
    const char* what;
    CRect got;
    CRect expected;
  } cases[] = {
      {"intersect", a & b, CRect(5, 5, 10, 10)},
      {"disjoint intersect is empty", a & far, CRect(0, 0, 0, 0)},
      {"union", a | b, CRect(0, 0, 20, 15)},
      {"union skips empty", a | empty, a},
      {"offset", a + CPoint(1, 2), CRect(1, 2, 11, 12)},
      {"inflate", [&] { CRect r(a); r.InflateRect(1, 2); return r; }(), CRect(-1, -2, 11, 12)},
      {"deflate", [&] { CRect r(a); r.DeflateRect(1, 1, 2, 2); return r; }(), CRect(1, 1, 8, 8)},
      {"normalize", [] { CRect r(10, 10, 0, 0); r.NormalizeRect(); return r; }(), CRect(0, 0, 10, 10)},
      {"subtract side", [&] { CRect r; r.SubtractRect(&a, CRect(5, -1, 11, 11)); return r; }(), CRect(0, 0, 5, 10)},
      {"subtract middle keeps", [&] { CRect r; r.SubtractRect(&a, CRect(2, 2, 4, 4)); return r; }(), a},
      {"move", [&] { CRect r(a); r.MoveToXY(3, 4); return r; }(), CRect(3, 4, 13, 14)},
  };
  for (auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  EXPECT_TRUE(a.PtInRect(CPoint(0, 9)));
  EXPECT_FALSE(a.PtInRect(CPoint(10, 5)));  // the right edge is outside
  // Zero width is enough to be empty, even with a height of 4.
  EXPECT_TRUE(CRect(5, 5, 5, 9).IsRectEmpty());
  EXPECT_EQ(a.Size(), CSize(10, 10));
  EXPECT_EQ(CPoint(5, 7) - CPoint(1, 2), CSize(4, 5));
  // Halves are dropped: (5 + 20) / 2 gives 12 and (5 + 15) / 2 gives 10.
  EXPECT_EQ(b.CenterPoint(), CPoint(12, 10));
  // MAKELONG keeps -3 as the low word 0xFFFD, so the constructor has to sign-extend each word to
  // get -3 back and not 65533.
  EXPECT_EQ(CPoint(static_cast<LPARAM>(MAKELONG(-3, 4))), CPoint(-3, 4));
}

TEST(Time, SpansAndFormatting) {
  CTimeSpan span(2, 3, 4, 5);
  EXPECT_EQ(span.GetTotalSeconds(), 2 * 86400 + 3 * 3600 + 4 * 60 + 5);
  EXPECT_EQ(span.GetHours(), 3);
  EXPECT_EQ(span.GetMinutes(), 4);
  EXPECT_EQ(span.Format("%D days %H:%M:%S %%"), "2 days 03:04:05 %");

  // 1970 has 365 days, so this is the first second of 1971. FormatGmt keeps the expected text
  // independent of the machine's time zone.
  CTime epoch(static_cast<std::time_t>(86400 * 365));
  EXPECT_EQ(epoch.FormatGmt("%Y-%m-%d %H:%M:%S %a %b"), "1971-01-01 00:00:00 Fri Jan");
  CTime later = epoch + CTimeSpan(1, 0, 0, 0);
  EXPECT_EQ(later - epoch, CTimeSpan(86400));
  EXPECT_TRUE(later > epoch);

  // The fields are given and read back in local time, so these checks hold in any zone.
  CTime local(2001, 2, 3, 4, 5, 6);
  EXPECT_EQ(local.GetYear(), 2001);
  EXPECT_EQ(local.GetMonth(), 2);
  EXPECT_EQ(local.GetDay(), 3);
  EXPECT_EQ(local.GetHour(), 4);
  // Days count from 1 for Sunday.
  EXPECT_EQ(local.GetDayOfWeek(), 7);  // a Saturday
  EXPECT_EQ(local.Format("%d.%m.%Y"), "03.02.2001");
}
