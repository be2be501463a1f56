// The Group and LOD/Switch pages, off screen in the studio's main window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "studio/document/undo_records.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/group_pages.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/scene/group.h"
#include "studio/shell/child_frame.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/startup_splash.h"
#include "studio/view/vrml_view.h"
#include "tests/studio/properties/sheet_window_fixture.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

// Puts a group of a chosen subtype into the document, shows it on one page of the property sheet
// and drives that page's controls by their ids. The tests then read the group's fields to see what
// was stored, or the controls to see what is enabled. The document, the sheet and the record of
// message boxes come from the base fixture. Notifications are sent by hand, because setting a
// control's text or check does not by itself tell the page that a user acted.
class GroupingPagesTest : public sheet_test::SheetWindowFixture<> {
 protected:

  // Returns the inner group, not the carrier around it. Items are added after the subtype is set,
  // and the scene is renumbered last, once the new nodes hang in the tree; the undo tests find the
  // group again by that serial.
  CGroup* MakeGroup(int subtype, int items) {
    auto* group = new CGroup();
    group->m_nSubtype = subtype;
    // In a carrier Transform, as the studio's creator makes groups.
    const double matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    new CGroup(matrix, doc->GetGroundGroup(), group);
    for (int i = 0; i < items; ++i) group->AddChoice();
    group->m_strDefName = "Chooser";
    doc->RenumberScene();
    return group;
  }
  // Events are pumped after the selection so that the sheet has followed it before it is read, and
  // again after the page change. A failed ASSERT leaves this helper alone; the calling test runs
  // on.
  void Show(CNode__* node, NodePageSlot slot) {
    doc->SetCurrentNode(node, true);
    AfxPumpEvents();
    ASSERT_TRUE(Sheet());
    ASSERT_EQ(Sheet()->GetShownNode(), node);
    ASSERT_TRUE(Sheet()->Page(slot)) << slot;
    Sheet()->SetActivePage(Sheet()->Page(slot));
    AfxPumpEvents();
  }
  static bool Enabled(CWnd* page, int id) { return page->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
  void Set(CNodePage* page, int id, const char* text) {
    page->GetDlgItem(id)->SetWindowText(text);
    page->OnCommand(static_cast<UINT>(id), EN_KILLFOCUS);
  }
  // Does by hand what a real click does before its notification: a radio clears the others, a
  // check flips. The id list joins the radios of the Group and LOD pages, and ids absent from the
  // page are skipped. A new radio must be added here, or it would stay checked beside the clicked
  // one.
  void Click(CNodePage* page, int id) {
    if (page->GetDlgItem(id)->GetControlKind() == ZorvCtlKind::Radio) {
      for (int radio : {1033, 1030, 1031, 1036, 1037, 1115, 1116})
        if (page->GetDlgItem(radio)) page->CheckDlgButton(radio, radio == id ? 1 : 0);
    } else if (page->GetDlgItem(id)->GetControlKind() == ZorvCtlKind::Check) {
      page->CheckDlgButton(id, page->IsDlgButtonChecked(id) ? 0 : 1);
    }
    page->OnCommand(static_cast<UINT>(id), BN_CLICKED);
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

};

TEST_F(GroupingPagesTest, TheGroupPageTurnsGroupsIntoAnchorsBillboardsAndCollisions) {
  CGroup* group = MakeGroup(kGroupPlain, 0);
  group->Extra().m_AxisOfRotation[1] = 0.05;
  Show(group, kPageGroup);
  auto* page = dynamic_cast<CGroupDlg*>(Sheet()->Page(kPageGroup));
  ASSERT_TRUE(page);
  // A short axis is "Align to View"; the Anchor texts only for Anchors.
  EXPECT_EQ(page->IsDlgButtonChecked(1579), 1u);
  EXPECT_EQ(page->IsDlgButtonChecked(1033), 1u);
  for (int id : {1032, 1034, 1035, 1250, 1579, 1580, 1154, 1155}) EXPECT_FALSE(Enabled(page, id)) << id;

  // The subtype changes at the click itself, without ApplySheet, and the three Anchor controls
  // follow it.
  Click(page, 1030);
  EXPECT_EQ(group->m_nSubtype, kGroupAnchor);
  for (int id : {1032, 1034, 1035}) EXPECT_TRUE(Enabled(page, id)) << id;
  Set(page, 1032, "http://example.org/");
  Set(page, 1034, "Home");
  EXPECT_EQ(group->m_strUrl, "http://example.org/");
  EXPECT_EQ(group->m_strDescription, "Home");

  // Collision enables "Collide" at once.
  Click(page, 1036);
  EXPECT_EQ(group->m_nSubtype, kGroupCollision);
  EXPECT_TRUE(Enabled(page, 1250));
  Click(page, 1250);
  EXPECT_EQ(group->m_nCollide, 1);

  // Billboard: an axis of length 0.05 applies as 0 0 0, a longer one
  // normalized.
  Click(page, 1031);
  EXPECT_TRUE(Enabled(page, 1579));
  // The box was found checked when the page was loaded, so this click clears it and the axis can
  // be typed.
  Click(page, 1579);
  EXPECT_TRUE(Enabled(page, 1580));
  Set(page, 1154, "0.05");
  EXPECT_EQ(group->GetExtra().m_AxisOfRotation[1], 0);
  // The typed axis 0 2 0 has length 2 and is divided by it, giving 0 1 0.
  Set(page, 1154, "2");
  EXPECT_DOUBLE_EQ(group->GetExtra().m_AxisOfRotation[1], 1);

  // ScreenGroup waits for the next apply.
  Click(page, 1037);
  EXPECT_EQ(group->m_nSubtype, kGroupBillboard);
  // Until this call the group is still the Billboard from the step before, although the radio
  // already shows ScreenGroup.
  page->ApplySheet();
  EXPECT_EQ(group->m_nSubtype, kGroupScreenGroup);
}

TEST_F(GroupingPagesTest, TheLodPageListsStepsAndRangesItsItems) {
  CGroup* lod = MakeGroup(kGroupLOD, 1);
  Show(lod, kPageLOD);
  auto* page = dynamic_cast<CLODDlg*>(Sheet()->Page(kPageLOD));
  ASSERT_TRUE(page);
  EXPECT_EQ(Items(page, 1118), (std::vector<std::string>{"Show Nothing", "LOD # 0"}));
  // With a single item there is nothing to delete, and the first level has no range to edit.
  EXPECT_FALSE(Enabled(page, 1120));
  EXPECT_FALSE(Enabled(page, 1117));
  // "next" on the last item shows nothing, "prev" there the last item.
  page->PressButton(1108);
  EXPECT_EQ(lod->m_nWhichChoice, -1);
  page->PressButton(1107);
  EXPECT_EQ(lod->m_nWhichChoice, 0);
}

TEST_F(GroupingPagesTest, AddItemMakesAnEmptyActiveChoiceAsOneUndoStep) {
  CGroup* lod = MakeGroup(kGroupSwitch, 1);
  Show(lod, kPageLOD);
  auto* page = dynamic_cast<CLODDlg*>(Sheet()->Page(kPageLOD));
  EXPECT_EQ(page->IsDlgButtonChecked(1116), 1u);
  // The new item goes to the end and becomes active: one item with choice 0 becomes two with
  // choice 1.
  page->PressButton(1119);
  ASSERT_EQ(lod->m_Children.GetCount(), 2);
  EXPECT_EQ(lod->m_nWhichChoice, 1);
  CUndoRecord* step = doc->m_pUndoList->StepAt(doc->m_posUndo);
  ASSERT_TRUE(step);
  // The step's text may sit in either half of the record, so both are joined before the prefix is
  // looked for.
  EXPECT_EQ((step->m_Before.m_strText + step->m_After.m_strText).Find("Create Node: "), 0);
  EXPECT_EQ(Items(page, 1118).size(), 3u);
  EXPECT_TRUE(Enabled(page, 1120));
  // Taken before the Undo, because the group is looked up again by serial afterwards instead of
  // relying on the old pointer.
  const int serial = lod->m_nSerial;
  doc->Undo();
  AfxPumpEvents();
  CNode__* restored = doc->FindNodeBySerial(nullptr, serial);
  ASSERT_TRUE(restored && restored->AsGroup());
  EXPECT_EQ(restored->AsGroup()->m_Children.GetCount(), 1);
}

TEST_F(GroupingPagesTest, DeleteItemRemovesTheActiveChoice) {
  CGroup* lod = MakeGroup(kGroupLOD, 3);
  lod->SetWhichChoice(2);
  Show(lod, kPageLOD);
  auto* page = dynamic_cast<CLODDlg*>(Sheet()->Page(kPageLOD));
  CNode__* kept = lod->GetChoiceNode(1);
  // Choice 2 of 0 to 2 is deleted, so index 2 no longer exists and choice 1, the node remembered
  // above, becomes active.
  page->PressButton(1120);
  ASSERT_EQ(lod->m_Children.GetCount(), 2);
  // The last one went: the active choice moves back.
  EXPECT_EQ(lod->m_nWhichChoice, 1);
  EXPECT_EQ(lod->GetChoiceNode(1), kept);
  EXPECT_EQ(Items(page, 1118).size(), 3u);
  EXPECT_TRUE(responder.MessageBoxes().empty());
  // One step brings it back.
  const int serial = lod->m_nSerial;
  doc->Undo();
  AfxPumpEvents();
  CNode__* restored = doc->FindNodeBySerial(nullptr, serial);
  ASSERT_TRUE(restored && restored->AsGroup());
  EXPECT_EQ(restored->AsGroup()->m_Children.GetCount(), 3);
}

TEST_F(GroupingPagesTest, TheRangeBelongsToTheLevelItBegins) {
  CGroup* lod = MakeGroup(kGroupLOD, 3);
  lod->SetWhichChoice(1);
  Show(lod, kPageLOD);
  auto* page = dynamic_cast<CLODDlg*>(Sheet()->Page(kPageLOD));
  EXPECT_TRUE(Enabled(page, 1117));
  page->GetDlgItem(1117)->SetWindowText("25");
  page->ApplySheet();
  // The range is stored in the child group of the active level, not in the LOD itself.
  EXPECT_EQ(lod->GetChoiceNode(1)->AsGroup()->m_dRange, 25);
  // Out of range: refused with the framework's message, nothing stored.
  page->GetDlgItem(1117)->SetWindowText("2000000");
  page->ApplySheet();
  EXPECT_EQ(lod->GetChoiceNode(1)->AsGroup()->m_dRange, 25);
  EXPECT_EQ(responder.MessageBoxes().size(), 1u);
  // Switch: no range.
  page->GetDlgItem(1117)->SetWindowText("25");
  Click(page, 1116);
  EXPECT_EQ(lod->m_nSubtype, kGroupSwitch);
  EXPECT_FALSE(Enabled(page, 1117));
}

TEST_F(GroupingPagesTest, TheCadPageRenamesTheCadGroup) {
  CGroup* assembly = MakeGroup(kGroupCADAssembly, 0);
  assembly->Extra().m_strCADName = "Engine";
  Show(assembly, kPageCADGroup);
  CNodePage* page = Sheet()->Page(kPageCADGroup);
  CString text;
  page->GetDlgItem(1014)->GetWindowText(text);
  EXPECT_EQ(text, "Engine");
  page->GetDlgItem(1635)->GetWindowText(text);
  EXPECT_FALSE(text.IsEmpty());
  // No focus message is sent here; ApplySheet has to collect the text from the box itself.
  page->GetDlgItem(1014)->SetWindowText("Gearbox");
  page->ApplySheet();
  EXPECT_EQ(assembly->GetExtra().m_strCADName, "Gearbox");
}

}  // namespace
