// The mesh editor's vertex drags: the drag set (the selected points, or the
// points inside the sphere of influence with their fall-off weights), the
// sphere lock, fitting and centring the sphere marker on the selection, and
// Force Planar.
#include <cmath>
#include <limits>

#include "platform/ui/cwnd.h"
#include "platform/ui/winmsg.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/mesh_edit_page.h"
#include "studio/modelling/mesh_editor_items.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"

namespace {

using mesh_editor::Corners;
using mesh_editor::Items;

}  // namespace

void CMeshProcessor::ClearDragSet() {
  while (!m_dragSet.IsEmpty()) delete m_dragSet.RemoveTail();
}

void CMeshProcessor::BuildDragSet(const double* startMatrix, const double* sphereRecord) {
  ClearDragSet();
  if (startMatrix) CopyVector(12, startMatrix, m_editMatrix);
  const int mode = GetEditMode();
  if (mode == 1) {
    for (CBoolPoint* p : Items<CBoolPoint>(m_selection)) {
      auto* entry = new CSOIDragData;
      entry->m_point = p;
      CopyVector(3, p->m_pos, entry->m_start);
      m_dragSet.AddTail(entry);
    }
    return;
  }
  if (mode != 2 && mode != 3) return;
  double centre[3], radii[3];
  if (sphereRecord) {
    CopyVector(3, sphereRecord, centre);
    CopyVector(3, sphereRecord + 6, radii);
  } else {
    CGroup* sphere = m_pPage ? m_pPage->GetSphereNode() : nullptr;
    if (!sphere) return;
    CopyVector(3, sphere->m_Translation, centre);
    CopyVector(3, sphere->m_Scale, radii);
  }
  const double shape = m_pPage ? m_pPage->GetSphereShape() : 50;
  for (CBoolPoint* p : Items<CBoolPoint>(m_points)) {
    double t = 0;
    for (int k = 0; k < 3; ++k) {
      const double d = p->m_pos[k] - centre[k];
      if (radii[k] == 0) {
        if (d != 0) t = std::numeric_limits<double>::infinity();
        continue;
      }
      t += (d / radii[k]) * (d / radii[k]);
    }
    if (!(t <= 1.0000001)) continue;
    auto* entry = new CSOIDragData;
    entry->m_point = p;
    entry->m_weight = InfluenceFalloff(t, shape);
    CopyVector(3, p->m_pos, entry->m_start);
    m_dragSet.AddTail(entry);
  }
}

void CMeshProcessor::OnVertexDrag(const double* current, const double* start, int phase, const double* sphereRecord) {
  if (m_pDocument && m_pDocument->m_bUndoBusy) return;
  if (phase == 0 && m_dragState == 1) phase = 3;
  const int mode = GetEditMode();
  if (phase == 1 && mode == 1 && (GetKeyState(VK_CONTROL) & 0x8000) && m_pDocument &&
      m_pDocument->m_nTransformMode == 2)
    CopySelectedTriangles(1);
  if (phase == 1) m_dragState = 1;
  if (phase == 2) m_dragState = 0;
  CGroup* sphere = m_pPage ? m_pPage->GetSphereNode() : nullptr;
  if (!sphere) return;
  const bool moves = mode == 1 || mode == 2;
  FinishEdit(0, 0);
  if (phase == 1 || phase == 0) {
    double record[13];
    if (sphereRecord) CopyVector(13, sphereRecord, record);
    else sphere->GetTransformRecord(record);
    CopyVector(13, record, m_sphereRecord);
    if (moves && !IsSelectionFrozen()) BuildDragSet(start, record);
    RecordPositionsUndo();
  }
  if (!moves || !current) return;
  double inverse[12], d[12];
  InvertMatrix(m_editMatrix, inverse);
  MultiplyMatrices(current, inverse, d);
  for (CSOIDragData* entry : Items<CSOIDragData>(m_dragSet)) {
    if (!entry->m_point) continue;
    double moved[3];
    TransformPoint(d, entry->m_start, moved);
    for (int k = 0; k < 3; ++k)
      entry->m_point->m_pos[k] = (1 - entry->m_weight) * entry->m_start[k] + entry->m_weight * moved[k];
  }
  CShape* shape = EditedShape();
  if (phase == 1 || phase == 3) {
    if (shape) shape->InvalidateCaches();
    return;
  }
  if (!IsSelectionFrozen()) ClearDragSet();
  if (shape) shape->InvalidateCaches();
}

void CMeshProcessor::SetSphereLock(int on) {
  CGroup* sphere = m_pPage ? m_pPage->GetSphereNode() : nullptr;
  if (m_restoring || (on != 0) == (m_sphereLocked != 0) || !sphere) {
    m_sphereLocked = on ? 1 : 0;
    return;
  }
  if (on) {
    m_sphereLocked = 1;
    BuildDragSet(sphere->m_Matrix, nullptr);
    UpdateViews(0x40000);
  } else {
    UpdateViews(0x40000);
    ClearDragSet();
    m_sphereLocked = 0;
  }
}

void CMeshProcessor::GetSelectionBounds(double* centre, double* size) {
  double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
  bool first = true;
  for (CBoolPoint* p : Items<CBoolPoint>(m_selection))
    for (int k = 0; k < 3; ++k) {
      if (first || p->m_pos[k] < low[k]) low[k] = p->m_pos[k];
      if (first || p->m_pos[k] > high[k]) high[k] = p->m_pos[k];
      if (k == 2) first = false;
    }
  double largest = 0.01;
  for (int k = 0; k < 3; ++k) {
    centre[k] = (low[k] + high[k]) / 2;
    size[k] = high[k] - low[k];
    if (size[k] > largest) largest = size[k];
  }
  for (int k = 0; k < 3; ++k)
    if (size[k] < largest / 10) size[k] = largest / 10;
}

void CMeshProcessor::AverageSelectedNormal(double* normal) {
  ZeroVector(3, normal);
  std::vector<CBoolFace*> faces;
  CollectSelectedFaces(faces, 0);
  for (CBoolFace* face : faces) {
    if (face->m_dirEdges.GetCount() != 3) continue;
    POSITION pos = face->m_dirEdges.GetHeadPosition();
    auto* c0 = static_cast<CBoolDirEdge*>(face->m_dirEdges.GetNext(pos));
    auto* c1 = static_cast<CBoolDirEdge*>(face->m_dirEdges.GetNext(pos));
    const double* p0 = c0->StartPoint()->m_pos;
    const double* p1 = c0->EndPoint()->m_pos;
    const double* p2 = c1->EndPoint()->m_pos;
    double a[3], b[3], n[3];
    SubtractVectors(3, p1, p2, a);
    SubtractVectors(3, p1, p0, b);
    CrossProduct(a, b, n);
    NormalizeVector(3, n);
    AddVectors(3, normal, n, normal);
  }
  NormalizeVector(3, normal);
}

int CMeshProcessor::FitSphereToSelection(int shape) {
  CGroup* sphere = m_pPage ? m_pPage->GetSphereNode() : nullptr;
  if (!sphere) return 0;
  double centre[3], size[3];
  GetSelectionBounds(centre, size);
  int largest = 0;
  for (int k = 1; k < 3; ++k)
    if (size[k] > size[largest]) largest = k;
  double rotation[4] = {0, 0, 1, 0};
  double scale[3];
  if (shape == 2) {
    const int a = (largest + 1) % 3, b = (largest + 2) % 3;
    const double minor = size[a] > size[b] ? size[a] : size[b];
    scale[largest] = size[largest];
    scale[a] = scale[b] = minor;
  } else {
    scale[0] = scale[1] = scale[2] = size[largest];
    if (shape == 1) {
      double n[3];
      AverageSelectedNormal(n);
      int k = 0;
      for (int i = 1; i < 3; ++i)
        if (std::fabs(n[i]) < std::fabs(n[k])) k = i;
      double axis[3] = {0, 0, 0};
      axis[k] = 1;
      double frame[12];
      SetIdentityMatrix(frame);
      CrossProduct(n, axis, frame + 3);
      NormalizeVector(3, frame + 3);
      CrossProduct(frame + 3, n, frame);
      NormalizeVector(3, frame);
      CopyVector(3, n, frame + 6);
      MatrixToAxisAngle(rotation, rotation[3], frame);
    }
  }
  const double origin[3] = {0, 0, 0};
  return sphere->SetNodeTransform(centre, rotation, origin, scale, 0, 0);
}

void CMeshProcessor::CenterSphereOnSelection() {
  CGroup* sphere = m_pPage ? m_pPage->GetSphereNode() : nullptr;
  if (!sphere) return;
  double centre[3], size[3];
  GetSelectionBounds(centre, size);
  const double rotation[4] = {0, 0, 1, 0}, origin[3] = {0, 0, 0}, scale[3] = {1, 1, 1};
  sphere->SetNodeTransform(centre, rotation, origin, scale, 0, 1);
}

void CMeshProcessor::ForcePlanar() {
  CGroup* sphere = m_pPage ? m_pPage->GetSphereNode() : nullptr;
  if (m_selection.GetCount() < 4 || !sphere) return;
  FinishEdit(1, 0);
  // The undo snapshot holds every point that moves: the selected ones,
  // whatever the edit mode's drag set would be.
  ClearDragSet();
  CopyVector(12, sphere->m_Matrix, m_editMatrix);
  std::vector<CBoolPoint*> points = Items<CBoolPoint>(m_selection);
  for (CBoolPoint* p : points) {
    auto* entry = new CSOIDragData;
    entry->m_point = p;
    CopyVector(3, p->m_pos, entry->m_start);
    m_dragSet.AddTail(entry);
  }
  RecordPositionsUndo();
  ClearDragSet();
  double sum[3] = {0, 0, 0};
  const size_t n = points.size();
  for (size_t a = 0; a < n; ++a)
    for (size_t b = 0; b < n; ++b) {
      if (b == a) continue;
      for (size_t c = 0; c < n; ++c) {
        if (c == a || c == b) continue;
        double ac[3], ab[3], normal[3];
        SubtractVectors(3, points[a]->m_pos, points[c]->m_pos, ac);
        SubtractVectors(3, points[a]->m_pos, points[b]->m_pos, ab);
        CrossProduct(ac, ab, normal);
        if (DotProduct(3, normal, sum) >= -1e-7) AddVectors(3, sum, normal, sum);
        else SubtractVectors(3, sum, normal, sum);
      }
    }
  if (NormalizeVector(3, sum) <= 1e-7) return;
  double d = 0;
  for (CBoolPoint* p : points) d += DotProduct(3, p->m_pos, sum);
  d /= static_cast<double>(n);
  for (CBoolPoint* p : points) {
    const double off = DotProduct(3, p->m_pos, sum) - d;
    for (int k = 0; k < 3; ++k) p->m_pos[k] -= off * sum[k];
  }
  if (CShape* shape = EditedShape()) shape->InvalidateCaches();
  if (m_pDocument) m_pDocument->RedrawAllViews(0);
}
