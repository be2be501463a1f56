// The mesh editor's drawing: the pick pass (one name per triangle), the
// filled triangles and the white wireframe, and the overlay marks of the
// hover record, the selection and the locked drag set.
#include <array>

#include "platform/ui/cwnd.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/mesh_edit_page.h"
#include "studio/modelling/mesh_editor_items.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"
#include "studio/view/draw_gl.h"
#include "studio/view/vrml_view.h"

namespace {

using mesh_editor::Corners;
using mesh_editor::Items;

// A point mark: 1 hover, 2 selection, 3 locked or mapped.
void Mark(ZorvDrawGL& gl, const double* p, int style) {
  (void)style;
  gl.Begin(GL_POINTS);
  gl.Vertex3dv(p);
  gl.End();
}

}  // namespace

CBoolFace* CMeshProcessor::FindFaceByPickName(int name) {
  if (name < 1) return nullptr;
  POSITION pos = m_faces1.FindIndex(name - 1);
  return pos ? static_cast<CBoolFace*>(m_faces1.GetAt(pos)) : nullptr;
}

void CMeshProcessor::Draw(CVrmlView* view, int flags, int textured) {
  if (!view || (flags & (1 << 25)) || !m_pEditNode) return;
  CShape* shape = EditedShape();
  if (!shape) return;
  ZorvDrawGL& gl = DrawGL();
  if (!gl.loaded) return;
  if (view->m_nPickMode) {
    gl.FrontFace(GL_CCW);
    int name = 0;
    for (POSITION pos = m_faces1.GetHeadPosition(); pos;) {
      auto* face = static_cast<CBoolFace*>(m_faces1.GetNext(pos));
      ++name;
      CBoolDirEdge* c[3];
      if (!Corners(face, c)) continue;
      gl.PushName(static_cast<GLuint>(name));
      gl.Begin(GL_TRIANGLES);
      gl.Vertex3dv(c[0]->StartPoint()->m_pos);
      gl.Vertex3dv(c[0]->EndPoint()->m_pos);
      gl.Vertex3dv(c[1]->EndPoint()->m_pos);
      gl.End();
      gl.PopName();
    }
    return;
  }
  if (flags & 2) {
    DrawOverlay(view, 0);
    return;
  }
  const bool wireframe = view->m_bWireframe || CNode__::IsWireframeInherited(m_pEditNode) ||
                         CNode__::IsWireframeInherited(shape);
  const int display = m_pPage ? m_pPage->GetDisplayFlags() : 2;
  CFaces* faces = EditedFaceSet();
  const bool subdivided = faces && faces->m_subdivisionLevel != 0;
  if ((display & 2) && !wireframe && faces && (!subdivided || m_bShowBaseMesh)) {
    gl.FrontFace(GL_CCW);
    gl.Begin(GL_TRIANGLES);
    for (POSITION pos = m_faces1.GetHeadPosition(); pos;) {
      auto* face = static_cast<CBoolFace*>(m_faces1.GetNext(pos));
      CBoolDirEdge* c[3];
      if (!Corners(face, c)) continue;
      const double* p0 = c[0]->StartPoint()->m_pos;
      const double* p1 = c[0]->EndPoint()->m_pos;
      const double* p2 = c[1]->EndPoint()->m_pos;
      double a[3], b[3], n[3];
      SubtractVectors(3, p1, p2, a);
      SubtractVectors(3, p1, p0, b);
      CrossProduct(a, b, n);
      NormalizeVector(3, n);
      gl.Normal3d(n[0], n[1], n[2]);
      const double* corners[3] = {p0, p1, p2};
      CBoolDirEdge* carriers[3] = {c[0], c[1], c[2]};
      for (int k = 0; k < 3; ++k) {
        if (textured) gl.TexCoord2f(carriers[k]->m_u, carriers[k]->m_v);
        gl.Vertex3dv(corners[k]);
      }
    }
    gl.End();
  }
  if ((display & 1) || wireframe) {
    const float white[4] = {1, 1, 1, 1}, grey[4] = {0.2f, 0.2f, 0.2f, 1};
    gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, grey);
    gl.LineWidth(2);
    gl.DepthMask(GL_FALSE);
    gl.Disable(GL_LIGHTING);
    gl.Disable(GL_TEXTURE_2D);
    gl.Color3dv(std::array<double, 3>{1, 1, 1}.data());
    for (POSITION pos = m_faces1.GetHeadPosition(); pos;) {
      auto* face = static_cast<CBoolFace*>(m_faces1.GetNext(pos));
      CBoolDirEdge* c[3];
      if (!Corners(face, c)) continue;
      gl.Begin(GL_LINE_LOOP);
      for (CBoolDirEdge* e : c) gl.Vertex3dv(e->StartPoint()->m_pos);
      gl.End();
    }
    if (!view->m_bWireframe) gl.Enable(GL_LIGHTING);
    gl.DepthMask(GL_TRUE);
    gl.LineWidth(1);
  }
}

void CMeshProcessor::DrawOverlay(CVrmlView* view, int hints) {
  if (!view || !EditedShape()) return;
  ZorvDrawGL& gl = DrawGL();
  if (!gl.loaded) return;
  const int bits = hints & (0x10000 | 0x20000 | 0x40000 | 0x800000);
  const bool all = bits == 0;
  gl.Disable(GL_LIGHTING);
  if ((all || (bits & 0x10000)) && m_dragState != 2 && m_hover[0]) {
    gl.LineWidth(2);
    gl.Enable(GL_LINE_STIPPLE);
    for (CBoolPoint* p : m_hover)
      if (p) Mark(gl, p->m_pos, 1);
    const int n = m_hover[2] ? 3 : m_hover[1] ? 2 : 1;
    if (n > 1) {
      gl.Begin(n == 3 ? GL_LINE_LOOP : GL_LINES);
      for (int k = 0; k < n; ++k) gl.Vertex3dv(m_hover[k]->m_pos);
      gl.End();
    }
    gl.Disable(GL_LINE_STIPPLE);
  }
  if ((all || (bits & 0x20000)) && m_dragState != 2) {
    gl.LineWidth(2);
    for (POSITION pos = m_selection.GetHeadPosition(); pos;)
      Mark(gl, static_cast<CBoolPoint*>(m_selection.GetNext(pos))->m_pos, 2);
    gl.Begin(GL_LINES);
    for (POSITION pos = m_edges.GetHeadPosition(); pos;) {
      auto* e = static_cast<CBoolEdge*>(m_edges.GetNext(pos));
      if (e->m_start && e->m_end && IsSelected(e->m_start) && IsSelected(e->m_end)) {
        gl.Vertex3dv(e->m_start->m_pos);
        gl.Vertex3dv(e->m_end->m_pos);
      }
    }
    gl.End();
  }
  if ((all || (bits & 0x40000)) && m_sphereLocked && m_dragState != 2)
    for (POSITION pos = m_dragSet.GetHeadPosition(); pos;)
      if (auto* entry = static_cast<CSOIDragData*>(m_dragSet.GetNext(pos)); entry->m_point)
        Mark(gl, entry->m_point->m_pos, 3);
  gl.LineWidth(1);
  gl.Disable(GL_LINE_STIPPLE);
  gl.Enable(GL_LIGHTING);
}
