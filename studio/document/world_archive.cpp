#include "studio/document/world_archive.h"

#include "platform/mfc/framework.h"
#include "studio/scene/node_base.h"

CWorldFileState& WorldState(CArchive& ar) {
  if (auto* state = dynamic_cast<CWorldFileState*>(ar.m_pDocument)) return *state;
  // Without a document the records behave as for a new document; the state is
  // per thread so that independent archives do not see each other's values.
  thread_local CWorldFileState fallback;
  return fallback;
}

WorldReadDepthGuard::WorldReadDepthGuard(CArchive& ar) : m_state(WorldState(ar)) {
  if (++m_state.m_nReadDepth > kMaxWorldReadDepth) {
    --m_state.m_nReadDepth;
    AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
  }
}

std::int32_t NodeRefToFile(const CNode__* ref) {
  if (!ref) return 0;
  if (IsSerialRef(ref)) return RefToSerialValue(ref);
  return ref->m_nSerial;
}

void SerializeNodeRef(CArchive& ar, CNode__*& ref) {
  if (ar.IsStoring()) {
    ar << static_cast<int>(NodeRefToFile(ref));
  } else {
    int serial = 0;
    ar >> serial;
    ref = serial ? SerialToRef(serial) : nullptr;
  }
}

void XferIgnoredInt(CArchive& ar, std::int32_t written) {
  if (ar.IsStoring()) {
    ar << static_cast<int>(written);
  } else {
    int ignored = 0;
    ar >> ignored;
  }
}

void XferIgnoredText(CArchive& ar) {
  CString text;
  Xfer(ar, text);
}

CNode__* ReadMetadataNode(CArchive& ar, CNode__* owner) {
  CNode__* node = ReadOwned<CNode__>(ar);
  if (!node) return nullptr;
  // Grouping nodes and the other scene nodes have their own places in the
  // graph; as metadata they would be destroyed with the wrong owner.
  if (node->m_nNodeKind != kNodeMetadata && node->m_nNodeKind != kNodeGeneric) {
    delete node;
    AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
  }
  node->SetParent(owner);
  return node;
}

void SerializeOwnedList(CArchive& ar, CObList& list, const CRuntimeClass* elementClass) {
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<DWORD_PTR>(list.GetCount()));
    for (POSITION pos = list.GetHeadPosition(); pos;) ar.WriteObject(list.GetNext(pos));
    return;
  }
  WorldReadDepthGuard depth(ar);
  DWORD_PTR count = ar.ReadCount();
  while (count--) {
    // A null element has no place in an owning list; it is dropped.
    if (CObject* element = ar.ReadOwnedObject(elementClass)) list.AddTail(element);
  }
}

void SerializeOwnedListRef(CArchive& ar, CObList*& out, const CRuntimeClass* elementClass) {
  if (ar.IsStoring()) {
    ar.WriteObject(out);
    return;
  }
  UINT schema = 0;
  DWORD tag = 0;
  CRuntimeClass* cls = ar.ReadClass(RUNTIME_CLASS(CObList), &schema, &tag);
  if (!cls) {
    if (tag == 0) return;  // a null reference: no list
    AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  }
  if (cls != RUNTIME_CLASS(CObList)) AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
  auto* list = new CObList(10);
  out = list;
  ar.MapObject(list);
  DWORD_PTR count = ar.ReadCount();
  while (count--)
    if (CObject* element = ar.ReadOwnedObject(elementClass)) list->AddTail(element);
}
