// The online help and support mail addresses, the shell opener's refusals,
// and the curve plot's mapping and painting.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

#include "platform/ui/gdi.h"
#include "platform/ui/shell_open.h"
#include "platform/ui/test_responder.h"
#include "studio/shell/curve_plot.h"
#include "studio/shell/dialog_drawing.h"
#include "studio/shell/main_frame.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

// Each test starts from fresh settings holding one known help base and one support address. The
// responder records the addresses that get opened, so the tests read OpenedUrls() to see what a
// command asked for.
class HelpCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFreshSettings(folder);
    TestApp().SetSettingString("Config", "HelpBaseUrl", "https://help.example.org/wiki/index.php/");
    TestApp().SetSettingString("Config", "SupportAddress", "support@example.org");
  }
  ScratchFolder folder;
  CTestResponder responder;
};

TEST_F(HelpCommands, HelpPagesAreTheTextBeforeTheFirstDotBelowTheBase) {
  struct Case {
    const char* name;
    const char* url;
  };
  // A page name counts only up to its first dot, so the trailing space after .htm is dropped with
  // the extension. With no dot, or nothing before it, the bare base address is opened.
  const Case cases[] = {
      {"ScaleNodePropPage.htm ", "https://help.example.org/wiki/index.php/ScaleNodePropPage"},
      {"RotateNodePropPage.htm", "https://help.example.org/wiki/index.php/RotateNodePropPage"},
      {"NoDotAtAll", "https://help.example.org/wiki/index.php/"},
      {".htm", "https://help.example.org/wiki/index.php/"},
      {"", "https://help.example.org/wiki/index.php/"},
  };
  for (const Case& c : cases) CMainFrame::OpenHelpPage(c.name);
  // A null name acts like an empty one and still opens the base, hence the + 1 in the count below.
  CMainFrame::OpenHelpPage(nullptr);
  ASSERT_EQ(responder.OpenedUrls().size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(responder.OpenedUrls()[i], cases[i].url) << cases[i].name;
  EXPECT_EQ(responder.OpenedUrls().back(), "https://help.example.org/wiki/index.php/");
}

TEST_F(HelpCommands, EmailOpensTheMailLinkAndNeverTheDocumentationPage) {
  CMainFrame frame;
  EXPECT_EQ(frame.ConnectBrowser("WWW_OpenURL"), nullptr);
  frame.OnEmailSupport();
  ASSERT_EQ(responder.OpenedUrls().size(), 1u);
  // The space in the subject stays as it is. The address check accepts a space after the question
  // mark but refuses one inside the mail address itself.
  EXPECT_EQ(responder.OpenedUrls()[0], "mailto:support@example.org?subject=Zorv Studio");
}

TEST_F(HelpCommands, OnlyWebAndMailAddressesAreOpened) {
  // A setting that names a program or an unknown scheme opens nothing.
  TestApp().SetSettingString("Config", "HelpBaseUrl", "file:///bin/sh#");
  CMainFrame::OpenHelpPage("Box.htm");
  // The closing slashes would turn the appended page name into a script comment, leaving a
  // complete script, so the scheme itself has to be refused.
  TestApp().SetSettingString("Config", "HelpBaseUrl", "javascript:alert(1)//");
  CMainFrame::OpenHelpPage("Box.htm");
  // Nor does one that names a local file, which the shell opener would open.
  ScratchFolder pages;
  // The file has no extension because OpenHelpPage cuts "Box.htm" to "Box". Folder, slash and page
  // name then form exactly this path.
  const std::string page = pages / "Box";
  std::FILE* file = std::fopen(page.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  // The opener accepts this path, so the empty list below shows that the commands refuse it before
  // the opener is reached.
  ASSERT_TRUE(IsOpenableAddress(page.c_str()));
  TestApp().SetSettingString("Config", "HelpBaseUrl", (pages.path() + "/").c_str());
  CMainFrame::OpenHelpPage("Box.htm");
  TestApp().SetSettingString("Config", "SupportAddress", "");
  CMainFrame frame;
  frame.OnEmailSupport();
  frame.SendBrowserRequest("WWW_OpenURL", page.c_str());
  // One check covers all five requests above: three help pages, the mail with an empty address and
  // the browser request.
  EXPECT_TRUE(responder.OpenedUrls().empty());
  EXPECT_FALSE(IsOpenableAddress("mailto:a b@example.org"));
  EXPECT_FALSE(IsOpenableAddress("ftp://example.org/x"));
  EXPECT_FALSE(IsOpenableAddress("/no/such/file.htm"));
  EXPECT_TRUE(IsOpenableAddress("http://example.org/"));
  EXPECT_TRUE(IsOpenableAddress("mailto:x@example.org?subject=Zorv Studio"));
}

// ---- the curve plot ----

TEST(CurvePlot, TimesAndValuesMapToPixelsInsideTheMargins) {
  CCurvePlot plot;
  // Margins of 10 leave a plot 200 wide and 100 high. Time 0.5 gives 10 + 100 = 110, and since y
  // grows downwards, value 1 is at 10 and value 0 at 110.
  plot.SetClientSize(220, 120);
  EXPECT_EQ(plot.TimeToX(0.5), 110);
  EXPECT_EQ(plot.ValueToY(1.0), 10);
  EXPECT_EQ(plot.ValueToY(0.0), 110);
  EXPECT_EQ(plot.ToPoint(0.0, 0.5), CPoint(10, 60));
  EXPECT_EQ(plot.ToPoint(1.0, 1.0), CPoint(210, 10));
  // 0.98 + 0.5 truncates to 1: the first column after the margin.
  plot.SetClientSize(220, 120);
  EXPECT_EQ(plot.m_nPlotWidth, 200);
  EXPECT_EQ(plot.TimeToX(0.0049), 11);
  plot.m_dValueMin = -2;
  plot.m_dValueMax = 2;
  EXPECT_EQ(plot.ValueToY(2.0), 10);
  EXPECT_EQ(plot.ValueToY(-2.0), 110);
}

TEST(CurvePlot, UnboundedTimesAndValuesStayOnThePlot) {
  CCurvePlot plot;
  plot.SetClientSize(220, 120);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // NaN fails every ordered comparison, and converting a double outside the int range is undefined
  // in C++, so limiting must come before the conversion. 1e300 is finite but still far too large.
  for (double x : {nan, inf, -inf, 1e300, -1e300}) {
    SCOPED_TRACE(x);
    for (CPoint p : {plot.ToPoint(x, 0.5), plot.ToPoint(0.5, x), plot.ToPoint(x, x)}) {
      EXPECT_GE(p.x, 10);
      EXPECT_LE(p.x, 210);
      EXPECT_GE(p.y, 10);
      EXPECT_LE(p.y, 110);
    }
  }
  // Out-of-range input goes to the nearest edge on each axis separately: +inf time to the right,
  // -inf value to the bottom.
  EXPECT_EQ(plot.ToPoint(inf, -inf), CPoint(210, 110));
  EXPECT_EQ(plot.ToPoint(-1e300, 1e300), CPoint(10, 10));
}

CPlotCurve* AddCurve(CCurvePlot& plot, COLORREF colour, std::vector<float> values) {
  auto* curve = new CPlotCurve;
  curve->m_crColour = colour;
  curve->m_values = std::move(values);
  plot.m_curves.AddTail(curve);
  return curve;
}

TEST(CurvePlot, PaintsFrameAreaAndCurvesAndNoCurvesWithoutARange) {
  LoadShellResources();
  CCurvePlot plot;
  // Two values span the whole time range, so the line runs from (10, 110) to (210, 10) and crosses
  // (110, 60), the pixel tested for red below.
  AddCurve(plot, RGB(255, 0, 0), {0.0f, 1.0f});
  plot.SetClientSize(220, 120);
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(220, 120));
  {
    // The inner block ends this device context before the second one selects the same bitmap, as
    // GDI lets a bitmap be selected into only one context at a time.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    plot.DrawPlot(&dc);
    // White inside, the sunken bevel at the edge, a red line through the middle.
    EXPECT_EQ(dc.GetPixel(50, 30), RGB(255, 255, 255));
    EXPECT_EQ(dc.GetPixel(0, 60), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetPixel(219, 60), RGB(255, 255, 255));
    EXPECT_EQ(dc.GetPixel(110, 60), RGB(255, 0, 0));
    // The plot-area rectangle.
    EXPECT_EQ(dc.GetPixel(10, 30), RGB(0, 0, 0));
  }
  // Equal bounds leave a range of zero, which cannot be divided by. ValueToY answers the top
  // margin for 0.7 here.
  plot.m_dValueMin = plot.m_dValueMax = 0.5;
  EXPECT_EQ(plot.ValueToY(0.7), 10);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  dc.SelectObject(&bitmap);
  plot.DrawPlot(&dc);
  // This pixel was red after the first painting, so white proves both that the background is
  // repainted and that no curve is drawn.
  EXPECT_EQ(dc.GetPixel(110, 60), RGB(255, 255, 255));
}

TEST(DialogDrawing, BevelsPutTheirPensOnTheRightSides) {
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(20, 20));
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  dc.SelectObject(&bitmap);
  // The known grey lets the centre pixel show that a bevel paints only its edges.
  dc.FillSolidRect(0, 0, 20, 20, RGB(192, 192, 192));
  DrawBevel(&dc, RECT{0, 0, 20, 20}, FALSE);
  EXPECT_EQ(dc.GetPixel(0, 10), RGB(255, 255, 255));
  EXPECT_EQ(dc.GetPixel(1, 10), RGB(0xA5, 0xA5, 0xA5));
  EXPECT_EQ(dc.GetPixel(19, 10), RGB(0, 0, 0));
  EXPECT_EQ(dc.GetPixel(18, 10), RGB(0x58, 0x58, 0x58));
  EXPECT_EQ(dc.GetPixel(10, 19), RGB(0, 0, 0));
  EXPECT_EQ(dc.GetPixel(10, 10), RGB(192, 192, 192));
  // Drawn over the first bevel, the sunken one must swap the outer black and white. Column 19 is
  // the last one inside, as a RECT excludes its right edge.
  DrawBevel(&dc, RECT{0, 0, 20, 20}, TRUE);
  EXPECT_EQ(dc.GetPixel(0, 10), RGB(0, 0, 0));
  EXPECT_EQ(dc.GetPixel(19, 10), RGB(255, 255, 255));
}

}  // namespace
