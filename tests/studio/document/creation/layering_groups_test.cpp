// Layering groups: created at the top of the scene whatever the working
// group, the export's placement check with one message per misplaced group,
// the keyword tables, and the node queries that treat layering groups apart.
#include "creation_test_support.h"
#include "studio/document/node_places.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"

namespace {

// Builds small scenes to check where layering groups are created, which placements count as
// errors, and how keywords and node queries answer. Carried puts a group into a carrier of its
// own, so a group stands two levels below the parent given, and the tests climb GetParent twice to
// reach it. Top is the node that the root group resolves to, not the root group itself. The
// closing test leaves documents aside and covers the removal of metadata children and the search
// for a vertebra.
class LayeringGroupsTest : public CreationTest {
 protected:
  // A group of the subtype in a carrier of its own under the parent.
  CGroup* Carried(CNode__* parent, int subtype, const char* name) {
    const double origin[3] = {0, 0, 0};
    CGroup* carrier = nullptr;
    // The carrier comes back through the pointer but is not handed on; callers reach it as the
    // group's parent.
    CGroup* group = NewCarrierWithGroup(parent, origin, &carrier);
    group->m_nSubtype = subtype;
    group->m_strDefName = name;
    return group;
  }
  CNode__* Top() { return doc_.m_pRootGroup->ResolveLinkedNode(); }
};

TEST_F(LayeringGroupsTest, LayersAreCreatedAtTheTopOfTheScene) {
  CGroup* outer = Carried(Ground(), kGroupPlain, "Outer");
  CGroup* inner = Carried(outer, kGroupPlain, "Inner");
  // Two levels down on purpose: a layer that followed the working group would end up in Inner.
  doc_.m_pWorkingGroup = inner;
  doc_.OnCreateLayeringGroup(33485);
  auto* layer = doc_.m_pCurrentNode ? doc_.m_pCurrentNode->AsGroup() : nullptr;
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->IsLayer2D());
  EXPECT_FALSE(std::string(layer->m_strDefName).empty());
  // Its own carrier, under the top of the scene.
  ASSERT_NE(layer->GetParent(), nullptr);
  EXPECT_TRUE(layer->GetParent()->IsTransformGroup());
  // The first parent is the carrier, the second the place where the group was put.
  EXPECT_EQ(layer->GetParent()->GetParent(), Top());

  doc_.OnCreateLayeringGroup(CVrmlDoc::kCmdCreateScreenGroup);
  ASSERT_NE(doc_.m_pCurrentNode, nullptr);
  EXPECT_TRUE(doc_.m_pCurrentNode->IsScreenGroup());
  EXPECT_EQ(doc_.m_pCurrentNode->GetParent()->GetParent(), Top());

  // The CAD groups keep to the working group.
  CGroup* part = doc_.CreateCADGroup(kGroupCADPart);
  ASSERT_NE(part, nullptr);
  // The working group is still Inner, so this shows that creating the layers did not disturb it.
  EXPECT_EQ(part->GetParent()->GetParent(), inner);
}

TEST_F(LayeringGroupsTest, MisplacedGroupsGiveOneMessageEach) {
  struct Case {
    const char* what;
    int subtype;
    int under;  // 0 the top, 1 a Layer2D's Transform, 2 a plain Group
    int errors;
    const char* message;
  } cases[] = {
      {"LayoutGroup at the top", kGroupLayoutGroup, 0, 1, "must be a child of a Layer2D or a LayoutGroup"},
      {"LayoutGroup in a Transform in a Layer2D", kGroupLayoutGroup, 1, 0, ""},
      {"Layer2D under a Group", kGroupLayer2D, 2, 1, "must be at the Root of the Scene"},
      {"Layer2D in its Transform at the top", kGroupLayer2D, 0, 0, ""},
      {"Layer3D under a Group", kGroupLayer3D, 2, 1, "must be at the Root of the Scene"},
  };
  for (const Case& c : cases) {
    // A new document for each case, since groups misplaced by an earlier one would be counted
    // again.
    CVrmlDoc doc;
    doc.BuildDefaultScene();
    CNode__* top = doc.m_pRootGroup->ResolveLinkedNode();
    CNode__* parent = top;
    // Makes a chain of Layer2D, Transform and LayoutGroup, each in its own carrier. It must give
    // no error, so the Transforms in between do not hide the Layer2D.
    if (c.under == 1) parent = Carried(Carried(top, kGroupLayer2D, "L"), kGroupTransform, "T");
    if (c.under == 2) parent = Carried(top, kGroupPlain, "G");
    Carried(parent, c.subtype, "X");
    CString messages;
    EXPECT_EQ(doc.CollectLayerPlacementErrors(nullptr, messages), c.errors) << c.what;
    // No errors must also mean no text, and the checks below need a message to look at.
    if (!c.errors) {
      EXPECT_TRUE(messages.IsEmpty()) << c.what << ": " << messages.GetString();
      continue;
    }
    const std::string text = messages.GetString();
    EXPECT_EQ(text.rfind("Error: ", 0), 0u) << c.what << ": " << text;
    EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
    // Each message ends in an empty line, two CR LF pairs or 4 characters, which keeps collected
    // messages apart.
    EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n") << c.what;
  }
}

TEST_F(LayeringGroupsTest, KeywordTables) {
  struct Case {
    const char* text;
    int align, scaleMode, units, layerType;
  } cases[] = {
      {"LEFT", 0, 0, 0, 0},   {"BOTTOM", 0, 0, 0, 1},     {"CENTER", 1, 0, 0, 0}, {"MIDDLE", 1, 0, 0, 2},
      {"", 1, 0, 0, 0},       {"RIGHT", 2, 0, 0, 0},      {"TOP", 2, 0, 0, 0},    {"fraction", 1, 2, 1, 0},
      {"pixel", 1, 1, 2, 0},  {"stretch", 1, 3, 0, 0},    {"main", 1, 0, 0, 2},   {"FOREGROUND", 1, 2, 1, 0},
      {"background", 0, 0, 0, 1}, {"world", 1, 0, 0, 0},
  };
  // Every text goes through all four parsers, so the rows also show what a foreign keyword gives:
  // align 1 and 0 for the others. In this table, words with the same first letter agree in any
  // case: fraction and FOREGROUND both give 1, 2, 1, 0, and BOTTOM and background both give 0, 0,
  // 0, 1.
  for (const Case& c : cases) {
    EXPECT_EQ(ParseLayoutAlign(c.text), c.align) << c.text;
    EXPECT_EQ(ParseLayoutScaleMode(c.text), c.scaleMode) << c.text;
    EXPECT_EQ(ParseLayoutUnits(c.text), c.units) << c.text;
    EXPECT_EQ(ParseLayerType(c.text), c.layerType) << c.text;
  }
}

TEST_F(LayeringGroupsTest, LayeringNodeQueries) {
  CGroup* layer = Carried(Top(), kGroupLayer2D, "L");
  CGroup* plain = Carried(layer, kGroupPlain, "P");
  EXPECT_EQ(plain->FindEnclosingLayeringNode(), layer);
  // The search begins with the node itself, so a layer is its own enclosing layering node.
  EXPECT_EQ(layer->FindEnclosingLayeringNode(), layer);
  EXPECT_EQ(Carried(Top(), kGroupPlain, "Q")->FindEnclosingLayeringNode(), nullptr);
  EXPECT_EQ(layer->GetCategory(), 4);
  EXPECT_EQ(layer->GetPageImage(), 42);
  // The same group is given other subtypes, which works because the image and the category follow
  // m_nSubtype at the time of the call.
  layer->m_nSubtype = kGroupLayer3D;
  EXPECT_EQ(layer->GetPageImage(), 41);
  layer->m_nSubtype = kGroupLayoutGroup;
  EXPECT_EQ(layer->GetPageImage(), 43);
  EXPECT_EQ(layer->GetCategory(), 4);
  layer->m_nSubtype = kGroupScreenGroup;
  EXPECT_EQ(layer->GetPageImage(), 8);
  // A ScreenGroup is kept out of the category that the Layer2D and the LayoutGroup share.
  EXPECT_NE(layer->GetCategory(), 4);

  CGenericNode script;
  script.m_strNodeType = "Script";
  EXPECT_EQ(script.GetPageImage(), 40);
  script.m_strNodeType = "ExternProtoDeclare";
  EXPECT_EQ(script.GetPageImage(), 44);
  script.m_strNodeType = "TimeSensor";
  EXPECT_EQ(script.GetPageImage(), 32);
  // Sets one bit and keeps the rest. The flag goes before the type: the image changes from 32 to
  // 10 while the node is still a TimeSensor.
  script.m_nGenericFlags |= 4;  // a USE reference
  EXPECT_EQ(script.GetPageImage(), 10);
}

}  // namespace

namespace {

TEST(SmallDocumentServices, MetadataChildrenAndVertebrae) {
  CMetadata set;
  auto* member = new CMetadata;
  set.m_Members.AddTail(member);
  member->SetParent(&set);
  CMetadata stray;
  // Links in one direction only: the stray names the set as its parent, but the set does not list
  // it.
  stray.SetParent(&set);
  // Neither in the slot nor among the members: only the link goes.
  EXPECT_EQ(set.RemoveChild(&stray), 1);
  EXPECT_EQ(stray.GetParent(), nullptr);
  // The real member must still be there after the stray was let go.
  EXPECT_EQ(set.m_Members.GetCount(), 1);
  EXPECT_EQ(set.RemoveChild(member), 1);
  EXPECT_EQ(set.m_Members.GetCount(), 0);
  EXPECT_EQ(member->GetParent(), nullptr);
  // Removal takes the member out and clears its parent without deleting it, so the test has to.
  delete member;

  CSweep sweep;
  auto* first = new CGroup;
  auto* second = new CGroup;
  sweep.m_spine.AddTail(first);
  sweep.m_spine.AddTail(second);
  // Positions count from 0, so the second vertebra is 1; a group outside the spine gives -1.
  EXPECT_EQ(sweep.FindVertebraIndex(second), 1);
  CGroup other;
  EXPECT_EQ(sweep.FindVertebraIndex(&other), -1);
}

}  // namespace
