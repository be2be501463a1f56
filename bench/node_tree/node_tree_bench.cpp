// The docked node tree of a generated 100,000-node scene, built off screen:
// one group holds `width` carried children (the benchmark's argument), the
// rest are clusters of 50. The time per node must stay flat as the group
// widens (no search among the siblings for each new item).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/mfc/msgbox.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/uiapp.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/shell/node_tree_wnd.h"

namespace {

const double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

void AddCarried(CNode__* parent, CNode__* node) { new CGroup(kIdentity, parent, node); }

struct Scene {
  CVrmlDoc doc;
  explicit Scene(int width) {
    doc.BuildDefaultScene();
    CGroup* ground = doc.GetGroundGroup();
    auto* wide = new CGroup;
    wide->m_strDefName = "Wide";
    AddCarried(ground, wide);
    int made = 2;
    for (int i = 0; i < width; ++i, made += 2) AddCarried(wide, new CGroup);
    while (made < 100000) {
      auto* group = new CGroup;
      AddCarried(ground, group);
      made += 2;
      for (int i = 0; i < 49 && made < 100000; ++i, made += 2) AddCarried(group, new CGroup);
    }
    doc.RenumberScene();
  }
};

void SetUpWindowLayer() {
  static bool done = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    AfxSetMessageBoxHandler([](LPCTSTR, UINT, UINT) { return IDOK; });
    AfxEnsureUiApplication();
    std::string errors;
    AfxLoadResourceFolder(ZORV_SOURCE_DIR "/studio/res/stf", &errors);
    return true;
  }();
  (void)done;
}

void BM_BuildDockedTree(benchmark::State& state) {
  SetUpWindowLayer();
  Scene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto* tree = new CSceneTreeDlg(&scene.doc, nullptr, 0);
    benchmark::DoNotOptimize(tree->m_tree.GetCount());
    state.PauseTiming();
    tree->DestroyWindow();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_BuildDockedTree)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
