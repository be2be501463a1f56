// The undo fixture with a property sheet that can be made to exist and the
// selection services reset around each test.
#pragma once

#include "studio/document/selection_services.h"
#include "studio/document/tool_mode.h"
#include "tests/studio/document/undo/undo_test_support.h"

class SheetPanels : public FakePanels {
 public:
  bool HasPropertySheet() override { return sheet; }
  int SheetActivePageCode() override { return pageCode; }
  bool sheet = false;
  int pageCode = 0;
};

class SelectionTest : public UndoDocTest {
 protected:
  void SetUp() override {
    UndoDocTest::SetUp();
    doc_.m_pPanels = &sheet_;
    GetSelectionServices() = SelectionServices();
    ToolMode = StickyToolMode = g_nSimulationState = 0;
  }
  void TearDown() override {
    GetSelectionServices() = SelectionServices();
    ToolMode = StickyToolMode = g_nSimulationState = 0;
    UndoDocTest::TearDown();
  }
  std::vector<std::string> Lines() const { return sheet_.Lines(); }
  // The world position of the node's origin.
  static void WorldOrigin(CNode__* node, double* out) {
    double m[12];
    GetNodeWorldMatrixForTest(node, m);
    for (int i = 0; i < 3; ++i) out[i] = m[9 + i];
  }
  static void Move(CNode__* node, double x, double y, double z) {
    const double t[3] = {x, y, z};
    node->FindTransform()->SetNodeTransform(t, nullptr, nullptr, nullptr, 1, 1);
  }

  SheetPanels sheet_;
};
