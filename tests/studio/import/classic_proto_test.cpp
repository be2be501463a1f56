// PROTO and EXTERNPROTO declarations, proto instances, Script and shader
// field declarations, and the ROUTE, Collision and WorldInfo details that
// worlds written by other tools and by the studio itself depend on.
#include <gtest/gtest.h>

#include <string>

#include "studio/scene/generic_node.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/group.h"
#include "tests/studio/import/import_test_support.h"

namespace {

CNode__* ProtoChild(CGroup* group, int index) { return ImportedChild(group, index); }

// Passes null through, so a missing child and a node of another class both end in a null that the
// caller can assert on.
CGenericNode* Generic(CNode__* node) { return node ? node->AsGenericNode() : nullptr; }

// The node is used unchecked and must not be null.
std::string Text(CGenericNode* node, const char* field) { return node->GetFieldValueText(field).GetString(); }

// Gives the import's error for the assertion output, or an empty text when there is none, so a run
// without messages is not indexed.
std::string FirstMessage(const ImportRun& run) { return run.messages.empty() ? "" : run.messages[0]; }

}  // namespace

// The children come in the order of the text: the Box2 declaration, Far, the instance B, the
// route, the second Box2 declaration and its instance, at 0 to 5.
TEST(ClassicProto, DeclarationsInstancesAndScopes) {
  CVrmlDoc document;
  ImportRun run = ImportText(document,
                             "#VRML V2.0 utf8\n"
                             "PROTO Box2 [ field SFVec3f size 1 2 3 exposedField MFNode kids [ ] eventIn SFBool go ]\n"
                             "{ DEF Inner Transform { scale 1 1 1 children IS kids } }\n"
                             "EXTERNPROTO Far [ field SFFloat x ] [ \"a.wrl#Far\" \"b.wrl#Far\" ]\n"
                             "DEF B Box2 { size 4 5 6 kids [ Group { } ] }\n"
                             "ROUTE Inner.translation TO B.go\n"
                             "PROTO Box2 [ field SFFloat r 1 ] { Group { } }\n"
                             "Box2 { r 2 }\n");
  ASSERT_NE(run.group, nullptr) << FirstMessage(run);
  CGenericNode* declaration = Generic(ProtoChild(run.group, 0));
  ASSERT_NE(declaration, nullptr);
  EXPECT_EQ(std::string(declaration->m_strNodeType), "ProtoDeclare");
  EXPECT_EQ(Text(declaration, "name"), "Box2");
  CGenericNode* interfaceNode = declaration->FindChildOfType("ProtoInterface", false);
  ASSERT_NE(interfaceNode, nullptr);
  // The 10 is the block size by which the list grows, not a length; the list starts empty.
  CObList fields{10};
  // All three interface entries count, the event go as well as the fields size and kids.
  EXPECT_EQ(interfaceNode->CollectChildren(fields, true), 3);
  CGenericNode* size = Generic(static_cast<CNode__*>(fields.GetHead()));
  EXPECT_EQ(Text(size, "name"), "size");
  EXPECT_EQ(Text(size, "type"), "SFVec3f");
  // The older word "field" is stored under its X3D name.
  EXPECT_EQ(Text(size, "accessType"), "initializeOnly");
  // Looks for the digit 3 alone, which leaves the way the three numbers are written out open.
  EXPECT_NE(Text(size, "value").find('3'), std::string::npos);
  CGenericNode* body = declaration->FindChildOfType("ProtoBody", false);
  ASSERT_NE(body, nullptr);
  CObList bodyNodes{10};
  ASSERT_EQ(body->CollectChildren(bodyNodes, true), 1);
  auto* inner = static_cast<CNode__*>(bodyNodes.GetHead());
  EXPECT_EQ(std::string(inner->m_strDefName), "Inner");
  // The link "children IS kids" is kept on the body node it was written in, not on the
  // declaration.
  ASSERT_NE(inner->m_pIsList, nullptr);
  EXPECT_FALSE(inner->m_pIsList->IsEmpty());

  CGenericNode* externProto = Generic(ProtoChild(run.group, 1));
  ASSERT_NE(externProto, nullptr);
  EXPECT_EQ(std::string(externProto->m_strNodeType), "ExternProtoDeclare");
  // Casting a null pointer leaves it null, so a missing url field is still caught by the next
  // assertion.
  auto* url = static_cast<CStringArrayField*>(externProto->FindField("url"));
  ASSERT_NE(url, nullptr);
  EXPECT_EQ(url->m_Values.GetSize(), 2);

  CGenericNode* instance = Generic(ProtoChild(run.group, 2));
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(std::string(instance->m_strNodeType), "ProtoInstance");
  EXPECT_EQ(std::string(instance->m_strDefName), "B");
  EXPECT_EQ(Text(instance, "name"), "Box2");
  CObList values{10};
  // The instance holds just the values it was given, size and kids; the event go has none and does
  // not appear.
  EXPECT_EQ(instance->CollectChildren(values, true), 2);
  EXPECT_EQ(Text(Generic(static_cast<CNode__*>(values.GetHead())), "name"), "size");

  // The body's DEF names stay inside it: the route keeps the name pending.
  auto* route = static_cast<CRoute*>(ProtoChild(run.group, 3));
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->m_pFromNode, nullptr);
  EXPECT_EQ(std::string(route->m_strFromNodeName), "Inner");
  // B was defined outside the body, so this end is resolved to the instance itself.
  EXPECT_EQ(route->m_pToNode, instance);

  // A second declaration of the name replaces the first for later instances.
  CGenericNode* second = Generic(ProtoChild(run.group, 5));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(std::string(second->m_strNodeType), "ProtoInstance");
  delete run.group;
}

TEST(ClassicProto, ScriptsAndShaderDeclarations) {
  CVrmlDoc document;
  // The script source has escaped quotes around a closing brace; neither the quotes may end the
  // string nor the brace the Script. The material of the unknown type txt must not cause a refusal
  // either.
  ImportRun run = ImportText(document,
                             "#X3D V3.0 utf8\n"
                             "DEF S Script { directOutput TRUE inputOnly SFTime touched outputOnly SFBool on\n"
                             "  initializeOnly SFInt32 count 3\n"
                             "  url [ \"ecmascript: function touched(v) { on = \\\"}\\\" == 'x'; }\" \"more.js\" \"none\" ] }\n"
                             "ComposedShader { inputOnly SFMatrix3f rotation language \"GLSL\" }\n"
                             "Shape { appearance Appearance { material txt { } } }\n");
  ASSERT_NE(run.group, nullptr) << FirstMessage(run);
  CGenericNode* script = Generic(ProtoChild(run.group, 0));
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(std::string(script->m_strNodeType), "Script");
  EXPECT_TRUE(script->GetBoolFieldValue("directOutput", false));
  // The text does not give mustEvaluate. True is passed in and false comes back, so the answer is
  // the node's own value.
  EXPECT_FALSE(script->GetBoolFieldValue("mustEvaluate", true));
  EXPECT_NE(std::string(script->GetText()).find("function touched"), std::string::npos);
  auto* url = static_cast<CStringArrayField*>(script->FindField("url"));
  ASSERT_NE(url, nullptr);
  // Of the three url entries the inline source has become the node's text and "none" is dropped,
  // which leaves one.
  ASSERT_EQ(url->m_Values.GetSize(), 1);
  EXPECT_EQ(std::string(url->m_Values[0]), "more.js");
  CObList declarations{10};
  // The declared fields touched, on and count are the children; directOutput and url are ordinary
  // fields and are not counted.
  EXPECT_EQ(script->CollectChildren(declarations, true), 3);
  CGenericNode* shader = Generic(ProtoChild(run.group, 1));
  ASSERT_NE(shader, nullptr);
  // An ordinary field after a declaration in the same node is still read as a field.
  EXPECT_NE(shader->FindField("language"), nullptr);
  delete run.group;

  struct Case { const char* text; const char* message; };
  // The messages give the DEF name where there is one, then the proto and the offending word: "X:
  // P: Field: b" is field b in instance X of proto P. The last text never closes its quote, which
  // counts as an error of the Script as a whole.
  const Case refusals[] = {
      {"PROTO P [ field SFVec3f a 0 0 0 ] { Group { } }\nDEF X P { b 1 }\n", "Unknown Proto Field: X: P: Field: b"},
      {"PROTO P [ public SFVec3f a 0 0 0 ] { }\n", "Illegal Access Type: PROTO: P: public"},
      {"PROTO P [ field SFVector a 0 0 0 ] { }\n", "Illegal Field Type: PROTO: P: SFVector"},
      {"DEF Q Script { url 12 }\n", "Illegal url field in Script"},
      {"DEF Q Script { url \"never closed }\n", "Illegal Script"},
  };
  for (const Case& c : refusals) {
    // Each case gets a document of its own, so nothing carries over from one refusal to the next.
    CVrmlDoc other;
    ImportRun refused = ImportText(other, std::string("#VRML V2.0 utf8\n") + c.text);
    EXPECT_EQ(refused.group, nullptr) << c.text;
    EXPECT_NE(FirstMessage(refused).find(c.message), std::string::npos) << FirstMessage(refused);
  }
}

TEST(ClassicProto, RoutesCollisionAndCreditLines) {
  CVrmlDoc document;
  ImportRun run = ImportText(document,
                             "#X3D V3.0 utf8\n"
                             "DEF A TimeSensor { }\nDEF B Group { }\n"
                             "ROUTE A.isActive\tTO B.on\n"
                             "ROUTE A.fraction_changed TO B.set_fraction\n"
                             "Collision { enabled FALSE }\n"
                             "WorldInfo { info [ \"This Web3D World was created with Zorv Studio, a Web3D authoring tool\"\n"
                             "  \"http://www.ostrela.com/zorv\" \"mine\" ] }\n"
                             "Transform { PROTO Red [ ] { Material { } } translation 1 0 0 }\n");
  ASSERT_NE(run.group, nullptr) << FirstMessage(run);
  auto* tabbed = static_cast<CRoute*>(ProtoChild(run.group, 2));
  // A tab comes before TO in this route, and it has to end the field name just as a blank does.
  EXPECT_EQ(std::string(tabbed->m_strFromField), "isActive");
  EXPECT_EQ(std::string(tabbed->m_strToField), "on");
  auto* spaced = static_cast<CRoute*>(ProtoChild(run.group, 3));
  EXPECT_EQ(std::string(spaced->m_strToField), "set_fraction");
  // The X3D field name "enabled" sets the same collide member of the group; FALSE is stored as 0.
  EXPECT_EQ(static_cast<CGroup*>(ProtoChild(run.group, 4))->m_nCollide, 0);
  // The credit line and the address after it are taken out of the info list, and only the author's
  // own string remains, with the line end that list entries get.
  EXPECT_EQ(std::string(document.m_strWorldInfo), "mine\r\n");
  auto* transform = static_cast<CGroup*>(ProtoChild(run.group, 5));
  ASSERT_NE(transform, nullptr);
  // The translation stands after the PROTO inside the Transform, so this shows that reading goes
  // on with the node's fields once the declaration has ended.
  EXPECT_EQ(transform->m_Translation[0], 1.0);
  // A declaration among a group's fields becomes a child of that group and not of the import
  // group.
  EXPECT_EQ(std::string(Generic(ProtoChild(transform, 0))->m_strNodeType), "ProtoDeclare");
  delete run.group;
}

TEST(ClassicMetadata, NodesSetsAndValues) {
  CVrmlDoc document;
  ImportRun run = ImportText(document,
                             "#X3D V3.0 utf8\n"
                             "Group { metadata DEF M MetadataSet { name \"set\" value [\n"
                             "  MetadataString { value \"one\" } MetadataInteger { name \"n\" value [ 1 2 ] } ] } }\n"
                             "Transform { metadata MetadataFloat { value 0.5 } metadata MetadataDouble { value 2 } }\n"
                             "Group { metadata USE M }\n");
  ASSERT_NE(run.group, nullptr) << FirstMessage(run);
  // Metadata hangs on its own pointer of the node and is not found among the children.
  auto* set = static_cast<CMetadata*>(ProtoChild(run.group, 0)->m_pMetadata);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->m_nMetadataType, kMetadataSet);
  EXPECT_EQ(std::string(set->m_strDefName), "M");
  EXPECT_EQ(std::string(set->m_strName), "set");
  ASSERT_EQ(set->m_Members.GetCount(), 2);
  auto* text = static_cast<CMetadata*>(set->m_Members.GetHead());
  EXPECT_EQ(std::string(text->m_strStringValue), "one");
  auto* numbers = static_cast<CMetadata*>(set->m_Members.GetTail());
  EXPECT_EQ(numbers->m_nMetadataType, kMetadataInteger);
  // An integer node holds a single number: of the list 1 2 the last value stays.
  EXPECT_EQ(numbers->m_nIntValue, 2);
  // Members point back to the set that holds them.
  EXPECT_EQ(numbers->GetParent(), set);
  // A second metadata field replaces the first.
  auto* last = static_cast<CMetadata*>(ProtoChild(run.group, 1)->m_pMetadata);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->m_nMetadataType, kMetadataDouble);
  EXPECT_EQ(last->m_dDoubleValue, 2.0);
  // A USE in a metadata field is read without an error but attaches nothing, so the set stays with
  // the first group alone.
  EXPECT_EQ(ProtoChild(run.group, 2)->m_pMetadata, nullptr);
  delete run.group;

  CVrmlDoc other;
  // An unknown field inside a metadata node refuses the whole import; it is not skipped.
  ImportRun refused = ImportText(other, "#X3D V3.0 utf8\nGroup { metadata MetadataString { colour 1 } }\n");
  EXPECT_EQ(refused.group, nullptr);
  EXPECT_NE(FirstMessage(refused).find("Unknown parameter in Metadata"), std::string::npos) << FirstMessage(refused);
}

// Every access keyword of both versions declares a field of its access
// type; only fields and exposed fields carry a value.
TEST(ClassicProto, AccessKeywordsOfBothVersions) {
  // The first four keywords are the VRML words and the last four the X3D ones, and both must lead
  // to the X3D access type. All run under an X3D header, so the older words are accepted there
  // too.
  struct Case {
    const char* keyword;
    const char* accessType;
    bool value;
  } cases[] = {
      {"field", "initializeOnly", true},          {"eventIn", "inputOnly", false},
      {"eventOut", "outputOnly", false},          {"exposedField", "inputOutput", true},
      {"initializeOnly", "initializeOnly", true}, {"inputOnly", "inputOnly", false},
      {"outputOnly", "outputOnly", false},        {"inputOutput", "inputOutput", true},
  };
  for (const Case& c : cases) {
    CVrmlDoc document;
    // An event gets no value in the text, and its value must then read back as an empty text.
    const std::string value = c.value ? " 2.5" : "";
    ImportRun run = ImportText(document, std::string("#X3D V3.0 utf8\nPROTO P [ ") + c.keyword + " SFFloat f" + value +
                                             " ] { Group { } }\n");
    ASSERT_NE(run.group, nullptr) << c.keyword << ": " << FirstMessage(run);
    CGenericNode* interfaceNode = Generic(ProtoChild(run.group, 0))->FindChildOfType("ProtoInterface", false);
    ASSERT_NE(interfaceNode, nullptr) << c.keyword;
    CObList fields{10};
    ASSERT_EQ(interfaceNode->CollectChildren(fields, true), 1) << c.keyword;
    CGenericNode* field = Generic(static_cast<CNode__*>(fields.GetHead()));
    EXPECT_EQ(Text(field, "accessType"), c.accessType) << c.keyword;
    EXPECT_EQ(Text(field, "value"), c.value ? "2.5" : "") << c.keyword;
    delete run.group;
  }
}

// A ROUTE among a Transform's children is one of its children; one among
// the fields of a node that holds no children goes to the import group
// (there, like every object, in a carrier of its own).
TEST(ClassicProto, RoutesStayWhereTheyCanBeHeld) {
  CVrmlDoc document;
  ImportRun run = ImportText(document,
                             "#VRML V2.0 utf8\n"
                             "DEF A TouchSensor { }\nDEF L PointLight { }\n"
                             "DEF T Transform { children [ ROUTE A.isActive TO L.on ] }\n"
                             "Shape { ROUTE A.isOver TO L.on geometry Box { } }\n");
  ASSERT_NE(run.group, nullptr) << FirstMessage(run);
  auto* transform = static_cast<CGroup*>(ProtoChild(run.group, 2));
  ASSERT_NE(transform, nullptr);
  ASSERT_EQ(transform->m_Children.GetCount(), 1);
  // Taken straight from the list and not through ProtoChild, since a route inside the Transform
  // has no carrier around it.
  auto* inside = dynamic_cast<CRoute*>(static_cast<CNode__*>(transform->m_Children.GetHead()));
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(std::string(inside->m_strFromField), "isActive");
  // L is defined before the route in the same scope, so the end is already resolved to the light.
  EXPECT_EQ(inside->m_pToNode, ProtoChild(run.group, 1));
  int topRoutes = 0;
  // The place of the moved route among the children is left open, so it is searched for by type.
  // Exactly one may turn up, the isOver route; the isActive route must not appear here a second
  // time.
  for (int i = 0; i < run.group->m_Children.GetCount(); ++i)
    if (auto* route = dynamic_cast<CRoute*>(ProtoChild(run.group, i))) {
      ++topRoutes;
      EXPECT_EQ(std::string(route->m_strFromField), "isOver");
    }
  EXPECT_EQ(topRoutes, 1);
  delete run.group;
}
