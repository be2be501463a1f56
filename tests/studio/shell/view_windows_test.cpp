// A document's view frames in the main window: the standard layouts open,
// tile and close them, other documents step back, a view of a size is found
// or made, forgotten nodes release the views, and image and movie files
// dropped onto a view texture the shape under the drop point.
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QWidget>

#include <cmath>
#include <string>
#include <vector>

#include "platform/ui/frame.h"
#include "platform/ui/uiapp.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/shell/child_frame.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/startup_splash.h"
#include "studio/view/vrml_view.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

class ViewWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFreshSettings(folder);
    LoadShellResources();
    CStartupSplash::Enable(FALSE);
    AfxInstallFrameShell();
    CStudioApp& app = TestApp();
    app.m_bIntroDemo = app.m_introDemoPending = 0;
    savedBatch = app.m_bBatch;
    app.m_bBatch = 0;
    savedTreeShown = app.m_bSceneTreeShown;
    // No tree windows: only the view frames share the MDI area here.
    app.m_bSceneTreeShown = 0;
    frame = new CMainFrame;
    ASSERT_TRUE(frame->LoadFrame(128, 0x00CF8000, nullptr, nullptr));
    app.m_pMainWnd = frame;
    frame->MoveWindow(0, 0, 1200, 800);
    frame->ShowWindow(SW_SHOWNORMAL);
    AfxPumpEvents();
    tmpl = new CStudioDocTemplate(129, RUNTIME_CLASS(CVrmlDoc), RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CVrmlView));
    tmpl->SetDocStrings("\nUntitled\nZorvStudio\nZorvStudio Files (*.zvw)\n.zvw\nZorvStudio.Document\nZorvStudio Document");
  }
  void TearDown() override {
    CStudioApp& app = TestApp();
    app.m_bBatch = savedBatch;
    app.m_bSceneTreeShown = savedTreeShown;
    tmpl->CloseAllDocuments(FALSE);
    delete tmpl;
    frame->DestroyWindow();
    app.m_pMainWnd = nullptr;
    AfxPumpEvents();
  }
  CVrmlDoc* NewDocument() {
    auto* doc = dynamic_cast<CVrmlDoc*>(tmpl->OpenDocumentFile(nullptr));
    AfxPumpEvents();
    return doc;
  }
  static std::vector<CVrmlView*> Views(CVrmlDoc* doc) {
    std::vector<CVrmlView*> views;
    for (CView* v : AfxGetDocumentViews(doc))
      if (auto* view = dynamic_cast<CVrmlView*>(v)) views.push_back(view);
    return views;
  }
  // A frame's rectangle as fractions of the MDI area left of the property
  // sheet (left, top, right, bottom).
  std::vector<double> Fractions(CVrmlView* view) {
    QSize area = frame->GetMDIArea()->viewport()->size();
    if (CNodePropSheet* sheet = TestApp().m_pPropSheet; sheet && sheet->GetQWidget() && sheet->IsWindowVisible())
      area.setWidth(area.width() - sheet->GetQWidget()->width());
    const QRect r = view->GetParentFrame()->GetQWidget()->geometry();
    return {double(r.left()) / area.width(), double(r.top()) / area.height(),
            double(r.left() + r.width()) / area.width(), double(r.top() + r.height()) / area.height()};
  }
  void ExpectFractions(CVrmlView* view, std::vector<double> expected) {
    const std::vector<double> got = Fractions(view);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], expected[k], 0.01) << "side " << k;
  }
  // A shape with a box of edge 1 and an appearance, carried by a Transform
  // at x under the document's ground group.
  static CShape* AddCarriedBox(CVrmlDoc* doc, double x) {
    auto* shape = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance());
    double matrix[12];
    SetIdentityMatrix(matrix);
    matrix[9] = x;
    new CGroup(matrix, doc->GetGroundGroup(), shape);
    return shape;
  }
  static CImageTexture* TextureOf(CShape* shape) { return shape->m_pAppearance->GetCurrentTexture(); }

  ScratchFolder folder;
  CMainFrame* frame = nullptr;
  CStudioDocTemplate* tmpl = nullptr;
  BYTE savedBatch = 0;
  int savedTreeShown = 1;
};

}  // namespace

TEST_F(ViewWindowsTest, StandardLayoutsOpenTileTurnAndCloseTheViewFrames) {
  CVrmlDoc* doc = NewDocument();
  ASSERT_TRUE(doc);
  ASSERT_EQ(Views(doc).size(), 1u);
  CVrmlView* first = Views(doc)[0];

  // Four views: three more windows on the active view, one per quarter.
  doc->OnFourViews();
  AfxPumpEvents();
  std::vector<CVrmlView*> views = Views(doc);
  ASSERT_EQ(views.size(), 4u);
  EXPECT_EQ(views[0], first);
  ExpectFractions(views[0], {0, 0, 0.5, 0.5});
  ExpectFractions(views[1], {0, 0.5, 0.5, 1});
  ExpectFractions(views[2], {0.5, 0, 1, 0.5});
  ExpectFractions(views[3], {0.5, 0.5, 1, 1});
  EXPECT_EQ(frame->GetToolBar(6).GetButtonImage(1), 0);
  // Top, front, isometric and right: the third row of each view matrix
  // points towards the viewer.
  const double towards[4][3] = {{0, 1, 0}, {0, 0, 1}, {0.5529, 0.6352, 0.5393}, {1, 0, 0}};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(views[static_cast<size_t>(i)]->m_viewMatrix[k * 3 + 2], towards[i][k], 1e-3) << i;

  // Side by side at a split of 0.3: the active view stays, two frames go.
  auto* windows = dynamic_cast<CDocumentWindows*>(doc->m_pPanels);
  ASSERT_TRUE(windows);
  doc->m_dSplitX = 0.3;
  views[3]->GetParentFrame()->ActivateFrame();
  frame->MDIActivate(views[3]->GetParentFrame());
  AfxPumpEvents();
  ASSERT_EQ(windows->ActiveView(), views[3]);
  doc->OnSideAndFront();
  AfxPumpEvents();
  std::vector<CVrmlView*> two = Views(doc);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1], views[3]);
  ExpectFractions(two[0], {0, 0, 0.3, 1});
  ExpectFractions(two[1], {0.3, 0, 1, 1});
  EXPECT_EQ(frame->GetToolBar(6).GetButtonImage(1), 2);

  // One view fills the area.
  doc->OnSingleFrontView();
  AfxPumpEvents();
  ASSERT_EQ(Views(doc).size(), 1u);
  ExpectFractions(Views(doc)[0], {0, 0, 1, 1});
  EXPECT_EQ(frame->GetToolBar(6).GetButtonImage(1), 3);
}

TEST_F(ViewWindowsTest, EditorViewsAreNeitherCountedNorTiledNorClosed) {
  CVrmlDoc* doc = NewDocument();
  doc->OnTopAndFront();
  AfxPumpEvents();
  ASSERT_EQ(Views(doc).size(), 2u);
  auto* windows = dynamic_cast<CDocumentWindows*>(doc->m_pPanels);
  CVrmlView* editor = Views(doc)[0];
  editor->m_nViewKind = kViewKindCrossSection;
  EXPECT_TRUE(windows->IsEditorView(editor));
  EXPECT_EQ(windows->OrdinaryViewCount(), 1);
  // Two ordinary views are wanted: one opens; the editor keeps its frame.
  const QRect editorPlace = editor->GetParentFrame()->GetQWidget()->geometry();
  doc->OnTopAndFront();
  AfxPumpEvents();
  std::vector<CVrmlView*> views = Views(doc);
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(windows->OrdinaryViewCount(), 2);
  EXPECT_EQ(editor->GetParentFrame()->GetQWidget()->geometry(), editorPlace);
  ExpectFractions(views[1], {0, 0, 1, 0.5});
  ExpectFractions(views[2], {0, 0.5, 1, 1});
  // A full redraw, and a node drawn again with a hint, concern the ordinary
  // views only.
  for (CVrmlView* view : views) view->m_bLightsDirty = 0;
  doc->MarkViewsForFullRedraw(false);
  EXPECT_EQ(editor->m_bLightsDirty, 0);
  EXPECT_EQ(views[1]->m_bLightsDirty, 1);
  EXPECT_EQ(views[2]->m_bLightsDirty, 1);
  CShape* shape = AddCarriedBox(doc, 0);
  AfxPumpEvents();
  for (CVrmlView* view : views) view->m_bFrameToShow = 0;
  doc->UpdateViewsForNode(shape, 18, 0);
  EXPECT_EQ(editor->m_bFrameToShow, 0);
  EXPECT_EQ(views[1]->m_bFrameToShow, 1);
  EXPECT_EQ(views[2]->m_bFrameToShow, 1);
  editor->m_nViewKind = kViewKind3D;
}

TEST_F(ViewWindowsTest, ANewWindowStartsWithTheActiveViewsSetUp) {
  CVrmlDoc* doc = NewDocument();
  CVrmlView* active = Views(doc)[0];
  active->SetRightView();
  active->m_dPixelsPerUnit = 37;
  doc->SetViewCount(2);
  AfxPumpEvents();
  std::vector<CVrmlView*> views = Views(doc);
  ASSERT_EQ(views.size(), 2u);
  for (int k = 0; k < 12; ++k) EXPECT_DOUBLE_EQ(views[1]->m_viewMatrix[k], active->m_viewMatrix[k]) << k;
  EXPECT_DOUBLE_EQ(views[1]->m_dPixelsPerUnit, 37);
}

TEST_F(ViewWindowsTest, ArrangingHidesTheOtherDocumentsAndClearsTheirCurrentNode) {
  CVrmlDoc* first = NewDocument();
  CShape* shape = AddCarriedBox(first, 0);
  first->SetCurrentNode(shape);
  ASSERT_EQ(first->m_pCurrentNode, shape);
  CVrmlDoc* second = NewDocument();
  second->OnSingleFrontView();
  AfxPumpEvents();
  EXPECT_EQ(first->m_pCurrentNode, nullptr);
  EXPECT_FALSE(Views(first)[0]->GetParentFrame()->IsWindowVisible());
  EXPECT_TRUE(Views(second)[0]->GetParentFrame()->IsWindowVisible());
  // Its own arrangement shows the first document again.
  first->OnSingleFrontView();
  AfxPumpEvents();
  EXPECT_TRUE(Views(first)[0]->GetParentFrame()->IsWindowVisible());
  EXPECT_FALSE(Views(second)[0]->GetParentFrame()->IsWindowVisible());
}

TEST_F(ViewWindowsTest, AViewOfASizeIsFoundOrTheLargestFrameIsMadeThatLarge) {
  CVrmlDoc* doc = NewDocument();
  doc->OnFourViews();
  AfxPumpEvents();
  std::vector<CVrmlView*> views = Views(doc);
  ASSERT_EQ(views.size(), 4u);
  // Every quarter is large enough for 100 x 80: the first view serves.
  EXPECT_EQ(doc->GetViewOfSize(100, 80), views[0]);
  EXPECT_EQ(doc->GetViewOfSize(0, 0), views[0]);
  // None is 700 x 600: the largest (the first of equals) grows at 0, 0.
  CVrmlView* largest = nullptr;
  int largestSpan = -1;
  for (CVrmlView* view : views) {
    RECT c;
    view->GetClientRect(&c);
    if (c.right + c.bottom > largestSpan) {
      largestSpan = c.right + c.bottom;
      largest = view;
    }
  }
  CView* grown = doc->GetViewOfSize(700, 600);
  ASSERT_EQ(grown, largest);
  const QRect r = largest->GetParentFrame()->GetQWidget()->geometry();
  EXPECT_EQ(r.topLeft(), QPoint(0, 0));
  EXPECT_EQ(r.size(), QSize(704, 604));
}

TEST_F(ViewWindowsTest, AForgottenSubtreeUnbindsTheViewsBoundInsideIt) {
  CVrmlDoc* doc = NewDocument();
  CShape* inside = AddCarriedBox(doc, 0);
  CShape* outside = AddCarriedBox(doc, 2);
  CVrmlView* view = Views(doc)[0];
  view->m_pBoundViewpoint = outside;
  doc->ForgetNode(inside->GetParent(), nullptr);
  EXPECT_EQ(view->m_pBoundViewpoint, outside);
  view->m_pBoundViewpoint = inside;
  doc->ForgetNode(inside->GetParent(), nullptr);
  EXPECT_EQ(view->m_pBoundViewpoint, nullptr);
}

TEST_F(ViewWindowsTest, ImagesAndMoviesDroppedOnAViewTextureTheShapeUnderThePoint) {
  CVrmlDoc* doc = NewDocument();
  ASSERT_EQ(GetCurrentDocument(), doc);
  doc->OnSingleFrontView();
  CShape* left = AddCarriedBox(doc, -1.5);
  CShape* right = AddCarriedBox(doc, 1.5);
  AfxPumpEvents();
  CVrmlView* view = Views(doc)[0];
  view->m_bOrthographic = 1;
  view->OnZoomAll();
  AfxPumpEvents();
  // Where a world point lies in the main frame's client area.
  auto dropPoint = [&](double x) {
    POINT p = view->WorldToScreenPoint(x, 0, 0);
    view->ClientToScreen(&p);
    frame->ScreenToClient(&p);
    return CPoint(p.x, p.y);
  };
  const std::string image = folder / "bricks.png";
  const std::string movie = folder / "waves.AVI";
  frame->OnDropFiles({CString(image.c_str())}, dropPoint(1.5));
  EXPECT_EQ(doc->m_pCurrentNode, right);
  EXPECT_EQ(CString(TextureOf(right)->m_strUrls[0]), CString(image.c_str()));
  EXPECT_FALSE(TextureOf(right)->IsMovie());
  EXPECT_TRUE(TextureOf(left)->m_strUrls[0].IsEmpty());
  // A movie (the last three letters in any case) goes on as a movie texture.
  frame->OnDropFiles({CString(movie.c_str())}, dropPoint(-1.5));
  EXPECT_EQ(doc->m_pCurrentNode, left);
  EXPECT_EQ(CString(TextureOf(left)->m_strUrls[0]), CString(movie.c_str()));
  EXPECT_TRUE(TextureOf(left)->IsMovie());
  // Beside the shapes, or with a kind that is no image, nothing changes.
  const std::string other = folder / "photo.jpeg";
  frame->OnDropFiles({CString(other.c_str())}, dropPoint(1.5));
  frame->OnDropFiles({CString(image.c_str())}, dropPoint(0));
  EXPECT_EQ(doc->m_pCurrentNode, left);
  EXPECT_EQ(CString(TextureOf(right)->m_strUrls[0]), CString(image.c_str()));
}

TEST_F(ViewWindowsTest, ChoosingADocumentOfTheFileMenuArrangesItsViews) {
  CVrmlDoc* first = NewDocument();
  CVrmlDoc* second = NewDocument();
  second->OnSingleFrontView();
  AfxPumpEvents();
  ASSERT_FALSE(Views(first)[0]->GetParentFrame()->IsWindowVisible());
  CShape* shape = AddCarriedBox(second, 0);
  second->SetCurrentNode(shape);
  ASSERT_EQ(GetCurrentDocument(), second);
  // The first document keeps the four-view layout of a new document.
  frame->ActivateDocumentByIndex(0);
  AfxPumpEvents();
  EXPECT_EQ(second->m_pCurrentNode, nullptr);
  EXPECT_EQ(GetCurrentDocument(), first);
  std::vector<CVrmlView*> views = Views(first);
  ASSERT_EQ(views.size(), 4u);
  for (CVrmlView* view : views) EXPECT_TRUE(view->GetParentFrame()->IsWindowVisible());
  ExpectFractions(views[3], {0.5, 0.5, 1, 1});
  EXPECT_FALSE(Views(second)[0]->GetParentFrame()->IsWindowVisible());
  // An index past the open documents changes nothing more.
  frame->ActivateDocumentByIndex(5);
  EXPECT_EQ(GetCurrentDocument(), first);
}

// Dropped worlds of every name the import reads, compressed ones included,
// are imported into the current document.
TEST_F(ViewWindowsTest, DroppedCompressedWorldsAreImported) {
  CVrmlDoc* doc = NewDocument();
  ASSERT_EQ(GetCurrentDocument(), doc);
  const std::string classic = folder / "n.wrl.gz";
  const std::string xml = folder / "n.X3DZ";
  WriteTextFile(classic, "#VRML V2.0 utf8\nDEF Dropped1 Transform { }\n");
  WriteTextFile(xml,
                "<?xml version='1.0' encoding='UTF-8'?>\n<X3D profile='Immersive'><Scene>"
                "<Transform DEF='Dropped2'/></Scene></X3D>\n");
  ASSERT_TRUE(doc->GzipFileInPlace(classic.c_str()));
  ASSERT_TRUE(doc->GzipFileInPlace(xml.c_str()));
  frame->OnDropFiles({CString(classic.c_str()), CString(xml.c_str())}, CPoint(5, 5));
  EXPECT_NE(doc->FindNodeByDefName("Dropped1", nullptr, nullptr, false), nullptr);
  EXPECT_NE(doc->FindNodeByDefName("Dropped2", nullptr, nullptr, false), nullptr);
}
