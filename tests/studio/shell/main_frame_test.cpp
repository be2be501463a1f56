// The main frame and its child frames: the first-start tool-bar row, saved
// arrangements, widening and narrowing, dropped files, captioned child
// frames, the image menu and the slider bar's arithmetic.
#include <gtest/gtest.h>

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/cfile.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/gdi.h"
#include "platform/ui/menu.h"
#include "platform/ui/uiapp.h"
#include "studio/document/document_panels.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/shell/child_frame.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/startup_splash.h"
#include "studio/view/tool_cursors.h"
#include "studio/view/vrml_view.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

class MainFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFreshSettings(m_folder);
    LoadShellResources();
    // No splash over these frames (an earlier test may have left one).
    CStartupSplash::Enable(FALSE);
    if (CStartupSplash::Current()) {
      MSG msg{};
      msg.message = WM_KEYDOWN;
      CStartupSplash::FilterMessage(&msg);
    }
    AfxInstallFrameShell();
    CStudioApp& app = TestApp();
    if (!app.GetFirstDocTemplatePosition()) {
      auto* tmpl = new CMultiDocTemplate(129, RUNTIME_CLASS(CVrmlDoc), RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CVrmlView));
      tmpl->SetDocStrings("\nUntitled\nZorvStudio\nZorvStudio Files (*.zvw)\n.zvw\nZorvStudio.Document\nZorvStudio Document");
      app.AddDocTemplate(tmpl);
    }
    m_frame = new CMainFrame;
    ASSERT_TRUE(m_frame->LoadFrame(128, 0x00CF8000, nullptr, nullptr));
    app.m_pMainWnd = m_frame;
    m_frame->MoveWindow(0, 0, 1900, 900);
    m_frame->ShowWindow(SW_SHOWNORMAL);
    AfxPumpEvents();
  }
  void TearDown() override {
    CStudioApp& app = TestApp();
    app.CloseAllDocuments(FALSE);
    if (app.m_pMainWnd == m_frame) m_frame->DestroyWindow();
    app.m_pMainWnd = nullptr;
    AfxPumpEvents();
  }
  CPoint Pos(int bar) {
    AfxPumpEvents();
    return m_frame->GetBarScreenPos(&m_frame->GetToolBar(bar));
  }
  ScratchFolder m_folder;
  CMainFrame* m_frame = nullptr;
};

TEST_F(MainFrameTest, FirstStartShowsTheDefaultRow) {
  m_frame->InitialBarLayout();
  AfxPumpEvents();
  const int row[] = {0, 1, 3, 6, 4, 12, 11, 9};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(row[i]);
    EXPECT_TRUE(m_frame->GetToolBar(row[i]).IsVisible());
    EXPECT_EQ(m_frame->GetToolBar(row[i]).GetDockedEdge(), static_cast<DWORD>(CBRS_ALIGN_TOP));
    EXPECT_EQ(Pos(row[i]).y, Pos(0).y);
    if (i > 0) EXPECT_GT(Pos(row[i]).x, Pos(row[i - 1]).x);
  }
  for (int hidden : {2, 5, 7, 8, 10, 14, 15, 16, 17}) EXPECT_FALSE(m_frame->GetToolBar(hidden).IsVisible()) << hidden;
  EXPECT_TRUE(m_frame->GetToolBar(13).IsVisible());
  EXPECT_EQ(m_frame->GetToolBar(13).GetDockedEdge(), static_cast<DWORD>(CBRS_ALIGN_LEFT));
  EXPECT_FALSE(m_frame->GetSliderBar().IsVisible());
  EXPECT_EQ(m_frame->GetToolBar(15).GetDockedEdge(), static_cast<DWORD>(CBRS_ALIGN_BOTTOM));
  // Bar 0's Copy and Paste and both layout buttons drop down.
  EXPECT_TRUE(m_frame->GetToolBar(0).GetButtonStyle(5) & TBSTYLE_DROPDOWN);
  EXPECT_TRUE(m_frame->GetToolBar(6).GetButtonStyle(1) & TBSTYLE_DROPDOWN);
  EXPECT_EQ(m_frame->GetToolBar(6).GetButtonImage(0), 5);
  // The status panes.
  CStatusBar& status = m_frame->GetStatusBar();
  ASSERT_EQ(status.GetCount(), 5);
  EXPECT_EQ(std::string(status.GetPaneText(1).GetString()), "Widget");
  m_frame->SetStatusText("Ready");
  EXPECT_EQ(std::string(status.GetPaneText(0).GetString()), "Ready");
  // A button's tip names its command.
  ASSERT_NE(m_frame->GetToolBar(13).GetButtonAction(0), nullptr);
  EXPECT_EQ(m_frame->GetToolBar(13).GetButtonAction(0)->toolTip().toStdString(), "Box");
  EXPECT_EQ(m_frame->GetToolBar(0).GetButtonAction(0)->toolTip().toStdString(), "New");
  // Every slot of the cursor table has its cursor; the last repeats 159.
  for (int i = 0; i < kToolCursorCount; ++i) EXPECT_NE(g_toolCursors[i], nullptr) << kToolCursorIds[i];
  EXPECT_EQ(g_toolCursors[kToolCursorCount - 1], g_toolCursors[4]);
  EXPECT_EQ(g_toolCursors[0], AfxLoadCursor(192));
}

TEST_F(MainFrameTest, SavedArrangementsComeBack) {
  CStudioApp& app = TestApp();
  // Nothing saved: nothing to restore.
  EXPECT_FALSE(m_frame->RestoreBarState());
  // Bars 7 and 5 on one top row (x order), bar 8 on a row of its own, bar 2
  // floating, all others hidden.
  for (int i = 0; i < CMainFrame::kSavedBarCount; ++i) {
    CString key;
    key.Format("tbvB%dvis", i);
    app.SetSettingInt("Config", key, 0);
  }
  auto put = [&](int bar, int x, int y, int edge, int vis) {
    CString key;
    key.Format("tbvB%dx", bar);
    app.SetSettingInt("Config", key, x);
    key.Format("tbvB%dy", bar);
    app.SetSettingInt("Config", key, y);
    key.Format("tbvB%dsty", bar);
    app.SetSettingInt("Config", key, edge);
    key.Format("tbvB%dvis", bar);
    app.SetSettingInt("Config", key, vis);
  };
  put(5, 400, 50, 59419, 1);
  put(7, 100, 50, 59419, 1);
  put(8, 100, 80, 59419, 1);
  put(2, 300, 320, 0, 2);
  // A bar at (0, 0) is a real place.
  put(0, 0, 0, 59419, 1);
  ASSERT_TRUE(m_frame->RestoreBarState());
  AfxPumpEvents();
  EXPECT_TRUE(m_frame->GetToolBar(5).IsVisible());
  EXPECT_TRUE(m_frame->GetToolBar(7).IsVisible());
  EXPECT_FALSE(m_frame->GetToolBar(1).IsVisible());
  EXPECT_EQ(Pos(7).y, Pos(5).y);
  EXPECT_LT(Pos(7).x, Pos(5).x);
  EXPECT_GT(Pos(8).y, Pos(5).y);
  EXPECT_TRUE(m_frame->GetToolBar(2).IsFloating());
  EXPECT_EQ(Pos(2).x, 300);
  EXPECT_EQ(Pos(2).y, 320);

  // Saving writes what restoring reads back.
  m_frame->SaveBarState();
  EXPECT_EQ(app.GetSettingInt("Config", "tbvB2vis", -1), 2);
  EXPECT_EQ(app.GetSettingInt("Config", "tbvB1vis", -1), 0);
  EXPECT_EQ(app.GetSettingInt("Config", "tbvB5vis", -1), 1);
  EXPECT_EQ(app.GetSettingInt("Config", "tbvB5sty", -1), 59419);
  EXPECT_EQ(app.GetSettingInt("Config", "tbvB2x", -1), 300);
}

TEST_F(MainFrameTest, WideningReappliesTheArrangementNarrowingNot) {
  m_frame->InitialBarLayout();
  m_frame->SaveBarState();
  m_frame->ToggleBar(2);
  EXPECT_TRUE(m_frame->GetToolBar(2).IsVisible());
  m_frame->OnSize(0, 1800, 900);
  m_frame->OnSize(0, 1200, 900);
  EXPECT_TRUE(m_frame->GetToolBar(2).IsVisible());
  m_frame->OnSize(0, 1500, 900);
  EXPECT_FALSE(m_frame->GetToolBar(2).IsVisible());
}

// A window too narrow for the first-start row puts the bars that do not fit
// on further rows in their order, each with all its buttons laid out; wide
// again, the row comes together.
TEST_F(MainFrameTest, RowsWrapWhenNarrowAndComeTogetherWhenWide) {
  m_frame->InitialBarLayout();
  const int row[] = {0, 1, 3, 6, 4, 12, 11, 9};
  auto rows = [&] {
    AfxPumpEvents();
    int count = 0, y = -1;
    for (int i : row)
      if (Pos(i).y != y) {
        ++count;
        y = Pos(i).y;
      }
    return count;
  };
  EXPECT_EQ(rows(), 1);
  m_frame->MoveWindow(0, 0, 640, 900);
  AfxPumpEvents();
  EXPECT_GT(rows(), 1);
  for (size_t k = 0; k < std::size(row); ++k) {
    SCOPED_TRACE(row[k]);
    CToolBar& bar = m_frame->GetToolBar(row[k]);
    for (int b = 0; b < bar.GetCount(); ++b)
      if (bar.GetItemID(b) != ID_SEPARATOR)
        EXPECT_TRUE(bar.GetBarWidget()->widgetForAction(bar.GetButtonAction(b))->isVisible()) << b;
    if (k > 0) {
      const CPoint a = Pos(row[k - 1]), p = Pos(row[k]);
      EXPECT_TRUE(p.y > a.y || (p.y == a.y && p.x > a.x));
    }
  }
  m_frame->MoveWindow(0, 0, 1900, 900);
  AfxPumpEvents();
  EXPECT_EQ(rows(), 1);
}

TEST_F(MainFrameTest, DroppedWorldFilesOpenOthersDoNothing) {
  CStudioApp& app = TestApp();
  // A world file to drop, saved by a document of its own.
  const std::string world = m_folder / "X.ZVW";
  {
    CVrmlDoc doc;
    doc.m_bAutoDelete = FALSE;
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_TRUE(doc.OnSaveDocument(world.c_str()));
  }
  POSITION tp = app.GetFirstDocTemplatePosition();
  CDocTemplate* tmpl = app.GetNextDocTemplate(tp);
  ASSERT_EQ(tmpl->GetDocumentCount(), 0);
  m_frame->OnDropFiles({CString((m_folder / "photo.jpeg").c_str())}, CPoint(5, 5));
  EXPECT_EQ(tmpl->GetDocumentCount(), 0);
  m_frame->OnDropFiles({CString(world.c_str())}, CPoint(5, 5));
  EXPECT_EQ(tmpl->GetDocumentCount(), 1);
}

TEST_F(MainFrameTest, KeepCaptionRequestGivesOneCaptionedFrame) {
  CStudioApp& app = TestApp();
  app.OnFileNew();
  app.m_bKeepCaptionRequest[0] = 1;
  app.OnFileNew();
  app.OnFileNew();
  auto children = m_frame->GetChildFrames();
  ASSERT_EQ(children.size(), 3u);
  auto* first = dynamic_cast<CChildFrame*>(children[0]);
  auto* second = dynamic_cast<CChildFrame*>(children[1]);
  auto* third = dynamic_cast<CChildFrame*>(children[2]);
  ASSERT_TRUE(first && second && third);
  EXPECT_FALSE(first->HasCaption());
  EXPECT_TRUE(second->HasCaption());
  EXPECT_EQ(second->m_bKeepsCaption, 1);
  EXPECT_EQ(second->m_dwCreatedStyle & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
  EXPECT_FALSE(third->HasCaption());
  EXPECT_EQ(app.m_bKeepCaptionRequest[0], 0);
  // Each view is numbered and is its frame's view.
  ASSERT_TRUE(first->m_pView && third->m_pView);
  EXPECT_GT(third->m_pView->m_nViewNumber, first->m_pView->m_nViewNumber);
  // The File menu lists the open documents.
  m_frame->OnIdleUpdateCmdUI();
  CMenu* menu = m_frame->GetMenu();
  ASSERT_NE(menu, nullptr);
  CMenu* file = menu->GetSubMenu(0);
  int listed = 0;
  for (int i = 0; i < file->GetMenuItemCount(); ++i) {
    const UINT id = file->GetMenuItemID(i);
    if (id >= 33410 && id <= 33420) ++listed;
  }
  EXPECT_EQ(listed, 3);
}

// The slider bar over a real document: it shows the current node's
// transform target in the transform mode and moves it.
TEST_F(MainFrameTest, SliderBarShowsAndMovesTheCurrentNodesTransform) {
  CStudioApp& app = TestApp();
  app.OnFileNew();
  CVrmlDoc* doc = GetCurrentDocument();
  ASSERT_NE(doc, nullptr);
  double identity[12];
  SetIdentityMatrix(identity);
  auto* group = new CGroup(identity, nullptr, nullptr);
  auto* carrier = new CGroup(identity, doc->GetGroundGroup(), group);
  doc->SetCurrentNode(group);
  ASSERT_EQ(CMainFrame::SliderTarget(doc), carrier);
  m_frame->ShowControlBar(&m_frame->GetSliderBar(), TRUE, FALSE);
  AfxPumpEvents();
  ASSERT_TRUE(m_frame->GetSliderBar().IsVisible());
  auto sliderPos = [&](int id) {
    auto* slider = dynamic_cast<CSliderCtrl*>(m_frame->GetSliderBar().GetDialogWindow()->GetDlgItem(id));
    return slider ? slider->GetPos() : -1;
  };

  // Scale 10 in all axes: exponent 4, position 8891 on every track bar. (Y
  // is off by a ten-thousandth, so the scale is not uniform and the drag
  // stays a per-axis scale.)
  const double ten[3] = {10, 10.0001, 10};
  carrier->SetNodeTransform(nullptr, nullptr, nullptr, ten, 1, 1);
  doc->SetTransformMode(1);
  m_frame->UpdateSliderBar(nullptr);
  EXPECT_DOUBLE_EQ(m_frame->m_dSliderExponent, 4.0);
  EXPECT_EQ(sliderPos(1404), 8891);
  EXPECT_EQ(m_frame->m_sliderEnabled[2], 1);
  // Moving X to the middle scales X back to 1; Y and Z keep the scale of
  // their positions.
  EXPECT_TRUE(m_frame->OnSliderMoved(0, 5000));
  EXPECT_NEAR(carrier->m_Scale[0], 1.0, 1e-9);
  EXPECT_NEAR(carrier->m_Scale[1], 10.0, 0.01);  // from its position 8891

  // Translation: Y from 5000 to 7500 with a step of 2 adds 0.5; the next
  // refresh brings the track bar back to the middle.
  const double start[3] = {1, 2, 3};
  carrier->SetNodeTransform(start, nullptr, nullptr, nullptr, 1, 1);
  doc->SetTransformMode(2);
  m_frame->UpdateSliderBar(nullptr);
  EXPECT_EQ(sliderPos(1404), 5000);
  m_frame->m_dSliderExponent = 2.0;  // the step a view would give
  EXPECT_TRUE(m_frame->OnSliderMoved(1, 7500));
  EXPECT_DOUBLE_EQ(carrier->m_Translation[0], 1.0);
  EXPECT_DOUBLE_EQ(carrier->m_Translation[1], 2.5);
  EXPECT_DOUBLE_EQ(carrier->m_Translation[2], 3.0);
  m_frame->UpdateSliderBar(nullptr);
  EXPECT_EQ(m_frame->m_sliderPosition[1], 5000);
  EXPECT_EQ(sliderPos(1404), 5000);
  // A locked Y translation shows a disabled track bar that moves nothing.
  carrier->SetConstraintMask(2, false);
  m_frame->UpdateSliderBar(nullptr);
  EXPECT_EQ(m_frame->m_sliderEnabled[1], 0);
  EXPECT_FALSE(m_frame->OnSliderMoved(1, 9000));
  EXPECT_DOUBLE_EQ(carrier->m_Translation[1], 2.5);
  carrier->SetConstraintMask(0, false);

  // Rotation: two track bars far out keep the turn at pi.
  doc->SetTransformMode(3);
  m_frame->UpdateSliderBar(nullptr);
  EXPECT_TRUE(m_frame->OnSliderMoved(0, 9000));
  EXPECT_TRUE(m_frame->OnSliderMoved(1, 9000));
  EXPECT_LE(std::fabs(carrier->m_Rotation[3]), 3.14159265359 + 1e-9);
  EXPECT_GT(std::fabs(carrier->m_Rotation[3]), 3.0);

  // Without a current node every track bar rests, disabled.
  doc->SetCurrentNode(nullptr);
  m_frame->UpdateSliderBar(nullptr);
  for (int a = 0; a < 3; ++a) EXPECT_EQ(m_frame->m_sliderEnabled[a], 0);
  EXPECT_FALSE(m_frame->OnSliderMoved(0, 7000));
}

// A property sheet that edits a spine with the given Spine Fusion choice.
class SpineFusionPanels : public CDocumentPanels {
 public:
  bool HasPropertySheet() override { return true; }
  int SheetSpineFusionMode() override { return fusion; }
  int fusion = 0;
};

TEST_F(MainFrameTest, SliderMovesOfAVertebraCarryTheFusedVertebrae) {
  CStudioApp& app = TestApp();
  app.OnFileNew();
  CVrmlDoc* doc = GetCurrentDocument();
  ASSERT_NE(doc, nullptr);
  auto* shape = static_cast<CShape*>(doc->CreateSweep(doc->GetGroundGroup(), nullptr)->GetLinkedNode());
  auto* sweep = static_cast<CSweep*>(shape->m_pGeometry);
  while (sweep->GetVertebraCount() < 3) {
    double matrix[12];
    SetIdentityMatrix(matrix);
    sweep->AppendVertebra(matrix, 0);
  }
  SpineFusionPanels panels;
  CDocumentPanels* savedPanels = doc->m_pPanels;
  doc->m_pPanels = &panels;
  doc->SetCurrentNode(shape);
  sweep->m_editSpine = 1;
  sweep->m_currentVertebra = 1;
  ASSERT_EQ(CMainFrame::SliderTarget(doc), sweep->GetVertebra(1));
  m_frame->ShowControlBar(&m_frame->GetSliderBar(), TRUE, FALSE);
  AfxPumpEvents();
  doc->SetTransformMode(2);

  // Moves X of the current vertebra by 0.5 (step 2, 5000 to 7500) and gives
  // every vertebra's X translation.
  auto moveX = [&] {
    for (int i = 0; i < 3; ++i) {
      const double t[3] = {0, static_cast<double>(i), 0};
      sweep->GetVertebra(i)->SetNodeTransform(t, nullptr, nullptr, nullptr, 1, 1);
    }
    m_frame->UpdateSliderBar(nullptr);
    m_frame->m_dSliderExponent = 2.0;
    // The track bar's return to the middle is seen, and moves nothing.
    EXPECT_FALSE(m_frame->OnSliderMoved(0, 5000));
    EXPECT_TRUE(m_frame->OnSliderMoved(0, 7500));
    std::vector<double> xs;
    for (int i = 0; i < 3; ++i) xs.push_back(sweep->GetVertebra(i)->m_Translation[0]);
    return xs;
  };
  const struct {
    int fusion;
    std::vector<double> xs;
  } cases[] = {{0, {0, 0.5, 0}}, {-1, {0, 0.5, 0.5}}, {1, {0.5, 0.5, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fusion);
    panels.fusion = c.fusion;
    const std::vector<double> xs = moveX();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(xs[i], c.xs[i], 1e-9);
    // The followers keep their own Y.
    EXPECT_NEAR(sweep->GetVertebra(2)->m_Translation[1], 2.0, 1e-9);
  }
  doc->m_pPanels = savedPanels;
}

TEST_F(MainFrameTest, SliderMovesOfAProtoInstanceCarrierUpdateItsBoundFieldValues) {
  CStudioApp& app = TestApp();
  app.OnFileNew();
  CVrmlDoc* doc = GetCurrentDocument();
  ASSERT_NE(doc, nullptr);
  auto* instance = new CGenericNode("ProtoInstance");
  auto addFieldValue = [&](const char* name, const char* value) {
    auto* fieldValue = new CGenericNode("fieldValue");
    fieldValue->m_strContainerField = "fieldValue";
    fieldValue->SetOrAddField("name", name, "SFString");
    fieldValue->SetOrAddField("value", value, "SFVec3f");
    instance->AddChildNode(fieldValue);
    return fieldValue;
  };
  CGenericNode* where = addFieldValue("where", "1 2 3");
  CGenericNode* size = addFieldValue("size", "1 1 1");
  double identity[12];
  SetIdentityMatrix(identity);
  auto* carrier = new CGroup(identity, doc->GetGroundGroup(), instance);
  const double start[3] = {1, 2, 3};
  carrier->SetNodeTransform(start, nullptr, nullptr, nullptr, 1, 1);
  doc->SetCurrentNode(instance);
  ASSERT_EQ(CMainFrame::SliderTarget(doc), carrier);
  m_frame->ShowControlBar(&m_frame->GetSliderBar(), TRUE, FALSE);
  AfxPumpEvents();
  doc->SetTransformMode(2);
  auto moveY = [&] {
    m_frame->UpdateSliderBar(nullptr);
    m_frame->m_dSliderExponent = 2.0;
    m_frame->OnSliderMoved(1, 5000);
    EXPECT_TRUE(m_frame->OnSliderMoved(1, 7500));
  };

  // Unbound: the fieldValues keep their texts.
  moveY();
  EXPECT_EQ(CString(where->GetFieldValueText("value")), "1 2 3");
  // Translation bound to "where": its text follows the carrier, trimmed.
  carrier->m_nOptions |= CGroup::kCarrierBoundChannel;
  carrier->Extra().m_strTexts[0] = "where";
  moveY();
  EXPECT_DOUBLE_EQ(carrier->m_Translation[1], 3.0);
  EXPECT_EQ(CString(where->GetFieldValueText("value")), "1 3 3");
  EXPECT_EQ(CString(size->GetFieldValueText("value")), "1 1 1");
  // A bound name that no fieldValue has changes nothing.
  carrier->Extra().m_strTexts[0] = "elsewhere";
  moveY();
  EXPECT_EQ(CString(where->GetFieldValueText("value")), "1 3 3");
}

TEST_F(MainFrameTest, FramesOfModalEditorViewsComeToTheTopWithoutActivation) {
  CStudioApp& app = TestApp();
  app.OnFileNew();
  app.OnFileNew();
  auto children = m_frame->GetChildFrames();
  ASSERT_EQ(children.size(), 2u);
  auto* editorFrame = dynamic_cast<CChildFrame*>(children[0]);
  auto* otherFrame = dynamic_cast<CChildFrame*>(children[1]);
  ASSERT_TRUE(editorFrame && otherFrame && editorFrame->m_pView);
  auto* editorDoc = dynamic_cast<CVrmlDoc*>(editorFrame->m_pView->GetDocument());
  ASSERT_NE(editorDoc, nullptr);
  // The studio's document template gives every document its windows.
  CDocumentWindows windows(editorDoc);
  QMdiArea* area = m_frame->GetMDIArea();
  ASSERT_NE(area, nullptr);
  area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(otherFrame->GetQWidget()));
  auto topmost = [&] { return area->subWindowList(QMdiArea::StackingOrder).last(); };
  ASSERT_EQ(topmost(), otherFrame->GetQWidget());
  const QRect before = editorFrame->GetQWidget()->geometry();

  // An ordinary 3-D view stays where it is in the order.
  editorDoc->RaiseModalViewFrames();
  EXPECT_EQ(topmost(), otherFrame->GetQWidget());
  // A cross-section editor's frame comes to the top, unmoved; the active
  // frame stays the active one.
  editorFrame->m_pView->m_nViewKind = kViewKindCrossSection;
  otherFrame->OnWindowPosChanged();  // a frame of another document moved
  EXPECT_EQ(topmost(), otherFrame->GetQWidget());
  editorFrame->OnWindowPosChanged();
  EXPECT_EQ(topmost(), editorFrame->GetQWidget());
  EXPECT_EQ(editorFrame->GetQWidget()->geometry(), before);
  EXPECT_EQ(area->activeSubWindow(), otherFrame->GetQWidget());
  editorFrame->m_pView->m_nViewKind = kViewKind3D;
}

// A frame over the staged tree, whose "stf" holds the drawn button strips.
class MainFrameArtworkTest : public MainFrameTest {
 protected:
  void SetUp() override {
    m_savedInstall = TestApp().m_installDir;
    TestApp().m_installDir = ZORV_STAGE_DIR "/";
    MainFrameTest::SetUp();
  }
  void TearDown() override {
    MainFrameTest::TearDown();
    TestApp().m_installDir = m_savedInstall;
  }
  CString m_savedInstall;
};

TEST_F(MainFrameArtworkTest, EveryButtonHasItsPictureAndItsGreyForm) {
  for (int i = 0; i < CMainFrame::kBarCount; ++i) {
    SCOPED_TRACE(i);
    CToolBar& bar = m_frame->GetToolBar(i);
    int buttons = 0;
    for (int b = 0; b < bar.GetCount(); ++b)
      if (bar.GetItemID(b) != ID_SEPARATOR) ++buttons;
    // The layout bar's two buttons show one of the four layouts and seven views.
    const int cells = i == 6 ? 11 : buttons;
    ASSERT_NE(bar.GetImageList(), nullptr);
    EXPECT_EQ(bar.GetImageList()->GetImageCount(), cells);
  }
  // The disabled strips match the normal ones; a drop-down strip holds one
  // cell per entry.
  for (const char* name : {"tool1", "tool13", "tool_mesh"}) {
    const CString base = CString(ZORV_STAGE_DIR "/stf/") + name;
    std::unique_ptr<CBitmap> normal(m_frame->LoadToolBitmap(base + ".bmp", FALSE));
    std::unique_ptr<CBitmap> grey(m_frame->LoadToolBitmap(base + "_grey.bmp", FALSE));
    ASSERT_TRUE(normal && grey) << name;
    EXPECT_EQ(CBitmap::ImageFromHandle(grey->GetSafeHandle())->width(),
              CBitmap::ImageFromHandle(normal->GetSafeHandle())->width());
  }
  std::unique_ptr<CBitmap> paste(m_frame->LoadToolBitmap(ZORV_STAGE_DIR "/stf/tool_Paste.bmp", FALSE));
  ASSERT_TRUE(paste);
  EXPECT_EQ(CBitmap::ImageFromHandle(paste->GetSafeHandle())->width(), 5 * 24);
}

// No button of the first-start row and the creation bar is a text: each
// shows a picture, standard actions the icon theme's (Adwaita where the
// desktop has none), the studio's own tools their drawn cells, whose key
// colour leaves the bar's face showing.
TEST_F(MainFrameArtworkTest, ButtonsShowPicturesStandardActionsTheThemes) {
  for (int i : {0, 1, 3, 6, 4, 12, 11, 9, 13}) {
    CToolBar& bar = m_frame->GetToolBar(i);
    for (int b = 0; b < bar.GetCount(); ++b) {
      if (bar.GetItemID(b) == ID_SEPARATOR) continue;
      SCOPED_TRACE(bar.GetItemID(b));
      QAction* action = bar.GetButtonAction(b);
      ASSERT_NE(action, nullptr);
      EXPECT_FALSE(action->icon().isNull());
      EXPECT_TRUE(action->text().isEmpty()) << action->text().toStdString();
    }
  }
  for (UINT id : {57600u, 57601u, 57603u, 57634u, 32837u}) EXPECT_TRUE(m_frame->GetToolBar(0).HasThemeIcon(m_frame->GetToolBar(0).CommandToIndex(id))) << id;
  for (UINT id : {57643u, 57644u}) EXPECT_TRUE(m_frame->GetToolBar(1).HasThemeIcon(m_frame->GetToolBar(1).CommandToIndex(id))) << id;
  for (UINT id : {32878u, 32879u}) EXPECT_TRUE(m_frame->GetToolBar(3).HasThemeIcon(m_frame->GetToolBar(3).CommandToIndex(id))) << id;
  EXPECT_TRUE(m_frame->GetToolBar(4).HasThemeIcon(m_frame->GetToolBar(4).CommandToIndex(32771)));
  EXPECT_FALSE(m_frame->GetToolBar(0).HasThemeIcon(m_frame->GetToolBar(0).CommandToIndex(33518)));
  EXPECT_FALSE(m_frame->GetToolBar(13).HasThemeIcon(0));
  // The Box cell's corner is the key colour: the bar's face shows through.
  const QImage box = m_frame->GetToolBar(13).GetButtonAction(0)->icon().pixmap(24, 24).toImage();
  ASSERT_FALSE(box.isNull());
  EXPECT_EQ(qAlpha(box.pixel(0, 0)), 0);
  EXPECT_GT(qAlpha(box.pixel(12, 14)), 0);
}

TEST(ImageMenu, CellsOfTheStripAreItsItems) {
  AfxEnsureUiApplication();
  CBitmap strip;
  ASSERT_TRUE(strip.CreateBitmap(120, 24));
  const COLORREF colours[5] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0), RGB(0, 255, 255)};
  {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap* old = dc.SelectObject(&strip);
    for (int i = 0; i < 5; ++i) dc.FillSolidRect(24 * i, 0, 24, 24, colours[i]);
    dc.SelectObject(old);
  }
  const UINT commands[5] = {32903, 32901, 32902, 32904, 32905};
  CImageMenu menu(&strip, commands, 5);
  CBitmap drawn;
  const CSize size = menu.DrawOwnerDrawnItems(drawn);
  EXPECT_EQ(size.cx, 24);
  EXPECT_EQ(size.cy, 120);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap* old = dc.SelectObject(&drawn);
  EXPECT_EQ(dc.GetPixel(12, 2 * 24 + 12), colours[2]);
  EXPECT_EQ(dc.GetPixel(12, 4 * 24 + 12), colours[4]);
  dc.SelectObject(old);
}

TEST(SliderBar, ScalePositionsAndExponents) {
  struct Case {
    double scale;
    double exponent;
    int position;
    bool enabled;
  };
  const Case cases[] = {{1.0, 2.0, 5000, true}, {10.0, 4.0, 8891, true}, {1e6, 32.0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    const double scale[3] = {c.scale, c.scale, c.scale};
    double e = 2.0;
    int pos[3] = {0, 0, 0}, enabled[3] = {0, 0, 0};
    EXPECT_EQ(CMainFrame::ComputeScalePositions(1, scale, 0, e, pos, enabled), c.enabled);
    EXPECT_EQ(enabled[0] != 0, c.enabled);
    EXPECT_EQ(enabled[2] != 0, c.enabled);
    if (c.enabled) {
      EXPECT_DOUBLE_EQ(e, c.exponent);
      EXPECT_EQ(pos[1], c.position);
    }
  }
  // A locked Y scale shows a disabled slider; uniform scale uses X only.
  const double one[3] = {1, 1, 1};
  double e = 2.0;
  int pos[3], enabled[3];
  CMainFrame::ComputeScalePositions(1, one, 128, e, pos, enabled);
  EXPECT_EQ(enabled[0], 1);
  EXPECT_EQ(enabled[1], 0);
  CMainFrame::ComputeScalePositions(5, one, 0, e, pos, enabled);
  EXPECT_EQ(enabled[0], 1);
  EXPECT_EQ(enabled[1] + enabled[2], 0);
}

TEST(SliderBar, TranslationAndRotation) {
  // Y from 5000 to 7500 with the step 2.0 adds 0.5.
  EXPECT_DOUBLE_EQ(CMainFrame::TranslationFromPosition(7500, 2.0, 1.0), 1.5);
  EXPECT_DOUBLE_EQ(CMainFrame::TranslationFromPosition(5000, 2.0, 1.0), 1.0);
  // Two sliders far out: the vector stays at pi.
  int pos[3] = {9000, 9000, 5000};
  double axis[3], angle = 0;
  CMainFrame::RotationFromPositions(1, pos, axis, angle);
  EXPECT_LE(angle, 3.14159265359 + 1e-9);
  EXPECT_NEAR(angle, 3.14159265359, 1e-6);
  EXPECT_NEAR(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2], 1.0, 1e-12);
  EXPECT_LT(pos[1], 9000);
  // Resting sliders: no rotation about +Z.
  int rest[3] = {5000, 5000, 5000};
  CMainFrame::RotationFromPositions(0, rest, axis, angle);
  EXPECT_EQ(angle, 0.0);
  EXPECT_EQ(axis[2], 1.0);
  // Positions of a quarter turn about Y.
  const double y[3] = {0, 2, 0};
  int enabled[3];
  CMainFrame::ComputeRotationPositions(y, 3.14159265358979 / 2, 0, pos, enabled);
  EXPECT_EQ(pos[0], 5000);
  EXPECT_EQ(pos[1], 7500);
}

}  // namespace
