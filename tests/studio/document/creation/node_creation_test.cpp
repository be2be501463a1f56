// The creation operations: placement in a Transform of its own, names and
// counters, quiet creation, references and their refusal, pastes, Switch
// choices, and the unique-name passes.
#include <set>
#include <string>
#include <vector>

#include "creation_test_support.h"
#include "studio/document/node_places.h"
#include "studio/document/undo_records.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/appearance.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"

namespace {

using NodeCreationTest = CreationTest;

// The creation calls return the carrier Transform, and the node they made hangs from it as its
// linked node. The result is null both for a null carrier and for a linked node that is not a
// shape, so callers assert on it before use.
CShape* ShapeOf(CGroup* carrier) { return carrier ? dynamic_cast<CShape*>(carrier->GetLinkedNode()) : nullptr; }

TEST_F(NodeCreationTest, BoxesStandAtTheClickInTheWorkingGroupsFrameWithNumberedNames) {
  // The working group stands in a Transform moved by (10, 0, 0).
  CGroup* carrier = nullptr;
  const double at[3] = {10, 0, 0};
  CGroup* working = NewCarrierWithGroup(Ground(), at, &carrier);
  // Clicks are given in world coordinates, while the new Transform stores its place in the frame
  // of this group. The click at (11, 2, 3) less the carrier's (10, 0, 0) must therefore come out
  // as (1, 2, 3).
  doc_.m_pWorkingGroup = working;
  const double click[3] = {11, 2, 3};
  CGroup* first = doc_.CreatePrimitiveAt(1, click);
  CGroup* second = doc_.CreatePrimitiveAt(1, click);
  // Both boxes were made at the same click, so they share one translation and differ only in their
  // number.
  for (auto [group, name] : {std::pair{first, "Box1"}, std::pair{second, "Box2"}}) {
    CShape* shape = ShapeOf(group);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(group->GetParent(), working);
    EXPECT_EQ(group->m_nSubtype, kGroupTransform);
    EXPECT_DOUBLE_EQ(group->m_Translation[0], 1);
    EXPECT_DOUBLE_EQ(group->m_Translation[1], 2);
    EXPECT_DOUBLE_EQ(group->m_Translation[2], 3);
    EXPECT_EQ(shape->m_strDefName, name);
    // The geometry gets a name of its own derived from the shape's, so Box1 holds GeoBox1.
    EXPECT_EQ(shape->m_pGeometry->m_strDefName, CString("Geo") + name);
    auto* box = dynamic_cast<CBox*>(shape->m_pGeometry);
    ASSERT_NE(box, nullptr);
    // Only the sum of the three edges is checked; a box of 1 by 1 by 1 gives 3.
    EXPECT_DOUBLE_EQ(box->m_size[0] + box->m_size[1] + box->m_size[2], 3.0);
    EXPECT_EQ(shape->m_pAppearance->m_pMaterial, doc_.m_pCurrentMaterial);
  }
  // The current node is the shape inside the carrier, not the carrier that the call returned.
  EXPECT_EQ(doc_.m_pCurrentNode, ShapeOf(second));
  int creates = 0;
  // The list may hold other records as well, so only those whose text begins with the creation
  // label are counted. GetNext returns the record and moves pos on, and pos turns null after the
  // last one.
  for (POSITION pos = doc_.m_pUndoList->GetHeadPosition(); pos;) {
    CString text = static_cast<CUndoRecord*>(doc_.m_pUndoList->GetNext(pos))->m_Before.m_strText;
    if (text.Find("Create Node: ") == 0) ++creates;
  }
  EXPECT_EQ(creates, 2);
}

TEST_F(NodeCreationTest, UnknownPrimitiveKindsMakeNothing) {
  // A refused kind must return null and also leave nothing behind in the ground group, which the
  // check after the loop shows for all four kinds together.
  for (int kind : {0, 5, 28, 30}) EXPECT_EQ(doc_.CreatePrimitiveAt(kind, nullptr), nullptr) << kind;
  EXPECT_TRUE(Ground()->m_Children.IsEmpty());
}

TEST_F(NodeCreationTest, AQuietCreationNeitherSelectsNorRedraws) {
  // Redraws are compared with this starting value, since setting up the fixture may already have
  // caused some.
  const int redraws = panels_.redraws;
  // The last argument makes the creation quiet. No node becomes current, no redraw is asked for
  // and no undo record is written, yet the node is placed and named as usual.
  CGroup* light = doc_.CreateLight(nullptr, nullptr, true);
  CGroup* viewpoint = doc_.CreateViewpoint(nullptr, nullptr, true);
  ASSERT_NE(light, nullptr);
  ASSERT_NE(viewpoint, nullptr);
  EXPECT_EQ(doc_.m_pCurrentNode, nullptr);
  EXPECT_EQ(panels_.redraws, redraws);
  EXPECT_EQ(doc_.m_pUndoList->GetCount(), 0);
  EXPECT_EQ(light->GetLinkedNode()->m_strDefName, "Light1");
  EXPECT_EQ(viewpoint->GetLinkedNode()->m_strDefName, "Viewpoint1");
  const int quietRedraws = panels_.redraws;
  // The same call without the quiet flag selects and redraws. Its name is Light2 because the quiet
  // light had already used up number 1.
  doc_.CreateLight(nullptr, nullptr, false);
  EXPECT_GT(panels_.redraws, quietRedraws);
  EXPECT_EQ(doc_.m_pCurrentNode->m_strDefName, "Light2");
}

TEST_F(NodeCreationTest, EachKindIsPlacedAndNamedAfterItsType) {
  struct Made {
    CGroup* carrier;
    const char* name;
  };
  // The initialisers run from top to bottom against a fresh document, so each type starts its own
  // numbering at 1. Later checks pick the background and the sweep by position, as entries 5 and
  // 9, so a row added above them shifts those indexes.
  const Made made[] = {
      {doc_.CreateSound(nullptr), "Sound1"},
      {doc_.CreateInline(nullptr), "InLine1"},
      {doc_.CreateFog(nullptr), "Fog1"},
      {doc_.CreateNavigationInfo(nullptr), "NavigationInfo1"},
      {doc_.CreateSensor(nullptr, nullptr, false, 2), "Sensor1"},
      {doc_.CreateBackground(nullptr), "Background1"},
      {doc_.CreateAnimationNode(nullptr, nullptr, false), "TimeSensor1"},
      {doc_.CreateGroup(nullptr, nullptr, false, kGroupCollision), "Collision1"},
      {doc_.CreateExtrusion(2.0, Ground(), nullptr), "Extrusion1"},
      {doc_.CreateSweep(Ground(), nullptr), "SweptSurface1"},
  };
  for (const Made& m : made) {
    ASSERT_NE(m.carrier, nullptr) << m.name;
    EXPECT_EQ(m.carrier->m_nSubtype, kGroupTransform) << m.name;
    // For the extrusion and the sweep the linked node is the shape, so the type name is found on
    // the shape and not on the geometry inside it.
    EXPECT_EQ(m.carrier->GetLinkedNode()->m_strDefName, m.name);
  }
  auto* background = dynamic_cast<CBackG*>(made[5].carrier->GetLinkedNode());
  ASSERT_NE(background, nullptr);
  // A new background starts with exactly one sky colour and one ground colour instead of empty
  // lists.
  EXPECT_EQ(background->m_SkyColors.GetCount(), 1);
  EXPECT_EQ(background->m_GroundColors.GetCount(), 1);
  // The sweep is the geometry of a shape, so it is reached through ShapeOf and not straight from
  // the carrier.
  auto* sweep = dynamic_cast<CSweep*>(ShapeOf(made[9].carrier)->m_pGeometry);
  ASSERT_NE(sweep, nullptr);
  ASSERT_EQ(sweep->GetVertebraCount(), 2);
  // The two vertebrae of a new sweep stand one unit apart along Y. The difference is checked, so
  // the test does not depend on where the first one lies.
  EXPECT_DOUBLE_EQ(sweep->GetVertebra(1)->m_Translation[1] - sweep->GetVertebra(0)->m_Translation[1], 1.0);
}

TEST_F(NodeCreationTest, HAnimJointsAndHumanoidsNameTheirInnerGroup) {
  CGroup* joint = doc_.CreateHAnimNode(1, nullptr);
  // A joint is returned itself and stands directly in the working group, without a separate
  // carrier; its inner group is what becomes current. A site differs, as there the linked node of
  // the returned group is the site.
  ASSERT_NE(joint->AsHAnimJoint(true), nullptr);
  EXPECT_EQ(joint->GetParent(), doc_.m_pWorkingGroup);
  EXPECT_EQ(doc_.m_pCurrentNode, joint->GetLinkedNode());
  CGroup* site = doc_.CreateHAnimNode(3, nullptr);
  EXPECT_NE(site->GetLinkedNode()->AsHAnimSite(true), nullptr);
  // A kind number that stands for no HAnim node gives null, like an unknown primitive kind.
  EXPECT_EQ(doc_.CreateHAnimNode(9, nullptr), nullptr);
}

TEST_F(NodeCreationTest, CountersFollowRenamesAndRecountOnlyCountsDigits) {
  doc_.CreatePrimitiveAt(1, nullptr);
  CShape* second = ShapeOf(doc_.CreatePrimitiveAt(1, nullptr));
  // The name is set directly, behind the counter's back. The counter knows of two boxes until the
  // recount reads the names in the scene and finds 17.
  second->m_strDefName = "Box17";
  auto* plain = new CGroup;
  // Two names that must not count: one has no digits after the type name, the other has a letter
  // after its digit.
  plain->m_strDefName = "Box";
  Ground()->AddChild(plain);
  auto* lettered = new CGroup;
  lettered->m_strDefName = "Box1a";
  Ground()->AddChild(lettered);
  doc_.RecountNameCounters();
  EXPECT_EQ(doc_.m_NameCounters[kNodeBox], 17);
  // The next number is one above the highest found, not the first gap, so Box2 to Box16 stay
  // unused.
  EXPECT_EQ(ShapeOf(doc_.CreatePrimitiveAt(1, nullptr))->m_strDefName, "Box18");
  // "Box" and "Box1a" raise nothing on their own.
  for (POSITION pos = Ground()->m_Children.GetHeadPosition(); pos;) {
    CObject* child = Ground()->m_Children.GetNext(pos);
    if (child != plain && child != lettered) delete child;
  }
  Ground()->m_Children.RemoveAll();
  // RemoveAll empties the list without deleting the objects, so the two surviving groups can be
  // put back.
  Ground()->AddChild(plain);
  Ground()->AddChild(lettered);
  doc_.RecountNameCounters();
  // The recount starts afresh and can lower a counter: with no numbered box left it falls from 18
  // to 0.
  EXPECT_EQ(doc_.m_NameCounters[kNodeBox], 0);
}

TEST(DefNames, UniqueSuffixesCountUpTheLastDigits) {
  struct Case {
    const char* from;
    const char* to;
  };
  // The cases show which digits count. Box19 advances its last two digits to Box20, while Box99
  // and A19 have only their final 9 replaced by 10, giving Box910 and A110. A name without digits
  // gets a 0, and an empty name first needs a letter, hence A0.
  for (Case c : {Case{"Box99", "Box910"}, Case{"A9", "A10"}, Case{"A19", "A110"}, Case{"Box19", "Box20"},
                 Case{"Box1", "Box2"}, Case{"Box", "Box0"}, Case{"", "A0"}}) {
    CString name(c.from);
    AddUniqueSuffix(name, 0);
    EXPECT_EQ(name, c.to) << c.from;
  }
  // At these high attempt numbers a random lower-case letter is appended instead of a number. The
  // letter can't be foretold, so only the length and the range are checked.
  for (int attempt : {5001, 9999}) {
    CString name("Box");
    AddUniqueSuffix(name, attempt);
    ASSERT_EQ(name.GetLength(), 4);
    EXPECT_TRUE(name[3] >= 'a' && name[3] <= 'z') << name.GetString();
  }
}

TEST(DefNames, ValidNamesReplaceBadCharactersAndStartWithALetter) {
  struct Case {
    const char* from;
    const char* to;
    bool changed;
  };
  // The function works on bytes, so the accented letter, two bytes in UTF-8, becomes two
  // underscores. A leading digit is kept and gets an A in front. A hyphen is allowed, and an empty
  // name stays empty and counts as unchanged.
  for (Case c : {Case{"3 cubes", "A3_cubes", true}, Case{"hello-world", "hello-world", false},
                 Case{"caf\xc3\xa9", "caf__", true}, Case{"", "", false}}) {
    CString name(c.from);
    // The return value tells whether the name was altered; the name itself is rewritten in place.
    EXPECT_EQ(MakeValidDefName(name), c.changed) << c.from;
    EXPECT_EQ(name, c.to);
  }
}

TEST_F(NodeCreationTest, APastedSubtreeIsRenamedAndTheSceneKeepsItsNames) {
  CShape* existing = ShapeOf(doc_.CreatePrimitiveAt(1, nullptr));  // Box1
  CShape* other = ShapeOf(doc_.CreatePrimitiveAt(1, nullptr));
  other->m_strDefName = "Box17";
  // Brings the counter to 17 after the direct rename, which the last check of this test builds on.
  doc_.RecountNameCounters();
  // A copy made elsewhere, holding Box1, pasted under the ground group.
  CGroup* carrier = nullptr;
  const double origin[3] = {0, 0, 0};
  CGroup* pasted = NewCarrierWithGroup(Ground(), origin, &carrier);
  pasted->m_strDefName = "Pasted";
  double identity[12];
  SetIdentityMatrix(identity);
  auto* copy = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance(nullptr));
  copy->m_strDefName = "Box1";
  // The constructor hangs the new group under its parent, so no pointer to it is kept here. The
  // copy sits two levels below the carrier, which makes the pass search the whole subtree.
  new CGroup(identity, pasted, copy);
  // The argument names the subtree whose nodes give way. The clash over Box1 is settled by
  // renaming the copy, and the nodes outside keep their names.
  EXPECT_TRUE(doc_.MakeDefNamesUnique(carrier));
  // The new name comes from the suffix sequence, which goes from Box1 to the free Box2. It is not
  // built from the counter, which nevertheless moves on from 17 to 18.
  EXPECT_EQ(copy->m_strDefName, "Box2");
  EXPECT_EQ(existing->m_strDefName, "Box1");
  EXPECT_EQ(other->m_strDefName, "Box17");
  EXPECT_EQ(doc_.m_NameCounters[kNodeBox], 18);
}

TEST_F(NodeCreationTest, AStudioMaterialAndAGenericMaterialMayShareAName) {
  CMaterial* material = static_cast<CMaterial*>(doc_.GetMaterialAt(0));
  auto* generic = new CGenericNode("Material");
  // Both nodes now carry the same name, one as a studio material and one as a generic node of type
  // Material. The pass must not treat this pair as a clash.
  generic->m_strDefName = material->m_strDefName;
  double identity[12];
  SetIdentityMatrix(identity);
  new CGroup(identity, Ground(), generic);
  doc_.MakeDefNamesUnique(nullptr);
  EXPECT_EQ(generic->m_strDefName, material->m_strDefName);
}

TEST_F(NodeCreationTest, TwoHumanoidsGetTheirOwnPrefixesAndTheirJointsFollow) {
  double identity[12];
  SetIdentityMatrix(identity);
  CHAnimJoint* joints[2];
  CHAnimHumanoid* humanoids[2];
  for (int i = 0; i < 2; ++i) {
    humanoids[i] = new CHAnimHumanoid(identity, Ground(), new CGroup(identity, nullptr, nullptr));
    // Both humanoids and both joints start with equal names, so only the prefix can tell the two
    // figures apart.
    humanoids[i]->SetName("Body");
    joints[i] = new CHAnimJoint(identity, humanoids[i]->GetLinkedNode(), new CGroup(identity, nullptr, nullptr));
    joints[i]->SetName("HumanoidRoot");
  }
  // The first humanoid takes the plain prefix. The second finds it in use and gets hanim_0, just
  // as Box becomes Box0 in the suffix rule. Joints take the prefix of the humanoid they stand
  // under, and a joint's inner group takes the joint's full name after childof_.
  doc_.RenameHAnimNodes(nullptr);
  EXPECT_EQ(humanoids[0]->m_strNamePrefix, "hanim_");
  EXPECT_EQ(humanoids[1]->m_strNamePrefix, "hanim_0");
  EXPECT_EQ(joints[0]->m_strDefName, "hanim_HumanoidRoot");
  EXPECT_EQ(joints[1]->m_strDefName, "hanim_0HumanoidRoot");
  EXPECT_EQ(joints[1]->GetLinkedNode()->m_strDefName, "childof_hanim_0HumanoidRoot");
  EXPECT_EQ(humanoids[1]->m_strDefName, "hanim_0Body");
  // True means that the name changed. Setting the same name again gives false, and so does a node
  // that is not an HAnim node, such as the ground group.
  EXPECT_TRUE(SetHAnimNodeName(joints[0], "l_hip"));
  EXPECT_FALSE(SetHAnimNodeName(joints[0], "l_hip"));
  EXPECT_FALSE(SetHAnimNodeName(Ground(), "x"));
}

TEST_F(NodeCreationTest, LookUpsByNameAreExactAndSkipTheExcludedSubtree) {
  CGroup* first = doc_.CreatePrimitiveAt(1, nullptr);
  CGroup* second = doc_.CreatePrimitiveAt(1, nullptr);
  EXPECT_EQ(doc_.FindNodeByDefName("Box2", nullptr, nullptr, false), ShapeOf(second));
  EXPECT_EQ(doc_.FindNodeByDefName("box2", nullptr, nullptr, false), nullptr);
  // The last argument allows a match on the beginning of the name, so Box finds Box1 first. With
  // false, as above, the whole name must agree, including upper and lower case.
  EXPECT_EQ(doc_.FindNodeByDefName("Box", nullptr, nullptr, true), ShapeOf(first));
  // The second argument leaves out a subtree. With the first carrier skipped, the same search goes
  // on to Box2.
  EXPECT_EQ(doc_.FindNodeByDefName("Box", first, nullptr, true), ShapeOf(second));
  EXPECT_EQ(doc_.FindChildNodeByDefName("Box1", nullptr, nullptr), ShapeOf(first));
}

TEST_F(NodeCreationTest, AReferenceIntoItsOwnSubtreeIsRefused) {
  CGroup* carrier = doc_.CreateGroup(nullptr, nullptr, false, kGroupPlain);
  auto* group = static_cast<CGroup*>(carrier->GetLinkedNode());
  // The inner group is created inside the outer one, so a reference to the outer group placed in
  // here would make the outer group contain itself.
  CGroup* inner = static_cast<CGroup*>(doc_.CreateGroup(nullptr, group, true, kGroupPlain)->GetLinkedNode());
  const int children = static_cast<int>(inner->m_Children.GetCount());
  EXPECT_EQ(doc_.CreateReference(nullptr, group, inner, false, false), nullptr);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "That reference would create incest:\nTry a differnt Parent");
  // The refusal must come before anything is attached, so the child count is the same as before
  // the call.
  EXPECT_EQ(static_cast<int>(inner->m_Children.GetCount()), children);
  // Elsewhere the reference is made, named and current.
  CGroup* made = doc_.CreateReference(nullptr, group, nullptr, false, false);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetLinkedNode()->m_strDefName, "Reference1");
  EXPECT_EQ(doc_.m_pCurrentNode, made->GetLinkedNode());
}

TEST_F(NodeCreationTest, AGeometryReferenceNeedsAShapeWithARealGeometry) {
  CShape* box = ShapeOf(doc_.CreatePrimitiveAt(1, nullptr));
  CGroup* made = doc_.CreateRef(nullptr, box, nullptr, false);
  ASSERT_NE(made, nullptr);
  CShape* shape = ShapeOf(made);
  ASSERT_NE(shape, nullptr);
  // The new shape has a geometry node of its own that points to the original through its use
  // target; the box itself is not duplicated.
  EXPECT_EQ(shape->m_pGeometry->m_pUseTarget, box->m_pGeometry);
  // The shape made above holds only a reference, so it can't serve as the target of another one.
  // The ground group below fails for a simpler reason: it is no shape at all.
  EXPECT_EQ(doc_.CreateRef(nullptr, shape, nullptr, false), nullptr);  // a reference to a reference
  EXPECT_EQ(doc_.CreateRef(nullptr, Ground(), nullptr, false), nullptr);
}

TEST_F(NodeCreationTest, SwitchChoicesAreAddedActiveAndRemovedToTheNewLast) {
  CGroup* carrier = doc_.CreateSwitch(nullptr);
  auto* sw = static_cast<CGroup*>(carrier->GetLinkedNode());
  ASSERT_EQ(sw->m_Children.GetCount(), 1);
  doc_.AddSwitchChoice(sw);
  doc_.AddSwitchChoice(sw);
  EXPECT_EQ(sw->m_Children.GetCount(), 3);
  // The choice index counts from 0, so with three children the newest one is 2. Removing a choice
  // leaves two children and moves the index to 1, so it never points past the end.
  EXPECT_EQ(sw->m_nWhichChoice, 2);
  doc_.RemoveSwitchChoice(sw);
  EXPECT_EQ(sw->m_Children.GetCount(), 2);
  EXPECT_EQ(sw->m_nWhichChoice, 1);
}

TEST_F(NodeCreationTest, PastingAnExternProtoNeedsACopiedProtoDeclaration) {
  // An earlier run may have left a copied declaration in this file. Removing it makes sure that
  // nothing has been copied when the paste is tried.
  std::remove(GetClipboardTempFile(0).GetString());
  EXPECT_EQ(doc_.PasteAt(nullptr, nullptr, nullptr, false, true), nullptr);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "You must first Copy a Proto Declaration before you Paste an Extern Proto Declaration");
}

TEST_F(NodeCreationTest, PasteDuplicatesTheCopySourceAtTheClickWithUniqueNames) {
  CShape* box = ShapeOf(doc_.CreatePrimitiveAt(1, nullptr));
  // The box exists but has not been copied yet, so the paste returns null. It is the copy source
  // set next that makes the later call succeed.
  EXPECT_EQ(doc_.PasteAt(nullptr, nullptr, nullptr, false, false), nullptr);  // nothing copied
  doc_.m_pCopySource = box;
  const double click[3] = {4, 0, 0};
  CNode__* pasted = doc_.PasteAt(click, nullptr, nullptr, false, false);
  ASSERT_NE(pasted, nullptr);
  // PasteAt returns the outer node; the pasted shape is reached by following the links down. Its
  // position is then read back from the Transform above it.
  CNode__* shape = pasted->ResolveLinkedNode();
  EXPECT_EQ(shape->m_strDefName, "Box2");
  EXPECT_DOUBLE_EQ(shape->FindTransform()->m_Translation[0], 4);
  EXPECT_EQ(doc_.m_pCurrentNode, shape);
}

TEST_F(NodeCreationTest, CadCommandsCreateAtOnceInTheWorkingGroup) {
  // The command creates the node straight away, without setting a mode and waiting for a click.
  doc_.OnCreateCadGroup(33548);
  CNode__* layer = doc_.m_pCurrentNode;
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetGroupSubtype(), kGroupCADLayer);
  EXPECT_EQ(layer->m_strDefName, "CADLayer1");
  // Two steps up, because the layer's parent is its carrier Transform and the carrier stands in
  // the working group.
  EXPECT_EQ(layer->GetParent()->GetParent(), doc_.m_pWorkingGroup);
}

}  // namespace

TEST_F(NodeCreationTest, ThousandsOfEqualNamesGetTheSuffixSequenceInOrder) {
  double identity[12];
  SetIdentityMatrix(identity);
  CGroup* holder = new CGroup(identity, Ground(), nullptr);
  holder->m_strDefName = "Letters";
  constexpr int kCount = 4000;  // below the point where random letters break the run
  std::vector<CShape*> letters;
  // Every shape gets the same name, so each one after the first has to be renamed, and every new
  // name has to avoid those given before it.
  for (int i = 0; i < kCount; ++i) {
    auto* letter = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance(nullptr));
    letter->m_strDefName = "L";
    holder->AddChild(letter);
    letters.push_back(letter);
  }
  // A name further on in the sequence is already taken outside the subtree.
  auto* taken = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance(nullptr));
  // The subtree must step over this name, while the shape itself lies outside and keeps it.
  taken->m_strDefName = "L5";
  Ground()->AddChild(taken);
  EXPECT_TRUE(doc_.MakeDefNamesUnique(holder));
  CString expected("L");
  std::set<std::string> seen;
  for (int i = 0; i < kCount; ++i) {
    if (i > 0) {
      // Each expected name follows from the one before, with the attempt count starting again at
      // 0. The first shape keeps L, the next five get L0 to L4, and the seventh passes over the
      // taken L5 to L6.
      int attempt = 0;
      do AddUniqueSuffix(expected, attempt++);
      while (expected == "L5");
    }
    ASSERT_EQ(letters[i]->m_strDefName, expected) << i;
    // The insertion fails if the suffix sequence ever returns to a name already used, which
    // comparing the two sequences alone would not show.
    EXPECT_TRUE(seen.insert(expected.GetString()).second) << expected.GetString();
  }
  EXPECT_EQ(taken->m_strDefName, "L5");
}
