// The undo steps of a document: a step (CUndoRecord) holds the state that
// undoes it and the state that redoes it (CUndoState); a state names its
// nodes by serial number and keeps the node copy it needs in a numbered
// snapshot file. The step list mirrors itself in the History window.
#pragma once

#include <cstdint>

#include "platform/mfc/cobarray.h"
#include "platform/mfc/coblist.h"
#include "platform/mfc/cstring.h"

class CDocumentPanels;
class CNode__;
class CUndoRecord;
class CVrmlDoc;

// State kinds: what applying a state does.
enum UndoStateKind : std::int32_t {
  kUndoReplaceNode = 1, kUndoDeleteNode = 2, kUndoRestoreNode = 3, kUndoMaterialValues = 4,
  kUndoRemoveMaterial = 5, kUndoRestoreMaterial = 6, kUndoMeshFirst = 7, kUndoMeshFull = 10,
  kUndoNothing = 11, kUndoEndSkinEditor = 12, kUndoBeginSkinEditor = 13
};

class CUndoState {
 public:
  CUndoState() = default;
  ~CUndoState();
  CUndoState(const CUndoState&) = delete;
  CUndoState& operator=(const CUndoState&) = delete;

  // The state's snapshot file name; with allocate, a new number first.
  CString GetFileName(CVrmlDoc* document, bool allocate);
  // Takes ownership of a node copy and writes it with its subtree into a new
  // snapshot file (an edit copy leaves plain groups' children and generic
  // nodes' node fields out: they stay with the node in the scene). A copy
  // that cannot be written stays held by the state, so that nothing is
  // lost. A null node only clears the state's node.
  void StoreSnapshot(CNode__* node, CVrmlDoc* document, bool editCopy = false);
  // Reads the snapshot back into m_pNode (or takes the held copy); false when
  // there is none or it cannot be read (reported).
  bool LoadSnapshot(CVrmlDoc* document, bool reloadIndividually);
  // Sets the history text; a before state refreshes its step's line.
  void SetText(const char* text);
  // Removes leading blanks from the text, with the same refresh.
  void TrimText();
  // Forgets what an earlier filling left (snapshot, held and restored
  // nodes); the text stays.
  void ClearContents();
  // Whether the state holds a snapshot (a file or a held copy).
  bool HasSnapshot() const { return m_nFileNumber >= 0 || m_pHeldNode; }

  std::int32_t m_nKind = 0;
  // Serial number of the node concerned, or a material's palette position.
  std::int32_t m_nA = 0;
  // The node read back while the state is applied (owned until placed).
  CNode__* m_pNode = nullptr;
  // Serial number of the parent (kind 1: of the place; kind 3: to restore under).
  std::int32_t m_nB = 0;
  CUndoRecord* m_pRecord = nullptr;
  CDWordArray m_IndexList;
  CString m_strText;
  std::int32_t m_nFileNumber = -1;
  std::int32_t m_bIsBefore = 0;
  std::uint8_t m_bInTransform = 0;
  // The node's position among its parent's children when it was taken out,
  // so that it goes back to its place (-1: the end).
  std::int32_t m_nPlaceIndex = -1;
  // A copy whose snapshot file could not be written (owned).
  CNode__* m_pHeldNode = nullptr;
  // Set when the snapshot is an edit copy (written without the children
  // that stay in the scene), so that it is read back the same way.
  std::uint8_t m_bEditCopy = 0;
};

class CUndoRecord : public CObject {
 public:
  CUndoRecord(CDocumentPanels** owner, int image, int selectedImage, int stepKind);
  ~CUndoRecord() override = default;

  CDocumentPanels** m_ppOwner;
  CUndoState m_Before;
  CUndoState m_After;
  void* m_hHistoryItem = nullptr;
  std::int32_t m_nReserved = 0;
  std::int32_t m_nImage;
  std::int32_t m_nSelectedImage;
  std::int32_t m_nStepKind;
};

// The step list: adding or removing a step adds or removes its History line.
class CUndoList : public CObList {
 public:
  explicit CUndoList(CDocumentPanels** owner) : CObList(10), m_ppOwner(owner) {}
  ~CUndoList() override;

  POSITION AddTailStep(CUndoRecord* step);
  // Removes and deletes the tail step.
  void DeleteTailStep();
  // Removes and deletes every step.
  void DeleteAllSteps();
  // Advances the position and returns its step.
  CUndoRecord* GetNextStep(POSITION& pos) { return static_cast<CUndoRecord*>(GetNext(pos)); }
  CUndoRecord* StepAt(POSITION pos) { return pos ? static_cast<CUndoRecord*>(GetAt(pos)) : nullptr; }

 private:
  CDocumentPanels** m_ppOwner;
};
