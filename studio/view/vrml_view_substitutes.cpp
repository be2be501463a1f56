// ElevationGrid and the triangle sets are drawn through a face set built from
// their mesh and kept inside the geometry. It is rebuilt when the fields it
// came from change; a geometry that gave no mesh is not tried again until
// then.
#include <cstdint>
#include <cstring>

#include "studio/scene/geometry.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/view/vrml_view.h"

namespace draw_substitutes {

// FNV-1a over the fields a mesh is built from.
class FieldKey {
 public:
  void Add(const void* data, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; ++i) {
      h_ ^= p[i];
      h_ *= 1099511628211ull;
    }
  }
  template <typename T>
  void Value(const T& v) {
    Add(&v, sizeof v);
  }
  template <typename T>
  void Array(const T* values, std::int32_t count, int perElement) {
    Value(count);
    Value(values != nullptr);
    if (values && count > 0) Add(values, sizeof(T) * static_cast<std::size_t>(count) * perElement);
  }
  std::uint64_t Get() const { return h_ ? h_ : 1; }

 private:
  std::uint64_t h_ = 14695981039346656037ull;
};

std::uint64_t KeyOf(const CElevationGrid* g) {
  FieldKey k;
  for (std::int32_t v : {g->m_solid, g->m_ccw, g->m_colorPerVertex, g->m_normalPerVertex, g->m_xDimension,
                         g->m_zDimension})
    k.Value(v);
  for (double v : {g->m_creaseAngle, g->m_xSpacing, g->m_zSpacing}) k.Value(v);
  k.Array(g->m_heights, g->m_heightCount, 1);
  k.Array(g->m_texCoords, g->m_texCoordCount, 2);
  k.Array(g->m_normals, g->m_normalCount, 3);
  k.Array(g->m_colors, g->m_colorCount, 3);
  return k.Get();
}

std::uint64_t KeyOf(const CTriSet* g) {
  FieldKey k;
  for (std::int32_t v : {g->m_setKind, g->m_indexed, g->m_solid, g->m_ccw, g->m_colorPerVertex, g->m_normalPerVertex})
    k.Value(v);
  k.Array(g->m_points, g->m_pointCount, 3);
  k.Array(g->m_counts, g->m_countCount, 1);
  k.Array(g->m_texCoords, g->m_texCoordCount, 2);
  k.Array(g->m_normals, g->m_normalCount, 3);
  k.Array(g->m_colors, g->m_colorCount, 3);
  return k.Get();
}

void DiscardSubstitute(CFaces*& substitute) {
  if (!substitute) return;
  substitute->SetParent(nullptr);
  delete substitute;
  substitute = nullptr;
}

// Replaces the geometry's drawing substitute by a face set of its current
// mesh, linked (not listed) under the Shape that holds the geometry; none
// when the geometry builds no mesh or has no Shape.
template <typename Geometry>
void RebuildDrawSubstitute(Geometry* geometry, CVrmlView* view) {
  DiscardSubstitute(geometry->m_drawSubstitute);
  CNode__* shape = geometry->GetParent();
  if (!shape || shape->m_nNodeKind != kNodeShape) return;
  CFaces* mesh = geometry->BuildMesh(view ? view->GetDocument() : nullptr);
  if (!mesh) return;
  mesh->SetParent(shape);
  mesh->m_nFlags |= kNodeFlagHidden;
  geometry->m_drawSubstitute = mesh;
  // The Shape measures its geometry again.
  static_cast<CShape*>(shape)->m_nRedrawBits |= 4;
}

template <typename Geometry>
void DrawThroughSubstitute(Geometry* geometry, CVrmlView* view, int flags) {
  if (!view) return;
  CNode__* shape = geometry->GetParent();
  if (!shape || shape->m_nNodeKind != kNodeShape) return;
  const std::uint64_t key = KeyOf(geometry);
  if (key != geometry->m_substituteKey || (!geometry->m_drawSubstitute && !geometry->m_substituteFailed)) {
    geometry->m_substituteKey = key;
    RebuildDrawSubstitute(geometry, view);
    geometry->m_substituteFailed = geometry->m_drawSubstitute ? 0 : 1;
  }
  CFaces* faces = geometry->m_drawSubstitute;
  if (!faces) return;
  // The Shape may have been moved or copied since the build.
  if (faces->GetParent() != shape) faces->SetParent(shape);
  faces->Draw(view, flags);
}

}  // namespace draw_substitutes

void CElevationGrid::Draw(CVrmlView* view, int flags) { draw_substitutes::DrawThroughSubstitute(this, view, flags); }

void CTriSet::Draw(CVrmlView* view, int flags) { draw_substitutes::DrawThroughSubstitute(this, view, flags); }
