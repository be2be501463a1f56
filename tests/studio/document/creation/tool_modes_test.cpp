// The tool-mode switch with its sticky rule, the Create commands that set
// modes, the status-bar prompts and the tool cursors.
#include "creation_test_support.h"
#include "platform/mfc/cmdtarget.h"
#include "studio/document/creation_hooks.h"
#include "studio/scene/group.h"
#include "studio/scene/sensors_animation.h"

namespace {

using ToolModeTest = CreationTest;

TEST_F(ToolModeTest, ACreationModeServesOneUseBecomesStickyAndEndsOnTheThirdChoice) {
  doc_.OnToolModeCommand(32777);  // Create Box
  EXPECT_EQ(ToolMode, 11);
  EXPECT_EQ(StickyToolMode, 0);
  // Choosing the active mode a second time leaves it active and also makes it sticky.
  doc_.OnToolModeCommand(32777);
  EXPECT_EQ(ToolMode, 11);
  EXPECT_EQ(StickyToolMode, 11);
  // The view ends each use with mode 0: the sticky mode comes back.
  doc_.SetToolMode(0, false);
  EXPECT_EQ(ToolMode, 11);
  doc_.OnToolModeCommand(32777);
  EXPECT_EQ(ToolMode, 0);
  EXPECT_EQ(StickyToolMode, 0);
}

TEST_F(ToolModeTest, AModeOutsideTheStickySetStaysForOneUseOnly) {
  doc_.OnToolModeCommand(32796);  // Create Extrusion
  // The second choice of the extrusion command does not make it sticky, so the next unforced
  // return really ends in mode 0.
  doc_.OnToolModeCommand(32796);
  EXPECT_EQ(ToolMode, 15);
  EXPECT_EQ(StickyToolMode, 0);
  doc_.SetToolMode(0, false);
  EXPECT_EQ(ToolMode, 0);
}

TEST_F(ToolModeTest, AnotherModeClearsTheStickinessAndAForcedResetClearsBoth) {
  doc_.SetToolMode(11, false);
  doc_.SetToolMode(11, false);
  // Mode 11 is sticky at this point. Going to 12 drops that at once, and 12 must be chosen again
  // before it becomes sticky itself.
  doc_.SetToolMode(12, false);
  EXPECT_EQ(ToolMode, 12);
  EXPECT_EQ(StickyToolMode, 0);
  doc_.SetToolMode(12, false);
  ASSERT_EQ(StickyToolMode, 12);
  // The second argument forces the change. Without it, the sticky mode 12 would come back here.
  doc_.SetToolMode(0, true);
  EXPECT_EQ(ToolMode, 0);
  EXPECT_EQ(StickyToolMode, 0);
}

TEST_F(ToolModeTest, OnlyPickingModesRefreshTheTreeAndTheActiveModeChangesNothing) {
  struct Step {
    int mode;
    bool refreshes;
  };
  // The steps follow one another, so each starts from the mode before it. The refresh depends on
  // the mode being entered: leaving 11 for 12 causes none.
  for (Step step : {Step{7, true}, Step{11, true}, Step{12, false}, Step{0, false}}) {
    const int before = panels_.treeRefreshes;
    doc_.SetToolMode(step.mode, true);
    EXPECT_EQ(panels_.treeRefreshes - before, step.refreshes ? 1 : 0) << "to mode " << step.mode;
  }
  doc_.SetToolMode(11, false);
  const size_t texts = panels_.status.size();
  const int cursors = panels_.cursorChanges;
  // The mode is already active, so the call may change its stickiness but must send no new status
  // text and no new cursor.
  doc_.SetToolMode(11, false);
  EXPECT_EQ(panels_.status.size(), texts);
  EXPECT_EQ(panels_.cursorChanges, cursors);
}

TEST_F(ToolModeTest, SensorCommandsShareTheirModeAndSetTheSensorType) {
  doc_.OnToolModeCommand(33442);  // Create Touch Sensor
  // Both commands lead to mode 26 and differ only in the sensor type they store. Because the mode
  // is the same, the second command counts as choosing it again and makes it sticky.
  doc_.OnToolModeCommand(33445);  // Create Keyboard Sensor
  EXPECT_EQ(ToolMode, 26);
  EXPECT_EQ(doc_.m_nNextSensorType, 3);
  // Choosing the second sensor command made the shared mode sticky.
  EXPECT_EQ(StickyToolMode, 26);
  CCmdUI ui;
  // The check mark belongs to the one command mapped to the shared mode, so the touch sensor
  // command stays unchecked although it also led here.
  ui.m_nID = 32883;
  doc_.OnUpdateToolModeCommand(&ui);
  EXPECT_EQ(ui.m_nCheck, 1);
  ui.m_nID = 33442;
  doc_.OnUpdateToolModeCommand(&ui);
  EXPECT_EQ(ui.m_nCheck, 0);
}

TEST_F(ToolModeTest, CommandsOfTheCreationRuleAreDisabledWhileASimulationRuns) {
  // The simulation state is a global variable, so it goes back to 0 right after the update call,
  // before the result is checked.
  g_nSimulationState = 2;
  CCmdUI ui;
  ui.m_nID = 32777;
  doc_.OnUpdateToolModeCommand(&ui);
  g_nSimulationState = 0;
  EXPECT_FALSE(ui.m_bEnabled);
}

TEST_F(ToolModeTest, TheStatusBarPromptsForTheClickAndNamesTheSelection) {
  EXPECT_EQ(doc_.ComposeStatusText(nullptr), "Ready");
  doc_.SetToolModeForGroup(8);  // Create Collision
  EXPECT_EQ(panels_.LastStatus(), "Place the new Collision Node");
  doc_.SetToolMode(29, true);
  EXPECT_EQ(panels_.LastStatus(),
            "Select the Node that gets Triggered (Animation, Sound, Light, Switch, Viewpoint, Group, or Backgrond)");
  doc_.SetToolMode(2, true);
  EXPECT_EQ(panels_.LastStatus(), "Click in the a view to start dynamic rotation");
  doc_.SetToolMode(0, true);
  // A widget under the mouse takes over the prompt while no tool is active: widget 1 is rotation
  // and axis 2 is Z. Setting both to -1 below removes the hint, so the selection can be named
  // again.
  doc_.m_nPreviewWidget = 1;
  doc_.m_nPreviewAxis = 2;
  EXPECT_EQ(doc_.ComposeStatusText(nullptr), "Click and Drag to Rotate about the Z axis");
  doc_.m_nPreviewWidget = doc_.m_nPreviewAxis = -1;
  doc_.CreatePrimitiveAt(1, nullptr);
  EXPECT_EQ(panels_.LastStatus(), "Selected Node: " + std::string(doc_.GetNodeLabel(doc_.m_pCurrentNode).GetString()));
  // The line above compares the status with the label function itself, so this one makes sure that
  // the label really contains the node's name.
  EXPECT_NE(panels_.LastStatus().find("Box1"), std::string::npos);
}

TEST_F(ToolModeTest, AxisHintsNameTheOperationAndTheAxis) {
  EXPECT_EQ(AxisDragHint(0, 0), "Click and Drag to Translate along the X axis");
  EXPECT_EQ(AxisDragHint(1, 1), "Click and Drag to Rotate about the Y axis");
  // Numbers outside the known range fall through to the last choice, scaling and the Z axis.
  EXPECT_EQ(AxisDragHint(7, 9), "Click and Drag to Scale along the Z axis");
}

TEST_F(ToolModeTest, CursorsFollowTheModeAndInTheTreeOnlyZoomPanAndOrigin) {
  for (int mode = 0; mode <= 56; ++mode) {
    // The mode is written directly, past SetToolMode, so no sticky rule or status text takes part.
    ToolMode = mode;
    const bool keeps = mode == 1 || mode == 32 || mode == 33;
    if (keeps)
      EXPECT_NE(doc_.GetToolCursorId(true), 192) << "mode " << mode;
    else
      EXPECT_EQ(doc_.GetToolCursorId(true), 192) << "mode " << mode;
  }
  struct Case {
    int mode, transformMode, cursor;
  };
  // The transform cursors need a node to drag.
  doc_.m_nTransformMode = 3;
  ToolMode = 0;
  EXPECT_EQ(doc_.GetToolCursorId(false), 192);
  doc_.SetCurrentNode(doc_.CreateBox(nullptr, doc_.GetGroundGroup(), nullptr)->GetLinkedNode());
  // A tool with a cursor of its own wins over the transform mode, as 11 does with 170. Mode 0 lets
  // the transform mode decide, and so does 33 here, although 33 keeps a cursor of its own in the
  // tree.
  for (Case c : {Case{26, 2, 200}, Case{44, 2, 200}, Case{11, 2, 170}, Case{28, 2, 1109}, Case{0, 3, 193},
                 Case{0, 1, 194}, Case{0, 22, 1285}, Case{0, 2, 192}, Case{33, 3, 193}, Case{9, 2, 192}}) {
    ToolMode = c.mode;
    doc_.m_nTransformMode = c.transformMode;
    EXPECT_EQ(doc_.GetToolCursorId(false), c.cursor) << "mode " << c.mode << " transform " << c.transformMode;
  }
  doc_.SetCurrentNode(nullptr);
  ToolMode = 0;
  int asked = 0;
  // The hook notes which cursor is asked for and returns none. It refers to a local variable, so
  // it has to be cleared before the test ends.
  GetCreationHooks().loadCursor = [&](int id) {
    asked = id;
    return static_cast<HCURSOR>(nullptr);
  };
  doc_.GetToolCursor(false);
  GetCreationHooks().loadCursor = nullptr;
  EXPECT_EQ(asked, 192);
}

TEST_F(ToolModeTest, EveryMappedModeGivesItsCommandAndTheUncheckedModesNone) {
  EXPECT_EQ(ToolModeCommandId(11), 32777u);
  EXPECT_EQ(ToolModeCommandId(26), ToolModeCommandId(44));
  // Zero means that no command belongs to the mode, so no menu entry gets a check mark for it.
  for (int mode : {0, 35, 36, 38, 39, 40, 41, 42, 53}) EXPECT_EQ(ToolModeCommandId(mode), 0u) << mode;
}

TEST_F(ToolModeTest, TransformModesCheckTheirCommandAndCentreIsOffForAnimations) {
  doc_.OnTransformCommand(32876);  // Scale
  EXPECT_EQ(doc_.m_nTransformMode, 1);
  CCmdUI ui;
  ui.m_nID = 32876;
  doc_.OnUpdateTransformCommand(&ui);
  EXPECT_EQ(ui.m_nCheck, 1);
  ui.m_nID = 33402;
  doc_.OnUpdateTransformCommand(&ui);
  EXPECT_TRUE(ui.m_bEnabled);
  // Creating the animation also selects it, and that selection is what turns the centre command
  // off. The same command was enabled just before with no node selected.
  doc_.CreateAnimationNode(nullptr, nullptr, false);
  ASSERT_EQ(doc_.m_pCurrentNode->m_nNodeKind, kNodeTProc);
  doc_.OnUpdateTransformCommand(&ui);
  EXPECT_FALSE(ui.m_bEnabled);
}

TEST_F(ToolModeTest, SelectionFiltersToggleBetweenZeroAndOne) {
  int* flags = GetSelectionFilterFlags();
  // A value other than 0 or 1 shows that the toggle tests for nonzero: 5 goes to 0, and then 0
  // goes to 1, never back to 5.
  flags[kNodeShape] = 5;
  doc_.OnSelectionFilter(32841);
  EXPECT_EQ(flags[kNodeShape], 0);
  doc_.OnSelectionFilter(32841);
  EXPECT_EQ(flags[kNodeShape], 1);
  doc_.OnSelectionFilter(32845);
  EXPECT_EQ(flags[kNodeLight], 0);
  // Switches lights on again for later tests; the shape flag has already ended at 1.
  flags[kNodeLight] = 1;
}

TEST_F(ToolModeTest, CreateOtherNeedsATypeName) {
  doc_.OnCreateOther();  // no dialog: cancelled
  EXPECT_EQ(ToolMode, 0);
  // The user confirms but enters only blanks. This must count as no type name, so the mode stays
  // 0.
  GetCreationHooks().askNodeType = [](CString& text) {
    text = "  ";
    return true;
  };
  doc_.OnCreateOther();
  EXPECT_EQ(ToolMode, 0);
  GetCreationHooks().askNodeType = [](CString& text) {
    text = "TouchSensor";
    return true;
  };
  doc_.OnCreateOther();
  GetCreationHooks().askNodeType = nullptr;
  EXPECT_EQ(ToolMode, 50);
  const double point[3] = {1, 2, 3};
  // The call returns the node itself and not its carrier, so the position is read from the
  // Transform above it.
  CNode__* node = doc_.CreateOtherNodeAt(point);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->m_strDefName, "TouchSensor1");
  EXPECT_EQ(node->FindTransform()->m_Translation[2], 3);
  EXPECT_EQ(doc_.m_pCurrentNode, node);
}

TEST_F(ToolModeTest, EditMaterialsReturnsThePreselectionWithoutADialogAndEndsTheToolMode) {
  doc_.SetToolMode(11, false);
  // With no dialog installed the given preselection comes straight back, but the active tool mode
  // ends all the same.
  EXPECT_EQ(doc_.EditMaterials(4), 4);
  EXPECT_EQ(ToolMode, 0);
  EXPECT_EQ(doc_.m_bMaterialsDialogOpen, 0);
  // The hook reads the open flag while the dialog would be running. The result 7 proves that the
  // flag was set during the call, and -5 would show that it was not.
  GetCreationHooks().runMaterialsDialog = [this](CVrmlDoc*, int) { return doc_.m_bMaterialsDialogOpen ? 7 : -5; };
  EXPECT_EQ(doc_.EditMaterials(-1), 7);
  GetCreationHooks().runMaterialsDialog = nullptr;
}

}  // namespace

#include <filesystem>

#include "platform/ui/dialog_template.h"

namespace {

// Every cursor a tool mode or transform mode asks for is in the studio's
// resources, with an image file that exists.
TEST(ToolCursors, EveryCursorNumberHasAResource) {
  std::string errors;
  // The resources are read from the source tree, and any problem in them is collected as text, so
  // an empty string means that all of them loaded.
  AfxLoadResourceFolder(ZORV_SOURCE_DIR "/studio/res/stf", &errors);
  EXPECT_EQ(errors, "");
  CVrmlDoc doc;
  for (int transform : {1, 2, 3, 5, 10, 11, 12, 13, 22})
    for (int mode = 0; mode <= 56; ++mode)
      for (bool tree : {false, true}) {
        ToolMode = mode;
        doc.m_nTransformMode = transform;
        const int id = doc.GetToolCursorId(tree);
        const ZorvCursorTemplate* cursor = AfxFindCursorTemplate(static_cast<UINT>(id));
        ASSERT_NE(cursor, nullptr) << "cursor " << id << " of mode " << mode;
        // A cursor that names a standard shape needs no image; any other must point to a file that
        // exists.
        if (cursor->standard.empty()) EXPECT_TRUE(std::filesystem::exists(cursor->file)) << cursor->file;
      }
  // The mode is global and the loops leave it at 56, so it is set back for whatever runs next.
  ToolMode = 0;
}

}  // namespace
