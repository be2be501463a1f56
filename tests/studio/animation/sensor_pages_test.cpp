// The sensor page and the triggers page in the studio's property sheet, off
// screen: what each sensor type shows, the disk angle's degrees, new and
// stepped entries, the target's action names, and the triggers page's dead
// entries, chained default and gesture number.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "platform/ui/winmsg.h"
#include "studio/animation/sensor_pages.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/scene/group.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/child_frame.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/startup_splash.h"
#include "studio/view/vrml_view.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

// Each test gets a complete studio shell with one empty document, because the pages live in the
// application's property sheet and follow the current node. The tests act through the page's own
// command handler and then check both the controls and the node.
class SensorPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings are redirected before the application and its windows are touched, so that no
    // earlier state is read.
    UseFreshSettings(folder);
    LoadShellResources();
    CStartupSplash::Enable(FALSE);
    AfxInstallFrameShell();
    CStudioApp& app = TestApp();
    app.m_bIntroDemo = app.m_introDemoPending = 0;
    // The application object outlives a single test, so the batch flag is saved here and put back
    // in TearDown.
    savedBatch = app.m_bBatch;
    app.m_bBatch = 0;
    app.m_bSceneTreeShown = 0;
    app.m_installDir = ZORV_STAGE_DIR "/";
    frame = new CMainFrame;
    ASSERT_TRUE(frame->LoadFrame(128, 0x00CF8000, nullptr, nullptr));
    app.m_pMainWnd = frame;
    frame->MoveWindow(0, 0, 1200, 800);
    frame->ShowWindow(SW_SHOWNORMAL);
    AfxPumpEvents();
    tmpl = new CStudioDocTemplate(129, RUNTIME_CLASS(CVrmlDoc), RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CVrmlView));
    tmpl->SetDocStrings("\nUntitled\nZorvStudio\nZorvStudio Files (*.zvw)\n.zvw\nZorvStudio.Document\nZorvStudio Document");
    // A null path makes a new, empty document instead of opening a file.
    doc = dynamic_cast<CVrmlDoc*>(tmpl->OpenDocumentFile(nullptr));
    AfxPumpEvents();
    ASSERT_TRUE(doc);
  }
  void TearDown() override {
    CStudioApp& app = TestApp();
    app.m_bBatch = savedBatch;
    app.m_bSceneTreeShown = 1;
    // The documents must be closed while their template still exists, and the frame goes after
    // both because it holds their windows.
    tmpl->CloseAllDocuments(FALSE);
    delete tmpl;
    frame->DestroyWindow();
    app.m_pMainWnd = nullptr;
    AfxPumpEvents();
  }
  // Shows the node in the sheet with the page active.
  template <class Page>
  Page* Show(CNode__* node, Page* (*find)(CNodePropSheet*)) {
    // Selecting the node makes the sheet build the pages that fit it, so the page can be looked up
    // only after the events have been pumped. A null result means that there is no sheet or that
    // the node has no such page.
    doc->SetCurrentNode(node, true);
    AfxPumpEvents();
    CNodePropSheet* sheet = TestApp().m_pPropSheet;
    Page* page = sheet ? find(sheet) : nullptr;
    if (!page) return nullptr;
    sheet->ActivatePage(page);
    AfxPumpEvents();
    return page;
  }
  CSensor* NewSensor(int type) {
    // The document returns the group that carries the sensor in the scene. The sensor is the node
    // linked to that group.
    CGroup* carrier = doc->CreateSensor(nullptr, doc->GetGroundGroup(), true, type);
    return carrier ? static_cast<CSensor*>(carrier->GetLinkedNode()) : nullptr;
  }
  CTProc* NewAnimation() {
    CGroup* carrier = doc->CreateAnimationNode(nullptr, doc->GetGroundGroup(), true);
    return carrier ? static_cast<CTProc*>(carrier->GetLinkedNode()) : nullptr;
  }
  bool Shown(CWnd* page, int id) {
    CWnd* item = page->GetDlgItem(id);
    // Visibility also depends on the parent windows, so the page has to be active when this is
    // asked. A missing control counts as hidden.
    return item && item->IsWindowVisible();
  }
  CString Text(CWnd* page, int id) {
    CString text;
    page->GetDlgItemText(id, text);
    return text;
  }
  // The control may be a combo box or a list box; one of the two casts fits and the other gives
  // null. An unknown id yields an empty list.
  std::vector<CString> Items(CWnd* page, int id) {
    std::vector<CString> items;
    if (auto* combo = dynamic_cast<CComboBox*>(page->GetDlgItem(id)))
      for (int i = 0; i < combo->GetCount(); ++i) {
        CString text;
        combo->GetLBText(i, text);
        items.push_back(text);
      }
    if (auto* list = dynamic_cast<CListBox*>(page->GetDlgItem(id)))
      for (int i = 0; i < list->GetCount(); ++i) {
        CString text;
        list->GetText(i, text);
        items.push_back(text);
      }
    return items;
  }
  // This reports a click but does not change the button's state, so a test sets radio buttons and
  // check boxes first.
  void Click(CWnd* page, int id) { page->OnCommand(static_cast<UINT>(id), BN_CLICKED); }
  // Setting a selection from code sends no notification, so the command is passed on by hand.
  void Pick(CWnd* page, int id, int index, UINT code) {
    if (auto* combo = dynamic_cast<CComboBox*>(page->GetDlgItem(id))) combo->SetCurSel(index);
    if (auto* list = dynamic_cast<CListBox*>(page->GetDlgItem(id))) list->SetCurSel(index);
    page->OnCommand(static_cast<UINT>(id), code);
  }

  ScratchFolder folder;
  CTestResponder responder;
  int savedBatch = 0;
  CMainFrame* frame = nullptr;
  CStudioDocTemplate* tmpl = nullptr;
  CVrmlDoc* doc = nullptr;
};

// Control ids of template 202: the type buttons 1100-1106, the lists, the
// size, key, limit, disk-angle and description controls.
TEST_F(SensorPagesTest, EachSensorTypeShowsItsOwnControls) {
  // Types 4, 5 and 6 are the drag types, which can be changed into one another. They show the type
  // buttons, while the others show their type name in 1157.
  struct Case {
    int type;
    bool size, key, limit1, limit2, disk, description, dragTypes;
  } cases[] = {
      {0, false, false, false, false, false, true, false}, {1, true, false, false, false, false, false, false},
      {3, false, true, false, false, false, false, false}, {4, false, false, true, true, false, true, true},
      {5, false, false, true, false, true, true, true},    {6, false, false, false, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    CSensor* sensor = NewSensor(c.type);
    ASSERT_TRUE(sensor);
    CSensorDlg* page = Show(sensor, FindSensorPage);
    ASSERT_TRUE(page);
    EXPECT_EQ(Shown(page, 1120), c.size);
    EXPECT_EQ(Shown(page, 1135), c.key);
    EXPECT_EQ(Shown(page, 1143), c.limit1);
    EXPECT_EQ(Shown(page, 1146), c.limit2);
    EXPECT_EQ(Shown(page, 1152), c.disk);
    EXPECT_EQ(Shown(page, 1154), c.description);
    EXPECT_EQ(Shown(page, 1105), c.dragTypes);
    // This button is hidden for the drag types too, because it does not stand for one of them.
    EXPECT_FALSE(Shown(page, 1100));
    EXPECT_EQ(Shown(page, 1157), !c.dragTypes);
    if (c.type == 0) {
      CString name;
      sensor->GetTypeName(name, 1);
      EXPECT_EQ(Text(page, 1157), name);
    }
    if (c.type == 4) {
      EXPECT_EQ(Text(page, 1143), "X:");
      EXPECT_EQ(Text(page, 1146), "Y:");
    }
  }
}

TEST_F(SensorPagesTest, TheDiskAngleIsShownInDegreesAndStoredInRadians) {
  CSensor* sensor = NewSensor(5);
  CSensorDlg* page = Show(sensor, FindSensorPage);
  ASSERT_TRUE(page);
  page->SetDlgItemText(1152, "90");
  page->OnCommand(1152, EN_CHANGE);
  // The factor differs from pi / 180 in its last digits, by more than EXPECT_DOUBLE_EQ allows, so
  // the test has to use the same number as the page.
  EXPECT_DOUBLE_EQ(sensor->m_dDiskAngle, 90 * 0.017453292519944003);
  // Writing the stored radians back into the control must give 90 again and not a long fraction.
  page->UpdateData(FALSE);
  EXPECT_EQ(Text(page, 1152), "90");
}

TEST_F(SensorPagesTest, ChangingTheDragTypeKeepsCumulativeAndResetsAnEventPastTheList) {
  CSensor* sensor = NewSensor(4);
  CSensor* other = NewSensor(0);
  CSensorDlg* page = Show(sensor, FindSensorPage);
  ASSERT_TRUE(page);
  page->AddTriggerTarget(other);
  // Index 4 becomes the stored event, a value that lies beyond the list of a type with fewer
  // events.
  Pick(page, 1112, 4, CBN_SELCHANGE);  // "Send isOver ROUTE (advanced)"
  ASSERT_EQ(static_cast<CTrigger*>(sensor->m_Triggers.GetHead())->m_nEvent, 4);
  page->CheckRadioButton(1100, 1106, 1106);  // sphere
  Click(page, 1106);
  EXPECT_EQ(sensor->m_nSensorType, 6);
  EXPECT_FALSE(Shown(page, 1143));
  EXPECT_FALSE(Shown(page, 1146));
  EXPECT_FALSE(Shown(page, 1152));
  EXPECT_TRUE(Shown(page, 1142));
  EXPECT_EQ(Text(page, 1143), "");
  // A type with fewer events: the page's event falls back to the first.
  page->m_event = 4;
  // Type 1 has two events, so index 4 no longer exists. The page's fields are set directly because
  // the type buttons don't lead to this type.
  page->m_type = 1;
  page->FillEventList();
  EXPECT_EQ(page->m_event, 0);
  EXPECT_EQ(Items(page, 1112).size(), 2u);
}

TEST_F(SensorPagesTest, PickedEntriesStartAtTheFirstActionAndStepWithWrapAround) {
  CSensor* sensor = NewSensor(0);
  CGroup* switchCarrier = doc->CreateGroup(nullptr, doc->GetGroundGroup(), true, 6);
  auto* choice = static_cast<CGroup*>(switchCarrier->GetLinkedNode());
  // Three children give the switch four actions: no level, and levels 0 to 2.
  for (int i = 0; i < 3; ++i) doc->CreateBox(nullptr, choice, nullptr);
  CTProc* animation = NewAnimation();
  CSensorDlg* page = Show(sensor, FindSensorPage);
  ASSERT_TRUE(page);
  page->AddTriggerTarget(choice);
  ASSERT_EQ(sensor->m_Triggers.GetCount(), 1);
  auto* entry = static_cast<CTrigger*>(sensor->m_Triggers.GetHead());
  EXPECT_EQ(entry->m_nAction, 0);
  EXPECT_EQ(entry->m_nEvent, 0);
  EXPECT_EQ(page->m_entry, 0);
  EXPECT_EQ(Items(page, 1111), (std::vector<CString>{"Set NO levels", "Set level # 0", "Set level # 1", "Set level # 2"}));
  EXPECT_EQ(Text(page, 1113), doc->GetNodeLabel(choice) + " will...");
  page->AddTriggerTarget(animation);
  EXPECT_EQ(page->m_entry, 1);
  EXPECT_EQ(Items(page, 1111).back(), "ROUTE to enable (advanced)");
  // With two entries, a step forward from 1 wraps to 0, and a step back from 0 wraps to 1.
  page->StepTrigger(1);
  EXPECT_EQ(page->m_entry, 0);
  page->StepTrigger(-1);
  EXPECT_EQ(page->m_entry, 1);
  // The pick goes to the current entry, now the last one, and its place in the list is stored as
  // the action number.
  Pick(page, 1111, 3, CBN_SELCHANGE);
  EXPECT_EQ(static_cast<CTrigger*>(sensor->m_Triggers.GetTail())->m_nAction, 3);
}

TEST_F(SensorPagesTest, TheTriggersPageDropsDeadEntriesChainsNewOnesAndStoresTheGesture) {
  CTProc* animation = NewAnimation();
  CTProc* second = NewAnimation();
  animation->SetDefNameText("Wizard");
  animation->AddTrigger(second, 0, 0);
  // Clearing the pointer imitates a deleted target. Showing the page must remove such an entry
  // before it fills its lists.
  static_cast<CTrigger*>(animation->m_Triggers.GetHead())->m_pTarget = nullptr;  // its target was deleted
  CTriggerDlg* page = Show(animation, FindTriggerPage);
  ASSERT_TRUE(page);
  EXPECT_TRUE(animation->m_Triggers.IsEmpty());
  EXPECT_TRUE(Items(page, 1110).empty());
  EXPECT_EQ(page->m_entry, -1);
  EXPECT_EQ(Text(page, 1113), "The Triggered Node will...");
  EXPECT_EQ(Text(page, 1114), "When " + doc->GetNodeLabel(animation) + "...");

  page->AddTriggerTarget(second);
  ASSERT_EQ(animation->m_Triggers.GetCount(), 1);
  auto* entry = static_cast<CTrigger*>(animation->m_Triggers.GetHead());
  // A new entry on an animation starts with event 2, so the target follows when this animation
  // stops, whereas a sensor's new entry starts with event 0.
  EXPECT_EQ(entry->m_nEvent, 2);
  EXPECT_EQ(entry->m_nAction, 0);
  EXPECT_EQ(Items(page, 1111).front(), "Start at Begining");

  struct Case {
    // A gesture is stored as its list index plus one, since 0 stands for none: index 2 gives 3.
    // With the box unchecked, 0 is stored whatever the list shows, here index 5.
    int checked, listed, stored;
  } cases[] = {{1, 2, 3}, {0, 5, 0}};
  for (const Case& c : cases) {
    Pick(page, 1162, c.listed, CBN_SELCHANGE);
    page->CheckDlgButton(1161, c.checked);
    // The click comes after the pick and the new check state, so the stored value reflects both.
    Click(page, 1161);
    EXPECT_EQ(animation->m_nGesture, c.stored) << c.checked;
    EXPECT_EQ(page->GetDlgItem(1162)->IsWindowEnabled(), c.checked != 0);
  }
}

}  // namespace
