// The expansion of PROTO instances: which value reaches the copy through
// which IS record, the material copies, and the carrier's bound channels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"

namespace fs = std::filesystem;

namespace {

// A body node that records what the expansion writes into it.
class RecordingNode : public CGenericNode {
 public:
  RecordingNode() : CGenericNode("Recorder") {}
  // Stores each write as "name=text", for example "size=4 5 6", and reports success. A node value
  // is recorded by the DEF name of its node, so the expected lists can name KidA; a node field
  // without a node gives an empty text.
  bool SetFieldFromAttribute(CVrmlDoc*, const char* fieldName, CField* value, int flags) override {
    CString text;
    if (auto* single = dynamic_cast<CNodeField*>(value)) text = single->m_pNode ? single->m_pNode->m_strDefName : "";
    else value->FormatValue(text, true, nullptr);
    received.push_back(std::string(fieldName) + "=" + text.GetString());
    return true;
  }
  // Writes in the order they arrive. The table test clears the list before each case.
  std::vector<std::string> received;
};

// Builds a declaration as the reader would hold it, with name, accessType and type as string
// fields. A null value leaves the value field out altogether, which is not the same as an empty
// one. The caller owns the node.
CGenericNode* FieldDeclaration(const char* name, const char* access, const char* type, const char* value) {
  auto* field = new CGenericNode("field");
  field->AppendField("SFString", "name", name);
  field->AppendField("SFString", "accessType", access);
  field->AppendField("SFString", "type", type);
  if (value) field->AppendField("SFString", "value", value);
  return field;
}

// The instance's counterpart of a declaration. With a null value the node has just a name: the
// tint case uses that to test the fallback, and the kid case hangs its nodes below it instead.
CGenericNode* FieldValue(const char* name, const char* value) {
  auto* fieldValue = new CGenericNode("fieldValue");
  fieldValue->AppendField("SFString", "name", name);
  if (value) fieldValue->AppendField("SFString", "value", value);
  return fieldValue;
}

// Depth-first search that leaves its result in *shape. The caller must set *shape to null first,
// because a pointer already there ends the walk at once.
CGroup* FindShapeOwner(CNode__* node, CShape** shape) {
  std::function<void(CNode__*)> find = [&](CNode__* n) {
    if (!n || *shape) return;
    if (n->m_nNodeKind == kNodeShape) *shape = static_cast<CShape*>(n);
    if (CGroup* g = n->AsGroup())
      for (POSITION pos = g->m_Children.GetHeadPosition(); pos;) find(static_cast<CNode__*>(g->m_Children.GetNext(pos)));
    // Generic nodes hand out their children through CollectChildren and not through m_Children, so
    // a Shape below a ProtoBody is reached by this branch.
    if (CGenericNode* g = n->AsGenericNode()) {
      CObList held;
      g->CollectChildren(held, true);
      for (POSITION pos = held.GetHeadPosition(); pos;) find(static_cast<CNode__*>(held.GetNext(pos)));
    }
  };
  find(node);
  return nullptr;
}

// Gives the first Shape in walk order, the node itself included, or null when there is none.
CShape* ShapeBelow(CNode__* node) {
  CShape* shape = nullptr;
  FindShapeOwner(node, &shape);
  return shape;
}

}  // namespace

// Which value each interface field gives, written into two recorders that
// both bind "size" and one that binds each of the other fields.
TEST(ProtoExpansion, InterfaceFieldsChooseTheirValueAndTheFirstBinding) {
  CVrmlDoc doc;
  CGroup copy;
  auto* first = new RecordingNode;
  auto* second = new RecordingNode;
  copy.AddChild(first);
  copy.AddChild(second);
  // The node field and the interface field share one name here, so a recorded name fits either
  // side of the IS record.
  for (const char* field : {"size", "tint", "kid", "push", "out"}) first->AddIsConnection(field, field);
  second->AddIsConnection("size", "size");

  struct Case {
    const char* label;
    CGenericNode* declaration;
    CGenericNode* fieldValue;  // given to the instance, or null
    // What the first recorder must have received; an empty list means that nothing may be written.
    std::vector<std::string> first;
  };
  auto* kidA = new CGenericNode("Group");
  kidA->m_strDefName = "KidA";
  auto* kidB = new CGenericNode("Group");
  kidB->m_strDefName = "KidB";
  // Built outside the table because it needs two children, and because the loop recognises its
  // case by this pointer.
  CGenericNode* twoKids = FieldValue("kid", nullptr);
  twoKids->AddChildNode(kidA);
  twoKids->AddChildNode(kidB);
  const Case cases[] = {
      {"no fieldValue: the declared value", FieldDeclaration("size", "initializeOnly", "SFVec3f", "1 2 3"), nullptr,
       {"size=1 2 3"}},
      {"the instance's value", FieldDeclaration("size", "initializeOnly", "SFVec3f", "1 2 3"),
       FieldValue("size", "4 5 6"), {"size=4 5 6"}},
      {"a fieldValue without value falls back", FieldDeclaration("tint", "inputOutput", "SFColor", "0 1 0"),
       FieldValue("tint", nullptr), {"tint=0 1 0"}},
      {"SFNode: the first child only", FieldDeclaration("kid", "inputOutput", "SFNode", nullptr), twoKids,
       {"kid=KidA"}},
      {"inputOnly never changes the copy", FieldDeclaration("push", "inputOnly", "SFVec3f", "9 9 9"),
       FieldValue("push", "8 8 8"), {}},
      {"outputOnly never changes the copy", FieldDeclaration("out", "outputOnly", "SFVec3f", "9 9 9"), nullptr, {}},
  };
  for (const Case& c : cases) {
    // Without clearing, the writes of earlier cases would be compared again.
    first->received.clear();
    second->received.clear();
    // A new instance for each case, so a fieldValue given in one case cannot answer for the next.
    CGenericNode instance("ProtoInstance");
    instance.AppendField("SFString", "name", "P");
    if (c.fieldValue) instance.AddChildNode(c.fieldValue);
    ApplyInterfaceField(&doc, &instance, &copy, c.declaration);
    EXPECT_EQ(first->received, c.first) << c.label;
    // Only the first binding met in walk order receives the value.
    EXPECT_TRUE(second->received.empty()) << c.label;
    // The nodes given stay the instance's.
    if (c.fieldValue == twoKids) {
      // The value handed over was KidA itself, but its parent must still be the fieldValue and not
      // the node that received it.
      EXPECT_EQ(kidA->GetParent(), twoKids);
    }
    // The declaration was not put into any tree, so it is deleted by hand.
    delete c.declaration;
  }
}

// Each test writes a small world to a temporary file, imports it into a default scene and works on
// the nodes that result. The process id in the file name keeps parallel runs apart.
class ProtoWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (fs::temp_directory_path() / ("zorv_expansion_" + std::to_string(::getpid()) + ".wrl")).string();
    previous_ = AfxSetMessageBoxHandler([](LPCTSTR, UINT, UINT) { return IDOK; });
    doc_.BuildDefaultScene();
  }
  void TearDown() override {
    AfxSetMessageBoxHandler(previous_);
    std::remove(path_.c_str());
  }
  // The stream is closed before the import opens the file. A failed ASSERT ends just this helper
  // and not the test, so the tests check the nodes they look up for null themselves.
  void Import(const std::string& text) {
    std::ofstream(path_, std::ios::binary) << text;
    ASSERT_NE(doc_.ImportWeb3DFile(path_.c_str(), nullptr, nullptr, 4, nullptr), nullptr);
  }
  // Takes the result from the return value; the list is needed for the call and then dropped.
  CGenericNode* First(const char* type) {
    CObList found;
    return doc_.FindGenericNodes(type, found);
  }

  std::string path_;
  CVrmlDoc doc_;
  AfxMessageBoxHandler previous_;
};

// The declared tint is 0 1 0 and the instance gives 0 0 1, so green and blue tell whose value a
// material shows.
TEST_F(ProtoWorldTest, AColourChangedInTheExpansionLeavesTheDeclarationAlone) {
  Import("#VRML V2.0 utf8\n"
         "PROTO Lamp [ field SFColor tint 0 1 0 ]\n"
         "{ Shape { appearance Appearance { material Material { diffuseColor IS tint } } geometry Box { } } }\n"
         "DEF l1 Lamp { tint 0 0 1 }\n");
  CGenericNode* instance = First("ProtoInstance");
  CGenericNode* body = First("ProtoBody");
  ASSERT_NE(instance, nullptr);
  ASSERT_NE(body, nullptr);
  CShape* declared = ShapeBelow(body);
  ASSERT_NE(declared, nullptr);
  ASSERT_NE(declared->m_pAppearance, nullptr);
  CMaterial* declaredMaterial = declared->m_pAppearance->m_pMaterial;
  ASSERT_NE(declaredMaterial, nullptr);
  // Kept from before the expansion, to show later that the instance's blue did not reach the
  // declaration.
  const double declaredBlue = declaredMaterial->m_DiffuseColor[2];

  instance->BuildProtoExpansion(&doc_, false);
  // The child node is the expansion, so it can be read once BuildProtoExpansion has run.
  CShape* shown = ShapeBelow(instance->GetChildNode());
  ASSERT_NE(shown, nullptr);
  CMaterial* material = shown->m_pAppearance->m_pMaterial;
  // A shared material would let the edit below change the declaration and with it the other
  // instances.
  ASSERT_NE(material, declaredMaterial);
  EXPECT_DOUBLE_EQ(material->m_DiffuseColor[2], 1);
  // Neither colour contains 0.5, so the value would be recognised if it turned up in the
  // declaration.
  material->m_DiffuseColor[0] = 0.5;
  EXPECT_DOUBLE_EQ(declaredMaterial->m_DiffuseColor[2], declaredBlue);
  EXPECT_NE(declaredMaterial->m_DiffuseColor[0], 0.5);
  // The body has one Material, hence one copy. After the rebuild the count must still be 1 and not
  // 2.
  EXPECT_EQ(instance->MaterialCopies().GetCount(), 1);
  // A rebuild discards the copies.
  instance->BuildProtoExpansion(&doc_, false);
  EXPECT_EQ(instance->MaterialCopies().GetCount(), 1);

  // The body shown with its defaults.
  body->BuildProtoExpansion(&doc_, true);
  CShape* defaults = ShapeBelow(body->GetChildNode());
  ASSERT_NE(defaults, nullptr);
  // Green is 1 from the declared 0 1 0; with the instance's 0 0 1 it would be 0.
  EXPECT_DOUBLE_EQ(defaults->m_pAppearance->m_pMaterial->m_DiffuseColor[1], 1);
}

// A drag changes the carrier's translation, not the field. As the body says "translation IS pos",
// the new position has to be written back to the instance's fieldValue for pos.
TEST_F(ProtoWorldTest, DraggingTheCarrierWritesTheBoundFieldValue) {
  Import("#VRML V2.0 utf8\n"
         "PROTO Door [ field SFVec3f pos 0 0 0 ]\n"
         "{ Transform { translation IS pos children Shape { geometry Box { } } } }\n"
         "DEF door1 Door { pos 1 2 3 }\n");
  CGenericNode* instance = First("ProtoInstance");
  ASSERT_NE(instance, nullptr);
  CGroup* carrier = instance->FindTransform();
  ASSERT_NE(carrier, nullptr);
  instance->BuildProtoExpansion(&doc_, false);
  // The expansion sets this mark and stores the interface field's name; the write back depends on
  // both.
  ASSERT_TRUE(carrier->m_nOptions & CGroup::kCarrierBoundChannel);
  EXPECT_EQ(carrier->GetExtra().m_strTexts[0], "pos");
  // Stands for the drag: the members are written directly, so nothing is carried over until
  // SyncInstanceFieldValues is called.
  carrier->m_Translation[0] = 5.5;
  carrier->m_Translation[1] = -1;
  carrier->m_Translation[2] = 0;
  EXPECT_TRUE(doc_.SyncInstanceFieldValues(carrier));
  CField* value = nullptr;
  ASSERT_NE(instance->FindFieldValue("pos", &value), nullptr);
  CString text;
  value->FormatValue(text, true, nullptr);
  // The text held 1 2 3 before. Whole numbers come out without decimals, and the parts are
  // separated by single spaces.
  EXPECT_EQ(text, "5.5 -1 0");
}

// The first build proves that the instance can expand. Renamed to a PROTO that does not exist, it
// must also lose the expansion it already had, not just fail to get a new one.
TEST_F(ProtoWorldTest, AnInstanceWithoutDeclarationBuildsNothing) {
  Import("#VRML V2.0 utf8\nPROTO Door [ ] { Group { } }\nDoor { }\n");
  CGenericNode* instance = First("ProtoInstance");
  ASSERT_NE(instance, nullptr);
  instance->BuildProtoExpansion(&doc_, false);
  EXPECT_NE(instance->GetChildNode(), nullptr);
  instance->SetFieldValue("name", "Gone");
  instance->BuildProtoExpansion(&doc_, false);
  EXPECT_EQ(instance->GetChildNode(), nullptr);
}
