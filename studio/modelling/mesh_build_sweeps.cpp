// Mesh building of the extrusion family (extrusion, sweep, sculpture, the
// surface of revolution through a sweep of its own) and of NURBS surfaces,
// with the cap triangles of cross sections and the display grid that the
// NURBS drawing fills its vertex array from.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "studio/modelling/mesh_build.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"
#include "studio/scene/nurbs_text.h"

namespace {

// Turns cross sections placed along a spine, and sampled NURBS surfaces, into indexed triangle
// meshes. BuildExtrusionMesh and CRevolution::BuildMesh reduce their node to a list of matrices
// with one section each, and MeshFrames makes rings, sides and caps from that list. A current
// NURBS record bypasses this and goes to MakeNurbsFaceSet, which shares its sample counts and
// parameter steps with BuildNurbsDisplayGrid. Sizes are checked in 64-bit arithmetic before large
// arrays are filled, because the finished indices are 32-bit. A null result means no mesh could be
// made, while an empty face set stands for input too small to have faces.
bool SweepFitsIndexCount(long long entries) { return entries >= 0 && entries <= INT_MAX / 2; }

// The geometry's NURBS record when it is current. Rebuilding a stale record
// from the sections is not available here, so a stale or missing record
// makes the family mesh as planar faces.
CNurbsData* CurrentNurbsRecord(CExtrusion* geometry) {
  if (geometry->m_surfaceType == 0 || !geometry->m_nurbs || geometry->m_nurbsStale) return nullptr;
  return geometry->m_nurbs->CanEvaluate() ? geometry->m_nurbs : nullptr;
}

// The frames of a family mesh: one matrix and one cross section per frame.
struct SweepFrames {
  // Runs parallel to sections: entry f of both describes frame f, and MeshFrames takes its frame
  // count from here.
  std::vector<std::array<double, 12>> matrices;
  std::vector<C2DData*> sections;
  // Borrowed from the sweep, so the node must outlive the MeshFrames call. It is used only when
  // pathCount equals the section's point count.
  const double* pathLengths = nullptr;  // total spine length per section point, or none
  int pathCount = 0;
  bool straight = false;  // an extrusion: v is 0 on the first ring, 1 on the second
};

// Nonzero switches a part on: middle the side surface, beginCap the cap on the first frame, endCap
// the cap on the last. ccw and solid are passed through to the face set.
struct SweepOptions {
  int middle, beginCap, endCap, ccw, solid;
};

// Section coordinates lie in the local plane y = 0 with their second axis reversed, so the section
// point (2, 3) becomes (2, 0, -3) before the matrix is applied.
void PlacePoint(const double* matrix, double x, double y, double* out) {
  const double local[3] = {x, 0.0, -y};
  TransformPoint(matrix, local, out);
}

// The shared mesh of all four kinds.
CFaces* MeshFrames(const SweepFrames& frames, const SweepOptions& o, int exchange) {
  // The caller owns the result. Fewer than two frames or section points give an empty face set,
  // whereas sections that do not match or too many entries delete it and give null.
  auto* faces = new CFaces;
  faces->m_ccw = o.ccw;
  faces->m_solid = o.solid;
  const int frameCount = static_cast<int>(frames.matrices.size());
  if (frameCount < 2 || !frames.sections[0] || frames.sections[0]->m_pointCount < 2) return faces;
  const C2DData* first = frames.sections[0];
  const int M = first->m_pointCount;
  // Every frame's section must have the first one's points (a sculpture may not).
  for (const C2DData* s : frames.sections)
    if (!s || s->m_pointCount != M || !s->m_points) {
      delete faces;
      return nullptr;
    }
  // A closed outline repeats its first point at the end. Rings then store only m = M - 1 points,
  // so the surface is joined at the seam, while texture coordinates keep all M. A square given as
  // 5 points has M = 5 and m = 4.
  const bool closed = std::hypot(first->GetX(0) - first->GetX(M - 1), first->GetY(0) - first->GetY(M - 1)) < 1e-7;
  const int m = closed ? M - 1 : M;
  const C2DData* last = frames.sections[frameCount - 1];
  // A counting pass: with a null output EmitCapTriangles only reports how many entries it would
  // write. The begin cap uses stream 1 and the end cap stream 0.
  const int beginEntries = o.beginCap ? first->EmitCapTriangles(1, closed, m, 0, nullptr) : 0;
  const int endEntries = o.endCap ? last->EmitCapTriangles(0, closed, m, 0, nullptr) : 0;
  // Each of the M - 1 quads between two rings becomes two triangles of four entries, the fourth
  // being the -1 terminator. With M = 5 and two frames that is 4 * 8 * 1 = 32.
  const long long sideEntries = o.middle ? 4LL * (2LL * M - 2) * (frameCount - 1) : 0;
  if (!SweepFitsIndexCount(sideEntries + beginEntries + endEntries) ||
      !SweepFitsIndexCount(static_cast<long long>(M) * frameCount * 3)) {
    delete faces;
    return nullptr;
  }
  MeshArrays mesh;
  // Rings: the first with middle or begin cap, the last with middle or end
  // cap, the others with middle.
  std::vector<int> ringStart(static_cast<size_t>(frameCount), -1);
  // Without sides only the capped rings get points, so a ring's start cannot be derived from f * m
  // and is recorded. Rings that are skipped keep -1.
  for (int f = 0; f < frameCount; ++f) {
    const bool made = o.middle || (f == 0 && o.beginCap) || (f == frameCount - 1 && o.endCap);
    if (!made) continue;
    ringStart[static_cast<size_t>(f)] = mesh.PointCount();
    const C2DData* s = frames.sections[static_cast<size_t>(f)];
    for (int k = 0; k < m; ++k) {
      double p[3];
      PlacePoint(frames.matrices[static_cast<size_t>(f)].data(), s->GetX(k), s->GetY(k), p);
      mesh.AddPoint(p[0], p[1], p[2]);
    }
  }
  // Side texture coordinates: u along the outline, v along the spine.
  if (o.middle) {
    // Per section point: the whole spine length, the fraction of it covered so far, and the
    // point's place in the ring before.
    std::vector<double> total(static_cast<size_t>(M), 0.0), run(static_cast<size_t>(M), 0.0);
    std::vector<double> previous(3 * static_cast<size_t>(M));
    const bool straight = frames.straight;
    for (int k = 0; k < M; ++k) {
      if (frames.pathLengths && frames.pathCount == M) {
        total[static_cast<size_t>(k)] = frames.pathLengths[k];
      } else {
        double a[3], b[3];
        for (int f = 1; f < frameCount; ++f) {
          PlacePoint(frames.matrices[static_cast<size_t>(f - 1)].data(), frames.sections[static_cast<size_t>(f - 1)]->GetX(k),
                     frames.sections[static_cast<size_t>(f - 1)]->GetY(k), a);
          PlacePoint(frames.matrices[static_cast<size_t>(f)].data(), frames.sections[static_cast<size_t>(f)]->GetX(k),
                     frames.sections[static_cast<size_t>(f)]->GetY(k), b);
          total[static_cast<size_t>(k)] += VectorDistance(3, a, b);
        }
        // The floor keeps the division below from failing for a point that does not move along the
        // spine.
        total[static_cast<size_t>(k)] = std::max(total[static_cast<size_t>(k)], 0.01);
      }
    }
    const double outline = first->m_perimeter > 0 ? first->m_perimeter : 1.0;
    for (int f = 0; f < frameCount; ++f) {
      const C2DData* s = frames.sections[static_cast<size_t>(f)];
      double arc = 0.0;
      // Runs over all M points, so a closed outline has two coordinates at its seam. With a
      // perimeter of 4, the unit square gets u = 0, 0.25, 0.5, 0.75 and 1; without the last one
      // the final quad would run back from 0.75 to 0.
      for (int k = 0; k < M; ++k) {
        if (k > 0) arc += std::hypot(s->GetX(k) - s->GetX(k - 1), s->GetY(k) - s->GetY(k - 1));
        const double u = arc / outline;
        double p[3];
        PlacePoint(frames.matrices[static_cast<size_t>(f)].data(), s->GetX(k), s->GetY(k), p);
        double v = 0.0;
        if (f > 0) {
          if (straight) {
            v = 1.0;
          } else {
            // Adds this step's share of the point's own path. Three rings 2 apart have a total of
            // 4, which gives v = 0, 0.5 and 1.
            run[static_cast<size_t>(k)] += VectorDistance(3, p, &previous[3 * static_cast<size_t>(k)]) / total[static_cast<size_t>(k)];
            v = run[static_cast<size_t>(k)];
            // A point that hardly moves, such as one on the axis of a revolution, takes v from the
            // frame number instead: frame 2 of 5 gets 0.5.
            if (v < 0.001) v = static_cast<double>(f) / (frameCount - 1);
          }
        }
        std::memcpy(&previous[3 * static_cast<size_t>(k)], p, sizeof(p));
        // The revolution asks for the exchange: its texture runs around the spine horizontally, in
        // reverse, and along the profile vertically.
        if (exchange) mesh.AddTexCoord(1.0 - v, u);
        else mesh.AddTexCoord(u, v);
      }
    }
  }
  // The number of coordinate pairs already stored: M * frameCount with sides, 0 without them.
  const int capTexStart = static_cast<int>(mesh.texCoords.size() / 2);
  auto capTexCoords = [&](const C2DData* s) {
    // Scales the section's bounding box to the range 0 to 1 in both directions.
    for (int k = 0; k < m; ++k) mesh.AddTexCoord((s->GetX(k) - s->m_minX) / s->m_width, (s->GetY(k) - s->m_minY) / s->m_height);
  };
  // The end cap's m coordinates come first. The texture bases passed to the cap calls at the end
  // rely on this order.
  if (o.endCap) capTexCoords(last);
  if (o.beginCap) capTexCoords(first);
  // Side triangles.
  if (o.middle)
    for (int b = 0; b + 1 < frameCount; ++b) {
      // With sides every ring exists, so starts can be computed here. Point rings are m wide and
      // texture rings M wide, hence the two sets of bases.
      const int r0 = b * m, r1 = r0 + m;
      const int tA = b * M, tB = (b + 1) * M;
      for (int k = 0; k <= M - 2; ++k) {
        // Only a closed outline reaches the wrap. With M = 5 and m = 4, k = 3 joins point 3 to
        // point 0, while the texture triangle goes on to coordinate 4.
        const int k2 = k == m - 1 ? 0 : k + 1;
        mesh.AddTriangle(r0 + k, r0 + k2, r1 + k2);
        mesh.AddTriangle(r0 + k, r1 + k2, r1 + k);
        mesh.AddTexTriangle(tA + k, tA + k + 1, tB + k + 1);
        mesh.AddTexTriangle(tA + k, tB + k + 1, tB + k);
      }
    }
  // Caps: the end cap at the last ring, then the begin cap at the first.
  auto cap = [&](const C2DData* s, int stream, int base, int texBase, int entries) {
    if (entries <= 0) return;
    std::vector<std::int32_t> points(static_cast<size_t>(entries)), tex(static_cast<size_t>(entries));
    // The same triangles are emitted twice, differing only in the base, so the point and texture
    // indices stay aligned entry by entry.
    s->EmitCapTriangles(stream, closed, m, base, points.data());
    s->EmitCapTriangles(stream, closed, m, texBase, tex.data());
    mesh.coordIndex.insert(mesh.coordIndex.end(), points.begin(), points.end());
    mesh.texIndex.insert(mesh.texIndex.end(), tex.begin(), tex.end());
  };
  // The end cap needs the recorded start, as its ring begins at m when only the two caps are made.
  // The begin cap's ring is the first one stored, so its base is 0.
  if (o.endCap) cap(last, 0, ringStart.back(), capTexStart, endEntries);
  if (o.beginCap) cap(first, 1, 0, capTexStart + (o.endCap ? m : 0), beginEntries);
  mesh.StoreInto(faces);
  return faces;
}

}  // namespace

// ---------------------------------------------------------------- cap triangles

int C2DData::EmitCapTriangles(int stream, int wrap, int m, int base, std::int32_t* out) const {
  // Returns the number of entries, four per triangle. The counting and the writing pass skip the
  // same triangles as long as wrap and m are the same, so a buffer sized by the first fits the
  // second.
  if (stream < 0 || stream > 1) return 0;
  const CDWordArray& triangles = m_capTriangles[stream];
  const int count = static_cast<int>(triangles.GetSize());
  int written = 0;
  // An incomplete triple at the end of the list is ignored.
  for (int t = 0; t + 2 < count; t += 3) {
    std::int32_t v[3];
    bool inside = true;
    for (int c = 0; c < 3; ++c) {
      const long long number = static_cast<std::int32_t>(triangles[t + c]);
      // Under wrap the repeated closing point has no place in the ring and is mapped to the ring's
      // first point: with m = 4, number 4 becomes base. Any other number outside the ring drops
      // the whole triangle.
      if (number < 0 || number >= m_pointCount) inside = false;
      else if (wrap && number >= m) v[c] = base;
      else if (number >= m) inside = false;
      else v[c] = static_cast<std::int32_t>(base + number);
    }
    if (!inside) continue;
    if (out) {
      out[written] = v[0];
      out[written + 1] = v[1];
      out[written + 2] = v[2];
      out[written + 3] = -1;
    }
    written += 4;
  }
  return written;
}

// ---------------------------------------------------------------- extrusion family

CFaces* BuildExtrusionMesh(CExtrusion* geometry, CVrmlDoc*, int exchangeTextureAxes) {
  if (!geometry) return nullptr;
  // A current NURBS record takes precedence over the frames, and the middle and cap switches play
  // no part in that mesh.
  if (CNurbsData* record = CurrentNurbsRecord(geometry)) return MakeNurbsFaceSet(record, geometry->m_ccw, geometry->m_solid);
  SweepFrames frames;
  const int kind = geometry->m_nNodeKind;
  if (kind == kNodeSweep || kind == kNodeSculpture) {
    auto* sweep = static_cast<CSweep*>(geometry);
    if (!sweep->m_pathAux) {
      sweep->UpdatePathLengths(false);
      if (sweep->m_pathAux) std::fill(sweep->m_pathAux, sweep->m_pathAux + sweep->m_pathCount, 0.0);
    }
    int k = 0;
    // GetNext moves pos on, so the loop header only counts k, the index by which a sculpture finds
    // the section of each vertebra. A sweep uses one section throughout.
    for (POSITION pos = sweep->m_spine.GetHeadPosition(); pos; ++k) {
      auto* vertebra = static_cast<CGroup*>(sweep->m_spine.GetNext(pos));
      std::array<double, 12> matrix;
      std::copy(vertebra->m_Matrix, vertebra->m_Matrix + 12, matrix.begin());
      frames.matrices.push_back(matrix);
      frames.sections.push_back(kind == kNodeSculpture ? static_cast<CSculpture*>(sweep)->GetVertebraCrossSection(k)
                                                       : sweep->m_crossSection);
    }
    if (sweep->m_pathLengths) {
      frames.pathLengths = sweep->m_pathLengths;
      frames.pathCount = sweep->m_pathCount;
    }
  } else {
    // A plain extrusion has two frames with the same section. The matrix is copied into the list
    // before element 10 takes the depth, so the first frame stays the identity.
    std::array<double, 12> matrix;
    SetIdentityMatrix(matrix.data());
    frames.matrices.push_back(matrix);
    matrix[10] = geometry->m_depth;
    frames.matrices.push_back(matrix);
    frames.sections.assign(2, geometry->m_crossSection);
    frames.straight = true;
  }
  const SweepOptions options{geometry->m_middle, geometry->m_beginCap, geometry->m_endCap, geometry->m_ccw,
                             geometry->m_solid};
  CFaces* faces = MeshFrames(frames, options, exchangeTextureAxes);
  CNode__::InvalidateOwningShape(geometry, 1);
  return faces;
}

CFaces* CExtrusion::BuildMesh(CVrmlDoc* document) { return BuildExtrusionMesh(this, document, 0); }

CNurbsSurface* CExtrusion::MakeNurbsSurface() {
  // The record is handed over, not copied: after the swap the extrusion holds what the new surface
  // had, or a fresh record if that was null. Marking it stale keeps CurrentNurbsRecord from using
  // it. Without a current record the result is null and nothing changes.
  if (!CurrentNurbsRecord(this)) return nullptr;
  auto* surface = new CNurbsSurface;
  surface->m_ccw = m_ccw;
  surface->m_solid = m_solid;
  std::swap(surface->m_nurbs, m_nurbs);
  if (!m_nurbs) m_nurbs = new CNurbsData;
  m_nurbsStale = 1;
  return surface;
}

CFaces* CRevolution::BuildMesh(CVrmlDoc*) {
  // With sides present, caps are made only up to a sweep angle of 3.1, just under half a turn.
  const bool caps = !m_middle || m_sweepAngle <= 3.1;
  // The sweep runs from the last vertebra back to the first: its begin cap
  // is the revolution's end cap and the other way round.
  const SweepOptions options{m_middle, caps ? m_endCap : 0, caps ? m_beginCap : 0, m_ccw, m_solid};
  SweepFrames frames;
  const int sides = std::max(m_sides, 0);
  const int M = m_profile ? m_profile->m_pointCount : 0;
  if (!SweepFitsIndexCount(4LL * std::max(2LL * M - 2, 1LL) * std::max(sides - 1, 1)) ||
      !SweepFitsIndexCount(static_cast<long long>(M) * sides * 3))
    return nullptr;
  // The side count is one number of the record: a hostile one would make
  // frames without end. Beyond this many points there is no mesh, and a
  // profile of fewer than two points gives the empty face set from two.
  constexpr long long kMaxRevolutionPoints = 1LL << 22;
  if (M >= 2 && static_cast<long long>(M) * sides > kMaxRevolutionPoints) return nullptr;
  // Two frames are enough for MeshFrames to reach its check of the section and return the empty
  // face set.
  const int frameCount = M < 2 ? std::min(sides, 2) : sides;
  // At least 2, so that the divisor s - 1 below is never 0.
  const int s = std::max(sides, 2);
  double turn[12], spin[12];
  MakeAxisRotation(0, 1.570796326795, 0.0, turn);
  for (int k = 0; k < frameCount; ++k) {
    // The first and last frames fall on both ends of the sweep: 4 sides over an angle of 3 from 0
    // give 0, 1, 2 and 3.
    const double a = m_startAngle + k * m_sweepAngle / (s - 1);
    MakeAxisRotation(2, -a, 0.0, spin);
    std::array<double, 12> matrix;
    MultiplyMatrices(turn, spin, matrix.data());
    frames.matrices.push_back(matrix);
  }
  frames.sections.assign(frames.matrices.size(), m_profile);
  CFaces* faces = MeshFrames(frames, options, 1);
  CNode__::InvalidateOwningShape(this, 1);
  return faces;
}

// ---------------------------------------------------------------- NURBS

long long NurbsSampleCount(int t, int c) {
  // A positive t is a number of intervals, 0 means twice the dimension less one, and a negative t
  // counts intervals per step of the dimension. With c = 4, t = 8 gives 9 samples, t = 0 gives 7
  // and t = -3 gives 10. A count outside the int range or below 1 comes back as 0, which callers
  // treat as failure.
  long long n;
  if (t > 0) n = static_cast<long long>(t) + 1;
  else if (t == 0) n = 2LL * c - 1;
  else n = 1 - static_cast<long long>(c - 1) * t;
  return n > 0 && n <= INT_MAX ? n : 0;
}

namespace {

// Samples beyond this make no mesh (a hostile tessellation or net).
constexpr long long kMaxNurbsSamples = 1LL << 22;

bool SampleCounts(const CNurbsData* record, int& nu, int& nv) {
  const long long u = NurbsSampleCount(record->m_uKnots.m_tessellation, record->m_uDimension);
  const long long v = NurbsSampleCount(record->m_vKnots.m_tessellation, record->m_vDimension);
  // Both counts fit an int, so their 64-bit product cannot overflow. A grid of 2048 by 2048 is
  // exactly the limit and still passes.
  if (u <= 0 || v <= 0 || u * v > kMaxNurbsSamples) return false;
  nu = static_cast<int>(u);
  nv = static_cast<int>(v);
  return true;
}

}  // namespace

CFaces* MakeNurbsFaceSet(CNurbsData* record, int ccw, int solid) {
  int nu = 0, nv = 0;
  if (!record || !record->CanEvaluate() || !SampleCounts(record, nu, nv)) return nullptr;
  auto* faces = new CFaces;
  faces->m_ccw = ccw;
  faces->m_solid = solid;
  // The node is marked modified only if the angle really changes.
  if (std::fabs(faces->m_creaseAngle - kNurbsCreaseAngle) >= 1e-7) {
    faces->m_creaseAngle = kNurbsCreaseAngle;
    faces->SetModified(1);
  }
  if (nu < 2 || nv < 2) return faces;
  MeshArrays mesh;
  mesh.points.reserve(3 * static_cast<size_t>(nu) * nv);
  mesh.texCoords.reserve(2 * static_cast<size_t>(nu) * nv);
  // The parameters are stepped, as the drawing steps them.
  double v = 0.0;
  for (int j = 0; j < nv; ++j) {
    double u = 0.0;
    for (int i = 0; i < nu; ++i) {
      double p[3];
      record->EvaluatePoint(u, v, p);
      mesh.AddPoint(p[0], p[1], p[2]);
      mesh.AddTexCoord(u, 1.0 - v);
      u += 1.0 / (nu - 1);
    }
    v += 1.0 / (nv - 1);
  }
  auto p = [nu](int i, int j) { return j * nu + i; };
  for (int j = 1; j < nv; ++j)
    for (int i = 1; i < nu; ++i) {
      // Splits each quad along the diagonal from (i - 1, j - 1) to (i, j). With nu = 3, the first
      // quad gives 4, 0, 3 and 4, 1, 0.
      mesh.AddTriangle(p(i, j), p(i - 1, j - 1), p(i - 1, j));
      mesh.AddTriangle(p(i, j), p(i, j - 1), p(i - 1, j - 1));
    }
  // Each point was added together with its own texture coordinate, so one index list serves both.
  mesh.texIndex = mesh.coordIndex;
  mesh.StoreInto(faces);
  CNode__::InvalidateOwningShape(faces, 1);
  return faces;
}

CFaces* CNurbsSurface::BuildMesh(CVrmlDoc*) { return MakeNurbsFaceSet(m_nurbs, m_ccw, m_solid); }

int BuildNurbsDisplayGrid(CNurbsData* record, int withTexCoords, CVertexArrayData* va, int ccw) {
  if (!va) return 1;
  // Cleared before the record is checked, so a record that cannot be drawn leaves an empty array
  // and not the previous grid.
  va->Clear();
  int nu = 0, nv = 0;
  if (!record || !record->CanEvaluate() || !SampleCounts(record, nu, nv)) return 1;
  const size_t n = static_cast<size_t>(nu) * nv;
  va->m_vertices = new float[3 * n];
  va->m_normals = new float[3 * n];
  va->m_texCoords = withTexCoords ? new float[2 * n] : nullptr;
  va->m_capacity = va->m_vertexCount = static_cast<std::int32_t>(n);
  double v = 0.0;
  for (int j = 0; j < nv; ++j) {
    double u = 0.0;
    for (int i = 0; i < nu; ++i) {
      const size_t k = static_cast<size_t>(j) * nu + i;
      double p[3];
      record->EvaluatePoint(u, v, p);
      for (int c = 0; c < 3; ++c) va->m_vertices[3 * k + c] = static_cast<float>(p[c]);
      // A default that remains where a sample has no two adjoining neighbours, as in a grid of a
      // single row or column.
      va->m_normals[3 * k] = 1.0f;
      va->m_normals[3 * k + 1] = va->m_normals[3 * k + 2] = 0.0f;
      if (withTexCoords) {
        va->m_texCoords[2 * k] = static_cast<float>(u);
        va->m_texCoords[2 * k + 1] = static_cast<float>(1.0 - v);
      }
      if (nu > 1) u += 1.0 / (nu - 1);
    }
    if (nv > 1) v += 1.0 / (nv - 1);
  }
  const float* P = va->m_vertices;
  for (int j = 0; j < nv; ++j) {
    const float* rowFirst = P + 3 * static_cast<size_t>(j) * nu;
    const float* rowLast = rowFirst + 3 * static_cast<size_t>(nu - 1);
    // A row whose ends coincide is treated as closed, so normals are smooth across the seam. Rows
    // are tested one by one, and there is no such joining from the last row to the first.
    const bool closed = nu >= 4 && std::fabs(rowFirst[0] - rowLast[0]) + std::fabs(rowFirst[1] - rowLast[1]) +
                                           std::fabs(rowFirst[2] - rowLast[2]) < 9.999999999999998e-15;
    for (int i = 0; i < nu; ++i) {
      const long long k = static_cast<long long>(j) * nu + i;
      // Neighbour offsets: left, below, right, above (0 when missing).
      long long offset[4];
      bool present[4];
      present[0] = i > 0 || closed;
      // The row's last sample is the same point as its first, so the wrap skips it: with nu = 5,
      // sample 0 has 3 on its left and sample 4 has 1 on its right.
      offset[0] = i > 0 ? -1 : nu - 2;
      present[1] = j > 0;
      offset[1] = -nu;
      present[2] = i < nu - 1 || closed;
      offset[2] = i < nu - 1 ? 1 : 2 - nu;
      present[3] = j < nv - 1;
      offset[3] = nu;
      // Starting at a missing neighbour puts the present ones in one unbroken run. An interior
      // sample has no gap; it starts at 5 and closes the circle after four products. An open
      // corner yields one product, an open edge two.
      int start = 5;
      for (int d = 0; d < 4; ++d)
        if (!present[d]) {
          start = d;
          break;
        }
      const float* p = P + 3 * k;
      float sum[3] = {0, 0, 0};
      int products = 0, previous = -1;
      for (int step = start; step < 12; ++step) {
        const int d = step % 4;
        if (!present[d]) {
          if (previous >= 0) break;
          continue;
        }
        if (previous >= 0) {
          const float* a = P + 3 * (k + offset[d]);
          const float* b = P + 3 * (k + offset[previous]);
          const float ea[3] = {a[0] - p[0], a[1] - p[1], a[2] - p[2]};
          const float eb[3] = {b[0] - p[0], b[1] - p[1], b[2] - p[2]};
          float c[3];
          // The later neighbour comes first. With u along x and v along y, above times right
          // points to -z, which agrees with the winding of the triangles in MakeNurbsFaceSet.
          CrossProduct(ea, eb, c);
          const float sq = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
          // Each product is normalized so that large and small quads weigh the same. One that is
          // nearly zero, as at a collapsed edge, adds nothing but still counts as a product.
          if (sq >= 1e-10f) {
            const float len = std::sqrt(sq);
            for (int q = 0; q < 3; ++q) sum[q] += c[q] / len;
          }
          if (++products == 4) break;
        }
        previous = d;
      }
      if (products == 0) continue;
      const float sq = sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2];
      if (sq >= 1e-10f) {
        const float len = std::sqrt(sq);
        for (float& c : sum) c /= len;
      }
      for (int q = 0; q < 3; ++q) va->m_normals[3 * k + q] = ccw ? sum[q] : -sum[q];
    }
  }
  va->m_columns = nu;
  va->m_rows = nv;
  va->m_drawMode = 2;
  return 1;
}
