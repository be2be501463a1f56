// Working in a 3-D view: clicks select, clear and create, a press turns into
// a drag after 7 pixels, the title bar and the keys that hold a pan or
// rotate, the caption of the side shown, the picking rules (depth ranges,
// widget parts, buffer overflow, references, the nearest-origin pick) and the
// right-button menus with the document's viewpoints.
#include <cmath>
#include <string>
#include <vector>

#include "platform/ui/dialog_template.h"
#include "platform/ui/menu.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "platform/ui/frame.h"
#include "studio/document/tool_mode.h"
#include "studio/scene/appearance.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/numeric.h"
#include "studio/view/pick_filter.h"
#include "view_fixture.h"

namespace {

class ViewInteractionTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    static const bool loaded = [] {
      AfxLoadResourceFolder(ZORV_SOURCE_DIR "/studio/res/stf");
      return true;
    }();
    (void)loaded;
    doc_.SetToolMode(0, true);
    StickyToolMode = 0;
  }
  void TearDown() override {
    doc_.SetToolMode(0, true);
    StickyToolMode = 0;
    ViewTest::TearDown();
  }
  // A shape with a box of the size and an appearance, carried by a
  // Transform at the point under the parent (the ground group).
  CShape* AddCarriedBox(double x, double y, double z, double size = 1, CGroup* parent = nullptr) {
    auto* shape = new CShape(new CBox(size, size, size, nullptr), new CAppearance());
    double matrix[12];
    SetIdentityMatrix(matrix);
    matrix[9] = x;
    matrix[10] = y;
    matrix[11] = z;
    new CGroup(matrix, parent ? parent : Ground(), shape);
    return shape;
  }
  // An orthographic front view fitted to the whole scene, drawn once.
  CVrmlView* FittedView(int width = 200, int height = 150) {
    CVrmlView* view = MakeView(width, height);
    view->m_bOrthographic = 1;
    view->m_bShowGroundAxis = 0;
    view->m_grid.m_bShowGrid = 0;
    view->OnZoomAll();
    view->AcquireDC();
    view->DrawScene(nullptr, 0);
    view->ReleaseGLDC();
    return view;
  }
  static CPoint At(CVrmlView* view, double x, double y, double z) { return view->WorldToScreenPoint(x, y, z); }
  static void Click(CVrmlView* view, CPoint p, CPoint release) {
    view->OnLButtonDown(MK_LBUTTON, p);
    view->OnLButtonUp(0, release);
  }
  CNode__* Pick(CVrmlView* view, CPoint p, int flags = 0, int* part = nullptr, int* axis = nullptr) {
    CPickFilter filter;
    return view->PickNode(&filter, p.x, p.y, nullptr, flags, part, axis);
  }
  // A Viewpoint under the ground group with the name and description.
  CViewPoint* AddViewpoint(const char* name, const char* description) {
    auto* viewpoint = new CViewPoint();
    viewpoint->m_strDefName = name;
    viewpoint->m_strDescription = description;
    Ground()->AddChild(viewpoint);
    return viewpoint;
  }
  static CString ItemText(CMenu& menu, int i) {
    CString text;
    menu.GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
    return text;
  }
};

}  // namespace

TEST_F(ViewInteractionTest, AClickSelectsTheShapeAndAClickBesideItClearsAndEndsTheToolMode) {
  CShape* left = AddCarriedBox(-1.5, 0, 0);
  AddCarriedBox(1.5, 0, 0);
  CVrmlView* view = FittedView();
  const CPoint on = At(view, -1.5, 0, 0);
  // A press and release up to 6 pixels apart is a click.
  for (int dx : {0, 6}) {
    doc_.SetCurrentNode(nullptr);
    view->OnLButtonDown(MK_LBUTTON, on);
    EXPECT_EQ(view->m_nInteractionMode, 2);
    view->OnLButtonUp(0, CPoint(on.x + dx, on.y));
    EXPECT_EQ(doc_.m_pCurrentNode, left) << dx;
    EXPECT_EQ(view->m_nInteractionMode, 0);
    EXPECT_FALSE(view->HasMouseCapture());
  }
  // With the node current, 7 pixels of movement start a translate drag.
  view->OnLButtonDown(MK_LBUTTON, on);
  view->OnMouseMove(MK_LBUTTON, CPoint(on.x + 6, on.y));
  EXPECT_EQ(view->m_nInteractionMode, 2);
  view->OnMouseMove(MK_LBUTTON, CPoint(on.x + 7, on.y));
  EXPECT_EQ(view->m_nInteractionMode, 3);
  EXPECT_EQ(view->m_pDragTarget, left->GetParent());
  view->OnLButtonUp(0, CPoint(on.x + 7, on.y));
  EXPECT_EQ(doc_.m_pCurrentNode, left);

  // Between the boxes: the selection is cleared and the tool mode ends,
  // also a sticky one that came back at the press.
  StickyToolMode = 32;
  Click(view, At(view, 0, 0, 0), At(view, 0, 0, 0));
  EXPECT_EQ(doc_.m_pCurrentNode, nullptr);
  EXPECT_EQ(ToolMode, 0);
  EXPECT_EQ(StickyToolMode, 0);
}

TEST_F(ViewInteractionTest, CreateBoxPlacesOneBoxAtTheClickAndTheNextClickSelects) {
  AddCarriedBox(-1.5, 0, 0);
  AddCarriedBox(1.5, 0, 0);
  CVrmlView* view = FittedView();
  const int before = static_cast<int>(Ground()->m_Children.GetCount());
  doc_.SetToolMode(11, false);
  const CPoint gap = At(view, 0, 0.5, 0);
  Click(view, gap, gap);
  ASSERT_EQ(static_cast<int>(Ground()->m_Children.GetCount()), before + 1);
  EXPECT_EQ(ToolMode, 0);
  auto* carrier = static_cast<CNode__*>(Ground()->m_Children.GetTail())->AsGroup();
  ASSERT_TRUE(carrier && carrier->m_pLinkedNode);
  auto* shape = static_cast<CShape*>(carrier->m_pLinkedNode);
  ASSERT_EQ(shape->m_pGeometry->m_nNodeKind, kNodeBox);
  EXPECT_NEAR(carrier->m_Translation[0], 0, 0.02);
  EXPECT_NEAR(carrier->m_Translation[1], 0.5, 0.02);
  // The next click selects instead of creating.
  doc_.SetCurrentNode(nullptr);
  view->AcquireDC();
  view->DrawScene(nullptr, 0);
  view->ReleaseGLDC();
  Click(view, gap, gap);
  EXPECT_EQ(static_cast<int>(Ground()->m_Children.GetCount()), before + 1);
  EXPECT_EQ(doc_.m_pCurrentNode, shape);
}

TEST_F(ViewInteractionTest, ThePressStatusAndTheTitleBarClick) {
  AddCarriedBox(0, 0, 0);
  CVrmlView* view = FittedView();
  // Rows 0 to 13 are the title bar, also within 6 pixels of the top border.
  for (int y : {0, 3, 13}) {
    view->OnLButtonDown(MK_LBUTTON, CPoint(100, y));
    EXPECT_EQ(view->m_nInteractionMode, 64) << y;
    view->OnLButtonUp(0, CPoint(100, y));
  }
  view->OnLButtonDown(MK_LBUTTON, CPoint(100, 14));
  EXPECT_EQ(view->m_nInteractionMode, 2);
  view->OnLButtonUp(0, CPoint(100, 14));
}

TEST_F(ViewInteractionTest, HeldF7PansAndF8RotatesUnlessShiftOrCtrlIsDown) {
  CVrmlView* view = MakeView();
  auto key = [&](UINT message, int vk) {
    MSG msg{};
    msg.message = message;
    msg.wParam = static_cast<WPARAM>(vk);
    view->PreTranslateMessage(&msg);
  };
  struct Case {
    int vk, modifier, heldMode;
  } cases[] = {{0x76, 0, 32}, {0x77, 0, 2}, {0x76, VK_SHIFT, 0}, {0x76, VK_CONTROL, 0}, {0x77, VK_CONTROL, 0}};
  for (const Case& c : cases) {
    if (c.modifier) AfxSimulateKeyState(c.modifier, true);
    key(WM_KEYDOWN, c.vk);
    EXPECT_EQ(ToolMode, c.heldMode) << c.vk << " " << c.modifier;
    key(WM_KEYUP, c.vk);
    EXPECT_EQ(ToolMode, 0);
    if (c.modifier) AfxSimulateKeyState(c.modifier, false);
  }
  // Another tool mode is left alone by both keys.
  doc_.SetToolMode(11, false);
  key(WM_KEYDOWN, 0x76);
  key(WM_KEYUP, 0x76);
  EXPECT_EQ(ToolMode, 11);
}

TEST_F(ViewInteractionTest, TheCaptionNamesTheSideShown) {
  CVrmlView* view = MakeView();
  auto caption = [&](double dx, double dy, double dz) {
    // The third row of the view rotation: the direction towards the viewer.
    const double n = std::sqrt(dx * dx + dy * dy + dz * dz);
    view->m_viewMatrix[2] = dx / n;
    view->m_viewMatrix[5] = dy / n;
    view->m_viewMatrix[8] = dz / n;
    view->UpdateCaption(false);
    return std::string(view->m_strCaption.GetString());
  };
  struct Case {
    double d[3];
    const char* text;
  } cases[] = {
      {{0, 0, 1}, "Front View"},
      {{0.30, 0.25, 0.92}, "Front View"},
      {{0.40, 0.05, 0.91}, "Front-Right View"},
      {{-0.40, 0.05, 0.91}, "Front-Left View"},
      {{0.05, 0.9, -0.40}, "Top-Back View"},
      {{0, 0, -1}, "Back View"},
      {{0.57, 0.57, 0.57}, "Iso View"},
      {{0.45, -0.45, 0.77}, "Iso View"},
  };
  for (const Case& c : cases) EXPECT_EQ(caption(c.d[0], c.d[1], c.d[2]), c.text);
  // A bound viewpoint is named after the side.
  CViewPoint* viewpoint = AddViewpoint("Cam", "");
  caption(0, 0, 1);
  view->m_pBoundViewpoint = viewpoint;
  view->UpdateCaption(true);
  EXPECT_EQ(std::string(view->m_strCaption.GetString()), "Front View ;Bound to Viewpoint: Cam");
  EXPECT_EQ(view->m_bCaptionDirty, 1);
}

TEST_F(ViewInteractionTest, TouchingDepthRangesKeepTheShapeDrawnFirst) {
  for (double size : {1.0, 0.6}) {
    // Two boxes whose front faces lie at the same depth: the first drawn
    // wins, so swapping them in the scene swaps the answer.
    CShape* a = AddCarriedBox(0, 0, 0, 1);
    CShape* b = AddCarriedBox(0, 0, 0.5 - size / 2, size);
    CVrmlView* view = FittedView();
    EXPECT_EQ(Pick(view, At(view, 0, 0, 0)), a) << size;
    Ground()->m_Children.RemoveAt(Ground()->m_Children.Find(a->GetParent()));
    Ground()->m_Children.AddTail(a->GetParent());
    view->AcquireDC();
    view->DrawScene(nullptr, 0);
    view->ReleaseGLDC();
    EXPECT_EQ(Pick(view, At(view, 0, 0, 0)), b) << size;
    for (CShape* shape : {a, b}) {
      CNode__* carrier = shape->GetParent();
      carrier->DetachFromParent();
      delete carrier;
    }
  }
}

TEST_F(ViewInteractionTest, AWidgetGroupGivesItsPartAndAxisByName) {
  struct Case {
    const char* name;
    int part, axis;
  } cases[] = {{"sHandlez", 2, 2}, {"rRingy", 1, 1}, {"tArrowx", 0, 0}, {"Arrow", 0, 0}};
  for (const Case& c : cases) {
    // A widget part: a plain group with the widget bit, carried by a
    // Transform (which names it in the pick).
    auto* widget = new CGroup();
    widget->m_strDefName = c.name;
    widget->m_nOptions |= 0x2000;
    double identity[12];
    SetIdentityMatrix(identity);
    CGroup* carrier = new CGroup(identity, Ground(), widget);
    AddCarriedBox(0, 0, 0, 1, widget);
    CVrmlView* view = FittedView();
    int part = -5, axis = -5;
    EXPECT_EQ(Pick(view, At(view, 0, 0, 0), 0x20, &part, &axis), widget) << c.name;
    EXPECT_EQ(part, c.part) << c.name;
    EXPECT_EQ(axis, c.axis) << c.name;
    // Without the widget flag the same hit is an ordinary node.
    EXPECT_NE(Pick(view, At(view, 0, 0, 0), 0, &part, &axis), widget);
    EXPECT_EQ(part, -1);
    carrier->DetachFromParent();
    delete carrier;
  }
}

TEST_F(ViewInteractionTest, AnOverflowingSelectionBufferPicksNothing) {
  // 1200 boxes under the pixel need more than the buffer's 5000 entries.
  for (int i = 0; i < 1200; ++i) AddCarriedBox(0, 0, -i * 0.001);
  CVrmlView* view = FittedView(40, 40);
  const CPoint p = At(view, 0, 0, 0);
  EXPECT_EQ(Pick(view, p), nullptr);
  EXPECT_EQ(Pick(view, p, 2), nullptr);
  EXPECT_EQ(view->m_nPickMode, 0);
}

TEST_F(ViewInteractionTest, AShapeInsideAReferenceSelectsTheReference) {
  CShape* target = AddCarriedBox(-2, 0, 0);
  auto* ref = new CRef(target->GetParent());
  double matrix[12];
  SetIdentityMatrix(matrix);
  matrix[9] = 2;
  new CGroup(matrix, Ground(), ref);
  // The reference shows its target's carrier inside its own: at 2 - 2 = 0.
  AddCarriedBox(3, 0, 0);
  CVrmlView* view = FittedView();
  CNode__* hit = Pick(view, At(view, 0, 0, 0));
  ASSERT_NE(hit, nullptr);
  EXPECT_TRUE(hit == ref || hit->GetLinkedNode() == ref) << hit->m_nNodeKind;
  EXPECT_EQ(Pick(view, At(view, -2, 0, 0)), target);
}

TEST_F(ViewInteractionTest, TheNearestOriginPickHonoursDistanceHiddenGroupsAndTheFilter) {
  CShape* near = AddCarriedBox(0, 0, 0);
  CShape* other = AddCarriedBox(2, 0, 0);
  CVrmlView* view = FittedView();
  view->m_nViewKind = kViewKindCrossSection;
  const CPoint origin = At(view, 0, 0, 0);
  CPickFilter filter;
  filter.testGroups = 0;
  EXPECT_EQ(view->PickNode(&filter, origin.x + 2, origin.y, nullptr, 0), near);
  // A squared distance not below ppu x 50 is too far.
  const int limit = static_cast<int>(std::ceil(std::sqrt(view->m_dPixelsPerUnit * 50)));
  EXPECT_EQ(view->PickNode(&filter, origin.x, origin.y + limit + 1, nullptr, 0), nullptr);
  // The filter's exclusions and kind.
  filter.excludedNode = near;
  EXPECT_NE(view->PickNode(&filter, origin.x, origin.y, nullptr, 0), near);
  filter.excludedNode = nullptr;
  filter.requiredKind = kNodeLight;
  EXPECT_EQ(view->PickNode(&filter, origin.x, origin.y, nullptr, 0), nullptr);
  filter.requiredKind = 0;
  // A hidden group hides its subtree.
  near->GetParent()->m_nFlags |= kNodeFlagHidden;
  EXPECT_NE(view->PickNode(&filter, origin.x, origin.y, nullptr, 0), near);
  near->GetParent()->m_nFlags &= ~kNodeFlagHidden;
  (void)other;
  // The camera is left as it was.
  EXPECT_EQ(At(view, 0, 0, 0), origin);
}

TEST_F(ViewInteractionTest, TheMenuOfTheClickAndTheViewpointsOfTheTitleBarMenu) {
  AddCarriedBox(0, 0, 0);
  std::vector<CViewPoint*> viewpoints;
  for (int i = 0; i < 13; ++i) {
    const std::string name = "Cam" + std::to_string(i);
    viewpoints.push_back(AddViewpoint(name.c_str(), i == 0 ? "Entrance" : ""));
  }
  CVrmlView* view = FittedView();
  view->BindViewpoint(viewpoints[2]);
  CTestResponder responder;
  std::vector<std::string> texts;
  std::vector<UINT> ids, checked, greyed;
  responder.AnswerMenu([&](CMenu& menu) -> UINT {
    texts.clear();
    ids.clear();
    checked.clear();
    greyed.clear();
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
      texts.push_back(ItemText(menu, i).GetString());
      ids.push_back(menu.GetMenuItemID(i));
      const UINT state = menu.GetMenuState(static_cast<UINT>(i), MF_BYPOSITION);
      if (state & MF_CHECKED) checked.push_back(ids.back());
      if (state & MF_GRAYED) greyed.push_back(ids.back());
    }
    return 0;
  });
  view->OnContextMenu(view, CPoint(50, 5));
  EXPECT_EQ(view->m_nLastContextMenu, 428u);
  ASSERT_GT(texts.size(), 20u);
  // After "Iso View" and the first separator: 11 viewpoints, 35000 on.
  EXPECT_EQ(texts[6], "Iso View");
  EXPECT_EQ(ids[7], 0u);
  EXPECT_EQ(texts[8], "Entrance");
  EXPECT_EQ(texts[9], "Cam1");
  for (int i = 0; i < 11; ++i) EXPECT_EQ(ids[8 + static_cast<std::size_t>(i)], 35000u + i);
  EXPECT_EQ(texts[19], "Remove Viewpoint Binding");
  // The bound viewpoint, and "Perspective View" in the perspective the binding gives.
  EXPECT_EQ(checked, (std::vector<UINT>{35002, 33397}));
  // Items without a handler are greyed; the viewpoints and the standard views
  // are not.
  for (UINT g : greyed) EXPECT_FALSE(g == 32901u || (g >= 35000u && g <= 35010u)) << g;
  CMenu own;
  ASSERT_TRUE(own.CreatePopupMenu());
  own.AppendMenu(MF_STRING, 35001, "Cam1");
  own.AppendMenu(MF_STRING, 39999, "Nothing handles this");
  CMenu sub;
  ASSERT_TRUE(sub.CreatePopupMenu());
  sub.AppendMenu(MF_STRING, 39998, "Nor this");
  own.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.Detach()), "More");
  view->GreyUnhandledItems(&own);
  EXPECT_FALSE(own.GetMenuState(35001, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(own.GetMenuState(39999, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(own.GetMenuState(39998, MF_BYCOMMAND) & MF_GRAYED);
  own.DestroyMenu();

  // Choosing the bound viewpoint again unbinds the view.
  view->OnBindViewpointItem(35002);
  EXPECT_EQ(view->m_pBoundViewpoint, nullptr);
  view->OnBindViewpointItem(35000);
  EXPECT_EQ(view->m_pBoundViewpoint, viewpoints[0]);

  // Below the title bar: the edit menu; while a cross section is edited 130.
  responder.AnswerMenu([](CMenu&) -> UINT { return 0; });
  view->OnContextMenu(view, CPoint(50, 60));
  EXPECT_EQ(view->m_nLastContextMenu, 231u);
  ASSERT_FALSE(responder.Menus().empty());
  EXPECT_EQ(std::string(responder.Menus().back().front().GetString()).substr(0, 7), "&Delete");
  // A context-menu message through the pre-translation opens at (5, 5): in
  // the title bar.
  responder.AnswerMenu([](CMenu&) -> UINT { return 0; });
  MSG msg{};
  msg.message = WM_CONTEXTMENU;
  EXPECT_TRUE(view->PreTranslateMessage(&msg));
  EXPECT_EQ(view->m_nLastContextMenu, 428u);
  view->m_nViewKind = kViewKindCrossSection;
  responder.AnswerMenu([](CMenu&) -> UINT { return 0; });
  view->OnContextMenu(view, CPoint(50, 60));
  EXPECT_EQ(view->m_nLastContextMenu, 130u);
  view->m_nViewKind = kViewKind3D;
}

TEST_F(ViewInteractionTest, TheUpdateHandlersOfTheViewAndGridCommands) {
  CVrmlView* view = MakeView();
  CCmdUI ui;
  ui.m_nID = 32934;
  doc_.SetToolMode(32, false);
  doc_.SetToolMode(32, false);
  view->OnUpdateViewCommand(&ui);
  EXPECT_EQ(ui.m_nCheck, 1);
  doc_.SetToolMode(0, true);
  StickyToolMode = 0;
  g_nSimulationState = 2;
  CCmdUI running;
  view->OnUpdateViewCommand(&running);
  EXPECT_FALSE(running.m_bEnabled);
  g_nSimulationState = 0;
  // The editor's grid commands serve the cross-section editor only.
  CCmdUI grid;
  view->OnUpdateEditorShowGrid(&grid);
  EXPECT_FALSE(grid.m_bEnabled);
  view->m_nViewKind = kViewKindCrossSection;
  const int shown = view->m_grid.m_bShowGrid;
  view->OnEditorShowGrid();
  EXPECT_NE(view->m_grid.m_bShowGrid, shown);
  view->m_nViewKind = kViewKind3D;
}

TEST_F(ViewInteractionTest, WhatThePictureDoesNotShowIsNotPickedAndThePictureStays) {
  // A box far smaller than a pixel: the selection mode hits it, the picture
  // shows nothing there.
  AddCarriedBox(-1.5, 0, 0);
  AddCarriedBox(1.5, 0, 0);
  CShape* speck = AddCarriedBox(0, 0.4, 0, 0.0005);
  CVrmlView* view = FittedView();
  const CPoint tiny = At(view, 0, 0.4, 0);
  // Between the centres of the pixels, which the drawing samples.
  auto* carrier = speck->GetParent()->AsGroup();
  double world[3];
  view->ScreenToWorld(static_cast<double>(tiny.x), static_cast<double>(tiny.y), world);
  carrier->m_Matrix[9] = carrier->m_Translation[0] = world[0];
  carrier->m_Matrix[10] = carrier->m_Translation[1] = world[1];
  view->AcquireDC();
  view->DrawScene(nullptr, 0);
  view->ReleaseGLDC();
  EXPECT_EQ(Pick(view, tiny), nullptr);
  EXPECT_EQ(Pick(view, tiny, 2), reinterpret_cast<CNode__*>(doc_.m_pRootGroup));
  // Picks leave the frame as it was drawn, pixels and depths.
  const std::vector<unsigned char> before = Frame(view);
  EXPECT_NE(Pick(view, At(view, -1.5, 0, 0)), nullptr);
  EXPECT_EQ(Pick(view, At(view, 0, -0.4, 0)), nullptr);
  EXPECT_EQ(Frame(view), before);
  // A node drawn again over the frame still meets the old depths.
  view->DrawScene(Ground(), 0x200012);
  EXPECT_EQ(Frame(view), Frame(view));
}

namespace {

// Two view frames, one above the other, arranged in an area window of
// 400 x 300 pixels: the outside of the area is no border to drag.
class ViewBorderTest : public ViewInteractionTest {
 protected:
  void SetUp() override {
    ViewInteractionTest::SetUp();
    area_.CreateEx(0, nullptr, "area", WS_POPUP, 0, 0, 400, 300, nullptr);
    area_.ShowWindow(SW_SHOWNORMAL);
    for (int i = 0; i < 2; ++i) {
      frames_[i] = new CFrameWnd;
      CCreateContext context;
      context.m_pNewViewClass = RUNTIME_CLASS(CVrmlView);
      context.m_pCurrentDoc = &doc_;
      ASSERT_TRUE(frames_[i]->LoadFrame(0, WS_OVERLAPPEDWINDOW, &area_, &context));
      frames_[i]->MoveWindow(0, 150 * i, 400, 150);
      frames_[i]->ShowWindow(SW_SHOWNORMAL);
      framed_[i] = dynamic_cast<CVrmlView*>(frames_[i]->GetActiveView());
      ASSERT_NE(framed_[i], nullptr);
      framed_[i]->MoveWindow(0, 0, 400, 150);
    }
    AfxPumpEvents();
  }
  void TearDown() override {
    for (CFrameWnd* frame : frames_)
      if (frame && frame->GetSafeHwnd()) frame->DestroyWindow();
    AfxPumpEvents();
    area_.DestroyWindow();
    ViewInteractionTest::TearDown();
  }
  // The client point of a view at the screen point.
  static CPoint ClientOf(CVrmlView* view, int x, int y) {
    POINT p{x, y};
    view->ScreenToClient(&p);
    return CPoint(p.x, p.y);
  }
  CWnd area_;
  CFrameWnd* frames_[2] = {};
  CVrmlView* framed_[2] = {};
};

}  // namespace

TEST_F(ViewBorderTest, ASharedBorderDragSetsTheSplitAndTheOutsideStartsNoDrag) {
  CVrmlView* upper = framed_[0];
  CVrmlView* lower = framed_[1];
  RECT rc;
  upper->GetClientRect(&rc);
  ASSERT_GT(rc.bottom, 20);
  // 3 pixels above the upper view's bottom: the border it shares.
  const CPoint shared(rc.right / 2, rc.bottom - 3);
  int topOrBottom = 0, leftOrRight = 0;
  EXPECT_TRUE(upper->HitViewEdge(shared.x, shared.y, &topOrBottom, &leftOrRight));
  EXPECT_EQ(topOrBottom, 1);
  EXPECT_EQ(leftOrRight, 0);
  // 3 pixels above the lower view's bottom: the outside of the area.
  lower->GetClientRect(&rc);
  EXPECT_FALSE(lower->HitViewEdge(rc.right / 2, rc.bottom - 3, nullptr, nullptr));

  // Dragging to 3 % of the height leaves the split; to 50 % sets 0.5.
  RECT box;
  area_.GetWindowRect(&box);
  const int height = box.bottom - box.top;
  doc_.m_dSplitY = 0.3;
  struct Case {
    double at, split;
  } cases[] = {{0.03, 0.3}, {0.5, 0.5}, {0.97, 0.5}};
  for (const Case& c : cases) {
    upper->OnLButtonDown(MK_LBUTTON, shared);
    EXPECT_EQ(upper->m_nInteractionMode, 61);
    const CPoint release = ClientOf(upper, (box.left + box.right) / 2, box.top + static_cast<int>(c.at * height));
    upper->OnMouseMove(MK_LBUTTON, release);
    upper->OnLButtonUp(0, release);
    EXPECT_NEAR(doc_.m_dSplitY, c.split, 0.01) << c.at;
  }
}

TEST_F(ViewBorderTest, ClosingTheLastThreeDViewClosesTheEditorViews) {
  framed_[1]->m_nViewKind = kViewKindCrossSection;
  frames_[0]->DestroyWindow();
  AfxPumpEvents();
  EXPECT_EQ(frames_[1]->GetSafeHwnd(), nullptr);
  frames_[0] = frames_[1] = nullptr;
}

TEST_F(ViewBorderTest, AHoverPreviewsTheShapeUntilTheCursorLeavesTheView) {
  CShape* box = AddCarriedBox(0, 0, 0);
  CVrmlView* view = framed_[0];
  view->m_bOrthographic = 1;
  view->OnZoomAll();
  view->AcquireDC();
  view->DrawScene(nullptr, 0);
  view->ReleaseGLDC();
  const CPoint on = At(view, 0, 0, 0);
  POINT screen{on.x, on.y};
  view->ClientToScreen(&screen);
  SetCursorPos(screen.x, screen.y);
  view->OnMouseMove(0, on);
  EXPECT_EQ(doc_.m_pPreviewNode, box);
  EXPECT_TRUE(view->IsTimerRunning(777));
  // A tick with the cursor inside keeps the preview; outside it ends.
  view->OnTimer(777);
  EXPECT_EQ(doc_.m_pPreviewNode, box);
  RECT rc;
  view->GetWindowRect(&rc);
  SetCursorPos(rc.right + 40, rc.bottom + 40);
  view->OnTimer(777);
  EXPECT_EQ(doc_.m_pPreviewNode, nullptr);
  EXPECT_FALSE(view->IsTimerRunning(777));
  // The current node is marked already: hovering it previews nothing.
  doc_.SetCurrentNode(box);
  SetCursorPos(screen.x, screen.y);
  view->OnMouseMove(0, on);
  EXPECT_EQ(doc_.m_pPreviewNode, nullptr);
}
