// A subdivided face set draws its refinement: the icosahedron's new points
// bulge outwards, so its silhouette grows; the fixture's conversion and
// explosion items build what the commands would.
#include "scene_fixture_items.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "view_fixture.h"

namespace {

class SubdividedDrawing : public ViewTest {
 protected:
  void Build(const std::vector<std::string>& items) {
    std::string error;
    ASSERT_TRUE(AddFixtureItems(&doc_, items, &error)) << error;
  }
  std::vector<CShape*> Shapes() {
    CObList list(10);
    doc_.CollectNodesOfKind(kNodeShape, list, Ground());
    std::vector<CShape*> shapes;
    for (POSITION pos = list.GetHeadPosition(); pos;) shapes.push_back(static_cast<CShape*>(list.GetNext(pos)));
    return shapes;
  }
  // The pixels of the frame that are not the black background.
  static int Covered(CVrmlView* view) {
    auto frame = Frame(view);
    int covered = 0;
    for (int y = 0; y < view->m_nClientHeight; ++y)
      for (int x = 0; x < view->m_nClientWidth; ++x) {
        const unsigned char* p = Pixel(frame, view, x, y);
        covered += p[0] > 8 || p[1] > 8 || p[2] > 8;
      }
    return covered;
  }
};

TEST_F(SubdividedDrawing, TheRefinedIcosahedronCoversMoreThanTheUnrefinedOne) {
  Build({"color=1,1,1", "icosa=1"});
  CVrmlView* view = MakeView(96, 96);
  view->m_bOrthographic = 1;
  view->m_bShowGroundAxis = 0;
  view->m_backgroundColour[0] = view->m_backgroundColour[1] = view->m_backgroundColour[2] = 0;
  view->SetFrontView();
  view->ZoomToFit(nullptr);
  auto draw = [&] {
    view->AcquireDC();
    view->DrawScene(nullptr, 0);
    view->ReleaseGLDC();
    return Covered(view);
  };
  const int plain = draw();
  ASSERT_GT(plain, 0);
  CShape* shape = Shapes().at(0);
  auto* faces = static_cast<CFaces*>(shape->m_pGeometry);
  faces->SetSubdivision(2, 0.0);
  faces->m_meshStale = 1;
  shape->InvalidateCaches();
  const int refined = draw();
  EXPECT_GT(refined, plain);
  EXPECT_EQ(faces->m_vertexArrays.m_vertexCount, 162);
  EXPECT_EQ(faces->m_pointCount, 12);
}

TEST_F(SubdividedDrawing, FixtureItemsConvertAndExplodeTheLastShape) {
  Build({"subdivide=1,0.05", "icosa=2", "convert", "subdivide=0", "cube=2", "explode", "box=1,1,1", "convert"});
  std::vector<CShape*> shapes = Shapes();
  // The baked icosahedron, the cube's six faces and the converted box.
  ASSERT_EQ(shapes.size(), 8u);
  for (CShape* shape : shapes) ASSERT_EQ(shape->m_pGeometry->m_nNodeKind, kNodeFaces);
  auto* ball = static_cast<CFaces*>(shapes[0]->m_pGeometry);
  EXPECT_EQ(ball->m_pointCount, 42);
  EXPECT_EQ(ball->m_subdivisionLevel, 0);
  for (int i = 1; i < 7; ++i) EXPECT_EQ(static_cast<CFaces*>(shapes[i]->m_pGeometry)->m_pointCount, 4);
  std::string error;
  EXPECT_FALSE(AddFixtureItems(&doc_, {"explode"}, &error));
}

}  // namespace
