// The manipulation widget in a 3-D view: the staged widget models drawn
// around the selected Transform, their parts picked by part and axis, a
// press on an arrow dragging along that axis only, and the turns of the
// drag markers.
#include <cmath>
#include <vector>

#include "studio/document/tool_mode.h"
#include "studio/scene/appearance.h"
#include "studio/scene/numeric.h"
#include "studio/view/pick_filter.h"
#include "view_fixture.h"

namespace {

// The staged installation, with its widget models, for the document the
// fixture makes.
struct StagedInstall {
  StagedInstall() : saved(ViewTestApp().m_installDir) { ViewTestApp().m_installDir = ZORV_STAGE_DIR "/"; }
  ~StagedInstall() { ViewTestApp().m_installDir = saved; }
  CString saved;
};

class WidgetViewTest : public StagedInstall, public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    CStudioApp& app = ViewTestApp();
    app.SetSettingInt("Config", "WidgetVisible", 1);
    app.SetSettingInt("Config", "WidgetOrientation", 1);
    app.SetSettingDouble("Config", "WidgetSize", 1.0);
    app.SetSettingDouble("Config", "WidgetTransparency", 0.0);
    doc_.ApplyWidgetSettings();
    doc_.SetToolMode(0, true);
    StickyToolMode = 0;
  }
  void TearDown() override {
    doc_.SetCurrentNode(nullptr);
    doc_.SetTransformMode(2);
    CStudioApp& app = ViewTestApp();
    app.SetSettingInt("Config", "WidgetVisible", 0);
    app.SetSettingDouble("Config", "WidgetTransparency", 0.4);
    ViewTest::TearDown();
  }
  // A small box carried by a Transform at the origin, current.
  CGroup* AddSelectedBox() {
    auto* shape = new CShape(new CBox(0.1, 0.1, 0.1, nullptr), new CAppearance());
    double matrix[12];
    SetIdentityMatrix(matrix);
    auto* group = new CGroup(matrix, Ground(), shape);
    doc_.SetCurrentNode(shape);
    return group;
  }
  // A front orthographic view, 100 pixels a unit: the widget's size is 100
  // pixels, so its arrows reach 0.5 units and its scale boxes sit at 0.75.
  CVrmlView* FrontView() {
    CVrmlView* view = MakeView(200, 200);
    view->m_bOrthographic = 1;
    view->m_grid.m_bShowGrid = 0;
    view->m_dPixelsPerUnit = 100;
    // The world origin at the middle of the picture.
    view->m_viewMatrix[9] = 1.0;
    view->m_viewMatrix[10] = -1.0;
    return view;
  }
  static void Draw(CVrmlView* view) {
    view->AcquireDC();
    view->DrawScene(nullptr, 0);
    view->ReleaseGLDC();
  }
};

}  // namespace

TEST_F(WidgetViewTest, TheWidgetShowsAroundTheSelectedTransformOnlyWhileSwitchedOn) {
  ASSERT_NE(doc_.m_pWidgetModels[0], nullptr);
  AddSelectedBox();
  CVrmlView* view = FrontView();
  Draw(view);
  // The tip of the x arrow (red) and of the y arrow (green).
  const CPoint tipX = view->WorldToScreenPoint(0.56, 0, 0), tipY = view->WorldToScreenPoint(0, 0.56, 0);
  std::vector<unsigned char> frame = Frame(view);
  const unsigned char* red = Pixel(frame, view, tipX.x, tipX.y);
  const unsigned char* green = Pixel(frame, view, tipY.x, tipY.y);
  EXPECT_GT(red[0], red[1] + 60);
  EXPECT_GT(red[0], red[2] + 60);
  EXPECT_GT(green[1], green[0] + 60);
  EXPECT_GT(green[1], green[2] + 60);

  ViewTestApp().SetSettingInt("Config", "WidgetVisible", 0);
  Draw(view);
  frame = Frame(view);
  const unsigned char* off = Pixel(frame, view, tipX.x, tipX.y);
  EXPECT_FALSE(off[0] > off[1] + 60 && off[0] > off[2] + 60);
}

TEST_F(WidgetViewTest, EachWidgetPartPicksAsItsPartAndAxis) {
  AddSelectedBox();
  CVrmlView* view = FrontView();
  Draw(view);
  struct Case {
    double x, y;
    int part, axis;
  } cases[] = {
      {0.56, 0, 0, 0},           // translate arrow tips
      {0, 0.56, 0, 1},
      {0.75, 0, 2, 0},           // scale boxes
      {0, 0.75, 2, 1},
      {0.3536, -0.3536, 1, 2},   // the z ring, seen face on
      {-0.3, 0.3, -1, -1},       // inside the ring: nothing
  };
  for (const Case& c : cases) {
    const CPoint p = view->WorldToScreenPoint(c.x, c.y, 0);
    CPickFilter filter;
    int part = -9, axis = -9;
    view->PickNode(&filter, p.x, p.y, nullptr, 0x20, &part, &axis);
    EXPECT_EQ(part, c.part) << c.x << "," << c.y;
    EXPECT_EQ(axis, c.axis) << c.x << "," << c.y;
  }
}

TEST_F(WidgetViewTest, APressOnAnArrowDragsAlongThatAxisOnly) {
  CGroup* group = AddSelectedBox();
  CVrmlView* view = FrontView();
  Draw(view);
  const CPoint press = view->WorldToScreenPoint(0.56, 0, 0);
  view->OnLButtonDown(MK_LBUTTON, press);
  EXPECT_EQ(doc_.m_nGrabbedWidgetPart, 0);
  EXPECT_EQ(doc_.m_nGrabbedWidgetAxis, 0);
  view->OnMouseMove(MK_LBUTTON, CPoint(press.x + 10, press.y - 40));
  view->OnMouseMove(MK_LBUTTON, CPoint(press.x + 30, press.y - 25));
  view->OnLButtonUp(0, CPoint(press.x + 30, press.y - 25));
  EXPECT_NEAR(group->m_Translation[0], 0.3, 0.011);
  EXPECT_NEAR(group->m_Translation[1], 0, 1e-9);
  EXPECT_NEAR(group->m_Translation[2], 0, 1e-9);
  EXPECT_EQ(doc_.m_nGrabbedWidgetPart, -1);
}

TEST_F(WidgetViewTest, TheDragMarkersTurnOntoTheirAxis) {
  // The arrow is modelled along y, the ring about z; a negative ring turn
  // flips the ring over.
  for (int k = 0; k < 3; ++k) {
    for (double angle : {0.5, -0.5}) {
      CVrmlView* view = views_.empty() ? FrontView() : views_.front().get();
      double turn[4], m[12], out[3];
      const double y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
      view->WidgetArrowRotation(k, turn);
      AxisAngleToMatrix(turn, turn[3], m);
      TransformVector(m, y, out);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], i == k ? 1 : 0, 1e-5) << k;
      view->WidgetRingRotation(k, angle, turn);
      AxisAngleToMatrix(turn, turn[3], m);
      TransformVector(m, z, out);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], i == k ? (angle > 0 ? 1 : -1) : 0, 1e-5) << k << " " << angle;
    }
  }
}

TEST_F(WidgetViewTest, WhileAnArrowIsDraggedItsAxisLineShowsAndTheSelectedOrientationTurnsTheWidget) {
  CGroup* group = AddSelectedBox();
  CVrmlView* view = FrontView();
  Draw(view);
  // Left of the node the picture is empty until the x arrow is grabbed.
  const CPoint left = view->WorldToScreenPoint(-0.8, 0, 0);
  const unsigned char* before = Pixel(Frame(view), view, left.x, left.y);
  const unsigned char background[3] = {before[0], before[1], before[2]};
  const CPoint press = view->WorldToScreenPoint(0.56, 0, 0);
  view->OnLButtonDown(MK_LBUTTON, press);
  view->OnMouseMove(MK_LBUTTON, CPoint(press.x + 20, press.y));
  Draw(view);
  std::vector<unsigned char> during = Frame(view);
  const CPoint lineAt = view->WorldToScreenPoint(-0.8 + group->m_Translation[0], 0, 0);
  const unsigned char* line = Pixel(during, view, lineAt.x, lineAt.y);
  EXPECT_TRUE(line[0] != background[0] || line[1] != background[1] || line[2] != background[2]);
  view->OnLButtonUp(0, CPoint(press.x + 20, press.y));
  Draw(view);
  const unsigned char* after = Pixel(Frame(view), view, lineAt.x, lineAt.y);
  EXPECT_EQ(after[0], background[0]);

  // "Selected": the widget takes the node's own turn (a quarter about z
  // puts the x arrow upwards).
  group->SetNodeTransform(std::vector<double>{0, 0, 0}.data(), std::vector<double>{0, 0, 1, 1.5707963267949}.data(),
                          nullptr, nullptr, 1, 1);
  ViewTestApp().SetSettingInt("Config", "WidgetOrientation", 2);
  Draw(view);
  std::vector<unsigned char> turned = Frame(view);
  const CPoint up = view->WorldToScreenPoint(0, 0.56, 0);
  const unsigned char* red = Pixel(turned, view, up.x, up.y);
  EXPECT_GT(red[0], red[1] + 60);
  ViewTestApp().SetSettingInt("Config", "WidgetOrientation", 1);
}
