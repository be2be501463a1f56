// The cross-section editor's curve work, driven through its commands and
// the mouse: inserting, appending and moving points (with point and grid
// snapping), closing, turning and reversing, the extents, and the three
// display commands of a 3-D view.
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "studio/modelling/edit_curve.h"
#include "studio/scene/cross_section.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/numeric.h"
#include "view_fixture.h"

namespace {

class SectionEditorTest : public ViewTest {
 protected:
  // An editor 200 x 200 pixels, 100 pixels a unit, the origin in the middle.
  CVrmlView* Editor(std::vector<std::pair<double, double>> points) {
    CVrmlView* view = MakeView(200, 200);
    view->m_nViewKind = kViewKindCrossSection;
    view->m_bOrthographic = 1;
    view->m_dPixelsPerUnit = 100;
    view->m_viewMatrix[9] = 1.0;
    view->m_viewMatrix[10] = -1.0;
    view->m_pCrossSection = new CCurvePointArray;
    for (auto [x, y] : points) view->m_pCrossSection->Add(x, y);
    return view;
  }
  static void Click(CVrmlView* view, double x, double y, UINT flags = 0) {
    const CPoint p = view->WorldToScreenPoint(x, y, 0);
    view->OnLButtonDown(MK_LBUTTON | flags, p);
    view->OnLButtonUp(flags, p);
  }
  static std::pair<double, double> At(CVrmlView* view, int i) {
    return {view->m_pCrossSection->m_x[i], view->m_pCrossSection->m_y[i]};
  }
};

void ExpectPoint(std::pair<double, double> got, double x, double y, double tolerance, const char* what) {
  EXPECT_NEAR(got.first, x, tolerance) << what;
  EXPECT_NEAR(got.second, y, tolerance) << what;
}

}  // namespace

TEST_F(SectionEditorTest, InsertionsGoAfterTheNearestPointByTheSideOfTheClickAndAddAtEndToTheNearerEnd) {
  CVrmlView* view = Editor({{0, 0}, {0.5, 0}, {1, 0}, {1.5, 0}});
  // Past the middle of the segment from point 2 to point 3, towards 3.
  view->m_pCrossSection->m_nPointMode = 1;
  Click(view, 1.35, 0.05);
  ASSERT_EQ(view->m_pCrossSection->GetCount(), 5);
  ExpectPoint(At(view, 3), 1.35, 0.05, 0.011, "inserted");
  ExpectPoint(At(view, 4), 1.5, 0, 1e-9, "last");
  // Add at End nearer the first point puts the point in front.
  view->m_pCrossSection->m_nPointMode = 2;
  Click(view, -0.4, 0);
  ExpectPoint(At(view, 0), -0.4, 0, 0.011, "front");
  Click(view, 1.9, 0);
  ExpectPoint(At(view, 6), 1.9, 0, 0.011, "end");
  // A locked curve keeps its point count.
  view->m_pCrossSection->m_bLocked = 1;
  Click(view, 0.7, 0.1);
  EXPECT_EQ(view->m_pCrossSection->GetCount(), 7);
}

TEST_F(SectionEditorTest, AMovedPointSnapsOntoANearNonNeighbourUnlessCtrlAndTheGridWins) {
  struct Case {
    const char* what;
    UINT flags;
    int snap;
    double x, y;
  } cases[] = {
      {"point snap", 0, 0, 0.5, 0.5},             // 8.5 pixels from point 2
      {"Ctrl", MK_CONTROL, 0, 0.56, 0.56},
      {"grid", 0, 1, 0.6, 0.6},                   // spacing 0.3
  };
  for (const Case& c : cases) {
    CVrmlView* view = Editor({{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}});
    view->m_grid.m_bSnapToGrid = c.snap;
    view->m_grid.m_dSpacing = 0.3;
    view->m_pCrossSection->m_nPointMode = 4;
    const CPoint press = view->WorldToScreenPoint(-0.5, -0.5, 0);
    const CPoint release = view->WorldToScreenPoint(0.56, 0.56, 0);
    view->OnLButtonDown(MK_LBUTTON | c.flags, press);
    view->OnMouseMove(MK_LBUTTON | c.flags, CPoint((press.x + release.x) / 2, (press.y + release.y) / 2));
    view->OnMouseMove(MK_LBUTTON | c.flags, release);
    view->OnLButtonUp(c.flags, release);
    ExpectPoint(At(view, 0), c.x, c.y, 0.011, c.what);
    EXPECT_EQ(view->m_pCrossSection->GetCount(), 4) << c.what;
  }
}

TEST_F(SectionEditorTest, CloseRotateReverseAndTheExtents) {
  std::vector<std::string> boxes;
  auto previous = AfxSetMessageBoxHandler([&](LPCTSTR text, UINT, UINT) {
    boxes.push_back(text);
    return IDOK;
  });
  CVrmlView* view = Editor({{1, 2}, {3, 0}, {0, 0}});
  view->OnSectionClose();
  ASSERT_EQ(view->m_pCrossSection->GetCount(), 4);
  ExpectPoint(At(view, 3), 1, 2, 1e-12, "closed");
  view->OnSectionClose();
  EXPECT_EQ(view->m_pCrossSection->GetCount(), 4);
  EXPECT_EQ(boxes, std::vector<std::string>{"SORRY, Can not Close"});
  AfxSetMessageBoxHandler(previous);

  view->OnSectionRotate90();
  view->OnSectionRotate90();
  ExpectPoint(At(view, 0), -1, -2, 1e-12, "half turn");

  // Mirror/Scale/Rot: offset, mirror, turn, then the scales.
  CVrmlView* moved = Editor({{1, 0}, {0, 1}});
  moved->ApplyCrossSectionTransform(1, 0, true, false, 90, 1, 0.5, 2);
  ExpectPoint(At(moved, 0), 0, -2, 1e-9, "mirrored, turned, scaled");
  ExpectPoint(At(moved, 1), -2, -1, 1e-9, "second");

  CVrmlView* five = Editor({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
  five->OnSectionReverse();
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(five->m_pCrossSection->m_x[i], 4 - i);

  // Extents: 0.3 x (dx + dy) margins, -2..2 below two points.
  CVrmlView* two = Editor({{0, 0}, {2, 1}});
  two->ComputeSectionExtents();
  EXPECT_NEAR(two->m_extentMin[0], -0.9, 1e-12);
  EXPECT_NEAR(two->m_extentMin[1], -0.9, 1e-12);
  EXPECT_NEAR(two->m_extentMax[0], 2.9, 1e-12);
  EXPECT_NEAR(two->m_extentMax[1], 1.9, 1e-12);
  CVrmlView* one = Editor({{5, 5}});
  one->ComputeSectionExtents();
  EXPECT_EQ(one->m_extentMin[0], -2);
  EXPECT_EQ(one->m_extentMax[1], 2);
  // A flat section normalised to unit height is left as it is.
  CVrmlView* flat = Editor({{0, 1}, {2, 1}, {4, 1}});
  flat->NormalizeSection(0);
  EXPECT_DOUBLE_EQ(flat->m_pCrossSection->m_x[2], 4);
  flat->NormalizeSection(1);
  EXPECT_DOUBLE_EQ(flat->m_pCrossSection->m_x[2], 1);
  EXPECT_DOUBLE_EQ(flat->m_pCrossSection->m_y[0], 0.25);
}

TEST_F(SectionEditorTest, TheDisplayCommandsToggleAndAreOnlyForA3DView) {
  CVrmlView* view = MakeView(64, 48);
  CCmdUI ui;
  view->m_bOrthographic = 0;
  view->OnTogglePerspective();
  EXPECT_EQ(view->m_bOrthographic, 1);
  view->OnUpdateTogglePerspective(&ui);
  EXPECT_TRUE(ui.m_bEnabled);
  EXPECT_EQ(ui.m_nCheck, 0);
  view->OnToggleWireframe();
  view->OnUpdateToggleWireframe(&ui);
  EXPECT_EQ(view->m_bWireframe, 1);
  EXPECT_EQ(ui.m_nCheck, 1);
  view->OnUpdateRemoveViewpointBinding(&ui);
  EXPECT_FALSE(ui.m_bEnabled);

  CVrmlView* editor = Editor({{0, 0}});
  CCmdUI other;
  editor->OnUpdateTogglePerspective(&other);
  EXPECT_FALSE(other.m_bEnabled);
  editor->OnUpdateToggleWireframe(&other);
  EXPECT_FALSE(other.m_bEnabled);
}

TEST_F(SectionEditorTest, ApplyWritesTheCurveIntoTheExtrusion) {
  auto* extrusion = new CExtrusion;
  auto* shape = new CShape(extrusion, nullptr);
  double matrix[12];
  SetIdentityMatrix(matrix);
  auto* carrier = new CGroup(matrix, Ground(), shape);
  CVrmlView* view = Editor({{0, 0}, {1, 0}, {1, 1}, {0, 0.5}});
  view->m_pCrossSection->m_pOwner = carrier;
  CCmdUI ui;
  ui.m_nID = 32794;
  view->OnUpdateSectionCommand(&ui);
  EXPECT_TRUE(ui.m_bEnabled);
  view->OnSectionApply();
  const C2DData* section = extrusion->GetCrossSection();
  ASSERT_EQ(section->m_pointCount, 4);
  // The section is kept counter-clockwise; its points are the curve's.
  double sum = 0;
  for (int i = 0; i < 4; ++i) sum += section->GetX(i) + 10 * section->GetY(i);
  EXPECT_NEAR(sum, 0 + 1 + 11 + 5, 1e-9);
  // The Shape is current only while the curve goes in: the node that was
  // current before is current again.
  EXPECT_EQ(doc_.m_pCurrentNode, nullptr);
  EXPECT_TRUE(doc_.IsModified());

  // In a 3-D view the editor's commands are greyed.
  CCmdUI other;
  other.m_nID = 32794;
  MakeView(64, 48)->OnUpdateSectionCommand(&other);
  EXPECT_FALSE(other.m_bEnabled);
}
