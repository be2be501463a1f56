// The edit-mode toggles (Edit Cross Section, Edit Spine, Enable Animation
// Timeline) against a fake property sheet, the transform target, the
// status texts of spine and key editing, and the live modes that commands
// stop first.
#include <string>
#include <vector>

#include "creation_test_support.h"
#include "platform/mfc/cmdtarget.h"
#include "studio/document/creation_hooks.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"

namespace {

// A property sheet and cross-section editor that record what they are told.
class SheetPanels : public RecordingPanels {
 public:
  // The sheet flag is the fake's whole idea of an open sheet; tests set it directly or through
  // CreatePropertySheet.
  bool HasPropertySheet() override { return sheet; }
  // Counts failed attempts too. The result follows canCreateSheet, which lets a test refuse the
  // sheet.
  bool CreatePropertySheet(CNode__*) override {
    ++sheetsCreated;
    sheet = canCreateSheet;
    return sheet;
  }
  // Compares with a node the test sets. Opening and closing only write to calls and leave editorOf
  // alone, so a test must change it to imitate an open editor.
  bool HasCrossSectionEditorOf(CNode__* shape) override { return editorOf == shape; }
  void CloseCrossSectionEditorOf(CNode__*) override { calls.push_back("close editor"); }
  void SheetOpenCrossSectionEditor() override { calls.push_back("open editor"); }
  void SheetSetSpineEditing(int value) override { calls.push_back("spine " + std::to_string(value)); }
  void SheetToggleTimeline() override { calls.push_back("timeline"); }
  CNode__* SheetKeyEditAnimation() override { return keyAnimation; }
  CNodeKeyData* SheetKeyEditEntry() override { return keyEntry; }
  // Returns the number set by the test and leaves the caller's array untouched.
  int SheetSpineKeyEditTargets(CNode__**) override { return spineKeys; }
  CNode__* SheetKeyEditTarget() override { return keyTarget; }
  // Succeeds even while sheet is false, so a test can tell whether the document checks for a sheet
  // before it uses this text.
  bool SheetStatusText(CString& text) override {
    text = "Key 2 of 5";
    return true;
  }
  CNode__* MeshEditGroup() override { return meshGroup; }
  int TextureDragMode() override { return textureDrag; }
  // Also succeeds at all times; whether the text appears must follow from the simulation state.
  bool SimulationStatusText(CString& text) override {
    text = "Simulating";
    return true;
  }

  bool sheet = false;
  bool canCreateSheet = true;
  int sheetsCreated = 0;
  CNode__* editorOf = nullptr;
  CNode__* keyAnimation = nullptr;
  CNodeKeyData* keyEntry = nullptr;
  int spineKeys = 0;
  CNode__* keyTarget = nullptr;
  CNode__* meshGroup = nullptr;
  int textureDrag = 0;
  std::vector<std::string> calls;
};

// Exchanges the plain recording panels for the sheet fake. The base TearDown detaches whichever
// panels are set, so no TearDown is needed here.
class EditModeTest : public CreationTest {
 protected:
  void SetUp() override {
    CreationTest::SetUp();
    // Must follow the base SetUp, which points the document at its own panels_.
    doc_.m_pPanels = &sheet_;
  }
  // Creates nothing: it takes the shape out of the carrier that a Create call returned.
  CNode__* MakeShape(CGroup* carrier) { return carrier->GetLinkedNode(); }
  // The cast is unchecked, so the shape must hold a CSweep.
  CSweep* SweepOf(CNode__* shape) { return static_cast<CSweep*>(shape->GetShapeGeometry()); }
  // The command state of a command for the current node.
  CCmdUI State(UINT id, void (CVrmlDoc::*update)(CCmdUI*)) {
    CCmdUI ui;
    ui.m_nID = id;
    (doc_.*update)(&ui);
    return ui;
  }

  SheetPanels sheet_;
};

TEST_F(EditModeTest, EditCrossSectionOpensTheSheetThenTogglesTheEditorOfExtrusionFamilyShapes) {
  CNode__* box = MakeShape(doc_.CreateBox(nullptr, Ground(), nullptr));
  doc_.SetCurrentNode(box);
  EXPECT_FALSE(State(32917, &CVrmlDoc::OnUpdateEditCrossSection).m_bEnabled);
  // Called although the command is disabled: the handler has to turn the box down itself, without
  // opening a sheet or an editor.
  doc_.OnEditCrossSection();
  EXPECT_TRUE(sheet_.calls.empty());

  CNode__* extrusion = MakeShape(doc_.CreateExtrusion(1.0, Ground(), nullptr));
  doc_.SetCurrentNode(extrusion);
  CCmdUI state = State(32917, &CVrmlDoc::OnUpdateEditCrossSection);
  EXPECT_TRUE(state.m_bEnabled);
  EXPECT_EQ(state.m_nCheck, 0);
  doc_.OnEditCrossSection();  // no sheet yet: it is opened on the node first
  EXPECT_EQ(sheet_.sheetsCreated, 1);
  EXPECT_EQ(sheet_.calls, std::vector<std::string>{"open editor"});
  // The fake does not track the editor, so the test marks it as open. The same command then has to
  // close it.
  sheet_.editorOf = extrusion;
  EXPECT_EQ(State(32917, &CVrmlDoc::OnUpdateEditCrossSection).m_nCheck, 1);
  doc_.OnEditCrossSection();
  EXPECT_EQ(sheet_.calls.back(), "close editor");

  // A sheet that cannot be made stops the command.
  sheet_.sheet = false;
  sheet_.canCreateSheet = false;
  sheet_.calls.clear();
  // editorOf still names the extrusion, so going on without a sheet would have logged a close
  // call.
  doc_.OnEditCrossSection();
  EXPECT_TRUE(sheet_.calls.empty());
}

TEST_F(EditModeTest, EditSpineServesSweptShapesAndAnimationsWithVertebraKeys) {
  CNode__* shape = MakeShape(doc_.CreateSweep(Ground(), nullptr));
  doc_.SetCurrentNode(shape);
  CCmdUI state = State(32873, &CVrmlDoc::OnUpdateEditSpine);
  EXPECT_TRUE(state.m_bEnabled);
  EXPECT_EQ(state.m_nCheck, 0);
  doc_.OnEditSpine();
  EXPECT_EQ(sheet_.sheetsCreated, 1);
  EXPECT_EQ(sheet_.calls, std::vector<std::string>{"spine 0"});
  // The call above was only recorded by the fake, so the flag it would lead to is set by hand.
  SweepOf(shape)->m_editSpine = 1;
  EXPECT_EQ(State(32873, &CVrmlDoc::OnUpdateEditSpine).m_nCheck, 1);

  // An animation only while its keys are edited and its entry has vertebra keys.
  CNode__* animation = doc_.CreateAnimationNode(nullptr, nullptr, false)->GetLinkedNode();
  doc_.SetCurrentNode(animation);
  // The fake still reports no animation under key editing and no entry, so being an animation is
  // not enough.
  EXPECT_FALSE(State(32873, &CVrmlDoc::OnUpdateEditSpine).m_bEnabled);
  CNodeKeyData entry;
  entry.m_pNode = shape;
  entry.InitKeys(shape, 2);
  // The keys must exist before geometry can be captured into them, hence InitKeys first; the check
  // below makes sure that vertebra keys came out of it.
  entry.CaptureGeometryKeys();
  ASSERT_GT(entry.GetSpineKeyCount(), 0);
  sheet_.keyAnimation = animation;
  sheet_.keyEntry = &entry;
  sheet_.spineKeys = 1;
  state = State(32873, &CVrmlDoc::OnUpdateEditSpine);
  EXPECT_TRUE(state.m_bEnabled);
  EXPECT_EQ(state.m_nCheck, 1);
  sheet_.calls.clear();
  doc_.OnEditSpine();
  EXPECT_EQ(sheet_.calls, std::vector<std::string>{"spine 0"});
  // The entry is a local and ends before the fixture does, so the fake must not keep its address.
  sheet_.keyEntry = nullptr;
}

// Raises the conditions one at a time: no animation made, an animation without animated nodes,
// then one that animates a box. The check mark is a separate matter and follows the animation
// whose keys the sheet edits.
TEST_F(EditModeTest, TheTimelineNeedsAnAnimationThatAnimatesANode) {
  EXPECT_FALSE(State(32919, &CVrmlDoc::OnUpdateAnimationTimeline).m_bEnabled);
  auto* animation = static_cast<CTProc*>(doc_.CreateAnimationNode(nullptr, nullptr, false)->GetLinkedNode());
  EXPECT_FALSE(State(32919, &CVrmlDoc::OnUpdateAnimationTimeline).m_bEnabled);
  CNode__* box = MakeShape(doc_.CreateBox(nullptr, Ground(), nullptr));
  animation->AddAnimatedNode(box, false, 2);
  // The box was created in between, so the animation is made current again explicitly.
  doc_.SetCurrentNode(animation);
  CCmdUI state = State(32919, &CVrmlDoc::OnUpdateAnimationTimeline);
  EXPECT_TRUE(state.m_bEnabled);
  EXPECT_EQ(state.m_nCheck, 0);
  doc_.ToggleAnimationTimeline();
  EXPECT_EQ(sheet_.calls, std::vector<std::string>{"timeline"});
  sheet_.keyAnimation = animation;
  EXPECT_EQ(State(32919, &CVrmlDoc::OnUpdateAnimationTimeline).m_nCheck, 1);
}

TEST_F(EditModeTest, TheTransformTargetIsTheVertebraTheKeyTheMeshGroupOrTheTransform) {
  CGroup* sweepCarrier = doc_.CreateSweep(Ground(), nullptr);
  CNode__* shape = MakeShape(sweepCarrier);
  EXPECT_EQ(doc_.GetTransformTarget(nullptr), nullptr);
  EXPECT_EQ(doc_.GetTransformTarget(shape), sweepCarrier);
  SweepOf(shape)->m_editSpine = 1;
  // Two fields work together: m_editSpine switches to vertebrae and m_currentVertebra picks the
  // one, counted from 0.
  SweepOf(shape)->m_currentVertebra = 1;
  EXPECT_EQ(doc_.GetTransformTarget(shape), SweepOf(shape)->GetVertebra(1));
  // With spine editing off, the later choices get their turn.
  SweepOf(shape)->m_editSpine = 0;

  CGroup* boxCarrier = doc_.CreateBox(nullptr, Ground(), nullptr);
  CNode__* box = MakeShape(boxCarrier);
  // The carrier of another shape, so the result shows whether the mesh group or the shape's own
  // carrier was taken.
  sheet_.meshGroup = boxCarrier;
  sheet_.textureDrag = 1;  // dragging a texture transform: the node's Transform
  EXPECT_EQ(doc_.GetTransformTarget(shape), sweepCarrier);
  sheet_.textureDrag = 0;
  EXPECT_EQ(doc_.GetTransformTarget(shape), boxCarrier);

  // The key being edited comes before the mesh editor, only for an animation.
  doc_.CreateAnimationNode(nullptr, nullptr, false);  // current
  sheet_.keyTarget = box;
  // keyTarget is already set, yet without a sheet it must not be used.
  EXPECT_EQ(doc_.GetKeyEditTransformTarget(), nullptr);  // no sheet yet
  sheet_.sheet = true;
  EXPECT_EQ(doc_.GetKeyEditTransformTarget(), box);
  // meshGroup still holds boxCarrier; getting the box itself proves that the key goes first.
  EXPECT_EQ(doc_.GetTransformTarget(shape), box);
  doc_.SetCurrentNode(shape);
  // Sheet and keyTarget are unchanged; only the current node is no longer an animation.
  EXPECT_EQ(doc_.GetKeyEditTransformTarget(), nullptr);
}

TEST_F(EditModeTest, LockedAxesTurnTheEffectiveTransformModeAside) {
  CGroup* carrier = doc_.CreateBox(nullptr, Ground(), nullptr);
  doc_.SetCurrentNode(carrier->GetLinkedNode());
  ASSERT_EQ(doc_.GetTransformTarget(doc_.m_pCurrentNode), carrier);
  // The mask holds three bits per mode: 0x7 locks mode 2, 0x38 locks mode 3 and 0x1C0 locks mode
  // 1. A mode gives way only when all three of its bits are set, which is why 0x3 leaves mode 2 in
  // force.
  struct Case {
    int mode, mask, effective;
  };
  // The box's scale is 1 1 1, so a scale comes out uniform (5).
  for (Case c : {Case{2, 0, 2}, Case{2, 0x7, 3}, Case{2, 0x3, 2}, Case{3, 0x38, 2}, Case{3, 0x3F, 5},
                 Case{1, 0x1C0, 2}, Case{1, 0x1C7, 3}, Case{1, 0x1FF, 5}, Case{2, 0x3F, 5}, Case{22, 0x1FF, 22}}) {
    doc_.m_nTransformMode = c.mode;
    // A locked mode passes to the first free one in the order 2, 3, scale. Mode 1 with 0x1C7 finds
    // 1 and 2 locked and gives 3; mode 2 with 0x3F finds 2 and 3 locked and gives the scale, here
    // 5. With 0x1FF nothing is free, so the scale stays. Mode 22 has no bits and is left as it is.
    carrier->m_nConstraintMask = c.mask;
    EXPECT_EQ(doc_.GetEffectiveTransformMode(), c.effective) << "mode " << c.mode << " mask " << c.mask;
  }
  carrier->m_nConstraintMask = 0;
  doc_.SetCurrentNode(nullptr);
  // Without a current node there is nothing to transform, whatever m_nTransformMode still says.
  EXPECT_EQ(doc_.GetEffectiveTransformMode(), 0);
}

TEST_F(EditModeTest, ScaleIsUniformWithinATenMillionth) {
  CGroup* carrier = doc_.CreateBox(nullptr, Ground(), nullptr);
  doc_.SetCurrentNode(carrier->GetLinkedNode());
  doc_.m_nTransformMode = 1;
  struct Case {
    double z;
    int effective;
  };
  // The values lie on both sides of the tolerance: a z that is 0.0000001 off still counts as
  // uniform, one that is 0.001 off does not.
  for (Case c : {Case{2.0, 5}, Case{2.0000001, 5}, Case{2.001, 1}}) {
    // x and y stay at 2, so z alone decides.
    const double scale[3] = {2, 2, c.z};
    carrier->SetNodeTransform(nullptr, nullptr, nullptr, scale, 1, 1);
    EXPECT_EQ(doc_.GetEffectiveTransformMode(), c.effective) << c.z;
    // The free function and the mode choice must agree: mode 5 exactly when the scale is uniform.
    EXPECT_EQ(IsUniformScale(carrier), c.effective == 5) << c.z;
  }
  // Everything locked: the scale keeps its (non-uniform) mode.
  carrier->m_nConstraintMask = 0x1FF;
  // The last case left the scale at 2 2 2.001, so the answer is 1, where a box of scale 1 1 1
  // gives 5 for the same mask.
  EXPECT_EQ(doc_.GetEffectiveTransformMode(), 1);
  carrier->m_nConstraintMask = 0;
}

// A sheet that reports a page edit mode, for this document or another one.
class EditModeSheet : public RecordingPanels {
 public:
  bool HasPropertySheet() override { return true; }
  // Returns -1 when the caller accepts this document only and the page shows another one;
  // otherwise the page's mode.
  int SheetEditMode(bool thisDocumentOnly) override { return thisDocumentOnly && !ownDocument ? -1 : mode; }
  int mode = 0;
  bool ownDocument = true;
};

TEST_F(EditModeTest, TheSheetsPageModeDecidesTextureDragsAndTransformModes) {
  EditModeSheet sheet;
  doc_.m_pPanels = &sheet;
  CGroup* carrier = doc_.CreateBox(nullptr, Ground(), nullptr);
  doc_.SetCurrentNode(carrier->GetLinkedNode());
  doc_.m_nTransformMode = 2;
  sheet.mode = 7;
  EXPECT_EQ(doc_.GetTextureDragMode(), 7);
  // An argument of -1 stands for the mode the sheet reports: true with 7 here, false with 16
  // below.
  EXPECT_TRUE(doc_.IsTransformPageMode(-1));
  // The page's mode overrides the document's own mode 2.
  EXPECT_EQ(doc_.GetEffectiveTransformMode(), 7);
  sheet.ownDocument = false;  // the Texture page shows another document
  EXPECT_EQ(doc_.GetTextureDragMode(), 0);
  // With the page out of play, the document's own mode counts again.
  EXPECT_EQ(doc_.GetEffectiveTransformMode(), 2);
  sheet.ownDocument = true;
  sheet.mode = 16;  // the General page: no drag mode of its own
  EXPECT_EQ(doc_.GetTextureDragMode(), 0);
  EXPECT_FALSE(doc_.IsTransformPageMode(-1));
  EXPECT_EQ(doc_.GetEffectiveTransformMode(), 2);
  // Together the two lists fix the gaps: 3 is accepted and 4 is not, 14 is and 15 is not, and 22
  // stands alone between 21 and 23.
  for (int mode : {1, 2, 3, 5, 6, 9, 10, 14, 22}) EXPECT_TRUE(doc_.IsTransformPageMode(mode)) << mode;
  for (int mode : {0, 4, 15, 16, 21, 23}) EXPECT_FALSE(doc_.IsTransformPageMode(mode)) << mode;
  // The local sheet ends with this test, so the document is pointed back at the fixture's fake.
  doc_.m_pPanels = &sheet_;
}

TEST_F(EditModeTest, LeavingAShapeEndsItsSpineEditingAndTheStatusBarNamesTheVertebra) {
  CNode__* shape = MakeShape(doc_.CreateSweep(Ground(), nullptr));
  doc_.SetCurrentNode(shape);
  SweepOf(shape)->m_editSpine = 1;
  SweepOf(shape)->m_currentVertebra = 1;
  const std::string label = doc_.GetNodeLabel(shape).GetString();
  EXPECT_EQ(std::string(doc_.ComposeStatusText(nullptr)), label + ":  Editing Vertebra # 1");
  // A previewed vertebra goes before the current one: m_currentVertebra is still 1, but the text
  // names 0.
  doc_.m_pPreviewNode = SweepOf(shape)->GetVertebra(0);
  EXPECT_EQ(std::string(doc_.ComposeStatusText(nullptr)), label + ":  Editing Spine. Previewed Vertebra # 0");
  doc_.m_pPreviewNode = nullptr;

  doc_.SetCurrentNode(nullptr);
  // Changing the current node is what clears the flag; nothing here resets it by hand.
  EXPECT_EQ(SweepOf(shape)->m_editSpine, 0);
  EXPECT_EQ(std::string(doc_.ComposeStatusText(nullptr)), "Ready");
}

TEST_F(EditModeTest, TheSimulationAndTheAnimationPageSupplyTheirOwnStatusTexts) {
  CNode__* animation = doc_.CreateAnimationNode(nullptr, nullptr, false)->GetLinkedNode();
  EXPECT_EQ(std::string(doc_.ComposeStatusText(nullptr)),
            "Selected Node: " + std::string(doc_.GetNodeLabel(animation).GetString()));
  sheet_.sheet = true;
  EXPECT_EQ(std::string(doc_.ComposeStatusText(nullptr)), "Key 2 of 5");
  // The sheet stays open, so the next text shows that a running simulation comes before the page's
  // text.
  g_nSimulationState = 2;
  EXPECT_EQ(std::string(doc_.ComposeStatusText(nullptr)), "Simulating");
  // A global that outlives the fixture, so it is put back by hand.
  g_nSimulationState = 0;
}

TEST_F(EditModeTest, LiveModesStopInOrderBeforeAPasteExternProto) {
  std::vector<std::string> stopped;
  CreationHooks& hooks = GetCreationHooks();
  hooks.closePlaybackWindow = [&] { stopped.push_back("playback"); };
  hooks.endSimulation = [&] {
    stopped.push_back("simulation");
    // The fake ends the simulation as the document sees it, by setting the state back to 0.
    g_nSimulationState = 0;
  };
  hooks.stopSkinDeformation = [&](CVrmlDoc* document) {
    stopped.push_back(document == &doc_ ? "skin" : "skin of another document");
  };
  // The simulation state is 0 here, so its hook must be skipped while the other two are called
  // regardless.
  doc_.StopLiveModes();
  EXPECT_EQ(stopped, (std::vector<std::string>{"playback", "skin"}));  // no simulation ran
  stopped.clear();
  g_nSimulationState = 2;
  // The command has to stop the live modes itself and still arrive at its own tool mode.
  doc_.OnToolModeCommand(33522);  // Paste Extern Proto Declaration
  EXPECT_EQ(stopped, (std::vector<std::string>{"playback", "simulation", "skin"}));
  EXPECT_EQ(ToolMode, 53);
  // The hooks live on after the test, while their lambdas refer to the local list and to this
  // fixture.
  hooks.closePlaybackWindow = nullptr;
  hooks.endSimulation = nullptr;
  hooks.stopSkinDeformation = nullptr;
}

TEST_F(EditModeTest, TheBackgroundShownIsTheFirstBoundInitially) {
  auto* first = static_cast<CBackG*>(doc_.CreateBackground(nullptr)->GetLinkedNode());
  auto* second = static_cast<CBackG*>(doc_.CreateBackground(nullptr)->GetLinkedNode());
  first->m_bBoundInitially = 0;
  // The first is no longer bound, so the search passes over it although it stands earlier.
  doc_.FindActiveBackground();
  EXPECT_EQ(doc_.m_pCurrentBackground, second);
  // Now neither is bound, and the search falls back to the first background instead of leaving
  // none.
  second->m_bBoundInitially = 0;
  doc_.FindActiveBackground();
  EXPECT_EQ(doc_.m_pCurrentBackground, first);
}

}  // namespace
