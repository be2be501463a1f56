// The stored forms of the mesh processor's records (the mesh editor's undo
// snapshots and clipboard hold them). References between records are stored
// as the records' indices; a loaded record keeps those indices in fields of
// their own until the editor state's loader resolves them.
#include <unordered_set>

#include "platform/mfc/carchive.h"
#include "studio/modelling/mesh_processor.h"

void CBoolPoint::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_value << m_pos[0] << m_pos[1] << m_pos[2] << static_cast<int>(m_index) << static_cast<int>(m_sourceIndex);
  } else {
    int index = 0, source = 0;
    ar >> m_value >> m_pos[0] >> m_pos[1] >> m_pos[2] >> index >> source;
    m_index = index;
    m_sourceIndex = source;
  }
}

void CBoolEdge::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<int>(m_start ? m_start->m_index : -1) << static_cast<int>(m_end ? m_end->m_index : -1)
       << static_cast<int>(m_index);
  } else {
    int start = 0, end = 0, index = 0;
    ar >> start >> end >> index;
    m_storedStart = start;
    m_storedEnd = end;
    m_index = index;
    m_start = m_end = nullptr;
  }
}

void CBoolDirEdge::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<int>(m_edge ? m_edge->m_index : -1) << static_cast<int>(m_reversed) << static_cast<int>(m_index)
       << m_u << m_v;
  } else {
    int edge = 0, reversed = 0, index = 0;
    ar >> edge >> reversed >> index >> m_u >> m_v;
    m_storedEdge = edge;
    m_reversed = reversed ? 1 : 0;
    m_index = index;
    m_edge = nullptr;
  }
}

void CBoolFace::DeleteLoadedEdges() {
  std::unordered_set<CObject*> seen;
  while (!m_dirEdges.IsEmpty()) {
    CObject* e = m_dirEdges.RemoveHead();
    if (seen.insert(e).second) delete e;
  }
}

void CBoolFace::Serialize(CArchive& ar) {
  m_flags = (m_flags | kBoolFirstResult) & ~kBoolSecondResult;
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<DWORD_PTR>(m_dirEdges.GetCount()));
    for (POSITION pos = m_dirEdges.GetHeadPosition(); pos;) ar.WriteObject(m_dirEdges.GetNext(pos));
    return;
  }
  m_dirEdges.RemoveAll();
  try {
    const DWORD_PTR count = ar.ReadCount();
    for (DWORD_PTR i = 0; i < count; ++i) {
      CObject* edge = ar.ReadOwnedObject(RUNTIME_CLASS(CBoolDirEdge));
      if (!edge) AfxThrowArchiveException(CArchiveException::badClass);
      m_dirEdges.AddTail(edge);
    }
  } catch (...) {
    DeleteLoadedEdges();
    throw;
  }
}
