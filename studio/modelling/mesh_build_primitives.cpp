// Mesh building of the primitives and the simple geometry: box, sphere,
// cone, cylinder, elevation grid, the triangle-set family, the face set and
// the text. Every mesh is triangles; hostile field values (side counts
// without a ring table, counts past the arrays, indices out of range) give a
// valid mesh or none, never a read outside the arrays.
#include <algorithm>
#include <climits>
#include <cstring>

#include "studio/modelling/mesh_build.h"
#include "studio/scene/geometry.h"
#include "studio/scene/face_subdivision.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"
#include "studio/view/circle_tables.h"

namespace {

// Gives null for an empty list. The block comes from new[], so it pairs with the delete[] in
// StoreInto, and the byte copy is sound only for plain value types such as the doubles and 32-bit
// integers used here.
template <typename T>
T* NewCopy(const std::vector<T>& values) {
  if (values.empty()) return nullptr;
  T* out = new T[values.size()];
  std::memcpy(out, values.data(), sizeof(T) * values.size());
  return out;
}

// A mesh of this many index entries still fits the face set's 32-bit counts.
bool FitsIndexCount(long long entries) { return entries >= 0 && entries <= INT_MAX / 2; }

// The ring tables of n sides, or false when n has none (or is no ring).
bool RingTables(int n, const double*& c, const double*& s) {
  // The table lookup can still give null for a count of four or more, so callers must test the
  // result before they index c or s.
  if (n < 4) return false;
  c = CircleTables::Cos(n);
  s = CircleTables::Sin(n);
  return c && s;
}

// Copies count values of width w from a source that holds at least that many.
double* CopyDoubles(const double* source, int count, int width) {
  if (!source || count <= 0) return nullptr;
  // Widening count before the multiplication keeps count * width from overflowing int.
  auto* out = new double[static_cast<size_t>(count) * width];
  std::memcpy(out, source, sizeof(double) * static_cast<size_t>(count) * width);
  return out;
}

// Runs the face set through the import check; null (and deleted) when it fails.
CFaces* CheckedOrNone(CFaces* faces) {
  if (faces->ValidateAndTriangulate()) return faces;
  delete faces;
  return nullptr;
}

}  // namespace

// The old arrays go first and the counts are then set from the new lists: points in triples,
// texture coordinates in pairs, and index entries with their -1 terminators included, so one
// triangle adds 4. Since colours and normals are cleared here, a builder that has them must attach
// them after this call.
void MeshArrays::StoreInto(CFaces* faces) const {
  delete[] faces->m_points;
  delete[] faces->m_coordIndex;
  faces->ClearTexCoords();
  faces->ClearNormals();
  faces->ClearColors();
  faces->m_points = NewCopy(points);
  faces->m_pointCount = static_cast<std::int32_t>(points.size() / 3);
  faces->m_coordIndex = NewCopy(coordIndex);
  faces->m_coordIndexCount = static_cast<std::int32_t>(coordIndex.size());
  faces->m_texCoords = NewCopy(texCoords);
  faces->m_texCoordCount = static_cast<std::int32_t>(texCoords.size() / 2);
  faces->m_texCoordIndex = NewCopy(texIndex);
  faces->m_texCoordIndexCount = static_cast<std::int32_t>(texIndex.size());
}

// Deletes a mesh obtained from BuildMesh unless it belongs to someone else. An unsubdivided face
// set returns itself as its mesh, and a geometry reference may hand out the geometry it refers to;
// deleting either would destroy a live scene object.
void ReleaseBuiltMesh(CGeo* geometry, CFaces* mesh) {
  if (!mesh || mesh == geometry) return;
  if (geometry && geometry->m_nNodeKind == kNodeGeoRef &&
      static_cast<CGeoRef*>(geometry)->GetReferencedGeometry() == mesh)
    return;
  delete mesh;
}

// ---------------------------------------------------------------- box

CFaces* CBox::BuildMesh(CVrmlDoc*) {
  const double a = m_size[0] / 2, b = m_size[1] / 2, c = m_size[2] / 2;
  MeshArrays mesh;
  // Corners 0 to 3 are the top and 4 to 7 the bottom in the same order, so corner i + 4 lies
  // straight below corner i. The triangle table relies on this numbering.
  const double corners[8][3] = {{-a, b, -c}, {-a, b, c},  {a, b, c},  {a, b, -c},
                                {-a, -b, -c}, {-a, -b, c}, {a, -b, c}, {a, -b, -c}};
  for (const auto& p : corners) mesh.AddPoint(p[0], p[1], p[2]);
  // Consecutive pairs form one face, in the order top, +z, +x, -z, -x, bottom. Vertices run
  // counter-clockwise seen from outside: 0, 1, 2 on the top gives a normal along +y.
  const int triangles[12][3] = {{0, 1, 2}, {0, 2, 3}, {1, 5, 6}, {1, 6, 2}, {2, 6, 7}, {2, 7, 3},
                                {3, 7, 4}, {3, 4, 0}, {0, 4, 5}, {0, 5, 1}, {6, 5, 4}, {6, 4, 7}};
  for (const auto& t : triangles) mesh.AddTriangle(t[0], t[1], t[2]);
  mesh.AddTexCoord(0, 1);
  mesh.AddTexCoord(1, 1);
  mesh.AddTexCoord(0, 0);
  mesh.AddTexCoord(1, 0);
  // Texture triangles must follow the order of the coordinate triangles, since the two index lists
  // are matched entry by entry. The first five faces start at the corner that takes (0, 1), so one
  // pattern serves them.
  for (int face = 0; face < 5; ++face) {
    mesh.AddTexTriangle(0, 2, 3);
    mesh.AddTexTriangle(0, 3, 1);
  }
  // The bottom pair starts at corner 6, which takes (1, 1) instead of (0, 1), and therefore needs
  // its own pattern.
  mesh.AddTexTriangle(1, 0, 2);
  mesh.AddTexTriangle(1, 2, 3);
  auto* faces = new CFaces;
  mesh.StoreInto(faces);
  return faces;
}

// ---------------------------------------------------------------- sphere

CFaces* CSphere::BuildMesh(CVrmlDoc*) {
  const int n = m_latitudeSides;   // around the axis
  const int k = m_longitudeSides;  // bands from pole to pole
  const double *cn, *sn, *ck, *sk;
  // The profile from pole to pole is half a circle of 2k sides, so a second table of that size is
  // needed. At least two bands are required so that one ring exists between the poles.
  if (k < 2 || k > 62 || !RingTables(n, cn, sn) || !RingTables(2 * k, ck, sk)) return nullptr;
  const double r = m_radius;
  MeshArrays mesh;
  const int k2 = 2 * k;
  for (int j = 1; j <= k - 1; ++j) {
    // Starts at the south pole, three quarters round the profile circle, and steps north. With k =
    // 4 the start is index 6 of 8, and j = 1, 2, 3 give 7, 0 and 1: below, on and above the
    // equator. The fans and bands below rely on this south-to-north order.
    const int lat = ((6 * k) / 4 + j) % k2;
    for (int i = 0; i < n; ++i) {
      const int q = CircleTables::AngleIndex(i, n);
      mesh.AddPoint(r * ck[lat] * cn[q], r * sk[lat], r * ck[lat] * sn[q]);
    }
  }
  // The two poles follow the k - 1 rings. With n = 8 and k = 4 the rings fill points 0 to 23,
  // south is 24 and north is 25.
  const int south = (k - 1) * n, north = south + 1;
  mesh.AddPoint(0, -r, 0);
  mesh.AddPoint(0, r, 0);
  // A texture row has n + 1 entries, one more than its ring has points, so that the seam can carry
  // both u = 1 and u = 0. The rows for the rings come first, then a south row at (k - 1) * (n + 1)
  // and a north row at k * (n + 1); for n = 8 and k = 4 these start at 27 and 36.
  for (int j = 1; j <= k - 1; ++j) {
    for (int i = 0; i < n; ++i) mesh.AddTexCoord(1.0 - static_cast<double>(i) / n, static_cast<double>(j) / k);
    mesh.AddTexCoord(0, static_cast<double>(j) / k);
  }
  for (int i = 0; i <= n; ++i) mesh.AddTexCoord(1.0 - static_cast<double>(i) / n, 0);
  for (int i = 0; i <= n; ++i) mesh.AddTexCoord(1.0 - static_cast<double>(i) / n, 1);
  for (int i = 0; i < n; ++i) {
    // The point index wraps at the seam but the texture index does not: for i = n - 1 it reaches
    // the extra entry at u = 0. Wrapping it too would squeeze the whole image backwards into the
    // last segment.
    mesh.AddTriangle(i, (i + 1) % n, south);
    mesh.AddTexTriangle(i, i + 1, (k - 1) * (n + 1) + i);
  }
  // First point and first texture entry of the northernmost ring. Its fan takes the two ring
  // points in the opposite order to the south fan, which keeps the winding consistent.
  const int m = (k - 2) * n, t = (k - 2) * (n + 1);
  for (int i = 0; i < n; ++i) {
    mesh.AddTriangle(m + (i + 1) % n, m + i, north);
    mesh.AddTexTriangle(t + i + 1, t + i, k * (n + 1) + i);
  }
  // Joins neighbouring rings with two triangles per segment. With k = 2 there is a single ring, so
  // this loop does not run and the two pole fans make the whole mesh.
  for (int band = 0; band <= k - 3; ++band)
    for (int i = 0; i < n; ++i) {
      const int a = band * n + i, d = band * n + (i + 1) % n;
      const int above = (band + 1) * n + i, c = (band + 1) * n + (i + 1) % n;
      mesh.AddTriangle(a, above, c);
      mesh.AddTriangle(c, d, a);
      const int tA = band * (n + 1) + i, tB = (band + 1) * (n + 1) + i;
      mesh.AddTexTriangle(tA, tB, tB + 1);
      mesh.AddTexTriangle(tB + 1, tA + 1, tA);
    }
  auto* faces = new CFaces;
  mesh.StoreInto(faces);
  return faces;
}

// ---------------------------------------------------------------- cone

CFaces* CCone::BuildMesh(CVrmlDoc*) {
  const int n = m_sides;
  const double *c, *s;
  if (!RingTables(n, c, s)) return nullptr;
  const bool bottom = (m_parts & kGeoPartBottom) != 0;
  // With neither part selected the side is built, so the mesh is not left without triangles.
  const bool side = (m_parts & kGeoPartSide) != 0 || !bottom;
  const double r = m_radius, h = m_height;
  MeshArrays mesh;
  for (int i = 0; i < n; ++i) {
    const int q = CircleTables::AngleIndex(i, n);
    mesh.AddPoint(r * c[q], -h / 2, r * s[q]);
  }
  // The base centre is added even when there is no bottom, which keeps the apex at index n + 1 in
  // both cases.
  mesh.AddPoint(0, -h / 2, 0);
  if (side) mesh.AddPoint(0, h / 2, 0);
  if (bottom) {
    for (int i = 0; i < n; ++i) {
      const int q = CircleTables::AngleIndex(i, n);
      mesh.AddTexCoord((c[q] + 1) / 2, 0.5 - s[q] / 2);
    }
    mesh.AddTexCoord(0.5, 0.5);
  }
  if (side) {
    // The apex row is shifted by half a segment so that a triangle's tip lies midway between its
    // two base entries. For n = 4 the first tip has u = 0.875, between 1 and 0.75. The last apex
    // entry is not referenced, but it keeps the row n + 1 long, as the offsets below assume.
    for (int i = 0; i <= n; ++i) mesh.AddTexCoord(1.0 - 0.5 / n - static_cast<double>(i) / n, 1);
    for (int i = 0; i <= n; ++i) mesh.AddTexCoord(1.0 - static_cast<double>(i) / n, 0);
  }
  const int h2 = n / 2;
  if (bottom)
    for (int i = 0; i < n; ++i) {
      mesh.AddTriangle((i + 1) % n, n, i);
      // Mirrors the disc image left to right for the downward-facing side. For n = 8, rim point 0
      // takes entry 4 and point 1 takes entry 3, and a rim point gets the same entry in both
      // triangles that share it. Entry n is the centre.
      mesh.AddTexTriangle(n - 1 - ((h2 + i) % n), n, n - 1 - ((n + h2 + i - 1) % n));
    }
  if (side) {
    // The side's texture rows follow the n + 1 disc entries when a bottom exists, and otherwise
    // start at 0.
    const int base = bottom ? n + 1 : 0;
    for (int i = 0; i < n; ++i) {
      mesh.AddTriangle((i + 1) % n, i, n + 1);
      mesh.AddTexTriangle(base + n + 2 + i, base + n + 1 + i, base + i);
    }
  }
  auto* faces = new CFaces;
  mesh.StoreInto(faces);
  return faces;
}

// ---------------------------------------------------------------- cylinder

CFaces* CCylinder::BuildMesh(CVrmlDoc*) {
  const int n = m_sides;
  const double *c, *s;
  if (!RingTables(n, c, s)) return nullptr;
  bool side = (m_parts & kGeoPartSide) != 0;
  const bool top = (m_parts & kGeoPartTop) != 0;
  const bool bottom = (m_parts & kGeoPartBottom) != 0;
  if (!side && !top && !bottom) side = true;
  // The side needs both rings, whereas a cap needs just its own.
  const bool upper = top || side, lower = bottom || side;
  const double r = m_radius, h = m_height;
  MeshArrays mesh;
  auto ring = [&](double y) {
    for (int i = 0; i < n; ++i) {
      const int q = CircleTables::AngleIndex(i, n);
      mesh.AddPoint(r * c[q], y, r * s[q]);
    }
    mesh.AddPoint(0, y, 0);
  };
  if (upper) ring(h / 2);
  // A ring takes n + 1 points, its centre last, so the lower ring starts there if an upper one was
  // written and at 0 if not.
  const int low = upper ? n + 1 : 0;
  if (lower) ring(-h / 2);
  if (top || bottom) {
    for (int i = 0; i < n; ++i) {
      const int q = CircleTables::AngleIndex(i, n);
      mesh.AddTexCoord((c[q] + 1) / 2, 0.5 - s[q] / 2);
    }
    mesh.AddTexCoord(0.5, 0.5);
  }
  if (side) {
    for (int i = 0; i <= n; ++i) mesh.AddTexCoord(1.0 - static_cast<double>(i) / n, 1);
    for (int i = 0; i <= n; ++i) mesh.AddTexCoord(1.0 - static_cast<double>(i) / n, 0);
  }
  if (top)
    for (int i = 0; i < n; ++i) {
      mesh.AddTriangle(i, n, (i + 1) % n);
      // The disc's texture entries are laid out like the upper ring, rim first and centre at n, so
      // the top reuses the point indices unchanged.
      mesh.AddTexTriangle(i, n, (i + 1) % n);
    }
  const int h2 = n / 2;
  if (bottom)
    for (int i = 0; i < n; ++i) {
      mesh.AddTriangle(low + (i + 1) % n, low + n, low + i);
      // Same mirrored disc mapping as the cone's bottom.
      mesh.AddTexTriangle(n - 1 - ((h2 + i) % n), n, n - 1 - ((n + h2 + i - 1) % n));
    }
  if (side) {
    const int t = (top || bottom) ? n + 1 : 0;
    for (int i = 0; i < n; ++i) {
      const int next = (i + 1) % n;
      // Point indices wrap and texture indices run on to the seam entry. For n = 8 with the side
      // alone, segment 7 gives points 7, 9, 16 and 9, 7, 0 with texture entries 7, 17, 16 and 17,
      // 7, 8.
      mesh.AddTriangle(i, low + next, low + i);
      mesh.AddTriangle(low + next, i, next);
      mesh.AddTexTriangle(t + i, t + n + 2 + i, t + n + 1 + i);
      mesh.AddTexTriangle(t + n + 2 + i, t + i, t + i + 1);
    }
  }
  auto* faces = new CFaces;
  mesh.StoreInto(faces);
  return faces;
}

// ---------------------------------------------------------------- elevation grid

CFaces* CElevationGrid::BuildMesh(CVrmlDoc*) {
  const int nx = m_xDimension, nz = m_zDimension;
  if (nx <= 1 || nz <= 1 || !m_heights) return nullptr;
  // The product is formed in 64 bits because two large dimensions could overflow int. Heights must
  // match the grid exactly, since the point loop reads one for each grid position.
  const long long count = static_cast<long long>(nx) * nz;
  if (count != m_heightCount) return nullptr;
  const long long cells = static_cast<long long>(nx - 1) * (nz - 1);
  // A cell gives two triangles of four index entries, hence 8. This is checked before anything is
  // allocated.
  if (!FitsIndexCount(cells * 8)) return nullptr;
  auto* faces = new CFaces;
  faces->m_solid = m_solid;
  faces->m_ccw = m_ccw;
  faces->m_normalPerVertex = m_normalPerVertex;
  faces->m_colorPerVertex = m_colorPerVertex;
  faces->m_creaseAngle = m_creaseAngle;
  MeshArrays mesh;
  mesh.points.reserve(static_cast<size_t>(count) * 3);
  for (int j = 0; j < nz; ++j)
    for (int i = 0; i < nx; ++i) mesh.AddPoint(i * m_xSpacing, m_heights[static_cast<size_t>(j) * nx + i], j * m_zSpacing);
  mesh.coordIndex.reserve(static_cast<size_t>(cells) * 8);
  auto p = [nx](int i, int j) { return j * nx + i; };
  for (int j = 0; j < nz - 1; ++j)
    for (int i = 0; i < nx - 1; ++i) {
      // In a 3 by 2 grid, cell (1, 0) has points 1, 2, 4 and 5 and gives the triangles 1, 4, 2 and
      // 2, 4, 5.
      mesh.AddTriangle(p(i, j), p(i, j + 1), p(i + 1, j));
      mesh.AddTriangle(p(i + 1, j), p(i, j + 1), p(i + 1, j + 1));
    }
  // Too few texture coordinates count as none, and the image is then spread once over the grid.
  // Either way there is one pair per point in point order, so no separate texture index is
  // written.
  if (m_texCoords && m_texCoordCount >= count) {
    mesh.texCoords.assign(m_texCoords, m_texCoords + 2 * count);
  } else {
    for (int j = 0; j < nz; ++j)
      for (int i = 0; i < nx; ++i)
        mesh.AddTexCoord(static_cast<double>(i) / (nx - 1), static_cast<double>(j) / (nz - 1));
  }
  mesh.StoreInto(faces);
  // Per-cell values go to both triangles of the cell.
  auto perFace = [cells](const double* values, int valueCount, double*& out, std::int32_t& outCount) {
    // Fewer values than cells leaves the array absent. Otherwise the value of cell c goes to
    // triangles 2c and 2c + 1, the order in which the cell loop wrote them.
    if (!values || valueCount < cells) return;
    out = new double[static_cast<size_t>(cells) * 6];
    for (long long c = 0; c < cells; ++c)
      for (int half = 0; half < 2; ++half) std::memcpy(out + (2 * c + half) * 3, values + 3 * c, sizeof(double) * 3);
    outCount = static_cast<std::int32_t>(cells * 2);
  };
  // Colours and normals are attached after StoreInto, which would otherwise clear them.
  if (m_colorPerVertex) {
    if (m_colors && m_colorCount >= count) {
      faces->m_colors = CopyDoubles(m_colors, static_cast<int>(count), 3);
      faces->m_colorCount = static_cast<std::int32_t>(count);
    }
  } else {
    perFace(m_colors, m_colorCount, faces->m_colors, faces->m_colorCount);
  }
  if (m_normalPerVertex) {
    if (m_normals && m_normalCount >= count) {
      faces->m_normals = CopyDoubles(m_normals, static_cast<int>(count), 3);
      faces->m_normalCount = static_cast<std::int32_t>(count);
    }
  } else {
    perFace(m_normals, m_normalCount, faces->m_normals, faces->m_normalCount);
  }
  return CheckedOrNone(faces);
}

// ---------------------------------------------------------------- triangle sets

CFaces* CTriSet::BuildMesh(CVrmlDoc*) {
  const int c = m_pointCount;
  if (c < 3 || !m_points) return nullptr;
  MeshArrays mesh;
  // Copies of per-face values, one per triangle written (quads give two).
  std::vector<int> faceSource;  // index of the set's face for each triangle
  auto triangle = [&](int a, int b, int d, int face) {
    // A triangle with an index outside the points is dropped alone and the rest of the set is
    // kept. The face number is pushed only with a written triangle, so faceSource stays parallel
    // to the mesh.
    if (a < 0 || b < 0 || d < 0 || a >= c || b >= c || d >= c) return;
    mesh.AddTriangle(a, b, d);
    faceSource.push_back(face);
  };
  // This array has two meanings: for an unindexed set it holds the run lengths of fans and strips,
  // for an indexed one the point indices themselves.
  const int* counts = m_counts;
  const int countCount = counts ? m_countCount : 0;
  if (!m_indexed) {
    if (m_setKind == kTriSetTriangles) {
      for (int t = 0; 3 * t + 2 < c; ++t) triangle(3 * t, 3 * t + 1, 3 * t + 2, t);
    } else if (m_setKind == kTriSetQuads) {
      // Both halves of a quad carry the same face number: points 4 to 7 give 4, 5, 7 and 7, 5, 6,
      // both face 1. Points left over after the last full quad are ignored.
      for (int q = 0; q + 3 < c; q += 4) {
        triangle(q, q + 1, q + 3, q / 4);
        triangle(q + 3, q + 1, q + 2, q / 4);
      }
    } else if (m_setKind == kTriSetFans || m_setKind == kTriSetStrips) {
      const bool fan = m_setKind == kTriSetFans;
      // Without run lengths the points form one single fan or strip. Odd strip triangles swap
      // their first two points, because the winding of a strip alternates.
      if (countCount == 0) {
        for (int j = 0; j + 2 < c; ++j) {
          if (fan) triangle(0, j + 1, j + 2, j);
          else if (j % 2 == 0) triangle(j, j + 1, j + 2, j);
          else triangle(j + 1, j, j + 2, j);
        }
      } else {
        // Kept in 64 bits because the run lengths are unchecked and their sum may pass the int
        // range. Negative lengths count as zero, and a run past the last point is cut short. Strip
        // lengths 4 and 3 give 0, 1, 2 and 1, 3, 2, then 4, 5, 6.
        long long start = 0;
        for (int r = 0; r < countCount && start < c; ++r) {
          const long long f = std::max(counts[r], 0);
          for (long long j = 2; j < f && start + j < c; ++j) {
            const int s = static_cast<int>(start), jj = static_cast<int>(j);
            const int face = static_cast<int>(faceSource.size());
            if (fan) triangle(s, s + jj - 1, s + jj, face);
            else if (j % 2 == 0) triangle(s + jj - 2, s + jj - 1, s + jj, face);
            else triangle(s + jj - 2, s + jj, s + jj - 1, face);
          }
          start += f;
        }
      }
    }
  } else {
    const int m = countCount;
    const int* I = counts;
    if (m_setKind == kTriSetTriangles) {
      for (int t = 0; 3 * t + 2 < m; ++t) triangle(I[3 * t], I[3 * t + 1], I[3 * t + 2], t);
    } else if (m_setKind == kTriSetQuads) {
      for (int q = 0; q + 3 < m; q += 4) {
        triangle(I[q], I[q + 1], I[q + 3], q / 4);
        triangle(I[q + 3], I[q + 1], I[q + 2], q / 4);
      }
    } else if (m_setKind == kTriSetFans || m_setKind == kTriSetStrips) {
      // Here s is where the current run starts in the index list; a negative entry ends the run.
      // Strip indices 0, 1, 2, 3, -1, 4, 5, 6 give 0, 1, 2 and 1, 3, 2, then 4, 5, 6. Parity is
      // counted from s so that a new strip starts with the unswapped order.
      int s = 0;
      for (int p = 0; p < m; ++p) {
        if (I[p] < 0) {
          s = p + 1;
          continue;
        }
        // A run needs two earlier entries before it yields a triangle, so shorter runs add
        // nothing.
        if (p - s < 2) continue;
        const int face = static_cast<int>(faceSource.size());
        if (m_setKind == kTriSetFans) triangle(I[s], I[p - 1], I[p], face);
        else if ((p - s) % 2 == 0) triangle(I[p - 2], I[p - 1], I[p], face);
        else triangle(I[p - 2], I[p], I[p - 1], face);
      }
    }
  }
  if (mesh.coordIndex.empty() || !FitsIndexCount(static_cast<long long>(mesh.coordIndex.size()))) return nullptr;
  // Points are copied whole, used or not, so the indices collected above stay valid without
  // renumbering.
  mesh.points.assign(m_points, m_points + 3 * static_cast<size_t>(c));
  if (m_texCoords && m_texCoordCount > 0) mesh.texCoords.assign(m_texCoords, m_texCoords + 2 * static_cast<size_t>(m_texCoordCount));
  auto* faces = new CFaces;
  faces->m_solid = m_solid;
  faces->m_ccw = m_ccw;
  faces->m_creaseAngle = 0.0;
  faces->m_colorPerVertex = m_colorPerVertex;
  faces->m_normalPerVertex = m_normalPerVertex;
  mesh.StoreInto(faces);
  // Per-vertex values are copied; per-face values follow the triangles.
  auto values = [&](const double* source, int count, int perVertex, double*& out, std::int32_t& outCount) {
    if (!source || count <= 0) return;
    if (perVertex) {
      out = CopyDoubles(source, count, 3);
      outCount = count;
      return;
    }
    std::vector<double> list;
    // Repeats a face's value for the triangles made from it: two quads give the face list 0, 0, 1,
    // 1, so colours A, B become A, A, B, B. The output is assigned after the loop, so an early
    // return leaves no partial array.
    for (int face : faceSource) {
      if (face >= count) return;  // too few values: none
      list.insert(list.end(), source + 3 * face, source + 3 * face + 3);
    }
    out = NewCopy(list);
    outCount = static_cast<std::int32_t>(faceSource.size());
  };
  values(m_colors, m_colorCount, m_colorPerVertex, faces->m_colors, faces->m_colorCount);
  values(m_normals, m_normalCount, m_normalPerVertex, faces->m_normals, faces->m_normalCount);
  return CheckedOrNone(faces);
}

// ---------------------------------------------------------------- face set and text

// Without subdivision the face set is its own mesh; a subdivided one gives
// its refined copy.
CFaces* CFaces::BuildMesh(CVrmlDoc*) { return m_subdivisionLevel == 0 ? this : BuildSubdividedCopy(this); }

// The Text's mesh comes from the 3-D text builder (text_build.cpp).
