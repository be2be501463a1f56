// Saves and opens a generated world of 100,000 nodes through CArchive over a
// CMemFile: groups of ten Transform-wrapped groups, each with a USE
// reference node and a route, so that numbering and reference resolution
// run over the whole scene.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/mfc/carchive.h"
#include "platform/mfc/cfile.h"
#include "platform/mfc/framework.h"
#include "studio/document/vrml_doc_data.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"

namespace {

const double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

struct BenchDoc : CDocument, CVrmlDocData {
  void Serialize(CArchive& ar) override { SerializeWorldFile(ar); }
};

// About `count` nodes below the ground group.
void Populate(BenchDoc& doc, int count) {
  doc.BuildDefaultScene();
  CGroup* ground = doc.GetGroundGroup();
  int made = 0;
  while (made < count) {
    auto* cluster = new CGroup;
    ground->AddChild(cluster);
    ++made;
    CNode__* first = nullptr;
    for (int i = 0; i < 8 && made < count; ++i) {
      auto* inner = new CGroup;
      inner->m_strDefName.Format("Group%d", made);
      new CGroup(kIdentity, cluster, inner);  // the carrier Transform
      made += 2;
      if (!first) first = inner;
    }
    if (first && made < count) {
      auto* use = new CRef(first);
      cluster->AddChild(use);
      auto* route = new CRoute;
      route->m_pFromNode = first;
      route->m_pToNode = use;
      cluster->AddChild(route);
      made += 2;
    }
  }
}

std::vector<BYTE> Save(BenchDoc& doc) {
  CMemFile file(1 << 20);
  {
    CArchive ar(&file, CArchive::store);
    ar.m_pDocument = &doc;
    doc.SerializeWorldFile(ar);
    ar.Close();
  }
  std::vector<BYTE> bytes(static_cast<size_t>(file.GetLength()));
  file.SeekToBegin();
  file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
  return bytes;
}

void BM_SaveWorld100k(benchmark::State& state) {
  BenchDoc doc;
  Populate(doc, 100000);
  size_t size = 0;
  for (auto _ : state) size = Save(doc).size();
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_SaveWorld100k)->Unit(benchmark::kMillisecond);

void BM_OpenWorld100k(benchmark::State& state) {
  BenchDoc source;
  Populate(source, 100000);
  std::vector<BYTE> bytes = Save(source);
  for (auto _ : state) {
    BenchDoc doc;
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    ar.m_pDocument = &doc;
    doc.SerializeWorldFile(ar);
    ar.Close();
    benchmark::DoNotOptimize(doc.m_nNextSerial);
  }
}
BENCHMARK(BM_OpenWorld100k)->Unit(benchmark::kMillisecond);

}  // namespace
