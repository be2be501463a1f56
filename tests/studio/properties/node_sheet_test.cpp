// The node property sheet in the studio's main window, off screen: the tabs
// that each node kind gets, page reuse and rebuilds, loading without writing
// back, the General and Transform pages and the primitive pages applied
// through the document's node setters, Enter and Escape, and undo.
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "platform/ui/frame.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "platform/ui/winmsg.h"
#include "studio/document/undo_records.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/general_pages.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/properties/primitive_pages.h"
#include "studio/scene/appearance.h"
#include "studio/scene/edit_tolerance.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/shell/child_frame.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/startup_splash.h"
#include "studio/view/vrml_view.h"
#include "tests/converters/common/conv_process.h"
#include "tests/studio/properties/sheet_window_fixture.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

struct Tab {
  int icon;
  std::string tip;
  std::string page;
};

class NodeSheetTest : public sheet_test::SheetWindowFixture<> {
 protected:
  void SetUp() override {
    SheetWindowFixture::SetUp();
    g_nTransformDragMode = 0;
  }
  void TearDown() override {
    SheetWindowFixture::TearDown();
    EXPECT_EQ(TestApp().m_pPropSheet, nullptr);  // the sheet goes with its document
  }

  // A primitive Shape in a Transform at x under the ground group.
  CShape* Carried(CNode__* geometry, double x, const char* name) {
    auto* shape = new CShape(geometry, new CAppearance());
    double matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, x, 0, 0};
    new CGroup(matrix, doc->GetGroundGroup(), shape);
    shape->m_strDefName = name;
    return shape;
  }
  void Select(CNode__* node) {
    doc->SetCurrentNode(node, true);
    AfxPumpEvents();
    ASSERT_TRUE(Sheet());
    ASSERT_EQ(Sheet()->GetShownNode(), node ? node->ResolveLinkedNode() : nullptr);
  }

  std::vector<Tab> Tabs() {
    std::vector<Tab> tabs;
    CNodePropSheet* sheet = Sheet();
    CTabCtrl* bar = sheet->GetTabControl();
    for (int i = 0; i < sheet->GetPageCount(); ++i) {
      TCITEM item{TCIF_IMAGE, 0, 0, nullptr, 0, -1, 0};
      bar->GetItem(i, &item);
      RECT r{};
      bar->GetItemRect(i, &r);
      MSG msg{};
      msg.message = WM_MOUSEMOVE;
      sheet->GetTabToolTips()->RelayEvent(&msg);
      const CString tip = sheet->GetTabToolTips()->TipFor(bar, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      tabs.push_back({item.iImage, tip.GetString(), sheet->GetPage(i)->GetRuntimeClass()->m_lpszClassName});
    }
    return tabs;
  }

  // Shows the page, types into its control and leaves the control.
  void Set(CNodePage* page, int id, const char* text) {
    ASSERT_TRUE(page);
    Sheet()->SetActivePage(page);
    CWnd* control = page->GetDlgItem(id);
    ASSERT_TRUE(control) << id;
    control->SetWindowText(text);
    page->OnCommand(static_cast<UINT>(id), EN_KILLFOCUS);
  }
  void Click(CNodePage* page, int id) {
    Sheet()->SetActivePage(page);
    page->PressButton(id);
  }
  static bool Enabled(CNodePage* page, int id) { return page->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
  static std::string Text(CNodePage* page, int id) {
    CString text;
    page->GetDlgItem(id)->GetWindowText(text);
    return text.GetString();
  }
  // The first Shape with geometry of the kind at or below the node.
  static CNode__* FindShapeOf(int kind, CNode__* node) {
    if (!node) return nullptr;
    if (node->AsShape() && node->GetShapeGeometryKind() == kind) return node;
    if (CGroup* group = node->m_nNodeKind == kNodeGroup ? static_cast<CGroup*>(node) : nullptr) {
      if (CNode__* found = FindShapeOf(kind, group->m_pLinkedNode)) return found;
      for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
        if (CNode__* found = FindShapeOf(kind, static_cast<CNode__*>(group->m_Children.GetNext(pos)))) return found;
    }
    return nullptr;
  }
  std::string Export() {
    const std::string path = folder / "scene.x3d";
    std::filesystem::remove(path);
    doc->ExportScene(path.c_str(), 0xA2, nullptr);
    // What the edited scene exports is valid X3D.
    EXPECT_TRUE(conv_test::ValidX3D(path));
    // The export's time stamp lines differ between two exports a second apart.
    std::ifstream in(path);
    std::string text;
    for (std::string line; std::getline(in, line);)
      if (line.find("ExportTime") == std::string::npos && line.find("ExportDate") == std::string::npos)
        text += line + "\n";
    return text;
  }

};

TEST_F(NodeSheetTest, EachPrimitiveGetsTheGeneralTransformAndItsOwnTab) {
  struct Case {
    CNode__* geometry;
    int code;
    int icon;
    const char* page;
  };
  const Case cases[] = {{new CBox(1, 1, 1, nullptr), 1, 8, "CBoxDlg"},
                        {new CSphere(1, nullptr), 2, 11, "CSphereDlg"},
                        {new CCone(1, 2, nullptr), 3, 10, "CConeDlg"},
                        {new CCylinder(1, 2, nullptr), 4, 9, "CCylinderDlg"}};
  int x = 0;
  for (const Case& c : cases) {
    CShape* shape = Carried(c.geometry, x++, "Thing");
    Select(shape);
    SCOPED_TRACE(c.page);
    EXPECT_EQ(Sheet()->GetPageSetCode(), c.code);
    const std::string label = doc->GetNodeLabel(shape).GetString();
    ASSERT_FALSE(label.empty());
    const std::vector<Tab> tabs = Tabs();
    ASSERT_EQ(tabs.size(), 6u);
    EXPECT_EQ(tabs[0].icon, 0);
    EXPECT_EQ(tabs[0].tip, "General Node Parameters");
    EXPECT_EQ(tabs[0].page, "CGenDlg");
    EXPECT_EQ(tabs[1].icon, 1);
    EXPECT_EQ(tabs[1].tip, "Translation and Pivot Center");
    EXPECT_EQ(tabs[1].page, "CTransformAllDlg");
    // Every Shape shows its Material, Texture and MultiTexture pages.
    EXPECT_EQ(tabs[2].icon, 4);
    EXPECT_EQ(tabs[2].tip, "Material");
    EXPECT_EQ(tabs[2].page, "CMatDlg");
    EXPECT_EQ(tabs[3].icon, 5);
    EXPECT_EQ(tabs[3].tip, "Texture");
    EXPECT_EQ(tabs[3].page, "CTextureDlg");
    EXPECT_EQ(tabs[4].icon, 6);
    EXPECT_EQ(tabs[4].tip, "MultiTexture");
    EXPECT_EQ(tabs[4].page, "CMultiTexture");
    EXPECT_EQ(tabs[5].icon, c.icon);
    EXPECT_EQ(tabs[5].tip, label);
    EXPECT_EQ(tabs[5].page, c.page);
    EXPECT_EQ(Sheet()->GetCurrentKindPage(), Sheet()->GetPage(5));
    EXPECT_EQ(CString(Sheet()->GetQWidget()->windowTitle().toUtf8().constData()), label.c_str());
  }
  // The tab pictures are the support file's cells.
  EXPECT_EQ(Sheet()->GetTabControl()->GetImageList()->GetImageCount(), 57);

  // A Shape straight under the ground group has no transform tab.
  auto* bare = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance());
  doc->GetGroundGroup()->AddChild(bare);
  Select(bare);
  std::vector<Tab> tabs = Tabs();
  ASSERT_EQ(tabs.size(), 5u);
  EXPECT_EQ(tabs[0].icon, 0);
  EXPECT_EQ(tabs[1].icon, 4);
  EXPECT_EQ(tabs[2].icon, 5);
  EXPECT_EQ(tabs[3].icon, 6);
  EXPECT_EQ(tabs[4].icon, 8);

  // No node: no pages, no title, code 0.
  Select(nullptr);
  EXPECT_EQ(Sheet()->GetPageSetCode(), 0);
  EXPECT_EQ(Sheet()->GetPageCount(), 0);
  EXPECT_TRUE(Sheet()->GetQWidget()->windowTitle().isEmpty());
}

TEST_F(NodeSheetTest, TheSheetStandsRightOfTheViewsAndGoesWithItsDocument) {
  CShape* box = Carried(new CBox(1, 1, 1, nullptr), 0, "Box1");
  Select(box);
  doc->SetStandardLayout(3);
  AfxPumpEvents();
  QWidget* sheet = Sheet()->GetQWidget();
  QWidget* area = frame->GetMDIArea();
  ASSERT_TRUE(sheet->isVisible());
  const QPoint areaTopLeft = area->mapTo(sheet->parentWidget(), QPoint(0, 0));
  auto expectViewsLeftOfSheet = [&](const char* when) {
    EXPECT_EQ(sheet->geometry().right() + 1, areaTopLeft.x() + area->width()) << when;
    for (CView* view : AfxGetDocumentViews(doc)) {
      const QRect r = view->GetParentFrame()->GetQWidget()->geometry();
      EXPECT_LE(r.right(), area->width() - sheet->width()) << "a view lies under the sheet " << when;
    }
  };
  EXPECT_GT(sheet->width(), 100);
  expectViewsLeftOfSheet("on the General page");
  // The Transform page, made only now, wants more width than the General
  // page: the sheet widens to it and the views step back again.
  ASSERT_TRUE(Sheet()->SetActivePage(1));
  AfxPumpEvents();
  EXPECT_GE(sheet->width(), sheet->sizeHint().width()) << "the Transform page is cut off";
  expectViewsLeftOfSheet("on the Transform page");
}

TEST_F(NodeSheetTest, PagesAreKeptWithinAKindAndRebuiltWithTheActiveCategory) {
  CShape* box1 = Carried(new CBox(1, 1, 1, nullptr), 0, "Box1");
  CShape* box2 = Carried(new CBox(2, 2, 2, nullptr), 3, "Box2");
  CShape* cone = Carried(new CCone(1, 2, nullptr), 6, "Cone1");
  Select(box1);
  CNodePage* general = Sheet()->Page(kPageGen);
  CNodePage* boxPage = Sheet()->Page(kPageBox);
  Sheet()->SetActivePage(general);
  Select(box2);
  EXPECT_EQ(Sheet()->Page(kPageGen), general);
  EXPECT_EQ(Sheet()->Page(kPageBox), boxPage);
  EXPECT_EQ(Sheet()->GetActivePage(), general);
  EXPECT_DOUBLE_EQ(Sheet()->BoxPage()->m_width, 2);
  EXPECT_EQ(Text(general, 1018), "Box2");

  // A cone after a box: the box page goes, the cone page comes, and the
  // General page (the active category) stays active.
  Select(cone);
  EXPECT_EQ(Sheet()->Page(kPageBox), nullptr);
  ASSERT_TRUE(Sheet()->ConePage());
  EXPECT_EQ(Sheet()->GetActivePage(), Sheet()->Page(kPageGen));
  // With the transform page active in scale mode, it stays active too.
  Click(Sheet()->Page(kPageTransformAll), 1458);
  Select(box1);
  EXPECT_EQ(Sheet()->GetActivePageCategory(), 3);
  EXPECT_EQ(Sheet()->GetActivePage(), Sheet()->Page(kPageTransformAll));
  EXPECT_EQ(Sheet()->GetActivePageCode(), 1);
  // Any other page active: the new kind page is shown.
  Sheet()->SetActivePage(Sheet()->Page(kPageBox));
  Select(cone);
  EXPECT_EQ(Sheet()->GetActivePage(), Sheet()->ConePage());
}

TEST_F(NodeSheetTest, SelectingNodesWritesNothingBack) {
  // Values that the pages show rounded, names that the DEF-name rules would
  // change, a rotation about an uneven axis.
  CShape* box = Carried(new CBox(1.23456789, 2.0004, 2.9996, nullptr), 0.12345678, "odd.name");
  auto* carrier = static_cast<CGroup*>(box->GetParent());
  const double rotation[4] = {0.2, 0.9, 0.3, 1.2345678};
  const double scale[3] = {1.0000001, 1.0, 1.0};
  carrier->SetNodeTransform(nullptr, rotation, nullptr, scale, 1, 1);
  CShape* cone = Carried(new CCone(0.3333333, 1.4142136, nullptr), 2, "Cone_1");
  CShape* sphere = Carried(new CSphere(0.7777777, nullptr), 4, "Ball");
  CShape* cylinder = Carried(new CCylinder(123.456789, 0.0123456789, nullptr), 6, "Can");
  Select(nullptr);
  const std::string before = Export();
  ASSERT_FALSE(before.empty());
  for (CNode__* node : std::vector<CNode__*>{box, cone, sphere, cylinder, box}) {
    Select(node);
    // Every page shown once, so that each has exchanged its members.
    for (int i = 0; i < Sheet()->GetPageCount(); ++i) Sheet()->SetActivePage(i);
  }
  Select(nullptr);
  EXPECT_EQ(Export(), before);
}

TEST_F(NodeSheetTest, DoubleFieldsShowRoundedAndStoreWhatIsTyped) {
  CShape* box = Carried(new CBox(2.0004, 123.456789, 0.4, nullptr), 2.9996, "Box1");
  auto* carrier = static_cast<CGroup*>(box->GetParent());
  Select(box);
  CNodePage* boxPage = Sheet()->Page(kPageBox);
  CNodePage* transform = Sheet()->Page(kPageTransformAll);
  Sheet()->SetActivePage(boxPage);
  EXPECT_EQ(Text(boxPage, 1010), "2");
  EXPECT_EQ(Text(boxPage, 1007), "123.457");
  EXPECT_EQ(Text(boxPage, 1008), "0.4");
  Sheet()->SetActivePage(transform);
  EXPECT_EQ(Text(transform, 1007), "3");
  // Letters store 0 and apply it.
  Set(transform, 1007, "abc");
  EXPECT_EQ(carrier->m_Translation[0], 0);
  // Box sizes: made positive, 0 stores 1e-4.
  Set(boxPage, 1010, "-2.5");
  EXPECT_EQ(static_cast<CBox*>(box->GetShapeGeometry())->m_size[0], 2.5);
  Set(boxPage, 1007, "0");
  EXPECT_EQ(static_cast<CBox*>(box->GetShapeGeometry())->m_size[1], 1e-4);
}

TEST_F(NodeSheetTest, EnterAppliesTheWholeSheetAndEscapeDoesNot) {
  CShape* box = Carried(new CBox(1, 1, 1, nullptr), 0, "Box1");
  auto* geometry = static_cast<CBox*>(box->GetShapeGeometry());
  Select(box);
  CNodePage* page = Sheet()->Page(kPageBox);
  Sheet()->SetActivePage(page);
  page->GetDlgItem(1008)->SetWindowText("7");
  MSG escape{};
  escape.message = WM_KEYUP;
  escape.wParam = VK_ESCAPE;
  EXPECT_TRUE(page->PreTranslateMessage(&escape));
  EXPECT_EQ(geometry->m_size[2], 1);
  MSG enter = escape;
  enter.wParam = VK_RETURN;
  page->PreTranslateMessage(&enter);
  EXPECT_EQ(geometry->m_size[2], 7);
}

TEST_F(NodeSheetTest, TheGeneralPageRenamesHidesAndKeepsNamesItMayNotEdit) {
  CShape* box = Carried(new CBox(1, 1, 1, nullptr), 0, "Box1");
  Select(box);
  CNodePage* general = Sheet()->Page(kPageGen);
  Set(general, 1018, "9 bar");
  EXPECT_EQ(box->m_strDefName, "A9_bar");
  Click(general, 1065);
  EXPECT_TRUE(box->m_nFlags & kNodeFlagHidden);
  EXPECT_EQ(Text(general, 1056), doc->GetGroundGroup()->m_strDefName.GetString());

  // An H-Anim joint's name comes from its H-Anim name.
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  auto* joint = new CHAnimJoint(identity, doc->GetGroundGroup(), nullptr);
  joint->m_strDefName = "hanim_l_knee";
  Select(joint);
  general = Sheet()->Page(kPageGen);
  Sheet()->SetActivePage(general);
  EXPECT_FALSE(Enabled(general, 1018));
  Set(general, 1018, "other");
  EXPECT_EQ(joint->m_strDefName, "hanim_l_knee");

  // A generic node that stands for a USE shows it, disabled.
  auto* use = new CGenericNode("Material");
  use->AppendField("SFString", "USE", "Red");
  use->SetParent(doc->GetGroundGroup());
  doc->GetGroundGroup()->AddChild(use);
  Select(use);
  general = Sheet()->Page(kPageGen);
  Sheet()->SetActivePage(general);
  EXPECT_EQ(Text(general, 1018), "USE: Red");
  EXPECT_FALSE(Enabled(general, 1018));
}

TEST_F(NodeSheetTest, TheTransformPageWritesTheCarrierWithItsLocksAndModes) {
  CShape* box = Carried(new CBox(1, 1, 1, nullptr), 0, "Box1");
  auto* carrier = static_cast<CGroup*>(box->GetParent());
  Select(box);
  auto* page = Sheet()->TransformPage();
  ASSERT_TRUE(page);
  // Degrees on the page, radians in the node (a zero angle keeps no axis).
  Set(page, 1012, "90");
  Set(page, 1011, "1");
  Set(page, 1013, "0");
  EXPECT_EQ(carrier->m_Rotation[3], 1.5707963267949603);
  EXPECT_EQ(carrier->m_Rotation[1], 1);
  Set(page, 1008, "4");
  EXPECT_EQ(carrier->m_Translation[1], 4);

  // Locks disable their fields: one axis, then all three.
  Click(page, 1599);
  EXPECT_EQ(carrier->m_nConstraintMask & 1, 1);
  EXPECT_FALSE(Enabled(page, 1007));
  EXPECT_FALSE(Enabled(page, 1871));
  EXPECT_TRUE(Enabled(page, 1456));
  Click(page, 1600);
  Click(page, 1601);
  EXPECT_FALSE(Enabled(page, 1456));
  EXPECT_FALSE(Enabled(page, 1884));
  // A locked axis keeps its value.
  Set(page, 1008, "9");
  EXPECT_EQ(carrier->m_Translation[1], 4);

  // Equal scale factors load with Uniform on: y and z follow x and their
  // controls are off.
  ASSERT_EQ(page->m_bUniform, 1);
  for (int id : {1018, 1019, 1879, 1880, 1606, 1607}) EXPECT_FALSE(Enabled(page, id)) << id;
  EXPECT_TRUE(Enabled(page, 1017));
  Set(page, 1017, "2");
  EXPECT_EQ(carrier->m_Scale[0], 2);
  EXPECT_EQ(carrier->m_Scale[1], 2);
  EXPECT_EQ(carrier->m_Scale[2], 2);
  Click(page, 1869);
  EXPECT_TRUE(Enabled(page, 1018));
  Set(page, 1018, "3");
  EXPECT_EQ(carrier->m_Scale[1], 3);
  EXPECT_EQ(carrier->m_Scale[2], 2);

  // The rotation's "0" leaves no turn; then a quarter turn about x.
  Click(page, 1877);
  EXPECT_EQ(carrier->m_Rotation[3], 0);
  Click(page, 1089);
  EXPECT_NEAR(carrier->m_Rotation[0] * carrier->m_Rotation[3], 1.5707963267948966, 1e-9);
  // "Snap" turns 100 degrees about y into 90 and keeps the scale (the
  // quarter turn about x has swapped y and z).
  Set(page, 1012, "100");
  Set(page, 1011, "1");
  Set(page, 1010, "0");
  ASSERT_NEAR(carrier->m_Rotation[1] * carrier->m_Rotation[3], 100 * 0.017453292519944003, 1e-9);
  const double scale[3] = {carrier->m_Scale[0], carrier->m_Scale[1], carrier->m_Scale[2]};
  Click(page, 1080);
  EXPECT_NEAR(carrier->m_Rotation[1] * carrier->m_Rotation[3], 1.5707963267948966, 1e-6);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(carrier->m_Scale[i], scale[i], 1e-9);

  // The scale radio makes the document's edit mode 1.
  Click(page, 1458);
  EXPECT_EQ(doc->m_nTransformMode, 1);
  EXPECT_EQ(g_nTransformDragMode, 2);
  EXPECT_EQ(Sheet()->GetActivePageCode(), 1);
}

TEST_F(NodeSheetTest, PrimitivePagesApplyThroughTheGeometrySetters) {
  CShape* cone = Carried(new CCone(1, 2, nullptr), 0, "Cone1");
  auto* coneGeometry = static_cast<CCone*>(cone->GetShapeGeometry());
  Select(cone);
  CNodePage* page = Sheet()->Page(kPageCone);
  const struct {
    const char* typed;
    int stored;
  } sides[] = {{"10", 8}, {"3", 4}, {"200", 124}};
  for (const auto& c : sides) {
    Set(page, 1010, c.typed);
    EXPECT_EQ(coneGeometry->m_sides, c.stored) << c.typed;
    EXPECT_EQ(Text(page, 1010), c.typed);  // until the next load
  }
  Select(nullptr);
  Select(cone);
  Sheet()->SetActivePage(Sheet()->Page(kPageCone));
  EXPECT_EQ(Text(Sheet()->Page(kPageCone), 1010), "124");

  CShape* sphere = Carried(new CSphere(1, nullptr), 2, "Ball");
  Select(sphere);
  Set(Sheet()->Page(kPageSphere), 1465, "100");
  EXPECT_EQ(static_cast<CSphere*>(sphere->GetShapeGeometry())->m_longitudeSides, 60);

  CShape* cylinder = Carried(new CCylinder(1, 2, nullptr), 4, "Can");
  auto* cylinderGeometry = static_cast<CCylinder*>(cylinder->GetShapeGeometry());
  ASSERT_EQ(cylinderGeometry->m_parts, 7);
  Select(cylinder);
  Click(Sheet()->Page(kPageCylinder), 1465);
  EXPECT_EQ(cylinderGeometry->m_parts, 3);
  Click(Sheet()->Page(kPageCylinder), 1691);
  EXPECT_EQ(cylinderGeometry->m_solid, 0);

  // While Redo is enabled a change below 0.02 is stored but not reported.
  Select(cone);
  g_nRedoAvailable = 1;
  coneGeometry->m_bModified = 0;
  Set(Sheet()->Page(kPageCone), 1009, "1.01");
  EXPECT_EQ(coneGeometry->m_radius, 1.01);
  EXPECT_EQ(coneGeometry->m_bModified, 0);
}

TEST_F(NodeSheetTest, EditsWhileANodeIsCurrentFormOneUndoStep) {
  CShape* box = Carried(new CBox(1, 1, 1, nullptr), 0, "Box1");
  doc->RenumberScene();
  Select(box);
  Set(Sheet()->Page(kPageBox), 1010, "5");
  Set(Sheet()->Page(kPageTransformAll), 1009, "3");
  Set(Sheet()->Page(kPageGen), 1018, "Wide");
  Select(nullptr);
  ASSERT_TRUE(doc->CanUndo());
  CUndoRecord* step = doc->m_pUndoList->StepAt(doc->m_posUndo);
  ASSERT_TRUE(step);
  const CString text = step->m_Before.m_strText + step->m_After.m_strText;
  EXPECT_EQ(text.Find("Edit Node: "), 0) << text.GetString();
  doc->Undo();
  AfxPumpEvents();
  CNode__* restored = FindShapeOf(kNodeBox, reinterpret_cast<CNode__*>(doc->m_pRootGroup));
  EXPECT_TRUE(responder.MessageBoxes().empty());

  ASSERT_TRUE(restored);
  CNode__* shape = restored;
  EXPECT_EQ(static_cast<CBox*>(shape->GetShapeGeometry())->m_size[0], 1);
  EXPECT_EQ(static_cast<CGroup*>(shape->GetParent())->m_Translation[2], 0);
  EXPECT_EQ(shape->m_strDefName, "Box1");
  // The sheet shows the node as the undo left it.
  ASSERT_EQ(doc->m_pCurrentNode, shape);
  ASSERT_EQ(Sheet()->GetShownNode(), shape);
  EXPECT_DOUBLE_EQ(Sheet()->BoxPage()->m_width, 1);
}

TEST_F(NodeSheetTest, APageActivatedDuringUndoWaitsForItsEnd) {
  CShape* box = Carried(new CBox(1, 1, 1, nullptr), 0, "Box1");
  Select(box);
  Sheet()->SetActivePage(Sheet()->Page(kPageGen));
  doc->m_nUndoMode = 1;
  EXPECT_TRUE(Sheet()->ActivatePage(Sheet()->Page(kPageBox)));
  EXPECT_EQ(Sheet()->GetActivePage(), Sheet()->Page(kPageGen));
  EXPECT_EQ(Sheet()->GetPendingPage(), Sheet()->Page(kPageBox));
  doc->m_nUndoMode = 0;
  Sheet()->RestoreActivePage();
  EXPECT_EQ(Sheet()->GetActivePage(), Sheet()->Page(kPageBox));
  EXPECT_EQ(Sheet()->GetPendingPage(), nullptr);
}

// The script tool that later page tests drive: a page edit, its undo, and a
// bad line that stops the run with status 1 after the good ones.
TEST(PropertyScriptTool, RunsEditsAndStopsAtABadLine) {
  ScratchFolder folder;
  const std::string script = folder / "edit.txt", out = folder / "out.txt", err = folder / "err.txt";
  std::ofstream(script) << "create box 0 0 0\npage CBoxDlg\nset 1010 3\nvalue size\nundo\nvalue size\nbogus\n";
  const std::string command =
      std::string("QT_QPA_PLATFORM=offscreen '") + ZORV_PROPERTY_SCRIPT + "' --new '" + script + "' >'" + out + "' 2>'" + err + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::stringstream printed, complaint;
  printed << std::ifstream(out).rdbuf();
  complaint << std::ifstream(err).rdbuf();
  EXPECT_EQ(printed.str(), "selected Box:  Box1\n3 1 1\n1 1 1\n");
  EXPECT_NE(complaint.str().find("line 7: unknown verb: bogus"), std::string::npos) << complaint.str();
}

}  // namespace
