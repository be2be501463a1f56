// ElevationGrid and TriangleSet are drawn through the face set built from
// their mesh: pictures drawn off screen cover exactly their geometry.
#include <GL/gl.h>

#include <cstring>

#include "studio/scene/appearance.h"
#include "studio/scene/mesh_geometry.h"
#include "view_fixture.h"

namespace {

class SubstituteTest : public ViewTest {
 protected:
  CShape* AddRedShape(CNode__* geometry) {
    const double red[3] = {1, 0, 0};
    const double clear = 0;
    CMaterial* material = doc_.AddPaletteMaterial(1, 0, 0, "red", FALSE);
    material->SetFields(nullptr, red, nullptr, nullptr, nullptr, &clear, nullptr, nullptr);
    auto* appearance = new CAppearance();
    appearance->m_pMaterial = material;
    auto* shape = new CShape(geometry, appearance);
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    new CGroup(identity, Ground(), shape);
    Changed(shape);
    return shape;
  }
  // What the field setters do to the Shape of a changed geometry: a new
  // display list and a new box.
  static void Changed(CNode__* shape) { static_cast<CShape*>(shape)->InvalidateCaches();
  }
  // A small grey box at the place, widening the fitted view.
  void AddMarker(double x, double y, double z) {
    auto* marker = new CShape(new CBox(0.1, 0.1, 0.1, nullptr), nullptr);
    const double place[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z};
    new CGroup(place, Ground(), marker);
  }
  CVrmlView* FittedView(bool top) {
    CVrmlView* view = MakeView(96, 96);
    view->m_bOrthographic = 1;
    view->m_bShowGroundAxis = 0;
    view->m_backgroundColour[0] = view->m_backgroundColour[1] = view->m_backgroundColour[2] = 0;
    if (top)
      view->SetTopView();
    else
      view->SetFrontView();
    view->ZoomToFit(nullptr);
    return view;
  }
  void DrawFrame(CVrmlView* view) {
    view->AcquireDC();
    view->FitOrthoView(0, nullptr, nullptr);
    view->DrawScene(nullptr, 0);
    view->ReleaseGLDC();
  }
  // Whether the world point shows red in the frame last drawn; points off
  // the picture fail the test.
  bool RedAt(CVrmlView* view, const std::vector<unsigned char>& frame, double x, double y, double z) {
    CPoint p = view->WorldToScreenPoint(x, y, z);
    EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x < view->m_nClientWidth && p.y < view->m_nClientHeight)
        << x << " " << y << " " << z;
    if (p.x < 0 || p.y < 0 || p.x >= view->m_nClientWidth || p.y >= view->m_nClientHeight) return false;
    const unsigned char* c = Pixel(frame, view, p.x, p.y);
    return c[0] > 100 && c[1] < 40 && c[2] < 40;
  }
};

CElevationGrid* MakeGrid(int nx, int nz, double spacing) {
  auto* grid = new CElevationGrid();
  grid->m_xDimension = nx;
  grid->m_zDimension = nz;
  grid->m_xSpacing = grid->m_zSpacing = spacing;
  grid->m_heightCount = nx * nz;
  grid->m_heights = new double[static_cast<std::size_t>(nx * nz)]();
  return grid;
}

}  // namespace

TEST_F(SubstituteTest, ElevationGridCoversItsGridSeenFromAbove) {
  // A 2 x 2 flat grid between (0, 0, 0) and (2, 0, 2), and a box beside it
  // so that the fitted view shows the ground around the grid.
  CElevationGrid* grid = MakeGrid(3, 3, 1.0);
  AddRedShape(grid);
  AddMarker(-1.5, 0, -1.5);
  CVrmlView* view = FittedView(true);
  DrawFrame(view);
  auto frame = Frame(view);
  for (double u : {0.15, 1.0, 1.85})
    for (double w : {0.15, 1.0, 1.85}) EXPECT_TRUE(RedAt(view, frame, u, 0, w)) << u << " " << w;
  EXPECT_FALSE(RedAt(view, frame, -0.4, 0, 1.0));
  EXPECT_FALSE(RedAt(view, frame, 1.0, 0, -0.4));
  ASSERT_NE(grid->m_drawSubstitute, nullptr);
  EXPECT_EQ(grid->m_drawSubstitute->GetParent(), grid->GetParent());

  // Unchanged it is kept; a changed height rebuilds it.
  CFaces* first = grid->m_drawSubstitute;
  DrawFrame(view);
  EXPECT_EQ(grid->m_drawSubstitute, first);
  grid->m_heights[4] = 0.5;
  Changed(grid->GetParent());
  DrawFrame(view);
  ASSERT_NE(grid->m_drawSubstitute, nullptr);
  bool raised = false;
  for (int i = 0; i < grid->m_drawSubstitute->m_pointCount; ++i)
    raised = raised || grid->m_drawSubstitute->m_points[3 * i + 1] == 0.5;
  EXPECT_TRUE(raised);
}

TEST_F(SubstituteTest, TriangleSetCoversItsTriangleOnly) {
  auto* set = new CTriSet(kTriSetTriangles, 0);
  set->m_pointCount = 3;
  set->m_points = new double[9]{0, 0, 0, 2, 0, 0, 0, 2, 0};
  AddRedShape(set);
  AddMarker(-0.5, -0.5, 0);
  AddMarker(2.5, 2.5, 0);
  CVrmlView* view = FittedView(false);
  DrawFrame(view);
  auto frame = Frame(view);
  EXPECT_TRUE(RedAt(view, frame, 0.3, 0.3, 0));
  EXPECT_TRUE(RedAt(view, frame, 1.5, 0.2, 0));
  EXPECT_TRUE(RedAt(view, frame, 0.2, 1.5, 0));
  EXPECT_FALSE(RedAt(view, frame, 1.6, 1.6, 0));
  EXPECT_FALSE(RedAt(view, frame, 1.2, 1.2, 0));
}

TEST_F(SubstituteTest, GridWithoutMeshIsNotRetriedUntilItChanges) {
  CElevationGrid* grid = MakeGrid(1, 3, 1.0);  // one column builds no mesh
  AddRedShape(grid);
  CVrmlView* view = FittedView(true);
  DrawFrame(view);
  EXPECT_EQ(grid->m_drawSubstitute, nullptr);
  EXPECT_EQ(grid->m_substituteFailed, 1);
  const auto key = grid->m_substituteKey;
  DrawFrame(view);
  EXPECT_EQ(grid->m_substituteKey, key);
  EXPECT_EQ(grid->m_drawSubstitute, nullptr);

  delete[] grid->m_heights;
  grid->m_xDimension = 2;
  grid->m_heightCount = 6;
  grid->m_heights = new double[6]();
  Changed(grid->GetParent());
  DrawFrame(view);
  EXPECT_NE(grid->m_drawSubstitute, nullptr);
  EXPECT_EQ(grid->m_substituteFailed, 0);
}
