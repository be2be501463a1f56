// The property sheet's editor state that an animation or a Shape keeps
// around an undo step: saved when an edit bracket opens on the node and
// brought back when an undo or redo makes the node current again, so that
// the user goes on editing the same key, vertebra or texture layer. Nodes
// are compared by serial number, since an undo replaces the node object.
#include "studio/document/document_panels.h"
#include "studio/document/undo_records.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"

namespace {

// Slots of CTProc::m_EditorState.
enum : int {
  kTProcAnimatedNode = 0, kTProcKey = 1, kTProcTimelineOn = 2, kTProcSpineEditing = 3,
  kTProcCrossSectionEditing = 4, kTProcSpinePoint = 5, kTProcFrameRect = 6, kTProcScroll = 10
};

// Slots of CShape::m_EditState.
enum : int { kShapeVertebra = 0, kShapeSpineOn = 1, kShapeSpinePoint = 2, kShapeTextureLayer = 3 };

bool SameSerial(const CNode__* a, const CNode__* b) { return a && b && a->m_nSerial == b->m_nSerial; }

// The sheet's key-edit animation, or null without a sheet.
CNode__* KeyEditAnimationOfPanels(CDocumentPanels* panels) {
  return panels && panels->HasPropertySheet() ? panels->SheetKeyEditAnimation() : nullptr;
}

}  // namespace

void CTProc::SaveEditState(CVrmlDoc* document) {
  CDocumentPanels* panels = document ? document->m_pPanels : nullptr;
  if (!panels) return;
  int scroll = -1;
  int frame[4] = {0, 0, 0, 0};
  if (!panels->SheetTimelineWindowState(scroll, frame)) scroll = -1;
  m_EditorState[kTProcScroll] = scroll;
  for (int i = 0; i < 4; ++i) m_EditorState[kTProcFrameRect + i] = frame[i];
  if (SameSerial(KeyEditAnimationOfPanels(panels), this)) {
    int position[5] = {0, 0, 0, 0, 0};
    panels->SheetKeyEditPosition(position);
    m_EditorState[kTProcAnimatedNode] = position[0];
    m_EditorState[kTProcKey] = position[1];
    m_EditorState[kTProcTimelineOn] = 1;
    m_EditorState[kTProcSpineEditing] = position[2];
    m_EditorState[kTProcCrossSectionEditing] = position[3];
    m_EditorState[kTProcSpinePoint] = position[4];
  } else {
    m_EditorState[kTProcTimelineOn] = 0;
  }
}

void CTProc::RestoreEditState(CVrmlDoc* document) {
  CDocumentPanels* panels = document ? document->m_pPanels : nullptr;
  if (!panels) return;
  if (m_EditorState[kTProcTimelineOn]) {
    // The timeline command toggles: it is turned on only when it is off.
    if (!SameSerial(KeyEditAnimationOfPanels(panels), this)) document->ToggleAnimationTimeline();
    const int position[5] = {m_EditorState[kTProcAnimatedNode], m_EditorState[kTProcKey],
                             m_EditorState[kTProcSpineEditing], m_EditorState[kTProcCrossSectionEditing],
                             m_EditorState[kTProcSpinePoint]};
    panels->SheetSetKeyEditPosition(position);
  }
  if (m_EditorState[kTProcScroll] >= 0)
    panels->SheetSetTimelineWindowState(m_EditorState[kTProcScroll], &m_EditorState[kTProcFrameRect]);
}

const char* CTProc::GetEditDescription(void* state) {
  auto* s = static_cast<CUndoState*>(state);
  CDocumentPanels* panels = s && s->m_pRecord && s->m_pRecord->m_ppOwner ? *s->m_pRecord->m_ppOwner : nullptr;
  if (!SameSerial(KeyEditAnimationOfPanels(panels), this)) return nullptr;
  CNodeKeyData* entry = panels->SheetKeyEditEntry();
  if (!entry || !entry->m_pNode) return nullptr;
  // The caller appends the detail at once; it lives until the next call.
  thread_local CString detail;
  detail = "; Editing " + entry->m_pNode->m_strDefName;
  return detail;
}

void CShape::SaveEditState(CVrmlDoc* document) {
  CDocumentPanels* panels = document ? document->m_pPanels : nullptr;
  if (!panels) return;
  CNode__* sweep = document->GetSpineEditSweep();
  const bool spineOn = sweep && SameSerial(sweep->GetParent(), this);
  m_EditState[kShapeSpineOn] = spineOn ? 1 : 0;
  if (spineOn) {
    int vertebra = 0, spinePoint = 0;
    panels->SheetSpinePosition(vertebra, spinePoint);
    m_EditState[kShapeVertebra] = vertebra;
    m_EditState[kShapeSpinePoint] = spinePoint;
  }
  m_EditState[kShapeTextureLayer] = panels->SheetTextureLayer();
}

void CShape::RestoreEditState(CVrmlDoc* document) {
  CDocumentPanels* panels = document ? document->m_pPanels : nullptr;
  if (!panels) return;
  if (m_EditState[kShapeSpineOn]) {
    panels->SheetSetSpineEditing(1);
    panels->SheetSetSpinePosition(m_EditState[kShapeVertebra], m_EditState[kShapeSpinePoint]);
  }
  panels->SheetSetTextureLayer(m_EditState[kShapeTextureLayer]);
}
