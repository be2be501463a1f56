// Helpers of the mesh tests: counting a face set and checking its indices.
#pragma once

#include <vector>

#include "studio/scene/mesh_geometry.h"

struct MeshCounts {
  int points = 0, triangles = 0, texCoords = 0;
  bool valid = true;
};

// Faces are counted by their negative terminators, whatever their corner count: {0, 1, 2, -1, 0,
// 2, 3, -1} gives 2. An index is valid from -1 up to one below the point count.
inline MeshCounts CountMesh(const CFaces* mesh) {
  MeshCounts c;
  c.points = mesh->m_pointCount;
  c.texCoords = mesh->m_texCoordCount;
  for (int k = 0; k < mesh->m_coordIndexCount; ++k) {
    const int i = mesh->m_coordIndex[k];
    if (i < 0) ++c.triangles;
    if (i < -1 || i >= mesh->m_pointCount) c.valid = false;
  }
  if (mesh->m_texCoordIndex) {
    // Texture indices pair with coordinate indices by position, so both lists need the same
    // length.
    if (mesh->m_texCoordIndexCount != mesh->m_coordIndexCount) c.valid = false;
    for (int k = 0; k < mesh->m_texCoordIndexCount; ++k)
      if (mesh->m_texCoordIndex[k] < -1 || mesh->m_texCoordIndex[k] >= mesh->m_texCoordCount) c.valid = false;
  }
  return c;
}

// The faces of a face set as index lists.
inline std::vector<std::vector<int>> FacesOf(const CFaces* mesh, bool texture = false) {
  // Each terminator opens a new list, so {0, 1, 2, -1} ends as {0, 1, 2} and an empty one, which
  // is dropped at the end. The last face therefore needs its -1 too.
  std::vector<std::vector<int>> faces(1);
  const int* list = texture ? mesh->m_texCoordIndex : mesh->m_coordIndex;
  const int count = texture ? mesh->m_texCoordIndexCount : mesh->m_coordIndexCount;
  for (int k = 0; k < count; ++k) {
    if (list[k] < 0) faces.emplace_back();
    else faces.back().push_back(list[k]);
  }
  faces.pop_back();
  return faces;
}
