// Picking in the 3-D view: the scene drawn once more in selection mode
// around a pixel gives the node under it.
#include "studio/scene/appearance.h"
#include "studio/scene/numeric.h"
#include "studio/view/pick_filter.h"
#include "view_fixture.h"

namespace {

class ViewPickTest : public ViewTest {
 protected:
  // A shape with a box of edge 1 and an appearance, carried by a Transform
  // at the point, as the studio places the shapes it makes.
  CShape* AddCarriedBox(double x, double y, double z) {
    auto* shape = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance());
    double matrix[12];
    SetIdentityMatrix(matrix);
    matrix[9] = x;
    matrix[10] = y;
    matrix[11] = z;
    new CGroup(matrix, Ground(), shape);
    return shape;
  }
  // The same, carried inside a Layer3D of the layer type under the ground.
  CShape* AddLayeredBox(int layerType, double z) {
    auto* layer = new CGroup();
    layer->m_nSubtype = kGroupLayer3D;
    layer->Extra().m_nLayerType = layerType;
    Ground()->AddChild(layer);
    auto* shape = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance());
    double matrix[12];
    SetIdentityMatrix(matrix);
    matrix[11] = z;
    new CGroup(matrix, layer, shape);
    return shape;
  }
  // An orthographic front view fitted to the scene, drawn once.
  CVrmlView* FittedView() {
    CVrmlView* view = MakeView(200, 150);
    view->m_bOrthographic = 1;
    view->OnZoomAll();
    view->AcquireDC();
    view->DrawScene(nullptr, 0);
    view->ReleaseGLDC();
    return view;
  }
  CNode__* PickAt(CVrmlView* view, CPoint p, int flags = 0) {
    CPickFilter filter;
    return view->PickNode(&filter, p.x, p.y, nullptr, flags);
  }
};

}  // namespace

TEST_F(ViewPickTest, TheShapeUnderThePixelIsFoundAndEmptyPixelsFindNothing) {
  CShape* left = AddCarriedBox(-1.5, 0, 0);
  CShape* right = AddCarriedBox(1.5, 0, 0);
  CVrmlView* view = FittedView();
  ASSERT_NE(view->m_hRC, nullptr);
  EXPECT_EQ(PickAt(view, view->WorldToScreenPoint(-1.5, 0, 0)), left);
  EXPECT_EQ(PickAt(view, view->WorldToScreenPoint(1.5, 0, 0)), right);
  // Between the boxes nothing is drawn.
  const CPoint gap = view->WorldToScreenPoint(0, 0, 0);
  EXPECT_EQ(PickAt(view, gap), nullptr);
  // The hit test looks at the whole window: something is drawn there.
  EXPECT_EQ(PickAt(view, gap, 2), reinterpret_cast<CNode__*>(doc_.m_pRootGroup));
  // The pick leaves the view drawing normally.
  EXPECT_EQ(view->m_nPickMode, 0);
}

TEST_F(ViewPickTest, AnEmptyWindowHasNoHit) {
  CVrmlView* view = FittedView();
  EXPECT_EQ(PickAt(view, CPoint(100, 75), 2), nullptr);
  EXPECT_EQ(PickAt(view, CPoint(100, 75)), nullptr);
}

TEST_F(ViewPickTest, TheNearerOfTwoShapesWinsWhicheverIsDrawnFirst) {
  for (bool nearFirst : {false, true}) {
    CShape* nearer = nullptr;
    if (nearFirst) nearer = AddCarriedBox(0, 0, 1);
    CShape* farther = AddCarriedBox(0, 0, -2);
    if (!nearFirst) nearer = AddCarriedBox(0, 0, 1);
    CVrmlView* view = FittedView();
    EXPECT_EQ(PickAt(view, view->WorldToScreenPoint(0, 0, 1)), nearer) << nearFirst;
    for (CShape* shape : {nearer, farther}) {
      CNode__* carrier = shape->GetParent();
      carrier->DetachFromParent();
      delete carrier;
    }
  }
}

TEST_F(ViewPickTest, AForegroundLayerWinsOverANearerShape) {
  CShape* front = AddLayeredBox(0, -2);
  AddCarriedBox(0, 0, 1);
  CVrmlView* view = FittedView();
  EXPECT_EQ(PickAt(view, view->WorldToScreenPoint(0, 0, 0)), front);
}

TEST_F(ViewPickTest, ABackgroundLayerLosesToAFartherShape) {
  AddLayeredBox(1, 1);
  CShape* ordinary = AddCarriedBox(0, 0, -2);
  CVrmlView* view = FittedView();
  EXPECT_EQ(PickAt(view, view->WorldToScreenPoint(0, 0, 0)), ordinary);
}

