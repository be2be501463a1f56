// The drawing of indexed face sets (through their render data) and of
// geometry references.
#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "studio/scene/face_render_data.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/view/draw_gl.h"
#include "studio/view/node_drawing.h"
#include "studio/view/scene_capture.h"
#include "studio/view/vrml_view.h"

namespace {

// Face sets with more coordinate indices than this draw their Shape's box
// as their outline.
constexpr int kOutlineIndexLimit = 400;

// Each edge of the face set once, as lines. Edges are keyed by both point
// indices in full (a 64-bit key), so that sets of more than 65,536 points
// keep every edge.
void DrawFaceEdges(CFaces* faces) {
  // Two passes of thought meet here: the loop below walks the index list face by face, and the
  // lambda drops what has been drawn already. For the indices 0 1 2 -1 2 1 3 -1 it sends 0-1, 1-2,
  // 2-0, then 1-3 and 3-2; the second face's 2-1 is found in the set and skipped.
  ZorvDrawGL& gl = DrawGL();
  std::unordered_set<std::uint64_t> seen;
  auto edge = [&](std::int32_t a, std::int32_t b) {
    // A bad index loses only the edges that touch it; the rest of its face is still drawn.
    if (a < 0 || b < 0 || a >= faces->m_pointCount || b >= faces->m_pointCount || a == b) return;
    // Ordering the ends makes both directions one key: 5-2 and 2-5 each give hi 5, lo 2. The cast
    // to unsigned 32 bits comes before the widening, so the halves cannot overlap.
    std::uint64_t lo = static_cast<std::uint32_t>(a < b ? a : b), hi = static_cast<std::uint32_t>(a < b ? b : a);
    if (!seen.insert((hi << 32) | lo).second) return;
    gl.Vertex3dv(faces->m_points + 3 * a);
    gl.Vertex3dv(faces->m_points + 3 * b);
  };
  gl.Begin(GL_LINES);
  int start = 0;
  // The loop runs one step past the last index so that a final face without a closing -1 is closed
  // too. The test for the end comes first in the condition, which keeps that extra step from
  // reading the array.
  for (int i = 0; i <= faces->m_coordIndexCount; ++i) {
    bool end = i == faces->m_coordIndexCount || faces->m_coordIndex[i] < 0;
    if (!end) {
      if (i > start) edge(faces->m_coordIndex[i - 1], faces->m_coordIndex[i]);
      continue;
    }
    // Joins the last point back to the first. Runs of fewer than two indices have nothing to
    // close, and for a run of exactly two the closing edge repeats the first one and the set
    // discards it.
    if (i - start >= 2) edge(faces->m_coordIndex[i - 1], faces->m_coordIndex[start]);
    start = i + 1;
  }
  gl.End();
}

// A triangle's vertex indices when all three name render vertices.
const std::int32_t* ValidTriangle(const CVertexArrayData& data, int t) {
  const std::int32_t* tri = data.m_indices + 3 * t;
  for (int k = 0; k < 3; ++k)
    if (tri[k] < 0 || tri[k] >= data.m_vertexCount) return nullptr;
  return tri;
}

}  // namespace

bool ShapeDrawsQuads(CShape* shape) { return shape && shape->m_OptionWords[2] == 1; }

// Works in two passes: each triangle first nominates one edge as a likely diagonal, then a
// nomination is kept only when two triangles made it. For a square split into (0,1,2) and (0,2,3),
// the right angles are at points 1 and 3, both nominate 0-2, and the codes become 2 and 0.
void MarkQuadDiagonals(CVertexArrayData* data) {
  if (!data) return;
  // The old codes go before any early return, so a mesh left without triangles ends with a null
  // pointer, which QuadDiagonalOf reads as no diagonal anywhere.
  delete[] data->m_diagonalCodes;
  data->m_diagonalCodes = nullptr;
  const int triangles = data->m_indices && data->m_vertices ? data->m_indexCount / 3 : 0;
  if (triangles <= 0) return;
  // Render vertices of one point (split for their normals or texture
  // coordinates) share its position: points are told apart by position.
  std::unordered_map<std::uint64_t, std::vector<std::pair<std::array<float, 3>, std::int32_t>>> byHash;
  std::vector<std::int32_t> pointOf(static_cast<std::size_t>(data->m_vertexCount), -1);
  std::int32_t points = 0;
  auto point = [&](std::int32_t v) {
    // Each vertex is hashed once; -1 means it has no point number yet.
    if (pointOf[v] >= 0) return pointOf[v];
    std::array<float, 3> p;
    std::memcpy(p.data(), data->m_vertices + 3 * v, sizeof p);
    std::uint32_t bits[3];
    std::memcpy(bits, p.data(), sizeof bits);
    const std::uint64_t hash = (static_cast<std::uint64_t>(bits[0]) * 0x9E3779B97F4A7C15ull) ^
                               (static_cast<std::uint64_t>(bits[1]) * 0xC2B2AE3D27D4EB4Full) ^ bits[2];
    // The hash only picks a bucket. The positions themselves are compared within it, so two points
    // whose hashes collide still get separate numbers.
    auto& bucket = byHash[hash];
    for (const auto& entry : bucket)
      if (entry.first == p) return pointOf[v] = entry.second;
    bucket.emplace_back(p, points);
    return pointOf[v] = points++;
  };
  // Edge keys hold both point numbers in full.
  auto key = [](std::int32_t a, std::int32_t b) {
    const std::uint64_t lo = static_cast<std::uint32_t>(a < b ? a : b), hi = static_cast<std::uint32_t>(a < b ? b : a);
    return (hi << 32) | lo;
  };
  // Each triangle nominates the edge opposite its corner nearest a right
  // angle, when that corner's cosine is below 0.67 in size.
  std::vector<int> nominated(static_cast<std::size_t>(triangles), 3);
  std::vector<std::uint64_t> nominatedKey(static_cast<std::size_t>(triangles), 0);
  std::unordered_map<std::uint64_t, int> nominations;
  for (int t = 0; t < triangles; ++t) {
    const std::int32_t* tri = ValidTriangle(*data, t);
    if (!tri) continue;
    const std::int32_t p[3] = {point(tri[0]), point(tri[1]), point(tri[2])};
    // A triangle with two corners at one position has no usable angles. It keeps code 3 and adds
    // no nomination.
    if (p[0] == p[1] || p[1] == p[2] || p[2] == p[0]) continue;
    // Starts above any possible cosine size, so the first corner measured is always taken.
    double best = 2;
    int corner = -1;
    for (int c = 0; c < 3; ++c) {
      const float* o = data->m_vertices + 3 * tri[c];
      const float* a = data->m_vertices + 3 * tri[(c + 1) % 3];
      const float* b = data->m_vertices + 3 * tri[(c + 2) % 3];
      double u[3], w[3];
      for (int k = 0; k < 3; ++k) u[k] = double(a[k]) - o[k], w[k] = double(b[k]) - o[k];
      const double lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
      const double lw = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
      if (lu < 1e-20 || lw < 1e-20) {
        corner = -1;
        break;
      }
      const double cosine = std::fabs((u[0] * w[0] + u[1] * w[1] + u[2] * w[2]) / (lu * lw));
      if (cosine < best) best = cosine, corner = c;
    }
    // 0.67 is the cosine of about 48 degrees, so the chosen corner must lie between roughly 48 and
    // 132 degrees.
    if (corner < 0 || best >= 0.67) continue;
    // Edge positions: 0 first-second, 1 second-third, 2 third-first; the
    // edge opposite corner c is at position (c + 1) % 3.
    const int edge = (corner + 1) % 3;
    nominated[t] = edge;
    // The key uses point numbers, not vertex indices. Two triangles that hold separate copies of
    // the shared vertices would otherwise never agree on an edge.
    nominatedKey[t] = key(p[edge], p[(edge + 1) % 3]);
    ++nominations[nominatedKey[t]];
  }
  // Four two-bit codes share a byte, rounded up: 5 triangles take 2 bytes. The array must start
  // zeroed because the codes are ORed in. The data keeps it until the next call here deletes it.
  data->m_diagonalCodes = new std::uint8_t[static_cast<std::size_t>((triangles + 3) / 4)]();
  for (int t = 0; t < triangles; ++t) {
    int code = 3;
    // One nomination means the neighbour disagrees or is absent, and three or more leave no clear
    // pair; both keep every edge visible.
    if (nominated[t] != 3 && nominations[nominatedKey[t]] == 2) code = nominated[t];
    data->m_diagonalCodes[t / 4] |= static_cast<std::uint8_t>(code << (2 * (t % 4)));
  }
}

// Returns the edge position 0 to 2 to leave out, or 3 for none, which is also the answer for
// missing codes or a triangle out of range. Triangle 5 is read from byte 1, shifted by 2.
int QuadDiagonalOf(const CVertexArrayData* data, int t) {
  if (!data || !data->m_diagonalCodes || t < 0 || t >= data->m_indexCount / 3) return 3;
  return (data->m_diagonalCodes[t / 4] >> (2 * (t % 4))) & 3;
}

void CFaces::Draw(CVrmlView* view, int flags) {
  if (!view || view->GetHighlightState(GetParent(), flags) < 0) return;
  // While the mesh editor runs, its processor draws the mesh it edits.
  if (m_meshProcessor && !(flags & kDrawOutline)) {
    m_meshProcessor->Draw(view, flags, view->m_pTexTransform != nullptr);
    return;
  }
  if (!m_points || !m_coordIndex) return;
  ZorvDrawGL& gl = DrawGL();
  CNode__* parent = GetParent();
  CShape* shape = parent && parent->m_nNodeKind == kNodeShape ? static_cast<CShape*>(parent) : nullptr;
  if (flags & kDrawOutline) {
    // The count includes the -1 separators: 100 separated triangles make 400 indices and still
    // show their edges. Without a Shape parent there is no box to draw, so edges are used at any
    // size.
    if (m_coordIndexCount <= kOutlineIndexLimit || !shape)
      DrawFaceEdges(this);
    else
      shape->DrawBoxOutline(view);
    // Outlines leave before any of the GL state below is changed, so nothing needs restoring.
    return;
  }
  const bool picking = view->m_nPickMode != 0;
  const bool twoSided = !m_solid;
  if (twoSided) {
    gl.Disable(GL_CULL_FACE);
    gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  }
  // Once subdivided, a set is drawn counter-clockwise whatever m_ccw says.
  const bool clockwise = !m_ccw && m_subdivisionLevel == 0;
  if (clockwise) gl.FrontFace(GL_CW);
  const bool textured = view->m_pTexTransform != nullptr;
  const bool explicitTex = textured && m_texCoordIndexCount == m_coordIndexCount && m_texCoords;
  bool texGen = false;
  if (textured && !explicitTex) {
    // Object-linear coordinates: s = x, t = y.
    const double planeS[4] = {1, 0, 0, 0}, planeT[4] = {0, 1, 0, 0};
    // A vertex at (2, 3, 5) gets s = 2 and t = 3, before any texture matrix applies.
    gl.TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    gl.TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    gl.TexGendv(GL_S, GL_OBJECT_PLANE, planeS);
    gl.TexGendv(GL_T, GL_OBJECT_PLANE, planeT);
    gl.Enable(GL_TEXTURE_GEN_S);
    gl.Enable(GL_TEXTURE_GEN_T);
    texGen = true;
  }
  CVertexArrayData& data = m_vertexArrays;
  // Arrays built without texture coordinates are rebuilt once a texture needs them.
  if (explicitTex && !data.m_texCoords) m_meshStale = 1;
  // A pick pass draws the arrays as they stand and leaves the flag set, so the next ordinary draw
  // does the rebuild.
  if (m_meshStale && !picking) {
    BuildRenderData(this, &data);
    m_meshStale = 0;
  }
  // Vertex colours give way to explicit texture coordinates, but stay in use with generated ones.
  const bool colours = data.m_colors && !explicitTex;
  if (colours) {
    gl.ColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    gl.Enable(GL_COLOR_MATERIAL);
  }
  const bool normals = view->m_inherited.m_pAppearance == nullptr;
  // While this face set's lights are baked, only the triangles round the
  // baked one are drawn (a corner within 0.001 of one of its corners), so
  // that no other part of the same surface covers it.
  const CCaptureTarget* bake = picking ? nullptr : GetActiveCapture(view->GetDocument());
  // Baking overrides both the unlit and the vertex array paths: the triangles must be filled, and
  // filtered one by one in the last branch.
  const bool baking = bake && bake->m_bBake && bake->m_pBakedFaces == this;
  auto nearBaked = [bake, &data](const std::int32_t* tri) {
    for (int k = 0; k < 3; ++k) {
      const float* p = data.m_vertices + 3 * tri[k];
      for (int c = 0; c < 3; ++c) {
        const float* q = bake->m_bakeCorners + 3 * c;
        if (std::fabs(p[0] - q[0]) + std::fabs(p[1] - q[1]) + std::fabs(p[2] - q[2]) < 0.001f) return true;
      }
    }
    return false;
  };
  if (view->m_bUnlit && !baking && ShapeDrawsQuads(shape)) {
    // Every triangle edge but the quad diagonal it was split along.
    if (!data.m_diagonalCodes) MarkQuadDiagonals(&data);
    gl.Begin(GL_LINES);
    for (int t = 0; t < data.m_indexCount / 3; ++t) {
      const std::int32_t* tri = ValidTriangle(data, t);
      if (!tri) continue;
      const int hidden = QuadDiagonalOf(&data, t);
      // A hidden value of 3 matches no edge, so all three are drawn.
      for (int e = 0; e < 3; ++e) {
        if (e == hidden) continue;
        for (int v : {tri[e], tri[(e + 1) % 3]}) {
          if (colours) gl.Color3fv(data.m_colors + 3 * v);
          gl.Vertex3fv(data.m_vertices + 3 * v);
        }
      }
    }
    gl.End();
  } else if (view->m_bUnlit && !baking) {
    for (int t = 0; t + 2 < data.m_indexCount; t += 3) {
      const std::int32_t* tri = data.m_indices + t;
      if (tri[0] < 0 || tri[1] < 0 || tri[2] < 0 || tri[0] >= data.m_vertexCount || tri[1] >= data.m_vertexCount ||
          tri[2] >= data.m_vertexCount)
        continue;
      gl.Begin(GL_LINE_LOOP);
      for (int k = 0; k < 3; ++k) {
        if (colours) gl.Color3fv(data.m_colors + 3 * tri[k]);
        gl.Vertex3fv(data.m_vertices + 3 * tri[k]);
      }
      gl.End();
    }
  } else if (view->m_bVertexArrays && normals && !baking) {
    data.Draw(view, picking ? nullptr : shape, explicitTex, colours);
  } else {
    gl.Begin(GL_TRIANGLES);
    for (int t = 0; t + 2 < data.m_indexCount; t += 3) {
      const std::int32_t* tri = data.m_indices + t;
      if (tri[0] < 0 || tri[1] < 0 || tri[2] < 0 || tri[0] >= data.m_vertexCount || tri[1] >= data.m_vertexCount ||
          tri[2] >= data.m_vertexCount)
        continue;
      if (baking && !nearBaked(tri)) continue;
      for (int k = 0; k < 3; ++k) {
        int v = tri[k];
        if (normals && data.m_normals) gl.Normal3fv(data.m_normals + 3 * v);
        // The array is tested again because a pick pass may have skipped the rebuild that fills
        // it.
        if (explicitTex && data.m_texCoords)
          gl.TexCoord2fv(data.m_texCoords + 2 * v);
        else if (colours)
          gl.Color3fv(data.m_colors + 3 * v);
        gl.Vertex3fv(data.m_vertices + 3 * v);
      }
    }
    gl.End();
  }
  // From here the state returns to fixed values, not saved ones: counter-clockwise fronts, culling
  // on, one-sided lighting. Code drawn afterwards sees these whatever was set before.
  if (colours) gl.Disable(GL_COLOR_MATERIAL);
  if (texGen) {
    gl.Disable(GL_TEXTURE_GEN_S);
    gl.Disable(GL_TEXTURE_GEN_T);
  }
  if (clockwise) gl.FrontFace(GL_CCW);
  if (twoSided) {
    gl.Enable(GL_CULL_FACE);
    gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
  }
}

void CGeoRef::Draw(CVrmlView* view, int flags) {
  if (!view || view->GetHighlightState(GetParent(), flags) < 0) return;
  CGeo* target = GetReferencedGeometry();
  if (!target) return;
  view->m_pGeoRefDrawn = this;
  // Raised only after the early returns, so each increase is matched by the decrease below.
  ++view->m_nRefDepth;
  // The caller's flags pass through, so an outline request reaches the target as well.
  target->Draw(view, flags | kDrawGeoRefHighlight);
  view->m_pGeoRefDrawn = nullptr;
  --view->m_nRefDepth;
}
