// Which nodes may be picked while a ROUTE end is picked, while the skin
// envelope editor runs and while the animation page edits keys.
#include <memory>

#include "studio/document/tool_mode.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/hanim.h"
#include "studio/scene/sensors_animation.h"
#include "tests/studio/document/undo/undo_test_support.h"

namespace {

class PickPanels : public FakePanels {
 public:
  CNode__* SkinEditorHumanoid() override { return humanoid; }
  bool HasPropertySheet() override { return entry != nullptr; }
  CNodeKeyData* SheetKeyEditEntry() override { return entry; }
  CNode__* SheetKeyEditAnimation() override { return animation; }
  CNode__* humanoid = nullptr;
  CNodeKeyData* entry = nullptr;
  CNode__* animation = nullptr;
};

class PickRulesTest : public UndoDocTest {
 protected:
  void SetUp() override {
    UndoDocTest::SetUp();
    doc_.m_pPanels = &pick_;
    ToolMode = StickyToolMode = g_nSimulationState = 0;
  }
  void TearDown() override {
    doc_.m_pCurrentNode = nullptr;
    ToolMode = StickyToolMode = g_nSimulationState = 0;
    UndoDocTest::TearDown();
  }
  // A shape with the geometry in its carrier under the parent.
  CShape* AddShape(CNode__* parent, CNode__* geometry) {
    double identity[12];
    SetIdentityMatrix(identity);
    auto* shape = new CShape(geometry, new CAppearance(static_cast<CMaterial*>(doc_.GetMaterialAt(0))));
    new CGroup(identity, parent, shape);
    return shape;
  }
  CHAnimHumanoid* AddHumanoid() {
    double identity[12];
    SetIdentityMatrix(identity);
    auto* humanoid = new CHAnimHumanoid(identity, nullptr, nullptr);
    new CGroup(identity, Ground(), humanoid);
    return humanoid;
  }
  static std::unique_ptr<CGenericNode> Generic(const char* type) {
    auto node = std::make_unique<CGenericNode>();
    node->m_strNodeType = type;
    return node;
  }

  PickPanels pick_;
};

TEST_F(PickRulesTest, ARouteEndMustBeARoutableNodeAndARouteMustBeCurrent) {
  CShape* box = AddBox(Ground(), "Box1");
  CRoute route;
  CRef reference;
  CShape* used = AddBox(Ground(), "Box2");
  used->m_pUseTarget = box;
  auto field = Generic("field"), declare = Generic("ProtoDeclare"), body = Generic("ProtoBody"),
       iface = Generic("ProtoInterface"), script = Generic("Script");
  struct Case {
    CNode__* node;
    bool pickable;
  } cases[] = {{box, true},          {script.get(), true},   {&route, false},      {&reference, false},
               {used, false},        {field.get(), false},   {declare.get(), false}, {body.get(), false},
               {iface.get(), false}};
  ToolMode = 51;
  doc_.m_pCurrentNode = &route;
  for (const Case& c : cases) EXPECT_EQ(doc_.CanSelectNode(c.node), c.pickable) << c.node->m_nNodeKind;
  // The purpose code asks for the same rule in any tool mode.
  ToolMode = 0;
  EXPECT_FALSE(doc_.CanSelectNode(field.get(), 72));
  EXPECT_TRUE(doc_.CanSelectNode(box, 72));
  // Without a ROUTE as the current node nothing is a route end.
  doc_.m_pCurrentNode = box;
  EXPECT_FALSE(doc_.CanSelectNode(box, 72));
  used->m_pUseTarget = nullptr;
}

TEST_F(PickRulesTest, TheEnvelopeEditorPicksOnlyItsHumanoidsEnvelopeSpheres) {
  CHAnimHumanoid* humanoid = AddHumanoid();
  CHAnimHumanoid* other = AddHumanoid();
  CShape* envelope = AddShape(humanoid, new CSphere(0.1, nullptr));
  CShape* second = AddShape(humanoid, new CSphere(0.1, nullptr));
  CShape* box = AddShape(other, new CBox(1, 1, 1, nullptr));
  CShape* foreign = AddShape(other, new CSphere(0.1, nullptr));
  CShape* loose = AddBox(Ground(), "Loose");
  pick_.humanoid = humanoid;
  EXPECT_TRUE(doc_.CanSelectNode(envelope));
  EXPECT_FALSE(doc_.CanSelectNode(second));   // not the first child of its group
  // The editor's own envelope of a joint with child joints is its group's
  // last child, named after the joint: that one is picked too.
  second->m_strDefName = "Envelope_l_hip";
  EXPECT_TRUE(doc_.CanSelectNode(second));
  AddShape(humanoid, new CBox(1, 1, 1, nullptr));
  EXPECT_FALSE(doc_.CanSelectNode(second));  // no longer the last child
  EXPECT_FALSE(doc_.CanSelectNode(foreign));  // another humanoid's
  EXPECT_FALSE(doc_.CanSelectNode(box));
  EXPECT_FALSE(doc_.CanSelectNode(loose));
  // A running simulation lets every node be picked.
  g_nSimulationState = 2;
  EXPECT_TRUE(doc_.CanSelectNode(loose));
  g_nSimulationState = 0;
  pick_.humanoid = nullptr;
  EXPECT_TRUE(doc_.CanSelectNode(loose));
}

TEST_F(PickRulesTest, KeyEditingPicksTheOtherAnimatedNodesOfTheAnimation) {
  CShape* a = AddBox(Ground(), "A");
  CShape* b = AddBox(Ground(), "B");
  CShape* c = AddBox(Ground(), "C");
  CTProc animation;
  CNodeKeyData* first = animation.AddAnimatedNode(a, false, 2);
  animation.AddAnimatedNode(b, false, 2);
  ASSERT_NE(first, nullptr);
  pick_.animation = &animation;
  pick_.entry = first;
  EXPECT_TRUE(doc_.CanSelectNode(b));
  EXPECT_FALSE(doc_.CanSelectNode(a));  // the entry being edited
  EXPECT_FALSE(doc_.CanSelectNode(c));  // not animated
  pick_.entry = nullptr;  // not editing keys: the tool mode decides
  EXPECT_TRUE(doc_.CanSelectNode(c));
}

}  // namespace
