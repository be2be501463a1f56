// Undo and redo in trees as the readers build them: Transforms that carry
// nothing and hold any number of children, nodes standing directly in them,
// the numbers of part entries that references name, states whose node or
// parent has gone meanwhile, and the fix-up that gives imported lights and
// sounds the carrier that places them.
#include "tests/studio/document/undo/undo_test_support.h"

#include <cmath>
#include <set>

#include "studio/document/scene_walker.h"
#include "studio/scene/generic_node.h"

namespace {

// DEF G Group { children [ DEF S4 Shape { geometry Box { } } ] }
// DEF T Transform { translation 1 0 0 children [ DEF S5 Shape { ... } DEF G2 Group { } ] }
// DEF T2 Transform { translation 2 0 0 }
// inside an import group below the ground, without carriers.
class ImportedTree : public UndoDocTest {
 protected:
  void SetUp() override {
    UndoDocTest::SetUp();
    import_ = AddGroup(Ground(), "Import_fixture");
    g_ = Plain("G", import_);
    s4_ = Box("S4", g_);
    t_ = TransformAt("T", import_, 1);
    s5_ = Box("S5", t_);
    g2_ = Plain("G2", t_);
    t2_ = TransformAt("T2", import_, 2);
    doc_.RenumberScene();
  }
  CGroup* Plain(const char* name, CGroup* parent) {
    auto* group = new CGroup;
    group->m_strDefName = name;
    parent->AddChild(group);
    return group;
  }
  CGroup* TransformAt(const char* name, CGroup* parent, double x) {
    CGroup* group = Plain(name, parent);
    group->m_nSubtype = kGroupTransform;
    const double translation[3] = {x, 0, 0};
    group->SetNodeTransform(translation, nullptr, nullptr, nullptr, 1, 1);
    return group;
  }
  CShape* Box(const char* name, CGroup* parent) {
    auto* shape = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance(static_cast<CMaterial*>(doc_.GetMaterialAt(0))));
    shape->m_strDefName = name;
    parent->AddChild(shape);
    return shape;
  }
  CNode__* Named(const char* name) {
    CSceneWalker finder(&doc_, SceneWalkOp::FindByDefName, 0);
    finder.m_text = name;
    finder.Walk(nullptr);
    return finder.m_found;
  }
  std::vector<std::string> NamesIn(const char* group) {
    CNode__* node = Named(group);
    return node && node->AsGroup() ? ChildNames(node->AsGroup()) : std::vector<std::string>{"(missing)"};
  }
  void Delete(CNode__* node) {
    doc_.SetCurrentNode(node);
    doc_.DeleteCurrentNode();
  }

  CGroup *import_ = nullptr, *g_ = nullptr, *t_ = nullptr, *g2_ = nullptr, *t2_ = nullptr;
  CShape *s4_ = nullptr, *s5_ = nullptr;
};

using Strings = std::vector<std::string>;

TEST_F(ImportedTree, TransformsThatCarryNothingAreNumberedAndCarriersAreNot) {
  for (CNode__* node : {static_cast<CNode__*>(t_), static_cast<CNode__*>(t2_), static_cast<CNode__*>(s5_)}) {
    EXPECT_GT(node->m_nSerial, 0) << node->m_strDefName.GetString();
    EXPECT_EQ(doc_.FindNodeByNumber(node->m_nSerial), node);
  }
  // The import group's carrier places one object and stays unnumbered,
  // even with a number left from before.
  CNode__* carrier = import_->GetParent();
  ASSERT_TRUE(carrier->IsTransformGroup());
  carrier->m_nSerial = 3;
  doc_.RenumberScene();
  EXPECT_EQ(carrier->m_nSerial, 0);
  EXPECT_NE(doc_.FindNodeByNumber(3), carrier);
  // A Transform with a linked node and a second child is no such carrier.
  auto* extra = new CGroup;
  t2_->m_pLinkedNode = Plain("Inner", t2_);
  t2_->AddChild(extra);
  doc_.RenumberScene();
  EXPECT_GT(t2_->m_nSerial, 0);
}

TEST_F(ImportedTree, PartsAreNumberedAndFoundByTheirNumbers) {
  CAppearance* appearance = s5_->m_pAppearance;
  auto* transform = static_cast<CNode__*>(appearance->m_TextureTransforms.GetHead());
  for (CNode__* part : {static_cast<CNode__*>(appearance), transform, s5_->m_pGeometry,
                        static_cast<CNode__*>(&appearance->m_MaterialNode)}) {
    EXPECT_GT(part->m_nSerial, 0);
    EXPECT_EQ(doc_.FindChildByNumber(part->m_nSerial), part);
    EXPECT_EQ(doc_.FindChildWithNumber(s5_, part->m_nSerial), part);
  }
  // All numbers differ; the node itself is no child of its own.
  std::set<std::int32_t> numbers;
  for (CNode__* n : {static_cast<CNode__*>(s5_), static_cast<CNode__*>(appearance), transform, s5_->m_pGeometry,
                     static_cast<CNode__*>(t_), static_cast<CNode__*>(g2_), static_cast<CNode__*>(s4_->m_pAppearance)})
    EXPECT_TRUE(numbers.insert(n->m_nSerial).second);
  EXPECT_EQ(doc_.FindChildWithNumber(s5_, s5_->m_nSerial), nullptr);
  EXPECT_EQ(doc_.FindChildByNumber(0), nullptr);
}

TEST_F(ImportedTree, ACarrierThatAReferenceNamesGetsANumber) {
  CShape* carried = AddBox(Ground(), "Carried");
  CNode__* carrier = carried->GetParent();
  auto* route = new CRoute;
  route->m_pToNode = carrier;
  route->m_strToField = "set_translation";
  Ground()->AddChild(route);
  doc_.RenumberScene();
  EXPECT_GT(carrier->m_nSerial, 0);
  EXPECT_NE(carrier->m_nSerial, carried->m_nSerial);
  // Through the numbers of a snapshot, the route finds it again.
  CSceneWalker::WalkPointersToNumbers(&doc_, route);
  CSceneWalker::WalkNumbersToPointers(&doc_, route);
  EXPECT_EQ(route->m_pToNode, carrier);
}

TEST_F(ImportedTree, DeletingAChildOfATransformUndoesInPlaceAndRedoes) {
  const Strings before = NamesIn("T");
  Delete(s5_);
  EXPECT_EQ(NamesIn("T"), (Strings{"G2"}));
  doc_.Undo();
  EXPECT_EQ(NamesIn("T"), before);
  EXPECT_EQ(Named("T")->AsGroup()->m_Translation[0], 1);
  doc_.Redo();
  EXPECT_EQ(NamesIn("T"), (Strings{"G2"}));
  doc_.Undo();
  EXPECT_EQ(NamesIn("T"), before);
  EXPECT_EQ(NamesIn("Import_fixture"), (Strings{"G", "T", "T2"}));
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ImportedTree, DeletingATransformThatCarriesNothingUndoesAndRedoes) {
  Delete(t2_);
  EXPECT_EQ(NamesIn("Import_fixture"), (Strings{"G", "T"}));
  doc_.Undo();
  EXPECT_EQ(NamesIn("Import_fixture"), (Strings{"G", "T", "T2"}));
  EXPECT_EQ(Named("T2")->AsGroup()->m_Translation[0], 2);
  doc_.Redo();
  EXPECT_EQ(NamesIn("Import_fixture"), (Strings{"G", "T"}));
  // And the same for the Transform with children, and under a plain group.
  doc_.Undo();
  Delete(Named("T"));
  doc_.Undo();
  EXPECT_EQ(NamesIn("T"), (Strings{"S5", "G2"}));
  Delete(Named("S4"));
  EXPECT_EQ(NamesIn("G"), Strings{});
  doc_.Undo();
  EXPECT_EQ(NamesIn("G"), (Strings{"S4"}));
}

TEST_F(ImportedTree, RenamesInsideTransformsRecordOneStepEach) {
  for (const char* name : {"S5", "G2", "T", "S4"}) {
    SCOPED_TRACE(name);
    // Everything is undone here, so the new step is the only one.
    ASSERT_EQ(doc_.m_posUndo, nullptr);
    Rename(Named(name), "Renamed");
    ASSERT_EQ(StepCount(), 1);
    ASSERT_NE(doc_.m_posUndo, nullptr);
    EXPECT_EQ(doc_.m_pUndoList->StepAt(doc_.m_posUndo)->m_Before.m_strText.Left(11), "Edit Node: ");
    doc_.Undo();
    EXPECT_NE(Named(name), nullptr);
    EXPECT_EQ(Named("Renamed"), nullptr);
    EXPECT_EQ(NamesIn("Import_fixture"), (Strings{"G", "T", "T2"}));
    EXPECT_EQ(NamesIn("T"), (Strings{"S5", "G2"}));
    doc_.Redo();
    EXPECT_NE(Named("Renamed"), nullptr);
    doc_.Undo();
  }
  // The edit of a Transform inside a Transform replaces only that one.
  CGroup* inner = TransformAt("Inner", Named("T")->AsGroup(), 5);
  doc_.RenumberScene();
  Rename(inner, "InnerRenamed");
  doc_.Undo();
  EXPECT_EQ(NamesIn("T"), (Strings{"S5", "G2", "Inner"}));
  EXPECT_EQ(NamesIn("Import_fixture"), (Strings{"G", "T", "T2"}));
}

// ROUTEs and USEs that name parts of a node follow the node's parts when an
// undone edit puts its earlier copy in its place.
TEST_F(ImportedTree, ReferencesToPartsFollowAnUndoneEdit) {
  auto* route = new CRoute;
  route->m_pToNode = &s5_->m_pAppearance->m_MaterialNode;
  route->m_strToField = "set_diffuseColor";
  import_->AddChild(route);
  auto* other = Box("Other", import_);
  other->m_pAppearance->m_pUseTarget = s5_->m_pAppearance;
  doc_.RenumberScene();
  Rename(s5_, "Renamed");
  doc_.Undo();
  auto* s5 = static_cast<CShape*>(Named("S5"));
  ASSERT_NE(s5, nullptr);
  EXPECT_EQ(route->m_pToNode, &s5->m_pAppearance->m_MaterialNode);
  EXPECT_EQ(other->m_pAppearance->m_pUseTarget, s5->m_pAppearance);
  doc_.Redo();
  s5 = static_cast<CShape*>(Named("Renamed"));
  EXPECT_EQ(route->m_pToNode, &s5->m_pAppearance->m_MaterialNode);
  EXPECT_EQ(other->m_pAppearance->m_pUseTarget, s5->m_pAppearance);
}

// A generic node given several children for one SFNode keeps them in fields
// of one name (a PROTO instance's "children", as the classic reader makes
// it): an undone edit gives each its own field again, and a ROUTE into the
// second keeps a living node.
TEST_F(ImportedTree, AnUndoneEditOfAGenericNodeKeepsEachOfItsNodeFields) {
  auto* joint = new CGenericNode("Joint");
  joint->m_strDefName = "J";
  for (const char* name : {"A", "B"}) {
    auto* child = new CGenericNode("Segment");
    child->m_strDefName = name;
    auto* field = new CNodeField("SFNode", "children");
    field->m_pNode = child;
    child->SetParent(joint);
    joint->m_Fields.AddTail(field);
  }
  import_->AddChild(joint);
  auto* route = new CRoute;
  route->m_pToNode = static_cast<CNodeField*>(joint->m_Fields.GetTail())->m_pNode;
  route->m_strToField = "set_rotation";
  import_->AddChild(route);
  doc_.RenumberScene();
  auto held = [](CNode__* node) {
    Strings names;
    CGenericNode* generic = node ? node->AsGenericNode() : nullptr;
    if (!generic) return Strings{"(missing)"};
    for (POSITION pos = generic->m_Fields.GetHeadPosition(); pos;) {
      auto* field = DYNAMIC_DOWNCAST(CNodeField, static_cast<CObject*>(generic->m_Fields.GetNext(pos)));
      if (!field) continue;
      names.push_back(field->m_pNode ? field->m_pNode->m_strDefName.GetString() : "(empty)");
      if (field->m_pNode) EXPECT_EQ(field->m_pNode->GetParent(), generic);
    }
    return names;
  };
  Rename(joint, "Renamed");
  for (const char* step : {"undo", "redo"}) {
    SCOPED_TRACE(step);
    if (step[0] == 'u') doc_.Undo();
    else doc_.Redo();
    CNode__* now = Named(step[0] == 'u' ? "J" : "Renamed");
    EXPECT_EQ(held(now), (Strings{"A", "B"}));
    ASSERT_TRUE(now && now->AsGenericNode());
    EXPECT_EQ(route->m_pToNode, static_cast<CNodeField*>(now->AsGenericNode()->m_Fields.GetTail())->m_pNode);
    EXPECT_EQ(route->m_pToNode->m_strDefName, "B");
  }
}

TEST_F(ImportedTree, ARestoredNodeWhoseParentIsGoneComesBackInTheWorkingGroup) {
  Delete(s5_);
  // The parent goes behind the undo list's back.
  CNode__* t = Named("T");
  t->DetachFromParent();
  delete t;
  messages_.clear();
  doc_.Undo();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind("Warning: ", 0), 0u);
  EXPECT_NE(messages_[0].find("S5"), std::string::npos);
  CNode__* s5 = Named("S5");
  ASSERT_NE(s5, nullptr);
  EXPECT_EQ(s5->GetParent(), doc_.m_pWorkingGroup);
}

TEST_F(ImportedTree, AnEditWhoseNodeIsGoneKeepsItsSnapshot) {
  Rename(s5_, "Renamed");
  CNode__* renamed = Named("Renamed");
  renamed->DetachFromParent();
  delete renamed;
  messages_.clear();
  doc_.Undo();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("S5"), std::string::npos);
  CUndoState& state = doc_.m_pUndoList->StepAt(doc_.m_pUndoList->GetTailPosition())->m_Before;
  EXPECT_TRUE(state.HasSnapshot());
  ASSERT_NE(state.m_pHeldNode, nullptr);
  EXPECT_EQ(state.m_pHeldNode->ResolveLinkedNode()->m_strDefName, "S5");
  EXPECT_EQ(Named("S5"), nullptr);
}

// ---- the fix-up of imported lights and sounds ----

struct Placement {
  double translation[3];
  double rotation[4];
};

Placement PlacementOf(CNode__* node) {
  Placement p{};
  CGroup* carrier = CarrierOf(node);
  if (!carrier) return p;
  for (int i = 0; i < 3; ++i) p.translation[i] = carrier->m_Translation[i];
  for (int i = 0; i < 4; ++i) p.rotation[i] = carrier->m_Rotation[i];
  return p;
}

// The direction that the rotation turns `axis` into.
void Turn(const double* rotation, const double* axis, double* out) {
  const double c = std::cos(rotation[3]), s = std::sin(rotation[3]);
  const double* k = rotation;
  const double dot = k[0] * axis[0] + k[1] * axis[1] + k[2] * axis[2];
  const double cross[3] = {k[1] * axis[2] - k[2] * axis[1], k[2] * axis[0] - k[0] * axis[2], k[0] * axis[1] - k[1] * axis[0]};
  for (int i = 0; i < 3; ++i) out[i] = axis[i] * c + cross[i] * s + k[i] * dot * (1 - c);
}

TEST_F(ImportedTree, LightsAndSoundsMoveTheirPlaceIntoACarrier) {
  const double down[3] = {0, 0, -1};
  const struct {
    double direction[3];
    double angle;  // degrees
  } lights[] = {
      {{0, 0, 1}, 180}, {{1, 0, 1}, 135}, {{1, 1, 1}, std::acos(-1 / std::sqrt(3.0)) * 180 / M_PI},
      {{0, 1, 0}, 90},  {{0, 0, -2}, 0},
  };
  for (const auto& c : lights) {
    SCOPED_TRACE(c.angle);
    auto* light = new CLight;
    light->m_nLightType = kLightDirectional;
    for (int i = 0; i < 3; ++i) light->m_Direction[i] = c.direction[i];
    g_->AddChild(light);
    EXPECT_TRUE(doc_.FixImportedNode(light));  // it made the carrier
    ASSERT_NE(CarrierOf(light), nullptr);
    if (c.angle == 0) {
      // Only the length differs from the default: no turn.
      EXPECT_EQ(PlacementOf(light).rotation[3], 0);
      continue;
    }
    EXPECT_EQ(CarrierOf(light)->GetParent(), g_);
    Placement p = PlacementOf(light);
    EXPECT_NEAR(p.rotation[3] * 180 / M_PI, c.angle, 1e-9);
    double turned[3];
    Turn(p.rotation, down, turned);
    const double length = std::sqrt(c.direction[0] * c.direction[0] + c.direction[1] * c.direction[1] + c.direction[2] * c.direction[2]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(turned[i], c.direction[i] / length, 1e-9);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(light->m_Direction[i], down[i]);
  }
  // A half turn for a light pointing up is about the y axis.
  auto* up = new CLight;
  up->m_Direction[2] = 1;
  g_->AddChild(up);
  doc_.FixImportedNode(up);
  EXPECT_EQ(PlacementOf(up).rotation[1], 1);

  // A point light at 0 3 0 in its place among the group's children.
  auto* point = new CLight;
  point->m_nLightType = kLightPoint;
  point->m_Location[1] = 3;
  t_->AddChild(point);
  doc_.FixImportedNode(point);
  ASSERT_NE(CarrierOf(point), nullptr);
  EXPECT_EQ(CarrierOf(point)->GetParent(), t_);
  EXPECT_EQ(PlacementOf(point).translation[1], 3);
  EXPECT_EQ(point->m_Location[1], 0);
  EXPECT_EQ(NamesIn("T").size(), 3u);

  // A Sound at 1 2 3 facing 1 0 0; an already carried one adds its location.
  auto* sound = new CSound;
  sound->m_Location[0] = 1, sound->m_Location[1] = 2, sound->m_Location[2] = 3;
  sound->m_Direction[0] = 1, sound->m_Direction[2] = 0;
  g_->AddChild(sound);
  doc_.FixImportedNode(sound);
  Placement p = PlacementOf(sound);
  EXPECT_EQ(p.translation[0], 1);
  EXPECT_EQ(p.translation[2], 3);
  const double forward[3] = {0, 0, 1};
  double turned[3];
  Turn(p.rotation, forward, turned);
  EXPECT_NEAR(turned[0], 1, 1e-9);
  EXPECT_NEAR(turned[2], 0, 1e-9);
  sound->m_Location[0] = 10;
  EXPECT_FALSE(doc_.FixImportedNode(sound));  // its carrier was there
  EXPECT_EQ(PlacementOf(sound).translation[0], 11);
  EXPECT_EQ(CarrierOf(CarrierOf(sound)), nullptr);

  // A node at its default place, or one whose place an interface drives,
  // stays as it is.
  auto* plain = new CSound;
  g_->AddChild(plain);
  EXPECT_FALSE(doc_.FixImportedNode(plain));
  EXPECT_EQ(plain->GetParent(), g_);
  auto* bound = new CLight;
  bound->m_nLightType = kLightPoint;
  bound->m_Location[0] = 1;
  bound->m_pIsList = new CObList;
  bound->m_pIsList->AddTail(new CIsConnect("location", "where"));
  g_->AddChild(bound);
  EXPECT_FALSE(doc_.FixImportedNode(bound));
  EXPECT_EQ(bound->GetParent(), g_);
}

// A LOD's fix-up tells whether it made a level: once its children stand in
// carriers, it makes none.
TEST_F(ImportedTree, TheFixUpOfALodTellsWhetherItMadeALevel) {
  CGroup* lod = Plain("L", g_);
  lod->m_nSubtype = kGroupLOD;
  Plain("L0", lod);
  EXPECT_TRUE(doc_.FixImportedNode(lod));
  ASSERT_EQ(lod->m_Children.GetCount(), 1);
  CNode__* level = Named("L0")->GetParent();
  ASSERT_TRUE(level && level->AsGroup());
  EXPECT_EQ(level->AsGroup()->m_nSubtype, kGroupLODLevel);
  EXPECT_FALSE(doc_.FixImportedNode(lod));
  EXPECT_FALSE(doc_.FixImportedNode(g_));
}

}  // namespace
