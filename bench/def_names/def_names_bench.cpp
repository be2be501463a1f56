// Makes the DEF names of a pasted subtree of 10,000 nodes unique in a scene
// of 100,000 nodes, where every pasted name clashes with a scene name: the
// collection of the scene's names, then the renaming of the subtree. Each
// iteration pastes a fresh subtree; building it is not timed.
#include <benchmark/benchmark.h>

#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"

namespace {

const double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// `count` named nodes (plain groups in carrier Transforms, two nodes each)
// below the parent, in clusters of fifty; names "Group<first + i>".
CGroup* AddNamedGroups(CGroup* parent, int count, int first) {
  auto* top = new CGroup;
  top->m_strDefName.Format("Paste%d", first);
  parent->AddChild(top);
  CGroup* cluster = nullptr;
  for (int i = 0; i < count / 2; ++i) {
    if (i % 50 == 0) {
      cluster = new CGroup;
      top->AddChild(cluster);
    }
    auto* inner = new CGroup;
    inner->m_strDefName.Format("Group%d", first + i);
    new CGroup(kIdentity, cluster, inner);
  }
  return top;
}

void BM_MakeDefNamesUniqueOfAClashingPaste(benchmark::State& state) {
  AfxSetMessageBoxHandler([](LPCTSTR, UINT type, UINT) { return AfxDefaultMessageBoxAnswer(type); });
  CVrmlDoc doc;
  doc.OnNewDocument();
  CGroup* ground = doc.GetGroundGroup();
  AddNamedGroups(ground, 100000, 0);
  for (auto _ : state) {
    state.PauseTiming();
    // The pasted names repeat the first 5,000 names of the scene.
    CGroup* pasted = AddNamedGroups(ground, 10000, 0);
    state.ResumeTiming();
    benchmark::DoNotOptimize(doc.MakeDefNamesUnique(pasted));
    state.PauseTiming();
    ground->m_Children.RemoveTail();
    delete pasted;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_MakeDefNamesUniqueOfAClashingPaste)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
