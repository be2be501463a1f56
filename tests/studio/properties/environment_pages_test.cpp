// The Light, Fog, Navigation Info, Viewpoint and Sound pages and the
// Navigation Type dialog, off screen in the studio's main window: what the
// pages show, what their edits store in the node and what the edited scene
// exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "platform/ui/commdlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "platform/ui/winmsg.h"
#include "studio/document/undo_records.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/environment_pages.h"
#include "studio/properties/extrusion_pages.h"
#include "studio/properties/hanim_pages.h"
#include "studio/properties/layer2d_page.h"
#include "studio/properties/mesh_pages.h"
#include "studio/properties/nav_type_dlg.h"
#include "studio/properties/text_page.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/scene/appearance.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/nurbs_text.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/shell/child_frame.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/startup_splash.h"
#include "studio/view/vrml_view.h"
#include "tests/converters/common/conv_process.h"
#include "tests/studio/properties/sheet_window_fixture.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

// Helpers shared by the page tests. A test puts a node into the document, lets Show select it and
// bring up its page, edits controls through Set, Choose or PressButton, then compares the node's
// fields and the text that Export returns. The document, the sheet, the scratch folder, the frame
// and the responder that answers modal dialogs come from the base fixture.
class EnvironmentPagesTest : public sheet_test::SheetWindowFixture<> {
 protected:
  // The node in a carrier Transform under the ground group, as the studio's
  // creators place lights, viewpoints and sounds.
  template <typename Node>
  Node* Carried(Node* node, const char* name) {
    // Nine numbers of an identity rotation and three zeros, so the carrier leaves the node where
    // it is.
    const double matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // The carrier's pointer is dropped at once. It is reached only through the scene, and no test
    // deletes it or the node.
    new CGroup(matrix, doc->GetGroundGroup(), node);
    node->m_strDefName = name;
    doc->RenumberScene();
    return node;
  }
  // Selects the node and returns the page in the slot, already active. The function returns a
  // value, so it can't use the ASSERT macros; it records the failure, returns null, and the caller
  // has to ASSERT_TRUE the result before using it.
  template <typename Page>
  Page* Show(CNode__* node, NodePageSlot slot) {
    doc->SetCurrentNode(node, true);
    // Whatever the selection has queued must run before the sheet is looked at.
    AfxPumpEvents();
    EXPECT_TRUE(Sheet());
    if (!Sheet()) return nullptr;
    EXPECT_EQ(Sheet()->GetShownNode(), node);
    // The cast also checks the class: a page of another type in this slot comes out as null and is
    // reported with the slot number.
    auto* page = dynamic_cast<Page*>(Sheet()->Page(slot));
    EXPECT_TRUE(page) << slot;
    if (!page) return nullptr;
    Sheet()->SetActivePage(page);
    AfxPumpEvents();
    return page;
  }
  // The control is dereferenced unchecked, here and in the helpers below, so the id must exist on
  // the page.
  static bool Enabled(CWnd* page, int id) { return page->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
  static std::string Text(CWnd* page, int id) {
    CString text;
    page->GetDlgItem(id)->GetWindowText(text);
    return text.GetString();
  }
  // Imitates typing into an edit and leaving it. The kill-focus notification is sent by hand to
  // the page's own handler, which is where the tests expect the value to be stored.
  static void Set(CWnd* page, int id, const char* text) {
    page->GetDlgItem(id)->SetWindowText(text);
    page->OnCommand(static_cast<UINT>(id), EN_KILLFOCUS);
  }
  // In MFC a SetCurSel made from code sends no CBN_SELCHANGE, so the page has to be told
  // separately. An index counts list entries from 0, and the value stored for it may be a
  // different number.
  static void Choose(CWnd* page, int id, int index) {
    dynamic_cast<CComboBox*>(page->GetDlgItem(id))->SetCurSel(index);
    page->OnCommand(static_cast<UINT>(id), CBN_SELCHANGE);
  }
  static int Selected(CWnd* page, int id) { return dynamic_cast<CComboBox*>(page->GetDlgItem(id))->GetCurSel(); }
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
  // The exported scene, checked against the DTD.
  std::string Export() {
    const std::string path = folder / "scene.x3d";
    // An earlier export is removed first, so that a failed one can't be mistaken for it. If no
    // file appears, the function returns an empty text.
    std::filesystem::remove(path);
    doc->ExportScene(path.c_str(), 0xA2, nullptr);
    EXPECT_TRUE(conv_test::ValidX3D(path));
    std::ifstream in(path);
    std::string text;
    // The two time-stamp lines are left out, which lets a test compare two exports as whole
    // strings.
    for (std::string line; std::getline(in, line);)
      if (line.find("ExportTime") == std::string::npos && line.find("ExportDate") == std::string::npos)
        text += line + "\n";
    return text;
  }
};

TEST_F(EnvironmentPagesTest, TheLightPageEnablesByTypeAndKeepsAnglesInRadians) {
  auto* light = Carried(new CLight(), "Lamp");
  light->m_dCutOffAngle = 0.785398163;
  // Taken before the page is ever shown, as the baseline for the comparison after ApplyToNode.
  const std::string untouched = Export();
  auto* page = Show<CLightDlg>(light, kPageLight);
  ASSERT_TRUE(page);
  // A directional light: no attenuation, radius, beam width or cutoff.
  EXPECT_EQ(page->IsDlgButtonChecked(1592), 1u);
  for (int id : {1048, 1049, 1050, 1054, 1055, 1056}) EXPECT_FALSE(Enabled(page, id)) << id;
  // The cutoff box is filled even while it is disabled: 0.785398163 rad x 180 / pi gives 45.
  EXPECT_EQ(Text(page, 1056), "45");
  // Showing and applying the page changes nothing.
  Sheet()->ApplyToNode(nullptr);
  // Compared exactly on purpose. Converting the shown 45 back would give 0.7853981634, which is
  // not 0.785398163, so a page that wrote its unedited text back would fail here.
  EXPECT_EQ(light->m_dCutOffAngle, 0.785398163);
  EXPECT_EQ(Export(), untouched);

  page = Show<CLightDlg>(light, kPageLight);
  ASSERT_TRUE(page);
  page->PressButton(1591);
  EXPECT_EQ(light->m_nLightType, kLightPoint);
  // A point light opens attenuation and radius but keeps beam width and cutoff (1055, 1056) shut;
  // only the spot light below opens the whole set.
  for (int id : {1048, 1049, 1050, 1054}) EXPECT_TRUE(Enabled(page, id)) << id;
  for (int id : {1055, 1056}) EXPECT_FALSE(Enabled(page, id)) << id;
  page->PressButton(1593);
  EXPECT_EQ(light->m_nLightType, kLightSpot);
  for (int id : {1048, 1049, 1050, 1054, 1055, 1056}) EXPECT_TRUE(Enabled(page, id)) << id;

  Set(page, 1056, "30");
  Set(page, 1043, "0.5");
  // 30 typed degrees are 30 x pi / 180 = 0.5235987756 rad in the node.
  EXPECT_NEAR(light->m_dCutOffAngle, 0.5235987756, 1e-9);
  EXPECT_EQ(light->m_dIntensity, 0.5);
  Set(page, 1056, "45");
  page->PressButton(1051);
  EXPECT_EQ(light->m_bOn, 0);
  const std::string exported = Export();
  EXPECT_NE(exported.find("<SpotLight"), std::string::npos) << exported;
  // This 45 was typed, so the node now holds about 0.7853981634. That is 4e-10 away from the
  // literal and within the tolerance; the export cuts it to the three decimals checked next.
  EXPECT_NEAR(light->m_dCutOffAngle, 0.785398163, 1e-9);
  EXPECT_NE(exported.find("cutOffAngle='0.785'"), std::string::npos) << exported;
  EXPECT_NE(exported.find("on='false'"), std::string::npos) << exported;
}

TEST_F(EnvironmentPagesTest, TheFogPageStoresTypeRangeAndColour) {
  auto* fog = Carried(new CFog(), "Mist");
  auto* page = Show<CFogDlg>(fog, kPageFog);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->IsDlgButtonChecked(1323), 1u);
  // Button 1322 stores type 1, which the export at the end must spell EXPONENTIAL.
  page->PressButton(1322);
  EXPECT_EQ(fog->m_nFogType, 1);
  Set(page, 1048, "75");
  Set(page, 1046, "0.5");
  EXPECT_EQ(fog->m_dVisibilityRange, 75);
  EXPECT_EQ(fog->m_Color[1], 0.5);
  // The colour dialog's choice becomes the colour; cancelled, it keeps it.
  responder.ExpectDialog(0, [](CDialog& chooser) {
    static_cast<CColorDialog&>(chooser).SetCurrentColor(RGB(255, 0, 0));
    chooser.PressButton(IDOK);
  });
  // The press runs the colour dialog modally and returns only when it has closed, so its answer
  // has to be registered beforehand.
  page->PressButton(1251);
  // The dialog works in bytes and the node in fractions: 255 becomes 1, and the green of 0.5 typed
  // earlier is replaced by 0.
  EXPECT_EQ(fog->m_Color[0], 1);
  EXPECT_EQ(fog->m_Color[1], 0);
  responder.ExpectDialog(0, [](CDialog& chooser) { chooser.PressButton(IDCANCEL); });
  // 0.3 is 76.5 of 255, which no byte can hold. If the cancelled dialog wrote its colour back,
  // green would come out as 76/255 or 77/255 and the exact comparison with 0.3 would fail.
  Set(page, 1046, "0.3");
  page->PressButton(1251);
  EXPECT_EQ(fog->m_Color[0], 1);
  EXPECT_EQ(fog->m_Color[1], 0.3);
  const std::string exported = Export();
  EXPECT_NE(exported.find("fogType='EXPONENTIAL'"), std::string::npos) << exported;
  EXPECT_NE(exported.find("visibilityRange='75'"), std::string::npos) << exported;
}

TEST_F(EnvironmentPagesTest, TheNavigationPagePresetsTransitionsAndConfigure) {
  auto* nav = Carried(new CNavInfo(), "Nav");
  // A speed with more digits than a round preset. It still selects the preset at index 2, and the
  // exact comparison after ApplyToNode shows that it wasn't replaced by the preset's value.
  nav->m_dSpeed = 2.0005;
  nav->m_strTransitionType = "LINEAR";
  auto* page = Show<CNavInfoDlg>(nav, kPageNavInfo);
  ASSERT_TRUE(page);
  EXPECT_EQ(Items(page, 1396).size(), 6u);
  EXPECT_EQ(Selected(page, 1396), 2);
  EXPECT_EQ(Items(page, 1398)[static_cast<size_t>(Selected(page, 1398))], "LINEAR");
  // Reading the page leaves an unedited speed as it was.
  Sheet()->ApplyToNode(nullptr);
  EXPECT_EQ(nav->m_dSpeed, 2.0005);

  Choose(page, 1396, 3);
  EXPECT_EQ(nav->m_dSpeed, 5);
  EXPECT_EQ(Text(page, 1328), "5");
  Set(page, 1328, "3");
  EXPECT_EQ(nav->m_dSpeed, 3);
  // Loads the page again from the node. A speed of 3 matches no preset, so the preset box must
  // then show no selection.
  page->m_pSheet->SetNode(nav, doc);
  EXPECT_EQ(Selected(page, 1396), -1);

  // Index 0 stands for no transition type and stores an empty text; TELEPORT follows at index 1.
  Choose(page, 1398, 0);
  EXPECT_EQ(nav->m_strTransitionType, "");
  Choose(page, 1398, 1);
  EXPECT_EQ(nav->m_strTransitionType, "TELEPORT");

  // "Configure..." with a confirmed change stores the dialog's text.
  responder.ExpectDialog(440, [](CDialog& d) {
    // CheckDlgButton only sets the tick, so the click is sent as well for the dialog to take it
    // in.
    d.CheckDlgButton(1628, 1);
    d.OnCommand(1628, BN_CLICKED);
    d.PressButton(IDOK);
  });
  page->PressButton(1633);
  // Only EXAMINE was ticked. WALK and ANY were in the fresh node and keep their places in front of
  // it.
  EXPECT_EQ(nav->m_strNavigationType, "WALK\r\nANY\r\nEXAMINE");
  EXPECT_EQ(Text(page, 1330), "WALK\r\nANY\r\nEXAMINE");
  Set(page, 1325, "1.8");
  EXPECT_EQ(nav->m_AvatarSize[1], 1.8);
  const std::string exported = Export();
  EXPECT_NE(exported.find("transitionType='\"TELEPORT\"'"), std::string::npos) << exported;
  // Only the middle avatar size was edited; .25 and .75 are what the fresh node holds. The export
  // writes fractions without the leading zero.
  EXPECT_NE(exported.find(".25 1.8 .75'"), std::string::npos) << exported;
}

// The Navigation Type dialog over the texts the opener gives it.
TEST_F(EnvironmentPagesTest, TheNavigationTypeDialogReadsAndWritesTypeTexts) {
  struct Case {
    const char* given;
    std::vector<int> checked;  // of 1625 Allow, 1626 ANY, 1627 WALK, 1628 EXAMINE, 1629 FLY, 1631 LOOKAT
    std::vector<std::string> list;
    int selection;
    const char* other;
    const char* result;
  };
  // In the first row EXAMINE is the selected entry, so it is written first and ANY after it,
  // though they were given the other way round. In the second, NONE wins: WALK stays ticked, but
  // the list is empty and the result drops it. The empty text means that navigation is allowed
  // with nothing named, and stays empty. In the last, a name without a tick box goes to the
  // "other" edit and still joins the list. Input may be split by LF or CR LF; the result uses CR
  // LF.
  const Case cases[] = {
      {"ANY\nEXAMINE", {1625, 1626, 1628}, {"WALK", "FLY", "EXAMINE", "LOOKAT"}, 2, "", "EXAMINE\r\nANY"},
      {"NONE\nWALK", {1627}, {}, -1, "", "NONE"},
      {"", {1625}, {}, -1, "", ""},
      {"WALK\r\nTURNTABLE", {1625, 1627}, {"WALK", "TURNTABLE"}, 0, "TURNTABLE", "WALK\r\nTURNTABLE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    CNavTypeDlg dialog(frame);
    dialog.m_strTypes = c.given;
    responder.ExpectDialog(440, [&](CDialog& d) {
      for (int id : {1625, 1626, 1627, 1628, 1629, 1631}) {
        const bool wanted = std::find(c.checked.begin(), c.checked.end(), id) != c.checked.end();
        EXPECT_EQ(d.IsDlgButtonChecked(id), wanted ? 1u : 0u) << id;
        if (id != 1625) {
          // The other boxes are enabled only with "Allow Navigation" ticked. Only the first id is
          // looked at, so a row that allows navigation must list 1625 first.
          EXPECT_EQ(Enabled(&d, id), !c.checked.empty() && c.checked[0] == 1625) << id;
        }
      }
      EXPECT_EQ(Items(&d, 1396), c.list);
      EXPECT_EQ(Selected(&d, 1396), c.selection);
      EXPECT_EQ(Text(&d, 1632), c.other);
      d.PressButton(IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_strTypes, c.result);
  }
  // Clearing "Allow Navigation" empties and disables the rest at once.
  CNavTypeDlg dialog(frame);
  dialog.m_strTypes = "FLY";
  responder.ExpectDialog(440, [&](CDialog& d) {
    d.PressButton(1625);
    EXPECT_TRUE(Items(&d, 1396).empty());
    EXPECT_FALSE(Enabled(&d, 1629));
    d.PressButton(IDOK);
  });
  ASSERT_EQ(dialog.DoModal(), IDOK);
  // Forbidding navigation gives the word NONE, not an empty text, which would mean allowed, as in
  // the third row above.
  EXPECT_EQ(dialog.m_strTypes, "NONE");
}

TEST_F(EnvironmentPagesTest, TheViewpointSliderSetsTheFieldOfView) {
  auto* viewpoint = Carried(new CViewPoint(), "Entry");
  auto* page = Show<CViewPointDlg>(viewpoint, kPageViewPoint);
  ASSERT_TRUE(page);
  auto* slider = dynamic_cast<CSliderCtrl*>(page->GetDlgItem(1584));
  // 0.785398 rad is 45 degrees: trunc(44.9 x 5.5617 + 0.5).
  EXPECT_EQ(slider->GetPos(), 250);
  EXPECT_EQ(Text(page, 1037), "45");
  slider->SetPos(500);
  // Setting the position alone is not a drag; the scroll message tells the page that the thumb has
  // moved.
  page->OnHScroll(SB_THUMBTRACK, 500, nullptr);
  EXPECT_EQ(Text(page, 1037), "90");
  // Undoing the formula above, 500 / 5.5617 + 0.1 is about 90.0006. The tolerance of 1e-12 shows
  // that the node gets the whole 90 degrees shown in the box, not that raw value.
  EXPECT_NEAR(viewpoint->m_dFieldOfView, 90 * 0.017453292519944003, 1e-12);
  EXPECT_EQ(slider->GetPos(), 500);
  // The edit, typed: the slider follows on the next showing.
  Set(page, 1037, "179.9");
  // (179.9 - 0.1) x 5.5617 + 0.5 is about 1000.49, cut to 1000.
  EXPECT_EQ(slider->GetPos(), 1000);
  Set(page, 1035, "Front door");
  page->PressButton(1038);
  EXPECT_EQ(viewpoint->m_strDescription, "Front door");
  EXPECT_EQ(viewpoint->m_bBoundInitially, 0);
  EXPECT_EQ(CViewPointDlg::SliderOf(0.1), 0);
  // The formula would give more than 1100 for 200 degrees; the result is held at 1000.
  EXPECT_EQ(CViewPointDlg::SliderOf(200), 1000);
  const std::string exported = Export();
  EXPECT_NE(exported.find("description='Front door'"), std::string::npos) << exported;
}

TEST_F(EnvironmentPagesTest, TheSoundPageAppliesAndEnablesTheAdditionalUrl) {
  auto* sound = Carried(new CSound(), "Chime");
  sound->m_strUrl = "chime.wav";
  // Set before the page is shown, so that the additional URL's edit starts enabled and the press
  // of 1258 has something to switch off.
  sound->m_bUseAdditionalUrl = 1;
  auto* page = Show<CSoundDlg>(sound, kPageSound);
  ASSERT_TRUE(page);
  EXPECT_EQ(Text(page, 1032), "chime.wav");
  EXPECT_TRUE(Enabled(page, 1130));
  page->PressButton(1258);
  EXPECT_EQ(sound->m_bUseAdditionalUrl, 0);
  EXPECT_FALSE(Enabled(page, 1130));
  Set(page, 1045, "0.5");
  Set(page, 1032, "bell.wav");
  page->PressButton(1042);
  EXPECT_EQ(sound->m_dPitch, 0.5);
  EXPECT_EQ(sound->m_strUrl, "bell.wav");
  EXPECT_EQ(sound->m_bLoop, 1);
  const std::string exported = Export();
  EXPECT_NE(exported.find("bell.wav"), std::string::npos) << exported;
  EXPECT_NE(exported.find("pitch='0.500'"), std::string::npos) << exported;
}

TEST_F(EnvironmentPagesTest, TheTextPageWritesStringsStyleAndBitmapText) {
  auto* text = new CText();
  CStringList strings;
  strings.AddTail("Hello");
  strings.AddTail("");
  text->SetStrings(strings);
  auto* shape = Carried(new CShape(text, new CAppearance()), "Sign");
  auto* page = Show<CTextNodeDlg>(shape, kPageTextNode);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->GetText(), text);
  // The strings are joined by CR LF, so the empty second string shows only as the line break at
  // the end.
  EXPECT_EQ(Text(page, 1739), "Hello\r\n");
  // Shown and applied unedited, the text keeps its empty string.
  Sheet()->ApplyToNode(nullptr);
  // Text that has been typed loses its blank lines, as the next step shows. A count of 2 therefore
  // means that the unedited box was not read back into the node.
  EXPECT_EQ(text->m_strings.GetCount(), 2);
  EXPECT_TRUE(Enabled(page, 1740));
  EXPECT_FALSE(Enabled(page, 1747));

  // A blank middle line is dropped.
  Set(page, 1739, "Hello\r\n  \r\nWorld");
  ASSERT_EQ(text->m_strings.GetCount(), 2);
  EXPECT_EQ(text->m_strings.GetTail(), "World");

  page->PressButton(1744);
  page->PressButton(1745);
  // The two buttons are separate bits: 1744 adds 1 and 1745 adds 2. Clearing 1744 leaves 2, which
  // the export at the end writes as ITALIC.
  EXPECT_EQ(text->m_style, 3);
  page->PressButton(1744);
  EXPECT_EQ(text->m_style, 2);

  // Bitmap text: no extrusion, no size, a point size within 3 to 36.
  page->PressButton(1746);
  EXPECT_EQ(text->m_screenFontStyle, 1);
  EXPECT_FALSE(Enabled(page, 1692));
  EXPECT_FALSE(Enabled(page, 1740));
  EXPECT_TRUE(Enabled(page, 1747));
  Set(page, 1747, "50");
  EXPECT_EQ(text->m_pointSize, 36);
  // The node already holds the limited value; the reload brings it into the box, which was typed
  // as 50.
  Sheet()->LoadFromNode();
  EXPECT_EQ(Text(page, 1747), "36");
  Set(page, 1747, "2");
  EXPECT_EQ(text->m_pointSize, 3);
  // Bitmap and extruded text shut each other out. The bitmap style has to be switched off before
  // 1692 can be pressed, and 1692 then disables 1746 in turn.
  page->PressButton(1746);
  page->PressButton(1692);
  EXPECT_EQ(text->m_extrudedFontStyle, 1);
  EXPECT_FALSE(Enabled(page, 1746));
  EXPECT_TRUE(Enabled(page, 1026));
  page->PressButton(1692);

  dynamic_cast<CComboBox*>(page->GetDlgItem(1400))->SetCurSel(1);
  page->OnCommand(1400, CBN_SELCHANGE);
  EXPECT_EQ(text->m_justifyMinor, 1);
  const std::string exported = Export();
  EXPECT_NE(exported.find("\"World\""), std::string::npos) << exported;
  EXPECT_NE(exported.find("ITALIC"), std::string::npos) << exported;
}

// The shape that the studio's creator made in the carrier.
static CShape* ShapeIn(CGroup* carrier) { return dynamic_cast<CShape*>(carrier->GetLinkedNode()); }

TEST_F(EnvironmentPagesTest, TheExtrusionPageSwitchesBetweenPlanarFacesAndNurbs) {
  CShape* shape = ShapeIn(doc->CreateExtrusion(1.0, doc->GetGroundGroup(), nullptr));
  ASSERT_TRUE(shape);
  auto* extrusion = dynamic_cast<CExtrusion*>(shape->GetShapeGeometry());
  // A drawn section: the export gives an extrusion without one a Box.
  const double xs[] = {0, 1, 1, 0}, ys[] = {0, 0, 1, 1};
  // The unit square by its four corners, without repeating the first one at the end. The record
  // points at the local arrays.
  C2DPointsRecord square{xs, ys, 4};
  extrusion->m_crossSection->SetCrossSection(&square);
  const std::string untouched = Export();
  auto* page = Show<CExtrusionDlg>(shape, kPageExtrusion);
  ASSERT_TRUE(page);
  EXPECT_EQ(Text(page, 1211), "30");
  Sheet()->ApplyToNode(nullptr);
  // The fresh crease angle is the 30 degrees shown in the box, held in radians; showing and
  // applying the page must not change one digit of it.
  EXPECT_EQ(extrusion->m_creaseAngle, 0.5235987755983201);
  EXPECT_EQ(Export(), untouched);
  page = Show<CExtrusionDlg>(shape, kPageExtrusion);
  ASSERT_TRUE(page);
  for (int id : {1211, 1209, 1212, 1210}) EXPECT_TRUE(Enabled(page, id)) << id;
  EXPECT_FALSE(Enabled(page, 1371));

  // Switching to NURBS trades one set of controls for the other: the four planar ones close and
  // 1371 opens. 1339 turns this back.
  page->PressButton(1340);
  EXPECT_EQ(extrusion->m_surfaceType, 1);
  for (int id : {1211, 1209, 1212, 1210}) EXPECT_FALSE(Enabled(page, id)) << id;
  EXPECT_TRUE(Enabled(page, 1371));
  page->PressButton(1339);
  EXPECT_EQ(extrusion->m_surfaceType, 0);
  for (int id : {1211, 1209, 1212, 1210}) EXPECT_TRUE(Enabled(page, id)) << id;
  Set(page, 1211, "45");
  Set(page, 1026, "2.5");
  EXPECT_NEAR(extrusion->m_creaseAngle, 0.785398163, 1e-9);
  EXPECT_EQ(extrusion->m_depth, 2.5);

  // "Paste Xsection" waits for a copied section.
  EXPECT_FALSE(Enabled(page, 1168));
  page->PressButton(1167);
  EXPECT_TRUE(Enabled(page, 1168));
  // The returned text is not needed here; the call is made for the DTD check inside Export.
  Export();
}

TEST_F(EnvironmentPagesTest, TheRevolutionPageKeepsSidesInStepsOfFour) {
  CShape* shape = ShapeIn(doc->CreateRevolution(0, 6.28318530718, doc->GetGroundGroup(), nullptr));
  ASSERT_TRUE(shape);
  auto* revolution = dynamic_cast<CRevolution*>(shape->GetShapeGeometry());
  auto* page = Show<CRevolutionDlg>(shape, kPageRevolution);
  ASSERT_TRUE(page);
  EXPECT_EQ(Text(page, 1026), "360");
  const struct {
    const char* typed;
    int stored;
  } kSides[] = {{"30", 28}, {"2", 4}, {"500", 124}};
  // Sides are cut down to a multiple of 4 and held between 4 and 124: 30 becomes 28, 2 is raised
  // to 4 and 500 drops to 124. The reload then has to show the stored number in place of the typed
  // one.
  for (const auto& c : kSides) {
    Set(page, 1010, c.typed);
    EXPECT_EQ(revolution->m_sides, c.stored) << c.typed;
    Sheet()->LoadFromNode();
    EXPECT_EQ(Text(page, 1010), std::to_string(c.stored)) << c.typed;
  }
  Set(page, 1026, "180");
  EXPECT_NEAR(revolution->m_sweepAngle, 3.14159265359, 1e-9);
  page->PressButton(1372);
  EXPECT_EQ(revolution->m_ccw, 0);
  Export();
}

TEST_F(EnvironmentPagesTest, TheSweepPageStepsVertebraeOnlyWithEditSpine) {
  CShape* shape = ShapeIn(doc->CreateSweep(doc->GetGroundGroup(), nullptr));
  ASSERT_TRUE(shape);
  auto* sweep = dynamic_cast<CSweep*>(shape->GetShapeGeometry());
  double matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0};
  // The new sweep already has two vertebrae; this third one, moved by 2 along the second axis,
  // makes index 2 the last.
  sweep->AppendVertebra(matrix, 0);
  ASSERT_EQ(sweep->GetVertebraCount(), 3);
  auto* page = Show<CSweepDlg>(shape, kPageSweep);
  ASSERT_TRUE(page);
  for (int id : {1067, 1068, 1069, 1345, 1346, 1136}) EXPECT_FALSE(Enabled(page, id)) << id;
  // Edit Spine off: no step, no fusion.
  EXPECT_EQ(page->NextVertebra(), 0);
  page->SetSpineFusion(-1);
  EXPECT_EQ(page->GetSpineFusion(), 0);

  page->PressButton(1066);
  EXPECT_EQ(sweep->m_editSpine, 1);
  for (int id : {1067, 1068, 1069, 1345, 1346, 1136}) EXPECT_TRUE(Enabled(page, id)) << id;
  // With Edit Spine off the page reported 0; with it on, the fusion mode shows as -1.
  EXPECT_EQ(page->GetSpineFusion(), -1);
  EXPECT_EQ(sweep->GetCurrentVertebraIndex(), 0);
  page->PressButton(1071);
  // With indices 0 to 2, one press of 1071 goes from 0 straight to 2 and 1070 goes back to 0. The
  // sheet's forward step below also moves from 0 to 2, so "forward" must not be read as index plus
  // one.
  EXPECT_EQ(sweep->GetCurrentVertebraIndex(), 2);
  page->PressButton(1070);
  EXPECT_EQ(sweep->GetCurrentVertebraIndex(), 0);
  // The sheet's Tab and Shift+Tab and the fusion mode reach the page.
  EXPECT_EQ(Sheet()->SpineStepForward(), 1);
  EXPECT_EQ(sweep->GetCurrentVertebraIndex(), 2);
  EXPECT_EQ(Sheet()->SpineStepBack(), 1);
  EXPECT_EQ(Sheet()->GetSpineFusion(), -1);
  Sheet()->SetSpineFusion(0);
  EXPECT_EQ(page->IsDlgButtonChecked(1346), 1u);

  page->PressButton(1341);
  EXPECT_EQ(sweep->m_surfaceType, 2);
  EXPECT_TRUE(Enabled(page, 1154));
  EXPECT_FALSE(Enabled(page, 1209));
  // Editing is on at this point, and the call leaves it off. From then on a step reports 0 and the
  // spine buttons are disabled.
  Sheet()->SetSpineEditing(-1);
  EXPECT_EQ(sweep->m_editSpine, 0);
  EXPECT_EQ(Sheet()->SpineStepForward(), 0);
  EXPECT_FALSE(Enabled(page, 1069));
  Export();
}

TEST_F(EnvironmentPagesTest, TheLayerPageShowsTheFieldsOfItsKindAndChecksPlacement) {
  auto* layer3D = new CGroup();
  // The subtype decides which controls the page shows, so it is set before the node is selected.
  layer3D->m_nSubtype = kGroupLayer3D;
  Carried(layer3D, "Overlay3D");
  auto* page = Show<CLayer2DDlg>(layer3D, kPageLayer2D);
  ASSERT_TRUE(page);
  for (int id : {1746, 1136, 1756}) EXPECT_TRUE(page->GetDlgItem(id)->IsWindowVisible()) << id;
  for (int id : {1774, 1771, 1154, 1397, 1403, 1776}) EXPECT_FALSE(page->GetDlgItem(id)->IsWindowVisible()) << id;
  // The preview is checked only if the page has created it; a page without one passes too.
  if (CWnd* preview = page->GetDlgItem(4096)) {
    EXPECT_FALSE(preview->IsWindowVisible());
  }
  page->PressButton(1756);
  page->PressButton(1136);
  EXPECT_EQ(layer3D->GetExtra().m_nAutoOrient, 1);
  EXPECT_EQ(layer3D->GetExtra().m_nLayerType, 1);

  // A Layer2D lists no WORLD units: code 0 shows FRACTION and writes it back.
  auto* layer2D = new CGroup();
  layer2D->m_nSubtype = kGroupLayer2D;
  Carried(layer2D, "Overlay");
  layer2D->Extra().m_SizeUnits[0] = 0;
  layer2D->Extra().m_Align[1] = 2;
  page = Show<CLayer2DDlg>(layer2D, kPageLayer2D);
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->GetDlgItem(1776)->IsWindowVisible());
  EXPECT_EQ(Items(page, 1397), (std::vector<std::string>{"FRACTION", "PIXEL"}));
  EXPECT_EQ(Selected(page, 1397), 0);
  EXPECT_EQ(page->IsDlgButtonChecked(1771), 1u);
  page->PressButton(1773);
  EXPECT_EQ(layer2D->GetExtra().m_Align[1], 0);
  // The units were not touched, but pressing an alignment button applies the whole page. The
  // list's first entry, FRACTION, stands for code 1, so the 0 that the node held becomes 1.
  EXPECT_EQ(layer2D->GetExtra().m_SizeUnits[0], 1);
  Choose(page, 1404, 2);
  // The third entry of the list stores 3: the code is not the list index.
  EXPECT_EQ(layer2D->GetExtra().m_ScaleMode[1], 3);
  Set(page, 1154, "0.5");
  EXPECT_EQ(layer2D->GetExtra().m_Size[0], 0.5);
  // Half as wide as the inner area, centred.
  layer2D->Extra().m_Align[0] = 1;
  const CRect box = CLayoutPreview::LayoutBox(layer2D, 106, 66, 800, 600);
  // A frame 106 wide leaves an inner width of 100. Half of that is 50, and the middle lies at 106
  // / 2 = 53.
  EXPECT_EQ(box.Width(), 50);
  EXPECT_EQ((box.left + box.right) / 2, 53);

  // A LayoutGroup outside any Layer2D is marked and explains why.
  auto* layout = new CGroup();
  layout->m_nSubtype = kGroupLayoutGroup;
  // The carrier is a plain group under the ground group, so the LayoutGroup has no Layer2D or
  // LayoutGroup as its parent.
  Carried(layout, "Panel");
  page = Show<CLayer2DDlg>(layout, kPageLayer2D);
  ASSERT_TRUE(page);
  EXPECT_NE(Text(page, 1635).find(": ERROR!  Illegal Usage"), std::string::npos) << Text(page, 1635);
  EXPECT_TRUE(page->GetDlgItem(1776)->IsWindowVisible());
  responder.AnswerMessageBox([](const CString& text, UINT) {
    EXPECT_NE(std::string(text.GetString()).find("must be a child of a Layer2D or a LayoutGroup"), std::string::npos)
        << text.GetString();
    return IDOK;
  });
  page->PressButton(1776);
  EXPECT_EQ(responder.MessageBoxes().size(), 1u);
}

TEST_F(EnvironmentPagesTest, TheJointPageShowsLimitsInDegreesAndTakesTypedNames) {
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // A joint takes its own matrix and parent, so it goes straight under the ground group without a
  // carrier.
  auto* joint = new CHAnimJoint(identity, doc->GetGroundGroup(), nullptr);
  joint->m_strHAnimName = "l_knee";
  auto* page = Show<CJointDlg>(joint, kPageJoint);
  ASSERT_TRUE(page);
  EXPECT_EQ(Text(page, 1015), "-360");
  EXPECT_EQ(Text(page, 1020), "360");
  // The name box offers the standard names of the installation.
  const std::vector<std::string> names = Items(page, 1014);
  EXPECT_NE(std::find(names.begin(), names.end(), "HumanoidRoot"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "l_knee"), names.end());
  // Shown and applied, the limits keep their radians.
  Sheet()->ApplyToNode(nullptr);
  // Another exact comparison: 360 degrees converted back would differ from this literal in the
  // last digits, so equality means that the limits were not rewritten.
  EXPECT_EQ(joint->m_ULimit[0], 6.28318530718);

  page->GetDlgItem(1014)->SetWindowText("my_knee");
  // The name box is a combo box, whose notification for losing the focus differs from the
  // EN_KILLFOCUS that Set sends. The typed name need not be in the list.
  page->OnCommand(1014, CBN_KILLFOCUS);
  EXPECT_EQ(joint->m_strHAnimName, "my_knee");
  Set(page, 1018, "90");
  EXPECT_NEAR(joint->m_ULimit[0], 1.5707963268, 1e-9);
  // Editing one limit leaves its neighbour at the full turn.
  EXPECT_EQ(joint->m_ULimit[1], 6.28318530718);
  Set(page, 1012, "45");
  // The fourth number of the orientation is the angle, typed in degrees and held in radians; the
  // first three are the axis.
  EXPECT_NEAR(joint->m_LimitOrientation[3], 0.785398163, 1e-9);
  Export();
}

TEST_F(EnvironmentPagesTest, TheHumanoidSegmentAndSitePagesApplyWhenAnEditIsLeft) {
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  auto* humanoid = new CHAnimHumanoid();
  Carried(humanoid, "Body");
  auto* hpage = Show<CHumanoidDlg>(humanoid, kPageHumanoid);
  ASSERT_TRUE(hpage);
  // Nothing is pressed or applied in this test: leaving the field is enough to store the value.
  Set(hpage, 1015, "2.0");
  Set(hpage, 1014, "Walker");
  EXPECT_EQ(humanoid->m_strVersion, "2.0");
  EXPECT_EQ(humanoid->m_strHAnimName, "Walker");

  auto* segment = new CHAnimSegment();
  Carried(segment, "Thigh");
  auto* spage = Show<CSegmentDlg>(segment, kPageSegment);
  ASSERT_TRUE(spage);
  EXPECT_FALSE(Items(spage, 1014).empty());
  Set(spage, 1027, "4.5");
  Set(spage, 1030, "0.25");
  EXPECT_EQ(segment->m_dMass, 4.5);
  EXPECT_EQ(segment->m_MomentsOfInertia[5], 0.25);
  (void)identity;

  auto* site = new CHAnimSite();
  Carried(site, "Tip");
  auto* page = Show<CSiteDlg>(site, kPageSite);
  ASSERT_TRUE(page);
  Set(page, 1014, "l_tip");
  EXPECT_EQ(site->m_strHAnimName, "l_tip");
}

// The view's View Dialog command opens the View Rotation dialog; what its
// Apply turned stays only with Done.
TEST_F(EnvironmentPagesTest, TheViewDialogTurnsTheViewAndCancelTurnsItBack) {
  CVrmlView* view = doc->GetActiveVrmlView();
  ASSERT_TRUE(view);
  double before[12];
  std::copy(view->m_viewMatrix, view->m_viewMatrix + 12, before);
  bool turned = false;
  responder.ExpectDialog(130, [&](CDialog& d) {
    EXPECT_EQ(d.IsDlgButtonChecked(1000), 1u);
    d.GetDlgItem(1003)->SetWindowText("90");
    d.CheckDlgButton(1000, 0);
    // CheckDlgButton changes one button only and doesn't clear the rest of a radio group, hence
    // the explicit untick of 1000 before 1001 is ticked.
    d.CheckDlgButton(1001, 1);
    d.PressButton(1052);
    // Recorded while the dialog is still open, since Cancel undoes the turn. The flag starts as
    // false, so the check after the command also fails if the dialog never ran.
    turned = !std::equal(before, before + 12, view->m_viewMatrix);
    d.PressButton(IDCANCEL);
  });
  view->OnCommand(32773, 0);
  EXPECT_TRUE(turned);
  // A small tolerance, so that rounding on the way back does not count as a difference.
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(view->m_viewMatrix[i], before[i], 1e-12) << i;

  responder.ExpectDialog(130, [&](CDialog& d) {
    d.PressButton(1055);  // Top
    d.PressButton(IDOK);
  });
  view->OnCommand(32773, 0);
  EXPECT_FALSE(std::equal(before, before + 12, view->m_viewMatrix));
}

TEST_F(EnvironmentPagesTest, TheMeshPageStepsSubdivisionsAndSmoothing) {
  auto* faces = new CFaces();
  const double points[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  // Three triangles, 0-1-2, 0-2-3 and 0-3-1, each closed by -1: twelve entries for the three faces
  // and four vertices that the page must count.
  const std::int32_t index[12] = {0, 1, 2, -1, 0, 2, 3, -1, 0, 3, 1, -1};
  // The node holds raw pointers, so it gets heap copies; the local arrays end with the test body.
  faces->m_points = new double[12];
  std::copy(points, points + 12, faces->m_points);
  faces->m_pointCount = 4;
  faces->m_coordIndex = new std::int32_t[12];
  std::copy(index, index + 12, faces->m_coordIndex);
  faces->m_coordIndexCount = 12;
  faces->m_subdivisionLevel = 3;
  auto* shape = Carried(new CShape(faces, new CAppearance()), "Mesh");
  auto* page = Show<CFaceDlg>(shape, kPageFace);
  ASSERT_TRUE(page);
  EXPECT_EQ(Text(page, 1644), "Number of Triangles: 3");
  EXPECT_EQ(Text(page, 1645), "Number of Vertices: 4");
  EXPECT_EQ(Text(page, 1646), "");
  EXPECT_EQ(Text(page, 1211), "30");
  EXPECT_TRUE(Enabled(page, 1211));

  // Level 4 is the top, where the button for more disables itself. Four presses of 1387 then lead
  // down to 0, where that one does the same.
  page->PressButton(1386);
  EXPECT_EQ(faces->m_subdivisionLevel, 4);
  EXPECT_FALSE(Enabled(page, 1386));
  for (int i = 0; i < 4; ++i) page->PressButton(1387);
  EXPECT_EQ(faces->m_subdivisionLevel, 0);
  EXPECT_FALSE(Enabled(page, 1387));
  EXPECT_TRUE(Enabled(page, 1386));

  page->PressButton(1481);
  EXPECT_EQ(faces->m_shading, 1);
  // Taken from the sheet again, so that the checks run on the page that is in the slot after the
  // shading change.
  page = dynamic_cast<CFaceDlg*>(Sheet()->Page(kPageFace));
  EXPECT_FALSE(Enabled(page, 1211));
  page->PressButton(1482);
  EXPECT_TRUE(Enabled(page, 1211));
  Set(page, 1211, "45");
  EXPECT_NEAR(faces->m_creaseAngle, 0.785398163, 1e-9);
}

TEST_F(EnvironmentPagesTest, TheGridAndSurfacePagesKeepTheirUnitsAndRecords) {
  auto* grid = new CElevationGrid();
  grid->m_creaseAngle = 0.5236;
  auto* gridShape = Carried(new CShape(grid, new CAppearance()), "Ground");
  auto* gpage = Show<CElevationGridDlg>(gridShape, kPageElevationGrid);
  ASSERT_TRUE(gpage);
  // This page shows the crease angle in radians, unlike the mesh and extrusion pages, where the
  // same angle reads 30.
  EXPECT_EQ(Text(gpage, 1211), "0.5236");
  Set(gpage, 1212, "2.5");
  gpage->PressButton(1208);
  EXPECT_EQ(grid->m_xSpacing, 2.5);
  EXPECT_EQ(grid->m_solid, 0);
  EXPECT_EQ(grid->m_creaseAngle, 0.5236);

  // Without its NURBS record a surface shows -4 twice and keeps nothing typed.
  auto* surface = new CNurbsSurface();
  delete surface->m_nurbs;
  // The record has just been deleted, so the pointer is cleared to keep the page from reading
  // freed memory.
  surface->m_nurbs = nullptr;
  auto* surfaceShape = Carried(new CShape(surface, new CAppearance()), "Patch");
  auto* npage = Show<CNurbsSurfaceDlg>(surfaceShape, kPageNurbsSurface);
  ASSERT_TRUE(npage);
  EXPECT_EQ(Text(npage, 1154), "-4");
  EXPECT_EQ(Text(npage, 1370), "-4");
  Set(npage, 1154, "12");
  EXPECT_FALSE(surface->m_nurbs);
  npage->PressButton(1209);
  // This flag belongs to the surface itself, so it is stored even without a NURBS record.
  EXPECT_EQ(surface->m_ccw, 0);
}

// The script tool types multi-line texts through escapes, dumps them the
// same way and routes commands through the main frame.
TEST(PropertyScriptEscapes, MultiLineEditsAndCommandsGoThroughTheScript) {
  ScratchFolder folder;
  const std::string script = folder / "nav.txt", out = folder / "out.txt", exported = folder / "nav.x3d";
  // Past the C++ escapes, the script's set line reads FLY\nANY\\, which the tool turns into FLY, a
  // line break and ANY with one backslash. The expect line stands before the command that opens
  // the dialog, because the answers must be waiting when it runs.
  std::ofstream(script) << "create navinfo 0 0 0\npage CNavInfoDlg\nset 1330 FLY\\nANY\\\\\n"
                        << "expect 130 set 1003 90; click 1052; cancel\ncommand 32773\ndump\nexport " << exported
                        << "\n";
  // The tool runs as a separate process without a display. Its standard output, where the dump
  // goes, is kept in a file and its error output is discarded.
  const std::string command = std::string("QT_QPA_PLATFORM=offscreen '") + ZORV_PROPERTY_SCRIPT + "' --new '" + script +
                              "' >'" + out + "' 2>/dev/null";
  const int status = std::system(command.c_str());
  // An exit status means something only if the process ended normally, so this is asserted before
  // the status is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::stringstream printed, file;
  printed << std::ifstream(out).rdbuf();
  file << std::ifstream(exported).rdbuf();
  // The dump must escape the text just as the script did: the line break as \n and the backslash
  // doubled.
  EXPECT_NE(printed.str().find("ctl 1330 edit enabled 1 visible 1 checked 0 text \"FLY\\nANY\\\\\""), std::string::npos)
      << printed.str();
  EXPECT_NE(file.str().find("\"FLY\""), std::string::npos) << file.str();
  EXPECT_TRUE(conv_test::ValidX3D(exported));
}

}  // namespace
