// The OUT.mesh dump of the modelling test programs: every Shape below a
// node (the whole scene when null) whose geometry builds a mesh, in
// scene-walk order, with its world matrix, kind and local points.
#pragma once

#include <cstdio>
#include <vector>

#include "studio/document/node_matrices.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"

namespace mesh_dump {

// Only the first transform in the list counts. Null means there is none, and WriteMesh then keeps
// a scale of 1.
inline CTextureTransform* FirstTextureTransform(CShape* shape) {
  CAppearance* appearance = shape->m_pAppearance;
  if (!appearance || appearance->m_TextureTransforms.IsEmpty()) return nullptr;
  return static_cast<CTextureTransform*>(appearance->m_TextureTransforms.GetHead());
}

// The Shapes whose geometry builds a mesh, in scene-walk order.
inline std::vector<CShape*> MeshShapes(CVrmlDoc* doc, CNode__* start = nullptr) {
  CObList all(10);
  doc->CollectNodesOfKind(kNodeShape, all, start);
  std::vector<CShape*> shapes;
  for (POSITION pos = all.GetHeadPosition(); pos;) {
    auto* shape = static_cast<CShape*>(all.GetNext(pos));
    auto* geometry = shape->m_pGeometry ? dynamic_cast<CGeo*>(shape->m_pGeometry) : nullptr;
    if (!geometry) continue;
    // Built only to learn whether there is a mesh, so WriteMesh builds each one again. It goes
    // back through ReleaseBuiltMesh because a face set may return itself, and a plain delete would
    // destroy the scene's node.
    CFaces* mesh = geometry->BuildMesh(doc);
    if (!mesh) continue;
    ReleaseBuiltMesh(geometry, mesh);
    shapes.push_back(shape);
  }
  return shapes;
}

inline bool WriteMesh(CVrmlDoc* doc, const char* path, CNode__* start = nullptr) {
  FILE* out = std::fopen(path, "w");
  if (!out) return false;
  for (CShape* shape : MeshShapes(doc, start)) {
    // Needs no null check: MeshShapes returns only shapes whose geometry passed this cast.
    auto* geometry = dynamic_cast<CGeo*>(shape->m_pGeometry);
    CFaces* mesh = geometry->BuildMesh(doc);
    if (!mesh) continue;
    // Starts with one open face; each negative index closes it and opens the next. 0 1 2 -1 2 1 3
    // -1 leaves three lists, the last empty and dropped below. Without the final -1 nothing is
    // dropped.
    std::vector<std::vector<int>> faces(1);
    for (int k = 0; k < mesh->m_coordIndexCount; ++k) {
      if (mesh->m_coordIndex[k] < 0)
        faces.emplace_back();
      else
        faces.back().push_back(mesh->m_coordIndex[k]);
    }
    if (faces.back().empty()) faces.pop_back();
    double su = 1, sv = 1;
    if (CTextureTransform* t = FirstTextureTransform(shape)) su = t->m_Scale[0], sv = t->m_Scale[1];
    std::fprintf(out, "shape %s kind %d ccw %d points %d faces %zu texscale %.9g %.9g\n",
                 shape->m_strDefName.IsEmpty() ? "-" : shape->m_strDefName.GetString(), geometry->m_nNodeKind,
                 mesh->m_ccw, mesh->m_pointCount, faces.size(), su, sv);
    // Stored as three axis vectors and then the translation in m[9] to m[11]. It is printed by
    // rows with the translation last, so the first four numbers are m[0], m[3], m[6] and m[9].
    double m[12];
    GetNodeWorldMatrix(shape, m, true, nullptr);
    std::fprintf(out, "matrix");
    for (int row = 0; row < 3; ++row)
      std::fprintf(out, " %.9g %.9g %.9g %.9g", m[row], m[3 + row], m[6 + row], m[9 + row]);
    std::fprintf(out, "\n");
    CGroup* transform = shape->FindTransform();
    const double zero[3] = {0, 0, 0};
    const double* t = transform ? transform->m_Translation : zero;
    std::fprintf(out, "transform %.9g %.9g %.9g\n", t[0], t[1], t[2]);
    for (int k = 0; k < mesh->m_pointCount; ++k)
      std::fprintf(out, "v %.9g %.9g %.9g\n", mesh->m_points[3 * k], mesh->m_points[3 * k + 1],
                   mesh->m_points[3 * k + 2]);
    for (auto& face : faces) {
      std::fprintf(out, "f");
      for (int i : face) std::fprintf(out, " %d", i);
      std::fprintf(out, "\n");
    }
    ReleaseBuiltMesh(geometry, mesh);
  }
  // Buffered output may fail only when it is flushed, so the result of the close decides success.
  return std::fclose(out) == 0;
}

}  // namespace mesh_dump
