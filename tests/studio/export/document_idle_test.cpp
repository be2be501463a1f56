// The document's idle work and scene utilities: LOD levels by distance, the
// PROTO refresh of one idle call, the joining of undo sub-steps and the
// repair of generic nodes' node fields.
#include "export_fixture.h"
#include "studio/document/undo_records.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"

namespace {

TEST(LodLevel, TheLevelFollowsTheViewersDistance) {
  CGroup lod;
  lod.m_nSubtype = kGroupLOD;
  for (double range : {0.0, 10.0, 20.0}) {
    auto* level = new CGroup;
    level->m_nSubtype = kGroupLODLevel;
    level->m_dRange = range;
    lod.AddChild(level);
  }
  const double matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  struct Case {
    double distance;
    int level, result;
  };
  // From level 0: 15 gives 1, 5 gives 0 (returned as 0: a change back), 25 gives 2.
  for (const Case& c : {Case{15, 1, 1}, Case{5, 0, 0}, Case{25, 2, 2}, Case{26, 2, 0}}) {
    const double viewer[3] = {0, 0, c.distance};
    EXPECT_EQ(lod.UpdateLodLevel(viewer, matrix), c.result) << c.distance;
    EXPECT_EQ(lod.m_nWhichChoice, c.level) << c.distance;
  }
  CGroup plain;
  const double viewer[3] = {0, 0, 15};
  EXPECT_EQ(plain.UpdateLodLevel(viewer, matrix), 0);
}

// Five runs of sub-steps: the oldest run becomes one step (its text without
// the indentation), and the undo position moves onto it. Changing the
// current node joins them the same way.
TEST_F(ExportTest, UndoSubStepsOfTheOldestRunAreJoined) {
  auto addStep = [&](const char* text, int node) {
    auto* step = new CUndoRecord(&doc_.m_pPanels, 0, 0, 1);
    step->m_Before.m_strText = text;
    step->m_Before.m_nA = node;
    return doc_.m_pUndoList->AddTailStep(step);
  };
  auto texts = [&] {
    std::vector<std::string> lines;
    for (POSITION pos = doc_.m_pUndoList->GetHeadPosition(); pos;)
      lines.emplace_back(doc_.m_pUndoList->GetNextStep(pos)->m_Before.m_strText.GetString());
    return lines;
  };
  addStep("Create Node: A", 1);
  const POSITION first = addStep("    Edit Node: A", 1);
  addStep("    Edit Node: A", 1);
  doc_.m_posUndo = addStep("    Edit Node: A", 1);
  for (int node = 2; node <= 5; ++node) addStep("    Edit Node: B", node);
  doc_.CompactUndoSubSteps();
  EXPECT_EQ(texts(), (std::vector<std::string>{"Create Node: A", "Edit Node: A", "    Edit Node: B", "    Edit Node: B",
                                               "    Edit Node: B", "    Edit Node: B"}));
  EXPECT_EQ(doc_.m_posUndo, first);
  // Four runs are left: nothing more is joined.
  doc_.CompactUndoSubSteps();
  EXPECT_EQ(texts().size(), 6u);

  // Once more with five runs, through a change of the current node.
  addStep("    Edit Node: B", 2);
  addStep("    Edit Node: C", 6);
  doc_.m_posUndo = doc_.m_pUndoList->GetTailPosition();
  double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  auto* group = new CGroup(identity, nullptr, nullptr);
  new CGroup(identity, Ground(), group);
  ASSERT_NE(doc_.SetCurrentNode(group), group);
  ASSERT_NE(doc_.m_pCurrentNode, nullptr);
  EXPECT_EQ(texts()[2], "Edit Node: B");
}

TEST_F(ExportTest, IdleWorkRefreshesTheInstancesOfAQueuedProtoOnce) {
  auto* instance = new CGenericNode("ProtoInstance");
  instance->AppendField("SFString", "name", "Lamp");
  Ground()->AddChild(instance);
  auto* other = new CGenericNode("ProtoInstance");
  other->AppendField("SFString", "name", "Door");
  Ground()->AddChild(other);
  instance->m_bProtoChanged = other->m_bProtoChanged = 0;
  TestApp().RegisterProtoName("Lamp");
  TestApp().RegisterProtoName("Lamp");
  EXPECT_EQ(doc_.DoIdleWork(), 0);
  EXPECT_TRUE(TestApp().m_protoNames.IsEmpty());
  EXPECT_EQ(instance->m_bProtoChanged, 1);
  EXPECT_EQ(other->m_bProtoChanged, 0);
  // Nothing queued: nothing refreshed.
  instance->m_bProtoChanged = 0;
  doc_.DoIdleWork();
  EXPECT_EQ(instance->m_bProtoChanged, 0);
}

TEST(GenericNodeFields, NodesMoveToTheFieldKindTheCatalogueGives) {
  TestApp();
  // Shape's appearance holds one node; Group's children many.
  CGenericNode shape("Shape");
  auto* list = new CNodeArrayField("MFNode", "appearance");
  auto* first = new CGenericNode("Appearance");
  list->m_Nodes.Add(first);
  list->m_Nodes.Add(new CGenericNode("Appearance"));
  shape.m_Fields.AddTail(list);
  CGenericNode group("Group");
  auto* single = new CNodeField("SFNode", "children");
  auto* child = new CGenericNode("Shape");
  single->m_pNode = child;
  group.m_Fields.AddTail(single);

  CString messages;
  shape.DropMismatchedNodeFields(&messages);
  group.DropMismatchedNodeFields(&messages);
  auto* appearance = dynamic_cast<CNodeField*>(shape.m_Fields.GetHead());
  ASSERT_TRUE(appearance);
  EXPECT_EQ(appearance->m_pNode, first);
  EXPECT_EQ(std::string(appearance->m_strName.GetString()), "appearance");
  EXPECT_FALSE(messages.IsEmpty());
  auto* children = dynamic_cast<CNodeArrayField*>(group.m_Fields.GetHead());
  ASSERT_TRUE(children);
  ASSERT_EQ(children->m_Nodes.GetSize(), 1);
  EXPECT_EQ(children->m_Nodes[0], child);
}

}  // namespace
