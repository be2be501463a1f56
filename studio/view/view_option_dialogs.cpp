// The view's option commands that open the shell's dialogs: Display
// Options (for this view or, with the menu's flag, offering all views),
// Grid Options (with or without the all-views choice), Widget Options and
// the Editor Window Background Image dialog.
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/grid_data.h"
#include "studio/shell/background_image_dlg.h"
#include "studio/shell/options_dlg.h"
#include "studio/shell/studio_app.h"
#include "studio/view/vrml_view.h"

namespace {

bool IsOrdinary3DView(const CVrmlView* view) {
  return view->m_nViewKind == kViewKind3D && !view->m_pCrossSection && !view->m_pTexCoordEditor;
}

}  // namespace

void CVrmlView::OnDisplayOptions(int flag) {
  if (g_nSimulationState != 0 || !IsOrdinary3DView(this)) return;
  CDisplayOptionValues values;
  GetDisplayOptions(&values);
  // The View menu's command starts with "Apply to All Windows" set, the
  // active viewport's without.
  values.m_bApplyToAll = flag ? 1 : 0;
  CDisplayOptionsDlg dialog(this, GetParentFrame());
  dialog.FromValues(values);
  if (dialog.DoModal() != IDOK) return;
  dialog.ToValues(values);
  ApplyDisplayOptions(values);
}

void CVrmlView::OnDisplayOptionsAll() { OnDisplayOptions(1); }
void CVrmlView::OnDisplayOptionsActive() { OnDisplayOptions(0); }

void CVrmlView::EditGrid(bool allViewsChoice) {
  if (g_nSimulationState != 0) return;
  // The View menu's command starts with "Apply to all Views" unchecked, the
  // grid bar's with it checked.
  if (m_grid.EditWithDialog(this, allViewsChoice)) RedrawView();
}

void CVrmlView::OnGridOptionsAll() { EditGrid(true); }
void CVrmlView::OnGridOptions() { EditGrid(false); }

void CVrmlView::OnUpdateGridOptions(CCmdUI* cmd) { cmd->Enable(g_nSimulationState == 0); }

void CVrmlView::OnWidgetOptions() {
  CStudioApp* app = CStudioApp::Get();
  CVrmlDoc* doc = GetDocument();
  if (!app || !doc) return;
  CWidgetOptionsDlg dialog(GetParentFrame());
  dialog.m_bShowWidget = app->GetSettingInt("Config", "WidgetVisible", 0);
  dialog.m_dWidgetSize = app->GetSettingDouble("Config", "WidgetSize", 1.0);
  dialog.m_nOrientation = app->GetSettingInt("Config", "WidgetOrientation", 1);
  dialog.m_dTransparency = app->GetSettingDouble("Config", "WidgetTransparency", 0.4);
  if (dialog.DoModal() != IDOK) return;
  doc->SetWidgetTransparency(dialog.m_dTransparency, false);
  doc->SetWidgetSize(dialog.m_dWidgetSize);
  app->SetSettingInt("Config", "WidgetVisible", dialog.m_bShowWidget ? 1 : 0);
  if (dialog.m_nOrientation >= 0) app->SetSettingInt("Config", "WidgetOrientation", dialog.m_nOrientation);
  for (CVrmlView* view : ViewsOfDocument(doc)) view->RedrawView();
}

void CVrmlView::OnEditorBackgroundImage() {
  CBackgroundImageDlg dialog(this, &m_viewDepBackground, GetParentFrame());
  dialog.DoModal();
}
