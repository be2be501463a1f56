// Small helpers of the mesh editor's files: a record list as a vector and
// the three corners of a triangle.
#pragma once

#include <vector>

#include "platform/mfc/coblist.h"
#include "studio/modelling/mesh_processor.h"

namespace mesh_editor {

template <typename T>
std::vector<T*> Items(const CObList& list) {
  std::vector<T*> out;
  out.reserve(static_cast<size_t>(list.GetCount()));
  for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(static_cast<T*>(list.GetNext(pos)));
  return out;
}

// The three corners of a triangle; false for any other face.
inline bool Corners(const CBoolFace* face, CBoolDirEdge** c) {
  if (face->m_dirEdges.GetCount() != 3) return false;
  POSITION pos = face->m_dirEdges.GetHeadPosition();
  for (int k = 0; k < 3; ++k) c[k] = static_cast<CBoolDirEdge*>(face->m_dirEdges.GetNext(pos));
  return c[0]->m_edge && c[1]->m_edge && c[2]->m_edge;
}

}  // namespace mesh_editor
