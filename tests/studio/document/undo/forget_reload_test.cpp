// Forgetting a node in favour of its replacement (an undone edit puts the
// snapshot in its place): a replacement that loads what the old node loaded
// leaves the application's idle loading queue, and an Inline's attached
// metadata goes over to it.
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/shell/studio_app.h"
#include "undo_test_support.h"

namespace {

CStudioApp& ReloadApp() {
  static CStudioApp* app = new CStudioApp;
  return *app;
}

CInLine* MakeInline(const char* url) {
  auto* node = new CInLine;
  node->m_strUrl = url;
  return node;
}

CGenericNode* MakeExtern(const char* urls) {
  auto* node = new CGenericNode("ExternProtoDeclare");
  node->AppendField("MFString", "url", urls);
  return node;
}

class ForgetReload : public UndoDocTest {
 protected:
  void SetUp() override {
    UndoDocTest::SetUp();
    app_ = &ReloadApp();
    app_->m_protoResolveQueue.RemoveAll();
  }
  void TearDown() override {
    app_->m_protoResolveQueue.RemoveAll();
    UndoDocTest::TearDown();
  }
  bool Queued(CNode__* node) { return app_->m_protoResolveQueue.Find(node) != nullptr; }
  CStudioApp* app_ = nullptr;
};

TEST_F(ForgetReload, AReplacementLoadingTheSameLeavesTheQueue) {
  struct Case {
    CNode__* old;
    CNode__* replacement;
    bool staysQueued;
  } cases[] = {
      {MakeInline("world.wrl"), MakeInline("world.wrl"), false},
      {MakeInline("world.wrl"), MakeInline("other.wrl"), true},
      {MakeExtern("\"lib.wrl#Door\" \"b.wrl\""), MakeExtern("\"lib.wrl#Door\""), false},
      {MakeExtern("\"lib.wrl#Door\""), MakeExtern("\"lib.wrl#Gate\""), true},
      {MakeExtern(""), MakeExtern(""), true},  // no first URL to compare
      {MakeInline("world.wrl"), MakeExtern("\"world.wrl\""), true},
  };
  int i = 0;
  for (const Case& c : cases) {
    app_->QueueProtoResolve(c.replacement);
    doc_.ForgetNode(c.old, c.replacement);
    EXPECT_EQ(Queued(c.replacement), c.staysQueued) << "case " << i;
    delete c.old;  // its destructor leaves the queue too
    delete c.replacement;
    EXPECT_TRUE(app_->m_protoResolveQueue.IsEmpty()) << "case " << i;
    ++i;
  }
}

TEST_F(ForgetReload, AnInlinesMetadataMovesToItsReplacement) {
  CInLine* old = MakeInline("world.wrl");
  auto* metadata = new CMetadata;
  metadata->SetParent(old);
  old->m_pMetadata = metadata;
  CInLine* replacement = MakeInline("world.wrl");
  replacement->m_pMetadata = new CMetadata;  // the snapshot's copy goes
  doc_.ForgetNode(old, replacement);
  EXPECT_EQ(old->m_pMetadata, nullptr);
  EXPECT_EQ(replacement->m_pMetadata, metadata);
  EXPECT_EQ(metadata->GetParent(), replacement);
  // Without a replacement nothing moves.
  doc_.ForgetNode(replacement, nullptr);
  EXPECT_EQ(replacement->m_pMetadata, metadata);
  delete old;
  delete replacement;
}

}  // namespace
