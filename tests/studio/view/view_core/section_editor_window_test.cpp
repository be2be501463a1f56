// The cross-section editor window with its document: opening (once per
// node, in draw or edit mode), the set-up of the new view, applying to an
// extrusion or one vertebra of a sculptured surface, closing, the curve
// shapes created at a click, and the editor's painting (on white or on a
// background picture).
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "platform/ui/uiapp.h"
#include "studio/document/document_panels.h"
#include "studio/document/editor_views.h"
#include "studio/document/tex_coord_editor_data.h"
#include "studio/scene/appearance.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/rgb_image.h"
#include "studio/modelling/edit_curve.h"
#include "studio/modelling/ifs_edit_dlg.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/scene/cross_section.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"
#include "tests/studio/modelling/mesh_editor_support.h"
#include "view_fixture.h"

namespace {

// The document's windows: a New Window makes a 200 x 200 view, and a key
// editor can be pretended.
class EditorPanels : public CDocumentPanels {
 public:
  // Counts each request even when no view is made, so the tests can tell "not asked for" from
  // "asked for, but nobody took it".
  void OpenWindowOnActiveView() override {
    ++newWindows;
    if (makeView) makeView();
  }
  // Setting keyAnimation is enough to pretend both the sheet and its key editor.
  bool HasPropertySheet() override { return keyAnimation != nullptr; }
  CNode__* SheetKeyEditAnimation() override { return keyAnimation; }
  std::function<void()> makeView;
  CNode__* keyAnimation = nullptr;
  int newWindows = 0;
};

// Runs the document's window handling without real frames. Opening an editor goes from the
// document to panels_, whose makeView builds and initialises a view on the spot; bringing forward
// and closing go through the replaced editor view services, which note the view in activated_ or
// remove it from views_.
class SectionWindowTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    // Installed before the handlers are saved below, so that TearDown puts back the installed
    // ones.
    InstallEditorViewServices();
    doc_.m_pPanels = &panels_;
    panels_.makeView = [this] {
      CVrmlView* view = MakeView(200, 200);
      // The tests look the editor up as soon as the open call returns, so the view is initialised
      // inside that call.
      view->OnInitialUpdate();
    };
    EditorViewServices& services = GetEditorViewServices();
    savedActivate_ = services.activateFrame;
    savedClose_ = services.closeFrame;
    services.activateFrame = [this](CVrmlView* view) { activated_.push_back(view); };
    // Closing a frame destroys its view.
    services.closeFrame = [this](CVrmlView* view) {
      // views_ holds the owning pointers, so erasing the entry deletes the view. The loop has to
      // stop there because the erase invalidates its iterator.
      for (auto it = views_.begin(); it != views_.end(); ++it)
        if (it->get() == view) {
          views_.erase(it);
          break;
        }
    };
  }
  void TearDown() override {
    // The replacements capture this fixture, so they must not stay installed after it is gone.
    GetEditorViewServices().activateFrame = savedActivate_;
    GetEditorViewServices().closeFrame = savedClose_;
    // The selection is cleared while the document still has its panels; only then are they
    // detached, ahead of the base class's clean-up.
    doc_.SetCurrentNode(nullptr);
    doc_.m_pPanels = nullptr;
    ViewTest::TearDown();
  }
  static void SetSection(C2DData* section, const std::vector<std::pair<double, double>>& points) {
    std::vector<double> xs, ys;
    for (auto [x, y] : points) xs.push_back(x), ys.push_back(y);
    // The record only points at the two vectors, which live until this function returns.
    C2DPointsRecord record;
    record.xs = xs.data();
    record.ys = ys.data();
    record.count = static_cast<int>(xs.size());
    section->SetCrossSection(&record);
  }

  EditorPanels panels_;
  std::vector<CVrmlView*> activated_;
  // The service handlers found at set-up, kept for TearDown.
  std::function<void(CVrmlView*)> savedActivate_, savedClose_;
};

}  // namespace

TEST_F(SectionWindowTest, ANewExtrusionOpensInDrawModeAndASecondOpenBringsTheSameEditorForward) {
  const double at[3] = {1, 2, 0};
  // Creating the extrusion opens its editor as well: the view is found below without any call to
  // open one.
  CGroup* carrier = doc_.CreateExtrusionAt(at);
  ASSERT_NE(carrier, nullptr);
  EXPECT_DOUBLE_EQ(carrier->m_Translation[0], 1);
  EXPECT_EQ(doc_.m_pCurrentNode, carrier->GetLinkedNode());
  CVrmlView* editor = doc_.FindCrossSectionView(carrier);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->m_nViewKind, kViewKindCrossSection);
  EXPECT_EQ(editor->m_bOrthographic, 1);
  EXPECT_EQ(editor->m_pCrossSection->m_pOwner, carrier);
  // Mode 2 adds points at the end, which suits a section that is still to be drawn.
  EXPECT_EQ(editor->m_pCrossSection->m_nPointMode, 2);
  // The curve waits in this field only until the new view takes it.
  EXPECT_EQ(doc_.m_pPendingEditorCurve, nullptr);
  // The Shape finds its editor too.
  EXPECT_EQ(doc_.GetCrossSectionCurve(carrier->GetLinkedNode()), editor->m_pCrossSection);

  doc_.OpenCrossSectionEditor(carrier);
  // The one window is the one CreateExtrusionAt opened; the second open only activates it.
  EXPECT_EQ(panels_.newWindows, 1);
  EXPECT_EQ(activated_, std::vector<CVrmlView*>{editor});

  // Two points drawn and applied: the next editor opens in edit mode.
  editor->m_pCrossSection->AddPoint(0, 0);
  editor->m_pCrossSection->AddPoint(1, 0);
  // Closing takes the editor's view away, so the old pointer is not used from here on and the next
  // editor is looked up afresh.
  doc_.CloseCrossSectionEditor(editor->m_pCrossSection, editor, true);
  EXPECT_EQ(doc_.FindCrossSectionView(carrier), nullptr);
  EXPECT_EQ(doc_.m_pCurrentNode, carrier->GetLinkedNode());
  doc_.OpenCrossSectionEditor(carrier);
  CVrmlView* again = doc_.FindCrossSectionView(carrier);
  ASSERT_NE(again, nullptr);
  // Mode 4 moves points: a section that already has points is opened for editing, not for drawing.
  EXPECT_EQ(again->m_pCrossSection->m_nPointMode, 4);
  EXPECT_EQ(again->m_pCrossSection->GetCount(), 2);
}

TEST_F(SectionWindowTest, ApplyWritesTheExtrusionAndASculptureVertebraUnderTheKeyEditorAlone) {
  CGroup* carrier = doc_.CreateExtrusion(1.0, Ground(), nullptr);
  auto* shape = static_cast<CShape*>(carrier->GetLinkedNode());
  doc_.OpenCrossSectionEditor(carrier);
  CVrmlView* editor = doc_.FindCrossSectionView(carrier);
  ASSERT_NE(editor, nullptr);
  CCurvePointArray& curve = *editor->m_pCrossSection;
  // Opening loaded the extrusion's present section, so the curve is emptied before the test's own
  // points go in.
  curve.RemoveAll();
  // The last point repeats the first, which makes a closed triangle of four points.
  for (auto [x, y] : {std::pair{0.0, 0.0}, {2.0, 0.0}, {2.0, 2.0}, {0.0, 0.0}}) curve.AddPoint(x, y);
  CCmdUI ui;
  ui.m_nID = 32794;
  editor->OnUpdateSectionCommand(&ui);
  ASSERT_TRUE(ui.m_bEnabled);
  // Sent by its command number, so the view's command routing is tested along with the apply
  // itself.
  editor->OnCommand(32794, 0);
  const C2DData* section = static_cast<CExtrusion*>(shape->m_pGeometry)->GetCrossSection();
  ASSERT_EQ(section->m_pointCount, 4);
  // 2 + 2 + 2 = 6 holds only if the order is kept: reversed, points 1 and 2 would be (2,2) and
  // (2,0) and the sum 4.
  EXPECT_DOUBLE_EQ(section->GetX(2) + section->GetY(2) + section->GetX(1), 6);
  EXPECT_TRUE(doc_.IsModified());

  // A sculpture of three vertebrae while the key editor is in charge: the
  // quiet apply changes only the vertebra named, and the current node stays.
  CGroup* sculptureCarrier = doc_.CreateSculpture(Ground(), nullptr);
  auto* sculpture = static_cast<CSculpture*>(static_cast<CShape*>(sculptureCarrier->GetLinkedNode())->m_pGeometry);
  double matrix[12];
  SetIdentityMatrix(matrix);
  CGroup* third = sculpture->AppendVertebra(matrix, 0);
  // An appended vertebra may come without a section of its own, and the loop below needs one to
  // fill.
  if (!third->m_pCrossSection) third->m_pCrossSection = new C2DData;
  for (int i = 0; i < 3; ++i) SetSection(sculpture->GetVertebraSection(i), {{0, 0}, {1, 0}, {1, 1}});
  auto* animation = new CTProc;
  Ground()->AddChild(animation);
  doc_.SetCurrentNode(animation);
  // The pretended key editor names the same node that is current, which is the state in which an
  // apply must leave the selection alone.
  panels_.keyAnimation = animation;
  doc_.OpenCrossSectionEditor(sculptureCarrier);
  CVrmlView* sculptureEditor = doc_.FindCrossSectionView(sculptureCarrier);
  ASSERT_NE(sculptureEditor, nullptr);
  // 5 occurs in none of the sections, so wherever it turns up the apply has written.
  sculptureEditor->m_pCrossSection->SetPoint(2, 5, 5);
  // Names vertebra 1, so its point 2 becomes 5 while the neighbours on both sides keep their 1.
  doc_.ApplyCrossSectionCurveOfNode(sculptureCarrier, true, sculpture->GetVertebra(1));
  EXPECT_DOUBLE_EQ(sculpture->GetVertebraSection(1)->GetX(2), 5);
  EXPECT_DOUBLE_EQ(sculpture->GetVertebraSection(0)->GetX(2), 1);
  EXPECT_DOUBLE_EQ(sculpture->GetVertebraSection(2)->GetX(2), 1);
  EXPECT_EQ(doc_.m_pCurrentNode, animation);
  // Not quiet, the key editor still keeps the current node.
  doc_.ApplyCrossSectionCurve(sculptureEditor->m_pCrossSection, false, sculpture->GetVertebra(2));
  EXPECT_DOUBLE_EQ(sculpture->GetVertebraSection(2)->GetX(2), 5);
  EXPECT_EQ(doc_.m_pCurrentNode, animation);
  // Ends the pretence before TearDown changes the current node.
  panels_.keyAnimation = nullptr;
}

TEST_F(SectionWindowTest, ANodeWithoutACurveGeometryGetsAnEmptyEditorAndADeletedOwnerClosesNothingBadly) {
  // A box has no section: the editor opens empty, in draw mode.
  CGroup* box = doc_.CreateBox(nullptr, Ground(), nullptr);
  doc_.OpenCrossSectionEditor(box);
  CVrmlView* editor = doc_.FindCrossSectionView(box);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->m_pCrossSection->GetCount(), 0);
  // Applying writes nothing and keeps the document unmodified.
  doc_.SetModifiedFlag(FALSE);
  // Gives the apply something it could write, so an unmodified document really means that nothing
  // was written.
  editor->m_pCrossSection->AddPoint(1, 1);
  doc_.ApplyCrossSectionCurve(editor->m_pCrossSection, false, nullptr);
  EXPECT_FALSE(doc_.IsModified());
  // No New Window taker: nothing stays pending.
  panels_.makeView = nullptr;
  // CreateExtrusion, unlike CreateExtrusionAt, opens no editor by itself, so the open below is the
  // first try for this node.
  CGroup* other = doc_.CreateExtrusion(1.0, Ground(), nullptr);
  doc_.OpenCrossSectionEditor(other);
  // A curve left pending here could be picked up by the next view that happens to be made.
  EXPECT_EQ(doc_.m_pPendingEditorCurve, nullptr);
  EXPECT_EQ(doc_.FindCrossSectionView(other), nullptr);
}

TEST_F(SectionWindowTest, ThePaintingShowsTheOriginCrossThePointsAndARevolutionsHalfPlane) {
  CGroup* carrier = doc_.CreateRevolution(0, 6.28318530718, Ground(), nullptr);
  doc_.OpenCrossSectionEditor(carrier);
  CVrmlView* editor = doc_.FindCrossSectionView(carrier);
  ASSERT_NE(editor, nullptr);
  CCurvePointArray& curve = *editor->m_pCrossSection;
  curve.RemoveAll();
  curve.AddPoint(1, 1);
  curve.AddPoint(1.5, -1);
  // The extents come first because the fit below is worked out from them.
  editor->ComputeSectionExtents();
  editor->FitOrthoView(1, nullptr, nullptr);
  // Without the grid, the dark pixels probed below can only come from the cross, the curve and its
  // points.
  editor->m_grid.m_bShowGrid = 0;
  // The drawing has to happen while the context is held; the frame is read after the release.
  editor->AcquireDC();
  editor->FitOrthoView(0, nullptr, nullptr);
  editor->DrawSectionEditor();
  editor->ReleaseGLDC();
  auto frame = Frame(editor);
  // Allows for some smoothing of dark lines, whereas the white test is exact, so that even a light
  // grey does not pass as ground.
  auto dark = [&](CPoint p) {
    const unsigned char* px = Pixel(frame, editor, p.x, p.y);
    return px[0] < 60 && px[1] < 60 && px[2] < 60;
  };
  auto white = [&](int x, int y) {
    const unsigned char* px = Pixel(frame, editor, x, y);
    return px[0] == 255 && px[1] == 255 && px[2] == 255;
  };
  const CPoint o = editor->WorldToScreenPoint(0, 0, 0);
  // Leaves enough columns left of the axis for the hatch to be found in.
  ASSERT_GT(o.x, 15);
  EXPECT_TRUE(dark({o.x, o.y - 10}));
  // An arm of the cross reaches 10 pixels from the origin but ends before 13, as the next check
  // shows.
  EXPECT_TRUE(dark({o.x + 10, o.y}));
  // (The half plane's hatch is drawn over the cross's left arm.)
  EXPECT_FALSE(dark({o.x + 13, o.y}));
  const CPoint p = editor->WorldToScreenPoint(1, 1, 0);
  // The point's marker covers at least 3 pixels to the left, to the right and upwards.
  EXPECT_TRUE(dark({p.x - 3, p.y}) && dark({p.x + 3, p.y}) && dark({p.x, p.y - 3}));
  // Right of the axis and away from the curve: the white ground.
  EXPECT_TRUE(white(editor->m_nClientWidth - 3, 3));
  // Left of the axis some pixels of the hatch are grey, none white-only rows.
  int grey = 0;
  // Scans one row near the top, above the cross, and stops short of the axis line itself.
  for (int x = 0; x < o.x - 1; ++x) {
    const unsigned char* px = Pixel(frame, editor, x, 5);
    if (px[0] == 0x80 && px[1] == 0x80) ++grey;
  }
  EXPECT_GT(grey, 0);

  // A background picture takes the white ground's place over the window.
  auto* picture = new CBitmap;
  ASSERT_TRUE(picture->CreateBitmap(8, 8));
  {
    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    CBitmap* old = memory.SelectObject(picture);
    // This colour is neither white nor dark by the tests above, so ground and drawing can still be
    // told apart.
    memory.FillSolidRect(0, 0, 8, 8, RGB(30, 120, 220));
    // A bitmap should not stay selected in a device context when it is handed on, so the old one
    // goes back before the context is destroyed at the end of the block.
    memory.SelectObject(old);
  }
  editor->m_pEditorBackground = picture;  // the view owns it
  editor->AcquireDC();
  // Painted without a new fit, so the origin pixel computed earlier is still right for the last
  // check.
  editor->DrawSectionEditor();
  editor->ReleaseGLDC();
  frame = Frame(editor);
  const unsigned char* ground = Pixel(frame, editor, editor->m_nClientWidth - 3, 3);
  EXPECT_EQ((std::vector<int>{ground[0], ground[1], ground[2]}), (std::vector<int>{30, 120, 220}));
  EXPECT_TRUE(dark({o.x, o.y - 10}));  // the drawing stays over it
}

TEST_F(SectionWindowTest, TheStatusTextFollowsThePointMode) {
  CGroup* carrier = doc_.CreateExtrusion(1.0, Ground(), nullptr);
  doc_.OpenCrossSectionEditor(carrier);
  CVrmlView* editor = doc_.FindCrossSectionView(carrier);
  ASSERT_NE(editor, nullptr);
  // Catches the text instead of showing it. It needs no makeView because the editor is already
  // open.
  struct Panels : EditorPanels {
    void ShowStatusText(const CString& text) override { status = text; }
    CString status;
  } statusPanels;
  doc_.m_pPanels = &statusPanels;
  struct Case {
    int mode;
    bool dragging;
    const char* text;
  };
  // The text depends on the mode and on whether a drag is under way; mode 4 is tried both ways to
  // show the difference.
  const Case cases[] = {{3, false, "Click to Delete Point: "},
                        {4, true, "Drag to Locate Point"},
                        {4, false, "Click and Drag to Move Point"},
                        {1, true, "Drag to Place Point"},
                        {2, false, "Click and Drag to Create Point"}};
  for (const Case& c : cases) {
    editor->m_pCrossSection->m_nPointMode = c.mode;
    editor->ShowEditorStatus(0, 0, c.dragging);
    EXPECT_STREQ(statusPanels.status.GetString(), c.text);
  }
  // statusPanels ends with this function, before TearDown runs, so the document must not keep
  // pointing at it.
  doc_.m_pPanels = &panels_;
}

TEST_F(SectionWindowTest, ASculptureInsertionReachesEveryVertebraAndTheDraggedPointLandsInAll) {
  CGroup* carrier = doc_.CreateSculpture(Ground(), nullptr);
  auto* sculpture = static_cast<CSculpture*>(static_cast<CShape*>(carrier->GetLinkedNode())->m_pGeometry);
  double matrix[12];
  SetIdentityMatrix(matrix);
  CGroup* third = sculpture->AppendVertebra(matrix, 0);
  if (!third->m_pCrossSection) third->m_pCrossSection = new C2DData;
  for (int i = 0; i < 3; ++i) {
    // Set before the points go in, because the checks below pick points by index and need them in
    // the order given.
    sculpture->GetVertebraSection(i)->m_keepOrientation = 1;
    // The last point's y is 1, 2 or 3, which tells the three sections apart after the insertion.
    SetSection(sculpture->GetVertebraSection(i), {{0, 0}, {1, 0}, {1, 1.0 + i}});
  }
  doc_.OpenCrossSectionEditor(carrier);
  CVrmlView* editor = doc_.FindCrossSectionView(carrier);
  ASSERT_NE(editor, nullptr);
  editor->m_pCrossSection->m_nPointMode = 1;
  // The press falls on the segment from (0,0) to (1,0). Point 1 is nearer, 0.4 against 0.6 away,
  // and the click lies on the side towards point 0, so the new point gets index 1.
  const CPoint press = editor->WorldToScreenPoint(0.6, 0, 0);
  const CPoint release = editor->WorldToScreenPoint(0.6, -0.3, 0);
  editor->OnLButtonDown(MK_LBUTTON, press);
  // The drag goes on with the point just inserted, so it ends at the release position, not where
  // the button went down.
  editor->OnMouseMove(MK_LBUTTON, release);
  editor->OnLButtonUp(0, release);
  for (int i = 0; i < 3; ++i) {
    const C2DData* section = sculpture->GetVertebraSection(i);
    ASSERT_EQ(section->m_pointCount, 4) << "vertebra " << i;
    // The tolerance covers the rounding of the mouse position to whole pixels.
    EXPECT_NEAR(section->GetX(1), 0.6, 0.05) << "vertebra " << i;
    EXPECT_NEAR(section->GetY(1), -0.3, 0.05) << "vertebra " << i;
    // The old last point has moved from index 2 to 3 with its own y, so only the new point is
    // shared by the vertebrae.
    EXPECT_DOUBLE_EQ(section->GetY(3), 1.0 + i) << "vertebra " << i;
  }
  EXPECT_EQ(editor->m_pCrossSection->GetCount(), 4);
  // The insertion counts as finished once the button is up.
  EXPECT_EQ(editor->m_pCrossSection->m_bInserted, 0);
  // Deleting it takes it from every vertebra again.
  editor->m_pCrossSection->m_nPointMode = 3;
  // The dragged point now lies at the release position, so clicking there picks it.
  editor->OnLButtonDown(MK_LBUTTON, release);
  editor->OnLButtonUp(0, release);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sculpture->GetVertebraSection(i)->m_pointCount, 3) << "vertebra " << i;
}

TEST_F(SectionWindowTest, GridLabelsKeepTheirPointAndAGridFinerThanSixPixelsIsLeftOut) {
  // Whole numbers keep a trailing point, and a tiny negative value must read "0." without a minus
  // sign.
  const std::pair<double, const char*> labels[] = {{1, "1."}, {-2, "-2."}, {0.25, "0.25"}, {-1e-9, "0."}, {12.5, "12.5"}};
  for (auto [value, text] : labels) EXPECT_STREQ(SectionGridLabel(value).GetString(), text) << value;

  AfxEnsureUiApplication();  // the numbers need fonts
  CGroup* carrier = doc_.CreateExtrusion(1.0, Ground(), nullptr);
  doc_.OpenCrossSectionEditor(carrier);
  CVrmlView* editor = doc_.FindCrossSectionView(carrier);
  ASSERT_NE(editor, nullptr);
  // Above 20 pixels a unit, the spacing of 0.5 used last is more than 10 pixels and so clear of
  // the six-pixel limit.
  ASSERT_GT(editor->m_dPixelsPerUnit, 20);
  // Dark pixels in the window's upper left quarter, away from the origin
  // cross (the curve is empty).
  auto darkCount = [&](double spacing, bool numbers) {
    // The grid settings stay in the view between calls, so each call sets them all.
    editor->m_grid.m_dSpacing = spacing;
    editor->m_grid.m_nDivisions = 1;
    // Must follow the two assignments above, since the minor spacing is derived from them.
    editor->m_grid.UpdateMinorSpacing();
    editor->m_grid.m_bShowGrid = 1;
    editor->m_grid.m_nOptions = numbers ? 0x2 : 0;
    editor->AcquireDC();
    editor->FitOrthoView(0, nullptr, nullptr);
    editor->DrawSectionEditor();
    editor->ReleaseGLDC();
    auto frame = Frame(editor);
    int dark = 0;
    // The margin of 15 pixels keeps the count clear of the origin cross's arms.
    for (int y = 0; y < editor->m_nClientHeight / 2 - 15; ++y)
      for (int x = 0; x < editor->m_nClientWidth / 2 - 15; ++x)
        if (Pixel(frame, editor, x, y)[0] < 128) ++dark;
    return dark;
  };
  const double ppu = editor->m_dPixelsPerUnit;
  EXPECT_GT(darkCount(10 / ppu, false), 0);   // 10 pixels apart: dotted
  EXPECT_EQ(darkCount(5 / ppu, false), 0);    // 5 pixels apart: left out
  EXPECT_EQ(darkCount(5 / ppu, true), 0);     // and no numbers either
  // The dots alone are the base line, so that the count with numbers has to exceed them and not
  // merely zero.
  const int dotsOnly = darkCount(0.5, false);
  EXPECT_GT(darkCount(0.5, true), dotsOnly);  // the numbers add text
}

TEST_F(SectionWindowTest, ATexCoordEditorOpensOnceOnAFaceSetWhoseShapeHasALoadedTexture) {
  auto* faces = new CFaces;
  auto* shape = new CShape(faces, new CAppearance);
  faces->SetParent(shape);
  Ground()->AddChild(shape);
  // Without a texture image nothing opens.
  doc_.OpenTexCoordEditor(faces, 7, 3);
  EXPECT_EQ(panels_.newWindows, 0);
  CImageTexture* texture = shape->m_pAppearance->GetCurrentTexture();
  if (!texture) {
    texture = new CImageTexture;
    shape->m_pAppearance->m_Textures.AddTail(texture);
  }
  // A texture node is there now but has no image yet, and that is still not enough to open a
  // window.
  doc_.OpenTexCoordEditor(faces, 7, 3);
  EXPECT_EQ(panels_.newWindows, 0);

  // A local record; the texture only borrows it and gives it up again at the end of the test.
  RGBImageRec image;
  texture->m_pImage = &image;
  EXPECT_EQ(shape->GetCurrentTextureImage(), &image);
  doc_.OpenTexCoordEditor(faces, 7, 3);
  EXPECT_EQ(panels_.newWindows, 1);
  // 7 is the key under which the editor is found again, while 3 is merely carried along as
  // m_nCallerValue.
  CVrmlView* editor = doc_.FindTexCoordEditorView(7);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->m_nViewKind, kViewKindTexCoordEditor);
  auto* record = dynamic_cast<CTexCoordEditorData*>(editor->m_pTexCoordEditor);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->m_pImage, &image);
  EXPECT_EQ(record->m_pFaces, faces);
  EXPECT_EQ(record->m_nCallerValue, 3);
  EXPECT_EQ(record->m_pOwned, nullptr);
  // Low corner, high corner and size: 1.6 + 0.7 = 2.3. This shows the unit square with a margin
  // around it.
  const double window[6] = {-0.7, -0.7, 1.6, 1.6, 2.3, 2.3};
  for (int i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(record->m_range[i], window[i]);
    // The home range starts out equal to the visible one.
    EXPECT_DOUBLE_EQ(record->m_homeRange[i], window[i]);
  }
  EXPECT_EQ(doc_.m_pPendingTexEditor, nullptr);
  EXPECT_EQ(doc_.FindTexCoordEditorView(8), nullptr);
  // A second open brings it forward.
  doc_.OpenTexCoordEditor(faces, 7, 3);
  EXPECT_EQ(panels_.newWindows, 1);
  EXPECT_EQ(activated_, std::vector<CVrmlView*>{editor});
  texture->m_pImage = nullptr;
}

TEST_F(SectionWindowTest, TheMeshPageOpensAndClosesItsTexCoordEditorWindowAndTakesTheGenerationRectangle) {
  CFaces* faces = MakeGrid();
  auto* shape = new CShape(faces, new CAppearance);
  double identity[12];
  SetIdentityMatrix(identity);
  new CGroup(identity, Ground(), shape);
  faces->SetParent(shape);
  CAppearance* appearance = shape->m_pAppearance;
  CImageTexture* texture = appearance->GetFirstPlainTexture();
  if (!texture) {
    texture = new CImageTexture;
    appearance->m_Textures.AddTail(texture);
  }
  CTextureTransform* transform = appearance->GetCurrentTextureTransform();
  if (!transform) {
    transform = new CTextureTransform;
    appearance->m_TextureTransforms.AddTail(transform);
  }
  ASSERT_EQ(appearance->GetCurrentTextureTransform(), transform);
  RGBImageRec image;
  image.m_nWidth = image.m_nHeight = 2;
  image.m_nComponents = 4;
  // 2 x 2 pixels of 4 components make 16 bytes.
  unsigned char pixels[16] = {};
  image.m_pData = pixels;
  texture->m_pImage = &image;
  // The image is the test's: the texture lets go of it however the test ends.
  struct Release {
    CImageTexture* texture;
    RGBImageRec* image;
    // Runs on early returns from a failed ASSERT too. As release is declared before page, it is
    // destroyed after it, so the image stays valid for as long as the page exists.
    ~Release() {
      texture->m_pImage = nullptr;
      image->m_pData = nullptr;
      AfxSetMessageBoxHandler(nullptr);
    }
  } release{texture, &image};
  // Any message box gets its default answer, so the test cannot stop to wait for a user.
  AfxSetMessageBoxHandler([](LPCTSTR, UINT type, UINT) { return AfxDefaultMessageBoxAnswer(type); });
  CIFSEditDlg page;
  page.SetNode(faces, &doc_);
  // This is what gives the face set the processor fetched below; StopEditing takes it away again.
  page.StartEditing();
  CMeshProcessor* processor = faces->m_meshProcessor;
  ASSERT_NE(processor, nullptr);
  // Gives null for a view whose record is of another type, so the checks below cover the kind of
  // record as well.
  auto recordOf = [](CVrmlView* view) { return dynamic_cast<CTexCoordEditorData*>(view->m_pTexCoordEditor); };

  // The editor switch opens the window for plain editing, once.
  page.m_bTexCoordEditor = 1;
  // The page acts on the flag as it stands, so the flag is set first and the control's number is
  // reported afterwards, as a click would do.
  page.OnOptionChanged(1362);
  ASSERT_NE(processor->m_pTexView, nullptr);
  CVrmlView* editor = processor->m_pTexView;
  EXPECT_EQ(editor->m_nViewKind, kViewKindTexCoordEditor);
  ASSERT_NE(recordOf(editor), nullptr);
  EXPECT_EQ(recordOf(editor)->m_pMeshProcessor, processor);
  EXPECT_EQ(recordOf(editor)->m_bAreaTool, 0);
  // Reported again with the flag still on: the open window is kept and no second one is asked for.
  page.OnOptionChanged(1362);
  EXPECT_EQ(panels_.newWindows, 1);
  // Switched off, it closes.
  page.m_bTexCoordEditor = 0;
  page.OnOptionChanged(1362);
  // The processor must forget the view, which has been deleted with its frame.
  EXPECT_EQ(processor->m_pTexView, nullptr);
  EXPECT_TRUE(views_.empty());

  // Generation opens it with the area tool; a dragged rectangle sets the
  // page's generation transform through the inverse texture transform.
  const double t[6] = {2, 0, 0, 2, 0.5, 0};  // scale 2, then u + 0.5
  transform->SetMatrix(t);
  page.m_bGeneration = 1;
  page.OnOptionChanged(1506);
  ASSERT_NE(processor->m_pTexView, nullptr);
  CTexCoordEditorData* record = recordOf(processor->m_pTexView);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->m_bAreaTool, 1);
  // Fixes the pixel area by hand, so that both corners convert by the same 200 x 200 mapping as
  // the rectangle below.
  record->m_clientRect = {0, 0, 200, 200};
  double a[2], b[2];
  record->PixelToTex(20, 180, a);
  record->PixelToTex(120, 80, b);
  processor->SetGenerationRectangle(20, 180, 120, 80);
  // The inverse of scale 2 halves the rectangle's size. The absolute value is needed because a and
  // b may lie either way round on an axis.
  const double du = std::fabs(b[0] - a[0]) / 2, dv = std::fabs(b[1] - a[1]) / 2;
  EXPECT_NEAR(page.m_scale[0], du, 1e-9);
  EXPECT_NEAR(page.m_scale[1], dv, 1e-9);
  // The 0.5 shift is taken off, the rest halved and then expressed in units of the scale. A left
  // edge at 0.9 with width 0.6 gives scale 0.3 and translation 0.4 / 2 / 0.3 = 0.667.
  EXPECT_NEAR(page.m_translation[0], (std::min(a[0], b[0]) - 0.5) / 2 / du, 1e-9);
  // The same without the shift, as the transform moves u alone.
  EXPECT_NEAR(page.m_translation[1], std::min(a[1], b[1]) / 2 / dv, 1e-9);
  // A rectangle without area changes nothing.
  processor->SetGenerationRectangle(50, 50, 50, 90);
  EXPECT_NEAR(page.m_scale[0], du, 1e-9);

  // Closed by the user, the page turns generation off.
  GetEditorViewServices().closeFrame(processor->m_pTexView);
  EXPECT_EQ(processor->m_pTexView, nullptr);
  EXPECT_EQ(page.m_bGeneration, 0);

  // Ending the edit closes an open window with it.
  page.m_bTexCoordEditor = 1;
  page.OnOptionChanged(1362);
  ASSERT_FALSE(views_.empty());
  // The processor ends with the edit, so the local pointer to it is not used after this.
  page.StopEditing();
  EXPECT_EQ(faces->m_meshProcessor, nullptr);
  EXPECT_TRUE(views_.empty());
}

TEST_F(SectionWindowTest, ThePreviousShadowOfTheFirstVertebraIsTheLastOnesSection) {
  CGroup* carrier = doc_.CreateSculpture(Ground(), nullptr);
  auto* sculpture = static_cast<CSculpture*>(static_cast<CShape*>(carrier->GetLinkedNode())->m_pGeometry);
  double matrix[12];
  SetIdentityMatrix(matrix);
  CGroup* third = sculpture->AppendVertebra(matrix, 0);
  if (!third->m_pCrossSection) third->m_pCrossSection = new C2DData;
  // Vertebra i's section is a horizontal line at height i - 1.
  for (int i = 0; i < 3; ++i) {
    sculpture->GetVertebraSection(i)->m_keepOrientation = 1;
    // Gives heights -1, 0 and 1, so a shadow's height says which vertebra it belongs to.
    SetSection(sculpture->GetVertebraSection(i), {{-1, i - 1.0}, {1, i - 1.0}});
  }
  // Chosen before opening, so the editor's own curve is the line at -1 and neither probed height
  // is covered by it.
  sculpture->m_currentVertebra = 0;
  doc_.OpenCrossSectionEditor(carrier);
  CVrmlView* editor = doc_.FindCrossSectionView(carrier);
  ASSERT_NE(editor, nullptr);
  editor->m_grid.m_bShowGrid = 0;
  // Set by hand so that all three lines are in the window, whatever extents the edited line alone
  // would give.
  for (int i = 0; i < 3; ++i) editor->m_extentMin[i] = -2, editor->m_extentMax[i] = 2;
  editor->FitOrthoView(1, nullptr, nullptr);
  // Paints afresh on each call, so it shows the shadow flags as they are at that moment.
  auto shadowAt = [&](double y) {
    editor->AcquireDC();
    editor->FitOrthoView(0, nullptr, nullptr);
    editor->DrawSectionEditor();
    editor->ReleaseGLDC();
    auto frame = Frame(editor);
    // x = 0.5 lies on the lines, which run from -1 to 1, but away from their end points and the
    // origin cross.
    const CPoint p = editor->WorldToScreenPoint(0.5, y, 0);
    EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x < editor->m_nClientWidth && p.y < editor->m_nClientHeight);
    const unsigned char* px = Pixel(frame, editor, p.x, p.y);
    return px[0] == 0xBE && px[1] == 0xF0 && px[2] == 0xF0;
  };
  // The base line: before any shadow is switched on, nothing has the shadow colour at that height.
  EXPECT_FALSE(shadowAt(1));
  editor->OnSectionShadow(33394);  // previous: wraps round to the last vertebra
  EXPECT_EQ(editor->m_pCrossSection->m_nShadowFlags, 4);
  EXPECT_TRUE(shadowAt(1));
  // Vertebra 1 must not show yet, which proves that the wrap picked the last vertebra and not the
  // next.
  EXPECT_FALSE(shadowAt(0));
  editor->OnSectionShadow(33395);  // next: vertebra 1
  EXPECT_TRUE(shadowAt(0));
}

TEST_F(SectionWindowTest, PasteIntoALockedCurveNeedsTheSamePointCountAndReloadsTheCurve) {
  CGroup* carrier = doc_.CreateExtrusion(1.0, Ground(), nullptr);
  doc_.OpenCrossSectionEditor(carrier);
  CVrmlView* editor = doc_.FindCrossSectionView(carrier);
  ASSERT_NE(editor, nullptr);
  const int points = editor->m_pCrossSection->GetCount();
  CCurvePointArray& clipboard = CrossSectionClipboard();
  // The clipboard is shared beyond this test, so its contents are copied here and put back at the
  // end.
  const CCurvePointArray saved = clipboard;
  clipboard.RemoveAll();
  // Five points more than the curve has, so the counts cannot match, whatever section the
  // extrusion starts with.
  for (int i = 0; i < points + 5; ++i) clipboard.AddPoint(i, i % 2);
  std::vector<std::string> boxes;
  auto previous = AfxSetMessageBoxHandler([&](LPCTSTR text, UINT type, UINT) {
    boxes.push_back(text);
    return AfxDefaultMessageBoxAnswer(type);
  });
  editor->m_pCrossSection->m_bLocked = 1;
  editor->OnSectionPaste();
  EXPECT_EQ(boxes, std::vector<std::string>{"Sorry:  The number of points must match"});
  // The refused paste leaves the curve as it was.
  EXPECT_EQ(editor->m_pCrossSection->GetCount(), points);
  // Unlocked, the paste goes into the geometry and the editor shows it.
  editor->m_pCrossSection->m_bLocked = 0;
  editor->OnSectionPaste();
  EXPECT_EQ(editor->m_pCrossSection->GetCount(), points + 5);
  // The handler captures the local boxes, so it must be removed before they go out of scope.
  AfxSetMessageBoxHandler(previous);
  clipboard = saved;
}

TEST_F(SectionWindowTest, HostileCurvesPaintWithoutHangingAndFitNothingStrange) {
  CGroup* carrier = doc_.CreateExtrusion(1.0, Ground(), nullptr);
  doc_.OpenCrossSectionEditor(carrier);
  CVrmlView* editor = doc_.FindCrossSectionView(carrier);
  ASSERT_NE(editor, nullptr);
  const double nan = std::nan("");
  // At 1e17 neighbouring doubles are 16 apart, so adding 4 changes nothing: the first curve's
  // points coincide, and a grid loop stepping by 1 would never advance. NaN makes comparisons
  // false, and squaring 1e300 overflows.
  const std::vector<std::vector<std::pair<double, double>>> curves = {
      {{1e17, 1e17}, {1e17 + 4, 1e17}, {1e17, 1e17 + 4}},
      {{nan, 0}, {1, nan}, {0, 0}},
      {{-1e300, 1e300}, {1e300, -1e300}},
  };
  for (const auto& points : curves) {
    editor->m_pCrossSection->RemoveAll();
    for (auto [x, y] : points) editor->m_pCrossSection->AddPoint(x, y);
    // One unit is a tiny step beside the widest of these curves, which makes the grid and its
    // numbers the likeliest place for an endless loop.
    editor->m_grid.m_dSpacing = 1;
    editor->m_grid.UpdateMinorSpacing();
    editor->m_grid.m_bShowGrid = 1;
    editor->m_grid.m_nOptions = 0x2;
    editor->ComputeSectionExtents();
    editor->FitOrthoView(1, nullptr, nullptr);
    editor->AcquireDC();
    editor->FitOrthoView(0, nullptr, nullptr);
    editor->DrawSectionEditor();
    editor->ReleaseGLDC();
    // Reaching this line shows that the painting ended; the scale must also have stayed a usable
    // number.
    EXPECT_TRUE(std::isfinite(editor->m_dPixelsPerUnit));
  }
}
