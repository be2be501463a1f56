// The mesh editor's saved state: the editor-state block, the undo snapshot
// sections (7 drag positions, 8 corner texture coordinates, 9 editor state,
// 10 the whole mesh) and the mesh clipboard (section 11), with recording and
// applying undo snapshots and Copy, Cut and Paste of triangles.
//
// Indices in sections 10 and 11 are resolved through maps keyed by the whole
// 32-bit index, so meshes past 65,535 points, edges or corners come back
// whole.
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/mfc/carchive.h"
#include "platform/mfc/cfile.h"
#include "platform/win/temp_files.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/mesh_edit_page.h"
#include "studio/modelling/mesh_editor_items.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/scene/appearance.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"
#include "studio/scene/nurbs_text.h"

IMPLEMENT_SERIAL(CTextSel, CObject, 1)
IMPLEMENT_SERIAL(CSOIDragData, CObject, 1)

namespace {

using mesh_editor::Corners;
using mesh_editor::Items;

[[noreturn]] void ThrowFileError() { AfxThrowFileException(CFileException::none, -1); }

void DefaultSphereRecord(double* r) {
  for (int k = 0; k < 13; ++k) r[k] = 0;
  r[6] = r[7] = r[8] = 1;
  r[9] = 1;  // rotation axis (1, 0, 0), angle 0
}

// A value record of sections 7 and 8: 4 bytes without meaning, an index and
// three doubles.
struct ValueRecord {
  std::int32_t spare = 0;
  std::int32_t index = 0;
  double values[3] = {0, 0, 0};
};
static_assert(sizeof(ValueRecord) == 32);

void PutRecord(CArchive& ar, int index, const double* values) {
  ValueRecord r;
  r.index = index;
  std::memcpy(r.values, values, sizeof(r.values));
  BYTE bytes[32];
  std::memcpy(bytes, &r, 32);
  ar.Write(bytes, 32);
}

bool GetRecord(CArchive& ar, ValueRecord& r) {
  BYTE bytes[32];
  if (ar.Read(bytes, 32) < 32) return false;
  std::memcpy(&r, bytes, 32);
  return true;
}

// Owns records read from an archive until they are handed over.
template <typename T>
struct Loaded {
  std::vector<T*> items;
  ~Loaded() {
    for (T* item : items) Free(item);
  }
  static void Free(CBoolFace* face) {
    face->DeleteLoadedEdges();
    delete face;
  }
  static void Free(CObject* object) { delete object; }
  std::vector<T*> Release() { return std::move(items); }
};

template <typename T>
void WriteList(CArchive& ar, const std::vector<T*>& items) {
  ar.WriteCount(static_cast<DWORD_PTR>(items.size()));
  for (T* item : items) ar.WriteObject(item);
}

template <typename T>
void ReadList(CArchive& ar, Loaded<T>& into, const CRuntimeClass* type) {
  const DWORD_PTR count = ar.ReadCount();
  for (DWORD_PTR k = 0; k < count; ++k) {
    CObject* object = ar.ReadOwnedObject(type);
    if (!object) AfxThrowArchiveException(CArchiveException::badClass);
    into.items.push_back(static_cast<T*>(object));
  }
}

// Moves a texture selection entry's current coordinate back to its first corner's.
void ResetFromCorners(CTextSel* entry, CTextureTransform* transform) {
  if (entry->m_corners.IsEmpty()) return;
  auto* corner = static_cast<CBoolDirEdge*>(entry->m_corners.GetHead());
  const float uv[2] = {corner->m_u, corner->m_v};
  if (transform) {
    TransformPoint2D(transform->m_Matrix, uv, entry->m_current);
  } else {
    entry->m_current[0] = uv[0];
    entry->m_current[1] = uv[1];
  }
}

bool TransferFile(CVrmlDoc* doc, const char* path, CMeshProcessor* processor, int section, bool storing) {
  if (doc) return storing ? doc->SaveMeshProcessorFile(path, processor, section)
                          : doc->LoadMeshProcessorFile(path, processor, section);
  CFile file;
  const UINT mode = storing ? (CFile::modeCreate | CFile::modeWrite) : CFile::modeRead;
  if (!file.Open(path, mode)) return false;
  try {
    CArchive ar(&file, storing ? CArchive::store : CArchive::load);
    try {
      processor->SerializeSection(ar, section);
      ar.Close();
    } catch (...) {
      ar.Abort();
      throw;
    }
    file.Close();
    return true;
  } catch (const CException&) {
    file.Abort();
    return false;
  }
}

}  // namespace

// ---------------------------------------------------------------- records

void CTextSel::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_current[0] << m_current[1] << m_anchor[0] << m_anchor[1];
    ar << static_cast<int>(m_point ? m_point->m_index : -1);
    for (POSITION pos = m_corners.GetHeadPosition(); pos;)
      ar << static_cast<int>(static_cast<CBoolDirEdge*>(m_corners.GetNext(pos))->m_index);
    ar << -1;
    return;
  }
  ar >> m_current[0] >> m_current[1] >> m_anchor[0] >> m_anchor[1];
  int index = -1;
  ar >> index;
  m_storedPoint = index;
  m_storedCorners.clear();
  for (;;) {
    int corner = -1;
    ar >> corner;
    if (corner == -1) break;
    m_storedCorners.push_back(corner);
  }
}

void CSOIDragData::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_start[0] << m_start[1] << m_start[2] << m_weight << static_cast<int>(m_point ? m_point->m_index : -1);
    return;
  }
  int index = -1;
  ar >> m_start[0] >> m_start[1] >> m_start[2] >> m_weight >> index;
  m_storedPoint = index;
}

// ---------------------------------------------------------------- sections

void CMeshProcessor::SerializeSection(CArchive& ar, int section) {
  switch (section) {
    case 7: SerializeDragPositions(ar); break;
    case 8: SerializeCornerTexCoords(ar); break;
    case 9: SerializeEditorState(ar); break;
    case 10: SerializeFull(ar); break;
    case 11: SerializeSelectedTriangles(ar); break;
    default: break;
  }
}

void CMeshProcessor::WriteEditorState(CArchive& ar, CNode__* shapeNode, int useSphereRecord) {
  CShape* edited = EditedShape();
  CTextureTransform* transform = edited ? edited->GetShapeTextureTransform() : nullptr;
  if (!transform) return;
  CNode__* target = edited;
  if (shapeNode && shapeNode->AsShape() && shapeNode->GetShapeTextureTransform()) {
    target = shapeNode;
    transform = shapeNode->GetShapeTextureTransform();
  }
  ar << transform->m_Translation[0] << transform->m_Translation[1] << transform->m_Center[0]
     << transform->m_Center[1] << transform->m_Scale[0] << transform->m_Scale[1] << transform->m_dRotation;
  double sphere[13];
  CGroup* marker = m_pPage ? m_pPage->GetSphereNode() : nullptr;
  if (useSphereRecord) CopyVector(13, m_sphereRecord, sphere);
  else if (marker) marker->GetTransformRecord(sphere);
  else DefaultSphereRecord(sphere);
  for (double v : sphere) ar << v;
  CFaces* faces = EditedFaceSet();
  auto* nurbs = m_pEditNode && m_pEditNode->m_nNodeKind == kNodeNurbsSurface ? static_cast<CNurbsSurface*>(m_pEditNode)
                                                                            : nullptr;
  ar << (faces ? faces->m_creaseAngle : 0.0) << (faces ? faces->m_subdivisionWeight : 0.0);
  ar << static_cast<int>(faces ? faces->m_solid : nurbs ? nurbs->m_solid : 0)
     << static_cast<int>(faces ? faces->m_ccw : nurbs ? nurbs->m_ccw : 0);
  std::int32_t state[12] = {};
  if (m_pPage) m_pPage->GetStateRecord(state);
  state[0] = 0;
  for (std::int32_t v : state) ar << static_cast<int>(v);
  ar << static_cast<int>(faces ? m_subdivisionLevel : 0);
  double generation[7] = {0, 0, 0, 1, 1, 0, 0};
  if (m_pPage) m_pPage->GetGenerationTransform(generation);
  for (double v : generation) ar << v;
  ar << 0.1 << 0.1 << 0.2 << 0.2;
  if (m_pPage) m_pPage->SerializePageData(ar, true);
  for (CBoolPoint* p : Items<CBoolPoint>(m_selection)) ar << static_cast<int>(p->m_index);
  ar << -1;
  ar << static_cast<int>(m_texSelection.GetCount());
  for (POSITION pos = m_texSelection.GetHeadPosition(); pos;) ar.WriteObject(m_texSelection.GetNext(pos));
  ar << static_cast<int>(m_dragSet.GetCount());
  for (POSITION pos = m_dragSet.GetHeadPosition(); pos;) ar.WriteObject(m_dragSet.GetNext(pos));
  for (double v : m_editMatrix) ar << v;
  for (double v : m_sphereRecord) ar << v;
  target->m_bModified = 0;
}

void CMeshProcessor::ReadEditorState(CArchive& ar) {
  CShape* edited = EditedShape();
  CTextureTransform* transform = edited ? edited->GetShapeTextureTransform() : nullptr;
  if (!transform) return;
  // Everything is read first, so that a damaged block changes nothing.
  double a[22];
  for (double& v : a) ar >> v;
  int solid = 0, ccw = 0;
  ar >> solid >> ccw;
  std::int32_t state[12];
  for (std::int32_t& v : state) {
    int x = 0;
    ar >> x;
    v = x;
  }
  int level = 0;
  ar >> level;
  double generation[7], placement[4];
  for (double& v : generation) ar >> v;
  for (double& v : placement) ar >> v;
  if (m_pPage) m_pPage->SerializePageData(ar, !m_capturing);
  std::vector<int> selected;
  for (;;) {
    int index = -1;
    ar >> index;
    if (index == -1) break;
    selected.push_back(index);
  }
  Loaded<CTextSel> texEntries;
  Loaded<CSOIDragData> dragEntries;
  int count = 0;
  ar >> count;
  for (int k = 0; k < count; ++k) {
    CObject* object = ar.ReadOwnedObject(RUNTIME_CLASS(CTextSel));
    if (!object) AfxThrowArchiveException(CArchiveException::badClass);
    texEntries.items.push_back(static_cast<CTextSel*>(object));
  }
  ar >> count;
  for (int k = 0; k < count; ++k) {
    CObject* object = ar.ReadOwnedObject(RUNTIME_CLASS(CSOIDragData));
    if (!object) AfxThrowArchiveException(CArchiveException::badClass);
    dragEntries.items.push_back(static_cast<CSOIDragData*>(object));
  }
  double matrix[12], sphere[13];
  for (double& v : matrix) ar >> v;
  for (double& v : sphere) ar >> v;
  if (m_capturing) return;

  ClearSelection(1);
  ClearDragSet();
  int changed = 0;
  const double scale[2] = {a[4], a[5]}, centre[2] = {a[2], a[3]}, translation[2] = {a[0], a[1]};
  changed |= transform->SetFields(scale, &a[6], centre, translation);
  if (CGroup* marker = m_pPage ? m_pPage->GetSphereNode() : nullptr)
    changed |= marker->SetTransformFromRecord(a + 7, 0, 1);
  if (CFaces* faces = EditedFaceSet()) {
    changed |= faces->SetFaceOptions(a[20], solid, ccw);
    changed |= faces->SetSubdivision(level, a[21]);
    if (m_pPage) {
      changed |= m_pPage->SetStateRecord(state);
      changed |= m_pPage->SetGenerationTransform(generation);
    }
  } else if (m_pEditNode && m_pEditNode->m_nNodeKind == kNodeNurbsSurface) {
    auto* nurbs = static_cast<CNurbsSurface*>(m_pEditNode);
    changed |= nurbs->m_solid != solid || nurbs->m_ccw != ccw;
    nurbs->m_solid = solid;
    nurbs->m_ccw = ccw;
  }
  if (changed && m_pDocument) m_pDocument->RefreshPropertySheet();
  ResolveSelectionIndices(selected);
  std::unordered_map<int, CBoolDirEdge*> corners;
  if (!texEntries.items.empty())
    for (CBoolDirEdge* e : Items<CBoolDirEdge>(m_dirEdges)) corners[e->m_index] = e;
  for (CTextSel* entry : texEntries.Release()) {
    entry->m_point = FindPointByIndex(entry->m_storedPoint);
    if (!entry->m_point) {
      delete entry;
      continue;
    }
    for (int index : entry->m_storedCorners)
      if (auto found = corners.find(index); found != corners.end()) entry->m_corners.AddTail(found->second);
    m_texSelection.AddTail(entry);
  }
  for (CSOIDragData* entry : dragEntries.Release()) {
    entry->m_point = FindPointByIndex(entry->m_storedPoint);
    if (!entry->m_point) {
      delete entry;
      continue;
    }
    m_dragSet.AddTail(entry);
  }
  CopyVector(12, matrix, m_editMatrix);
  CopyVector(13, sphere, m_sphereRecord);
  edited->m_bModified = 0;
  CenterSphereOnSelection();
}

void CMeshProcessor::ResolveSelectionIndices(const std::vector<int>& indices) {
  for (int index : indices)
    if (CBoolPoint* p = FindPointByIndex(index); p && !IsSelected(p)) {
      m_selection.AddTail(p);
      m_selectedSet[p] = 1;
    }
}

void CMeshProcessor::SerializeDragPositions(CArchive& ar) {
  if (ar.IsStoring()) {
    WriteEditorState(ar, nullptr, 1);
    if (m_capturing) {
      for (const auto& r : m_captureList) PutRecord(ar, static_cast<int>(r[0]), r.data() + 1);
      m_captureList.clear();
      return;
    }
    for (CSOIDragData* entry : Items<CSOIDragData>(m_dragSet))
      if (entry->m_point) PutRecord(ar, entry->m_point->m_index, entry->m_point->m_pos);
    return;
  }
  ReadEditorState(ar);
  ValueRecord r;
  while (GetRecord(ar, r)) {
    CBoolPoint* p = FindPointByIndex(r.index);
    if (!p) continue;
    if (m_capturing) m_captureList.push_back({static_cast<double>(r.index), p->m_pos[0], p->m_pos[1], p->m_pos[2]});
    else CopyVector(3, r.values, p->m_pos);
  }
}

void CMeshProcessor::SerializeCornerTexCoords(CArchive& ar) {
  if (ar.IsStoring()) {
    WriteEditorState(ar, nullptr, 0);
    if (m_capturing) {
      for (const auto& r : m_captureList) PutRecord(ar, static_cast<int>(r[0]), r.data() + 1);
      m_captureList.clear();
      return;
    }
    for (CTextSel* entry : Items<CTextSel>(m_texSelection))
      for (CBoolDirEdge* corner : Items<CBoolDirEdge>(entry->m_corners)) {
        const double uv[3] = {corner->m_u, corner->m_v, 0.0};
        PutRecord(ar, corner->m_index, uv);
      }
    return;
  }
  ReadEditorState(ar);
  std::unordered_map<int, CBoolDirEdge*> corners;
  for (CBoolDirEdge* e : Items<CBoolDirEdge>(m_dirEdges)) corners[e->m_index] = e;
  ValueRecord r;
  while (GetRecord(ar, r)) {
    auto found = corners.find(r.index);
    if (found == corners.end()) continue;
    CBoolDirEdge* e = found->second;
    if (m_capturing) {
      m_captureList.push_back({static_cast<double>(r.index), e->m_u, e->m_v, 0.0});
    } else {
      e->m_u = static_cast<float>(r.values[0]);
      e->m_v = static_cast<float>(r.values[1]);
    }
  }
}

void CMeshProcessor::SerializeEditorState(CArchive& ar) {
  if (ar.IsStoring()) WriteEditorState(ar, m_pPendingShape, m_pendingState[1]);
  else ReadEditorState(ar);
}

void CMeshProcessor::SerializeFull(CArchive& ar) {
  if (ar.IsStoring()) {
    WriteList(ar, Items<CBoolPoint>(m_points));
    WriteList(ar, Items<CBoolEdge>(m_edges));
    WriteList(ar, Items<CBoolFace>(m_faces1));
    auto* geometry = dynamic_cast<CGeo*>(m_pEditNode);
    if (geometry) {
      geometry->m_vertexArrays.Serialize(ar);
    } else {
      CVertexArrayData none;
      none.Serialize(ar);
    }
    WriteEditorState(ar, nullptr, 0);
    return;
  }
  Loaded<CBoolPoint> points;
  Loaded<CBoolEdge> edges;
  Loaded<CBoolFace> faces;
  ReadList(ar, points, RUNTIME_CLASS(CBoolPoint));
  ReadList(ar, edges, RUNTIME_CLASS(CBoolEdge));
  ReadList(ar, faces, RUNTIME_CLASS(CBoolFace));
  {
    // The vertex-array record is the node's drawing data, which the node
    // rebuilds after the edit; it is read past.
    CVertexArrayData record;
    record.Serialize(ar);
  }
  // Resolve everything before the processor changes: a dangling index is a
  // file error and leaves the mesh as it was.
  std::unordered_map<int, CBoolPoint*> pointOf;
  std::unordered_map<int, CBoolEdge*> edgeOf;
  for (CBoolPoint* p : points.items) pointOf[p->m_index] = p;
  for (CBoolEdge* e : edges.items) {
    auto s = pointOf.find(e->m_storedStart), t = pointOf.find(e->m_storedEnd);
    if (s == pointOf.end() || t == pointOf.end()) ThrowFileError();
    edgeOf[e->m_index] = e;
  }
  for (CBoolFace* f : faces.items)
    for (CBoolDirEdge* d : Items<CBoolDirEdge>(f->m_dirEdges))
      if (!edgeOf.count(d->m_storedEdge)) ThrowFileError();
  Reset();
  for (CBoolEdge* e : edges.items) {
    e->m_start = pointOf[e->m_storedStart];
    e->m_end = pointOf[e->m_storedEnd];
  }
  int maxPoint = 0, maxEdge = 0, maxCorner = 0;
  for (CBoolPoint* p : points.items) maxPoint = std::max(maxPoint, static_cast<int>(p->m_index));
  for (CBoolEdge* e : edges.items) maxEdge = std::max(maxEdge, static_cast<int>(e->m_index));
  for (CBoolFace* f : faces.items)
    for (CBoolDirEdge* d : Items<CBoolDirEdge>(f->m_dirEdges)) {
      d->m_edge = edgeOf[d->m_storedEdge];
      m_dirEdges.AddTail(d);
      maxCorner = std::max(maxCorner, static_cast<int>(d->m_index));
    }
  EnterLoadedRecords(points.Release(), edges.Release());
  for (CBoolFace* f : faces.Release()) m_faces1.AddTail(f);
  m_nextPointIndex = maxPoint + 1;
  m_nextEdgeIndex = maxEdge + 1;
  m_nextDirEdgeIndex = maxCorner + 1;
  ReadEditorState(ar);
  PrepareFaces(m_faces1);
}

void CMeshProcessor::SerializeSelectedTriangles(CArchive& ar) {
  if (ar.IsStoring()) {
    std::vector<CBoolFace*> faces;
    CollectSelectedFaces(faces, 0);
    std::vector<CBoolEdge*> edges;
    std::vector<CBoolPoint*> points;
    CollectEdgesAndPoints(faces, edges, points);
    WriteList(ar, points);
    WriteList(ar, edges);
    WriteList(ar, faces);
    return;
  }
  Loaded<CBoolPoint> points;
  Loaded<CBoolEdge> edges;
  Loaded<CBoolFace> faces;
  ReadList(ar, points, RUNTIME_CLASS(CBoolPoint));
  ReadList(ar, edges, RUNTIME_CLASS(CBoolEdge));
  ReadList(ar, faces, RUNTIME_CLASS(CBoolFace));
  std::unordered_map<int, CBoolPoint*> pointOf;
  std::unordered_map<int, CBoolEdge*> edgeOf;
  for (CBoolPoint* p : points.items) pointOf[p->m_index] = p;
  for (CBoolEdge* e : edges.items) {
    auto s = pointOf.find(e->m_storedStart), t = pointOf.find(e->m_storedEnd);
    if (s == pointOf.end() || t == pointOf.end()) ThrowFileError();
    edgeOf[e->m_index] = e;
  }
  for (CBoolFace* f : faces.items)
    for (CBoolDirEdge* d : Items<CBoolDirEdge>(f->m_dirEdges))
      if (!edgeOf.count(d->m_storedEdge)) ThrowFileError();
  for (CBoolFace* f : faces.items)
    for (CBoolDirEdge* d : Items<CBoolDirEdge>(f->m_dirEdges)) {
      d->m_edge = edgeOf[d->m_storedEdge];
      d->m_index = m_nextDirEdgeIndex++;
      m_dirEdges.AddTail(d);
    }
  for (CBoolEdge* e : edges.items) {
    e->m_start = pointOf[e->m_storedStart];
    e->m_end = pointOf[e->m_storedEnd];
    e->m_index = m_nextEdgeIndex++;
  }
  std::vector<CBoolPoint*> pasted = points.Release();
  // Pasted points are the editor's own: they stand for no coordinate of the
  // node, whose write-back would otherwise take their positions.
  for (CBoolPoint* p : pasted) {
    p->m_index = m_nextPointIndex++;
    p->m_sourceIndex = -1;
  }
  EnterLoadedRecords(pasted, edges.Release());
  for (CBoolFace* f : faces.Release()) m_faces1.AddTail(f);
  SetSelection(pasted, 0, nullptr);
}

// ---------------------------------------------------------------- recording

namespace {

bool RecordSection(CMeshProcessor* processor, int section) {
  CVrmlDoc* doc = processor->m_pDocument;
  if (!doc || !processor->m_pEditNode) return false;
  const CString file = doc->RecordMeshEditStep(processor->m_pEditNode, section);
  if (file.IsEmpty()) return false;
  return doc->SaveMeshProcessorFile(file.GetString(), processor, section);
}

}  // namespace

void CMeshProcessor::RecordPositionsUndo() { RecordSection(this, 7); }

void CMeshProcessor::RecordTexCoordsUndo() { RecordSection(this, 8); }

bool CMeshProcessor::RecordStateUndo(CNode__* shape, int useSphereRecord) {
  m_pPendingShape = shape;
  m_pendingState[0] = shape ? 1 : 0;
  m_pendingState[1] = useSphereRecord;
  const bool written = RecordSection(this, 9);
  m_pPendingShape = nullptr;
  m_pendingState[0] = m_pendingState[1] = 0;
  return written;
}

bool CMeshProcessor::RecordFullUndo() { return RecordSection(this, 10); }

void CMeshProcessor::RecordStateAndRefresh(CNode__* shape) {
  if (!RecordStateUndo(shape, 0)) return;
  CShape* edited = EditedShape();
  CTextureTransform* transform = edited ? edited->GetShapeTextureTransform() : nullptr;
  for (CTextSel* entry : Items<CTextSel>(m_texSelection)) ResetFromCorners(entry, transform);
  if (m_pDocument && !m_texSelection.IsEmpty()) {
    auto* first = static_cast<CTextSel*>(m_texSelection.GetHead());
    m_pDocument->ShowMeshTexCoord(first->m_current);
  }
  if (m_pTexView && m_pDocument) m_pDocument->RedrawAllViews(0);
}

void CMeshProcessor::RestoreUndoState(const char* file, int section) {
  if (section < 7 || section > 10 || !file) return;
  FinishEdit(0, 0);
  m_captureList.clear();
  m_restoring = 1;
  auto load = [&] { return TransferFile(m_pDocument, file, this, section, false); };
  if (section == 7 || section == 8) {
    m_capturing = 1;
    load();
    RecordSection(this, section);
    m_capturing = 0;
    m_captureList.clear();
    load();
  } else if (section == 9) {
    RecordStateUndo(nullptr, 0);
    load();
  } else {
    RecordFullUndo();
    load();
  }
  SyncWithNode(section == 10 ? 1 : 0);
  CountSelection();
  m_restoring = 0;
  CShape* shape = EditedShape();
  CTextureTransform* transform = shape ? shape->GetShapeTextureTransform() : nullptr;
  for (CTextSel* entry : Items<CTextSel>(m_texSelection)) ResetFromCorners(entry, transform);
  if (shape) shape->InvalidateCaches();
}

// ---------------------------------------------------------------- clipboard

CString CMeshProcessor::ClipboardPath() {
  // No private folder, no clipboard: the file never goes to the working folder.
  const std::string folder = ZorvPrivateTempFolder();
  return folder.empty() ? CString() : CString((folder + "IFSClipBoard.dat").c_str());
}

void CMeshProcessor::CopyTriangles() {
  if (!EditedFaceSet()) return;
  std::vector<CBoolFace*> faces;
  CollectSelectedFaces(faces, 0);
  if (faces.empty()) return;
  const CString path = ClipboardPath();
  if (path.IsEmpty()) return;
  // The clipboard is written afresh: the old file goes first.
  ::unlink(path.GetString());
  TransferFile(m_pDocument, path.GetString(), this, 11, true);
}

void CMeshProcessor::CutTriangles() {
  if (!EditedFaceSet()) return;
  std::vector<CBoolFace*> faces;
  CollectSelectedFaces(faces, 0);
  if (faces.empty()) return;
  CopyTriangles();
  RecordFullUndo();
  EraseFaces(faces);
  CountSelection();
  if (CShape* shape = EditedShape()) shape->InvalidateCaches();
  if (m_pDocument) m_pDocument->RedrawAllViews(0);
}

void CMeshProcessor::PasteTriangles() {
  if (!EditedFaceSet()) return;
  FinishEdit(0, 0);
  SetSphereLock(0);
  ClearSelection(0);
  RecordFullUndo();
  if (const CString path = ClipboardPath(); !path.IsEmpty()) TransferFile(m_pDocument, path.GetString(), this, 11, false);
  SyncWithNode(0);
  CountSelection();
  if (CShape* shape = EditedShape()) shape->InvalidateCaches();
  if (m_pDocument) m_pDocument->RedrawAllViews(0);
}
