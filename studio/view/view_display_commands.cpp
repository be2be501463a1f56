// Three commands of "View > Active Viewport": the end of a viewpoint
// binding, the perspective/orthographic switch and the wireframe switch,
// each disabled while the scene simulation runs.
#include "studio/view/vrml_view.h"

#include "studio/document/tool_mode.h"

namespace {
// A 3-D view, not one of the editors (cross section, texture coordinates).
bool IsPlain3DView(const CVrmlView* view) {
  return view->m_nViewKind == kViewKind3D && !view->m_pCrossSection && !view->m_pTexCoordEditor;
}
}  // namespace

void CVrmlView::OnRemoveViewpointBinding() { BindViewpoint(nullptr); }

void CVrmlView::OnUpdateRemoveViewpointBinding(CCmdUI* cmd) {
  cmd->Enable(g_nSimulationState == 0 && m_pBoundViewpoint != nullptr);
}

void CVrmlView::OnTogglePerspective() {
  m_bOrthographic = m_bOrthographic ? 0 : 1;
  if (m_bOrthographic) FitOrthoView(1, nullptr, nullptr);
  InvalidateLights();
  RedrawView();
}

void CVrmlView::OnUpdateTogglePerspective(CCmdUI* cmd) {
  cmd->Enable(g_nSimulationState == 0 && IsPlain3DView(this));
  cmd->SetCheck(m_bOrthographic ? 0 : 1);
}

void CVrmlView::OnToggleWireframe() {
  m_bWireframe = m_bWireframe ? 0 : 1;
  RedrawView();
}

void CVrmlView::OnUpdateToggleWireframe(CCmdUI* cmd) {
  cmd->Enable(g_nSimulationState == 0 && IsPlain3DView(this));
  cmd->SetCheck(m_bWireframe ? 1 : 0);
}
