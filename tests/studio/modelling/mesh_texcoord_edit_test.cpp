// Texture-coordinate editing: picking a shared coordinate, dragging entries
// under a texture transform, the U and V fields, the entries' corners and
// the editor window's extent and overlay (drawn into an off-screen picture).
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/gdi.h"
#include "tests/studio/modelling/mesh_editor_support.h"

namespace {

// Two fans of two triangles, about point 0 and point 4, whose centres share
// the texture coordinate (0.5, 0.5).
CFaces* MakeTwoFans() {
  return MakeFaceSet({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 5, 0, 0, 6, 0, 0, 6, 1, 0, 5, 1, 0},
                     {0, 1, 2, -1, 0, 2, 3, -1, 4, 5, 6, -1, 4, 6, 7, -1},
                     {0.5, 0.5, 1, 0, 1, 1, 0, 1, 0.9, 0.1, 0.8, 0.8, 0.1, 0.9},
                     {0, 1, 2, -1, 0, 2, 3, -1, 0, 4, 5, -1, 0, 5, 6, -1});
}

class GenerationPage : public ScriptedPage {
 public:
  void GetGenerationTransform(double* values) override {
    for (int k = 0; k < 7; ++k) values[k] = transform[k];
  }
  double transform[7] = {0, 0, 0, 1, 1, 0, 0};
};

}  // namespace

class MeshTexCoordTest : public MeshEditorTest {
 protected:
  CTextureTransform* Transform() { return shape_->GetShapeTextureTransform(); }
  std::vector<CTextSel*> Entries() {
    std::vector<CTextSel*> out;
    for (POSITION pos = processor_->m_texSelection.GetHeadPosition(); pos;)
      out.push_back(static_cast<CTextSel*>(processor_->m_texSelection.GetNext(pos)));
    return out;
  }
};

TEST_F(MeshTexCoordTest, PickingASharedCoordinateSelectsEveryCornerOnEveryPoint) {
  Open(MakeTwoFans());
  const double p[2] = {0.52, 0.47};
  processor_->PickTexCoord(p, 0);
  EXPECT_EQ(SelectedSources(), (std::vector<int>{0, 4}));
  auto entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  for (CTextSel* e : entries) {
    EXPECT_EQ(e->m_corners.GetCount(), 2);
    EXPECT_EQ(e->m_current[0], 0.5);
    EXPECT_EQ(e->m_current[1], 0.5);
  }
  // Removing an entry's corners one by one deletes it with the last.
  CBoolDirEdge* first = static_cast<CBoolDirEdge*>(entries[0]->m_corners.GetHead());
  CBoolDirEdge* second = static_cast<CBoolDirEdge*>(entries[0]->m_corners.GetTail());
  CBoolPoint* point = entries[0]->m_point;
  processor_->AddTexSelCorner(point, first, entries[0]->m_current, 1);
  EXPECT_EQ(processor_->m_texSelection.GetCount(), 2);
  processor_->AddTexSelCorner(point, second, entries[0]->m_current, 1);
  EXPECT_EQ(processor_->m_texSelection.GetCount(), 1);
  EXPECT_EQ(processor_->FindTexSel(point, nullptr), nullptr);
}

TEST_F(MeshTexCoordTest, DraggingMovesEveryEntryByTheSameTextureSpaceOffsetUnderTheTransform) {
  Open(MakeTwoFans());
  Transform()->SetValues(2, 0.5, 0.7, 0.1, 0.2, 0.3, -0.4);
  double t[6];
  ASSERT_TRUE(processor_->GetTextureMatrix(t));
  ASSERT_FALSE(IsIdentity2D(t));
  SelectSources({0, 1, 2});
  for (int s : {1, 2}) {
    const float uv[2] = {1.0f, s == 1 ? 0.0f : 1.0f};
    processor_->SelectTexCoordsAt(uv, t, Source(s), 0);
  }
  ASSERT_EQ(processor_->m_texSelection.GetCount(), 2);
  std::vector<std::array<double, 2>> start;
  for (CTextSel* e : Entries()) {
    auto* c = static_cast<CBoolDirEdge*>(e->m_corners.GetHead());
    const float uv[2] = {c->m_u, c->m_v};
    double shown[2];
    TransformPoint2D(t, uv, shown);
    start.push_back({shown[0], shown[1]});
  }
  const auto steps = doc_.m_pUndoList->GetCount();
  const double half[2] = {0.05, 0.1}, offset[2] = {0.1, 0.2};
  processor_->OnTexCoordDrag(half, 1, 0);
  processor_->OnTexCoordDrag(offset, 0, 1);  // measured from the start, not from the last event
  EXPECT_EQ(doc_.m_pUndoList->GetCount(), steps + 1);
  auto entries = Entries();
  for (size_t k = 0; k < entries.size(); ++k)
    for (POSITION pos = entries[k]->m_corners.GetHeadPosition(); pos;) {
      auto* c = static_cast<CBoolDirEdge*>(entries[k]->m_corners.GetNext(pos));
      const float uv[2] = {c->m_u, c->m_v};
      double shown[2];
      TransformPoint2D(t, uv, shown);
      EXPECT_NEAR(shown[0], start[k][0] + 0.1, 1e-6);
      EXPECT_NEAR(shown[1], start[k][1] + 0.2, 1e-6);
    }
  EXPECT_EQ(processor_->m_dragState, 0);
}

TEST_F(MeshTexCoordTest, TypingTheSameUValueRecordsNoUndoStep) {
  Open(MakeTwoFans());
  double t[6];
  ASSERT_TRUE(processor_->GetTextureMatrix(t));
  const float uv[2] = {1, 0};
  processor_->SelectTexCoordsAt(uv, t, nullptr, 1);
  ASSERT_EQ(processor_->m_texSelection.GetCount(), 1);
  const auto steps = doc_.m_pUndoList->GetCount();
  processor_->SetSelectedTexCoord(1 + 5e-8, 0);
  EXPECT_EQ(doc_.m_pUndoList->GetCount(), steps);
  processor_->SetSelectedTexCoord(0.75, 0.25);
  EXPECT_EQ(doc_.m_pUndoList->GetCount(), steps + 1);
  auto* c = static_cast<CBoolDirEdge*>(Entries()[0]->m_corners.GetHead());
  EXPECT_EQ(c->m_u, 0.75f);
  EXPECT_EQ(c->m_v, 0.25f);
}

TEST_F(MeshTexCoordTest, TheExtentCoversTheCoordinatesWithAMargin) {
  Open(MakeTwoFans());
  double r[4];
  ASSERT_TRUE(processor_->GetTexCoordExtent(r));
  // Corners span 0..1 both ways (the unit square too): 4 % outside.
  EXPECT_NEAR(r[0], -0.04, 1e-12);
  EXPECT_NEAR(r[1], -0.04, 1e-12);
  EXPECT_NEAR(r[2], 1.04, 1e-12);
  EXPECT_NEAR(r[3], 1.04, 1e-12);
}

TEST(MeshTexCoordOverlayTest, IdentityTransformsDrawOneSquareAndOtherwiseTheGreenAndRedOnes) {
  for (bool local : {false, true}) {
    SCOPED_TRACE(local);
    CVrmlDoc doc;
    doc.BuildDefaultScene();
    auto* faces = MakeTwoFans();
    auto* appearance = new CAppearance(static_cast<CMaterial*>(doc.GetMaterialAt(0)));
    appearance->m_TextureTransforms.AddTail(new CTextureTransform);
    auto* shape = new CShape(faces, appearance);
    double identity[12];
    SetIdentityMatrix(identity);
    new CGroup(identity, doc.GetGroundGroup(), shape);
    GenerationPage page;
    page.generation = 1;
    if (local) page.transform[3] = page.transform[4] = 0.5;  // L scales by one half
    CMeshProcessor processor(&doc);
    processor.LoadForEditing(faces, &page, 0);
    // Texture space (0..1) onto pixels 10..90, v upwards.
    processor.m_projector = [](const double* p, double* px) {
      px[0] = 10 + 80 * p[0];
      px[1] = 90 - 80 * p[1];
      return true;
    };
    CBitmap picture;
    ASSERT_TRUE(picture.CreateBitmap(100, 100));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&picture);
    dc.FillSolidRect(0, 0, 100, 100, RGB(255, 255, 255));
    processor.DrawTexCoordOverlay(&dc, 0);
    int black = 0, green = 0, red = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) {
        const COLORREF c = dc.GetPixel(x, y);
        black += c == RGB(0, 0, 0);
        green += c == RGB(0, 255, 0);
        red += c == RGB(255, 0, 0);
      }
    // The square mapped by T x L is drawn with the DC's pen: the whole unit
    // square, or with L its lower left quarter.
    EXPECT_EQ(dc.GetPixel(local ? 50 : 90, local ? 70 : 50), RGB(0, 0, 0));
    if (!local) {
      EXPECT_EQ(green + red, 0);
    } else {
      // The green unit square, then the red one of T (the identity here) over it.
      EXPECT_EQ(dc.GetPixel(90, 50), RGB(255, 0, 0));
      EXPECT_EQ(dc.GetPixel(10, 30), RGB(255, 0, 0));
    }
    EXPECT_GT(black, 0);
    faces->m_meshProcessor = nullptr;
  }
}
