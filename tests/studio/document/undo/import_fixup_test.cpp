// The import fix-up of animation nodes and generic nodes' fields, and the
// mapping of references into a node that a replacement takes the place of.
#include "tests/studio/document/undo/undo_test_support.h"

#include "studio/scene/appearance.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/sensors_animation.h"

namespace {

class ImportFixUpTest : public UndoDocTest {};

TEST_F(ImportFixUpTest, AnimationsNameWhatTheirTransformsCarry) {
  CShape* box = AddBox(Ground(), "Box1");
  CGroup* carrier = box->GetParent()->AsGroup();
  ASSERT_TRUE(carrier && carrier->IsTransformGroup());
  auto* empty = new CGroup;
  empty->m_nSubtype = kGroupTransform;
  Ground()->AddChild(empty);
  CTProc animation;
  for (CNode__* node : {static_cast<CNode__*>(carrier), static_cast<CNode__*>(empty), static_cast<CNode__*>(box)}) {
    auto* record = new CNodeKeyData;
    record->m_pNode = node;
    animation.m_NodeKeys.AddTail(record);
  }
  animation.AddTrigger(carrier, 0, 0);
  animation.AddTrigger(empty, 0, 0);
  animation.AddTrigger(nullptr, 0, 0);
  doc_.FixImportedNode(&animation);
  // The carrier's record names the Shape, the empty Transform's goes, the
  // Shape's own stays.
  ASSERT_EQ(animation.m_NodeKeys.GetCount(), 2);
  EXPECT_EQ(static_cast<CNodeKeyData*>(animation.m_NodeKeys.GetHead())->m_pNode, box);
  EXPECT_EQ(static_cast<CNodeKeyData*>(animation.m_NodeKeys.GetTail())->m_pNode, box);
  ASSERT_EQ(animation.m_Triggers.GetCount(), 1);
  EXPECT_EQ(static_cast<CTrigger*>(animation.m_Triggers.GetHead())->m_pTarget, box);
}

TEST_F(ImportFixUpTest, GenericFieldsAndTheirNodesNameEachOther) {
  struct Case {
    const char* owner;
    const char* fieldName;
    const char* childType;
    const char* containerField;
    const char* field;  // after
    const char* child;  // after
  } cases[] = {
      {"Foo", "", "Bar", "", "children", "children"},
      {"Foo", "", "Bar", "appearance", "appearance", "appearance"},
      {"Foo", "things", "Bar", "", "things", "things"},
      {"Foo", "things", "Bar", "other", "things", "other"},
      {"Foo", "things", "ProtoInstance", "", "things", "things"},
      // The parts of a declaration name neither.
      {"ProtoDeclare", "body", "ProtoBody", "children", "", ""},
      {"field", "value", "Bar", "children", "", ""},
  };
  for (const Case& c : cases) {
    CGenericNode owner(c.owner);
    auto* field = new CNodeArrayField("MFNode", c.fieldName);
    auto* child = new CGenericNode(c.childType);
    child->m_strContainerField = c.containerField;
    child->SetParent(&owner);
    field->m_Nodes.Add(child);
    owner.m_Fields.AddTail(field);
    doc_.FixImportedNode(&owner);
    EXPECT_STREQ(field->m_strName.GetString(), c.field) << c.owner << " " << c.fieldName << " " << c.containerField;
    EXPECT_STREQ(child->m_strContainerField.GetString(), c.child) << c.owner << " " << c.fieldName << " "
                                                                  << c.containerField;
  }
}

TEST_F(ImportFixUpTest, ReferencesIntoAReplacedNodeFindThePartOfTheSameSort) {
  CShape* old = AddBox(Ground(), "Old");
  CShape* replacement = AddBox(Ground(), "New");
  ASSERT_NE(old->m_pAppearance, nullptr);
  ASSERT_NE(replacement->m_pAppearance, nullptr);
  EXPECT_EQ(MapIntoReplacement(old->m_pAppearance, replacement), replacement->m_pAppearance);
  EXPECT_EQ(MapIntoReplacement(old->m_pGeometry, replacement), replacement->m_pGeometry);
  EXPECT_EQ(MapIntoReplacement(old, replacement), replacement);
  EXPECT_EQ(MapIntoReplacement(nullptr, replacement), nullptr);
  EXPECT_EQ(MapIntoReplacement(old, nullptr), nullptr);
  // A node of a sort the replacement lacks ends on the replacement.
  CTProc loose;
  EXPECT_EQ(MapIntoReplacement(&loose, replacement), replacement);
}

}  // namespace
