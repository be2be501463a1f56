// One step of the studio's scene simulation over 1,000 looping animation
// nodes of five keys each (stepped clock, no log, no view), reported per
// animated node, beside the floor: a plain loop that finds the same key
// segment, slerps the same keys and sets the same Transforms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "studio/animation/scene_simulator.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"

namespace {

constexpr int kNodes = 1000;

struct Scene {
  CVrmlDoc doc;
  std::vector<CGroup*> transforms;
  std::vector<CTProc*> animations;
  Scene() {
    doc.BuildDefaultScene();
    static const double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    CNode__* parent = doc.GetGroundGroup();
    for (int i = 0; i < kNodes; ++i) {
      auto* shape = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance(nullptr));
      auto* transform = new CGroup(kIdentity, parent, shape);
      transforms.push_back(transform);
      auto* animation = new CTProc;
      animation->m_dDuration = 1.0 + 0.001 * i;
      animation->m_bLoop = 1;
      animation->m_bAutoStart = 1;
      auto* entry = new CNodeKeyData;
      entry->m_pNode = transform;
      for (int k = 0; k < 5; ++k) {
        auto* key = new CKeyData;
        key->m_dTime = k * 0.25;
        const double rotation[4] = {0, 1, 0, k * 1.5707963267948966};
        key->SetTransform(nullptr, rotation, nullptr);
        entry->m_Keys.AddTail(key);
      }
      animation->m_NodeKeys.AddTail(entry);
      new CGroup(kIdentity, parent, animation);
      animations.push_back(animation);
    }
  }
};

void BM_SimulationStep(benchmark::State& state) {
  Scene scene;
  auto* sim = new CSceneSimulator(&scene.doc, CSceneSimulator::kStepped, nullptr, 0, nullptr, nullptr, 0.0, false);
  sim->m_dStepSize = 0.01;
  // The log (the Browser Output window) is closed: the step's own cost.
  sim->m_bOutputOpen = state.range(0);
  for (auto _ : state) sim->Step();
  sim->End(false, false, false);
  state.counters["us_per_node"] =
      benchmark::Counter(static_cast<double>(kNodes) * state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SimulationStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The floor: the same segment search, slerp and setter call per node.
void BM_PlainSlerpLoop(benchmark::State& state) {
  Scene scene;
  std::vector<std::vector<CKeyData*>> keys(kNodes);
  for (int i = 0; i < kNodes; ++i) {
    auto* entry = static_cast<CNodeKeyData*>(scene.animations[i]->m_NodeKeys.GetHead());
    for (POSITION pos = entry->m_Keys.GetHeadPosition(); pos;)
      keys[i].push_back(static_cast<CKeyData*>(entry->m_Keys.GetNext(pos)));
  }
  int time = 0;
  for (auto _ : state) {
    time += 10;
    for (int i = 0; i < kNodes; ++i) {
      const double f = std::fmod(time / (scene.animations[i]->m_dDuration * 1000.0), 1.0);
      const std::vector<CKeyData*>& k = keys[i];
      std::size_t a = 0;
      while (a + 2 < k.size() && k[a + 1]->m_dTime < f) ++a;
      const double t = (f - k[a]->m_dTime) / (k[a + 1]->m_dTime - k[a]->m_dTime);
      // A quaternion slerp of two keys about one axis.
      const double angle = k[a]->m_Rotation[3] + (k[a + 1]->m_Rotation[3] - k[a]->m_Rotation[3]) * t;
      const double qa[4] = {0, std::sin(k[a]->m_Rotation[3] / 2), 0, std::cos(k[a]->m_Rotation[3] / 2)};
      const double qb[4] = {0, std::sin(k[a + 1]->m_Rotation[3] / 2), 0, std::cos(k[a + 1]->m_Rotation[3] / 2)};
      const double dot = qa[1] * qb[1] + qa[3] * qb[3];
      const double omega = std::acos(dot > 1 ? 1 : dot), s = std::sin(omega);
      const double wa = std::sin((1 - t) * omega) / s, wb = std::sin(t * omega) / s;
      const double w = wa * qa[3] + wb * qb[3];
      benchmark::DoNotOptimize(w);
      const double rotation[4] = {0, 1, 0, angle};
      scene.transforms[i]->SetNodeTransform(k[a]->m_Translation, rotation, nullptr, k[a]->m_Scale, 0, 0);
    }
  }
  state.counters["us_per_node"] =
      benchmark::Counter(static_cast<double>(kNodes) * state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainSlerpLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
