// What must hold for the geometry of every imported Shape: face sets made of
// triangles only, every index below its array's count, every kept parallel
// index list as long as coordIndex, and only finite values stored.
#pragma once

#include <cmath>
#include <string>

#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"

namespace geometry_checks {

inline bool AllFinite(const double* values, long count) {
  for (long i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

inline bool IndicesBelow(const std::int32_t* list, int count, int limit) {
  for (int i = 0; i < count; ++i)
    if (list[i] >= limit || list[i] < -1) return false;
  return true;
}

// An empty text when the face set holds, else what is wrong.
inline std::string CheckFaces(const CFaces& f) {
  if (!IndicesBelow(f.m_coordIndex, f.m_coordIndexCount, f.m_pointCount)) return "coordIndex past the points";
  for (int k = 0, run = 0; k <= f.m_coordIndexCount; ++k) {
    if (k == f.m_coordIndexCount || f.m_coordIndex[k] < 0) {
      if (run != 0 && run != 3) return "a face of " + std::to_string(run) + " vertices";
      run = 0;
    } else {
      ++run;
    }
  }
  if (!AllFinite(f.m_points, 3L * f.m_pointCount) || !AllFinite(f.m_texCoords, 2L * f.m_texCoordCount) ||
      !AllFinite(f.m_normals, 3L * f.m_normalCount) || !AllFinite(f.m_colors, 3L * f.m_colorCount))
    return "a value that is not finite";
  if (f.m_texCoordIndex && (f.m_texCoordIndexCount != f.m_coordIndexCount ||
                            !IndicesBelow(f.m_texCoordIndex, f.m_texCoordIndexCount, f.m_texCoordCount)))
    return "texCoordIndex does not fit";
  if (f.m_colorIndex && (f.m_colorIndexCount != f.m_coordIndexCount ||
                         !IndicesBelow(f.m_colorIndex, f.m_colorIndexCount, f.m_colorCount)))
    return "colorIndex does not fit";
  if (f.m_normalIndex && !IndicesBelow(f.m_normalIndex, f.m_normalIndexCount, f.m_normalCount))
    return "normalIndex past the normals";
  if (f.m_normalIndex && f.m_normalPerVertex && f.m_normalIndexCount != f.m_coordIndexCount)
    return "normalIndex does not fit";
  return "";
}

// Checks every Shape below the node; the first fault found, or empty.
inline std::string CheckTree(CNode__* node, int depth = 0) {
  if (!node || depth > 2000) return "";
  if (node->AsShape()) {
    CNode__* geometry = node->GetShapeGeometry();
    if (geometry && geometry->m_nNodeKind == kNodeFaces) return CheckFaces(*static_cast<CFaces*>(geometry));
    return "";
  }
  if (CGroup* group = node->AsGroup()) {
    for (POSITION pos = group->m_Children.GetHeadPosition(); pos;) {
      std::string fault = CheckTree(static_cast<CNode__*>(group->m_Children.GetNext(pos)), depth + 1);
      if (!fault.empty()) return fault;
    }
  }
  if (CGenericNode* generic = node->AsGenericNode()) {
    CObList children;
    generic->CollectChildren(children, true);
    for (POSITION pos = children.GetHeadPosition(); pos;) {
      std::string fault = CheckTree(static_cast<CNode__*>(children.GetNext(pos)), depth + 1);
      if (!fault.empty()) return fault;
    }
  }
  return "";
}

}  // namespace geometry_checks
