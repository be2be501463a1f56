// The time ruler and the gradient preview, painted off screen into a bitmap
// of their client size: what is drawn, where a click goes, and the ruler's
// compacted time labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/gdi.h"
#include "platform/ui/uiapp.h"
#include "studio/animation/time_ruler.h"
#include "studio/animation/tproc_page.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

// A picture of a control of the given size.
struct Picture {
  // The bitmap must be selected before anything is painted, since a fresh memory context has no
  // pixels of this size to draw on.
  Picture(int w, int h) : width(w), height(h) {
    bitmap.CreateBitmap(w, h);
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
  }
  // The top byte is masked off so that the result compares equal to an RGB value.
  COLORREF At(int x, int y) { return dc.GetPixel(x, y) & 0xFFFFFF; }
  // All three channels must be below 90, so grey and coloured pixels with one bright channel do
  // not count as ink.
  bool Dark(int x, int y) {
    const COLORREF c = At(x, y);
    return GetRValue(c) < 90 && GetGValue(c) < 90 && GetBValue(c) < 90;
  }
  int width, height;
  // Declared before the context, so it is destroyed after it and is never freed while still
  // selected.
  CBitmap bitmap;
  CDC dc;
};

class ControlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { LoadShellResources(); }
};

// Builds an animation with one entry that has keys but no scene node. The fractions should come in
// rising order, as they are added unsorted; the caller owns the result.
CTProc* AnimationWithKeys(std::initializer_list<double> fractions, double period) {
  auto* animation = new CTProc;
  animation->m_dDuration = period;
  auto* entry = new CNodeKeyData;
  for (double f : fractions) {
    auto* key = new CKeyData;
    key->m_dTime = f;
    entry->m_Keys.AddTail(key);
  }
  animation->m_NodeKeys.AddTail(entry);
  return animation;
}

TEST_F(ControlsTest, RulerLabelsAreCompactedSeconds) {
  EXPECT_EQ(std::string(CTimeRulerCtrl::KeyLabel(0.5, 10)), "5");
  EXPECT_EQ(std::string(CTimeRulerCtrl::KeyLabel(0.25, 10)), "2.5");
  // 0.025 of 10 seconds is 0.25, and the zero before the point is dropped. A plain 0 keeps its
  // digit.
  EXPECT_EQ(std::string(CTimeRulerCtrl::KeyLabel(0.025, 10)), ".25");
  EXPECT_EQ(std::string(CTimeRulerCtrl::KeyLabel(0, 10)), "0");
}

TEST_F(ControlsTest, RulerClicksSelectTheNearestKeyTheEarlierOfTwoAndKeyZeroWhenAllAreFar) {
  CTProcDlg page;
  std::unique_ptr<CTProc> animation(AnimationWithKeys({0, 0.5, 0.75, 1}, 10));
  CTimeRulerCtrl ruler;
  ruler.SetLinks(animation.get(), nullptr, &page);
  ruler.SetClientSize(234, 31);  // a plot of 200 pixels from x 17
  EXPECT_EQ(ruler.FractionToX(0), 17);
  EXPECT_EQ(ruler.FractionToX(1), 217);
  // The keys lie at x 17, 117, 167 and 217. 0.62 falls on 141, 24 pixels from key 1 and 26 from
  // key 2; 0.70 falls on 157, 10 pixels from key 2.
  EXPECT_EQ(ruler.KeyAtX(ruler.FractionToX(0.62)), 1);
  EXPECT_EQ(ruler.KeyAtX(ruler.FractionToX(0.70)), 2);
  EXPECT_EQ(ruler.KeyAtX(ruler.FractionToX(0.625)), 1);  // 25 pixels from both
  // The nearest key is 5017 pixels away, so this is the fallback to key 0 and not a match with the
  // first key.
  EXPECT_EQ(ruler.KeyAtX(-5000), 0);
  EXPECT_EQ(ruler.KeyAtX(9000), 0);  // every key farther than 3333 pixels
  CTimeRulerCtrl empty;
  EXPECT_EQ(empty.KeyAtX(100), 0);
}

TEST_F(ControlsTest, RulerWithoutAnimatedNodesDrawsOnlyBevelBaselineAndTicks) {
  CTProcDlg page;
  CTProc animation;
  CTimeRulerCtrl ruler;
  ruler.SetLinks(&animation, nullptr, &page);
  Picture picture(234, 40);
  ruler.Paint(&picture.dc, 234, 40);
  // The marker is 12 pixels high: the baseline lies at 40 - 12 - 3.
  const int baseline = 40 - 12 - 3;
  for (int x = 17; x <= 217; x += 7) EXPECT_TRUE(picture.Dark(x, baseline)) << x;
  // With 200 pixels for the whole period, 0.3 lies at x 77 and 0.31 at x 79, so the two samples
  // cannot touch the same tick.
  EXPECT_TRUE(picture.Dark(ruler.FractionToX(0.3), 38));   // a tenth tick reaches the bottom
  EXPECT_FALSE(picture.Dark(ruler.FractionToX(0.31), 38));  // a hundredth tick does not
  // Nothing above the ticks but the bevel.
  for (int y = 3; y < baseline - 1; ++y)
    for (int x = 3; x < 230; ++x) ASSERT_FALSE(picture.Dark(x, y)) << x << "," << y;
}

TEST_F(ControlsTest, OverlappingLabelsKeepTheFirstUnlessTheSecondIsCurrent) {
  CTProcDlg page;
  std::unique_ptr<CTProc> animation(AnimationWithKeys({0.5, 0.52, 1}, 10));
  CTimeRulerCtrl ruler;
  ruler.SetLinks(animation.get(), nullptr, &page);
  // Paints with the given key current and returns the rightmost dark x in the label rows, or -1 if
  // there is none. The columns 90 to 159 take in the labels near 0.5 but not the one at the right
  // end.
  auto rightmostInk = [&](int current) {
    page.m_keyIndex = current;
    Picture picture(234, 44);
    ruler.Paint(&picture.dc, 234, 44);
    int right = -1;
    for (int y = 3; y < 16; ++y)
      for (int x = 90; x < 160; ++x)
        if (picture.Dark(x, y)) right = std::max(right, x);
    return right;
  };
  // The two keys are 4 pixels apart, at x 117 and 121, so their labels collide. With key 2 current
  // neither has precedence and the first stays.
  const int first = rightmostInk(2);   // "5" at 0.5 only
  const int second = rightmostInk(1);  // "5.2" at 0.52 instead
  ASSERT_GT(first, 0);
  // "5.2" is wider than "5" and sits 4 pixels further right, so its ink must reach clearly beyond.
  EXPECT_GT(second, first + 3);
}

// A Background page that records what the control asks of it.
class FakeBackgroundPage : public CBackGradientPage {
 public:
  int SelectedList() const override { return list; }
  int SelectedKey() const override { return key; }
  void SelectKey(int ground, int index) override {
    list = ground;
    key = index;
  }
  void PickKeyColor() override { ++picks; }
  int list = -1, key = -1, picks = 0;
};

// The colours go into background first, then Paint links the control and draws. The control works
// on the fixture's own objects, so a test can still change them before painting.
struct GradientCase : public ::testing::Test {
  static void SetUpTestSuite() { LoadShellResources(); }
  void Paint() {
    control.SetLinks(&background, nullptr, &page);
    control.Paint(&picture.dc, kW, kH);
  }
  // The 196 rows are 180 plus a margin of 8 above and below, so sky angle d is at row 8 + d.
  // Columns 40, 70 and 120 sample the left, middle and right thirds.
  static constexpr int kW = 150, kH = 196;  // 180 rows, one degree each; thirds of 40
  CBackG background;
  FakeBackgroundPage page;
  CBackGradientCtrl control;
  Picture picture{kW, kH};
};

TEST_F(GradientCase, OneSkyKeyPaintsTheWholeSky) {
  background.m_SkyColors.AddTail(new CBackGData(RGB(200, 30, 40), 0));
  Paint();
  for (int y = 8; y < 8 + 180; y += 11) {
    EXPECT_EQ(picture.At(40, y), RGB(200, 30, 40)) << y;
    EXPECT_EQ(picture.At(70, y), RGB(200, 30, 40)) << y;
  }
  EXPECT_NE(picture.At(120, 100), RGB(200, 30, 40));  // the right third is the ground's
}

TEST_F(GradientCase, AGroundEndingAtNinetyDegreesPaintsOnlyTheLowerHalf) {
  background.m_SkyColors.AddTail(new CBackGData(RGB(0, 0, 250), 0));
  background.m_GroundColors.AddTail(new CBackGData(RGB(10, 120, 10), 0));
  // Angles are in radians, and the ground's are measured up from the bottom. Ninety degrees
  // therefore ends at row 98: row 108 is still ground and row 68 is above it.
  background.m_GroundColors.AddTail(new CBackGData(RGB(10, 120, 10), 1.5707963267948966));
  Paint();
  EXPECT_EQ(picture.At(120, 8 + 170), RGB(10, 120, 10));
  EXPECT_EQ(picture.At(120, 8 + 100), RGB(10, 120, 10));
  EXPECT_EQ(picture.At(120, 8 + 60), GetSysColor(COLOR_BTNFACE) & 0xFFFFFF);  // above the ground: the dialog
  EXPECT_EQ(picture.At(70, 8 + 60), RGB(0, 0, 250));                        // the middle: the sky shows
  EXPECT_EQ(picture.At(70, 8 + 170), RGB(10, 120, 10));                     // ground over sky below
}

TEST_F(GradientCase, TwoKeysAtOneAngleGiveTheMidpointColour) {
  background.m_SkyColors.AddTail(new CBackGData(RGB(255, 0, 0), 0));
  background.m_SkyColors.AddTail(new CBackGData(RGB(0, 0, 255), 0));
  Paint();
  // The first row lies on both keys and mixes them, 255 and 0 giving 128 after rounding. Below it
  // the last key's colour holds.
  EXPECT_EQ(picture.At(40, 8), RGB(128, 0, 128));
  EXPECT_EQ(picture.At(40, 100), RGB(0, 0, 255));
}

TEST_F(GradientCase, ClicksSelectFromTheSkyOnTheLeftAndMiddleAndTheGroundOnTheRight) {
  background.m_SkyColors.AddTail(new CBackGData(RGB(0, 0, 255), 0));
  background.m_SkyColors.AddTail(new CBackGData(RGB(0, 0, 128), 1.0));
  background.m_GroundColors.AddTail(new CBackGData(RGB(0, 128, 0), 0));
  background.m_GroundColors.AddTail(new CBackGData(RGB(0, 64, 0), 0.5));
  control.SetLinks(&background, nullptr, &page);
  // KeyAt gets no size, unlike Paint, so the client size has to be set before the clicks are
  // tested.
  control.SetClientSize(kW, kH);
  // Starts at a value that is neither list, so the checks below prove that KeyAt wrote it: 0 for
  // the sky, 1 for the ground.
  int ground = -1;
  EXPECT_EQ(control.KeyAt(kW / 2, 8 + 57, ground), 1);  // 1 rad is 57 degrees
  EXPECT_EQ(ground, 0);
  // Column 75 still belongs to the sky and column 76 to the ground. The bottom row is the ground's
  // angle 0, hence key 0.
  EXPECT_EQ(control.KeyAt(kW / 2 + 1, kH - 8, ground), 0);
  EXPECT_EQ(ground, 1);
  // 0.5 rad is about 28.6 degrees, so the ground's second key lies some 28 rows above the bottom.
  EXPECT_EQ(control.KeyAt(kW - 5, kH - 8 - 28, ground), 1);
  EXPECT_EQ(control.KeyAt(5, 9, ground), 0);
}

}  // namespace
