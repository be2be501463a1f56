// The document's finders over the walker: by kind, generic nodes by type,
// name and field, PROTO definitions, and the generic node's deep search.
#include <gtest/gtest.h>

#include "studio/document/vrml_doc.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"

namespace {

// The name goes into an ordinary "name" field and not into m_strDefName, since the finders under
// test compare that field. Without a name the node has no such field at all.
CGenericNode* Generic(const char* type, const char* name = nullptr) {
  auto* node = new CGenericNode(type);
  if (name) node->SetOrAddField("name", name, "SFString");
  return node;
}

// root > { group > Viewpoint A, ProtoDeclare "Spin" { ProtoInterface { field
// speed, field other }, ProtoBody { Transform > Script } }, ExternProtoDeclare
// "Ext" { ProtoInterface }, ProtoInstance "Spin", Viewpoint B }.
struct FinderScene {
  CVrmlDoc doc;
  CViewPoint* first = new CViewPoint;
  CViewPoint* second = new CViewPoint;
  CGenericNode* declaration = Generic("ProtoDeclare", "Spin");
  CGenericNode* interface = Generic("ProtoInterface");
  CGenericNode* speed = Generic("field", "speed");
  CGenericNode* other = Generic("field", "other");
  CGenericNode* body = Generic("ProtoBody");
  CGroup* transform = new CGroup;
  CGenericNode* script = Generic("Script");
  CGenericNode* external = Generic("ExternProtoDeclare", "Ext");
  CGenericNode* externalInterface = Generic("ProtoInterface");
  CGenericNode* instance = Generic("ProtoInstance", "Spin");
  // The order of the calls fixes the walk order on which the expectations rest: first comes before
  // second, speed before other, and the declaration before the instance that shares its name.
  FinderScene() {
    doc.m_pRootGroup = new CGroup;
    auto* group = new CGroup;
    doc.m_pRootGroup->AddChild(group);
    group->AddChild(first);
    doc.m_pRootGroup->AddChild(declaration);
    declaration->AddChildNode(interface);
    interface->AddChildNode(speed);
    interface->AddChildNode(other);
    declaration->AddChildNode(body);
    transform->m_nSubtype = kGroupTransform;
    body->AddChildNode(transform);
    transform->AddChild(script);
    doc.m_pRootGroup->AddChild(external);
    external->AddChildNode(externalInterface);
    doc.m_pRootGroup->AddChild(instance);
    doc.m_pRootGroup->AddChild(second);
  }
};

// A null start searches the whole scene, and a given start node is itself a candidate. The search
// stays below its start: from the declaration nothing is found, although second follows it in the
// walk.
TEST(SceneFinders, FirstNodeOfKindInWalkOrder) {
  FinderScene s;
  EXPECT_EQ(s.doc.FindFirstNodeOfKind(nullptr, kNodeViewPoint), s.first);
  EXPECT_EQ(s.doc.FindFirstNodeOfKind(s.second, kNodeViewPoint), s.second);
  EXPECT_EQ(s.doc.FindFirstNodeOfKind(s.declaration, kNodeViewPoint), nullptr);
  EXPECT_EQ(s.doc.FindFirstNodeOfKind(nullptr, kNodeFog), nullptr);
}

TEST(SceneFinders, GenericNodesByTypeEverywhereOrBelow) {
  FinderScene s;
  CObList list;
  // The return value is the first match, while the list receives all of them in walk order.
  EXPECT_EQ(s.doc.FindGenericNodes("field", list), s.speed);
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetTail(), s.other);
  // A search without a match returns null and leaves the list as it was. Lists are added to and
  // not cleared, so a caller who reuses one must empty it first.
  EXPECT_EQ(s.doc.FindGenericNodes("Field", list), nullptr);  // exact names
  EXPECT_EQ(list.GetCount(), 2);

  CObList below;
  // The last argument chooses between direct children and the whole subtree. The fields are
  // grandchildren of the declaration, held by its interface, so the shallow search misses them
  // here and finds them one level lower.
  EXPECT_EQ(FindGenericNodesBelow(s.declaration, "field", below, false), nullptr);  // not held directly
  EXPECT_EQ(FindGenericNodesBelow(s.interface, "field", below, false), s.speed);
  EXPECT_EQ(below.GetCount(), 2);
  below.RemoveAll();
  EXPECT_EQ(FindGenericNodesBelow(s.declaration, "Script", below, true), s.script);
  EXPECT_EQ(below.GetCount(), 1);
}

TEST(SceneFinders, NamedFieldsAlsoAnswerToTheirEventNames) {
  FinderScene s;
  struct Case {
    const char* type;
    const char* name;
    bool deep;
    CNode__* start;
    CGenericNode* expected;
  };
  // A field called speed also answers to set_speed and speed_changed. The rule is limited to
  // fields, so set_Spin does not find the ProtoDeclare, and a mere beginning such as "sp" is no
  // match. The rows with a start node show that a shallow search needs the direct parent, and that
  // a deep one does not leave the start's subtree.
  const Case cases[] = {
      {"field", "speed", true, nullptr, s.speed},          {"field", "set_speed", true, nullptr, s.speed},
      {"field", "speed_changed", true, nullptr, s.speed},  {"field", "set_speed", false, s.interface, s.speed},
      {"field", "set_speed", false, s.declaration, nullptr}, {"field", "sp", true, nullptr, nullptr},
      {"ProtoDeclare", "Spin", true, nullptr, s.declaration}, {"ProtoDeclare", "set_Spin", true, nullptr, nullptr},
      {"field", "other", true, s.body, nullptr},
  };
  for (const Case& c : cases) {
    // A fresh list for each case keeps the count at 0 or 1, because matches would otherwise add up
    // across cases.
    CObList list;
    EXPECT_EQ(s.doc.FindNamedGenericNodes(c.type, c.name, list, c.start, c.deep), c.expected) << c.type << " " << c.name;
    EXPECT_EQ(list.GetCount(), c.expected ? 1 : 0) << c.name;
  }
}

TEST(SceneFinders, ByFieldValueAndProtoDefinitions) {
  FinderScene s;
  EXPECT_EQ(s.doc.FindGenericNodeByField("name", "ProtoInstance", "Spin"), s.instance);
  // A null type accepts nodes of any type, so the declaration, which the walk reaches before the
  // instance, is the answer for the shared name.
  EXPECT_EQ(s.doc.FindGenericNodeByField("name", nullptr, "Spin"), s.declaration);
  EXPECT_EQ(s.doc.FindGenericNodeByField("name", "ProtoInstance", "Nope"), nullptr);

  CGenericNode* body = nullptr;
  // The instance's name leads to the declaration. Its interface is returned and its body is
  // written through the second argument.
  EXPECT_EQ(s.doc.FindProtoDefinition(s.instance, &body), s.interface);
  EXPECT_EQ(body, s.body);
  CGenericNode* external = Generic("ProtoInstance", "Ext");
  // Starts from a non-null body to prove that the call overwrites it: an external declaration has
  // an interface but no body, and a stale pointer must not survive.
  body = s.body;
  EXPECT_EQ(s.doc.FindProtoDefinition(external, &body), s.externalInterface);
  EXPECT_EQ(body, nullptr);
  // An instance without a name field matches no declaration, and a null body argument is accepted.
  CGenericNode unnamed("ProtoInstance");
  EXPECT_EQ(s.doc.FindProtoDefinition(&unnamed, nullptr), nullptr);
  // This instance never joined the scene, so the test has to delete it.
  delete external;
}

TEST(SceneFinders, DeepChildSearchGoesThroughGroups) {
  FinderScene s;
  EXPECT_EQ(s.declaration->FindChildOfType("Script", false), nullptr);
  // The script sits below ProtoBody inside a plain group, so the deep search has to pass from
  // generic nodes into a group's children and back to a generic node.
  EXPECT_EQ(s.declaration->FindChildOfType("Script", true), s.script);
  EXPECT_EQ(s.body->FindChildOfType("Script", true), s.script);
  EXPECT_EQ(s.declaration->FindChildOfType("ProtoBody", false), s.body);
  // The node itself is no candidate.
  EXPECT_EQ(s.script->FindChildOfType("Script", true), nullptr);
}

}  // namespace
