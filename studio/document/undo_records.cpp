// Undo steps and their states: the snapshot files that keep a state's node
// copy (written and read as single-node archives in the snapshot mode of the
// world-file records, which store references as serial numbers), the step
// list and its History lines.
#include "studio/document/undo_records.h"

#include <cstdio>
#include <filesystem>

#include "platform/mfc/cmdids.h"
#include "platform/mfc/cfile.h"
#include "studio/document/document_panels.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/node_base.h"

namespace {

// Sets the document's snapshot mode for one transfer and restores it.
class SnapshotModeGuard {
 public:
  SnapshotModeGuard(CVrmlDoc* doc, std::int32_t value) : m_doc(doc) {
    m_saved = doc->m_nUndoSnapshot;
    m_savedValue = doc->m_nUndoSnapshotValue;
    doc->m_nUndoSnapshot = 1;
    doc->m_nUndoSnapshotValue = value;
  }
  ~SnapshotModeGuard() {
    m_doc->m_nUndoSnapshot = m_saved;
    m_doc->m_nUndoSnapshotValue = m_savedValue;
  }
  SnapshotModeGuard(const SnapshotModeGuard&) = delete;
  SnapshotModeGuard& operator=(const SnapshotModeGuard&) = delete;

 private:
  CVrmlDoc* m_doc;
  std::int32_t m_saved;
  std::int32_t m_savedValue;
};

}  // namespace

CUndoState::~CUndoState() {
  delete m_pHeldNode;
  delete m_pNode;
}

void CUndoState::ClearContents() {
  delete m_pHeldNode;
  m_pHeldNode = nullptr;
  delete m_pNode;
  m_pNode = nullptr;
  m_nFileNumber = -1;
  m_nA = m_nB = 0;
  m_nKind = 0;
  m_bInTransform = 0;
  m_bEditCopy = 0;
  m_nPlaceIndex = -1;
  m_IndexList.RemoveAll();
}

CString CUndoState::GetFileName(CVrmlDoc* document, bool allocate) {
  if (allocate) m_nFileNumber = document->m_nSnapshotCounter;
  return document->MakeUndoFileName(allocate ? -1 : m_nFileNumber);
}

void CUndoState::StoreSnapshot(CNode__* node, CVrmlDoc* document, bool editCopy) {
  m_pNode = nullptr;
  if (!node || !document) return;
  CNode__* parent = node->GetParent();
  m_bInTransform = node->IsTransformGroup() || (parent && parent->IsTransformGroup()) ? 1 : 0;
  m_bEditCopy = editCopy ? 1 : 0;
  delete m_pHeldNode;
  m_pHeldNode = nullptr;
  const CString path = GetFileName(document, true);
  node->SetParent(nullptr);
  bool written = false;
  {
    // An edit copy names its node in the snapshot value (plain groups and
    // generic nodes then leave out the children that stay in the scene); a
    // deleted subtree is written whole.
    SnapshotModeGuard mode(document, editCopy ? (node->m_nSerial ? node->m_nSerial : -1) : 0);
    written = document->SaveNodeSubtree(path.GetString(), nullptr, node, 4);
  }
  if (written) {
    delete node;
    return;
  }
  // The copy stays in memory, so that the step still undoes and redoes.
  std::remove(path.GetString());
  m_nFileNumber = -1;
  m_pHeldNode = node;
}

bool CUndoState::LoadSnapshot(CVrmlDoc* document, bool /*reloadIndividually*/) {
  delete m_pNode;
  m_pNode = nullptr;
  if (m_pHeldNode) {
    m_pNode = m_pHeldNode;
    m_pHeldNode = nullptr;
  } else if (m_nFileNumber >= 0 && document) {
    const CString path = GetFileName(document, false);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path.GetString(), error)) {
      CFileException missing(CFileException::fileNotFound, ENOENT, path);
      document->ReportSaveLoadException(path, &missing, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
      return false;
    }
    SnapshotModeGuard mode(document, m_bEditCopy ? 1 : 0);
    m_pNode = document->MergeWorldFile(path.GetString(), 4);
    // The file is read once: the opposite state records a new one.
    m_nFileNumber = -1;
  }
  if (!m_pNode) return false;
  if (m_pNode->m_nNodeKind != kNodeMaterial) m_pNode = m_pNode->ResolveLinkedNode();
  CSceneWalker textures(document, SceneWalkOp::ReloadTextures, 0);
  textures.Walk(m_pNode);
  return true;
}

void CUndoState::SetText(const char* text) {
  m_strText = text ? text : "";
  if (m_bIsBefore && m_pRecord && m_pRecord->m_ppOwner && *m_pRecord->m_ppOwner)
    (*m_pRecord->m_ppOwner)->HistoryRefreshStep(m_pRecord);
}

void CUndoState::TrimText() {
  CString text = m_strText;
  text.TrimLeft();
  SetText(text);
}

CUndoRecord::CUndoRecord(CDocumentPanels** owner, int image, int selectedImage, int stepKind)
    : m_ppOwner(owner), m_nImage(image), m_nSelectedImage(selectedImage), m_nStepKind(stepKind) {
  m_Before.m_bIsBefore = 1;
  m_Before.m_pRecord = this;
  m_After.m_pRecord = this;
}

CUndoList::~CUndoList() {
  while (!IsEmpty()) delete static_cast<CUndoRecord*>(RemoveTail());
}

POSITION CUndoList::AddTailStep(CUndoRecord* step) {
  POSITION pos = AddTail(step);
  if (m_ppOwner && *m_ppOwner) (*m_ppOwner)->HistoryAddStep(step);
  return pos;
}

void CUndoList::DeleteTailStep() {
  if (IsEmpty()) return;
  auto* step = static_cast<CUndoRecord*>(RemoveTail());
  if (m_ppOwner && *m_ppOwner) (*m_ppOwner)->HistoryRemoveStep(step);
  delete step;
}

void CUndoList::DeleteAllSteps() {
  while (!IsEmpty()) DeleteTailStep();
}
