// The face-set tools of the document: Convert To IFS, Merge into IFS and
// Explode into Faces, their Indexed Face Set Manager and their menu states,
// and the equivalence tests of the appearance parts that decide which Shapes
// a merge may put into one face set.
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/mfc/cmdtarget.h"
#include "platform/mfc/msgbox.h"
#include "studio/document/node_matrices.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/modelling/progress_dlg.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"

namespace {

// The Indexed Face Set Manager's options, kept while the studio runs.
int g_ifsBreakInto = 0;  // 0 polygons, 1 triangles
// These three options are handed to MergeIntoFaceSet by the manager; they are overwritten when its
// dialog is confirmed, so a cancelled dialog changes nothing.
int g_ifsPropagate = 0;
int g_ifsSeparateByAppearance = 1;
int g_ifsSeparateByGroup = 0;

// The limit applies to the distance between whole vectors, not to single components: colours that
// differ by 0.0008 in all three channels are 0.00139 apart and count as different.
constexpr double IfsKEqual = 0.001;

double IfsDistance(const double* a, const double* b, int n) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(s);
}

bool IfsNear(double a, double b) { return std::fabs(a - b) < IfsKEqual; }

CShape* IfsShapeOf(CNode__* node) { return node && node->m_nNodeKind == kNodeShape ? static_cast<CShape*>(node) : nullptr; }

// A face set with a subdivision level above 0 does not count as plain, so the conversion commands
// still accept it.
bool IfsIsPlainFaceSet(CNode__* geometry) {
  return geometry && geometry->m_nNodeKind == kNodeFaces && static_cast<CFaces*>(geometry)->m_subdivisionLevel == 0;
}

// A Shape whose geometry a conversion would replace.
bool IfsShapeConverts(CNode__* node) {
  CShape* shape = IfsShapeOf(node);
  return shape && shape->m_pGeometry && !IfsIsPlainFaceSet(shape->m_pGeometry);
}

template <typename T>
T* IfsListAt(const CObList& list, int index) {
  // An index past the end gives null instead of an invalid position.
  POSITION pos = list.FindIndex(index);
  return pos ? static_cast<T*>(list.GetAt(pos)) : nullptr;
}

// Whether the mesh's texture indices run beside its coordinate indices (same
// length, -1 at the same places) and name existing texture coordinates.
bool IfsTexIndicesParallel(const CFaces* mesh) {
  if (!mesh->m_texCoordIndex || !mesh->m_texCoords || mesh->m_texCoordIndexCount != mesh->m_coordIndexCount)
    return false;
  for (int k = 0; k < mesh->m_coordIndexCount; ++k) {
    const std::int32_t c = mesh->m_coordIndex[k], t = mesh->m_texCoordIndex[k];
    // Separators must fall at the same places, because the merge walks both index arrays with one
    // counter and copies a texture index beside its corner.
    if ((c < 0) != (t < 0)) return false;
    if (t >= mesh->m_texCoordCount) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- equivalence

bool CMaterial::IsEquivalent(const CMaterial* other) const {
  if (!other) return false;
  return IfsNear(m_dAmbientIntensity, other->m_dAmbientIntensity) && IfsDistance(m_DiffuseColor, other->m_DiffuseColor, 3) < IfsKEqual &&
         IfsDistance(m_EmissiveColor, other->m_EmissiveColor, 3) < IfsKEqual && IfsNear(m_dShininess, other->m_dShininess) &&
         IfsDistance(m_SpecularColor, other->m_SpecularColor, 3) < IfsKEqual && IfsNear(m_dTransparency, other->m_dTransparency);
}

bool CTextureTransform::IsEquivalent(const CTextureTransform* other) const {
  if (!other) return false;
  // Compares the stored values, not the resulting mapping, so a rotation of 0 and one of a full
  // turn are different.
  return IfsDistance(m_Center, other->m_Center, 2) < IfsKEqual && IfsDistance(m_Scale, other->m_Scale, 2) < IfsKEqual &&
         IfsDistance(m_Translation, other->m_Translation, 2) < IfsKEqual && IfsNear(m_dRotation, other->m_dRotation);
}

bool CImageTexture::IsEquivalent(const CImageTexture* other) const {
  if (!other) return false;
  // The URLs are compared as text and case matters: two spellings of the same image keep their
  // Shapes apart in a merge by appearance.
  for (int i = 0; i < CTextureUrls::kCount; ++i)
    if (std::strcmp(m_strUrls[i].GetString(), other->m_strUrls[i].GetString()) != 0) return false;
  return std::strcmp(m_strUrlEdit.GetString(), other->m_strUrlEdit.GetString()) == 0 &&
         m_bUseAdditionalUrl == other->m_bUseAdditionalUrl && m_nTextureFlags == other->m_nTextureFlags &&
         m_nLayerMode == other->m_nLayerMode && m_nLayerSource == other->m_nLayerSource &&
         m_nLayerFunction == other->m_nLayerFunction && m_nTexGenMode == other->m_nTexGenMode &&
         m_nEnvMapForm == other->m_nEnvMapForm;
}

bool CAppearance::IsEquivalent(const CAppearance* other) const {
  if (!other) return false;
  // Colour and alpha are measured as one four-component vector, so small differences in both add
  // up against the same limit.
  const double mine[4] = {m_MultiTextureColor[0], m_MultiTextureColor[1], m_MultiTextureColor[2], m_dMultiTextureAlpha};
  const double theirs[4] = {other->m_MultiTextureColor[0], other->m_MultiTextureColor[1], other->m_MultiTextureColor[2],
                            other->m_dMultiTextureAlpha};
  if (IfsDistance(mine, theirs, 4) >= IfsKEqual) return false;
  if (m_Textures.GetCount() != other->m_Textures.GetCount()) return false;
  if (m_TextureTransforms.GetCount() != other->m_TextureTransforms.GetCount()) return false;
  // A missing material on either side means not equivalent, even when both lack one. Shapes
  // without a material therefore do not share a bucket when appearances are separated.
  if (!m_pMaterial || !other->m_pMaterial || !m_pMaterial->IsEquivalent(other->m_pMaterial)) return false;
  // Textures are paired by position, so the same images in another order do not match. The equal
  // counts checked above keep the index within both lists.
  for (int i = 0; i < m_Textures.GetCount(); ++i)
    if (!IfsListAt<CImageTexture>(m_Textures, i)->IsEquivalent(IfsListAt<CImageTexture>(other->m_Textures, i))) return false;
  for (int i = 0; i < m_TextureTransforms.GetCount(); ++i)
    if (!IfsListAt<CTextureTransform>(m_TextureTransforms, i)
             ->IsEquivalent(IfsListAt<CTextureTransform>(other->m_TextureTransforms, i)))
      return false;
  return true;
}

// ---------------------------------------------------------------- Convert To IFS

void CVrmlDoc::OnConvertToFaces() {
  StopLiveModes();
  CNode__* node = m_pCurrentNode;
  // A Group is let through without looking inside it; a Shape must have geometry that a conversion
  // would change. Tool mode is ended after this test, so a refused command does not disturb it.
  if (!node || (node->m_nNodeKind != kNodeGroup && !IfsShapeConverts(node))) return;
  EndToolMode(true);
  BeginWaitCursor();
  ConvertNodeToFaces(node);
  SetCurrentNode(node);
  RedrawAllViews(0);
  EndWaitCursor();
}

// Shared by the menu command and the manager's action 0. A Shape is converted without a question,
// while a Group asks first, and a cancel there leaves its Shapes unconverted.
void CVrmlDoc::ConvertNodeToFaces(CNode__* node) {
  if (!node) return;
  if (node->m_nNodeKind == kNodeShape) {
    // Tested again here because the manager can pass a Shape that is already a plain face set or
    // has no geometry.
    if (IfsShapeConverts(node)) ConvertShapeToFaces(node, 0);
    return;
  }
  if (node->m_nNodeKind != kNodeGroup) return;
  if (AfxMessageBox("Are you sure that you want to convert ALL the children of\n"
                    "the selected Group node to Indexed Face Sets",
                    MB_OKCANCEL) != IDOK)
    return;
  // The Shapes are collected first: each conversion edits the tree.
  CObList shapes(10);
  CollectNodesOfKind(kNodeShape, shapes, node);
  for (POSITION pos = shapes.GetHeadPosition(); pos;) {
    CNode__* shape = static_cast<CNode__*>(shapes.GetNext(pos));
    if (IfsShapeConverts(shape)) ConvertShapeToFaces(shape, 0);
  }
}

void CVrmlDoc::OnUpdateConvertToFaces(CCmdUI* pCmdUI) {
  if (ApplyCommonCommandState(pCmdUI)) return;
  CNode__* node = m_pCurrentNode;
  // Matches the test in OnConvertToFaces and adds the envelope editing state, which the handler
  // itself does not check.
  pCmdUI->Enable(!IsEnvelopeEditing() && node && (node->m_nNodeKind == kNodeGroup || IfsShapeConverts(node)));
}

// ---------------------------------------------------------------- the manager

void CVrmlDoc::OnMergeIntoFaceSet() {
  if (!m_pCurrentNode || m_pCurrentNode->m_nNodeKind != kNodeGroup) return;
  StopLiveModes();
  RunFaceSetManager(1, m_pCurrentNode);
}

void CVrmlDoc::OnUpdateMergeIntoFaceSet(CCmdUI* pCmdUI) {
  if (ApplyCommonCommandState(pCmdUI)) return;
  pCmdUI->Enable(m_pCurrentNode && m_pCurrentNode->m_nNodeKind == kNodeGroup);
}

void CVrmlDoc::OnExplodeIntoFaces() {
  if (!m_pCurrentNode) return;
  StopLiveModes();
  RunFaceSetManager(2, m_pCurrentNode);
}

void CVrmlDoc::OnUpdateExplodeIntoFaces(CCmdUI* pCmdUI) {
  if (ApplyCommonCommandState(pCmdUI)) return;
  pCmdUI->Enable(m_pCurrentNode && !IsEnvelopeEditing());
}

// The operation merely presets the dialog. The user may pick another action there, so the switch
// reads dialog.m_action: a command opened for merging can end up exploding the node.
void CVrmlDoc::RunFaceSetManager(int operation, CNode__* node) {
  if (!node || (node->m_nNodeKind != kNodeGroup && node->m_nNodeKind != kNodeShape)) return;
  CIFSManagerDlg dialog(this, node);
  dialog.m_action = operation;
  dialog.m_explodeMode = g_ifsBreakInto;
  dialog.m_propagate = g_ifsPropagate;
  dialog.m_separateByAppearance = g_ifsSeparateByAppearance;
  dialog.m_separateByGroup = g_ifsSeparateByGroup;
  if (dialog.DoModal() != IDOK) return;
  EndToolMode(true);
  BeginWaitCursor();
  g_ifsBreakInto = dialog.m_explodeMode;
  g_ifsPropagate = dialog.m_propagate;
  g_ifsSeparateByAppearance = dialog.m_separateByAppearance;
  g_ifsSeparateByGroup = dialog.m_separateByGroup;
  CNode__* current = node;
  switch (dialog.m_action) {
    case 0:
      ConvertNodeToFaces(node);
      break;
    case 1:
      MergeIntoFaceSet(node, g_ifsPropagate, g_ifsSeparateByGroup, g_ifsSeparateByAppearance, 0);
      break;
    case 2:
      // Exploding a Shape deletes it, so the node must not be selected afterwards and the returned
      // group takes its place. A Group broken into polygons returns null, which is then what
      // SetCurrentNode receives.
      current = ExplodeNode(node, g_ifsBreakInto);
      break;
    default:
      break;
  }
  SetCurrentNode(current);
  RedrawAllViews(0);
  EndWaitCursor();
}

// ---------------------------------------------------------------- merge

CFaces* CVrmlDoc::MergeIntoFaceSet(CNode__* group, int propagate, int separateByGroup, int separateByAppearance,
                                   int internal) {
  if (!group) return nullptr;
  // An internal call clears the three options, which makes oneBucket true: the collected Shapes
  // end in a single mesh that is not put into the scene. The caller receives it as the return
  // value and has the sole pointer to it.
  if (internal) propagate = separateByGroup = separateByAppearance = 0;
  else EndToolMode(true);

  CObList collected(10);
  CollectNodesOfKind(kNodeShape, collected, group);
  std::vector<std::vector<CShape*>> buckets;
  // Separation by group counts here just together with propagate.
  const bool oneBucket = !separateByAppearance && !(propagate && separateByGroup);
  for (POSITION pos = collected.GetHeadPosition(); pos;) {
    CShape* shape = IfsShapeOf(static_cast<CNode__*>(collected.GetNext(pos)));
    if (!shape) continue;
    if (oneBucket) {
      if (buckets.empty()) buckets.emplace_back();
      buckets.back().push_back(shape);
      continue;
    }
    // When buckets are compared, leaving propagate off restricts the merge to Shapes owned
    // directly by the group.
    if (!propagate && shape->GetOwnerGroup() != group) continue;
    bool placed = false;
    for (auto& bucket : buckets) {
      // A Shape is compared with the bucket's first member alone. Near-equality does not carry
      // over: with transparencies 0, 0.0008 and 0.0016 the third is close to the second but not to
      // the first, so it opens a bucket of its own.
      CShape* first = bucket.front();
      bool match = true;
      if (separateByAppearance)
        match = first->m_pAppearance && shape->m_pAppearance && first->m_pAppearance->IsEquivalent(shape->m_pAppearance);
      if (match && separateByGroup) match = first->GetOwnerGroup() == shape->GetOwnerGroup();
      if (match) {
        bucket.push_back(shape);
        placed = true;
        break;
      }
    }
    if (!placed) buckets.push_back({shape});
  }

  CFaces* last = nullptr;
  for (const auto& bucket : buckets) {
    auto* merged = new CFaces;
    CShape* target = nullptr;
    CGroup* carrier = nullptr;
    if (!internal) {
      // The empty mesh is put into the scene first, which provides a target Shape that can take
      // over the appearance of the first source below.
      carrier = WrapGeometry(group, nullptr, merged);
      target = IfsShapeOf(carrier ? carrier->GetLinkedNode() : nullptr);
    }
    struct Source {
      CShape* shape;
      CFaces* mesh;
      bool temporary;
      bool parallel;
    };
    std::vector<Source> sources;
    // Totals of points, texture coordinates, coordinate indices and texture indices, gathered in
    // this pass so that the merged arrays can be allocated once at full size.
    long long sums[4] = {0, 0, 0, 0};
    int firstCcw = 1;
    for (CShape* shape : bucket) {
      auto* geometry = shape->m_pGeometry ? dynamic_cast<CGeo*>(shape->m_pGeometry) : nullptr;
      // Shapes skipped here or below never enter sources, so they are neither copied nor deleted.
      if (!geometry) continue;
      CFaces* mesh = geometry->BuildMesh(this);
      if (!mesh) continue;
      // A reference answers with the face set it names, which stays its target's.
      const bool shared = mesh == geometry || (geometry->m_nNodeKind == kNodeGeoRef &&
                                               static_cast<CGeoRef*>(geometry)->GetReferencedGeometry() == mesh);
      // The first usable mesh sets the crease angle, solidity and winding for the whole bucket,
      // and its Shape supplies the appearance.
      if (sources.empty()) {
        merged->SetFaceOptions(mesh->m_creaseAngle, mesh->m_solid, mesh->m_ccw);
        firstCcw = mesh->m_ccw;
        if (target) {
          // The copied texture transforms are reset below because the sources' transforms are
          // worked into the merged coordinates. Left in place, they would be applied twice.
          target->CopyAppearanceFrom(shape);
          if (target->m_pAppearance)
            for (POSITION t = target->m_pAppearance->m_TextureTransforms.GetHeadPosition(); t;)
              static_cast<CTextureTransform*>(target->m_pAppearance->m_TextureTransforms.GetNext(t))
                  ->SetValues(1, 1, 0, 0, 0, 0, 0);
        }
      }
      const bool parallel = mesh->m_coordIndex && IfsTexIndicesParallel(mesh);
      const int indexCount = mesh->m_coordIndex ? mesh->m_coordIndexCount : 0;
      sums[0] += mesh->m_points ? mesh->m_pointCount : 0;
      // A mesh without parallel texture indices gets one (0, 0) coordinate for all its corners.
      sums[1] += parallel ? mesh->m_texCoordCount : 1;
      // Both index totals grow by the same amount: the merged mesh has one texture index per
      // coordinate index, even for sources that had none.
      sums[2] += indexCount;
      sums[3] += indexCount;
      sources.push_back({shape, mesh, !shared, parallel});
    }

    bool copied = false;
    // If one of the totals is zero nothing is copied, and copied stays false, which keeps the
    // source Shapes in the scene.
    if (!sources.empty() && sums[0] > 0 && sums[1] > 0 && sums[2] > 0 && sums[3] > 0) {
      copied = true;
      merged->m_pointCount = static_cast<std::int32_t>(sums[0]);
      merged->m_points = new double[3 * static_cast<size_t>(sums[0])];
      merged->m_texCoordCount = static_cast<std::int32_t>(sums[1]);
      merged->m_texCoords = new double[2 * static_cast<size_t>(sums[1])];
      merged->m_coordIndexCount = static_cast<std::int32_t>(sums[2]);
      merged->m_coordIndex = new std::int32_t[static_cast<size_t>(sums[2])];
      merged->m_texCoordIndexCount = static_cast<std::int32_t>(sums[3]);
      merged->m_texCoordIndex = new std::int32_t[static_cast<size_t>(sums[3])];
      std::int32_t pointOffset = 0, texOffset = 0, indexAt = 0;
      for (const Source& source : sources) {
        const CFaces* mesh = source.mesh;
        double matrix[12];
        // Each source gets its own matrix, so Shapes placed by different Transforms keep their
        // positions once their points share one array.
        GetNodeWorldMatrix(source.shape, matrix, true, group);
        double texMatrix[6];
        // The identity stands for a Shape without texture transforms; otherwise the first
        // transform in the list is used and later ones have no effect on the coordinates.
        SetIdentityMatrix2D(texMatrix);
        if (source.shape->m_pAppearance && !source.shape->m_pAppearance->m_TextureTransforms.IsEmpty())
          std::memcpy(texMatrix,
                      static_cast<CTextureTransform*>(source.shape->m_pAppearance->m_TextureTransforms.GetHead())->m_Matrix,
                      sizeof(texMatrix));
        const int points = mesh->m_points ? mesh->m_pointCount : 0;
        for (int i = 0; i < points; ++i)
          TransformPoint(matrix, mesh->m_points + 3 * static_cast<size_t>(i),
                         merged->m_points + 3 * static_cast<size_t>(pointOffset + i));
        int texCount = 1;
        if (source.parallel) {
          texCount = mesh->m_texCoordCount;
          for (int i = 0; i < texCount; ++i)
            TransformPoint2D(texMatrix, mesh->m_texCoords + 2 * static_cast<size_t>(i),
                             merged->m_texCoords + 2 * static_cast<size_t>(texOffset + i));
        } else {
          merged->m_texCoords[2 * static_cast<size_t>(texOffset)] = 0;
          merged->m_texCoords[2 * static_cast<size_t>(texOffset) + 1] = 0;
        }
        const int count = mesh->m_coordIndex ? mesh->m_coordIndexCount : 0;
        const std::int32_t begin = indexAt;
        for (int k = 0; k < count; ++k, ++indexAt) {
          const std::int32_t c = mesh->m_coordIndex[k];
          // Indices move by the points already written: after a first mesh of 8 points, index 3 of
          // the second becomes 11. Separators stay -1.
          merged->m_coordIndex[indexAt] = c < 0 ? -1 : c + pointOffset;
          // Without parallel indices each corner names entry 0, which texOffset turns into the
          // single (0, 0) coordinate written for this mesh.
          const std::int32_t t = source.parallel ? mesh->m_texCoordIndex[k] : (c < 0 ? -1 : 0);
          merged->m_texCoordIndex[indexAt] = t < 0 ? -1 : t + texOffset;
        }
        // A mesh wound the other way is reversed face by face, each run
        // between -1 entries as a whole.
        if (mesh->m_ccw != firstCcw) {
          std::int32_t runStart = begin;
          // The loop runs one step past the end so that a last face without a closing -1 is
          // reversed too; the k < indexAt test keeps that step from reading the array. A run 4 5 6
          // 7 -1 becomes 7 6 5 4 -1.
          for (std::int32_t k = begin; k <= indexAt; ++k) {
            if (k < indexAt && merged->m_coordIndex[k] >= 0) continue;
            for (std::int32_t a = runStart, b = k - 1; a < b; ++a, --b) {
              std::swap(merged->m_coordIndex[a], merged->m_coordIndex[b]);
              // Swapped together with the coordinate index, so each corner keeps its own texture
              // coordinate.
              std::swap(merged->m_texCoordIndex[a], merged->m_texCoordIndex[b]);
            }
            runStart = k + 1;
          }
        }
        // Advanced after the indices are written, since those need the offsets at which this mesh
        // began.
        pointOffset += points;
        texOffset += texCount;
      }
      merged->ClearLastFaceArray();
      merged->m_meshStale = 1;
    }

    // The meshes are copied: the sources leave the scene (unless internal).
    if (copied && !internal) {
      // Deletion waits until the copying is done, because a shared mesh belongs to the scene and
      // is read directly from there.
      for (const Source& source : sources) DeleteNode(source.shape, false, false, 15);
      // Shapes of the bucket without a mesh take no part and stay.
    }
    // The new Shape is registered with its carrier, which undo takes away.
    if (target) SelectNode(carrier, true);
    for (const Source& source : sources)
      if (source.temporary) delete source.mesh;
    // Each bucket yields its own face set, but the caller gets the last one, or null when no Shape
    // was collected.
    last = merged;
  }
  if (!internal) RedrawAllViews(0);
  return last;
}

// ---------------------------------------------------------------- explode

CGroup* CVrmlDoc::ExplodeNode(CNode__* node, int breakIntoTriangles) {
  if (!node) return nullptr;
  // Triangles are left entirely to ExplodeIntoFaces, for Groups and Shapes alike; the rest of this
  // method handles polygons.
  if (breakIntoTriangles) return ExplodeIntoFaces(node, 1);
  if (node->m_nNodeKind == kNodeGroup) {
    CObList shapes(10);
    CollectNodesOfKind(kNodeShape, shapes, node);
    // The Shapes are listed beforehand because each call replaces its Shape in the tree. The new
    // groups are not gathered, so a Group returns null even when the explosion worked.
    for (POSITION pos = shapes.GetHeadPosition(); pos;) ExplodeNode(static_cast<CNode__*>(shapes.GetNext(pos)), 0);
    return nullptr;
  }
  CShape* shape = IfsShapeOf(node);
  if (!shape || !shape->m_pGeometry) return nullptr;
  // A face set is used as it stands; other geometry is first converted in the Shape itself, and
  // that conversion remains even if a later step gives up.
  CFaces* faces = shape->m_pGeometry->m_nNodeKind == kNodeFaces ? static_cast<CFaces*>(shape->m_pGeometry)
                                                               : ConvertShapeToFaces(shape, 0);
  if (!faces) return nullptr;
  // The polygons: coplanar neighbours joined, without re-triangulation.
  CFaces* polygons = CMeshProcessor::MakeFaceSet(faces, nullptr, 0);
  if (!polygons) return nullptr;
  CGroup* group = BuildExplodedFaces(polygons, shape);
  // The joined polygons are a working mesh owned here, so they are freed before the result is
  // tested and a failed build does not leak them.
  delete polygons;
  if (!group) return nullptr;
  faces->ClearNormals();
  faces->ClearColors();
  SelectNode(group, true, false, false, false);
  // References are moved to the new group while the Shape still exists; deleting it first would
  // leave this call without its source.
  ReplaceReferencesWithUndo(shape, group);
  DeleteNode(shape, true, false, 15);
  return group;
}
