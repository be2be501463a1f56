// Saves and opens a generated world of 100,000 nodes as the studio does it:
// the document class writes the file through the framework's save (a new
// file beside the target, synced and renamed) and reads it through the
// framework's open, with the standard palette, the header's views and
// layouts, and a scene of carrier Transforms around plain groups, H-Anim
// joints and generic nodes with fields, USE references and routes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"

namespace {

const double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// Adds `node` below `parent` inside a carrier Transform; two nodes.
void AddCarried(CGroup* parent, CNode__* node) { new CGroup(kIdentity, parent, node); }

// About `count` nodes below the ground group, in clusters of twenty.
void Populate(CVrmlDoc& doc, int count) {
  doc.OnNewDocument();
  CGroup* ground = doc.GetGroundGroup();
  int made = 2;
  for (int cluster = 0; made < count; ++cluster) {
    auto* group = new CGroup;
    group->m_strDefName.Format("Cluster%d", cluster);
    ground->AddChild(group);
    ++made;
    CNode__* first = nullptr;
    for (int i = 0; i < 3; ++i) {
      auto* inner = new CGroup;
      inner->m_strDefName.Format("Group%d", made);
      inner->m_Translation[0] = i;
      inner->RebuildMatrix();
      AddCarried(group, inner);
      if (!first) first = inner;
    }
    auto* joint = new CHAnimJoint(kIdentity, nullptr, nullptr);
    joint->m_strHAnimName.Format("joint%d", cluster);
    AddCarried(group, joint);
    auto* generic = new CGenericNode("TimeSensor");
    generic->m_strDefName.Format("Clock%d", cluster);
    generic->SetOrAddField("cycleInterval", "2.5", "SFTime");
    generic->SetOrAddField("loop", "TRUE", "SFBool");
    AddCarried(group, generic);
    auto* use = new CRef(first);
    group->AddChild(use);
    auto* route = new CRoute;
    route->m_pFromNode = generic;
    route->m_strFromField = "fraction_changed";
    route->m_pToNode = first;
    group->AddChild(route);
    made += 13;
  }
}

struct BenchFolder {
  BenchFolder() {
    path = std::filesystem::temp_directory_path() / ("zorv_bench_document_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    AfxSetMessageBoxHandler([](LPCTSTR, UINT, UINT) { return IDOK; });
  }
  ~BenchFolder() { std::filesystem::remove_all(path); }
  std::string File() const { return (path / "bench.zvw").string(); }
  std::filesystem::path path;
};

void BM_SaveDocument100k(benchmark::State& state) {
  BenchFolder folder;
  CVrmlDoc doc;
  Populate(doc, 100000);
  for (auto _ : state)
    if (!doc.OnSaveDocument(folder.File().c_str())) state.SkipWithError("save failed");
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(folder.File()));
}
BENCHMARK(BM_SaveDocument100k)->Unit(benchmark::kMillisecond);

void BM_OpenDocument100k(benchmark::State& state) {
  BenchFolder folder;
  {
    CVrmlDoc source;
    Populate(source, 100000);
    if (!source.OnSaveDocument(folder.File().c_str())) state.SkipWithError("save failed");
  }
  for (auto _ : state) {
    CVrmlDoc doc;
    if (!doc.OnOpenDocument(folder.File().c_str())) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(doc.m_nNextSerial);
    state.counters["numbered"] = doc.m_nNextSerial - 1;
  }
}
BENCHMARK(BM_OpenDocument100k)->Unit(benchmark::kMillisecond);

}  // namespace
