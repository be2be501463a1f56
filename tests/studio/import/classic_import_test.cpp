/*
 * Checks the classic text importer from the bottom up: first the value and keyword readers, each
 * run on a bare CVrmlParse whose cursor moves through a local buffer, then whole worlds passed to
 * ImportText, then the DEF table alone. An import hands back a tree that the test deletes, while
 * world info and header metadata land in the CVrmlDoc. A refused text gives a null group and one
 * message, which is why most tests assert the group before they look into it. The reference tests
 * walk the tree and compare each pointer found with the nodes met on the way.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "studio/import/vrml_parse.h"
#include "studio/scene/appearance.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "tests/studio/import/import_test_support.h"

namespace {

// Runs one reader on a private copy of the text, since the readers need a writable char cursor,
// and turns a thrown CImportError into its message. An empty result means nothing was thrown. The
// reader is a plain function pointer, so the lambdas passed in cannot capture.
std::string ErrorOf(const std::string& text, void (*read)(CVrmlParse&)) {
  std::string buffer = text;
  CVrmlParse reader;
  reader.m_pText = reader.m_pCursor = buffer.data();
  reader.m_nTextLength = static_cast<int>(buffer.size());
  try {
    read(reader);
  } catch (CImportError& e) {
    return e.m_strMessage.GetString();
  }
  return "";
}

CNode__* Child(CGroup* group, int index) { return ImportedChild(group, index); }

}  // namespace

// The reads share one cursor, so their order is fixed: each starts where the one before it
// stopped.
TEST(ClassicReader, ValueReaders) {
  std::string text = "1,2,3 1.0] TRUE true T 1 yes x";
  CVrmlParse reader;
  reader.m_pText = reader.m_pCursor = text.data();
  double v[3];
  // Commas separate numbers just as blanks do: this reads 1, 2 and 3 and leaves 1.0 for the next
  // call.
  ReadDoubles(3, v, reader.m_pCursor);
  EXPECT_EQ(v[2], 3.0);
  ReadDoubles(1, v, reader.m_pCursor);
  EXPECT_EQ(v[0], 1.0);
  // A number ends at the bracket without taking it, so the bracket has to be consumed before the
  // booleans can be read.
  EXPECT_EQ(*reader.m_pCursor, ']');
  reader.ConsumeChar(']');
  // TRUE, true, T and 1 give 1; the word yes gives 0 rather than an error.
  int expected[] = {1, 1, 1, 1, 0};
  for (int e : expected) EXPECT_EQ(ReadBool(&reader), e);

  // Two numbers where three are asked for: running out of text is an error, not a short result.
  EXPECT_EQ(ErrorOf("4 5", [](CVrmlParse& r) {
              double d[3];
              ReadDoubles(3, d, r.m_pCursor);
            }),
            "Unexpected End of File");
  // The bare word b is refused, because an element of the list must be quoted.
  EXPECT_EQ(ErrorOf("[ \"a\" b ] x", [](CVrmlParse& r) { ReadMFString(r.m_pCursor, false, nullptr); }),
            "Invalid double quote parameter");
  std::string list = "[ \"a\" \"b\" ] x";
  char* c = list.data();
  // Every string of the list is followed by CR LF, the last one included.
  EXPECT_EQ(ReadMFString(c, true, nullptr), "a\r\nb\r\n");
  // Huge numbers read as 0 (doubles) or saturate (integers).
  std::string huge = "1e400 1099511627776 x";
  // ReadDoubles moves the cursor it is given, here the reader's own, so ReadInts carries on at the
  // second number.
  reader.m_pCursor = huge.data();
  ReadDoubles(1, v, reader.m_pCursor);
  EXPECT_EQ(v[0], 0.0);
  int i = 0;
  ReadInts(1, &i, &reader);
  // 1099511627776 is 2 to the power 40, so it is held at the largest 32-bit integer instead of
  // wrapping round to 0.
  EXPECT_EQ(i, 2147483647);
}

TEST(ClassicReader, KeywordsProgressAndSkips) {
  std::string text = "skinCoordIndex IS x y";
  CVrmlParse reader;
  reader.m_pText = reader.m_pCursor = text.data();
  // The keyword is there, but IS follows where the bracket is asked for. With a null flag that is
  // no match, and the cursor must stay put so that another keyword can be tried.
  EXPECT_EQ(MatchFieldKeyword("skinCoordIndex", "[", &reader, nullptr), 0);
  EXPECT_EQ(reader.m_pCursor, text.data());
  int flag = 5;
  // With a flag to write to, the same text matches: the flag goes from 5 to 0, and the cursor
  // passes the keyword and the blank to stop at IS.
  EXPECT_EQ(MatchFieldKeyword("skinCoordIndex", "[", &reader, &flag), 1);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(std::string(reader.m_pCursor, 2), "IS");
  EXPECT_FALSE(MatchKeyword("scale", &(reader)));

  std::string thousand(1000, ' ');
  std::string shown;
  // The progress hook is a plain function pointer, so its lambda cannot capture the local string
  // and reaches it through a static pointer.
  static std::string* sink;
  sink = &shown;
  g_pfnSetProgressWindowText = [](void*, const char* t) { *sink = t; };
  reader.m_pText = thousand.data();
  reader.m_nTextLength = 1000;
  // The hook ignores its window argument, so the reader's own address will do as the window.
  reader.m_pProgressWindow = &reader;
  // 999 of 1000 characters is 99.9 percent, which is cut to 99 and not rounded up.
  reader.m_pCursor = thousand.data() + 999;
  UpdateParseProgress(&reader);
  EXPECT_EQ(shown, "Parsing Data: 99% Complete");
  shown.clear();
  // With the cursor at the very end nothing is reported, so the text cleared above stays empty.
  reader.m_pCursor = thousand.data() + 1000;
  UpdateParseProgress(&reader);
  EXPECT_EQ(shown, "");
  // The hook is global and writes through a pointer to a local string; left in place, a later
  // progress call would write to a string that is gone.
  g_pfnSetProgressWindowText = nullptr;

  std::string skip = "  foo [ 1 \"]\" 2 ] next";
  reader.m_pText = skip.data();
  // Index 6 is the opening bracket, already past the field name, so the name in the log has to be
  // found by looking back from the cursor.
  reader.m_pCursor = skip.data() + 6;
  SkipUnknownField(&reader);
  EXPECT_EQ(std::string(reader.m_strLog), "Skipping: foo \n");
  // The quoted bracket does not end the list. The skip goes past the real closing bracket and the
  // blank after it, up to the next word.
  EXPECT_EQ(std::string(reader.m_pCursor), "next");
}

// The indices below follow the order of the text: 0 and 1 are 1box and its USE, 2 to 4 the two
// nodes named A and the USE, 5 the viewpoint, 6 and 7 the proto and its instance, 8 the exported
// group.
TEST(ClassicImport, DefUseAndDispatch) {
  CVrmlDoc document;
  ImportRun run = ImportText(document,
                             "#VRML V2.0 utf8\n"
                             "DEF 1box Group { }\nUSE 1box\n"
                             "DEF A Transform { scale 0 -2 1 }\nDEF A Group { }\nUSE A\n"
                             "DEF V Viewpoint { position 0 0 10 }\n"
                             "PROTO Transform [ ] { Group { } }\nTransform { }\n"
                             "DEF N Group { }\nEXPORT N AS alias\n"
                             "WorldInfo { info [ \"one\" ] title \"a\" }\n"
                             "WorldInfo { info \"two\" title \"b\" }\n");
  ASSERT_NE(run.group, nullptr) << (run.messages.empty() ? "" : run.messages[0]);
  // The import group's name contains the process id, so the expected name is put together at run
  // time.
  EXPECT_EQ(std::string(run.group->m_strDefName), std::string("Import_") + std::to_string(::getpid()) + "t.wrl");
  // A DEF name that starts with a digit gets an A in front. USE 1box still has to find the node,
  // as the next check shows.
  EXPECT_EQ(std::string(Child(run.group, 0)->m_strDefName), "A1box");
  EXPECT_EQ(static_cast<CRef*>(Child(run.group, 1))->m_pTarget, Child(run.group, 0));
  auto* transform = static_cast<CGroup*>(Child(run.group, 2));
  // A scale of 0 becomes 0.0001 and -2 loses its sign, so the stored factors are above zero.
  EXPECT_EQ(transform->m_Scale[0], 0.0001);
  EXPECT_EQ(transform->m_Scale[1], 2.0);
  // A is defined twice; the USE takes the nearest DEF before it, the Group at 3, not the Transform
  // at 2.
  EXPECT_EQ(static_cast<CRef*>(Child(run.group, 4))->m_pTarget, Child(run.group, 3));
  // The viewpoint arrives inside a Transform group made for it, and its DEF name stays on the
  // inner node, not on the wrapper.
  auto* wrapper = static_cast<CGroup*>(Child(run.group, 5));
  EXPECT_EQ(wrapper->m_nSubtype, kGroupTransform);
  EXPECT_EQ(std::string(static_cast<CNode__*>(wrapper->m_Children.GetHead())->m_strDefName), "V");
  EXPECT_EQ(std::string(Child(run.group, 6)->AsGenericNode()->m_strNodeType), "ProtoDeclare");
  // The PROTO takes over the word Transform: from its declaration on, the built-in node is no
  // longer what the word creates.
  ASSERT_NE(Child(run.group, 7)->AsGenericNode(), nullptr);
  EXPECT_EQ(std::string(Child(run.group, 7)->AsGenericNode()->m_strNodeType), "ProtoInstance");
  EXPECT_TRUE(Child(run.group, 8)->m_nFlags2 & kNodeFlag2Exported);
  EXPECT_EQ(std::string(Child(run.group, 8)->GetExportName()), "alias");
  // Info texts of several WorldInfo nodes add up, while the last title wins. The list form ends
  // "one" with CR LF, another CR LF separates the nodes, and the single string "two" gets no
  // ending.
  EXPECT_EQ(std::string(document.m_strWorldInfo), "one\r\n\r\ntwo");
  EXPECT_EQ(std::string(document.m_strWorldTitle), "b");
  delete run.group;
}

TEST(ClassicImport, GroupingAndHAnim) {
  CVrmlDoc document;
  // The last line ends in a comment with quotes and a second hash in it, which must not upset the
  // nodes already read.
  ImportRun run = ImportText(document,
                             "#X3D V3.0 utf8\nPROFILE Immersive\n"
                             "Layer2D { layout DEF L Layout { align [ \"LEFT\" \"TOP\" ] } }\n"
                             "LayoutGroup { layout USE L }\n"
                             "DEF J HAnimJoint { name \"HumanoidRoot\" llimit [ 1 2 3 ] }\n"
                             "Shape { geometry Box { size 1 2 3 } }\n"
                             "Group { children [ Transform { translation 1 2 3 } ] } # a \"#\" comment\n");
  ASSERT_NE(run.group, nullptr) << (run.messages.empty() ? "" : run.messages[0]);
  auto* layer = static_cast<CGroup*>(Child(run.group, 0));
  // The align words are stored as numbers: LEFT gives 0 in the first slot and TOP gives 2 in the
  // second.
  EXPECT_EQ(layer->GetExtra().m_Align[0], 0);
  EXPECT_EQ(layer->GetExtra().m_Align[1], 2);
  // The layout node is a member of the layer group and not one of its children, so the USE target
  // is an address inside that group.
  EXPECT_EQ(static_cast<CGroup*>(Child(run.group, 1))->m_LayoutNode.m_pUseTarget, &layer->m_LayoutNode);
  auto* joint = Child(run.group, 2)->AsHAnimJoint(true);
  ASSERT_NE(joint, nullptr);
  EXPECT_EQ(joint->m_nConstraintMask, 448);
  EXPECT_EQ(joint->m_LLimit[2], 3.0);
  ASSERT_NE(Child(run.group, 3)->AsShape(), nullptr);
  EXPECT_EQ(Child(run.group, 3)->GetShapeGeometryKind(), kNodeBox);
  delete run.group;
}

// The header lines and comments of the text: PROFILE and COMPONENT lines
// go, META lines go to the header metadata (but for the studio's own),
// comments end a line outside quotes, CR LF lines and a last line without a
// line feed are read, and an error names its line counting every line.
TEST(ClassicImport, HeaderLinesCommentsAndLineEnds) {
  CVrmlDoc document;
  // The comment after WorldInfo contains an opening brace and bracket; if they were read, the two
  // groups on the last line would end up nested or refused.
  ImportRun run = ImportText(document,
                             "#X3D V3.0 utf8\r\nPROFILE Immersive\r\nCOMPONENT H-Anim:1\r\n"
                             "META \"author\" \"me # not a comment\"\r\nMETA \"ExportTime\" \"now\"\r\n"
                             "WorldInfo { title \"a # b\" } # a comment { [\r\n"
                             "DEF G Group { } DEF H Group { }",
                             "t.x3dv");
  ASSERT_NE(run.group, nullptr) << (run.messages.empty() ? "" : run.messages[0]);
  // Only G and H become children: the WorldInfo goes into the document and the header lines leave
  // no node.
  ASSERT_EQ(run.group->m_Children.GetCount(), 2);
  EXPECT_EQ(std::string(Child(run.group, 1)->m_strDefName), "H");
  EXPECT_EQ(std::string(document.m_strWorldTitle), "a # b");
  std::vector<std::string> metas;
  for (POSITION pos = document.m_HeaderMetadata.GetHeadPosition(); pos;)
    metas.push_back(document.m_HeaderMetadata.GetNext(pos).GetString());
  // Name and content lie one after the other in a flat list, and the ExportTime pair is left out.
  EXPECT_EQ(metas, (std::vector<std::string>{"author", "me # not a comment"}));
  delete run.group;
  ImportRun refused = ImportText(document, "#X3D V3.0 utf8\nPROFILE Immersive\nMETA \"a\" \"b\"\n\nGroup { foo 1 }",
                                 "t.x3dv");
  EXPECT_EQ(refused.group, nullptr);
  ASSERT_EQ(refused.messages.size(), 1u);
  EXPECT_NE(refused.messages[0].find("Invalid Group parameter"), std::string::npos) << refused.messages[0];
  EXPECT_NE(refused.messages[0].find("Line Number 5"), std::string::npos) << refused.messages[0];
}

TEST(ClassicImport, Refusals) {
  CVrmlDoc document;
  struct Case { const char* text; const char* message; };
  Case cases[] = {
      {"#VRML V2.0 utf16\n", "Error\nIllegal File Format\n#VRML V2.0 utf16"},
      {"#VRML V2.0 utf8\nLOD { range 10 }\n", "Invalid LOD parameter"},
      {"#VRML V2.0 utf8\nGroup { children [\nGroup { }\n", "Unexpected End of File\nLine Number 3"},
      {"#VRML V2.0 utf8\nGroup { foo 1 }\n", "Invalid Group parameter"},
  };
  for (const Case& c : cases) {
    ImportRun run = ImportText(document, c.text);
    EXPECT_EQ(run.group, nullptr) << c.text;
    ASSERT_EQ(run.messages.size(), 1u) << c.text;
    EXPECT_NE(run.messages[0].find(c.message), std::string::npos) << run.messages[0];
  }
  // The 10000 groups are never closed, so without a depth limit the error would be the end of the
  // file; the message shows that the limit stops the import first.
  std::string deep = "#VRML V2.0 utf8\n";
  for (int i = 0; i < 10000; ++i) deep += "Group { children [ ";
  ImportRun run = ImportText(document, deep);
  EXPECT_EQ(run.group, nullptr);
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_NE(run.messages[0].find("Nesting too deep"), std::string::npos);
  EXPECT_TRUE(document.m_strWorldInfo.IsEmpty());
  // Every truncation of a small world is a clean import or a reported error.
  std::string world = "#VRML V2.0 utf8\nDEF T Transform { children [ Shape { geometry Box { } } ] }\n"
                      "WorldInfo { info \"x\" }\nROUTE T.a TO T.b\n";
  // The header line with its line feed is 16 characters long, so the shortest cut is a world with
  // a header and nothing else.
  for (size_t n = 16; n < world.size(); ++n) {
    ImportRun cut = ImportText(document, world.substr(0, n));
    // A null group with no message would be a silent failure, and this check catches it. Deleting
    // a null group does nothing, so both outcomes share the delete.
    EXPECT_TRUE(cut.group || cut.messages.size() == 1u);
    delete cut.group;
  }
}

namespace {

// Every node that a reference of the tree (USE targets of the nodes and of
// the nodes held by generic fields, reference nodes, route ends) points at,
// with the nodes of the tree itself.
void CollectTreeReferences(CNode__* node, std::vector<CNode__*>& nodes, std::vector<CNode__*>& targets) {
  // A node field may be empty; the check here lets the callers below pass its pointer on as it is.
  if (!node) return;
  nodes.push_back(node);
  // Targets are noted but not walked. Walking them would add a node outside the tree to the list
  // of its nodes and hide the very error looked for, and a node used inside itself would recurse
  // without end.
  if (node->m_pUseTarget) targets.push_back(node->m_pUseTarget);
  if (auto* ref = dynamic_cast<CRef*>(node); ref && ref->m_pTarget) targets.push_back(ref->m_pTarget);
  // A route end whose name was not found stays null and is no reference to check.
  if (auto* route = dynamic_cast<CRoute*>(node)) {
    if (route->m_pFromNode) targets.push_back(route->m_pFromNode);
    if (route->m_pToNode) targets.push_back(route->m_pToNode);
  }
  if (CGroup* group = node->AsGroup())
    for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
      CollectTreeReferences(static_cast<CNode__*>(group->m_Children.GetNext(pos)), nodes, targets);
  // Only the kept nodes of an appearance are walked. Its material, its textures and the geometry
  // are not added to the nodes, so a reference to one of those would count as leading out of the
  // tree.
  if (auto* shape = dynamic_cast<CShape*>(node); shape && shape->m_pAppearance)
    for (POSITION pos = shape->m_pAppearance->m_OtherNodes.GetHeadPosition(); pos;)
      CollectTreeReferences(static_cast<CNode__*>(shape->m_pAppearance->m_OtherNodes.GetNext(pos)), nodes, targets);
  // Single node and node array fields are the two kinds followed here; other fields are passed
  // over.
  if (CGenericNode* generic = node->AsGenericNode())
    for (POSITION pos = generic->m_Fields.GetHeadPosition(); pos;) {
      CObject* field = generic->m_Fields.GetNext(pos);
      if (auto* single = DYNAMIC_DOWNCAST(CNodeField, field)) CollectTreeReferences(single->m_pNode, nodes, targets);
      if (auto* array = DYNAMIC_DOWNCAST(CNodeArrayField, field))
        for (INT_PTR i = 0; i < array->m_Nodes.GetSize(); ++i)
          CollectTreeReferences(static_cast<CNode__*>(array->m_Nodes[i]), nodes, targets);
    }
}

}  // namespace

// A field given twice keeps its last value. When the first value held nodes
// that other nodes already USE or route to, those references are dropped
// with them, and later USEs and ROUTEs no longer find them: no reference of
// the imported tree points at a node outside it.
TEST(ClassicImport, NodesOfAFieldGivenAgainLeaveWithTheirReferences) {
  CVrmlDoc document;
  // "first 3" removes A and with it the USE in second; "third 4" removes B and the USE in fourth.
  // K's USE A and the A and B ends of the routes come later and must find nothing.
  ImportRun run = ImportText(document,
                             "#VRML V2.0 utf8\n"
                             "DEF H Holder { first DEF A Holder { } second USE A\n"
                             "  third [ DEF B Holder { } ] fourth USE B first 3 third 4 }\n"
                             "DEF K Holder { kept USE A }\n"
                             "ROUTE A.x TO H.y\n"
                             "ROUTE H.y TO B.x\n");
  ASSERT_NE(run.group, nullptr) << (run.messages.empty() ? "" : run.messages[0]);
  std::vector<CNode__*> nodes, targets;
  CollectTreeReferences(run.group, nodes, targets);
  // An empty list of targets would pass the loop below unnoticed, so this first makes sure that
  // the walk got into the tree.
  EXPECT_GT(nodes.size(), 3u);
  for (CNode__* target : targets)
    EXPECT_NE(std::find(nodes.begin(), nodes.end(), target), nodes.end()) << "a reference leads out of the tree";
  delete run.group;
}

// An appearance keeps the nodes it has no class for under their fields; a
// field given again lets go of the nodes it kept, and later USEs and ROUTEs
// no longer find them; a Material or ImageTexture replaces a kept node of
// its field.
TEST(ClassicImport, AnAppearanceKeepsNodesWithoutAClassByField) {
  CVrmlDoc document;
  // In the first appearance B replaces A, and the second shaders list replaces S1 along with its
  // USE B. In the second one, USE A and USE S1 therefore find nothing, the ImageTexture replaces
  // P2 and the Material replaces the Gold instance.
  ImportRun run = ImportText(document,
                             "#VRML V2.0 utf8\n"
                             "PROTO Gold [ ] { Material { } }\n"
                             "Shape { appearance Appearance {\n"
                             "  material DEF A Gold { } material DEF B Gold { }\n"
                             "  shaders [ DEF S1 Shader { } USE B ] shaders [ DEF S2 Shader { } USE B ]\n"
                             "  texture DEF P PixelTexture { } textureTransform TextureTransform3D { } }\n"
                             "  geometry Box { } }\n"
                             "Shape { appearance Appearance { material USE A shaders USE S1\n"
                             "  texture DEF P2 PixelTexture { } texture ImageTexture { url \"a.png\" }\n"
                             "  material Gold { } material Material { } } geometry Box { } }\n"
                             "Shape { appearance Appearance { texture USE P } geometry Box { } }\n"
                             "ROUTE S1.x TO S2.y\n"
                             "ROUTE S2.x TO B.y\n");
  ASSERT_NE(run.group, nullptr) << (run.messages.empty() ? "" : run.messages[0]);
  std::vector<CShape*> shapes;
  // The proto declaration and the routes are children too, so the shapes are picked by type. The
  // loop ends at the first index without a child.
  for (int i = 0; CNode__* child = Child(run.group, i); ++i)
    if (auto* shape = dynamic_cast<CShape*>(child)) shapes.push_back(shape);
  ASSERT_EQ(shapes.size(), 3u);
  // Writes each kept node as field:name, with the target's name after it for a USE. A USE is a
  // node of its own without a DEF name, hence "shaders:=USE B".
  auto kept = [](CShape* shape) {
    std::string text;
    for (POSITION pos = shape->m_pAppearance->m_OtherNodes.GetHeadPosition(); pos;) {
      auto* node = static_cast<CGenericNode*>(shape->m_pAppearance->m_OtherNodes.GetNext(pos));
      text += std::string(node->m_strContainerField) + ":" + std::string(node->m_strDefName) +
              (node->m_pUseTarget ? "=USE " + std::string(node->m_pUseTarget->m_strDefName) : "") + " ";
    }
    return text;
  };
  EXPECT_EQ(kept(shapes[0]), "material:B shaders:S2 shaders:=USE B texture:P textureTransform: ");
  // A Gold instance is kept as a generic node, so the typed material pointer stays null.
  EXPECT_EQ(shapes[0]->m_pAppearance->m_pMaterial, nullptr);
  // A and S1 left with the fields given again: nothing uses them.
  EXPECT_EQ(kept(shapes[1]), "");
  ASSERT_NE(shapes[1]->m_pAppearance->m_pMaterial, nullptr);
  EXPECT_EQ(shapes[1]->m_pAppearance->m_Textures.GetCount(), 1);
  // P was never replaced in the first shape, so a USE from another shape still finds it.
  EXPECT_EQ(kept(shapes[2]), "texture:=USE P ");
  std::vector<CNode__*> nodes, targets;
  CollectTreeReferences(run.group, nodes, targets);
  for (CNode__* target : targets)
    EXPECT_NE(std::find(nodes.begin(), nodes.end(), target), nodes.end()) << "a reference leads out of the tree";
  delete run.group;
}

// The DEF table of a scope: a later DEF of a name replaces the node, a
// forgotten name is not found (nor are its neighbours lost), and names stay
// found while the table grows.
TEST(ClassicImport, TheDefTableOfAScope) {
  // The unique_ptrs own the nodes and the scope only points at them; a scope that deleted its
  // nodes would free them twice.
  CVrmlParseScope scope;
  std::vector<std::unique_ptr<CGroup>> nodes;
  for (int i = 0; i < 3000; ++i) nodes.push_back(std::make_unique<CGroup>());
  auto name = [](int i) { return "N" + std::to_string(i); };
  for (int i = 0; i < 3000; ++i) scope.Set(name(i), nodes[i].get());
  // N is the beginning of every name in the table and must not match any of them.
  EXPECT_EQ(scope.Find("N"), nullptr);
  EXPECT_EQ(scope.Find(""), nullptr);
  // Node 8 now goes by two names, N7 and N8, and both must find it.
  scope.Set("N7", nodes[8].get());
  // Nodes are forgotten by pointer and not by name, so the test here picks nodes 10 and 11, which
  // takes away N10 and N11.
  scope.ForgetIf([&](CNode__* node) { return node == nodes[10].get() || node == nodes[11].get(); });
  for (int i = 0; i < 3000; ++i) {
    CNode__* expected = i == 7 ? nodes[8].get() : i == 10 || i == 11 ? nullptr : nodes[i].get();
    ASSERT_EQ(scope.Find(name(i)), expected) << i;
  }
  // A forgotten name can be given again.
  scope.Set("N10", nodes[0].get());
  EXPECT_EQ(scope.Find("N10"), nodes[0].get());
  EXPECT_EQ(scope.Find("N11"), nullptr);
  // Only the name's latest node counts when nodes are forgotten, whether
  // or not a look-up came between the DEFs.
  for (bool lookUpBetween : {false, true}) {
    CVrmlParseScope twice;
    twice.Set("A", nodes[1].get());
    twice.Set("B", nodes[1].get());
    if (lookUpBetween) {
      EXPECT_EQ(twice.Find("A"), nodes[1].get());
    }
    twice.Set("A", nodes[2].get());
    twice.Set("B", nodes[3].get());
    // A last stood for node 2, so it goes and must not fall back to node 1. B last stood for node
    // 3, so it stays although its earlier node 1 is matched.
    twice.ForgetIf([&](CNode__* node) { return node == nodes[1].get() || node == nodes[2].get(); });
    EXPECT_EQ(twice.Find("A"), nullptr) << lookUpBetween;
    EXPECT_EQ(twice.Find("B"), nodes[3].get()) << lookUpBetween;
  }
}
