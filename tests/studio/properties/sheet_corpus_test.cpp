// Real worlds through the property sheet: each world of the outside corpus
// is imported into a document in the main window, every node of it is made
// current in turn (the sheet loads its pages and, when the next node comes,
// applies them to it), and the export afterwards must be the export before.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/frame.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/scene/group.h"
#include "studio/scene/edit_tolerance.h"
#include "studio/shell/child_frame.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/startup_splash.h"
#include "studio/view/vrml_view.h"
#include "tests/studio/properties/sheet_window_fixture.h"
#include "tests/studio/shell/shell_test_support.h"

namespace fs = std::filesystem;

namespace {

// Makes one parameterized test out of each .x3d, .wrl and .x3dv file below ZORV_CORPUS_DIR. The
// path relative to that folder is the test parameter: it goes into the test's name and, joined to
// the folder again, gives the file to import. The test exports the scene, flattens its node tree
// into a list, takes the list through the sheet, exports again and compares the two texts,
// reporting the first line that differs.
std::vector<std::string> CorpusWorlds() {
  std::vector<std::string> files;
  const fs::path corpus = ZORV_CORPUS_DIR;
  if (!fs::exists(corpus)) return files;
  for (auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext == ".x3d" || ext == ".wrl" || ext == ".x3dv") files.push_back(fs::relative(entry.path(), corpus).string());
  }
  // Directory iteration has no specified order; sorting keeps the index in each test's name the
  // same from run to run while the corpus is unchanged.
  std::sort(files.begin(), files.end());
  return files;
}

// Lists a node before what hangs below it: first the linked node, then the children in order. Null
// is accepted, so m_pLinkedNode needs no check, and the cast to CGroup relies on the kind test
// above it.
void CollectNodes(CNode__* node, std::vector<CNode__*>& out) {
  if (!node) return;
  out.push_back(node);
  if (node->m_nNodeKind != kNodeGroup) return;
  auto* group = static_cast<CGroup*>(node);
  CollectNodes(group->m_pLinkedNode, out);
  for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
    CollectNodes(static_cast<CNode__*>(group->m_Children.GetNext(pos)), out);
}

class SheetCorpusTest : public sheet_test::SheetWindowFixture<::testing::TestWithParam<std::string>> {
 protected:
  std::string Export(const char* name) {
    const std::string path = folder / name;
    // If no file gets written, the stream below fails to open and the result is empty, which the
    // test's ASSERT_FALSE catches for the first export.
    doc->ExportScene(path.c_str(), 0xA2, nullptr);
    std::ifstream in(path);
    // The export's time stamp aside.
    std::string text, line;
    while (std::getline(in, line))
      if (line.find("'ExportTime'") == std::string::npos && line.find("'ExportDate'") == std::string::npos)
        text += line + "\n";
    return text;
  }
};

TEST_P(SheetCorpusTest, SelectingEveryNodeLeavesTheWorldAsItWas) {
  const fs::path file = fs::path(ZORV_CORPUS_DIR) / GetParam();
  if (!doc->ImportWeb3DFile(file.string().c_str(), nullptr, nullptr, 4, nullptr))
    GTEST_SKIP() << "the import refuses it (its own corpus test names why)";
  doc->SetCurrentNode(nullptr, true);
  const std::string before = Export("before.x3d");
  ASSERT_FALSE(before.empty());
  std::vector<CNode__*> nodes;
  CollectNodes(reinterpret_cast<CNode__*>(doc->m_pRootGroup), nodes);
  std::set<CNode__*> shown;
  for (CNode__* node : nodes) {
    doc->SetCurrentNode(node, true);
    CNodePropSheet* sheet = TestApp().m_pPropSheet;
    ASSERT_TRUE(sheet);
    // Keyed on the node the document really holds as current, not on the one asked for, so entries
    // that lead to the same current node page through the sheet once.
    if (!shown.insert(doc->m_pCurrentNode).second) continue;
    // Each page shows its values once, as a user paging through would.
    for (int i = 0; i < sheet->GetPageCount(); ++i) sheet->SetActivePage(i);
  }
  // No next node follows the last one, so clearing the selection is what gets its pages applied
  // before the second export.
  doc->SetCurrentNode(nullptr);
  const std::string after = Export("after.x3d");
  if (after != before) {
    std::istringstream a(before), b(after);
    std::string la, lb;
    // Counts from 1 in the filtered text: if two lines agree and the third differs, it ends at 3.
    // Dropped time stamp lines are not counted.
    int line = 1;
    while (std::getline(a, la) && std::getline(b, lb) && la == lb) ++line;
    ADD_FAILURE() << GetParam() << ": the export changed at line " << line << ":\n  before: " << la
                  << "\n  after:  " << lb;
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, SheetCorpusTest, ::testing::ValuesIn(CorpusWorlds()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           // Test names must be unique: "a-b.wrl" and "a_b.wrl" both become
                           // "a_b_wrl", and only the index tells them apart.
                           return name + "_" + std::to_string(info.index);
                         });
// With no corpus folder the list is empty, which GoogleTest would otherwise report as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SheetCorpusTest);

}  // namespace
