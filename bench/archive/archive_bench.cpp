// Writes and reads a world-sized object graph through CArchive: 1,000 groups
// of 1,000 small nodes each (a million objects and a few texts per node),
// into a memory file and into a file on disk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/mfc/afx.h"

// Registered classes live outside the anonymous namespace (their archive
// operators are found by name).
class CBenchNode : public CObject {
  DECLARE_SERIAL(CBenchNode)
 public:
  // The archive holds no field names, so the loading branch must read the fields in exactly the
  // order the storing branch wrote them. A field added to one branch alone would shift each value
  // read after it.
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << m_kind << m_flags << m_name;
      for (double v : m_position) ar << v;
      // Storing a pointer writes the whole target the first time the archive meets it and a short
      // back-reference afterwards. Node 0 therefore writes node 1 inside itself, and so on down
      // the chain, so the recursion is as deep as a group is long.
      ar << m_pNext;
    } else {
      ar >> m_kind >> m_flags >> m_name;
      for (double& v : m_position) ar >> v;
      m_pNext = static_cast<CBenchNode*>(ar.ReadObject(RUNTIME_CLASS(CBenchNode)));
    }
  }
  LONG m_kind = 0;
  DWORD m_flags = 0;
  CString m_name;
  double m_position[3] = {0, 0, 0};
  CBenchNode* m_pNext = nullptr;  // not owned
};
IMPLEMENT_SERIAL(CBenchNode, CObject, 1)

class CBenchGroup : public CObject {
  DECLARE_SERIAL(CBenchGroup)
 public:
  // The list owns its children, so deleting the root frees the groups and, through them, the
  // nodes. m_pNext is not followed here; a node must sit in exactly one list or it would be
  // deleted twice.
  ~CBenchGroup() override {
    while (!m_children.IsEmpty()) delete m_children.RemoveHead();
  }
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << m_name;
      m_children.Serialize(ar);
    } else {
      ar >> m_name;
      // This mirrors what the list's own Serialize stored: a count, then the objects. The class
      // argument is null because a child may be a group (below the root) or a node (below a
      // group).
      DWORD_PTR n = ar.ReadCount();
      while (n--) m_children.AddTail(ar.ReadOwnedObject(nullptr));
    }
  }
  CString m_name;
  CObList m_children;
};
IMPLEMENT_SERIAL(CBenchGroup, CObject, 1)

namespace {

std::unique_ptr<CBenchGroup> MakeWorld(int groups, int perGroup) {
  auto root = std::make_unique<CBenchGroup>();
  root->m_name = "GROUND";
  for (int g = 0; g < groups; ++g) {
    auto* group = new CBenchGroup;
    group->m_name.Format("Group%d", g);
    // Reset for each group, so a chain never crosses into the next group and its last node keeps a
    // null link.
    CBenchNode* previous = nullptr;
    for (int i = 0; i < perGroup; ++i) {
      auto* node = new CBenchNode;
      node->m_kind = i % 35;
      node->m_flags = static_cast<DWORD>(i);
      // Numbers run on across groups: with 1,000 nodes per group, node 5 of group 2 is Box2005.
      node->m_name.Format("Box%d", g * perGroup + i);
      node->m_position[0] = i;
      node->m_position[1] = g;
      node->m_position[2] = 0.5;
      if (previous) previous->m_pNext = node;  // a forward reference, written as a new object
      previous = node;
      group->m_children.AddTail(node);
    }
    root->m_children.AddTail(group);
  }
  return root;
}

constexpr int kGroups = 1000;
constexpr int kPerGroup = 1000;

void StoreWorld(CFile& file, CBenchGroup* root) {
  CArchive ar(&file, CArchive::store);
  ar << root;
  // Closing flushes the archive's buffer, so the callers' GetLength counts all the bytes.
  ar.Close();
}

CBenchGroup* LoadWorld(CFile& file) {
  CArchive ar(&file, CArchive::load);
  CObject* root = ar.ReadOwnedObject(RUNTIME_CLASS(CBenchGroup));
  ar.Close();
  return static_cast<CBenchGroup*>(root);
}

void BM_ArchiveWriteMemory(benchmark::State& state) {
  auto world = MakeWorld(kGroups, kPerGroup);
  ULONGLONG bytes = 0;
  for (auto _ : state) {
    CMemFile file(1 << 20);
    StoreWorld(file, world.get());
    bytes = file.GetLength();
  }
  // 1,000 groups of 1,000 nodes plus the group itself, and the root: 1,001,001 objects.
  state.counters["objects"] = kGroups * (kPerGroup + 1.0) + 1;
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

void BM_ArchiveReadMemory(benchmark::State& state) {
  auto world = MakeWorld(kGroups, kPerGroup);
  CMemFile file(1 << 20);
  StoreWorld(file, world.get());
  world.reset();
  ULONGLONG bytes = file.GetLength();
  for (auto _ : state) {
    // Storing, and each load after it, leaves the position at the end of the data.
    file.SeekToBegin();
    std::unique_ptr<CBenchGroup> back(LoadWorld(file));
    benchmark::DoNotOptimize(back.get());
    state.PauseTiming();
    back.reset();  // freeing the graph is not part of reading it
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

void BM_ArchiveRoundTripFile(benchmark::State& state) {
  auto world = MakeWorld(kGroups, kPerGroup);
  std::string path = std::string(P_tmpdir) + "/zorv_bench_archive.bin";
  for (auto _ : state) {
    {
      // The enclosing block closes the written file before the same path is opened for reading.
      CFile out(path.c_str(), CFile::modeCreate | CFile::modeWrite);
      StoreWorld(out, world.get());
    }
    CFile in(path.c_str(), CFile::modeRead);
    std::unique_ptr<CBenchGroup> back(LoadWorld(in));
    benchmark::DoNotOptimize(back.get());
    state.PauseTiming();
    back.reset();
    state.ResumeTiming();
  }
  std::remove(path.c_str());
}

}  // namespace

BENCHMARK(BM_ArchiveWriteMemory)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ArchiveReadMemory)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ArchiveRoundTripFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
