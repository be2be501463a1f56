// The mesh edit page without its window: editing on and off through the
// option update, the generation transform's flips and turns, the mapping
// rows, the texture generation modes and the fall-off preview's picture.
#include <gtest/gtest.h>

#include "platform/mfc/msgbox.h"
#include "platform/ui/gdi.h"
#include "studio/modelling/ifs_edit_dlg.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/modelling/tex_coord_mapping.h"
#include "studio/scene/rgb_image.h"
#include "tests/studio/modelling/mesh_editor_support.h"

namespace {

// Drives the mesh edit page as its dialog would: a test sets the page's public fields, then calls
// the handler with the ID of the changed control. SetUp hangs a grid mesh in a default scene and
// hands it to the page. StartEditing gives the mesh its m_meshProcessor, which carries points,
// faces and selection until editing ends. The remaining tests cover the row list, the stored
// editor state and the fall-off preview, which is painted into a bitmap and checked by pixel.
class IfsEditPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc.BuildDefaultScene();
    doc.m_pPanels = &panels;
    faces = MakeGrid();
    auto* appearance = new CAppearance(static_cast<CMaterial*>(doc.GetMaterialAt(0)));
    shape = new CShape(faces, appearance);
    double identity[12];
    SetIdentityMatrix(identity);
    new CGroup(identity, doc.GetGroundGroup(), shape);
    page.SetNode(faces, &doc);
  }
  void TearDown() override {
    // Also runs after tests that never started editing or have already ended it, so StopEditing
    // has to tolerate a call with nothing to stop.
    page.StopEditing();
    // Members are destroyed in reverse order, panels before doc, so the document must not keep a
    // pointer to them into its own destructor.
    doc.m_pPanels = nullptr;
  }

  CVrmlDoc doc;
  MeshPanels panels;
  CFaces* faces = nullptr;
  CShape* shape = nullptr;
  CIFSEditDlg page;
};

}  // namespace

TEST_F(IfsEditPageTest, TurningEditMeshOffClearsTheToolsAndEndsTheEdit) {
  page.StartEditing();
  ASSERT_NE(faces->m_meshProcessor, nullptr);
  ASSERT_NE(page.GetEditedNode(), nullptr);
  EXPECT_EQ(faces->m_meshProcessor->m_pPage, &page);
  EXPECT_EQ(page.GetEditMode(), 1);
  page.m_bSphere = 1;
  page.m_nModifySphere = 1;
  // The handler reads the fields as they stand, so they are set first. The mode goes from 1 to 3
  // here, to 2 with the lock, and to 0 when editing ends.
  page.OnOptionChanged(1353);
  EXPECT_EQ(page.GetEditMode(), 3);
  // Lock On: Modify Sphere falls back to Modify Mesh.
  page.m_bLockOn = 1;
  page.OnOptionChanged(1361);
  EXPECT_EQ(page.m_nModifySphere, 0);
  EXPECT_EQ(page.GetEditMode(), 2);
  EXPECT_TRUE(faces->m_meshProcessor->m_sphereLocked);
  // Switched on just before editing is turned off, so that the zero sum at the end shows they were
  // cleared and not merely never set.
  page.m_bGeneration = 1;
  page.m_bTexCoordEditor = 1;
  page.m_bEditMesh = 0;
  page.OnOptionChanged(1351);
  EXPECT_EQ(faces->m_meshProcessor, nullptr);
  EXPECT_EQ(page.GetEditMode(), 0);
  EXPECT_EQ(page.GetDisplayFlags(), 0);
  EXPECT_EQ(page.m_bGeneration + page.m_bLockOn + page.m_bSphere + page.m_bTexCoordEditor, 0);
}

TEST_F(IfsEditPageTest, FlipsAndTurnsOfTheGenerationTransform) {
  page.StartEditing();
  page.m_bGeneration = 1;
  // Unequal scales, a translation and a rotation off the axes, so that a part which a double flip
  // fails to restore shows up.
  page.m_scale[0] = 2, page.m_scale[1] = 0.5, page.m_translation[0] = 0.25, page.m_translation[1] = -0.5;
  page.m_rotation = 30;
  const double scale = page.m_scale[0], rotation = page.m_rotation;
  const double translation[2] = {page.m_translation[0], page.m_translation[1]};
  page.OnFlipRotate(1513);
  EXPECT_DOUBLE_EQ(page.m_scale[0], -scale);
  page.OnFlipRotate(1513);
  EXPECT_NEAR(page.m_scale[0], scale, 1e-12);
  EXPECT_NEAR(page.m_rotation, rotation, 1e-12);
  EXPECT_NEAR(page.m_translation[0], translation[0], 1e-12);
  EXPECT_NEAR(page.m_translation[1], translation[1], 1e-12);
  page.m_rotation = 0;
  // The two buttons are opposite quarter turns: 1516 takes 0 to 90 and 1514 takes it back.
  page.OnFlipRotate(1516);
  EXPECT_EQ(page.m_rotation, 90);
  page.OnFlipRotate(1514);
  EXPECT_EQ(page.m_rotation, 0);
  // A scale of zero turns nothing.
  page.m_scale[1] = 0;
  page.OnFlipRotate(1516);
  EXPECT_EQ(page.m_rotation, 0);
}

TEST_F(IfsEditPageTest, RowsTextsAndGenerationModes) {
  // Three digits are kept and a leading zero is dropped, so the decimals shrink as the number
  // grows: .250, 2.50, 12.5. A minus sign comes on top of that.
  const std::pair<double, const char*> texts[] = {{0.25, ".250"}, {-0.25, "-.250"}, {2.5, "2.50"}, {12.5, "12.5"},
                                                  {0, ".000"}};
  for (auto& [value, text] : texts) EXPECT_EQ(CIFSEditDlg::RowValueText(value), text) << value;
  // Three rows at the start; a fourth can go, the third cannot.
  ASSERT_EQ(page.m_rows.GetSize(), 3);
  page.OnAddRow();
  // A new row becomes the current one; deleting it moves the current row back to index 2, the last
  // that remains.
  EXPECT_EQ(page.m_rows.GetSize(), 4);
  EXPECT_EQ(page.m_currentRow, 3);
  page.OnDeleteRow();
  EXPECT_EQ(page.m_rows.GetSize(), 3);
  EXPECT_EQ(page.m_currentRow, 2);
  page.OnDeleteRow();
  EXPECT_EQ(page.m_rows.GetSize(), 3);
  EXPECT_EQ(page.GetTexGenMode(), 2);
  page.m_bGeneration = 1;
  // Indexed by m_mappingType. The modes do not follow the order of the types, so the mode cannot
  // be computed from the type; with generation off the mode is 2.
  const int modes[5] = {-2, -5, -4, -1, -3};
  for (int type = 0; type < 5; ++type) {
    page.m_mappingType = type;
    EXPECT_EQ(page.GetTexGenMode(), modes[type]);
  }
}

TEST_F(IfsEditPageTest, TheRowsAndTheStateTravelThroughTheEditorState) {
  page.OnAddRow();
  auto* row = static_cast<CTexCoordMappingData*>(page.m_rows.GetAt(3));
  row->m_u = 0.5, row->m_v = 0.75, row->m_pointIndex = 7;
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    page.SerializeRows(ar);
    // Closing flushes the archive's buffer into the file, which has to happen before the file is
    // rewound and read.
    ar.Close();
  }
  CIFSEditDlg other;
  file.SeekToBegin();
  {
    CArchive ar(&file, CArchive::load);
    other.SerializeRows(ar);
    ar.Close();
  }
  // A new page starts with three rows of its own, so four rows rather than seven show that loading
  // replaces them.
  ASSERT_EQ(other.m_rows.GetSize(), 4);
  auto* read = static_cast<CTexCoordMappingData*>(other.m_rows.GetAt(3));
  EXPECT_EQ(read->m_u, 0.5);
  EXPECT_EQ(read->m_v, 0.75);
  EXPECT_EQ(read->m_pointIndex, 7);
  EXPECT_EQ(other.m_currentRow, 3);
  std::int32_t record[12];
  double transform[7];
  page.m_bSphere = 1, page.m_sphereShape = 20, page.m_rotation = 45;
  // With 0 as the last argument the page writes its state out into the two arrays.
  page.ExchangeState(record, transform, 0);
  EXPECT_EQ(record[0], 0);
  EXPECT_EQ(record[1], 1);
  EXPECT_EQ(record[4], 20);
  EXPECT_EQ(transform[2], 45);
}

TEST(FalloffPreviewTest, TheCurveLiesAlongTheTopAtZeroAndTheBottomAtOneHundred) {
  for (int value : {0, 100}) {
    SCOPED_TRACE(value);
    const int w = 80, h = 40;
    // Declared before the device context so that it outlives it, since the bitmap stays selected
    // there.
    CBitmap picture;
    ASSERT_TRUE(picture.CreateBitmap(w, h));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&picture);
    CFalloffPreview::Paint(&dc, w, h, value);
    // The curve keeps five pixels from the edges: with a height of 40 it lies on row 5 for value 0
    // and on row 35 for value 100.
    const int top = 5, bottom = h - 5;
    // A column away from the middle and the ends.
    for (int x : {15, 25, 55, 65}) {
      EXPECT_EQ(dc.GetPixel(x, value == 0 ? top : bottom), RGB(0, 0, 0)) << x;
      EXPECT_EQ(dc.GetPixel(x, value == 0 ? bottom : top), RGB(0xBC, 0xBC, 0xBC)) << x;
    }
    EXPECT_EQ(dc.GetPixel(w / 2, h / 2), value == 0 ? RGB(0xBC, 0xBC, 0xBC) : RGB(0, 0, 0));  // the steep strokes
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(255, 255, 255));  // the raised bevel
    EXPECT_EQ(dc.GetPixel(w - 1, h - 1), RGB(0, 0, 0));
  }
}

TEST_F(IfsEditPageTest, GenerationWithoutASelectionNotesItAndSelectsTheWholeMesh) {
  // A loaded texture image on the Shape.
  if (shape->m_pAppearance->m_Textures.IsEmpty()) shape->m_pAppearance->m_Textures.AddTail(new CImageTexture());
  auto* texture = static_cast<CImageTexture*>(shape->m_pAppearance->m_Textures.GetHead());
  RGBImageRec image;
  image.m_nWidth = image.m_nHeight = 2;
  image.m_nComponents = 4;
  unsigned char pixels[16] = {};
  // The image and its pixels (2 × 2 × 4 = 16 bytes) live on the stack, so the texture's pointer to
  // them is cleared before the test returns, also on the early way out.
  image.m_pData = pixels;
  texture->m_pImage = &image;
  std::vector<std::string> shown;
  AfxSetMessageBoxHandler([&](LPCTSTR text, UINT type, UINT) {
    shown.push_back(text);
    return AfxDefaultMessageBoxAnswer(type);
  });
  page.StartEditing();
  CMeshProcessor* processor = faces->m_meshProcessor;
  // EXPECT with an if rather than ASSERT, which would return at once and leave the texture
  // pointing at the stack image.
  EXPECT_NE(processor, nullptr);
  if (!processor) {
    texture->m_pImage = nullptr;
    return;
  }
  // Not while the document runs an undo or redo.
  doc.m_bUndoBusy = 1;
  page.m_bGeneration = 1;
  page.OnOptionChanged(1506);
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(processor->m_selection.IsEmpty());
  doc.m_bUndoBusy = 0;
  // Generation is reported as off first, so that the next call is a real change from off to on.
  page.m_bGeneration = 0;
  page.OnOptionChanged(1506);
  page.m_bGeneration = 1;
  page.OnOptionChanged(1506);
  EXPECT_EQ(shown.size(), 1u);
  if (!shown.empty())
    EXPECT_EQ(shown[0],
            "Note: The Texture Coordinate Generation Tool typically operates on pre-selected Triangles.\nSince no "
            "Triangles were selected, the entire mesh has been selected for you.");
  EXPECT_EQ(processor->m_selection.GetCount(), 9);
  EXPECT_EQ(page.GetEditMode(), 4);
  // The handler refers to the local list of shown texts, so it is removed before that list goes
  // away.
  AfxSetMessageBoxHandler(nullptr);
  page.StopEditing();
  texture->m_pImage = nullptr;
  image.m_pData = nullptr;
}

TEST_F(IfsEditPageTest, PicksSelectOrTieThePointToTheCurrentRow) {
  page.StartEditing();
  CMeshProcessor* processor = faces->m_meshProcessor;
  ASSERT_NE(processor, nullptr);
  auto* point = static_cast<CBoolPoint*>(processor->m_points.GetHead());
  CBoolPoint* items[3] = {point, nullptr, nullptr};
  page.OnMeshPick(items, 0, 1, 0);  // a hover
  EXPECT_EQ(processor->m_hover[0], point);
  EXPECT_TRUE(processor->m_selection.IsEmpty());
  // The same pick with the third argument 0 is a click: it selects the point, where the hover
  // merely marked it.
  page.OnMeshPick(items, 0, 0, 0);
  EXPECT_EQ(processor->m_selection.GetCount(), 1);
  // In "Map Pixel to Vert" the pick names the current row's vertex instead.
  page.m_bGeneration = 1;
  page.m_mappingType = 4;
  page.m_currentRow = 1;
  // Emptied first, so that the empty selection at the end proves this pick went to the row alone.
  processor->DeselectAll();
  page.OnMeshPick(items, 0, 0, 0);
  EXPECT_EQ(static_cast<CTexCoordMappingData*>(page.m_rows.GetAt(1))->m_pointIndex, point->m_index);
  EXPECT_TRUE(processor->m_selection.IsEmpty());
}

TEST_F(IfsEditPageTest, ApplyRecordsAFullSnapshotAndGeneratesOnTheSelectedTriangles) {
  doc.m_nNextSerial = doc.NumberNodes(doc.m_pRootGroup, doc.m_nNextSerial);  // as a loaded world is
  page.StartEditing();
  CMeshProcessor* processor = faces->m_meshProcessor;
  ASSERT_NE(processor, nullptr);
  processor->SelectAll(0);
  page.m_bGeneration = 1;
  processor->SetGenerationActive(1);
  // Gives the largest u over the face corners. It captures the variable processor by reference, so
  // after the Undo it reads whichever processor is assigned then.
  auto uvRange = [&] {
    float hi = 0;
    for (POSITION pos = processor->m_faces1.GetHeadPosition(); pos;) {
      auto* f = static_cast<CBoolFace*>(processor->m_faces1.GetNext(pos));
      for (POSITION c = f->m_dirEdges.GetHeadPosition(); c;)
        hi = std::max(hi, static_cast<CBoolDirEdge*>(f->m_dirEdges.GetNext(c))->m_u);
    }
    return hi;
  };
  // Starting from zero makes any positive value after the Apply the work of the generation.
  ASSERT_EQ(uvRange(), 0.0f);
  const auto steps = doc.m_pUndoList->GetCount();
  page.OnApplyGeneration();
  EXPECT_GT(uvRange(), 0.0f);
  EXPECT_EQ(doc.m_pUndoList->GetCount(), steps + 1);
  // Undo gives the coordinates from before the Apply back.
  ASSERT_TRUE(doc.CanUndo());
  doc.Undo();
  // Fetched again because the Undo may have put another processor in place, and the old pointer
  // must not be used after it.
  processor = faces->m_meshProcessor;
  ASSERT_NE(processor, nullptr);
  EXPECT_EQ(uvRange(), 0.0f);
}
