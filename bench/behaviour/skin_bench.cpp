// Binding a 50,000-vertex skin to 60 joints by their envelopes, and one
// deformation pass of that skin, beside a plain loop that does the same
// matrix products and weighted sums over the same influences.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "studio/animation/skin_deform.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"

namespace {

// Both counts are tied to the layout in Rig: the vertices are dealt out over six chains, and
// kJoints must stay equal to six chains of ten links, since the benchmarks index rig.joints up to
// it.
constexpr int kVertices = 50000;
constexpr int kJoints = 60;

// A humanoid whose 60 joints form six chains of ten along the z axis, each
// joint's envelope reaching half way into its neighbours; the skin is a
// tube of points around the chains.
struct Rig {
  CVrmlDoc doc;
  CHAnimHumanoid* humanoid = nullptr;
  CFaces* skin = nullptr;
  std::vector<CHAnimJoint*> joints;

  Rig() {
    doc.BuildDefaultScene();
    double identity[12];
    SetIdentityMatrix(identity);
    auto* inner = new CGroup(identity, nullptr, nullptr);
    humanoid = new CHAnimHumanoid(identity, doc.GetGroundGroup(), inner);
    for (int chain = 0; chain < 6; ++chain) {
      CGroup* holder = inner;
      for (int link = 0; link < 10; ++link) {
        auto* jointInner = new CGroup(identity, nullptr, nullptr);
        auto* joint = new CHAnimJoint(identity, holder, jointInner);
        const double t[3] = {0, 0, 0}, r[4] = {0, 0, 1, 0}, s[3] = {1, 1, 1};
        // The joint's place is in its centre alone; translations are zero, so nesting adds no
        // offset. Chain 2, link 4 has its centre at (6, 0, 4).
        const double c[3] = {3.0 * chain, 0, double(link)};
        joint->SetNodeTransform(t, r, c, s, 1, 1);
        // Links are 1 apart along z with a radius of 0.9, so neighbouring envelopes overlap and a
        // vertex can get several influences. Chains are 3 apart in x with a radius of 1.2, which
        // leaves a gap of 0.6 between them.
        const double radii[3] = {1.2, 1.2, 0.9}, offset[3] = {0, 0, 0.5}, center[3] = {0, 0, 0};
        joint->SetDisplayTransform(offset, r, center, radii);
        joints.push_back(joint);
        holder = jointInner;
      }
    }
    skin = new CFaces;
    skin->m_pointCount = kVertices;
    skin->m_points = new double[3 * kVertices];
    for (int v = 0; v < kVertices; ++v) {
      const int chain = v % 6;
      // v / 6 is an integer division, so six successive vertices, one per chain, share a height.
      // Vertex 25000 belongs to chain 4 at z = 10 * 4166 / 8333, about 5; the last vertices reach
      // z = 10.
      const double a = 0.37 * v, z = 10.0 * (v / 6) / (kVertices / 6);
      skin->m_points[3 * v] = 3.0 * chain + 0.5 * std::cos(a);
      skin->m_points[3 * v + 1] = 0.5 * std::sin(a);
      skin->m_points[3 * v + 2] = z;
    }
    new CGroup(identity, inner, new CShape(skin, new CAppearance(nullptr)));
    doc.SelectNode(humanoid, true, true, true, true);
  }
};

Rig& TheRig() {
  // Built and bound once, on first use, then shared by the three benchmarks and kept until the
  // process ends. Changes to its pose carry over from one benchmark to the next.
  static Rig* rig = [] {
    auto* r = new Rig;
    // BindSkinToJoints takes no arguments, so the current node is set before each call, here and
    // in BM_BindSkin.
    r->doc.SetCurrentNode(r->humanoid->m_pLinkedNode);
    r->doc.BindSkinToJoints();
    return r;
  }();
  return *rig;
}

void BM_BindSkin(benchmark::State& state) {
  Rig& rig = TheRig();
  for (auto _ : state) {
    rig.doc.SetCurrentNode(rig.humanoid->m_pLinkedNode);
    rig.doc.BindSkinToJoints();
  }
  state.SetLabel(std::to_string(rig.humanoid->influenceCount) + " influences");
}

void BM_DeformSkin(benchmark::State& state) {
  Rig& rig = TheRig();
  const double bend[4] = {1, 0, 0, 0.3};
  // Bends every third joint, 20 of the 60, so that the pass works on a pose other than the one the
  // skin was bound in.
  for (int i = 0; i < kJoints; i += 3) rig.joints[i]->SetNodeTransform(nullptr, bend, nullptr, nullptr, 1, 1);
  CSkinDeformRecord record(rig.skin, rig.humanoid);
  // One pass before the loop keeps any first-time work out of the measurement.
  rig.humanoid->DeformSkin(&record, false);
  for (auto _ : state) rig.humanoid->DeformSkin(&record, false);
  // The flags multiply the influences by the iterations, divide by the time and invert the result,
  // giving seconds per influence: 100,000 influences in a 1 ms pass come out as 10 ns.
  state.counters["ns/influence"] =
      benchmark::Counter(rig.humanoid->influenceCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel(std::to_string(rig.humanoid->influenceCount) + " influences");
}

// The same products and sums over plain arrays.
void BM_PlainLoop(benchmark::State& state) {
  Rig& rig = TheRig();
  CHAnimHumanoid* h = rig.humanoid;
  std::vector<double> matrices(12 * kJoints);
  // Copied once, outside the timing. influenceJoints is used as an index into this copy, so it
  // must number the joints in the order of rig.joints.
  for (int j = 0; j < kJoints; ++j) std::copy(rig.joints[j]->poseMatrix, rig.joints[j]->poseMatrix + 12, &matrices[12 * j]);
  std::vector<double> out(3 * kVertices);
  for (auto _ : state) {
    // Runs on across vertices, because the influences lie one vertex after another: with counts 2
    // and 3, the second vertex uses entries 2 to 4. A vertex without influences gets a zero sum.
    int influence = 0;
    for (int v = 0; v < h->skinVertexCount; ++v) {
      double sum[3] = {0, 0, 0};
      for (int k = 0; k < h->influenceCounts[v]; ++k, ++influence) {
        const double* m = &matrices[12 * h->influenceJoints[influence]];
        const double* o = h->influenceOffsets + 3 * influence;
        const double w = h->influenceWeights[influence];
        // A matrix is three axis vectors at 0, 3 and 6 followed by the translation at 9, so the x
        // result takes elements 0, 3, 6 and 9.
        sum[0] += w * (m[0] * o[0] + m[3] * o[1] + m[6] * o[2] + m[9]);
        sum[1] += w * (m[1] * o[0] + m[4] * o[1] + m[7] * o[2] + m[10]);
        sum[2] += w * (m[2] * o[0] + m[5] * o[1] + m[8] * o[2] + m[11]);
      }
      out[3 * v] = sum[0], out[3 * v + 1] = sum[1], out[3 * v + 2] = sum[2];
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["ns/influence"] =
      benchmark::Counter(h->influenceCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

// Benchmarks run in the order of registration, so binding is timed before BM_DeformSkin bends the
// shared rig.
BENCHMARK(BM_BindSkin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeformSkin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);
