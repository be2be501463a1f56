// The texture-coordinate editor window: the mapping between pixels and
// texture coordinates, the range operations, the painted cells, and the
// gestures handed to a (pretended) mesh editor.
#include <vector>

#include "studio/document/document_panels.h"
#include "studio/document/tex_coord_editor_data.h"
#include "studio/document/tool_mode.h"
#include "studio/scene/rgb_image.h"
#include "studio/view/tex_coord_editor.h"
#include "view_fixture.h"

namespace {

class TexCoordEditorTest : public ViewTest {
 protected:
  void TearDown() override {
    // The pretended mesh editor is no object the closing view can reach.
    if (record_) record_->m_pMeshProcessor = nullptr;
    GetTexCoordMeshCalls() = TexCoordMeshCalls{};
    ViewTest::TearDown();
  }
  // A kind-3 view of the size on a 2 x 2 image (upright: red, green over
  // blue, white), showing the range.
  CVrmlView* OpenEditor(int width, int height, double u0, double v0, double u1, double v1) {
    image_.m_nWidth = image_.m_nHeight = 2;
    image_.m_nComponents = 3;
    // Bottom row first.
    static const BYTE pixels[12] = {0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0};
    image_.m_pData = new BYTE[12];
    std::copy(pixels, pixels + 12, image_.m_pData);
    record_ = new CTexCoordEditorData(&doc_, &image_, nullptr, 1, 0);
    CVrmlView* view = MakeView(width, height);
    view->SetupTexCoordEditorView(record_);
    record_->m_range[0] = u0;
    record_->m_range[1] = v0;
    record_->m_range[2] = u1;
    record_->m_range[3] = v1;
    record_->UpdateRangeSize();
    view->OnDraw(nullptr);
    return view;
  }
  void Drag(CVrmlView* view, CPoint from, CPoint to, UINT flags = 0) {
    view->OnLButtonDown(MK_LBUTTON | flags, from);
    view->OnMouseMove(MK_LBUTTON | flags, to);
    view->OnLButtonUp(flags, to);
  }
  RGBImageRec image_;
  CTexCoordEditorData* record_ = nullptr;
};

TEST_F(TexCoordEditorTest, PixelsAndTextureCoordinatesMapBothWaysWithVUpwards) {
  CVrmlView* view = OpenEditor(200, 100, -1, 0, 1, 2);
  ASSERT_EQ(view->TexCoordEditor(), record_);
  EXPECT_EQ(record_->m_clientRect.right, 200);
  EXPECT_EQ(record_->m_clientRect.bottom, 100);
  EXPECT_EQ(record_->TexToPixel(-1, 0), CPoint(0, 100));
  EXPECT_EQ(record_->TexToPixel(1, 2), CPoint(200, 0));
  const double centre[2] = {0, 1};
  EXPECT_EQ(record_->TexToPixel(centre), CPoint(100, 50));
  double t[2];
  record_->PixelToTex(0, 0, t);
  EXPECT_DOUBLE_EQ(t[0], -1);
  EXPECT_DOUBLE_EQ(t[1], 2);
  record_->PixelToTex(50, 75, t);
  EXPECT_DOUBLE_EQ(t[0], -0.5);
  EXPECT_DOUBLE_EQ(t[1], 0.5);
}

TEST_F(TexCoordEditorTest, RangeOperationsPanZoomAndRefuseEmptyRectangles) {
  OpenEditor(100, 100, 0, 0, 1, 2);
  record_->PanRange(0, 0.2);
  EXPECT_DOUBLE_EQ(record_->m_range[0], 0.2);
  EXPECT_DOUBLE_EQ(record_->m_range[2], 1.2);
  record_->PanRange(1, -0.1);
  EXPECT_DOUBLE_EQ(record_->m_range[1], -0.2);
  EXPECT_DOUBLE_EQ(record_->m_range[3], 1.8);
  record_->ZoomRange(0.5);  // about the centre (0.7, 0.8)
  EXPECT_DOUBLE_EQ(record_->m_range[0], 0.45);
  EXPECT_DOUBLE_EQ(record_->m_range[2], 0.95);
  EXPECT_DOUBLE_EQ(record_->m_range[1], 0.3);
  EXPECT_DOUBLE_EQ(record_->m_range[3], 1.3);
  EXPECT_DOUBLE_EQ(record_->m_range[4], 0.5);
  EXPECT_DOUBLE_EQ(record_->m_range[5], 1.0);
  const std::vector<double> before(record_->m_range, record_->m_range + 6);
  record_->SaveRange();
  record_->DragRange(5, 5, 0, 100);  // no window size: nothing
  record_->ZoomToPixelRect(CPoint(10, 40), CPoint(90, 40));  // one row
  record_->ZoomToPixelRect(CPoint(30, 10), CPoint(30, 90));  // one column
  EXPECT_EQ(std::vector<double>(record_->m_range, record_->m_range + 6), before);
  // A drag downwards shows larger v: the image follows the mouse.
  record_->DragRange(10, 20, 100, 100);
  EXPECT_DOUBLE_EQ(record_->m_range[0], 0.45 - 0.05);
  EXPECT_DOUBLE_EQ(record_->m_range[1], 0.3 + 0.2);
}

TEST_F(TexCoordEditorTest, ARangeOverTwoUnitsShowsNineCellsCutAtWholeUnits) {
  // 90 pixels for 2 units: the cells' edges at 22.5, 67.5; each image
  // quarter is 22.5 pixels wide.
  CVrmlView* view = OpenEditor(90, 90, -0.5, -0.5, 1.5, 1.5);
  const std::vector<unsigned char> frame = Frame(view);
  auto colour = [&](int x, int y) {
    const unsigned char* p = Pixel(frame, view, x, y);
    return RGB(p[0], p[1], p[2]);
  };
  const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255), white = RGB(255, 255, 255);
  // Row by row from the top: v 1.5..1 shows the image's lower half, v 1..0
  // the whole image, v 0..-0.5 its upper half; u likewise.
  const COLORREF expected[4][4] = {
      {white, blue, white, blue}, {green, red, green, red}, {white, blue, white, blue}, {green, red, green, red}};
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      EXPECT_EQ(colour(11 + 22 * column, 11 + 22 * row), expected[row][column]) << row << "," << column;
}

TEST_F(TexCoordEditorTest, GesturesReachTheMeshEditorWithTextureSpaceOffsets) {
  CVrmlView* view = OpenEditor(400, 200, 0, 0, 2, 1);
  auto* processor = reinterpret_cast<CMeshProcessor*>(0x1);
  record_->m_pMeshProcessor = processor;
  struct Step {
    double du, dv;
    bool begin, end;
  };
  std::vector<Step> drags;
  std::vector<UINT> picks;
  std::vector<double> mapped;
  int mapping = 0;
  TexCoordMeshCalls& calls = GetTexCoordMeshCalls();
  calls.dragTexCoords = [&](CMeshProcessor*, const double* o, bool b, bool e) { drags.push_back({o[0], o[1], b, e}); };
  calls.pickTexVertex = [&](CMeshProcessor*, const double*, UINT flags) { picks.push_back(flags); };
  calls.editedShape = [this](CMeshProcessor*) -> CNode__* { return Ground(); };
  calls.mappingCode = [&](CMeshProcessor*) { return mapping; };
  calls.setMappingPixel = [&](CMeshProcessor*, double u, double v) { mapped = {u, v}; };

  // A 7-pixel drag to the right: 7 x u size / width in u, nothing in v.
  Drag(view, CPoint(100, 100), CPoint(107, 100));
  ASSERT_EQ(drags.size(), 2u);
  EXPECT_TRUE(drags[0].begin);
  EXPECT_FALSE(drags[0].end);
  EXPECT_TRUE(drags[1].end);
  EXPECT_DOUBLE_EQ(drags[1].du, 7 * 2.0 / 400);
  EXPECT_DOUBLE_EQ(drags[1].dv, 0);
  EXPECT_TRUE(picks.empty());
  // A click selects; Ctrl reaches the mesh editor to keep the selection.
  Drag(view, CPoint(50, 50), CPoint(52, 51), MK_CONTROL);
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_TRUE(picks[0] & MK_CONTROL);
  // The area tool's click maps a pixel only in pixel-to-vertex mapping.
  record_->m_bAreaTool = 1;
  Drag(view, CPoint(100, 50), CPoint(100, 50));
  EXPECT_TRUE(mapped.empty());
  mapping = -3;
  Drag(view, CPoint(100, 50), CPoint(100, 50));
  ASSERT_EQ(mapped.size(), 2u);
  EXPECT_DOUBLE_EQ(mapped[0], 0.5);
  EXPECT_DOUBLE_EQ(mapped[1], 0.75);
  // Updates with bit 0x80000 leave the window as it is.
  doc_.m_bBoundsDirty = 0;
  view->RedrawTexCoordEditor(0x80000 | 0x12);
  EXPECT_EQ(doc_.m_bBoundsDirty, 0);
  view->RedrawTexCoordEditor(0x12);
  EXPECT_EQ(doc_.m_bBoundsDirty, 1);
}

TEST_F(TexCoordEditorTest, PanAndZoomCommandsActOnTheRange) {
  CVrmlView* view = OpenEditor(100, 100, 0, 0, 1, 1);
  view->OnPanRight();
  EXPECT_DOUBLE_EQ(record_->m_range[0], 0.2);
  view->OnPanDown();
  EXPECT_DOUBLE_EQ(record_->m_range[1], -0.2);
  view->OnZoomOut();
  EXPECT_DOUBLE_EQ(record_->m_range[4], 2.0);
  view->OnZoomIn();
  EXPECT_DOUBLE_EQ(record_->m_range[4], 1.0);
  view->OnMouseWheel(MK_CONTROL, 120, CPoint(0, 0));
  EXPECT_DOUBLE_EQ(record_->m_range[0], 0.3);
  // A pan drag of the tool mode moves the range from the press.
  doc_.SetToolMode(32, false);
  Drag(view, CPoint(50, 50), CPoint(60, 50));
  EXPECT_DOUBLE_EQ(record_->m_range[0], 0.2);
}

TEST_F(TexCoordEditorTest, TheStatusTextFollowsTheToolAndTheDrag) {
  CVrmlView* view = OpenEditor(100, 100, 0, 0, 1, 1);
  struct Panels : CDocumentPanels {
    void ShowStatusText(const CString& text) override { status = text; }
    CString status;
  } panels;
  doc_.m_pPanels = &panels;
  record_->m_pMeshProcessor = reinterpret_cast<CMeshProcessor*>(0x1);
  int mapping = 0;
  GetTexCoordMeshCalls().mappingCode = [&](CMeshProcessor*) { return mapping; };
  struct Case {
    int areaTool, mappingCode;
    bool dragging;
    const char* text;
  };
  const Case cases[] = {
      {1, -3, false, "Click on Pixel to Map Pixel To Vertex"},
      {1, -3, true, "Click on Pixel to Map Pixel To Vertex"},
      {1, -2, true, "Drag to opposite corner to define Texture area ( Sets Local Texture Transform )"},
      {1, -2, false, "Click on the bottom left corner to define texture area.  Then drag to opposite corner"},
      {0, -3, true, "Drag to modify Texture Coordinate(s)"},
      {0, 0, false, "Click to select Texture Vertex.  Click and Drag to modify Texture Coordinate(s)"}};
  for (const Case& c : cases) {
    record_->m_bAreaTool = c.areaTool;
    mapping = c.mappingCode;
    view->ShowEditorStatus(0, 0, c.dragging);
    EXPECT_STREQ(panels.status.GetString(), c.text);
  }
  doc_.m_pPanels = nullptr;
}

}  // namespace
