// The mesh editor in an off-screen 3-D view: the view's mesh pick names the
// triangle under the cursor, and the processor's hit test and rectangle
// selection project through the view.
#include "../view/view_core/view_fixture.h"
#include "mesh_editor_support.h"
#include "studio/view/draw_gl.h"

namespace {

class SheetPanels : public MeshPanels {
 public:
  CNode__* SheetMeshEditNode() override { return shape; }
  bool HasPropertySheet() override { return true; }
  CNode__* shape = nullptr;
};

class MeshViewTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    doc_.m_pPanels = &panels_;
    faces_ = MakeGrid();
    shape_ = new CShape(faces_, new CAppearance());
    Ground()->AddChild(shape_);
    panels_.shape = shape_;
    processor_ = new CMeshProcessor(&doc_);
    faces_->m_meshProcessor = processor_;
    processor_->LoadForEditing(faces_, &page_, 0);
  }
  void TearDown() override {
    faces_->m_meshProcessor = nullptr;
    delete processor_;
    doc_.m_pPanels = nullptr;
    ViewTest::TearDown();
  }
  CVrmlView* FittedView() {
    CVrmlView* view = MakeView(200, 200);
    view->m_bOrthographic = 1;
    view->OnZoomAll();
    view->AcquireDC();
    view->DrawScene(nullptr, 0);
    view->ReleaseGLDC();
    return view;
  }
  CBoolPoint* Source(int index) {
    for (POSITION pos = processor_->m_points.GetHeadPosition(); pos;) {
      auto* p = static_cast<CBoolPoint*>(processor_->m_points.GetNext(pos));
      if (p->m_sourceIndex == index) return p;
    }
    return nullptr;
  }

  SheetPanels panels_;
  ScriptedPage page_;
  CFaces* faces_ = nullptr;
  CShape* shape_ = nullptr;
  CMeshProcessor* processor_ = nullptr;
};

}  // namespace

TEST_F(MeshViewTest, TheViewPicksTheTriangleAndTheProcessorItsElement) {
  CVrmlView* view = FittedView();
  ASSERT_NE(view->m_hRC, nullptr);
  // Each triangle is found at its centre.
  int found = 0;
  for (POSITION pos = processor_->m_faces1.GetHeadPosition(); pos;) {
    auto* face = static_cast<CBoolFace*>(processor_->m_faces1.GetNext(pos));
    double centre[3] = {0, 0, 0};
    for (POSITION c = face->m_dirEdges.GetHeadPosition(); c;)
      AddScaledVector(3, 1.0 / 3, centre, static_cast<CBoolDirEdge*>(face->m_dirEdges.GetNext(c))->StartPoint()->m_pos,
                      centre);
    const CPoint at = view->WorldToScreenPoint(centre[0], centre[1], centre[2]);
    CBoolPoint* record[3] = {nullptr, nullptr, nullptr};
    int element = -1;
    ASSERT_TRUE(view->PickMeshElement(at.x, at.y, record, &element));
    EXPECT_EQ(processor_->FindFaceByPickName(element), face);
    ++found;
  }
  EXPECT_EQ(found, 8);

  // Near a corner of the first triangle the hit test gives that corner.
  auto* first = static_cast<CBoolFace*>(processor_->m_faces1.GetHead());
  const CPoint corner = view->WorldToScreenPoint(1, 0, 0);
  CBoolPoint* record[3] = {nullptr, nullptr, nullptr};
  ASSERT_TRUE(first->PickElement(processor_, view, nullptr, corner.x - 2, corner.y + 2, record));
  EXPECT_EQ(record[0], Source(1));
  EXPECT_EQ(record[1], nullptr);

  // A rectangle over the lower row selects its three points, seen from the front.
  const CPoint a = view->WorldToScreenPoint(-0.1, -0.1, 0), b = view->WorldToScreenPoint(2.1, 0.1, 0);
  processor_->SelectInRectangle(a, b, 0, view, nullptr);
  EXPECT_EQ(processor_->m_selection.GetCount(), 3);
}
