// Run-time classes, creation by name, and command routing.
#include <gtest/gtest.h>

#include <memory>

#include "archive_classes.h"
#include "platform/mfc/cmdtarget.h"

// The checks use two views of one object: its C++ type, and the chain of run-time classes that
// IsKindOf and the downcast walk.
TEST(RuntimeClass, DeclaredChainAndCreation) {
  CTestOddItem odd;
  // The declared base (CTestGroup) counts, not the C++ base (CTestItem).
  EXPECT_TRUE(odd.IsKindOf(RUNTIME_CLASS(CTestGroup)));
  // CTestItem is the C++ base but is not in the declared chain, so the answer is no, and the
  // downcast below gives null although a plain C++ conversion would work.
  EXPECT_FALSE(odd.IsKindOf(RUNTIME_CLASS(CTestItem)));
  EXPECT_TRUE(odd.IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_EQ(DYNAMIC_DOWNCAST(CTestItem, static_cast<CObject*>(&odd)), nullptr);
  EXPECT_STREQ(odd.GetRuntimeClass()->m_lpszClassName, "CTestOddItem");
  EXPECT_EQ(RUNTIME_CLASS(CTestOddItem)->m_wSchema, 1u);

  // CreateObject hands over a new object that the caller must delete, hence the unique_ptr.
  std::unique_ptr<CObject> made(CRuntimeClass::CreateObject("CTestItem"));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->GetRuntimeClass(), RUNTIME_CLASS(CTestItem));
  EXPECT_TRUE(made->IsSerializable());
  EXPECT_EQ(CRuntimeClass::FromName("CTestAbstract"), RUNTIME_CLASS(CTestAbstract));
  // An abstract class can be found by name but not created, so the result is null and not a
  // failure. The next line shows that names compare with case.
  EXPECT_EQ(CRuntimeClass::CreateObject("CTestAbstract"), nullptr);
  EXPECT_EQ(CRuntimeClass::CreateObject("ctestitem"), nullptr);
  EXPECT_EQ(CRuntimeClass::FromName(nullptr), nullptr);
  // The library's own classes are registered too.
  EXPECT_EQ(CRuntimeClass::FromName("CObList"), RUNTIME_CLASS(CObList));
}

namespace {

class CTestCommands : public CCmdTarget {
 public:
  // Records which handler ran last; it keeps its old value when no handler runs.
  int m_last = 0;
  bool m_allowEx = false;
  void OnOne() { m_last = 1; }
  void OnRange(UINT id) { m_last = static_cast<int>(id); }
  // Writes m_last even when it refuses. A FALSE result lets the routing go on to later entries and
  // base maps, which may then overwrite the 50.
  BOOL OnEx(UINT) { m_last = 50; return m_allowEx; }
  void OnUpdateOne(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); pCmdUI->SetCheck(1); }
  void OnUpdatePass(CCmdUI* pCmdUI) { pCmdUI->ContinueRouting(); }
  DECLARE_MESSAGE_MAP()
};

// Its own map is searched before the one of CTestCommands, so command 50 meets OnEx first and
// OnOne second.
class CTestMoreCommands : public CTestCommands {
 public:
  void OnOneAgain() { m_last = 100; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestCommands, CCmdTarget)
ON_COMMAND(1, OnOne)
ON_COMMAND_RANGE(10, 19, OnRange)
ON_COMMAND(50, OnOne)
ON_UPDATE_COMMAND_UI(1, OnUpdateOne)
ON_UPDATE_COMMAND_UI(2, OnUpdatePass)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CTestMoreCommands, CTestCommands)
ON_COMMAND(2, OnOneAgain)
ON_COMMAND_EX(50, OnEx)
END_MESSAGE_MAP()

}  // namespace

// The cases share one object and depend on their order: 20 is outside the range 10 to 19, so
// m_last still holds 15 from the case before. For 50, OnEx sets 50 and refuses, then OnOne in the
// base map sets 1.
TEST(CommandRouting, MapsAndBaseMaps) {
  CTestMoreCommands t;
  struct {
    UINT id;
    BOOL handled;
    int last;
  } cases[] = {{1, TRUE, 1}, {2, TRUE, 100}, {15, TRUE, 15}, {20, FALSE, 15}, {50, TRUE, 1}};
  for (auto& c : cases) {
    EXPECT_EQ(t.OnCmdMsg(c.id, CN_COMMAND, nullptr, nullptr), c.handled) << c.id;
    EXPECT_EQ(t.m_last, c.last) << c.id;
  }
  // ON_COMMAND_EX that accepts stops the routing.
  t.m_allowEx = true;
  EXPECT_TRUE(t.OnCmdMsg(50, CN_COMMAND, nullptr, nullptr));
  EXPECT_EQ(t.m_last, 50);
}

TEST(CommandRouting, UpdateUserInterface) {
  CTestCommands t;
  CCmdUI ui;
  ui.m_nID = 1;
  EXPECT_TRUE(ui.DoUpdate(&t, TRUE));
  EXPECT_FALSE(ui.m_bEnabled);
  EXPECT_EQ(ui.m_nCheck, 1);
  // A handler that routes on, and a command without handler: disabled.
  CCmdUI pass;
  pass.m_nID = 2;
  // OnUpdatePass calls ContinueRouting, so the update counts as not handled, and command 2 has no
  // command handler in CTestCommands.
  EXPECT_FALSE(pass.DoUpdate(&t, TRUE));
  EXPECT_FALSE(pass.m_bEnabled);
  // A command with a handler and no update handler stays enabled.
  CCmdUI plain;
  // Command 12 falls in the range 10 to 19, so a command handler exists.
  plain.m_nID = 12;
  plain.DoUpdate(&t, TRUE);
  EXPECT_TRUE(plain.m_bEnabled);
}
