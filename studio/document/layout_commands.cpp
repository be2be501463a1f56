// Saved window layouts: the six layout slots and the default layout, the
// View > Layouts commands, the arrangement of the document's windows after
// the current layout, the layout request that a new document or a world
// file leaves for the first draw, and the default layout file.
#include "platform/mfc/carchive.h"
#include "platform/mfc/cfile.h"
#include "platform/mfc/cmdtarget.h"
#include "studio/document/document_panels.h"
#include "studio/document/scene_walker.h"
#include "studio/document/selection_services.h"
#include "studio/document/tool_mode.h"
#include "studio/document/view_data.h"
#include "studio/document/vrml_doc.h"
#include "studio/shell/studio_app.h"

namespace {

// The file format marker and version that a layout file carries.
constexpr std::int32_t kLayoutFileMarker = 1;
constexpr std::int32_t kLayoutFileVersion = 131;

// The document's ordinary 3-D views (no cross-section or texture-coordinate
// editors), in the document's view order.
std::vector<void*> OrdinaryViews(CVrmlDoc* doc) {
  std::vector<ViewPlace> places;
  if (GetSelectionServices().listViews) GetSelectionServices().listViews(doc, places);
  std::vector<void*> views;
  for (const ViewPlace& place : places)
    if (place.view && place.ordinary) views.push_back(place.view);
  return views;
}

}  // namespace

void CVrmlDoc::SaveLayout(int slot) {
  if (slot < 0 || slot > 5) return;
  SaveLayoutInto(&m_Layouts[slot]);
}

void CVrmlDoc::SaveLayoutInto(CLayoutData* record) {
  if (!record) return;
  record->ClearViews();
  record->m_nKind = m_nLayoutKind;
  record->m_dSplitX = m_dSplitX;
  record->m_dSplitY = m_dSplitY;
  record->m_bGuiWindowsShown = m_bPropertyPagesShown;
  record->m_nSecondFlag = m_nLayoutSecondFlag;
  // Editor views keep no camera of the kind a layout stores: only the
  // ordinary views are recorded, and recalled in the same order.
  for (void* view : OrdinaryViews(this)) {
    auto* data = new CViewData;
    if (GetSelectionServices().saveViewData) GetSelectionServices().saveViewData(view, data);
    record->m_Views.AddTail(data);
  }
}

void CVrmlDoc::RecallLayout(int slot) {
  if (slot == 100)
    RecallLayoutFrom(&m_DefaultLayout);
  else if (slot >= 0 && slot <= 5)
    RecallLayoutFrom(&m_Layouts[slot]);
}

void CVrmlDoc::RecallLayoutFrom(CLayoutData* record) {
  if (!record) return;
  m_nLayoutKind = record->m_nKind;
  m_dSplitX = record->m_dSplitX;
  m_dSplitY = record->m_dSplitY;
  m_bPropertyPagesShown = record->m_bGuiWindowsShown;
  m_nLayoutSecondFlag = record->m_nSecondFlag;
  ArrangeViewWindows();
  const std::vector<void*> views = OrdinaryViews(this);
  size_t i = 0;
  for (POSITION pos = record->m_Views.GetHeadPosition(); pos && i < views.size(); ++i) {
    auto* data = static_cast<CViewData*>(record->m_Views.GetNext(pos));
    if (GetSelectionServices().loadViewData) GetSelectionServices().loadViewData(views[i], data);
    // The record brings the view's background with it.
    if (GetSelectionServices().updateBackgroundLayer) GetSelectionServices().updateBackgroundLayer(views[i]);
  }
}

CGroup* CVrmlDoc::FindViewLayerGroup(int viewNumber) {
  // Ordinary groups carry view number 0: that number names no view's layer.
  if (viewNumber == 0) return nullptr;
  CNode__* topNode = m_pRootGroup ? m_pRootGroup->GetLinkedNode() : nullptr;
  CGroup* top = topNode ? topNode->AsGroup() : nullptr;
  if (!top) return nullptr;
  for (POSITION pos = top->m_Children.GetHeadPosition(); pos;) {
    auto* child = static_cast<CNode__*>(top->m_Children.GetNext(pos));
    CNode__* linked = child ? child->GetLinkedNode() : nullptr;
    if (CGroup* group = linked ? linked->AsGroup() : nullptr; group && group->m_nOwningView == viewNumber) return group;
  }
  return nullptr;
}

void CVrmlDoc::CollectViewLayers(std::vector<void*>& views, std::vector<CGroup*>& layers) {
  const SelectionServices& services = GetSelectionServices();
  if (!services.updateBackgroundLayer || !services.viewLayerId) return;
  for (void* view : OrdinaryViews(this)) {
    services.updateBackgroundLayer(view);
    if (CGroup* layer = FindViewLayerGroup(services.viewLayerId(view))) {
      views.push_back(view);
      layers.push_back(layer);
    }
  }
}

void CVrmlDoc::UpdateAllBackgroundLayers() {
  if (!GetSelectionServices().updateBackgroundLayer) return;
  for (void* view : OrdinaryViews(this)) GetSelectionServices().updateBackgroundLayer(view);
}

void CVrmlDoc::ClearLayouts(int slot) {
  if (slot >= 0 && slot <= 5) {
    m_Layouts[slot].ClearViews();
    return;
  }
  for (CLayoutData& layout : m_Layouts) layout.ClearViews();
}

void CVrmlDoc::ArrangeViewWindows() {
  if (!m_pPanels) return;
  // A running browser simulation keeps the windows as it laid them out.
  if (m_pPanels->WindowCommandsLocked()) {
    m_pPanels->ArrangeViewWindows();
    return;
  }
  SetViewCount(ViewCountOfLayoutKind(m_nLayoutKind));
  // The GUI windows follow the layout.
  if (!m_bPropertyPagesShown) {
    m_pPanels->DestroyPropertySheet();
    if (m_pPanels->HasSceneTree()) DestroySceneTree();
  } else {
    if (!m_pPanels->HasPropertySheet() && m_pCurrentNode) SetCurrentNode(m_pCurrentNode, true);
    // The scene-tree-shown setting (F11) keeps a closed tree closed.
    if (!m_pPanels->HasSceneTree() && m_pPanels->SceneTreeShown()) CreateSceneTree();
  }
  m_pPanels->ArrangeViewWindows();
}

void CVrmlDoc::CollectViewpoints() {
  m_ViewpointList.RemoveAll();
  CSceneWalker walker(this, SceneWalkOp::CollectViewpointsAll, 0);
  walker.m_list = &m_ViewpointList;
  walker.Walk(nullptr);
}

bool CVrmlDoc::SerializeLayout(CArchive& ar, CLayoutData* layout) {
  if (ar.IsStoring()) {
    ar << kLayoutFileMarker << kLayoutFileVersion;
  } else {
    ar >> m_nFileMarker >> m_nFileVersion;
  }
  if (layout) layout->Serialize(ar);
  return true;
}

bool CVrmlDoc::SaveDefaultLayout(CLayoutData* layout) {
  // The installation is never written: the default layout lives in the
  // user's private settings folder and is read from there first.
  return SaveLayoutFile(DefaultLayoutFilePath(true), layout);
}

bool CVrmlDoc::SaveLayoutFile(const CString& path, CLayoutData* layout) {
  if (!layout || path.IsEmpty()) return false;
  const std::int32_t marker = m_nFileMarker, version = m_nFileVersion;
  bool ok = false;
  CFile file;
  if (file.Open(path.GetString(), CFile::modeCreate | CFile::modeReadWrite)) {
    try {
      CArchive ar(&file, CArchive::store);
      ar.m_pDocument = this;
      ar.m_strFileName = path;
      // The records write for the current world-file version.
      m_nFileMarker = kLayoutFileMarker;
      m_nFileVersion = kLayoutFileVersion;
      ok = SerializeLayout(ar, layout);
      ar.Close();
      file.Close();
    } catch (const CException&) {
      file.Abort();
      ok = false;
    }
  }
  m_nFileMarker = marker;
  m_nFileVersion = version;
  return ok;
}

bool CVrmlDoc::ServeLayoutRequest() {
  if (!m_nLayoutRequest) return false;
  const bool useDefault = m_bLayoutUseDefault != 0;
  m_nLayoutRequest = 0;
  m_bLayoutUseDefault = 0;
  RecallLayout(useDefault ? 100 : 5);
  return true;
}

void CVrmlDoc::SaveLayoutForWorldFile() { SaveLayoutInto(&m_Layouts[5]); }

// Save Layout# 6 is 33032 and # 7 to # 10 follow; Recall Layout# 6 is 33027.
void CVrmlDoc::OnSaveLayout(UINT id) { SaveLayout(static_cast<int>(id) - 33032); }

void CVrmlDoc::OnRecallLayout(UINT id) { RecallLayout(static_cast<int>(id) - 33027); }

void CVrmlDoc::OnSaveLayoutAsDefault() {
  SaveLayoutInto(&m_DefaultLayout);
  SaveDefaultLayout(&m_DefaultLayout);
}

void CVrmlDoc::OnResetOriginalLayout() {
  LoadDefaultLayout(&m_DefaultLayout, true);
  RecallLayoutFrom(&m_DefaultLayout);
  SaveDefaultLayout(&m_DefaultLayout);
}

void CVrmlDoc::OnUpdateLayoutCommand(CCmdUI* pCmdUI) { SettleCommonCommandState(pCmdUI); }
