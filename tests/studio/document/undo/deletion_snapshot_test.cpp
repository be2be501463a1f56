// Deleting nodes with dependants (the question, Yes and No, the nine-line
// limit, quiet deletions), forgetting deleted nodes, and the snapshot files:
// their names and folder, their removal with the document, a snapshot that
// cannot be written and one that cannot be read.
#include "tests/studio/document/undo/undo_test_support.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/win/temp_files.h"
#include "studio/scene/generic_node.h"

namespace {

using Deletion = UndoDocTest;

// Two references to the target and a ROUTE into it, beside it.
struct Dependants {
  // The target has no initializer, so it is the one value a caller gives; creating the struct also
  // allocates the two references and the ROUTE. The struct does not free them: they belong to the
  // scene once they are added to the ground group.
  CShape* target;
  CRef* first = new CRef;
  CRef* second = new CRef;
  CRoute* route = new CRoute;
};

Dependants AddDependants(UndoDocTest& t, CVrmlDoc& doc, CGroup* ground, CShape* target) {
  Dependants d{target};
  d.first->m_pTarget = d.second->m_pTarget = target;
  d.first->m_strDefName = "RefOne";
  d.second->m_strDefName = "RefTwo";
  d.route->m_pToNode = target;
  d.route->m_strToField = "set_visible";
  ground->AddChild(d.first);
  ground->AddChild(d.second);
  ground->AddChild(d.route);
  // The three nodes were linked in by hand, so the scene is numbered again before a deletion can
  // record steps about them.
  doc.RenumberScene();
  (void)t;
  return d;
}

TEST_F(Deletion, DependantsAreListedAndYesRemovesThemOnce) {
  CShape* target = AddBox(Ground(), "Target");
  Dependants d = AddDependants(*this, doc_, Ground(), target);
  answer_ = IDNO;
  // With No the call returns 0 and changes nothing: the target, both references and the ROUTE are
  // still the four children, the ROUTE keeps its end and no undo step is recorded.
  EXPECT_EQ(doc_.DeleteNode(target, false, false, 15), 0);
  ASSERT_EQ(messages_.size(), 1u);
  const std::string& question = messages_[0];
  EXPECT_EQ(question.rfind("The following nodes are dependent on the node to be deleted:\n", 0), 0u);
  EXPECT_NE(question.find("Do you want to remove the dependencies?"), std::string::npos);
  const std::string body = question.substr(std::string("The following nodes are dependent on the node to be deleted:\n").size());
  // Past the heading there is one line break for each dependant: two references and one ROUTE make
  // 3.
  EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 3);
  EXPECT_EQ(Ground()->m_Children.GetCount(), 4);
  EXPECT_EQ(d.route->m_pToNode, target);
  EXPECT_EQ(StepCount(), 0);

  answer_ = IDYES;
  // The dependants are treated differently: a reference is removed with its target, while the
  // ROUTE stays in the scene and only its pointer to the target is cleared.
  EXPECT_EQ(doc_.DeleteNode(target, false, false, 15), 1);
  // Both references went (each once) and the route lost its end.
  ASSERT_EQ(Ground()->m_Children.GetCount(), 1);
  EXPECT_EQ(Ground()->m_Children.GetHead(), d.route);
  EXPECT_EQ(d.route->m_pToNode, nullptr);
  // Undo brings the node back, then the route's end, then the references.
  while (doc_.CanUndo()) doc_.Undo();
  EXPECT_EQ(Ground()->m_Children.GetCount(), 4);
}

TEST_F(Deletion, TenDependantsListNineLinesAndQuietDeletionAsksNothing) {
  CShape* target = AddBox(Ground(), "Target");
  for (int i = 0; i < 10; ++i) {
    auto* ref = new CRef;
    ref->m_pTarget = target;
    ref->m_strDefName.Format("Ref%d", i);
    Ground()->AddChild(ref);
  }
  doc_.RenumberScene();
  answer_ = IDNO;
  doc_.DeleteNode(target, false, false, 15);
  ASSERT_EQ(messages_.size(), 1u);
  const std::string body = messages_[0].substr(std::string("The following nodes are dependent on the node to be deleted:\n").size());
  // Ten references depend on the target, but the list stops after nine lines.
  EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 9);

  // The answer is still IDNO, so the references can only go because the quiet deletion never asks.
  // The message count stays at the 1 from the first call.
  EXPECT_EQ(doc_.DeleteNode(target, true, true, 15), 1);
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(Ground()->m_Children.IsEmpty());
}

TEST_F(Deletion, ForgettingMovesTheWorkingGroupAndClearsTheHistory) {
  CGroup* outer = AddGroup(Ground(), "Outer");
  CGroup* inner = AddGroup(outer, "Inner");
  // The working group lies one level below the group that will be deleted, so comparing it with
  // the deleted node alone would not be enough to catch it.
  doc_.m_pWorkingGroup = inner;
  doc_.SetCurrentNode(inner);
  // Outer is selected last because the delete command takes the current node. Inner goes with it,
  // so both history entries would point to deleted nodes if they were kept.
  doc_.SetCurrentNode(outer);
  EXPECT_EQ(doc_.m_SelectionHistory.GetCount(), 2);
  doc_.OnEditDelete();
  EXPECT_EQ(doc_.m_pWorkingGroup, Ground());
  EXPECT_TRUE(doc_.m_SelectionHistory.IsEmpty());
  EXPECT_EQ(doc_.m_pCurrentNode, nullptr);
  // The direct child of the root group is never deleted.
  doc_.SetCurrentNode(Ground());
  doc_.OnEditDelete();
  EXPECT_EQ(doc_.GetGroundGroup(), Ground());
}

TEST_F(Deletion, SnapshotFilesArePrivateNumberedAndGoWithTheDocument) {
  CString base;
  std::vector<std::string> files;
  {
    // This document lives in a block of its own, so its destructor has run before the checks at
    // the end. The base name and the file names are copied out for them.
    CVrmlDoc doc;
    doc.BuildDefaultScene();
    base = doc.m_strSnapshotBase;
    double m[12];
    SetIdentityMatrix(m);
    auto* shape = new CShape(new CBox(1, 1, 1, nullptr), nullptr);
    new CGroup(m, doc.GetGroundGroup(), shape);
    doc.RenumberScene();
    doc.DeleteNode(shape, true, true, 15);
    files.push_back(doc.GetSnapshotFileName(0).GetString());
    doc.Undo();
    doc.Redo();
    // The redo does not reuse number 0. A second file with number 1 now exists beside the first,
    // and both stay on disk while the document lives.
    files.push_back(doc.GetSnapshotFileName(1).GetString());
    for (const std::string& f : files) EXPECT_TRUE(std::filesystem::exists(f)) << f;
    struct stat st{};
    ASSERT_EQ(::stat(files[0].c_str(), &st), 0);
    // Only the owner may read or write a snapshot, which holds scene content.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    CVrmlDoc second;
    // Two documents open in one process share the process number in their names, so the rest of
    // the base must differ or their files with equal numbers would overwrite each other.
    EXPECT_NE(second.m_strSnapshotBase, base);
  }
  const std::string folder = ZorvPrivateTempFolder();
  EXPECT_EQ(std::string(base.GetString()).rfind(folder + "s" + std::to_string(::getpid()) + "p", 0), 0u);
  EXPECT_EQ(files[0], std::string(base.GetString()) + "0.und");
  struct stat st{};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (const std::string& f : files) EXPECT_FALSE(std::filesystem::exists(f)) << f;
}

TEST_F(Deletion, ASnapshotThatCannotBeWrittenKeepsTheNodeInMemory) {
  CShape* box = AddBox(Ground(), "Kept");
  const std::int32_t serial = box->m_nSerial;
  struct rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Writing past the size limit raises SIGXFSZ, which ends the process by default. Ignoring it
  // turns the write into an ordinary error that the document can handle.
  auto* previous = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit none = saved;
  // Only the soft limit drops to 0. The hard limit stays, so the saved value can be set again
  // afterwards.
  none.rlim_cur = 0;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
  doc_.DeleteNode(box, true, true, 15);
  doc_.Undo();
  // The results are only collected while the limit is in force. A failing ASSERT returns from the
  // test at once and would leave the limit on for the tests that follow.
  CNode__* back = doc_.FindNodeByNumber(serial);
  doc_.Redo();
  CNode__* gone = doc_.FindNodeByNumber(serial);
  doc_.Undo();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->m_strDefName, "Kept");
  EXPECT_EQ(gone, nullptr);
  EXPECT_NE(doc_.FindNodeByNumber(serial), nullptr);
  // The failed write leaves no file behind, and no message appears, since undo and redo still work
  // from memory.
  EXPECT_FALSE(std::filesystem::exists(doc_.GetSnapshotFileName(0).GetString()));
  EXPECT_TRUE(messages_.empty());
}

TEST_F(Deletion, AnUnreadableSnapshotLeavesTheSceneAndIsReported) {
  CShape* box = AddBox(Ground(), "Lost");
  doc_.DeleteNode(box, true, true, 15);
  const std::string file = doc_.GetSnapshotFileName(0).GetString();
  ASSERT_TRUE(std::filesystem::exists(file));
  // Half of the file is left, so it can be opened but its content is incomplete.
  std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
  doc_.Undo();
  EXPECT_TRUE(Ground()->m_Children.IsEmpty());
  // The step that failed is used up, so the user is not offered the same unreadable snapshot
  // again.
  EXPECT_FALSE(doc_.CanUndo());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find(file), std::string::npos) << messages_[0];

  // A missing file is reported the same way.
  CShape* other = AddBox(Ground(), "Other");
  doc_.DeleteNode(other, true, true, 15);
  // The counter holds the number for the next snapshot, so the one just written is one below it.
  std::filesystem::remove(doc_.GetSnapshotFileName(doc_.m_nSnapshotCounter - 1).GetString());
  doc_.Undo();
  EXPECT_TRUE(Ground()->m_Children.IsEmpty());
  EXPECT_EQ(messages_.size(), 2u);
}

}  // namespace
