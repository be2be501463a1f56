/*
 * Checks how a change travels from a node up through its parents, and how the basic node setters
 * repair, compare and report values. SetModified starts the climb: a texture enters its appearance
 * in the application's changed table, a material stops at itself, and a node inside a prototype
 * body marks that body and registers the declaration's name. The table and the list of names
 * belong to one shared application object, so tests clear them before relying on their contents.
 * InvalidateOwningShape and the name and link setters are checked on their own, including null and
 * repeated input.
 */
#include <gtest/gtest.h>

#include "change_fixtures.h"
#include "studio/scene/appearance.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/scene_services.h"

namespace {

// root > Transform carrier > Shape > Appearance > {Material, ImageTexture};
// Shape > Box.
struct ShapeScene {
  CGroup root;
  CLeafNode* shape = new CLeafNode(kNodeShape);
  CGroup* carrier = new CGroup(kIdentity, &root, shape);
  // These leaves are tied in by parent pointers alone, which is all that an upward climb needs.
  CLeafNode appearance{kNodeAppearance};
  CLeafNode material{kNodeMaterial};
  CLeafNode texture{kNodeImageTexture};
  CLeafNode box{kNodeBox};
  ShapeScene() {
    appearance.SetParent(shape);
    material.SetParent(&appearance);
    texture.SetParent(&appearance);
    box.SetParent(shape);
    // Linking nodes may itself set marks, so they are cleared last and a mark seen in a test comes
    // from that test's own call.
    for (CNode__* n : {static_cast<CNode__*>(&root), static_cast<CNode__*>(carrier), static_cast<CNode__*>(shape),
                       static_cast<CNode__*>(&appearance), static_cast<CNode__*>(&material),
                       static_cast<CNode__*>(&texture), static_cast<CNode__*>(&box)})
      n->m_bModified = 0;
    TestApp().m_bAppearanceChanged = 0;
    TestApp().m_changedAppearances.RemoveAll();
  }
};

bool InAppearanceTable(CNode__* node) {
  // Starts at 1 so that the final comparison passes only if the lookup really wrote a 0. The node
  // is used just as a key and is not dereferenced, so a deleted node can be asked about too.
  WORD value = 1;
  return TestApp().m_changedAppearances.Lookup(node, value) && value == 0;
}

TEST(ChangeNotification, TextureChangeEntersItsAppearanceAndClimbsToTheCarrier) {
  ShapeScene s;
  s.texture.SetModified(1);
  EXPECT_EQ(TestApp().m_bAppearanceChanged, 1);
  EXPECT_TRUE(InAppearanceTable(&s.appearance));
  EXPECT_EQ(s.shape->m_bModified, 1);  // the carrier marks the node it carries
  // The climb ends at the carrier, which marks neither itself nor the root above it.
  EXPECT_EQ(s.carrier->m_bModified, 0);
  EXPECT_EQ(s.root.m_bModified, 0);
}

TEST(ChangeNotification, ADeletedAppearanceLeavesTheChangedTable) {
  auto* appearance = new CAppearance;
  auto* texture = static_cast<CNode__*>(appearance->m_Textures.GetHead());
  texture->SetModified(1);
  ASSERT_TRUE(InAppearanceTable(appearance));
  CAppearance kept;
  // A second entry shows that deleting one appearance takes out its own entry and does not empty
  // the table.
  TestApp().MarkAppearanceChanged(&kept);
  // The table holds raw pointers, so the destructor has to remove its entry or a dangling one
  // would stay behind.
  delete appearance;
  EXPECT_FALSE(InAppearanceTable(appearance));
  EXPECT_TRUE(InAppearanceTable(&kept));
  TestApp().m_changedAppearances.RemoveAll();
}

TEST(ChangeNotification, MaterialChangeMarksOnlyTheMaterial) {
  ShapeScene s;
  // The material has the same parent as the texture in the first test, so the different outcome
  // comes from its kind, not from its place in the tree.
  s.material.SetModified(1);
  EXPECT_EQ(s.material.m_bModified, 1);
  EXPECT_EQ(s.appearance.m_bModified, 0);
  EXPECT_EQ(s.shape->m_bModified, 0);
  EXPECT_EQ(TestApp().m_bAppearanceChanged, 0);
}

TEST(ChangeNotification, GeometryChangeEntersNoAppearanceAndZeroDoesNothing) {
  ShapeScene s;
  s.box.SetModified(0);
  EXPECT_EQ(s.shape->m_bModified, 0);
  s.box.SetModified(1);
  EXPECT_EQ(s.shape->m_bModified, 1);
  EXPECT_EQ(TestApp().m_changedAppearances.GetCount(), 0);
}

TEST(ChangeNotification, ChangeInsideAProtoBodyMarksTheBodyAndRegistersTheName) {
  TestApp().m_protoNames.RemoveAll();
  CGenericNode declaration("ProtoDeclare");
  // The name to be registered is read from this field, not from the node's DEF name.
  declaration.AppendField("SFString", "name", "Lamp");
  auto* body = new CGenericNode("ProtoBody");
  declaration.AddChildNode(body);
  auto* inBody = new CLeafNode(kNodeSensor);
  body->AddChildNode(inBody);
  // The climb starts at the sensor, marks the enclosing body and goes on to the declaration for
  // its name.
  inBody->SetModified(1);
  EXPECT_EQ(body->m_bProtoChanged, 1);
  // The lookup needs somewhere to put the value, but only the presence of the key matters.
  void* ignored = nullptr;
  EXPECT_TRUE(TestApp().m_protoNames.Lookup("Lamp", ignored));

  // A declaration without a name registers nothing.
  TestApp().m_protoNames.RemoveAll();
  CGenericNode unnamed("ProtoDeclare");
  auto* body2 = new CGenericNode("ProtoBody");
  unnamed.AddChildNode(body2);
  auto* inBody2 = new CLeafNode(kNodeSensor);
  body2->AddChildNode(inBody2);
  inBody2->SetModified(1);
  EXPECT_EQ(body2->m_bProtoChanged, 1);
  EXPECT_EQ(TestApp().m_protoNames.GetCount(), 0);
}

TEST(ChangeNotification, ProtoInstanceMarksItselfOtherStartingGenericsOnlyWithIncludeSelf) {
  CGenericNode instance("ProtoInstance");
  // False leaves the starting node out, yet a prototype instance marks itself all the same.
  instance.MarkEnclosingProtosChanged(false);
  EXPECT_EQ(instance.m_bProtoChanged, 1);

  TestApp().m_protoNames.RemoveAll();
  CGenericNode declaration("ProtoDeclare");
  declaration.AppendField("SFString", "name", "P");
  auto* body = new CGenericNode("ProtoBody");
  declaration.AddChildNode(body);
  // A declaration, unlike an instance, is skipped as the starting node, so its body stays
  // unmarked. With true it counts, and the mark goes down to the body.
  declaration.MarkEnclosingProtosChanged(false);
  EXPECT_EQ(body->m_bProtoChanged, 0);
  declaration.MarkEnclosingProtosChanged(true);
  EXPECT_EQ(body->m_bProtoChanged, 1);
}

TEST(InvalidateOwningShape, MarksTheShapeAboveOrTheOneACarrierHolds) {
  ShapeScene s;
  EXPECT_EQ(CNode__::InvalidateOwningShape(&s.box, 1), 1);
  EXPECT_EQ(s.shape->m_nRebuildMarks, 1);
  // A zero second argument does nothing and answers 0. A null node answers 1 although no shape is
  // marked, so an answer of 1 does not prove that a shape was found.
  EXPECT_EQ(CNode__::InvalidateOwningShape(&s.box, 0), 0);
  EXPECT_EQ(CNode__::InvalidateOwningShape(nullptr, 1), 1);
  EXPECT_EQ(s.shape->m_nRebuildMarks, 1);
  // Through a grouping node: its linked node is the Shape.
  EXPECT_EQ(CNode__::InvalidateOwningShape(s.carrier, 1), 1);
  // The marks are counted, not just set: the second successful call raises 1 to 2.
  EXPECT_EQ(s.shape->m_nRebuildMarks, 2);
  // No Shape or group above.
  CLeafNode loose(kNodeSphere);
  EXPECT_EQ(CNode__::InvalidateOwningShape(&loose, 1), 0);
}

TEST(NodeSetters, DefNameIsMadeValidAndComparedAsText) {
  CLeafNode node(kNodeSensor);
  // The space becomes an underscore and the leading digit gets an A in front, giving A1_box.
  EXPECT_EQ(node.SetDefName("1 box"), 1);
  EXPECT_STREQ(node.m_strDefName.GetString(), "A1_box");
  // The comparison uses the repaired name, so passing the same faulty text again is no change.
  EXPECT_EQ(node.SetDefName("1 box"), 0);
  EXPECT_EQ(node.SetDefNameText(nullptr), 0);
  EXPECT_STREQ(node.m_strDefName.GetString(), "A1_box");
  EXPECT_EQ(node.SetDefNameText("hello-world"), 1);
  EXPECT_STREQ(node.m_strDefName.GetString(), "hello-world");
  // The accented letter takes two bytes in UTF-8 and each is replaced, hence two underscores.
  CString accented("caf\xc3\xa9");
  EXPECT_TRUE(MakeValidDefName(accented));
  EXPECT_STREQ(accented.GetString(), "caf__");
  // An empty name counts as valid and stays empty; it is not given an A.
  CString empty;
  EXPECT_FALSE(MakeValidDefName(empty));
  // Valid names are left alone; a fault anywhere, the first letter included,
  // gives the repaired name.
  const struct {
    const char* name;
    bool changed;
    const char* result;
  } cases[] = {{"Shape_12-b", false, "Shape_12-b"}, {"x", false, "x"},     {"12box", true, "A12box"},
               {"_hidden", true, "A_hidden"},       {"a.b", true, "a_b"}, {"-", true, "A-"},
               {"ok name", true, "ok_name"}};
  // The first character must be a letter. Another one is kept behind an A if it is allowed later
  // in a name, so a lone hyphen becomes A- and not A_.
  for (const auto& c : cases) {
    CString name(c.name);
    EXPECT_EQ(MakeValidDefName(name), c.changed) << c.name;
    EXPECT_STREQ(name.GetString(), c.result) << c.name;
  }
}

TEST(NodeSetters, FlagsContainerFieldAndLinks) {
  CLeafNode node(kNodeSensor);
  EXPECT_EQ(node.SetHidden(1), 1);
  EXPECT_EQ(node.m_nFlags & kNodeFlagHidden, kNodeFlagHidden);
  EXPECT_EQ(node.SetHidden(5), 0);  // any non-zero value is "on"
  EXPECT_EQ(node.SetWireframe(1), 1);
  // Clearing one flag must leave the other bits alone; the next line finds only the wireframe bit.
  EXPECT_EQ(node.SetHidden(0), 1);
  EXPECT_EQ(node.m_nFlags, kNodeFlagWireframe);
  EXPECT_EQ(node.SetContainerField("children"), 1);
  EXPECT_EQ(node.SetContainerField("children"), 0);

  // A nameless link target is named by the installed document service.
  CLeafNode target(kNodeViewPoint);
  EXPECT_EQ(node.SetUseTarget(&target), 1);  // no service installed: no name
  EXPECT_TRUE(target.m_strDefName.IsEmpty());
  // The hook is global, so it is set back to null at the end; otherwise later tests would have
  // their nodes named by it.
  g_pfnAssignDefaultName = [](CNode__* n) { n->m_strDefName = "Viewpoint1"; };
  CRoute route;
  EXPECT_EQ(route.SetToNode(&target), 1);
  EXPECT_STREQ(target.m_strDefName.GetString(), "Viewpoint1");
  EXPECT_EQ(route.SetToNode(&target), 0);
  // The route has no source node yet, so setting null changes nothing.
  EXPECT_EQ(route.SetFromNode(nullptr), 0);
  g_pfnAssignDefaultName = nullptr;

  CRef ref;
  EXPECT_EQ(ref.SetReference(&target), 0);  // always 0, but stored
  EXPECT_EQ(ref.m_pTarget, &target);
  // Null is ignored here and does not clear the reference, so the old target stays.
  ref.SetReference(nullptr);
  EXPECT_EQ(ref.m_pTarget, &target);
}

}  // namespace
