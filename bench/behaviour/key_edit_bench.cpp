// A key change in the Edit Animation Mode of the animation page: the
// synchronisation stores the scene into the key that was shown and shows the
// new key, for an animation of 200 animated nodes with 50 keys each (the
// page without its window, as the synchronisation runs it).
#include <benchmark/benchmark.h>

#include <vector>

#include "studio/animation/tproc_page.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"

namespace {

constexpr int kNodes = 200;
constexpr int kKeys = 50;

void BM_KeyChangeSynchronisation(benchmark::State& state) {
  CVrmlDoc doc;
  doc.BuildDefaultScene();
  static const double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  CNode__* parent = doc.GetGroundGroup();
  auto* animation = new CTProc;
  new CGroup(kIdentity, parent, animation);
  for (int i = 0; i < kNodes; ++i) {
    auto* shape = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance(nullptr));
    auto* transform = new CGroup(kIdentity, parent, shape);
    auto* entry = new CNodeKeyData;
    entry->m_pNode = transform;
    for (int k = 0; k < kKeys; ++k) {
      auto* key = new CKeyData;
      key->m_dTime = k / double(kKeys - 1);
      const double translation[3] = {double(i), double(k), 0};
      const double rotation[4] = {0, 1, 0, 0.1 * k};
      key->SetTransform(translation, rotation, nullptr);
      entry->m_Keys.AddTail(key);
    }
    animation->m_NodeKeys.AddTail(entry);
  }
  {
    CTProcDlg page;
    page.AttachNode(animation, &doc);
    page.m_nodeIndex = 0;
    page.m_keyIndex = 0;
    page.m_editMode = 1;
    page.SyncEditState(0, 0, 0);  // entering: the snapshot
    int key = 0;
    for (auto _ : state) {
      key = (key + 7) % kKeys;
      page.m_keyIndex = key;
      page.SyncEditState(0, 0, 0);
    }
    page.LeaveEditMode();
  }
  state.SetLabel("200 animated nodes, 50 keys");
}
BENCHMARK(BM_KeyChangeSynchronisation)->Unit(benchmark::kMillisecond);

}  // namespace

