// A scene of 100,000 nodes whose largest group holds 10,000 carried
// children: making that group current (the edit bracket copies it), and
// undoing and redoing an edit of it (the group is replaced by its snapshot
// and its children move across).
#include <benchmark/benchmark.h>

#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"

namespace {

const double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// Adds `node` below `parent` inside a carrier Transform.
void AddCarried(CNode__* parent, CNode__* node) { new CGroup(kIdentity, parent, node); }

struct Scene {
  CVrmlDoc doc;
  CGroup* big = nullptr;
  Scene() {
    AfxSetMessageBoxHandler([](LPCTSTR, UINT, UINT) { return IDOK; });
    doc.BuildDefaultScene();
    CGroup* ground = doc.GetGroundGroup();
    big = new CGroup;
    big->m_strDefName = "Big";
    AddCarried(ground, big);
    for (int i = 0; i < 5000; ++i) AddCarried(big, new CGroup);  // 10,000 nodes
    int made = 10002;
    for (int cluster = 0; made < 100000; ++cluster) {
      auto* group = new CGroup;
      AddCarried(ground, group);
      made += 2;
      for (int i = 0; i < 49 && made < 100000; ++i, made += 2) AddCarried(group, new CGroup);
    }
    doc.RenumberScene();
  }
};

void BM_MakeBigGroupCurrent(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scene.doc.SetCurrentNode(scene.big);
    scene.doc.SetCurrentNode(nullptr);
  }
}
BENCHMARK(BM_MakeBigGroupCurrent)->Unit(benchmark::kMicrosecond);

void BM_UndoRedoBigGroupEdit(benchmark::State& state) {
  Scene scene;
  scene.doc.SetCurrentNode(scene.big);
  scene.big->SetDefName("BigEdited");
  scene.doc.SetCurrentNode(nullptr);
  for (auto _ : state) {
    scene.doc.Undo();
    scene.doc.Redo();
  }
  state.counters["steps"] = static_cast<double>(scene.doc.CanUndo());
}
BENCHMARK(BM_UndoRedoBigGroupEdit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
