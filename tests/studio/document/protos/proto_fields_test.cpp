// Field listing for the route and binding pages, the IS binding rule, the
// renaming of an interface field, and the field factories.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"

namespace fs = std::filesystem;

// One field of each access type is listed for each direction. Direction 0 shows what can send, 1
// what can receive and -1 every field under its plain name. The compact form leaves out the access
// type in braces.
TEST(ProtoFields, ScriptFieldsListedByDirection) {
  CVrmlDoc doc;
  CGenericNode script("Script");
  doc.NewFieldDeclaration(&script, "speed", "SFFloat", "inputOutput", "1");
  doc.NewFieldDeclaration(&script, "count", "SFInt32", "initializeOnly", "0");
  doc.NewFieldDeclaration(&script, "done", "SFBool", "outputOnly", "");
  doc.NewFieldDeclaration(&script, "go", "SFTime", "inputOnly", "");
  struct Case {
    int direction;
    bool compact;
    std::vector<std::string> shown;
  };
  // The inputOutput field speed appears in both directions, as speed_changed when sending and as
  // set_speed when receiving. The initializeOnly field count takes no part in events, so it shows
  // up with -1 alone.
  const Case cases[] = {
      {0, false, {"speed_changed: SFFloat {inputOutput}", "done: SFBool {outputOnly}"}},
      {1, false, {"set_speed: SFFloat {inputOutput}", "go: SFTime {inputOnly}"}},
      {1, true, {"set_speed: SFFloat", "go: SFTime"}},
      {-1, true, {"speed: SFFloat", "count: SFInt32", "done: SFBool", "go: SFTime"}},
  };
  for (const Case& c : cases) {
    CStringList display;
    // The lists are made anew for each case, so entries from the previous direction cannot be
    // counted again.
    CStringArray imported, types, access, events;
    doc.ListNodeFields(&script, "Script", display, imported, types, access, events, c.direction, c.compact);
    std::vector<std::string> shown;
    for (POSITION pos = display.GetHeadPosition(); pos;) shown.push_back(display.GetNext(pos).GetString());
    EXPECT_EQ(shown, c.shown) << "direction " << c.direction;
    // The event names run parallel to the displayed lines, one for each.
    EXPECT_EQ(events.GetSize(), static_cast<INT_PTR>(c.shown.size()));
  }
  CString type, access;
  // The event name leads back to the declared field: set_speed finds speed with its type and
  // access.
  ASSERT_TRUE(doc.FindEventFieldType(&script, "Script", "set_speed", type, access));
  EXPECT_EQ(type, "SFFloat");
  EXPECT_EQ(access, "inputOutput");
  EXPECT_FALSE(doc.FindEventFieldType(&script, "Script", "missing", type, access));
}

// A pair is allowed when both access types are equal or the second is inputOutput. The order
// matters: initializeOnly to inputOutput is allowed, inputOutput to initializeOnly is not.
TEST(ProtoFields, AccessTypesThatMayBeBound) {
  const char* const names[4] = {"initializeOnly", "inputOnly", "outputOnly", "inputOutput"};
  // Rows are the first argument and columns the second, both in the order of names.
  const int allowed[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0, 0, 0, 1}};
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b)
      EXPECT_EQ(CanConnectAccessTypes(names[a], names[b]), allowed[a][b] != 0) << names[a] << " -> " << names[b];
}

TEST(ProtoFields, FactoriesNameAndFillTheirNodes) {
  CVrmlDoc doc;
  // The remembered access and type are globals shared with other tests, and the defaults expected
  // below apply just when they are empty.
  g_strLastFieldAccessType.Empty();
  g_strLastFieldType.Empty();
  CGenericNode script("Script");
  CGenericNode* first = doc.AddFieldDeclaration(&script);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetFieldValueText("name"), "NewField1");
  EXPECT_EQ(first->GetFieldValueText("accessType"), "inputOutput");
  EXPECT_EQ(first->GetFieldValueText("type"), "SFString");
  EXPECT_EQ(first->GetFieldValueText("value"), "");
  // Its result is not needed; it takes the second number, so the next name must be NewField3.
  doc.AddFieldDeclaration(&script);
  // Once set, the remembered values replace the defaults inputOutput and SFString for the next
  // declaration.
  g_strLastFieldAccessType = "initializeOnly";
  g_strLastFieldType = "SFVec3f";
  CGenericNode* third = doc.AddFieldDeclaration(&script);
  EXPECT_EQ(third->GetFieldValueText("name"), "NewField3");
  EXPECT_EQ(third->GetFieldValueText("accessType"), "initializeOnly");
  EXPECT_EQ(third->GetFieldValueText("type"), "SFVec3f");
  // Emptied again so that tests running later start from the defaults.
  g_strLastFieldAccessType.Empty();
  g_strLastFieldType.Empty();
  EXPECT_EQ(doc.AddFieldDeclaration(nullptr), nullptr);

  CGenericNode instance("ProtoInstance");
  // With null for both strings the node still gets a name, the default NewFieldValue, and can be
  // found by it.
  CGenericNode* value = doc.AddFieldValueNode(&instance, nullptr, nullptr);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->GetFieldValueText("name"), "NewFieldValue");
  EXPECT_EQ(instance.FindFieldValueNode("NewFieldValue"), value);
  EXPECT_EQ(doc.AddFieldValueNode(nullptr, "a", "b"), nullptr);
}

// Two routes end in a field called pos, but just one of them leads to an instance of the PROTO.
// The renaming has to go by the target's declaration and not by the field name alone.
TEST(ProtoFields, RenamingAnInterfaceFieldFollowsInstanceRoutesAndIsRecords) {
  const std::string path = (fs::temp_directory_path() / ("zorv_rename_" + std::to_string(::getpid()) + ".wrl")).string();
  std::ofstream(path, std::ios::binary) << "#VRML V2.0 utf8\n"
                                           "PROTO Door [ exposedField SFVec3f pos 0 0 0 ]\n"
                                           "{ Transform { translation IS pos } }\n"
                                           "DEF door1 Door { }\n"
                                           "DEF other Transform { }\n"
                                           "DEF src Transform { }\n";
  auto previous = AfxSetMessageBoxHandler([](LPCTSTR, UINT, UINT) { return IDOK; });
  CVrmlDoc doc;
  doc.BuildDefaultScene();
  CNode__* imported = doc.ImportWeb3DFile(path.c_str(), nullptr, nullptr, 4, nullptr);
  // The handler and the file are cleaned up before the first ASSERT, so a failed import leaves
  // neither behind.
  AfxSetMessageBoxHandler(previous);
  std::remove(path.c_str());
  ASSERT_NE(imported, nullptr);
  CObList found;
  CGenericNode* declaration = doc.FindGenericNodes("ProtoDeclare", found);
  CGenericNode* door = doc.FindGenericNodes("ProtoInstance", found);
  ASSERT_NE(declaration, nullptr);
  ASSERT_NE(door, nullptr);
  // Makes sure that the node found is the instance the first route is meant to reach.
  ASSERT_EQ(door->m_strDefName, "door1");
  CNode__* other = nullptr;
  CNode__* source = nullptr;
  // Looks through groups from the root down. Both names belong to Transforms, so generic nodes
  // need not be entered.
  std::function<void(CNode__*)> find = [&](CNode__* n) {
    if (n->m_strDefName == "other") other = n;
    if (n->m_strDefName == "src") source = n;
    if (CGroup* g = n->AsGroup())
      for (POSITION pos = g->m_Children.GetHeadPosition(); pos;) find(static_cast<CNode__*>(g->m_Children.GetNext(pos)));
  };
  find(doc.m_pRootGroup);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(source, nullptr);
  // The routes have the same source and field names and differ in their target alone. They are
  // added to the ground group to be part of the document's tree.
  auto route = [&](CNode__* to) {
    auto* r = new CRoute;
    r->m_pFromNode = source;
    r->m_strFromField = "translation";
    r->m_pToNode = to;
    r->m_strToField = "pos";
    doc.GetGroundGroup()->AddChild(r);
    return r;
  };
  CRoute* toDoor = route(door);
  CRoute* toOther = route(other);

  // The renaming covers the instance routes and the IS records of the body, which are checked in
  // turn.
  doc.RenameProtoField(declaration, "pos", "position");
  EXPECT_EQ(toDoor->m_strToField, "position");
  EXPECT_EQ(toOther->m_strToField, "pos");
  CGenericNode* body = declaration->FindChildOfType("ProtoBody", false);
  ASSERT_NE(body, nullptr);
  int renamed = 0;
  // Visits the body's nodes and looks at their IS records; a node without any may have a null
  // list. The old name must be gone from every record reached.
  std::function<void(CNode__*)> records = [&](CNode__* n) {
    if (n->m_pIsList)
      for (POSITION pos = n->m_pIsList->GetHeadPosition(); pos;) {
        auto* is = static_cast<CIsConnect*>(n->m_pIsList->GetNext(pos));
        EXPECT_NE(is->m_strProtoField, "pos");
        if (is->m_strProtoField == "position") ++renamed;
      }
    if (CGroup* g = n->AsGroup())
      for (POSITION pos = g->m_Children.GetHeadPosition(); pos;) records(static_cast<CNode__*>(g->m_Children.GetNext(pos)));
    // The body is itself a generic node, so its content is reached through this branch.
    if (CGenericNode* g = n->AsGenericNode()) {
      CObList held;
      g->CollectChildren(held, true);
      for (POSITION pos = held.GetHeadPosition(); pos;) records(static_cast<CNode__*>(held.GetNext(pos)));
    }
  };
  records(body);
  // The world has a single "IS pos". A count of 0 would mean that the record was lost or that the
  // walk missed it.
  EXPECT_EQ(renamed, 1);
}
