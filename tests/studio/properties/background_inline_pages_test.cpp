// The Background face and colour pages, the Inline page and the CAD layer
// page, off screen in the studio's main window: what they show, what their
// edits store in the node and what the edited scene exports.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/listctrl.h"
#include "platform/ui/winmsg.h"
#include "studio/properties/background_pages.h"
#include "studio/properties/group_pages.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/shell/studio_app.h"
#include "tests/converters/common/conv_process.h"
#include "tests/studio/properties/sheet_window_fixture.h"

namespace {

// These tests drive the Background, Inline and CAD layer pages the way a user would and then read
// the results back from the scene node. A test creates a node in the fixture's document, selects
// it so that the sheet builds its pages, and writes into controls addressed by number. Setting a
// control does not by itself reach the page, so the helpers follow each change with the command or
// scroll message that a real window would send. The checks then compare three places: the node's
// stored data, what the page shows, and the exported X3D. Steps inside a test build on each other,
// so their order matters.
class BackgroundInlinePagesTest : public sheet_test::SheetWindowFixture<> {
 protected:
  // The document's Create calls return a carrier group, and the node under test is the carrier's
  // first child. An empty carrier or a child of another type gives null, so callers assert the
  // result before using it.
  template <typename Node>
  Node* Created(CGroup* carrier) {
    EXPECT_TRUE(carrier);
    if (!carrier || carrier->m_Children.IsEmpty()) return nullptr;
    return dynamic_cast<Node*>(static_cast<CNode__*>(carrier->m_Children.GetHead()));
  }
  // Selecting the node and pumping events must come before the sheet is read, because the page is
  // looked up in the sheet for the new selection. The second pump lets the activation finish.
  // Failures are recorded with EXPECT and answered with null, since ASSERT cannot be used in a
  // function that returns a value.
  template <typename Page>
  Page* Show(CNode__* node, NodePageSlot slot) {
    doc->SetCurrentNode(node, true);
    AfxPumpEvents();
    EXPECT_TRUE(Sheet());
    if (!Sheet()) return nullptr;
    auto* page = dynamic_cast<Page*>(Sheet()->Page(slot));
    EXPECT_TRUE(page) << slot;
    if (!page) return nullptr;
    Sheet()->SetActivePage(page);
    AfxPumpEvents();
    return page;
  }
  static bool Enabled(CWnd* page, int id) { return page->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
  static std::string Text(CWnd* page, int id) {
    CString text;
    page->GetDlgItem(id)->GetWindowText(text);
    return text.GetString();
  }
  // The text alone stays in the control. The focus-loss command is what makes the page read it and
  // store it in the node.
  static void Set(CWnd* page, int id, const char* text) {
    page->GetDlgItem(id)->SetWindowText(text);
    page->OnCommand(static_cast<UINT>(id), EN_KILLFOCUS);
  }
  // Each button of the group is written, so exactly one ends up checked as long as id belongs to
  // the group. The page is told only afterwards and so sees the finished state.
  static void Radio(CWnd* page, std::initializer_list<int> group, int id) {
    for (int radio : group) page->CheckDlgButton(radio, radio == id ? 1 : 0);
    page->OnCommand(static_cast<UINT>(id), BN_CLICKED);
  }
  // Selecting an entry from code sends no change notice, so the command is sent by hand.
  static void Choose(CWnd* page, int id, int index) {
    dynamic_cast<CComboBox*>(page->GetDlgItem(id))->SetCurSel(index);
    page->OnCommand(static_cast<UINT>(id), CBN_SELCHANGE);
  }
  static std::vector<std::string> Items(CWnd* page, int id) {
    auto* box = dynamic_cast<CComboBox*>(page->GetDlgItem(id));
    std::vector<std::string> items;
    for (int i = 0; i < box->GetCount(); ++i) {
      CString text;
      box->GetLBText(i, text);
      items.push_back(text.GetString());
    }
    return items;
  }
  static int SliderPos(CWnd* page, int id) { return dynamic_cast<CSliderCtrl*>(page->GetDlgItem(id))->GetPos(); }
  // A slider moved as the window layer reports it to the page.
  static void Drag(CBackGDlg2* page, int id, int pos, UINT code) {
    auto* slider = dynamic_cast<CSliderCtrl*>(page->GetDlgItem(id));
    // The position is set before the message goes out, so the slider and the message agree
    // whichever of them the page reads.
    slider->SetPos(pos);
    page->OnVScroll(code, static_cast<UINT>(pos), reinterpret_cast<CScrollBar*>(slider));
  }
  // The old file is removed first, so an export that writes nothing cannot pass on the text of an
  // earlier one. Each call also checks the result as X3D, which is why a test may call it and drop
  // the text.
  std::string Export() {
    const std::string path = folder / "scene.x3d";
    std::filesystem::remove(path);
    doc->ExportScene(path.c_str(), 0xA2, nullptr);
    EXPECT_TRUE(conv_test::ValidX3D(path));
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// One degree in radians, within 1e-15 of pi/180, far finer than the 1e-9 tolerance of the checks.
// Ten degrees give 0.174533.
constexpr double kDegree = 0.017453292519944003;
// The radio buttons in face order: 1135 is face 0 and 1136 is face 1. The numbers do not run on
// from 1137 to 1092, so a face index cannot be had by subtracting the first one.
const std::initializer_list<int> kFaces = {1135, 1136, 1137, 1092, 1093, 1094};

// The sky keys pass through these angles in degrees: 0 and 10, then 0, 5, 10, then 0, 10, 40, then
// 0, 3, 10, and at last 0, 6, 10. Each check on a key index relies on the step before it.
TEST_F(BackgroundInlinePagesTest, ColourPageKeepsSortedKeysAndItsSlidersFollowTheMode) {
  const double origin[3] = {0, 0, 0};
  auto* background = Created<CBackG>(doc->CreateBackground(origin));
  ASSERT_TRUE(background);
  // An empty ground list shows one black key at 0, but showing the page
  // does not give the Background a ground.
  while (background->m_GroundColors.GetCount()) {
    // RemoveHead only unlinks the entry, so the caller has to free it.
    delete background->m_GroundColors.RemoveHead();
  }
  auto* page = Show<CBackGDlg2>(background, kPageBackG2);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->KeyGraph() && page->KeyGraph()->GetSafeHwnd());
  Radio(page, {1229, 1230}, 1230);
  EXPECT_EQ((std::vector<std::string>{"A=   0.0; color=0.00 0.00 0.00"}), Items(page, 1222));
  // Even an explicit apply must not store the placeholder key that the list shows.
  Sheet()->ApplyToNode(nullptr);
  EXPECT_EQ(background->m_GroundColors.GetCount(), 0);
  // A colour stored in it makes the key.
  Set(page, 1224, "0.5");
  ASSERT_EQ(background->m_GroundColors.GetCount(), 1);
  // 0.5 of 255 is 127.5 and is expected as 128, so the value is rounded up, not cut. Red and blue
  // keep the 0 of the placeholder.
  EXPECT_EQ(background->GetGroundColor(0), RGB(0, 128, 0));
  EXPECT_EQ(background->GetGroundAngle(0), 0.0);
  Radio(page, {1229, 1230}, 1229);

  // A lone sky key gains a blue key 10 degrees further; the list says so.
  page->PressButton(1227);
  ASSERT_EQ(background->m_SkyColors.GetCount(), 2);
  EXPECT_EQ(page->m_nKey, 1);
  // The node holds radians while the list and the edit show degrees, hence the factor in these
  // checks.
  EXPECT_NEAR(background->GetSkyAngle(1), 10 * kDegree, 1e-9);
  EXPECT_EQ(Items(page, 1222).back(), "A=  10.0; color=0.00 0.00 1.00");
  EXPECT_TRUE(Enabled(page, 1228));
  EXPECT_TRUE(Enabled(page, 1268));
  EXPECT_FALSE(Enabled(page, 1269));
  EXPECT_EQ(SliderPos(page, 1268), 10);
  // A third key halfway to the previous one, then moved below the first
  // non-zero key: the list re-sorts and the key stays selected.
  page->PressButton(1227);
  ASSERT_EQ(background->m_SkyColors.GetCount(), 3);
  // The new key lies between 0 and 10 degrees, at (0 + 10) / 2 = 5. It takes index 1 and pushes
  // the 10 degree key to index 2.
  EXPECT_EQ(page->m_nKey, 1);
  EXPECT_NEAR(background->GetSkyAngle(1), 5 * kDegree, 1e-9);
  Set(page, 1231, "40");
  // 40 is above 10, so the edited key moves from index 1 to 2 and the selection follows the key,
  // not the index.
  EXPECT_EQ(page->m_nKey, 2);
  EXPECT_NEAR(background->GetSkyAngle(2), 40 * kDegree, 1e-9);
  Set(page, 1231, "3");
  EXPECT_EQ(page->m_nKey, 1);
  EXPECT_NEAR(background->GetSkyAngle(1), 3 * kDegree, 1e-9);
  EXPECT_EQ(Text(page, 1231), "3");

  // A drag of 1 degree changes nothing, 3 degrees at once.
  Drag(page, 1268, 4, SB_THUMBTRACK);
  // The key stands at 3 degrees, so position 4 is a move of 1 and is ignored, while position 6 is
  // a move of 3 and is stored during the drag.
  EXPECT_NEAR(background->GetSkyAngle(1), 3 * kDegree, 1e-9);
  Drag(page, 1268, 6, SB_THUMBTRACK);
  EXPECT_NEAR(background->GetSkyAngle(1), 6 * kDegree, 1e-9);
  Drag(page, 1268, 6, SB_ENDSCROLL);
  EXPECT_EQ(Text(page, 1231), "6");
  // The ground slider is not the sky mode's.
  Drag(page, 1269, 100, SB_THUMBTRACK);
  EXPECT_NEAR(background->GetSkyAngle(1), 6 * kDegree, 1e-9);

  // Ground mode: key 0 first, its angle fixed; a key at 30 degrees puts the
  // ground slider at 150.
  Radio(page, {1229, 1230}, 1230);
  EXPECT_EQ(page->m_nGround, 1);
  // The sky list had key 1 selected. Changing the list starts again at key 0, which can be neither
  // moved nor deleted.
  EXPECT_EQ(page->m_nKey, 0);
  EXPECT_FALSE(Enabled(page, 1231));
  EXPECT_FALSE(Enabled(page, 1228));
  page->PressButton(1227);
  Set(page, 1231, "30");
  EXPECT_NEAR(background->GetGroundAngle(1), 30 * kDegree, 1e-9);
  // The ground slider runs the other way round: 180 - 30 = 150.
  EXPECT_EQ(SliderPos(page, 1269), 150);
  EXPECT_EQ(SliderPos(page, 1268), 0);
  EXPECT_TRUE(Enabled(page, 1269));
  // Switching lists writes nothing of one list into the other.
  const double skyBefore = background->GetSkyAngle(1);
  Radio(page, {1229, 1230}, 1229);
  EXPECT_EQ(background->GetSkyAngle(1), skyBefore);
  EXPECT_NEAR(background->GetGroundAngle(1), 30 * kDegree, 1e-9);
  // Stepping wraps both ways; deleting keeps at least one key.
  page->PressButton(1070);
  // From key 0 of three, a step back wraps to key 2, and the step forward after it wraps to key 0
  // again.
  EXPECT_EQ(page->m_nKey, 2);
  page->PressButton(1071);
  EXPECT_EQ(page->m_nKey, 0);
  // Colours typed in the edits are stored for the key.
  Set(page, 1223, "1");
  EXPECT_EQ(background->GetSkyColor(0), RGB(255, 0, 0));

  const std::string x3d = Export();
  const size_t sky = x3d.find("skyAngle='"), ground = x3d.find("groundAngle='");
  // These must stop the test, since substr with npos as its start would throw.
  ASSERT_NE(sky, std::string::npos) << x3d;
  ASSERT_NE(ground, std::string::npos) << x3d;
  // 6 degrees are 0.10472 and 10 degrees 0.17453. The search leaves out the leading zero, so it
  // matches with or without one, and the 40 character window keeps it near the start of the
  // attribute.
  EXPECT_NE(x3d.substr(sky, 40).find(".10472"), std::string::npos) << x3d.substr(sky, 40);
  EXPECT_NE(x3d.substr(sky, 40).find(".17453"), std::string::npos) << x3d.substr(sky, 40);
  EXPECT_NE(x3d.substr(ground, 30).find(".5236"), std::string::npos) << x3d.substr(ground, 30);
}

TEST_F(BackgroundInlinePagesTest, FacePageStoresWhatWasTypedForTheFaceThatWasShown) {
  CStudioApp& app = TestApp();
  // The names belong to the application object, which outlives the test, so they are cleared
  // before filling and again at the end.
  app.m_panoramaNames.RemoveAll();
  for (const char* name : {"beach", "city", "desert"}) app.m_panoramaNames.Add(name);
  const double origin[3] = {0, 0, 0};
  auto* background = Created<CBackG>(doc->CreateBackground(origin));
  ASSERT_TRUE(background);
  background->m_bBoundInitially = 0;
  auto* page = Show<CBackGDlg>(background, kPageBackG);
  ASSERT_TRUE(page);
  // "Random" comes first, so combo index n stands for name n - 1, and index 3 is "desert".
  EXPECT_EQ((std::vector<std::string>{"Random", "beach", "city", "desert"}), Items(page, 1396));
  EXPECT_EQ(dynamic_cast<CComboBox*>(page->GetDlgItem(1396))->GetCurSel(), -1);

  // No focus-loss command is sent here. The face switch itself has to store the text, and for face
  // 0 that was shown, not for face 1 that was chosen.
  page->GetDlgItem(1131)->SetWindowText("front.jpg");
  Radio(page, kFaces, 1136);
  EXPECT_EQ(std::string(background->m_strFaceUrls[0]), "front.jpg");
  EXPECT_EQ(page->m_nFace, 1);
  EXPECT_EQ(Text(page, 1131), "");
  Set(page, 1131, "back.jpg");
  EXPECT_EQ(std::string(background->m_strFaceUrls[1]), "back.jpg");
  Radio(page, kFaces, 1135);
  EXPECT_EQ(Text(page, 1131), "front.jpg");

  // "Random" sets only the flag; the third panorama sets all six faces.
  Choose(page, 1396, 0);
  EXPECT_EQ(background->m_bRandomPanorama, 1);
  EXPECT_EQ(std::string(background->m_strFaceUrls[0]), "front.jpg");
  Choose(page, 1396, 3);
  // Choosing a named panorama has to clear the flag that "Random" set.
  EXPECT_EQ(background->m_bRandomPanorama, 0);
  for (int face = 0; face < 6; ++face)
    EXPECT_NE(std::string(background->m_strFaceUrls[face]).find("panoramas/desert"), std::string::npos) << face;

  // The bound flag goes through the sheet's apply.
  page->CheckDlgButton(1466, 1);
  page->OnCommand(1466, BN_CLICKED);
  EXPECT_EQ(background->m_bBoundInitially, 1);
  Export();
  app.m_panoramaNames.RemoveAll();
}

TEST_F(BackgroundInlinePagesTest, InlinePageEditsImportsOnlyWhileTheContentIsMissing) {
  const double origin[3] = {0, 0, 0};
  auto* inlined = Created<CInLine>(doc->CreateInline(origin));
  ASSERT_TRUE(inlined);
  auto* page = Show<CInLineDlg>(inlined, kPageInLine);
  ASSERT_TRUE(page);
  EXPECT_EQ(Text(page, 1786), "The Inlined Content could not be found.");
  EXPECT_EQ(Text(page, 1787), "Edit the Imported Nodes.");
  EXPECT_TRUE(Enabled(page, 1495));
  for (int id : {1496, 1155, 1154, 1852}) EXPECT_FALSE(Enabled(page, id)) << id;

  // Each press adds a row and selects it, so two presses leave two rows with index 1 selected.
  page->PressButton(1495);
  page->PressButton(1495);
  ASSERT_EQ(page->RowCount(), 2);
  EXPECT_EQ(page->m_nSelected, 1);
  EXPECT_EQ(Text(page, 1155), "NodeType");
  for (int id : {1496, 1155, 1154, 1852}) EXPECT_TRUE(Enabled(page, id)) << id;
  Set(page, 1154, "Door");
  Set(page, 1852, "FrontDoor");
  auto* list = dynamic_cast<CListCtrl*>(page->GetDlgItem(1302));
  // Column 1 of the list holds the node's name and column 2 its alias.
  EXPECT_EQ(std::string(list->GetItemText(1, 1)), "Door");
  EXPECT_EQ(std::string(list->GetItemText(1, 2)), "FrontDoor");
  // Keys: Up moves the selection, Delete takes the row out.
  EXPECT_EQ(page->ListKeyDown(VK_UP), 1);
  EXPECT_EQ(page->m_nSelected, 0);
  // Row 0 goes, so the "Door" row moves up to index 0 and its name appears in the edit. The return
  // value tells whether the key was handled: 1 for Up and Delete, 0 for a letter.
  EXPECT_EQ(page->ListKeyDown(VK_DELETE), 1);
  ASSERT_EQ(page->RowCount(), 1);
  EXPECT_EQ(Text(page, 1154), "Door");
  EXPECT_EQ(page->ListKeyDown('A'), 0);

  // With its content found only aliases can be edited.
  const std::filesystem::path world = folder / "part.x3d";
  {
    // The inner block closes the stream, so the text is on disk before the content is loaded.
    std::ofstream out(world);
    out << "<?xml version='1.0'?>\n<X3D profile='Immersive' version='3.0'><Scene>"
           "<Transform DEF='Door'><Shape><Box/></Shape></Transform></Scene></X3D>\n";
  }
  Set(page, 1024, world.string().c_str());
  EXPECT_EQ(std::string(inlined->m_strUrl).find("part.x3d") != std::string::npos, true);
  ASSERT_TRUE(inlined->LoadContent(doc));
  // The node is deselected first, so that Show selects it afresh and the page is filled with the
  // content now loaded.
  doc->SetCurrentNode(nullptr, true);
  AfxPumpEvents();
  page = Show<CInLineDlg>(inlined, kPageInLine);
  ASSERT_TRUE(page);
  EXPECT_EQ(Text(page, 1786), "The Inlined Content is found.");
  EXPECT_EQ(Text(page, 1787), "Edit the Imported Nodes' Aliases.");
  for (int id : {1495, 1496, 1155, 1154}) EXPECT_FALSE(Enabled(page, id)) << id;
  EXPECT_TRUE(Enabled(page, 1852));
}

TEST_F(BackgroundInlinePagesTest, CadLayerPageGrowsItsFlagsAndStoresUncheckedChildren) {
  auto* layer = new CGroup();
  layer->m_nSubtype = kGroupCADLayer;
  const double matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // The layer is put below the ground group through a carrier with an identity matrix.
  new CGroup(matrix, doc->GetGroundGroup(), layer);
  for (int i = 0; i < 3; ++i) {
    auto* child = new CGroup();
    child->m_strDefName.Format("Part%d", i);
    layer->AddChild(child);
  }
  // One flag for three children, on purpose: showing the page has to grow the array to 3, keep the
  // stored 0 and give the two added children a 1.
  layer->m_nVisibleCount = 1;
  layer->m_pVisible = new std::int32_t[1]{0};
  doc->RenumberScene();
  auto* page = Show<CCADLayerDlg>(layer, kPageCADLayer);
  ASSERT_TRUE(page);
  // This has to stop the test on failure, because the array set above has one entry and the checks
  // below read index 2.
  ASSERT_EQ(layer->m_nVisibleCount, 3);
  EXPECT_EQ(layer->m_pVisible[0], 0);
  EXPECT_EQ(layer->m_pVisible[1], 1);
  EXPECT_EQ(layer->m_pVisible[2], 1);
  auto* list = dynamic_cast<CListCtrl*>(page->GetDlgItem(1302));
  ASSERT_EQ(list->GetItemCount(), 3);
  EXPECT_FALSE(list->GetCheck(0));
  EXPECT_TRUE(list->GetCheck(2));
  // A check box writes its flag to the layer at once, with no apply step in between.
  list->SetCheck(2, FALSE);
  EXPECT_EQ(layer->m_pVisible[2], 0);
  list->SetCheck(0, TRUE);
  EXPECT_EQ(layer->m_pVisible[0], 1);
}

}  // namespace
