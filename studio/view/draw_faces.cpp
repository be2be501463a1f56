// The drawing of indexed face sets (through their render data) and of
// geometry references.
#include <GL/gl.h>

#include <cstdint>
#include <unordered_set>

#include "studio/scene/face_render_data.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/view/draw_gl.h"
#include "studio/view/node_drawing.h"
#include "studio/view/vrml_view.h"

namespace {

// Face sets with more coordinate indices than this draw their Shape's box
// as their outline.
constexpr int kOutlineIndexLimit = 400;

// Each edge of the face set once, as lines. Edges are keyed by both point
// indices in full (a 64-bit key), so that sets of more than 65,536 points
// keep every edge.
void DrawFaceEdges(CFaces* faces) {
  ZorvDrawGL& gl = DrawGL();
  std::unordered_set<std::uint64_t> seen;
  auto edge = [&](std::int32_t a, std::int32_t b) {
    if (a < 0 || b < 0 || a >= faces->m_pointCount || b >= faces->m_pointCount || a == b) return;
    std::uint64_t lo = static_cast<std::uint32_t>(a < b ? a : b), hi = static_cast<std::uint32_t>(a < b ? b : a);
    if (!seen.insert((hi << 32) | lo).second) return;
    gl.Vertex3dv(faces->m_points + 3 * a);
    gl.Vertex3dv(faces->m_points + 3 * b);
  };
  gl.Begin(GL_LINES);
  int start = 0;
  for (int i = 0; i <= faces->m_coordIndexCount; ++i) {
    bool end = i == faces->m_coordIndexCount || faces->m_coordIndex[i] < 0;
    if (!end) {
      if (i > start) edge(faces->m_coordIndex[i - 1], faces->m_coordIndex[i]);
      continue;
    }
    if (i - start >= 2) edge(faces->m_coordIndex[i - 1], faces->m_coordIndex[start]);
    start = i + 1;
  }
  gl.End();
}

}  // namespace

void CFaces::Draw(CVrmlView* view, int flags) {
  if (!view || view->GetHighlightState(GetParent(), flags) < 0) return;
  if (!m_points || !m_coordIndex) return;
  ZorvDrawGL& gl = DrawGL();
  CNode__* parent = GetParent();
  CShape* shape = parent && parent->m_nNodeKind == kNodeShape ? static_cast<CShape*>(parent) : nullptr;
  if (flags & kDrawOutline) {
    if (m_coordIndexCount <= kOutlineIndexLimit || !shape)
      DrawFaceEdges(this);
    else
      shape->DrawBoxOutline(view);
    return;
  }
  const bool picking = view->m_nPickMode != 0;
  const bool twoSided = !m_solid;
  if (twoSided) {
    gl.Disable(GL_CULL_FACE);
    gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  }
  const bool clockwise = !m_ccw && m_subdivisionLevel == 0;
  if (clockwise) gl.FrontFace(GL_CW);
  const bool textured = view->m_pTexTransform != nullptr;
  const bool explicitTex = textured && m_texCoordIndexCount == m_coordIndexCount && m_texCoords;
  bool texGen = false;
  if (textured && !explicitTex) {
    // Object-linear coordinates: s = x, t = y.
    const double planeS[4] = {1, 0, 0, 0}, planeT[4] = {0, 1, 0, 0};
    gl.TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    gl.TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    gl.TexGendv(GL_S, GL_OBJECT_PLANE, planeS);
    gl.TexGendv(GL_T, GL_OBJECT_PLANE, planeT);
    gl.Enable(GL_TEXTURE_GEN_S);
    gl.Enable(GL_TEXTURE_GEN_T);
    texGen = true;
  }
  CVertexArrayData& data = m_vertexArrays;
  if (explicitTex && !data.m_texCoords) m_meshStale = 1;
  if (m_meshStale && !picking) {
    BuildRenderData(this, &data);
    m_meshStale = 0;
  }
  const bool colours = data.m_colors && !explicitTex;
  if (colours) {
    gl.ColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    gl.Enable(GL_COLOR_MATERIAL);
  }
  const bool normals = view->m_inherited.m_pAppearance == nullptr;
  if (view->m_bUnlit) {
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
  } else if (view->m_bVertexArrays && normals) {
    data.Draw(view, picking ? nullptr : shape, explicitTex, colours);
  } else {
    gl.Begin(GL_TRIANGLES);
    for (int t = 0; t + 2 < data.m_indexCount; t += 3) {
      const std::int32_t* tri = data.m_indices + t;
      if (tri[0] < 0 || tri[1] < 0 || tri[2] < 0 || tri[0] >= data.m_vertexCount || tri[1] >= data.m_vertexCount ||
          tri[2] >= data.m_vertexCount)
        continue;
      for (int k = 0; k < 3; ++k) {
        int v = tri[k];
        if (normals && data.m_normals) gl.Normal3fv(data.m_normals + 3 * v);
        if (explicitTex && data.m_texCoords)
          gl.TexCoord2fv(data.m_texCoords + 2 * v);
        else if (colours)
          gl.Color3fv(data.m_colors + 3 * v);
        gl.Vertex3fv(data.m_vertices + 3 * v);
      }
    }
    gl.End();
  }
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
  ++view->m_nRefDepth;
  target->Draw(view, flags | kDrawGeoRefHighlight);
  view->m_pGeoRefDrawn = nullptr;
  --view->m_nRefDepth;
}
