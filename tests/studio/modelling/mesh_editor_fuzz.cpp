// Feeds arbitrary bytes to the mesh editor's snapshot sections: the first
// byte picks the section (7 to 11), the rest is read into an open mesh.
// Any outcome but a crash, a leak, a reference out of the processor's own
// records or an exception other than the archive's and the file error is a
// failure.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unordered_set>

#include "mesh_editor_fuzz_fixture.h"

namespace {

void CheckReferences(CMeshProcessor* processor) {
  std::unordered_set<const void*> points, edges;
  for (POSITION pos = processor->m_points.GetHeadPosition(); pos;) points.insert(processor->m_points.GetNext(pos));
  for (POSITION pos = processor->m_edges.GetHeadPosition(); pos;) {
    auto* e = static_cast<CBoolEdge*>(processor->m_edges.GetNext(pos));
    edges.insert(e);
    if (!points.count(e->m_start) || !points.count(e->m_end)) std::abort();
  }
  for (POSITION pos = processor->m_faces1.GetHeadPosition(); pos;) {
    auto* f = static_cast<CBoolFace*>(processor->m_faces1.GetNext(pos));
    for (POSITION c = f->m_dirEdges.GetHeadPosition(); c;)
      if (!edges.count(static_cast<CBoolDirEdge*>(f->m_dirEdges.GetNext(c))->m_edge)) std::abort();
  }
  for (POSITION pos = processor->m_selection.GetHeadPosition(); pos;)
    if (!points.count(processor->m_selection.GetNext(pos))) std::abort();
  for (POSITION pos = processor->m_dragSet.GetHeadPosition(); pos;)
    if (!points.count(static_cast<CSOIDragData*>(processor->m_dragSet.GetNext(pos))->m_point)) std::abort();
  processor->CountSelection();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static FuzzMesh mesh;
  mesh.Reopen();
  const int section = 7 + data[0] % 5;
  std::vector<BYTE> copy(data + 1, data + size);
  CMemFile file(copy.empty() ? nullptr : copy.data(), static_cast<UINT>(copy.size()));
  CArchive ar(&file, CArchive::load);
  try {
    mesh.processor->SerializeSection(ar, section);
    ar.Close();
  } catch (CArchiveException&) {
    ar.Abort();
  } catch (CFileException&) {
    ar.Abort();
  }
  CheckReferences(mesh.processor);
  return 0;
}
