// Small meshes for the refinement tests: the icosahedron, a flat grid of
// right triangles (valence 6 inside) and a fan around one vertex.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "studio/scene/face_subdivision.h"
#include "studio/scene/mesh_geometry.h"

namespace subdivision_meshes {

// The 20 triangles of the icosahedron whose 12 points are (0, +-1, +-phi)
// and their cyclic permutations, scaled to circumradius r, counter-clockwise
// seen from outside.
inline SubdivisionMesh Icosahedron(double r) {
  const double phi = (1 + std::sqrt(5.0)) / 2, s = r / std::sqrt(1 + phi * phi);
  SubdivisionMesh m;
  const double p[12][3] = {{-1, phi, 0}, {1, phi, 0}, {-1, -phi, 0}, {1, -phi, 0}, {0, -1, phi}, {0, 1, phi},
                           {0, -1, -phi}, {0, 1, -phi}, {phi, 0, -1}, {phi, 0, 1}, {-phi, 0, -1}, {-phi, 0, 1}};
  for (const auto& q : p) m.points.insert(m.points.end(), {q[0] * s, q[1] * s, q[2] * s});
  const int f[20][3] = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                        {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8},
                        {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
  for (const auto& t : f) m.index.insert(m.index.end(), {t[0], t[1], t[2], -1});
  return m;
}

// An n x n grid of points in the plane z = 0, each cell split along its
// (i, j)-(i+1, j+1) diagonal, counter-clockwise seen from +z.
inline int GridPoint(int n, int i, int j) { return j * n + i; }
inline SubdivisionMesh Grid(int n) {
  SubdivisionMesh m;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) m.points.insert(m.points.end(), {double(i), double(j), 0.0});
  for (int j = 0; j + 1 < n; ++j)
    for (int i = 0; i + 1 < n; ++i) {
      const int a = GridPoint(n, i, j), b = GridPoint(n, i + 1, j), c = GridPoint(n, i + 1, j + 1),
                d = GridPoint(n, i, j + 1);
      m.index.insert(m.index.end(), {a, b, c, -1, a, c, d, -1});
    }
  return m;
}

// A face set holding the mesh.
inline CFaces* FacesOf(const SubdivisionMesh& m) {
  auto* faces = new CFaces;
  faces->m_pointCount = static_cast<std::int32_t>(m.points.size() / 3);
  faces->m_points = new double[m.points.size()];
  std::copy(m.points.begin(), m.points.end(), faces->m_points);
  faces->m_coordIndexCount = static_cast<std::int32_t>(m.index.size());
  faces->m_coordIndex = new std::int32_t[m.index.size()];
  std::copy(m.index.begin(), m.index.end(), faces->m_coordIndex);
  return faces;
}

}  // namespace subdivision_meshes
