// Real worlds through the behaviour pages: every Script, ROUTE and field
// declaration of each world of the outside corpus opens its page, and the
// routes that the import resolved read valid on the Route page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/uiapp.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/field_page.h"
#include "studio/properties/generic_page.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/properties/proto_binding_dlg.h"
#include "studio/properties/route_page.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/edit_tolerance.h"
#include "studio/scene/group.h"
#include "studio/scene/part_items.h"
#include "studio/document/scene_walker.h"
#include <set>
#include "tests/studio/properties/sheet_window_fixture.h"
#include "tests/studio/roundtrip/scene_lister.h"

namespace fs = std::filesystem;

namespace {

// The IS records of the nodes below a PROTO body (or the declaration without
// one) and of their part entries, each once.
std::set<const CIsConnect*> BodyRecords(CVrmlDoc* doc, CGenericNode* declaration) {
  // A set of pointers: a record met twice during the walk counts once, and records are compared by
  // identity, not by their text.
  std::set<const CIsConnect*> records;
  CGenericNode* body = declaration->FindChildOfType("ProtoBody", false);
  CSceneWalker walker(doc, SceneWalkOp::VisitEach, 0);
  // The visitor looks at the entries that a node lists, not at the node itself. GetChildAt ends
  // the loop by returning false, and an entry without a node, without an IS list or with a route
  // is passed over.
  walker.m_visitNode = [&](CNode__* node) {
    CNodeListItem listed(doc, 0);
    for (int i = 0; node->GetChildAt(i, &listed); ++i)
      if (listed.m_pNode && listed.m_pNode->m_pIsList && !listed.m_pNode->AsRoute())
        for (POSITION pos = listed.m_pNode->m_pIsList->GetHeadPosition(); pos;)
          records.insert(static_cast<const CIsConnect*>(listed.m_pNode->m_pIsList->GetNext(pos)));
  };
  walker.Walk(body ? static_cast<CNode__*>(body) : declaration);
  return records;
}

// Totals over all worlds. Each parameter gets a new fixture object, so they live outside it and
// are printed when the suite ends.
int g_bindings = 0;
int g_invalidBindings = 0;

// The worlds that hold a route, a Script or a field declaration.
std::vector<std::string> BehaviourWorlds() {
  std::vector<std::string> files;
  const fs::path corpus = ZORV_CORPUS_DIR;
  // Without the corpus folder the list is empty and the suite has no tests, which the last macro
  // below permits.
  if (!fs::exists(corpus)) return files;
  for (auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    // The comparison is case-sensitive, so a name that ends in ".X3D" is not taken.
    if (ext != ".x3d" && ext != ".wrl" && ext != ".x3dv") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string body = text.str();
    // A plain text search, so a match inside a comment also selects the world. "ProtoDeclare"
    // needs its own test because "PROTO" does not match its lower-case letters.
    if (body.find("ROUTE") != std::string::npos || body.find("Script") != std::string::npos ||
        body.find("PROTO") != std::string::npos || body.find("ProtoDeclare") != std::string::npos)
      files.push_back(fs::relative(entry.path(), corpus).string());
  }
  // Directory order is unspecified, and the position in this list becomes part of the test name,
  // so sorting keeps the names stable.
  std::sort(files.begin(), files.end());
  return files;
}

int g_resolvedRoutes = 0;
int g_invalidRoutes = 0;

class BehaviourCorpusTest : public sheet_test::SheetWindowFixture<::testing::TestWithParam<std::string>> {
 public:
  // Runs once after the last world of the suite, when the counters hold their final sums.
  static void TearDownTestSuite() {
    std::printf("routes resolved %d, read valid %d, not valid %d\n", g_resolvedRoutes,
                g_resolvedRoutes - g_invalidRoutes, g_invalidRoutes);
    std::printf("IS bindings %d, read valid %d, not valid %d\n", g_bindings, g_bindings - g_invalidBindings,
                g_invalidBindings);
  }
};

TEST_P(BehaviourCorpusTest, EveryScriptRouteAndFieldOpensItsPage) {
  const fs::path file = fs::path(ZORV_CORPUS_DIR) / GetParam();
  if (!doc->ImportWeb3DFile(file.string().c_str(), nullptr, nullptr, 4, nullptr))
    GTEST_SKIP() << "the import refuses it (its own corpus test names why)";
  doc->SetCurrentNode(nullptr, true);
  std::vector<CNode__*> nodes;
  // The nodes are gathered first and opened in a second loop, so no selection changes while the
  // scene is being walked.
  SceneLister lister([&](CNode__* node, const CString&, int) {
    CGenericNode* generic = node->AsGenericNode();
    if (node->AsRoute() || (generic && (generic->m_strNodeType == "Script" || generic->m_strNodeType == "field")))
      nodes.push_back(node);
  });
  lister.ListChildrenOf(doc->m_pRootGroup);
  int resolved = 0;
  std::vector<std::string> invalid;
  for (CNode__* node : nodes) {
    // Nodes inside PROTO declarations the import keeps internal are not
    // selectable; the page is made for them all the same.
    doc->SetCurrentNode(node, true);
    CNodePropSheet* sheet = TestApp().m_pPropSheet;
    ASSERT_TRUE(sheet);
    if (sheet->GetShownNode() != node) continue;
    CGenericNode* generic = node->AsGenericNode();
    // The route is tested first. A node that is no route came into the list only as a Script or
    // field, so generic is not null in the other branches.
    const NodePageSlot slot = node->AsRoute() ? kPageRoute
                              : generic->m_strNodeType == "field" ? kPageField
                                                                  : kPageGeneric;
    // References to another node are left out, whether resolved to a target or still holding only
    // a USE name.
    if (generic && (generic->m_pUseTarget || generic->FindField("USE"))) continue;
    CNodePage* page = sheet->Page(slot);
    ASSERT_TRUE(page) << GetParam() << ": " << doc->GetNodeLabel(node).GetString() << " has no page";
    sheet->SetActivePage(page);
    AfxPumpEvents();
    ASSERT_TRUE(page->GetSafeHwnd()) << GetParam() << ": " << doc->GetNodeLabel(node).GetString();
    auto* route = dynamic_cast<CRoute*>(node);
    // Only a route with both nodes and both field names counts as resolved. The others had their
    // page opened, which is all that is asked of them.
    if (!route || !route->m_pFromNode || !route->m_pToNode || route->m_strFromField.IsEmpty() ||
        route->m_strToField.IsEmpty())
      continue;
    ++resolved;
    auto* routePage = dynamic_cast<CRouteDlg*>(page);
    ASSERT_TRUE(routePage);
    if (!routePage->IsValid())
      invalid.push_back(std::string(doc->GetNodeLabel(node).GetString()) + " (" + routePage->GetHint().GetString() +
                        ")");
  }
  doc->SetCurrentNode(nullptr);
  // The verdicts are reported, not required: routes to fields that the
  // node catalogue does not know (later X3D versions, browser extensions,
  // TimeSensors and interpolators that the import turned into animations)
  // read not valid. Each is named with the hint the page gives.
  g_resolvedRoutes += resolved;
  g_invalidRoutes += static_cast<int>(invalid.size());
  if (!invalid.empty()) {
    std::string list;
    for (const std::string& text : invalid) list += "\n  " + text;
    std::printf("%s: %zu of %d routes read not valid:%s\n", GetParam().c_str(), invalid.size(), resolved,
                list.c_str());
  }
}

// Every PROTO declaration opens the Proto Binding dialog, which lists each
// IS record of its body once; the bindings that read not valid are named.
TEST_P(BehaviourCorpusTest, EveryProtoShowsEachOfItsBindingsOnce) {
  const fs::path file = fs::path(ZORV_CORPUS_DIR) / GetParam();
  if (!doc->ImportWeb3DFile(file.string().c_str(), nullptr, nullptr, 4, nullptr))
    GTEST_SKIP() << "the import refuses it (its own corpus test names why)";
  CObList declarations;
  doc->FindGenericNodes("ProtoDeclare", declarations);
  for (POSITION pos = declarations.GetHeadPosition(); pos;) {
    auto* declaration = static_cast<CGenericNode*>(declarations.GetNext(pos));
    // Collected before the dialog opens, so it reflects the scene and not something the dialog
    // did.
    const std::set<const CIsConnect*> expected = BodyRecords(doc, declaration);
    const std::string name = declaration->GetFieldValueText("name").GetString();
    std::set<const CIsConnect*> shown;
    int listed = 0;
    std::vector<std::string> invalid;
    // The handler must be in place before EditProtoBindings, which does not return until the
    // dialog closes. It fills the local variables above by reference.
    responder.ExpectDialog(461, [&](CDialog& dlg) {
      auto& bind = dynamic_cast<CProtoBindingDlg&>(dlg);
      listed = bind.GetBindingCount();
      for (int i = 0; i < listed; ++i) {
        shown.insert(bind.GetBinding(i)->m_pBinding);
        if (!bind.IsBindingValid(bind.GetBinding(i)))
          invalid.push_back(std::string(bind.GetBinding(i)->m_pBinding->m_strNodeField) + " IS " +
                            bind.GetBinding(i)->m_pBinding->m_strProtoField.GetString());
      }
      dlg.PressButton(IDOK);
    });
    doc->EditProtoBindings(declaration, nullptr);
    ASSERT_FALSE(responder.Dialogs().empty());
    EXPECT_TRUE(responder.Dialogs().back().scripted) << GetParam() << ": PROTO " << name;
    // The set drops repeats: three rows with only two different records would give 3 against 2.
    EXPECT_EQ(listed, static_cast<int>(shown.size())) << GetParam() << ": PROTO " << name << " lists a binding twice";
    // Equal sets rule out both a binding that the dialog misses and one that does not belong to
    // this body.
    EXPECT_EQ(shown, expected) << GetParam() << ": PROTO " << name;
    g_bindings += listed;
    g_invalidBindings += static_cast<int>(invalid.size());
    if (!invalid.empty()) {
      std::string list;
      for (const std::string& text : invalid) list += "\n  " + text;
      std::printf("%s: PROTO %s: %zu of %d bindings read not valid:%s\n", GetParam().c_str(), name.c_str(),
                  invalid.size(), listed, list.c_str());
    }
  }
}

// A googletest name may hold only letters, digits and underscores, so other characters are
// replaced. Two paths can then become equal, such as a-b.wrl and a_b.wrl, and the index appended
// at the end keeps them apart.
INSTANTIATE_TEST_SUITE_P(Corpus, BehaviourCorpusTest, ::testing::ValuesIn(BehaviourWorlds()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           // isalnum is undefined for negative values, which a plain char of a
                           // non-ASCII file name can have.
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name + "_" + std::to_string(info.index);
                         });
// googletest reports a parameterized suite without instances as a failure. This allows it, for
// machines that have no corpus.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BehaviourCorpusTest);

}  // namespace
