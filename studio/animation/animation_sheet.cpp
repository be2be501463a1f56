// The node property sheet's side of the animation page: loading the page
// from its animation node, applying its period, Loop, AutoStart and cycle
// count, and the forwarding operations through which the document, the views
// and the editors reach the page.
#include "studio/animation/timeline_dlg.h"
#include "studio/animation/tproc_page.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/properties/behaviour_pages.h"
#include "studio/scene/sensors_animation.h"

// Connects the property sheet and its callers to the animation page, which holds the working copy
// of the settings and the current node and key. LoadAnimationPage copies the node's settings into
// the page, and ApplyAnimationPage writes them back only while the page still shows that node. The
// sheet's operations look the page up on each call and pass the request on. Without a page they do
// nothing or answer null, -1 or false.
void LoadAnimationPage(CNodePropSheet* sheet, CNode__* node) {
  CTProcDlg* page = FindAnimationPage(sheet);
  auto* animation = node && node->m_nNodeKind == kNodeTProc ? static_cast<CTProc*>(node) : nullptr;
  if (!page || !animation) return;
  if (page->GetAnimation() != animation) {
    // Edit mode is left while the page is still attached to the previous animation; attaching
    // first would end it against the new one.
    page->LeaveEditMode();
    page->AttachNode(animation, sheet->GetDocument());
    page->m_nodeIndex = animation->GetAnimatedNodeCount() > 0 ? 0 : -1;
    // -1 means no selection, and a key can be selected only when there is a node. Both indices are
    // set before the lists are filled. For an animation already shown this block is skipped, so
    // the user's selection survives a reload.
    page->m_keyIndex = page->m_nodeIndex >= 0 && animation->GetKeyCount() > 0 ? 0 : -1;
    page->FillNodeList();
    page->FillKeyList();
  }
  page->m_loop = animation->m_bLoop ? 1 : 0;
  page->m_period = animation->m_dDuration;
  page->m_autoStart = animation->m_bAutoStart ? 1 : 0;
  page->m_cycleCount = animation->m_nCycles;
  page->LoadControls();
  // Comes last so that a modified mark set while the controls are loaded does not remain.
  page->SetModified(FALSE);
}

int ApplyAnimationPage(CNodePropSheet* sheet, CNode__* node) {
  CTProcDlg* page = FindAnimationPage(sheet);
  auto* animation = node && node->m_nNodeKind == kNodeTProc ? static_cast<CTProc*>(node) : nullptr;
  // Without this test, the values of one animation could be written into another.
  if (!page || !animation || page->GetAnimation() != animation) return 0;
  int changes = animation->SetLoop(page->m_loop);
  changes += animation->SetCycleInterval(page->m_period);
  changes += animation->SetAutoStart(page->m_autoStart);
  changes += animation->SetCountOption(page->m_cycleCount);
  // The period and count are read back so that the page holds what the node actually kept after
  // its setters ran.
  page->m_period = animation->m_dDuration;
  page->m_cycleCount = animation->m_nCycles;
  return changes;
}

CNode__* AnimationTransformTarget(CNodePropSheet* sheet, CNode__* node) {
  CTProcDlg* page = FindAnimationPage(sheet);
  // For the animation on the page the target is what the page is editing; for other nodes it is
  // the node's own transform.
  if (page && page->GetAnimation() == node) return page->GetEditTarget();
  return node ? node->FindTransform() : nullptr;
}

void CNodePropSheet::SpineKeyEditingChanged(bool) {
  // The sweep page shows whether a spine is being edited.
  RefreshSweepPage(m_pNode);
}

void FollowEditModeInTimeline(CNodePropSheet* sheet, int mode) {
  CTProcDlg* page = FindAnimationPage(sheet);
  if (page && page->GetTimeline())
    page->GetTimeline()->SetTimelineChannel(CNodePropSheet::TimelineChannelOfMode(mode), false);
}

// ---- the sheet's forwarding operations ----

CWnd* CNodePropSheet::GetTimelineWindow() {
  CTProcDlg* page = FindAnimationPage(this);
  return page ? page->GetTimeline() : nullptr;
}

void CNodePropSheet::OpenTimeline(int channel, int) {
  if (CTProcDlg* page = FindAnimationPage(this)) page->OpenTimeline(channel);
}

void CNodePropSheet::ToggleKeyEditing() {
  CTProcDlg* page = FindAnimationPage(this);
  if (!page) return;
  // The page is brought to the front before its mode changes, but only when the sheet has a
  // window.
  if (GetActivePage() != page && GetSafeHwnd()) ActivatePage(page);
  page->ToggleKeyEditMode();
}

CNode__* CNodePropSheet::GetKeyEditTargets(CNode__** sweep, CObject** section) {
  // Both optional outputs are always cleared, so a caller never reads stale pointers; the target
  // comes only through the return value, and only in edit mode.
  if (sweep) *sweep = nullptr;
  if (section) *section = nullptr;
  CTProcDlg* page = FindAnimationPage(this);
  return page && page->IsEditMode() ? page->GetEditTarget() : nullptr;
}

int CNodePropSheet::GetAnimatedNodeIndex() {
  CTProcDlg* page = FindAnimationPage(this);
  return page ? page->m_nodeIndex : -1;
}

int CNodePropSheet::GetKeyIndex() {
  CTProcDlg* page = FindAnimationPage(this);
  return page ? page->m_keyIndex : -1;
}

CObject* CNodePropSheet::GetKeyEditEntry() {
  CTProcDlg* page = FindAnimationPage(this);
  return page && page->IsEditMode() ? page->CurrentEntry() : nullptr;
}

void CNodePropSheet::SelectAnimatedNode(CNode__* node) {
  if (CTProcDlg* page = FindAnimationPage(this)) page->SelectEntryOfNode(node);
}

void CNodePropSheet::AddAnimatedNode(CNode__* node) {
  if (CTProcDlg* page = FindAnimationPage(this)) page->OnNodePicked(node);
}

void CNodePropSheet::SetPickedNode(CNode__* node) {
  // Tool mode 29 picks a trigger target for the sensor or triggers page.
  if (ToolMode == 29 && AddTriggerTargetToPage(this, node)) return;
  // A ROUTE end or a USE target goes to the page that asked for the pick.
  if (HandBehaviourPick(this, node)) return;
  if (CTProcDlg* page = FindAnimationPage(this)) page->OnNodePicked(node);
}

CNode__* CNodePropSheet::GetAnimationEditTarget() {
  CTProcDlg* page = FindAnimationPage(this);
  return page && page->IsEditMode() ? page->GetEditTarget() : nullptr;
}

void CNodePropSheet::RestoreKeyEditState(int nodeIndex, int keyIndex, int spine, int section, int fusion) {
  CTProcDlg* page = FindAnimationPage(this);
  if (!page) return;
  page->SetKeyEditState(nodeIndex, keyIndex, spine, section);
  page->SetSpineFusion(fusion);
}

void CNodePropSheet::UpdateTimeline(int) {
  CTProcDlg* page = FindAnimationPage(this);
  if (page && page->GetTimeline()) page->GetTimeline()->Refresh();
}

void CNodePropSheet::SetKeyApplyFlag(int flag) {
  // The flag is held by the page: ApplyKeyIfFlagged captures the key only if it is set, while
  // ApplyCurrentKey captures without asking.
  if (CTProcDlg* page = FindAnimationPage(this)) page->SetCapturePending(flag);
}

void CNodePropSheet::ApplyKeyIfFlagged() {
  if (CTProcDlg* page = FindAnimationPage(this)) page->CaptureIfPending();
}

void CNodePropSheet::ApplyCurrentKey() {
  if (CTProcDlg* page = FindAnimationPage(this)) page->CaptureCurrentKey();
}

void CNodePropSheet::CopyAnimationKeys() {
  if (CTProcDlg* page = FindAnimationPage(this)) page->CopyKeyState();
}

void CNodePropSheet::PasteAnimationKeys() {
  if (CTProcDlg* page = FindAnimationPage(this)) page->PasteKeyState();
}

bool CNodePropSheet::GetKeyStatus(CString& text) {
  CTProcDlg* page = FindAnimationPage(this);
  if (!page) return false;
  // Without a page the caller's text is untouched; with one it is overwritten even when the answer
  // is false.
  text = page->FormatEditStatus();
  return !text.IsEmpty();
}
