// Copying a node subtree to the node clipboard: the subtree's world-file
// form in the clipboard file, the marker text on the system clipboard, and
// the start of a paste.
#include <unistd.h>

#include "platform/mfc/carchive.h"
#include "studio/document/document_panels.h"
#include "studio/document/node_matrices.h"
#include "studio/document/node_places.h"
#include "studio/document/scene_walker.h"
#include "studio/document/selection_services.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/document/world_archive.h"
#include "studio/scene/appearance.h"
#include "studio/scene/group.h"
#include "studio/scene/numeric.h"

CString CVrmlDoc::GetClipboardMarker(bool dependencies) const {
  CString marker;
  marker.Format("%cTOVIN%lu", dependencies ? 'D' : 'C', static_cast<unsigned long>(m_nDocumentSerial));
  return marker;
}

bool CVrmlDoc::WriteSubtreeArchive(CArchive& ar, int* hasOutsideDependencies, unsigned flags, CNode__* node) {
  if (!node) node = m_pCurrentNode;
  if (!node) return false;
  TrimAnimationKeyData();
  StopLiveModes();
  CObList outside(10);
  {
    CSceneWalker walker(this, flags == 1 ? SceneWalkOp::CollectOutsideDependencies2
                                         : SceneWalkOp::CollectOutsideDependencies,
                        reinterpret_cast<std::intptr_t>(node));
    walker.m_list = &outside;
    walker.Walk(node);
  }
  if (hasOutsideDependencies) *hasOutsideDependencies = outside.IsEmpty() ? 0 : 1;
  if (!outside.IsEmpty() && node->m_nNodeKind == kNodeRef) return false;

  // The node's carrier, or the node itself, copied; the copy stands in a
  // new top group that carries the frame of the node's place.
  CNode__* copy = DuplicateNode(node, nullptr, false);
  if (!copy) return false;
  double frame[12];
  SetIdentityMatrix(frame);
  if (CNode__* above = PlaceEntryOf(node)->GetParent()) GetNodeWorldMatrix(above, frame, true, nullptr);
  auto* top = new CGroup(frame, nullptr, copy);
  // Serial numbers above every number of the scene, so that references to
  // nodes outside the copy never meet a node of it.
  NumberNodes(top, m_nNextSerial);
  try {
    ReadWriteHeader(ar, false);
    SerializeOwnedList(ar, m_Materials, RUNTIME_CLASS(CMaterial));
    ar.WriteObject(top);
  } catch (...) {
    delete top;
    throw;
  }
  delete top;
  return true;
}

void CVrmlDoc::CopyNodeToClipboard() {
  if (!m_pCurrentNode) return;
  const CString path = GetClipboardTempFile(0);
  // The private folder holds only this user's files: the last copy goes
  // first, so that the new one is made afresh.
  ::unlink(path.GetString());
  int dependencies = 0;
  if (!SaveNodeSubtree(path.GetString(), &dependencies, nullptr, 128)) return;
  if (GetSelectionServices().setClipboardText) GetSelectionServices().setClipboardText(GetClipboardMarker(dependencies));
}

void CVrmlDoc::BeginPaste() {
  if (m_pPanels && m_pPanels->SheetMeshEditNode()) return;
  if (CheckNodeClipboard(nullptr, nullptr, nullptr)) SetToolMode(23, false);
}
