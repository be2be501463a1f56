// The mesh editor's Refine commands: long triangle sides split into equal
// pieces with each affected triangle re-triangulated as a strip (Refine All,
// Adjacent Edges, Selected Edges, Vertices in Sphere), and one new point at
// the centre of each selected triangle (Refine Selected Triangles).
#include <array>
#include <cmath>
#include <unordered_set>

#include "studio/document/vrml_doc.h"
#include "studio/modelling/mesh_edit_page.h"
#include "studio/modelling/mesh_editor_items.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/modelling/progress_dlg.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"

namespace {

using mesh_editor::Corners;
using mesh_editor::Items;

// Slightly more than half, so rounding cannot push the longest flagged side from two pieces to
// three. With a longest side of 10 the limit is about 5.263: a side of 10 becomes two of 5, a side
// of 6 two of 3, and a side of 5 stays whole.
constexpr double kRefineFraction = 0.5263157894736842;  // 1 / 1.9

// Deletes the faces of the list marked 2, gathering their corners.
void DropReplaced(CObList& list, std::unordered_set<CObject*>* corners) {
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    POSITION at = pos;
    auto* face = static_cast<CBoolFace*>(list.GetNext(pos));
    if (face->FaceClass() != 2) continue;
    list.RemoveAt(at);
    if (corners)
      for (POSITION c = face->m_dirEdges.GetHeadPosition(); c;) corners->insert(face->m_dirEdges.GetNext(c));
    delete face;
  }
}

}  // namespace

// Builds the triangle start, end, p around an existing corner, which joins the new face without
// being copied. uvEnd goes to the new corner leaving end, uvPoint to the one leaving p, and corner
// keeps its own coordinate. A missing or repeated point gives nullptr before anything is created.
// The caller must detach corner from its former face.
CBoolFace* CMeshProcessor::AddTriangleOnDirEdge(CBoolDirEdge* corner, CBoolPoint* p, int list, CBoolFace* templateFace,
                                                const float* uvEnd, const float* uvPoint) {
  CBoolPoint* start = corner ? corner->StartPoint() : nullptr;
  CBoolPoint* end = corner ? corner->EndPoint() : nullptr;
  if (!start || !end || start == end || p == start || p == end) return nullptr;
  auto* face = new CBoolFace;
  (list == 1 ? m_faces1 : m_faces2).AddTail(face);
  if (templateFace) {
    std::copy(templateFace->m_plane, templateFace->m_plane + 4, face->m_plane);
    face->m_flags |= templateFace->m_flags & kBoolMembershipMask;
  }
  face->AddDirEdge(AddDirEdge(end, p, uvEnd[0], uvEnd[1], nullptr), nullptr, 0);
  face->AddDirEdge(AddDirEdge(p, start, uvPoint[0], uvPoint[1], nullptr), nullptr, 0);
  face->AddDirEdge(corner, nullptr, 0);
  return face;
}

// Side i runs from corner i to corner i + 1, and a nonzero keep[i] leaves it whole. Returns 0 with
// the face untouched when no side needs splitting. Otherwise the face is marked 2, its
// replacements go to the second list, and RefineEdges deletes it later.
int CBoolFace::SplitLongEdges(CMeshProcessor* processor, double maximum, const int* keep) {
  CBoolDirEdge* c[3];
  if (!processor || !Corners(this, c)) return 0;
  CBoolPoint* p[3] = {c[0]->StartPoint(), c[1]->StartPoint(), c[2]->StartPoint()};
  double d[3];
  int n[3], added = 0;
  for (int i = 0; i < 3; ++i) {
    d[i] = VectorDistance(3, p[i]->m_pos, p[(i + 1) % 3]->m_pos);
    n[i] = 1;
    // Finds the smallest number of equal pieces within the limit: a side of 10 with a limit of 4
    // gives 3. Without the test for a positive limit the loop would not end.
    if (!keep[i] && maximum > 0)
      while (d[i] / n[i] > maximum) ++n[i];
    added += n[i] - 1;
  }
  if (added == 0) return 0;
  int longest = 0, shortest = 0;
  for (int i = 1; i < 3; ++i) {
    if (d[i] > d[longest]) longest = i;
    if (d[i] < d[shortest]) shortest = i;
  }
  (void)longest;  // the outline starts opposite the shortest side either way
  // Side i joins corners i and i + 1, so the corner opposite it is i + 2. If side 0 is the
  // shortest, the outline starts at corner 2 and the strip runs down towards side 0.
  const int first = (shortest + 2) % 3;
  std::vector<CBoolPoint*> outline;
  std::vector<float> uv;
  for (int j = 0; j < 3; ++j) {
    const int k = (first + j) % 3, next = (k + 1) % 3;
    outline.push_back(p[k]);
    uv.insert(uv.end(), {c[k]->m_u, c[k]->m_v});
    // The interior points are added here, while each side's end is pushed as the next side's
    // start. Every point gets one pair in uv, so the same index serves both arrays.
    for (int s = 1; s < n[k]; ++s) {
      const double t = static_cast<double>(s) / n[k];
      double at[3];
      LerpVectors(3, t, p[k]->m_pos, p[next]->m_pos, at);
      outline.push_back(processor->FindOrAddPoint(at));
      const float f = static_cast<float>(t);
      uv.push_back(c[k]->m_u + (c[next]->m_u - c[k]->m_u) * f);
      uv.push_back(c[k]->m_v + (c[next]->m_v - c[k]->m_v) * f);
    }
  }
  SetFaceClass(2);
  const int last = static_cast<int>(outline.size()) - 1;
  // Cuts off the tip first; f and b then walk down the two flanks until they are neighbours. An
  // outline of N points gives N - 2 triangles, all in outline order, so the winding is kept.
  processor->AddTriangle(outline[0], outline[1], outline[last], 2, this, uv.data(), 0, 1, last);
  auto dist = [&](int a, int b) { return VectorDistance(3, outline[a]->m_pos, outline[b]->m_pos); };
  int f = 1, b = last;
  while (f + 1 < b) {
    // Compares the longer of the two sides each candidate triangle would add, and advances the
    // flank where that is shorter, which avoids slivers.
    const double forward = std::max(dist(f, f + 1), dist(b, f + 1));
    const double backward = std::max(dist(b, b - 1), dist(f, b - 1));
    if (forward <= backward) {
      processor->AddTriangle(outline[b], outline[f], outline[f + 1], 2, this, uv.data(), b, f, f + 1);
      ++f;
    } else {
      processor->AddTriangle(outline[f], outline[b - 1], outline[b], 2, this, uv.data(), f, b - 1, b);
      --b;
    }
  }
  return 1;
}

void CMeshProcessor::RefineEdges(const std::vector<CBoolPoint*>* points, int mode) {
  std::unordered_set<const CBoolPoint*> listed;
  if (points) listed.insert(points->begin(), points->end());
  std::vector<CBoolFace*> faces = Items<CBoolFace>(m_faces1);
  std::vector<std::array<int, 3>> keep(faces.size(), {1, 1, 1});
  double longest = -1;
  for (size_t k = 0; k < faces.size(); ++k) {
    CBoolDirEdge* c[3];
    if (!Corners(faces[k], c)) continue;
    for (int i = 0; i < 3; ++i) {
      CBoolPoint* a = c[i]->StartPoint();
      CBoolPoint* b = c[(i + 1) % 3]->StartPoint();
      bool flagged;
      // A given point list takes precedence over mode. The choice depends on the side's two ends
      // alone, so both triangles sharing a side reach the same decision and split it alike.
      if (points) flagged = listed.count(a) || listed.count(b);
      else if (mode == 1) flagged = IsSelected(a) || IsSelected(b);
      else if (mode == 2) flagged = IsSelected(a) && IsSelected(b);
      else flagged = true;
      if (!flagged) continue;
      keep[k][i] = 0;
      longest = std::max(longest, VectorDistance(3, a->m_pos, b->m_pos));
    }
  }
  // Nothing was flagged, so the mesh is left as it is and no progress dialog appears.
  if (longest < 0) return;
  auto* progress = new CProgressDlg("Indexed Face Set Editor: Refine");
  m_pProgress = progress;
  progress->SetRange(static_cast<int>(faces.size()));
  const double maximum = longest * kRefineFraction;
  bool aborted = false;
  int counter = 0;
  for (size_t k = 0; k < faces.size() && !aborted; ++k) {
    CBoolDirEdge* c[3];
    if (Corners(faces[k], c)) {
      faces[k]->SetFaceClass(0);
      faces[k]->SplitLongEdges(this, maximum, keep[k].data());
      if (++counter > 31) {
        counter = 0;
        if (progress->IsAborted()) aborted = true;
      }
    }
    progress->Step();
  }
  // The replaced triangles go with their corners, in one pass over the corners.
  std::unordered_set<CObject*> corners;
  DropReplaced(m_faces1, &corners);
  DropReplaced(m_faces2, &corners);
  while (!m_faces2.IsEmpty()) m_faces1.AddTail(m_faces2.RemoveHead());
  // One walk over the processor's corner list replaces a search for each dropped corner, and it
  // ends as soon as the set is empty.
  for (POSITION pos = m_dirEdges.GetHeadPosition(); pos && !corners.empty();) {
    POSITION at = pos;
    CObject* e = m_dirEdges.GetNext(pos);
    if (corners.erase(e)) {
      m_dirEdges.RemoveAt(at);
      delete e;
    }
  }
  m_pProgress = nullptr;
  if (progress->GetSafeHwnd()) progress->DestroyWindow();
  else delete progress;
  if (aborted && m_pDocument) {
    // The command's snapshot brings the mesh back; the undone step does not
    // stay for a redo.
    m_pDocument->Undo();
    m_pDocument->TrimRedoTail();
    return;
  }
  PrepareFaces(m_faces1);
}

void CMeshProcessor::RefineSelectedTriangles() {
  std::vector<CBoolPoint*> centres;
  std::vector<CBoolFace*> faces = Items<CBoolFace>(m_faces1);
  for (CBoolFace* face : faces) {
    CBoolDirEdge* c[3];
    if (!Corners(face, c)) continue;
    if (!IsSelected(c[0]->StartPoint()) || !IsSelected(c[1]->StartPoint()) || !IsSelected(c[2]->StartPoint())) continue;
    // The triangle is only marked here, since its corners are still needed for the three that
    // replace it. The loop runs over a copied list, so the new triangles added to m_faces1 are not
    // refined again.
    face->SetFaceClass(2);
    double centre[3] = {0, 0, 0};
    for (CBoolDirEdge* e : c) AddVectors(3, centre, e->StartPoint()->m_pos, centre);
    ScaleVector(3, centre, 0.3333333333333333);
    const float uvCentre[2] = {(c[0]->m_u + c[1]->m_u + c[2]->m_u) * 0.33333334f,
                               (c[0]->m_v + c[1]->m_v + c[2]->m_v) * 0.33333334f};
    CBoolPoint* point = FindOrAddPoint(centre);
    for (int i = 0; i < 3; ++i) {
      // Side i ends where corner i + 1 starts, so that corner's coordinate is used. Taking it from
      // this triangle keeps any texture seam to its neighbours.
      const float uvEnd[2] = {c[(i + 1) % 3]->m_u, c[(i + 1) % 3]->m_v};
      AddTriangleOnDirEdge(c[i], point, 1, face, uvEnd, uvCentre);
    }
    centres.push_back(point);
  }
  // The old corners live on in the new triangles: only the faces go.
  for (CBoolFace* face : faces)
    if (face->FaceClass() == 2) face->m_dirEdges.RemoveAll();
  DropReplaced(m_faces1, nullptr);
  if (!centres.empty()) SetSelection(centres, 8, nullptr);
}

void CMeshProcessor::Refine(int mode) {
  if (!EditedFaceSet()) return;
  // The texture selection is emptied below because it points at corners that refining may delete.
  // The full snapshot must come before any change to the mesh, since an aborted RefineEdges undoes
  // back to it.
  FinishEdit(0, 0);
  SetSphereLock(0);
  while (!m_texSelection.IsEmpty()) delete m_texSelection.RemoveTail();
  RecordFullUndo();
  if (mode == 4) {
    RefineSelectedTriangles();
  } else if (mode == 3) {
    CGroup* sphere = m_pPage ? m_pPage->GetSphereNode() : nullptr;
    std::vector<CBoolPoint*> inside;
    if (sphere)
      for (CBoolPoint* p : Items<CBoolPoint>(m_points)) {
        double t = 0;
        for (int k = 0; k < 3; ++k) {
          // Sums the squared offsets, each divided by the marker's scale on that axis: scale (2,
          // 1, 1) and offset (1, 0.5, 0) give 0.25 + 0.25 = 0.5, inside. With a zero scale, any
          // offset on that axis adds 2 and puts the point outside.
          const double r = sphere->m_Scale[k], d = p->m_pos[k] - sphere->m_Matrix[9 + k];
          t += r != 0 ? (d / r) * (d / r) : (d != 0 ? 2 : 0);
        }
        if (t <= 1.0000001) inside.push_back(p);
      }
    // The list is passed even when it is empty, which flags no side. A null pointer would let the
    // mode decide and refine everything.
    RefineEdges(&inside, 3);
  } else {
    RefineEdges(nullptr, mode);
  }
  SyncWithNode(0);
  CountSelection();
  if (CShape* shape = EditedShape()) shape->InvalidateCaches();
  if (m_pDocument) m_pDocument->RedrawAllViews(0);
}
