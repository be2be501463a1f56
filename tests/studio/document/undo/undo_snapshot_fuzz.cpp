// Feeds arbitrary bytes to the undo snapshot reader as a snapshot file of
// a deleted subtree, then applies the state that puts it back: reading,
// reference resolution and placing. Any outcome but a crash, a leak or an
// escaped exception is acceptable; a bad file is reported and changes
// nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/mfc/msgbox.h"
#include "studio/document/undo_records.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    AfxSetMessageBoxHandler([](LPCTSTR, UINT, UINT) { return IDOK; });
    return true;
  }();
  (void)quiet;
  CVrmlDoc doc;
  doc.BuildDefaultScene();
  CGroup* holder = new CGroup;
  CGroup* carrier = new CGroup;
  carrier->m_nSubtype = kGroupTransform;
  carrier->AddChild(holder);
  carrier->m_pLinkedNode = holder;
  doc.GetGroundGroup()->AddChild(carrier);
  doc.RenumberScene();
  const std::int32_t holderSerial = holder->m_nSerial;
  CUndoState state;
  const CString path = state.GetFileName(&doc, true);
  if (FILE* file = std::fopen(path.GetString(), "wb")) {
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  state.m_nKind = kUndoRestoreNode;
  state.m_nB = doc.GetGroundGroup()->m_nSerial;
  doc.ApplyUndoState(&state);
  // Every other way of reading: an edit copy of the same bytes.
  CUndoState edit;
  edit.m_nFileNumber = state.m_nFileNumber >= 0 ? state.m_nFileNumber : 0;
  edit.m_bEditCopy = 1;
  edit.m_nKind = kUndoReplaceNode;
  edit.m_nA = holderSerial;
  edit.m_nB = doc.GetGroundGroup()->m_nSerial;
  doc.ApplyUndoState(&edit);
  std::remove(path.GetString());
  return 0;
}
