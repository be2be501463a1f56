// The document's geometry conversions: any geometry to an indexed face set,
// the extrusion family to a NURBS surface, and a face set exploded into one
// Shape per polygon. Each keeps the undo history consistent and deletes the
// geometry it replaces.
#include <vector>

#include "studio/document/vrml_doc.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"

namespace {

CShape* ShapeOf(CNode__* node) { return node && node->m_nNodeKind == kNodeShape ? static_cast<CShape*>(node) : nullptr; }

// The kind of a Shape's geometry; 0 for no Shape or no geometry.
int ShapeGeometryKind(CShape* shape) {
  CNode__* geometry = shape ? shape->m_pGeometry : nullptr;
  return geometry && geometry->AsGeometry() ? geometry->m_nNodeKind : 0;
}

CFaces* AsFaces(CNode__* node) { return node && node->m_nNodeKind == kNodeFaces ? static_cast<CFaces*>(node) : nullptr; }

bool IsExtrusionFamily(CNode__* node) {
  return node && (node->m_nNodeKind == kNodeExtrusion || node->m_nNodeKind == kNodeSweep ||
                  node->m_nNodeKind == kNodeSculpture);
}

// A Shape's own copy of a face set that another Shape holds: the names stay
// with the original, so that the scene keeps every DEF name once.
CFaces* CopyOfSharedFaces(CFaces* shared, CShape* shape) {
  auto* copy = new CFaces(shared, shape, 0);
  for (CGenericNode* child : {&copy->m_coordNode, &copy->m_texCoordNode, &copy->m_normalNode, &copy->m_colorNode})
    child->m_strDefName.Empty();
  return copy;
}

}  // namespace

// Replaces the Shape's geometry by the new one and deletes the old one.
void CVrmlDoc::ReplaceShapeGeometry(CShape* shape, CGeo* replacement) {
  CNode__* old = shape->m_pGeometry;
  replacement->SetParent(shape);
  shape->SetGeometry(replacement, this);
  if (old && old != replacement) {
    ForgetNode(old, replacement);
    old->SetParent(nullptr);
    delete old;
  }
  RefreshTreeItems(shape, false);
  shape->InvalidateCaches();
  shape->SetModified(1);
}

CFaces* CVrmlDoc::ConvertShapeToFaces(CNode__* node, int reuse) {
  if (!node) return nullptr;
  CShape* shape = ShapeOf(node);
  if (reuse) {
    const int kind = ShapeGeometryKind(shape);
    if (kind == 0 || kind == kNodeFaces) return shape ? AsFaces(shape->m_pGeometry) : nullptr;
  } else {
    if (!shape) return AsFaces(node->AsGeometry());
    CFaces* faces = AsFaces(shape->m_pGeometry);
    if (faces && faces->m_subdivisionLevel == 0) return faces;
  }
  if (!shape) return nullptr;
  auto* geometry = shape->m_pGeometry ? dynamic_cast<CGeo*>(shape->m_pGeometry) : nullptr;
  const bool bracket = m_pCurrentNode != shape;
  if (bracket) RecordNodeEdit(nullptr, shape);
  CFaces* mesh = geometry ? geometry->BuildMesh(this) : nullptr;
  // A reference answers with its target's own face set: the Shape gets a
  // copy of its own.
  if (mesh && (mesh == geometry || (geometry->m_nNodeKind == kNodeGeoRef &&
                                    static_cast<CGeoRef*>(geometry)->GetReferencedGeometry() == mesh)))
    mesh = mesh == geometry ? nullptr : CopyOfSharedFaces(mesh, shape);
  if (mesh) {
    mesh->m_strDefName = geometry->m_strDefName;
    ReplaceShapeGeometry(shape, mesh);
  }
  if (bracket) RecordNodeEdit(shape, nullptr);
  return mesh;
}

CNode__* CVrmlDoc::ConvertShapeToFaces(CNode__* shape) { return ConvertShapeToFaces(shape, 0); }

CNurbsSurface* CVrmlDoc::ConvertShapeToNurbsSurface(CNode__* node) {
  if (!node) return nullptr;
  CShape* shape = ShapeOf(node);
  CNode__* geometry = shape ? shape->m_pGeometry : node;
  if (!IsExtrusionFamily(geometry)) geometry = nullptr;
  auto* extrusion = static_cast<CExtrusion*>(geometry);
  if (extrusion && extrusion->m_surfaceType != 0) {
    // The surface takes the geometry's place in its Shape: without one there
    // is nothing to replace.
    if (!shape) shape = ShapeOf(extrusion->GetParent());
    if (!shape) return nullptr;
    const bool bracket = m_pCurrentNode != shape;
    if (bracket) RecordNodeEdit(nullptr, shape);
    // The record is brought up to date from the section and spine first.
    CNurbsSurface* surface = extrusion->UpdateNurbsData(false) ? extrusion->MakeNurbsSurface() : nullptr;
    if (surface) {
      surface->m_strDefName = extrusion->m_strDefName;
      ReplaceShapeGeometry(shape, surface);
      shape->m_bDisplayListStale = 1;
    }
    if (bracket) RecordNodeEdit(shape, nullptr);
    RedrawAllViews(0);
    return surface;
  }
  CNode__* existing = shape ? shape->m_pGeometry : node;
  return existing && existing->m_nNodeKind == kNodeNurbsSurface ? static_cast<CNurbsSurface*>(existing) : nullptr;
}

CGroup* CVrmlDoc::ExplodeIntoFaces(CNode__* node, int keepAsIs) {
  if (!node) return nullptr;
  if (node->m_nNodeKind == kNodeGroup) {
    // The Shapes are collected first: each explosion changes the tree below.
    CObList shapes(10);
    CollectNodesOfKind(kNodeShape, shapes, node);
    for (POSITION pos = shapes.GetHeadPosition(); pos;) ExplodeIntoFaces(static_cast<CNode__*>(shapes.GetNext(pos)), keepAsIs);
    return nullptr;
  }
  CShape* shape = ShapeOf(node);
  if (!shape || !shape->m_pGeometry) return nullptr;
  CFaces* faces = ShapeGeometryKind(shape) == kNodeFaces ? AsFaces(shape->m_pGeometry) : ConvertShapeToFaces(shape, 0);
  if (!faces) return nullptr;
  // The mesh clean-up of the face-set tools comes with them; until then the
  // face set explodes as it stands.
  (void)keepAsIs;
  CGroup* group = BuildExplodedFaces(faces, shape);
  if (!group) return nullptr;
  SelectNode(group, true, false, false, false);
  ReplaceReferencesWithUndo(shape, group);
  DeleteNode(shape, true, false, 15);
  return group;
}

CGroup* CVrmlDoc::BuildExplodedFaces(CFaces* faces, CShape* shape) {
  if (!faces || !shape) return nullptr;
  CGroup* owner = shape->GetOwnerGroup();
  if (!owner) return nullptr;
  CGroup* transform = nullptr;
  CGroup* inner = CreateWrappedGroup(owner, nullptr, &transform);
  if (!inner) return nullptr;
  const bool withTex = faces->m_texCoords && faces->m_texCoordIndex &&
                       faces->m_texCoordIndexCount == faces->m_coordIndexCount;
  const std::int32_t* index = faces->m_coordIndex;
  const int count = index ? faces->m_coordIndexCount : 0;
  bool failed = false;
  std::vector<std::int32_t> run;
  for (int i = 0; i <= count && !failed; ++i) {
    if (i < count && index[i] >= 0) {
      run.push_back(i);
      continue;
    }
    // -1 ends a polygon; any other negative index inside a run is an error.
    if (i < count && index[i] != -1 && !run.empty()) {
      failed = true;
      break;
    }
    const int n = static_cast<int>(run.size());
    if (n > 2) {
      // Every index of the run must name a point (and a texture point).
      for (std::int32_t corner : run) {
        const std::int32_t p = index[corner];
        const std::int32_t t = withTex ? faces->m_texCoordIndex[corner] : 0;
        if (p >= faces->m_pointCount || !faces->m_points || (withTex && (t < 0 || t >= faces->m_texCoordCount)))
          failed = true;
      }
      if (failed) break;
      auto* piece = new CFaces;
      piece->m_pointCount = n;
      piece->m_points = new double[3 * static_cast<std::size_t>(n)];
      piece->m_coordIndexCount = n + 1;
      piece->m_coordIndex = new std::int32_t[static_cast<std::size_t>(n) + 1];
      for (int k = 0; k < n; ++k) {
        const double* source = faces->m_points + 3 * static_cast<std::size_t>(index[run[k]]);
        for (int a = 0; a < 3; ++a) piece->m_points[3 * k + a] = source[a];
        piece->m_coordIndex[k] = k;
      }
      piece->m_coordIndex[n] = -1;
      CGroup* carrier = WrapGeometry(inner, nullptr, piece);
      carrier->CopyTransformOf(shape);
      piece->SetFaceOptions(faces->m_creaseAngle, faces->m_solid, faces->m_ccw);
      if (auto* pieceShape = ShapeOf(carrier->GetLinkedNode())) pieceShape->CopyAppearanceFrom(shape);
      if (withTex) {
        piece->m_texCoordCount = n;
        piece->m_texCoords = new double[2 * static_cast<std::size_t>(n)];
        piece->m_texCoordIndexCount = n + 1;
        piece->m_texCoordIndex = new std::int32_t[static_cast<std::size_t>(n) + 1];
        for (int k = 0; k < n; ++k) {
          const double* source = faces->m_texCoords + 2 * static_cast<std::size_t>(faces->m_texCoordIndex[run[k]]);
          piece->m_texCoords[2 * k] = source[0];
          piece->m_texCoords[2 * k + 1] = source[1];
          piece->m_texCoordIndex[k] = k;
        }
        piece->m_texCoordIndex[n] = -1;
      }
      // Convex polygons stay whole; the others are split into triangles.
      piece->Triangulate(1);
    }
    run.clear();
  }
  if (failed) {
    // The partly built group leaves the scene again: the scene stays as it was.
    transform->DetachFromParent();
    delete transform;
    return nullptr;
  }
  // The pieces carry no normals or colours; neither does the source after.
  // (A failed explosion leaves it as it was.)
  faces->ClearNormals();
  faces->ClearColors();
  return inner;
}
