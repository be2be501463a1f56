// The import fix-up of animation nodes and generic nodes' fields, and the
// mapping of references into a node that a replacement takes the place of.
#include "tests/studio/document/undo/undo_test_support.h"

#include <cmath>

#include "studio/import/text_cursor.h"
#include "studio/scene/appearance.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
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

// A USE of a Transform stands for what the Transform carries, placed by
// both; one of a Transform that carries nothing cannot be resolved.
TEST_F(ImportFixUpTest, AUseOfATransformBecomesAReferenceToWhatItCarries) {
  CShape* box = AddBox(Ground(), "Box1", 1);
  CGroup* used = box->GetParent()->AsGroup();
  const double turn[4] = {0, 0, 1, 1.5707963267948966};
  used->SetNodeTransform(nullptr, turn, nullptr, nullptr, 1, 1);
  auto* carrier = new CGroup;
  carrier->m_nSubtype = kGroupTransform;
  const double up[3] = {0, 2, 0};
  carrier->SetNodeTransform(up, nullptr, nullptr, nullptr, 1, 1);
  Ground()->AddChild(carrier);
  auto* reference = new CRef(used);
  carrier->AddChild(reference);
  carrier->m_pLinkedNode = reference;
  doc_.FixImportedNode(reference);
  EXPECT_EQ(reference->m_pTarget, box);
  // The used Transform's place (x 1, turned) applied first, then the carrier's.
  EXPECT_NEAR(carrier->m_Translation[0], 1, 1e-9);
  EXPECT_NEAR(carrier->m_Translation[1], 2, 1e-9);
  EXPECT_NEAR(std::fabs(carrier->m_Rotation[2] * carrier->m_Rotation[3]), turn[3], 1e-9);

  auto* empty = new CGroup;
  empty->m_nSubtype = kGroupTransform;
  Ground()->AddChild(empty);
  auto* other = new CGroup;
  other->m_nSubtype = kGroupTransform;
  Ground()->AddChild(other);
  auto* unresolved = new CRef(empty);
  other->AddChild(unresolved);
  other->m_pLinkedNode = unresolved;
  try {
    doc_.FixImportedNode(unresolved);
    ADD_FAILURE() << "no error";
  } catch (CImportError& error) {
    EXPECT_STREQ(error.m_strMessage.GetString(), "Error in USE resolution");
  }
}

// A PROTO body's Transform keeps its place bindings in step with the
// instance's transform; its other bindings, and those outside a body, not.
TEST_F(ImportFixUpTest, AProtoBodysTransformBindingsFollowTheInstance) {
  CGenericNode body("ProtoBody");
  auto* transform = new CGroup;
  transform->m_nSubtype = kGroupTransform;
  transform->SetParent(&body);
  CIsConnect* moved = transform->AddIsConnection("translation", "where");
  CIsConnect* other = transform->AddIsConnection("bboxSize", "size");
  doc_.FixImportedNode(transform);
  EXPECT_EQ(moved->m_nTransformSync, 1);
  EXPECT_EQ(other->m_nTransformSync, 0);
  CGroup loose;
  loose.m_nSubtype = kGroupTransform;
  CIsConnect* outside = loose.AddIsConnection("rotation", "turn");
  doc_.FixImportedNode(&loose);
  EXPECT_EQ(outside->m_nTransformSync, 0);
  transform->SetParent(nullptr);
  delete transform;
}

// The children of a humanoid's inner group that hold Viewpoints are
// gathered in one new group, in their order; a single one stays.
TEST_F(ImportFixUpTest, AHumanoidsViewpointsAreGatheredInOneGroup) {
  double identity[12];
  SetIdentityMatrix(identity);
  auto* humanoid = new CHAnimHumanoid(identity, Ground(), new CGroup(identity, nullptr, nullptr));
  CGroup* inner = humanoid->GetLinkedNode()->AsGroup();
  ASSERT_NE(inner, nullptr);
  auto holder = [&](bool withViewpoint) {
    auto* group = new CGroup;
    inner->AddChild(group);
    if (withViewpoint) group->AddChild(new CViewPoint);
    return group;
  };
  CGroup* first = holder(true);
  CGroup* plain = holder(false);
  CGroup* second = holder(true);
  doc_.HumanoidStep(humanoid);
  ASSERT_EQ(inner->m_Children.GetCount(), 2);
  EXPECT_EQ(inner->m_Children.GetHead(), plain);
  auto* carrier = static_cast<CNode__*>(inner->m_Children.GetTail())->AsGroup();
  ASSERT_TRUE(carrier && carrier->IsTransformGroup());
  CGroup* gathered = carrier->GetLinkedNode()->AsGroup();
  ASSERT_NE(gathered, nullptr);
  ASSERT_EQ(gathered->m_Children.GetCount(), 2);
  EXPECT_EQ(gathered->m_Children.GetHead(), first);
  EXPECT_EQ(gathered->m_Children.GetTail(), second);
  EXPECT_EQ(first->GetParent(), gathered);
  // Once gathered, a second pass finds one holder and leaves it.
  doc_.HumanoidStep(humanoid);
  EXPECT_EQ(inner->m_Children.GetCount(), 2);
}

}  // namespace
