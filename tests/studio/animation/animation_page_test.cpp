// The animation page and its timeline in the studio's main window, off
// screen: what the synchronisation leaves alone, the channel options, the
// spine and cross-section flags, key-state pasting between animations, and
// the timeline's enabling rules and scrub outside the mode.
#include <gtest/gtest.h>

#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "platform/ui/winmsg.h"
#include "studio/animation/timeline_dlg.h"
#include "studio/animation/tproc_page.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/general_pages.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/scene/cross_section.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/child_frame.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/startup_splash.h"
#include "studio/view/vrml_view.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

class AnimationPageTest : public ::testing::Test {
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
    doc = dynamic_cast<CVrmlDoc*>(tmpl->OpenDocumentFile(nullptr));
    AfxPumpEvents();
    ASSERT_TRUE(doc);
    boxA = doc->CreateBox(nullptr, doc->GetGroundGroup(), nullptr);
    boxB = doc->CreateBox(nullptr, doc->GetGroundGroup(), nullptr);
  }
  void TearDown() override {
    CStudioApp& app = TestApp();
    app.m_bBatch = savedBatch;
    app.m_bSceneTreeShown = 1;
    tmpl->CloseAllDocuments(FALSE);
    delete tmpl;
    frame->DestroyWindow();
    app.m_pMainWnd = nullptr;
    AfxPumpEvents();
  }
  // A new animation of the node, current, with its page shown.
  CTProcDlg* Animate(CNode__* node) {
    doc->CreateAnimationNode(nullptr, nullptr, false);
    animation = static_cast<CTProc*>(doc->m_pCurrentNode);
    if (!TestApp().m_pPropSheet) doc->SetCurrentNode(animation, true);
    AfxPumpEvents();
    CNodePropSheet* sheet = TestApp().m_pPropSheet;
    CTProcDlg* page = FindAnimationPage(sheet);
    if (!page) return nullptr;
    sheet->ActivatePage(page);
    AfxPumpEvents();
    if (node) page->OnNodePicked(node);
    return page;
  }
  void Click(CTProcDlg* page, int id, bool on) {
    dynamic_cast<CButton*>(page->GetDlgItem(id))->SetCheck(on ? 1 : 0);
    page->OnCommand(static_cast<UINT>(id), BN_CLICKED);
  }
  bool Enabled(CWnd* window, int id) {
    CWnd* c = window->GetDlgItem(id);
    return c && c->IsWindowEnabled();
  }
  CKeyData* Key(int k) { return animation->GetKey(0, k); }

  ScratchFolder folder;
  int savedBatch = 0;
  CMainFrame* frame = nullptr;
  CStudioDocTemplate* tmpl = nullptr;
  CVrmlDoc* doc = nullptr;
  CGroup* boxA = nullptr;
  CGroup* boxB = nullptr;
  CTProc* animation = nullptr;
};

TEST_F(AnimationPageTest, SynchronisingMarksNothingModifiedAndRunsAgainOnlyWhenForced) {
  CTProcDlg* page = Animate(boxA);
  ASSERT_TRUE(page);
  animation->m_bModified = 0;
  Click(page, 1101, true);
  ASSERT_TRUE(page->IsEditMode());
  page->SetCurrentKey(1);
  EXPECT_EQ(animation->m_bModified, 0);
  const double moved[3] = {4, 0, 0};
  boxA->SetNodeTransform(moved, nullptr, nullptr, nullptr, 0, 0);
  page->SyncEditState(0, 0, 0);  // nothing changed: no capture
  EXPECT_DOUBLE_EQ(Key(1)->m_Translation[0], 0);
  page->SyncEditState(0, 0, 1);  // forced: the key takes the scene
  EXPECT_DOUBLE_EQ(Key(1)->m_Translation[0], 4);
  EXPECT_EQ(page->GetEditTarget(), boxA);
  EXPECT_EQ(doc->GetTransformTarget(animation), boxA);
}

TEST_F(AnimationPageTest, CrossSectionAndSpineFlagsNeedTheirGeometry) {
  CGroup* sweepCarrier = doc->CreateSweep(doc->GetGroundGroup(), nullptr);
  auto* sweep = static_cast<CSweep*>(sweepCarrier->GetLinkedNode()->GetShapeGeometry());
  ASSERT_TRUE(sweep);
  CTProcDlg* page = Animate(boxA);
  ASSERT_TRUE(page);
  page->OnNodePicked(sweepCarrier);
  Click(page, 1101, true);
  page->SetKeyEditState(0, 0, 0, 1);  // a box has no cross section
  EXPECT_EQ(page->m_editCrossSection, 0);
  page->SetKeyEditState(1, 0, 1, 0);  // the sweep's spine
  ASSERT_EQ(page->m_editSpine, 1);
  EXPECT_EQ(sweep->m_editSpine, 1);
  EXPECT_EQ(sweep->GetCurrentVertebra()->m_nPreviewMark, 8);
  page->SetSpineEditing(-1);
  EXPECT_EQ(page->m_editSpine, 0);
  EXPECT_EQ(sweep->m_editSpine, 0);
  for (POSITION pos = sweep->m_spine.GetHeadPosition(); pos;)
    EXPECT_EQ(static_cast<CGroup*>(sweep->m_spine.GetNext(pos))->m_nPreviewMark, 0);
}

TEST_F(AnimationPageTest, TheSplineCheckFollowsTheActiveChannelAndClosedEndsTheTangency) {
  CTProcDlg* page = Animate(boxA);
  ASSERT_TRUE(page);
  auto* entry = static_cast<CNodeKeyData*>(animation->m_NodeKeys.GetHead());
  entry->m_nInterpolation = 1 << 1;  // rotation Spline
  doc->m_nTransformMode = 3;
  page->LoadControls();
  EXPECT_EQ(dynamic_cast<CButton*>(page->GetDlgItem(1105))->GetCheck(), 1);
  doc->m_nTransformMode = 22;  // pivot: no channel
  page->LoadControls();
  EXPECT_EQ(dynamic_cast<CButton*>(page->GetDlgItem(1105))->GetCheck(), 0);
  Click(page, 1105, true);
  EXPECT_EQ(entry->m_nInterpolation, 1 << 1);
  doc->m_nTransformMode = 2;
  entry->m_nInterpolation = (1 << 0) | (1 << 9) | (1 << 12);
  page->LoadControls();
  Click(page, 1819, true);
  EXPECT_EQ(entry->m_nInterpolation, (1 << 0) | (1 << 3));
}

TEST_F(AnimationPageTest, PastingFromAnAnimationOfOtherNodesChangesNoKey) {
  CTProcDlg* other = Animate(boxB);
  ASSERT_TRUE(other);
  CTProc* source = animation;
  const double there[3] = {0, 9, 0};
  Key(0)->SetTransform(there, nullptr, nullptr);
  CTProcDlg* page = Animate(boxA);
  ASSERT_TRUE(page);
  doc->m_pKeyClipboardAnimation = source;
  doc->m_nKeyClipboardKey = 0;
  Click(page, 1101, true);
  page->OnCommand(1168, BN_CLICKED);
  for (int k = 0; k < 5; ++k) EXPECT_DOUBLE_EQ(Key(k)->m_Translation[1], 0) << k;
  EXPECT_DOUBLE_EQ(boxA->m_Translation[1], 0);
}

TEST_F(AnimationPageTest, TheTimelineEnablesItsControlsByChannelTangencyKeyAndEase) {
  CTProcDlg* page = Animate(boxA);
  ASSERT_TRUE(page);
  Click(page, 1101, true);
  CTimelineDlg* timeline = page->GetTimeline();
  ASSERT_TRUE(timeline);
  auto* entry = static_cast<CNodeKeyData*>(animation->m_NodeKeys.GetHead());
  doc->SetTransformMode(3);  // rotate: the timeline follows with its channel
  EXPECT_EQ(timeline->GetChannel(), 1);
  EXPECT_FALSE(Enabled(timeline, 1435));
  timeline->SetTimelineChannel(0, true);
  EXPECT_TRUE(Enabled(timeline, 1435));
  struct Case {
    int tangencyBit, key;
    bool tangents;
  };
  for (Case c : {Case{9, 0, true}, Case{9, 1, false}, Case{9, 4, true}, Case{12, 2, true}, Case{12, 0, true}}) {
    // The flags as the timeline's controls show them (every save writes
    // the controls back).
    entry->m_nInterpolation = (1 << 0) | (1 << c.tangencyBit);
    timeline->Refresh();
    page->SetCurrentKey(c.key);
    EXPECT_EQ(Enabled(timeline, 1430), c.tangents) << c.tangencyBit << " key " << c.key;
    EXPECT_EQ(Enabled(timeline, 1155), c.tangents) << c.tangencyBit << " key " << c.key;
  }
  // Closed with tangency End: None, and the tangency choice is off.
  entry->m_nInterpolation = (1 << 0) | (1 << 9);
  timeline->Refresh();
  dynamic_cast<CButton*>(timeline->GetDlgItem(1822))->SetCheck(1);
  timeline->OnCommand(1822, BN_CLICKED);
  EXPECT_EQ(timeline->m_tangency, 0);
  EXPECT_EQ(entry->m_nInterpolation & ((1 << 9) | (1 << 12)), 0);
  EXPECT_FALSE(Enabled(timeline, 1821));
  // Ease: nothing without EaseIn/Out; no ease in at the first key, no ease
  // out at the last.
  Click(page, 1106, false);
  page->SetCurrentKey(2);
  timeline->Refresh();
  EXPECT_FALSE(Enabled(timeline, 1439));
  EXPECT_FALSE(Enabled(timeline, 1440));
  Click(page, 1106, true);  // the page's EaseIn/Out
  ASSERT_EQ(animation->m_bEaseInOut, 1);
  page->SetCurrentKey(0);
  timeline->Refresh();
  EXPECT_FALSE(Enabled(timeline, 1439));
  EXPECT_TRUE(Enabled(timeline, 1440));
  page->SetCurrentKey(4);
  timeline->Refresh();
  EXPECT_TRUE(Enabled(timeline, 1439));
  EXPECT_FALSE(Enabled(timeline, 1440));
}

TEST_F(AnimationPageTest, ScrubbingOutsideTheModeMovesOnlyAnInnerKeysFraction) {
  CTProcDlg* page = Animate(boxA);
  ASSERT_TRUE(page);
  Click(page, 1101, true);
  CTimelineDlg* timeline = page->GetTimeline();
  ASSERT_TRUE(timeline);
  // "Edit Key Fractions": the mode goes off, the timeline stays.
  dynamic_cast<CButton*>(timeline->GetDlgItem(1441))->SetCheck(0);
  dynamic_cast<CButton*>(timeline->GetDlgItem(1442))->SetCheck(1);
  timeline->OnCommand(1442, BN_CLICKED);
  ASSERT_FALSE(page->IsEditMode());
  ASSERT_EQ(page->GetTimeline(), timeline);
  for (int k : {0, 4}) {
    page->SetCurrentKey(k);
    timeline->OnScrub(3000, false);
    timeline->OnScrub(3000, true);
  }
  for (int k = 0; k < 5; ++k) EXPECT_DOUBLE_EQ(Key(k)->m_dTime, k * 0.25) << k;
  page->SetCurrentKey(2);
  timeline->OnScrub(3000, true);
  EXPECT_DOUBLE_EQ(Key(2)->m_dTime, 0.3);
  EXPECT_EQ(page->m_keyIndex, 2);
  EXPECT_EQ(timeline->IsScrubbing(), false);
}

}  // namespace

namespace {

TEST_F(AnimationPageTest, TheAnimationTimelineCommandSwitchesTheModeThatTheViewsEditThrough) {
  CTProcDlg* page = Animate(boxA);
  ASSERT_TRUE(page);
  page->SetCurrentKey(3);
  doc->ToggleAnimationTimeline();
  ASSERT_TRUE(page->IsEditMode());
  EXPECT_TRUE(page->GetTimeline());
  EXPECT_EQ(doc->GetKeyEditAnimation(), animation);
  // A drag in a view moves the transform target: the animated box.
  ASSERT_EQ(doc->GetTransformTarget(animation), boxA);
  const double moved[3] = {0, 0, 6};
  boxA->SetNodeTransform(moved, nullptr, nullptr, nullptr, 0, 0);
  // The views ask for the pending capture before they draw the key path.
  doc->m_pPanels->SheetCaptureKeyIfPending();
  EXPECT_DOUBLE_EQ(Key(3)->m_Translation[2], 6);
  page->SetCurrentKey(1);
  EXPECT_DOUBLE_EQ(Key(3)->m_Translation[2], 6);
  EXPECT_NE(std::string(doc->ComposeStatusText(nullptr)).find("Key# 1"), std::string::npos);
  doc->ToggleAnimationTimeline();
  EXPECT_FALSE(page->IsEditMode());
  EXPECT_FALSE(page->GetTimeline());
  EXPECT_EQ(doc->GetKeyEditAnimation(), nullptr);
  EXPECT_DOUBLE_EQ(boxA->m_Translation[2], 0);
}

}  // namespace

namespace {

TEST_F(AnimationPageTest, AnExtrusionsCrossSectionIsKeyedLikeItsTransform) {
  CGroup* carrier = doc->CreateExtrusion(1.0, doc->GetGroundGroup(), nullptr);
  auto* extrusion = static_cast<CExtrusion*>(carrier->GetLinkedNode()->GetShapeGeometry());
  ASSERT_TRUE(extrusion && extrusion->GetCrossSection());
  double xs[4] = {-1, 1, 1, -1}, ys[4] = {-1, -1, 1, 1};
  C2DPointsRecord square{xs, ys, 4};
  extrusion->SetCrossSection(&square);
  C2DData* section = extrusion->GetCrossSection();
  ASSERT_GT(section->m_pointCount, 0);
  const double x0 = section->GetX(0), y0 = section->GetY(0);
  CTProcDlg* page = Animate(carrier);
  ASSERT_TRUE(page);
  Click(page, 1101, true);
  // Every key got the geometry's section on entering.
  ASSERT_TRUE(Key(0)->m_pCrossSection && Key(4)->m_pCrossSection);
  section->SetPoint(0, x0 + 1, y0);
  page->SetCurrentKey(2);
  EXPECT_DOUBLE_EQ(static_cast<C2DData*>(Key(0)->m_pCrossSection)->GetX(0), x0 + 1);
  EXPECT_DOUBLE_EQ(static_cast<C2DData*>(Key(2)->m_pCrossSection)->GetX(0), x0);
  EXPECT_DOUBLE_EQ(extrusion->GetCrossSection()->GetX(0), x0);  // key 2 shown
  page->SetCurrentKey(0);
  EXPECT_DOUBLE_EQ(extrusion->GetCrossSection()->GetX(0), x0 + 1);
  Click(page, 1101, false);
  EXPECT_DOUBLE_EQ(extrusion->GetCrossSection()->GetX(0), x0);  // the scene as before the mode
  EXPECT_DOUBLE_EQ(static_cast<C2DData*>(Key(0)->m_pCrossSection)->GetX(0), x0 + 1);
}

}  // namespace

namespace {

TEST_F(AnimationPageTest, ClosingTheTimelineKeepsTheModeAndTheNextSwitchOpensANewOne) {
  CTProcDlg* page = Animate(boxA);
  ASSERT_TRUE(page);
  Click(page, 1101, true);
  ASSERT_TRUE(page->GetTimeline());
  page->GetTimeline()->OnClose();
  AfxPumpEvents();
  EXPECT_EQ(page->GetTimeline(), nullptr);
  EXPECT_TRUE(page->IsEditMode());
  Click(page, 1101, false);
  Click(page, 1101, true);
  EXPECT_TRUE(page->GetTimeline());
}

}  // namespace

namespace {

// Nothing has drawn the move yet: the insert stores nothing into the key
// that was shown, and the scene shows the new key.
TEST_F(AnimationPageTest, InsertingInTheModeDoesNotCaptureTheShownKey) {
  CTProcDlg* page = Animate(boxA);
  ASSERT_TRUE(page);
  Click(page, 1101, true);
  const double moved[3] = {9, 9, 9};
  boxA->SetNodeTransform(moved, nullptr, nullptr, nullptr, 0, 0);
  page->InsertKeyAfter();
  EXPECT_EQ(page->m_keyIndex, 1);
  EXPECT_DOUBLE_EQ(Key(0)->m_Translation[0], 0);
  EXPECT_DOUBLE_EQ(Key(1)->m_dTime, 0.125);
  EXPECT_DOUBLE_EQ(boxA->m_Translation[0], 0);
}

}  // namespace

// A field animation keys the named field of a generic node, and of a PROTO
// instance through its fieldValue: the mode shows the key's value, a move to
// another key stores the edited field into the key that was shown, and
// leaving puts the field back.
TEST_F(AnimationPageTest, AFieldAnimationKeysTheNamedFieldOfAGenericNodeOrAnInstance) {
  auto* light = new CGenericNode("PointLight");
  light->AppendField("SFFloat", "intensity", "0.5");
  auto* instance = new CGenericNode("ProtoInstance");
  doc->AddFieldValueNode(instance, "size", "1");
  doc->GetGroundGroup()->AddChild(light);
  doc->GetGroundGroup()->AddChild(instance);
  CField* instanceValue = nullptr;
  instance->FindFieldValue("size", &instanceValue);
  ASSERT_TRUE(instanceValue);
  CTProcDlg* page = Animate(light);
  ASSERT_TRUE(page);
  page->OnNodePicked(instance);
  ASSERT_EQ(animation->GetAnimatedNodeCount(), 2);
  struct Entry {
    const char* field;
    const char* type;
    const char* values[5];
  } entries[] = {{"intensity", "SFFloat", {"0.1", "0.2", "0.3", "0.4", "0.5"}},
                 {"size", "SFString", {"a", "b", "c", "d", "e"}}};
  for (int e = 0; e < 2; ++e) {
    auto* entry = static_cast<CNodeKeyData*>(animation->m_NodeKeys.GetAt(animation->m_NodeKeys.FindIndex(e)));
    entry->m_strName = entries[e].field;
    for (int k = 0; k < 5; ++k)
      animation->GetKey(e, k)->m_pFieldValue = CreateFieldByType("value", entries[e].type, 3, entries[e].values[k]);
  }
  auto keyText = [&](int e, int k) {
    CString out;
    animation->GetKey(e, k)->m_pFieldValue->FormatValue(out, true, nullptr);
    return out;
  };
  animation->m_bModified = 0;
  page->m_nodeIndex = 0;
  page->SetCurrentKey(2);
  Click(page, 1101, true);
  ASSERT_TRUE(page->IsEditMode());
  EXPECT_DOUBLE_EQ(light->GetFloatFieldValue("intensity", -1), 0.3);
  CString shown;
  instanceValue->FormatValue(shown, true, nullptr);
  EXPECT_EQ(shown, "c");

  light->SetFieldValue("intensity", "0.9");
  instanceValue->SetValueFromString("z");
  page->SetCurrentKey(3);
  EXPECT_DOUBLE_EQ(light->GetFloatFieldValue("intensity", -1), 0.4);
  EXPECT_DOUBLE_EQ(atof(keyText(0, 2)), 0.9);
  EXPECT_EQ(keyText(1, 2), "z");
  EXPECT_EQ(keyText(1, 3), "d");

  Click(page, 1101, false);
  ASSERT_FALSE(page->IsEditMode());
  EXPECT_DOUBLE_EQ(light->GetFloatFieldValue("intensity", -1), 0.5);
  instanceValue->FormatValue(shown, true, nullptr);
  EXPECT_EQ(shown, "1");
  EXPECT_EQ(animation->m_bModified, 0);
  // The keys kept what was edited; the other keys are as they were.
  EXPECT_DOUBLE_EQ(atof(keyText(0, 2)), 0.9);
  EXPECT_DOUBLE_EQ(atof(keyText(0, 3)), 0.4);
}

// While keys are edited the sheet's transform page edits the key's node:
// it shows the key's transform, and applying it moves that node, not the
// animation's own Transform.
TEST_F(AnimationPageTest, TheTransformPageEditsTheNodeOfTheShownKey) {
  CTProcDlg* page = Animate(boxA);
  ASSERT_TRUE(page);
  const double three[3] = {3, 0, 0};
  Key(1)->SetTransform(three, nullptr, nullptr);
  CNodePropSheet* sheet = TestApp().m_pPropSheet;
  CTransformAllDlg* transform = sheet->TransformPage();
  ASSERT_TRUE(transform);
  CGroup* own = animation->FindTransform();
  ASSERT_TRUE(own);
  Click(page, 1101, true);
  page->SetCurrentKey(1);
  EXPECT_DOUBLE_EQ(boxA->m_Translation[0], 3);
  EXPECT_DOUBLE_EQ(transform->m_translation[0], 3);
  transform->m_translation[0] = 5;
  sheet->ApplyToNode(animation);
  EXPECT_DOUBLE_EQ(boxA->m_Translation[0], 5);
  EXPECT_DOUBLE_EQ(own->m_Translation[0], 0);
  page->SetCurrentKey(2);  // the edit reaches the key it was made at
  EXPECT_DOUBLE_EQ(Key(1)->m_Translation[0], 5);
}
