// The classic driver's passes after reading: materials joining the
// palette, inner groups named after their Transforms, the attachment and
// selection of the import with its undo step, layers hoisted under the root,
// and the please-wait window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "studio/document/undo_records.h"
#include "studio/document/vrml_doc.h"
#include "studio/import/vrml_parse.h"
#include "studio/scene/appearance.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "tests/studio/import/import_test_support.h"

namespace {

// Runs whole imports on a default scene. Texts that would go to a message box are collected in
// messages_ and answered with OK, so a refusal cannot stop a test and its reason can be printed
// with the failure. Worlds go through real files, which Write() creates and TearDown() removes.
class ClassicDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler refers to this fixture, so the previous one is kept and put back in TearDown();
    // otherwise a later message would reach a destroyed object. It is set before the scene is
    // built, so that messages from there are caught too.
    previous_ = AfxSetMessageBoxHandler([this](LPCTSTR text, UINT, UINT) {
      messages_.push_back(text);
      return IDOK;
    });
    doc_.BuildDefaultScene();
  }
  void TearDown() override {
    AfxSetMessageBoxHandler(previous_);
    for (const std::string& path : files_) std::remove(path.c_str());
  }
  // The process id in the name keeps test processes that run side by side from sharing a file. The
  // path is noted even if the file could not be opened, as removing a missing file does no harm.
  std::string Write(const std::string& text, const char* name) {
    std::string path = (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + name)).string();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    files_.push_back(path);
    return path;
  }
  // Counts the undo records whose text begins with "Create Node: "; a match further inside the
  // text does not count. A document without an undo list has none. Tests compare the number before
  // and after an import.
  int CreateSteps() {
    int creates = 0;
    if (!doc_.m_pUndoList) return 0;
    for (POSITION pos = doc_.m_pUndoList->GetHeadPosition(); pos;) {
      CString text = static_cast<CUndoRecord*>(doc_.m_pUndoList->GetNext(pos))->m_Before.m_strText;
      if (text.Find("Create Node: ") == 0) ++creates;
    }
    return creates;
  }

  CVrmlDoc doc_;
  AfxMessageBoxHandler previous_;
  std::vector<std::string> messages_;
  std::vector<std::string> files_;
};

// Gives the material of the Shape a node leads to, or null when there is no node, no Shape, no
// appearance or no material, so callers can pass on whatever they found.
CMaterial* MaterialOf(CNode__* node) {
  auto* shape = node ? dynamic_cast<CShape*>(node->ResolveLinkedNode()) : nullptr;
  return shape && shape->m_pAppearance ? shape->m_pAppearance->m_pMaterial : nullptr;
}

TEST_F(ClassicDriverTest, AnImportIsAttachedSelectedAndUndoableWithItsMaterialsInThePaletteAndNamedInnerGroups) {
  // The default scene may bring materials of its own, so the test counts from here.
  const int palette = static_cast<int>(doc_.m_Materials.GetCount());
  std::string path = Write("#VRML V2.0 utf8\n"
                           "Shape { appearance Appearance { material Material { diffuseColor 0.1 0.2 0.3 } } geometry Box { } }\n"
                           "Shape { appearance Appearance { material Material { diffuseColor 0.1 0.2 0.3 } } geometry Box { } }\n"
                           "Shape { appearance Appearance { material Material { diffuseColor 0.9 0.2 0.3 } } geometry Box { } }\n"
                           "DEF T Transform { children [ Group { } ] }\n",
                           "driver.wrl");
  const int steps = CreateSteps();
  // Flag 4 makes the import quiet. Without flag 1 the result is attached to the document's working
  // group.
  CNode__* imported = doc_.ImportWeb3DFile(path.c_str(), nullptr, nullptr, 4, nullptr);
  ASSERT_NE(imported, nullptr) << (messages_.empty() ? "" : messages_[0]);
  auto* group = imported->AsGroup();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetParent(), doc_.m_pWorkingGroup);
  ASSERT_EQ(group->m_Children.GetCount(), 4);
  auto child = [&](int i) { return static_cast<CNode__*>(group->m_Children.GetAt(group->m_Children.FindIndex(i))); };
  // The materials read belong to the palette afterwards.
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(MaterialOf(child(i)), nullptr) << i;
    EXPECT_TRUE(doc_.m_Materials.Find(MaterialOf(child(i)))) << i;
  }
  // The first two materials have the same colour and are still counted as two: equal materials
  // within the file are not merged with each other.
  EXPECT_EQ(static_cast<int>(doc_.m_Materials.GetCount()), palette + 3);
  // The unnamed group inside the named Transform takes its name.
  auto* transform = child(3)->AsGroup();
  ASSERT_NE(transform, nullptr);
  // The name is built from the Transform's, T, and the word Group.
  EXPECT_EQ(std::string(static_cast<CNode__*>(transform->m_Children.GetHead())->m_strDefName), "TGroup");
  // The import is the newest selection, with a creation step for undo.
  ASSERT_FALSE(doc_.m_SelectionHistory.IsEmpty());
  EXPECT_EQ(doc_.m_SelectionHistory.GetTail(), imported);
  // The whole import is one creation step, although it brought four children.
  EXPECT_EQ(CreateSteps(), steps + 1);
}

// Flag 1 leaves the import without a parent, so the test owns both results. The same file is read
// once without a log and once with one, and only the first may change the selection.
TEST_F(ClassicDriverTest, ADetachedImportHasNoParentAndNoUndoStepAndALogSkipsTheSelection) {
  std::string path = Write("#VRML V2.0 utf8\nGroup { }\n", "detached.wrl");
  const int steps = CreateSteps();
  CNode__* detached = doc_.ImportWeb3DFile(path.c_str(), nullptr, nullptr, 1 | 4, nullptr);
  ASSERT_NE(detached, nullptr);
  EXPECT_EQ(detached->GetParent(), nullptr);
  EXPECT_EQ(doc_.m_SelectionHistory.GetTail(), detached);
  EXPECT_EQ(CreateSteps(), steps);
  CString log = "untouched";
  CNode__* logged = doc_.ImportWeb3DFile(path.c_str(), nullptr, &log, 1 | 4, nullptr);
  ASSERT_NE(logged, nullptr);
  // The log is emptied even when there is nothing to report; the text put in before shows that.
  EXPECT_TRUE(log.IsEmpty());
  EXPECT_EQ(doc_.m_SelectionHistory.GetTail(), detached);
  // The first import is in the selection history, so the document has to forget it before it is
  // deleted, or the history would keep a pointer to a deleted node. The logged one was never
  // selected.
  doc_.ForgetNode(detached, nullptr);
  delete detached;
  delete logged;
}

TEST_F(ClassicDriverTest, LayersAreHoistedUnderTheRootAndTheEmptiedImportGroupGoes) {
  std::string path = Write("#X3D V3.0 utf8\nLayer2D { }\nGroup { }\n", "layers.x3dv");
  CNode__* result = doc_.ImportWeb3DFile(path.c_str(), nullptr, nullptr, 4, nullptr);
  ASSERT_NE(result, nullptr) << (messages_.empty() ? "" : messages_[0]);
  CGroup* target = result->AsGroup();
  ASSERT_NE(target, nullptr);
  // With a layer in the file the result is the document's own root group and not a new import
  // group, so the caller must not delete it.
  EXPECT_EQ(target, doc_.m_pRootGroup->ResolveLinkedNode());
  int layers = 0, imports = 0;
  for (POSITION pos = target->m_Children.GetHeadPosition(); pos;) {
    auto* node = static_cast<CNode__*>(target->m_Children.GetNext(pos));
    CNode__* resolved = node->ResolveLinkedNode();
    if (resolved->IsLayer2D()) ++layers;
    // Import groups are recognised by a DEF name that begins with "Import_".
    if (node->m_strDefName.Find("Import_") == 0) ++imports;
  }
  EXPECT_EQ(layers, 1);
  EXPECT_EQ(imports, 0);
  // A world without layers keeps its import group.
  std::string plain = Write("#X3D V3.0 utf8\nGroup { }\n", "plain.x3dv");
  CNode__* kept = doc_.ImportWeb3DFile(plain.c_str(), nullptr, nullptr, 4, nullptr);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->m_strDefName.Find("Import_"), 0);
}

// The window hooks below are lambdas without captures, so they reach the test's log through this
// pointer. It is set only while that test runs.
std::vector<std::string>* g_windowLog = nullptr;

TEST_F(ClassicDriverTest, ThePleaseWaitWindowShowsTheStepsUnlessQuiet) {
  std::vector<std::string> log;
  g_windowLog = &log;
  // Its address serves as the window handle. Being static, it can be used in the lambda without a
  // capture.
  static int window = 0;
  g_pfnOpenPleaseWaitWindow = [](const char* title) -> void* {
    g_windowLog->push_back(std::string("open ") + title);
    return &window;
  };
  g_pfnClosePleaseWaitWindow = [](void*) { g_windowLog->push_back("close"); };
  auto previousText = g_pfnSetProgressWindowText;
  // The parse's percentages are the reader's own texts, left out here.
  g_pfnSetProgressWindowText = [](void*, const char* text) {
    // Only texts that begin with "Parsing Data:" are left out. The step "Parsing Data" has no
    // colon and is logged.
    if (std::string(text).rfind("Parsing Data:", 0) != 0) g_windowLog->push_back(text);
  };
  std::string path = Write("#VRML V2.0 utf8\nGroup { }\n", "wait.wrl");
  CNode__* quiet = doc_.ImportWeb3DFile(path.c_str(), nullptr, nullptr, 1 | 4, nullptr);
  EXPECT_TRUE(log.empty());
  CNode__* shown = doc_.ImportWeb3DFile(path.c_str(), nullptr, nullptr, 1, nullptr);
  // The hooks are put back before the first check that can end the test; a return with them still
  // set would leave later imports writing to a log that no longer exists.
  g_pfnOpenPleaseWaitWindow = nullptr;
  g_pfnClosePleaseWaitWindow = nullptr;
  g_pfnSetProgressWindowText = previousText;
  g_windowLog = nullptr;
  ASSERT_NE(shown, nullptr);
  std::vector<std::string> expected = {"open Importing Web3D file: " + path, "Reading File", "Preprocessing Data",
                                       "Parsing Data", "Postprocessing Data", "close"};
  // Comparing the whole list fixes the order of the steps as well, with the window opened first
  // and closed last.
  EXPECT_EQ(log, expected);
  delete quiet;
  delete shown;
}

// A classic import ends with every view fitted to the whole scene and its
// grid adapted; a quiet one (the round trip's, a render's) fits nothing.
TEST_F(ClassicDriverTest, AnImportFitsTheViewsAndTheirGridsUnlessQuiet) {
  // Counts the document's view fits from here on.
  ViewFitCounter fits(doc_);
  std::string path = Write("#VRML V2.0 utf8\nShape { geometry Box { } }\n", "fit.wrl");
  // Flags 0 give an import that is attached and not quiet, the case in which the views are fitted.
  CNode__* shown = doc_.ImportWeb3DFile(path.c_str(), nullptr, nullptr, 0, nullptr);
  ASSERT_NE(shown, nullptr) << (messages_.empty() ? "" : messages_[0]);
  EXPECT_EQ(fits.zooms, 1);
  EXPECT_EQ(fits.gridFits, 1);
  CNode__* quiet = doc_.ImportWeb3DFile(path.c_str(), nullptr, nullptr, 1 | 4, nullptr);
  ASSERT_NE(quiet, nullptr);
  // The counters are never reset, so an unchanged 1 means that the quiet import added nothing.
  EXPECT_EQ(fits.zooms, 1);
  EXPECT_EQ(fits.gridFits, 1);
  // A file that does not read fits nothing either.
  std::string broken = Write("#VRML V2.0 utf8\nShape { geometry Box { \n", "broken.wrl");
  // The text ends inside the Box, so the import gives null.
  EXPECT_EQ(doc_.ImportWeb3DFile(broken.c_str(), nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(fits.zooms, 1);
  delete quiet;
}

// The passes after reading that look for one kind of node (materials named
// by a ROUTE, H-Anim nodes, plain groups below named Transforms) find them
// however deep they are read.
TEST_F(ClassicDriverTest, ThePassesForOneKindOfNodeFindItsNodesInTheRead) {
  ASSERT_FALSE(doc_.m_Materials.IsEmpty());
  auto* standard = static_cast<CMaterial*>(doc_.m_Materials.GetHead());
  CString color;
  // Seventeen significant digits bring a double back exactly, so the colour read from the file
  // equals that of the palette's first material.
  color.Format("%.17g %.17g %.17g", standard->m_DiffuseColor[0], standard->m_DiffuseColor[1], standard->m_DiffuseColor[2]);
  const int palette = static_cast<int>(doc_.m_Materials.GetCount());
  std::string text = std::string("#X3D V3.0 utf8\n") +
                     "Shape { appearance Appearance { material DEF M Material { diffuseColor " + color.GetString() +
                     " } } geometry Box { } }\n"
                     "Shape { appearance Appearance { material Material { diffuseColor " + color.GetString() +
                     " } } geometry Box { } }\n"
                     "DEF C ColorInterpolator { }\n"
                     "ROUTE C.value_changed TO M.set_diffuseColor\n"
                     "DEF H HAnimHumanoid { name \"hu\" skeleton [ HAnimJoint { name \"l_knee\" } HAnimJoint { name \"l_knee\" } ] }\n"
                     "Anchor { children [ DEF T Transform { children [ Switch { choice [ DEF U Transform { children [ Group { } ] } ] } ] } ] }\n";
  CNode__* imported = doc_.ImportWeb3DFile(Write(text, "kinds.x3dv").c_str(), nullptr, nullptr, 1 | 4, nullptr);
  ASSERT_NE(imported, nullptr) << (messages_.empty() ? "" : messages_[0]);
  auto* group = imported->AsGroup();
  auto child = [&](CGroup* g, int i) { return ImportedChild(g, i); };
  // The material a ROUTE names stays the file's own; the other equal one is
  // the palette's.
  ASSERT_NE(MaterialOf(child(group, 0)), nullptr);
  // M has the palette colour too and would be replaced by the palette's material, but the route
  // changes its colour, so it must remain a material of its own.
  EXPECT_NE(MaterialOf(child(group, 0)), standard);
  EXPECT_EQ(std::string(MaterialOf(child(group, 0))->m_strDefName), "M");
  EXPECT_EQ(MaterialOf(child(group, 1)), standard);
  // Only M was added; the second Shape took the material that was already there.
  EXPECT_EQ(static_cast<int>(doc_.m_Materials.GetCount()), palette + 1);
  // The H-Anim names of one humanoid are made unique.
  CGroup* humanoid = nullptr;
  // The humanoid is searched for and not taken by index, so the test does not rely on its place
  // among the children.
  for (int i = 0; i < group->m_Children.GetCount(); ++i)
    if (child(group, i)->AsHAnimHumanoid(true)) humanoid = child(group, i)->AsGroup();
  ASSERT_NE(humanoid, nullptr);
  // Its joints stand in the humanoid's inner group.
  CGroup* joints = humanoid->m_pLinkedNode ? humanoid->m_pLinkedNode->AsGroup() : nullptr;
  ASSERT_NE(joints, nullptr);
  ASSERT_EQ(joints->m_Children.GetCount(), 2);
  EXPECT_STREQ(child(joints, 0)->GetHAnimName(), "l_knee");
  // The first joint keeps l_knee, and the second gets a 0 appended.
  EXPECT_STREQ(child(joints, 1)->GetHAnimName(), "l_knee0");
  // The plain group below the inner named Transform takes its name; the
  // Anchor and the Switch on the way keep none.
  CGroup* anchor = child(group, group->m_Children.GetCount() - 1)->AsGroup();
  ASSERT_NE(anchor, nullptr);
  std::vector<std::string> names;
  // Goes down by the first child of each group and stops at the innermost one, which is empty. The
  // names along the way are those of the Anchor, T, the Switch, U and the plain group.
  for (CGroup* g = anchor; g; g = g->m_Children.IsEmpty() ? nullptr : child(g, 0)->AsGroup())
    names.push_back(g->m_strDefName.GetString());
  EXPECT_EQ(names, (std::vector<std::string>{"", "T", "", "U", "UGroup"}));
  delete imported;
}

TEST_F(ClassicDriverTest, ACollisionProxyGivenByUseIsSteppedOver) {
  std::string path = Write("#VRML V2.0 utf8\nDEF P Group { }\nCollision { proxy USE P children [ Group { } ] }\n"
                           "Collision { proxy Group { } }\n",
                           "proxy.wrl");
  CNode__* imported = doc_.ImportWeb3DFile(path.c_str(), nullptr, nullptr, 1 | 4, nullptr);
  ASSERT_NE(imported, nullptr) << (messages_.empty() ? "" : messages_[0]);
  // P itself and the two Collisions: the second one, after the proxy given by USE, is still read.
  ASSERT_EQ(imported->AsGroup()->m_Children.GetCount(), 3);
  auto* collision = static_cast<CNode__*>(imported->AsGroup()->m_Children.GetAt(imported->AsGroup()->m_Children.FindIndex(1)))->AsGroup();
  ASSERT_NE(collision, nullptr);
  // The Group from the children field is the one child; the proxy is not added beside it.
  EXPECT_EQ(collision->m_Children.GetCount(), 1);
  delete imported;
}

}  // namespace
