// Node drags in a 3-D view driven by the mouse handlers: translate (free,
// in depth, grid-snapped, Ctrl copy), rotate (trackball, Shift, two locked
// axes, a key-constrained ring past half a turn), scale without the widget,
// a cylinder's size, the undo step of a node's gestures and the view's own
// rotation.
#include <cmath>
#include <string>
#include <vector>

#include "platform/ui/uiapp.h"
#include "studio/document/document_panels.h"
#include "studio/document/tool_mode.h"
#include "studio/document/undo_records.h"
#include "studio/scene/appearance.h"
#include "studio/scene/numeric.h"
#include "view_fixture.h"

namespace {

// Plays mouse gestures into a view through its button, move and wheel handlers and reads back node
// transforms, recorded undo steps, settings and status texts. The fixture starts each test in tool
// mode 0 with recording panels attached to the document. AddCarried makes a shape current and
// returns the group that carries it, because a drag changes the carrier and not the shape.
// FrontView fixes the scale, so that expected values follow from pixel counts, and Drag plays one
// whole gesture. The document's transform mode decides what a drag does, so it has to be set
// before the press.
class HistoryPanels : public CDocumentPanels {
 public:
  void HistoryAddStep(CUndoRecord* step) override { steps.push_back(step); }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (CUndoRecord* step : steps) lines.push_back(step->m_Before.m_strText.GetString());
    return lines;
  }
  std::vector<CUndoRecord*> steps;
};

class ViewDragTest : public ViewTest {
 protected:
  // The base class creates the new document first. The sticky tool mode is a global that outlives
  // a test, so it is cleared here as well.
  void SetUp() override {
    ViewTest::SetUp();
    doc_.SetToolMode(0, true);
    StickyToolMode = 0;
    doc_.m_pPanels = &panels_;
  }
  void TearDown() override {
    // Deselecting can hand a finished undo step to the panels, so it comes before they are
    // detached. The detaching is needed too: panels_ belongs to this class and is destroyed before
    // doc_, which belongs to the base.
    doc_.SetCurrentNode(nullptr);
    doc_.m_pPanels = nullptr;
    // The translate tests set no transform mode of their own and rely on this one.
    doc_.SetTransformMode(2);
    ViewTest::TearDown();
  }
  // A Transform at the origin carrying a shape with the geometry.
  CGroup* AddCarried(CNode__* geometry, const char* name) {
    // The group's constructor receives both the ground group as parent and the shape as the node
    // it carries, so no AddChild call follows.
    auto* shape = new CShape(geometry, new CAppearance());
    double matrix[12];
    SetIdentityMatrix(matrix);
    auto* group = new CGroup(matrix, Ground(), shape);
    shape->m_strDefName = name;
    doc_.SetCurrentNode(shape);
    return group;
  }
  // A front orthographic view of 200 x 100 pixels at 100 pixels a unit.
  CVrmlView* FrontView() {
    CVrmlView* view = MakeView(200, 100);
    view->m_bOrthographic = 1;
    view->m_grid.m_bShowGrid = 0;
    view->m_dPixelsPerUnit = 100;
    return view;
  }
  // Press at (20, 50), move through the points, release at the last.
  static void Drag(CVrmlView* view, std::vector<CPoint> path, UINT flags = 0) {
    // Row 50 is well below the title bar, where a press would not start a node drag.
    const CPoint press(20, 50);
    view->OnLButtonDown(MK_LBUTTON | flags, press);
    // The points are offsets from the press, not steps from one another. A press becomes a drag
    // only after 7 pixels, but the amount still counts from the press itself.
    for (CPoint p : path) view->OnMouseMove(MK_LBUTTON | flags, CPoint(press.x + p.x, press.y + p.y));
    // The path must hold at least one point, since back() of an empty vector is undefined.
    const CPoint last = path.back();
    view->OnLButtonUp(flags, CPoint(press.x + last.x, press.y + last.y));
  }
  // The rotation is stored as an axis in 0 to 2 and an angle in 3. Their product gives a signed
  // angle that does not depend on which way the axis points: angle 1 about (0, -1, 0) reads as -1
  // about y.
  static double AngleAbout(const CGroup* group, int k) {
    return group->m_Rotation[3] * group->m_Rotation[k];
  }
  // Counts direct children of the ground group only. A new document may bring groups of its own,
  // so compare counts instead of expecting a fixed number.
  int CountTransforms() {
    int n = 0;
    for (POSITION pos = Ground()->m_Children.GetHeadPosition(); pos;)
      if (static_cast<CNode__*>(Ground()->m_Children.GetNext(pos))->m_nNodeKind == kNodeGroup) ++n;
    return n;
  }
  HistoryPanels panels_;
};

}  // namespace

TEST_F(ViewDragTest, AFreeTranslateFollowsThePixelsAndShiftMovesInDepth) {
  CGroup* group = AddCarried(new CBox(1, 1, 1, nullptr), "B");
  CVrmlView* view = FrontView();
  // At 100 pixels a unit, (50, -30) becomes (0.5, 0.3): pixel rows grow downwards, so y changes
  // sign.
  Drag(view, {CPoint(10, 0), CPoint(50, -30)});
  EXPECT_NEAR(group->m_Translation[0], 0.5, 1e-9);
  EXPECT_NEAR(group->m_Translation[1], 0.3, 1e-9);
  EXPECT_NEAR(group->m_Translation[2], 0, 1e-9);
  // Under Shift the 40 pixels down become 0.4 in z and the 5 pixels sideways are dropped. x and y
  // keep the values of the first drag.
  Drag(view, {CPoint(0, 10), CPoint(5, 40)}, MK_SHIFT);
  EXPECT_NEAR(group->m_Translation[0], 0.5, 1e-9);
  EXPECT_NEAR(group->m_Translation[1], 0.3, 1e-9);
  EXPECT_NEAR(group->m_Translation[2], 0.4, 1e-9);
}

TEST_F(ViewDragTest, AGridSnappedTranslateRoundsHalvesAwayFromZero) {
  CGroup* group = AddCarried(new CBox(1, 1, 1, nullptr), "B");
  CVrmlView* view = FrontView();
  view->m_grid.m_bSnapToGrid = 1;
  view->m_grid.m_dSpacing = 0.5;
  struct Case {
    // With a spacing of 0.5, 126 pixels are 1.26 units or 2.52 steps, rounded to 3 steps = 1.5. 24
    // pixels are 0.48 of a step and give 0, and 75 pixels are exactly 1.5 steps and go up to 2,
    // which is 1.0.
    int dx;
    double x;
  } cases[] = {{126, 1.5}, {-126, -1.5}, {24, 0}, {-24, 0}, {75, 1.0}};
  for (const Case& c : cases) {
    // A drag adds to the present translation, so each case starts again from the origin.
    group->SetNodeTransform(std::vector<double>{0, 0, 0}.data(), nullptr, nullptr, nullptr, 1, 1);
    Drag(view, {CPoint(c.dx / 2, 0), CPoint(c.dx, 0)});
    EXPECT_NEAR(group->m_Translation[0], c.x, 1e-9) << c.dx;
  }
}

TEST_F(ViewDragTest, CtrlAtTheReleaseLeavesTheNodeAndMovesACopyThatBecomesCurrent) {
  CGroup* group = AddCarried(new CBox(1, 1, 1, nullptr), "B");
  CNode__* shape = group->m_pLinkedNode;
  CVrmlView* view = FrontView();
  const int before = CountTransforms();
  const CPoint press(20, 50);
  view->OnLButtonDown(MK_LBUTTON, press);
  view->OnMouseMove(MK_LBUTTON, CPoint(70, 50));
  // Ctrl is down only at the release, so the choice between move and copy falls there. The node
  // had already followed the move to 0.5 and must return to 0, while the copy gets the full 100
  // pixels, 1.0.
  view->OnLButtonUp(MK_CONTROL, CPoint(120, 50));
  EXPECT_NEAR(group->m_Translation[0], 0, 1e-9);
  EXPECT_EQ(CountTransforms(), before + 1);
  ASSERT_NE(doc_.m_pCurrentNode, nullptr);
  EXPECT_NE(doc_.m_pCurrentNode, shape);
  // The current node is the copied shape; the translation sits on the group above it.
  CGroup* copy = doc_.m_pCurrentNode->GetParent() ? doc_.m_pCurrentNode->GetParent()->AsGroup() : nullptr;
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, group);
  EXPECT_NEAR(copy->m_Translation[0], 1.0, 1e-9);
}

TEST_F(ViewDragTest, RotateDragsTurnByTheDragAmount) {
  // w + h = 300: 25 pixels turn a free drag one radian; 33.3 a locked one.
  CGroup* group = AddCarried(new CBox(1, 1, 1, nullptr), "B");
  CVrmlView* view = FrontView();
  doc_.SetTransformMode(3);
  Drag(view, {CPoint(10, 0), CPoint(25, 0)});
  EXPECT_NEAR(AngleAbout(group, 1), 1.0, 1e-6);

  // Shift keeps only the larger component: the vertical one here, a turn
  // about the view's x axis.
  group->ResetTransform();
  // 50 pixels down at 25 a radian give 2 radians about x. The 10 pixels sideways would otherwise
  // show up as a turn about y.
  Drag(view, {CPoint(10, 20), CPoint(10, 50)}, MK_SHIFT);
  EXPECT_NEAR(AngleAbout(group, 0), 2.0, 1e-6);
  EXPECT_NEAR(group->m_Rotation[1], 0, 1e-9);

  // x and y locked: (w + h) / 9 pixels right add one radian about z,
  // wrapped into [-pi, pi].
  const double start[4] = {0, 0, 1, 3.0};
  group->SetNodeTransform(nullptr, start, nullptr, nullptr, 1, 1);
  group->SetConstraintBits(8 | 0x10, true);
  // 100 pixels at 33.3 a radian add 3 to the starting 3.0; 6.0 lies beyond pi, so 2 pi comes off
  // and about -0.283 remains.
  Drag(view, {CPoint(10, 0), CPoint(100, 0)});
  EXPECT_NEAR(AngleAbout(group, 2), 3.0 + 3.0 - 2 * 3.14159265358979, 1e-6);
  group->SetConstraintBits(8 | 0x10, false);
}

TEST_F(ViewDragTest, AKeyConstrainedRingPastHalfATurnKeepsAContinuousAngle) {
  CGroup* group = AddCarried(new CBox(1, 1, 1, nullptr), "B");
  CVrmlView* view = FrontView();
  doc_.SetTransformMode(3);
  view->m_bKeyZ = 1;
  // Round the node's centre, pixel (100, 50) of the front view at 100
  // pixels a unit: from +x counter-clockwise to -y.
  const double place[3] = {1, -0.5, 0};
  // Pixel (100, 50) is (1, -0.5) in the world, so the node is moved there to have the ring's
  // centre inside the window.
  group->SetNodeTransform(place, nullptr, nullptr, nullptr, 1, 1);
  const double radius = 40;
  const CPoint centre(100, 50);
  view->OnLButtonDown(MK_LBUTTON, CPoint(centre.x + 40, centre.y));
  double last = 0;
  for (int step = 1; step <= 27; ++step) {
    const double a = step * 0.17453292519943;  // 10 degrees a step
    view->OnMouseMove(MK_LBUTTON, CPoint(centre.x + static_cast<int>(std::lround(radius * std::cos(a))),
                                         centre.y - static_cast<int>(std::lround(radius * std::sin(a)))));
    // An angle taken afresh from each cursor position would fall by 2 pi after step 18, half a
    // turn. Rounding to whole pixels shifts the angle by at most about 0.7 / 40 = 0.018 radian,
    // which the 0.05 allows for.
    EXPECT_GT(doc_.m_dWidgetDragAngle, last - 0.05) << step;
    last = doc_.m_dWidgetDragAngle;
  }
  EXPECT_NEAR(doc_.m_dWidgetDragAngle, 27 * 0.17453292519943, 0.05);
  view->OnLButtonUp(0, CPoint(centre.x, centre.y + 40));
  view->m_bKeyZ = 0;
  // 270 degrees about z, stored within a full turn either way.
  double matrix[12];
  // 270 degrees about z and 90 degrees about -z are the same turn with different stored values, so
  // the matrices are compared: cosine 0 and sine -1.
  RotationToMatrix(group->m_Rotation, matrix);
  EXPECT_NEAR(matrix[0], 0, 1e-2);
  EXPECT_NEAR(matrix[1], -1, 1e-2);
}

TEST_F(ViewDragTest, ScaleWithoutThePropertySheetIsUniformAndACylinderDragPicksHeightOrRadius) {
  CGroup* group = AddCarried(new CBox(1, 1, 1, nullptr), "B");
  CVrmlView* view = FrontView();
  doc_.SetTransformMode(1);
  // d = 50 / 300: factor |d x 3 + 1| = 1.5 on every axis.
  Drag(view, {CPoint(10, 0), CPoint(50, 0)});
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(group->m_Scale[k], 1.5, 1e-9) << k;

  auto* cylinder = new CCylinder();
  cylinder->SetHeightRadius(2, 1);
  AddCarried(cylinder, "C");
  doc_.SetTransformMode(12);
  struct Case {
    // The key flag held during the drag picks the size that changes. Both cases use one cylinder:
    // the first takes the height from 2 to 3, the second keeps that 3 and takes the radius from 1
    // to 1.5.
    int* key;
    double height, radius;
  } cases[] = {{&view->m_bKeyY, 3, 1}, {&view->m_bKeyX, 3, 1.5}};
  for (const Case& c : cases) {
    *c.key = 1;
    Drag(view, {CPoint(0, 10), CPoint(0, 50)});
    *c.key = 0;
    EXPECT_NEAR(cylinder->m_height, c.height, 1e-9);
    EXPECT_NEAR(cylinder->m_radius, c.radius, 1e-9);
  }
}

TEST_F(ViewDragTest, TheGesturesOnOneCurrentNodeFormOneUndoStep) {
  CGroup* group = AddCarried(new CBox(1, 1, 1, nullptr), "B");
  CVrmlView* view = FrontView();
  Drag(view, {CPoint(10, 0), CPoint(50, 0)});
  doc_.SetTransformMode(3);
  Drag(view, {CPoint(10, 0), CPoint(25, 0)});
  EXPECT_TRUE(panels_.steps.empty());
  // Leaving the node closes the step; until then both gestures, though of different transform
  // modes, stay pending.
  doc_.SetCurrentNode(nullptr);
  const std::vector<std::string> lines = panels_.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Edit Node: ", 0), 0u) << lines[0];
  (void)group;
}

TEST_F(ViewDragTest, TheViewRotationToolTurnsTheViewByTheDrag) {
  AddCarried(new CBox(1, 1, 1, nullptr), "B");
  doc_.SetCurrentNode(nullptr);
  CVrmlView* view = FrontView();
  doc_.SetToolMode(2, true);
  Drag(view, {CPoint(10, 0), CPoint(25, 0)});
  // One radian about the view's vertical.
  EXPECT_NEAR(view->m_viewMatrix[0], std::cos(1.0), 1e-6);
  // Only the size of the sine is checked, so the test does not fix the direction of the turn.
  EXPECT_NEAR(std::fabs(view->m_viewMatrix[2]), std::sin(1.0), 1e-6);
  EXPECT_NEAR(view->m_viewMatrix[4], 1.0, 1e-6);
}

TEST_F(ViewDragTest, ARotationNearAQuarterTurnSnapsOntoItUnlessAltIsHeld) {
  // 25 pixels a radian: 35 pixels end 0.17 from a quarter turn, 33 end 0.25.
  CGroup* group = AddCarried(new CBox(1, 1, 1, nullptr), "B");
  CVrmlView* view = FrontView();
  doc_.SetTransformMode(3);
  struct Case {
    int dx;
    bool alt;
    double angle;
  } cases[] = {{35, false, 1.57079632679}, {33, false, 1.32}, {35, true, 1.4}, {-35, false, -1.57079632679}};
  for (const Case& c : cases) {
    group->ResetTransform();
    AfxSimulateKeyState(VK_MENU, c.alt);
    // The first move, a fifth of the way, is 7 pixels for 35 but 6 for 33, so that drag starts
    // only at the second move. Its angle is still 33 / 25 = 1.32, and the snap range therefore
    // ends between 0.17 and 0.25 radian.
    Drag(view, {CPoint(c.dx / 5, 0), CPoint(c.dx, 0)});
    AfxSimulateKeyState(VK_MENU, false);
    EXPECT_NEAR(AngleAbout(group, 1), c.angle, 1e-6) << c.dx << " alt " << c.alt;
  }
}

TEST_F(ViewDragTest, TheWidgetPaneAndTheWheelStepsOfTheWidgetSize) {
  CStudioApp& app = ViewTestApp();
  CVrmlView* view = FrontView();
  // The application object is shared by the tests of the process, so the starting settings are
  // written explicitly and visibility and size are put back at the end.
  app.SetSettingInt("Config", "WidgetVisible", 0);
  app.SetSettingInt("Config", "WidgetOrientation", 1);
  app.SetSettingDouble("Config", "WidgetSize", 1.0);
  CCmdUI pane;
  pane.m_nID = 35540;
  view->OnUpdateWidgetPane(&pane);
  EXPECT_STREQ(pane.m_strText.GetString(), "Widget is Off  [F6]");

  // A step down leaves a hidden widget hidden at its size; a step up shows it.
  view->OnMouseWheel(MK_CONTROL, -120, CPoint(0, 0));
  EXPECT_EQ(app.GetSettingInt("Config", "WidgetVisible", 0), 0);
  EXPECT_DOUBLE_EQ(app.GetSettingDouble("Config", "WidgetSize", 0), 1.0);
  view->OnMouseWheel(MK_CONTROL, 120, CPoint(0, 0));
  EXPECT_EQ(app.GetSettingInt("Config", "WidgetVisible", 0), 1);
  view->OnUpdateWidgetPane(&pane);
  EXPECT_STREQ(pane.m_strText.GetString(), "Widget: Parent [Ctrl F6]");
  // The step that showed the widget left its size at 1.0; this one is the first to enlarge it.
  view->OnMouseWheel(MK_CONTROL, 120, CPoint(0, 0));
  EXPECT_NEAR(app.GetSettingDouble("Config", "WidgetSize", 0), 1.1, 1e-9);
  // Far more steps than the way down needs, to show that the size stops at 0.1.
  for (int i = 0; i < 80; ++i) view->OnMouseWheel(MK_CONTROL, -120, CPoint(0, 0));
  EXPECT_NEAR(app.GetSettingDouble("Config", "WidgetSize", 0), 0.1, 1e-9);

  view->m_cursorWorld[1] = -1.25;
  CCmdUI axis;
  axis.m_nID = 61192;
  view->OnUpdateAxisPane(&axis);
  EXPECT_STREQ(axis.m_strText.GetString(), "Y= -1.250");
  app.SetSettingInt("Config", "WidgetVisible", 0);
  app.SetSettingDouble("Config", "WidgetSize", 1.0);
}
