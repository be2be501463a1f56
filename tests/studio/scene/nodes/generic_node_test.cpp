/*
 * Exercises CGenericNode, a node whose type is just a name and whose contents are a list of fields
 * found by exact name, along with CloneNode, ReplaceNodeInParent and the end names of CRoute.
 * Plain values go in through AppendField or SetOrAddField and come back through typed getters that
 * take a default. Child nodes sit in node fields of the same list, so adding, collecting,
 * replacing, moving and searching children all work on m_Fields. Children made with new are handed
 * to their parent; a node on the stack may only go into a field marked as not owning.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "test_nodes.h"

namespace {

// Counts change notifications that reach a node.
class CCountingNode : public CGenericNode {
 public:
  using CGenericNode::CGenericNode;
  // A call with 0 is passed on but not counted, so the counter holds reported changes only. The
  // base call must stay, or the node would no longer be marked as a plain CGenericNode is.
  void SetModified(int changed) override {
    if (changed) ++notifications;
    CGenericNode::SetModified(changed);
  }
  int notifications = 0;
};

TEST(GenericNode, TextReadsEmptyUntilSetCanBeEmptiedAndIsCopied) {
  CGenericNode script("Script");
  // Emptying a text that was never set must still read as "" and not as null, which EXPECT_STREQ
  // tells apart.
  script.SetText("");
  EXPECT_STREQ(script.GetText(), "");
  script.SetText("ecmascript: function f() {}");
  std::unique_ptr<CNode__> copy(CloneNode(&script, nullptr, 0));
  EXPECT_STREQ(static_cast<CGenericNode*>(copy.get())->GetText(), "ecmascript: function f() {}");
  script.SetText("");
  EXPECT_STREQ(script.GetText(), "");
}

TEST(GenericNode, ProtoKindsByExactName) {
  struct Case {
    const char* name;
    int kind;
  };
  // Matching is case-sensitive: "field" gives 6 while "Field" gives 0. IsProtoRelatedName must
  // agree with the kind, so a name added to one of the two needs adding to the other.
  const Case cases[] = {{"ProtoDeclare", 1}, {"ProtoInterface", 2}, {"ProtoInstance", 3}, {"ProtoBody", 4},
                        {"Script", 5},       {"field", 6},          {"ExternProtoDeclare", 7},
                        {"fieldValue", 8},   {"Field", 0},          {"Transform", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(CGenericNode(c.name).GetProtoKind(), c.kind) << c.name;
    EXPECT_EQ(IsProtoRelatedName(c.name), c.kind > 0) << c.name;
  }
}

TEST(GenericNode, SetOrAddFieldAppendsOnceAndReportsChanges) {
  CCountingNode node("Sphere");
  EXPECT_EQ(node.SetOrAddField("radius", "2", "SFFloat"), 1);
  EXPECT_EQ(node.notifications, 1);
  CField* radius = node.FindField("radius");
  ASSERT_NE(radius, nullptr);
  EXPECT_EQ(radius->m_nKind, 2);
  EXPECT_EQ(radius->m_nAccessType, 3);
  EXPECT_EQ(node.m_Fields.GetCount(), 1);

  // The same text again returns 0 and sends no notification, so the count stays at 1. A different
  // text returns 1 and raises it to 2.
  EXPECT_EQ(node.SetOrAddField("radius", "2", "SFFloat"), 0);
  EXPECT_EQ(node.notifications, 1);
  EXPECT_EQ(node.SetOrAddField("radius", "3", "SFFloat"), 1);
  EXPECT_EQ(node.notifications, 2);
  EXPECT_EQ(node.GetFloatFieldValue("radius", -1), 3);
  // The wrong case finds no field, so the caller's default of -1 comes back.
  EXPECT_EQ(node.GetFloatFieldValue("Radius", -1), -1);
  EXPECT_EQ(node.GetFieldValueText("radius"), "3");
  EXPECT_EQ(node.GetFieldValueText("missing"), "");
  // Unlike SetOrAddField, SetFieldValue returns 0 for a name the node does not have.
  EXPECT_EQ(node.SetFieldValue("missing", "1"), 0);

  // The argument order differs between the two calls: AppendField takes type, name, value, while
  // SetOrAddField takes name, value, type. All are texts, so swapping them would still compile.
  node.AppendField("SFBool", "solid", "TRUE");
  EXPECT_TRUE(node.GetBoolFieldValue("solid", false));
  EXPECT_FALSE(node.GetBoolFieldValue("radius", false));  // not a bool field
}

TEST(GenericNode, AddChildNodeUsesTheContainerField) {
  CGenericNode shape("Shape");
  auto* geometry = new CTestLeaf(kNodeBox);
  // The container field names the field that receives the node, here a new SFNode field. The later
  // leaf keeps its default and lands in an MFNode field called children.
  geometry->m_strContainerField = "geometry";
  shape.AddChildNode(geometry);
  auto* field = static_cast<CNodeField*>(shape.FindField("geometry"));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->m_nKind, 6);
  EXPECT_STREQ(field->m_strType.GetString(), "SFNode");
  EXPECT_EQ(field->m_pNode, geometry);
  EXPECT_EQ(geometry->GetParent(), &shape);

  auto* child = new CTestLeaf;
  shape.AddChildNode(child);
  ASSERT_NE(shape.FindField("children"), nullptr);
  EXPECT_STREQ(shape.FindField("children")->m_strType.GetString(), "MFNode");
  // A null child is ignored, so the 2 counted below are the geometry node and the one in children.
  shape.AddChildNode(nullptr);

  CObList children;
  EXPECT_EQ(shape.CollectChildren(children, true), 2);

  // A second node for a single-valued field keeps the first one.
  auto* second = new CTestLeaf(kNodeBox);
  second->m_strContainerField = "geometry";
  shape.AddChildNode(second);
  EXPECT_EQ(field->m_pNode, geometry);
  // The second node is not dropped: it gets a further field at the tail with the same name and
  // type, so two fields called geometry stand side by side. The same list passed to
  // CollectChildren again gives 3, not 5, since the result counts this node's children only.
  auto* extra = static_cast<CNodeField*>(shape.m_Fields.GetTail());
  EXPECT_NE(extra, field);
  EXPECT_STREQ(extra->m_strName.GetString(), "geometry");
  EXPECT_STREQ(extra->m_strType.GetString(), "SFNode");
  EXPECT_EQ(extra->m_pNode, second);
  EXPECT_EQ(shape.CollectChildren(children, true), 3);
}

// A copy's field list is made for the source's fields, a list can be made
// for fewer fields than it gets: fields added past the room made keep their
// order, and removing and adding again reuses the list's room.
TEST(GenericNode, FieldListsSizedToTheirFieldsGrowInOrder) {
  for (int count : {0, 1, 3, 12}) {
    CGenericNode source("Material");
    for (int i = 0; i < count; ++i) source.AppendField("SFFloat", CString("f") + CString(std::to_string(i)), "1");
    std::unique_ptr<CNode__> made(CloneNode(&source, nullptr, 0));
    auto* copy = static_cast<CGenericNode*>(made.get());
    copy->m_Fields.SetBlockSize(1);
    copy->AppendField("SFBool", "extra", "TRUE");
    copy->AddChildNode(new CTestLeaf(kNodeBox));
    // RemoveHead only unlinks the field and returns it, so deleting it is left to the caller.
    delete copy->m_Fields.RemoveHead();
    copy->AppendField("SFInt32", "last", "5");
    std::vector<CString> names;
    for (POSITION pos = copy->m_Fields.GetHeadPosition(); pos;)
      names.push_back(static_cast<CField*>(copy->m_Fields.GetNext(pos))->m_strName);
    // The head removed is the first copied field, or "extra" without any.
    std::vector<CString> expected;
    // Starts at 1 because f0 was the head removed. For count 3 the order is f1, f2, extra,
    // children, last; for count 0 it is children, last.
    for (int i = 1; i < count; ++i) expected.push_back(CString("f") + CString(std::to_string(i)));
    if (count > 0) expected.push_back("extra");
    expected.insert(expected.end(), {"children", "last"});
    EXPECT_EQ(names, expected) << count;
    EXPECT_DOUBLE_EQ(copy->GetFloatFieldValue("f1", 0), count > 1 ? 1.0 : 0.0);
  }
}

TEST(GenericNode, RemoveReplaceAndMoveChildren) {
  CGenericNode holder("Group");
  // AppendField picks the field class from the type text, which is what makes both casts valid:
  // MFNode gives an array field, SFNode a single-node field.
  auto* list = static_cast<CNodeArrayField*>(holder.AppendField("MFNode", "children", ""));
  auto* single = static_cast<CNodeField*>(holder.AppendField("SFNode", "proxy", ""));
  CTestLeaf shared;
  // The shared leaf is on the stack and sits in two fields at once, so neither may own it.
  list->m_bNotOwner = 1;
  single->m_bNotOwner = 1;
  list->m_Nodes.Add(&shared);
  single->m_pNode = &shared;

  CTestLeaf replacement;
  // The new node comes first, the old one second. Fields are searched in list order, so children
  // is hit before proxy.
  EXPECT_TRUE(holder.ReplaceChild(&replacement, &shared));
  EXPECT_EQ(list->m_Nodes[0], &replacement);
  EXPECT_EQ(single->m_pNode, &shared);  // only the first occurrence
  EXPECT_EQ(replacement.GetParent(), &holder);
  // Refused because the replacement is null, not because the child is missing: shared is still in
  // proxy, where the next call finds it.
  EXPECT_FALSE(holder.ReplaceChild(nullptr, &shared));

  EXPECT_TRUE(holder.RemoveChildNode(&shared));
  EXPECT_EQ(single->m_pNode, nullptr);
  EXPECT_TRUE(holder.RemoveChildNode(&replacement));
  EXPECT_EQ(list->m_Nodes.GetSize(), 0);
  EXPECT_FALSE(holder.RemoveChildNode(&replacement));

  CGenericNode source("Group"), target("Group");
  source.AddChildNode(new CTestLeaf);
  auto* many = static_cast<CNodeArrayField*>(source.AppendField("MFNode", "more", ""));
  many->m_Nodes.Add(new CTestLeaf);
  many->m_Nodes.Add(new CTestLeaf);
  // One node from children and two from more make 3, so the move covers every node field of the
  // source and not just the first.
  EXPECT_EQ(target.MoveChildNodesFrom(&source), 3);
  CObList moved;
  EXPECT_EQ(source.CollectChildren(moved, true), 0);
  EXPECT_EQ(target.CollectChildren(moved, true), 3);
}

TEST(GenericNode, FindsChildrenByTypeAndFieldValues) {
  CGenericNode instance("ProtoInstance");
  auto* value = new CGenericNode("fieldValue");
  value->AppendField("SFString", "name", "speed");
  value->AppendField("SFFloat", "value", "2");
  instance.AddChildNode(value);
  auto* body = new CGenericNode("ProtoBody");
  auto* deepScript = new CGenericNode("Script");
  body->AddChildNode(deepScript);
  instance.AddChildNode(body);

  CField* out = nullptr;
  // The match is on the text of the name field inside a fieldValue child. The call returns that
  // child and sets the optional out pointer to its value field.
  EXPECT_EQ(instance.FindFieldValue("speed", &out), value);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->m_strName, "value");
  EXPECT_EQ(instance.FindFieldValue("Speed"), nullptr);
  // With false only direct children are looked at, and the Script sits one level down in the
  // ProtoBody.
  EXPECT_EQ(instance.FindChildOfType("Script", false), nullptr);
  EXPECT_EQ(instance.FindChildOfType("Script", true), deepScript);
}

TEST(GenericNode, ReplaceNodeInParentHandlesGroupsAndGenericNodes) {
  CGroup group;
  auto* old = new CTestLeaf;
  group.AddChild(old);
  auto* fresh = new CTestLeaf;
  // The parent is found through the old node, which ends up unlinked but not deleted. That is why
  // a second call fails and the test frees it.
  EXPECT_TRUE(ReplaceNodeInParent(fresh, old));
  EXPECT_EQ(group.m_Children.GetHead(), fresh);
  EXPECT_EQ(old->GetParent(), nullptr);
  EXPECT_FALSE(ReplaceNodeInParent(fresh, old));  // no parent any more
  delete old;
}

TEST(Route, EndNamesPreferTheStoredName) {
  CRoute route;
  EXPECT_EQ(route.GetEndName(false), "");
  CTestLeaf from;
  from.m_strDefName = "Clock";
  route.m_pFromNode = &from;
  EXPECT_EQ(route.GetEndName(false), "Clock");
  route.m_strFromNodeName = "Exported";
  EXPECT_EQ(route.GetEndName(false), "Exported");
  // The argument true selects the receiving end. A stored name is enough there, even without a
  // node.
  route.m_pToNode = nullptr;
  route.m_strToNodeName = "InlineNode";
  EXPECT_EQ(route.GetEndName(true), "InlineNode");
  EXPECT_EQ(route.GetCategory(), 4);
}

}  // namespace
