/*
 * Moves node references, palette materials and owned object lists between a world archive and
 * memory, guided by the state that WorldState finds for the archive. References become plain
 * numbers when stored and come back as tagged numbers for a later resolving step, except palette
 * materials, which outside an undo snapshot are looked up at once. The list and metadata readers
 * hand over ownership of what they read and raise archive exceptions on a wrong class.
 */
#include "studio/document/world_archive.h"

#include "platform/mfc/framework.h"
#include "studio/document/vrml_doc_data.h"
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
    // A constructor that throws gets no destructor call, so the count is taken back by hand. The
    // limit is 3 * 1000 + 64 = 3064, so level 3065 raises the exception.
    --m_state.m_nReadDepth;
    AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
  }
}

std::int32_t NodeRefToFile(const CNode__* ref) {
  if (!ref) return 0;
  // This test must come before the serial number is read, because a tagged value is no address and
  // cannot be dereferenced.
  if (IsSerialRef(ref)) return RefToSerialValue(ref);
  return ref->m_nSerial;
}

std::int32_t PalettePositionForFile(CArchive& ar, const CObject* material) {
  if (!material) return -1;
  const CWorldFileState& st = WorldState(ar);
  // When the map is present its answer is final: a material missing from it gives -1 without a
  // search in the document.
  if (st.m_pPalettePositions) {
    auto found = st.m_pPalettePositions->find(material);
    return found == st.m_pPalettePositions->end() ? -1 : found->second;
  }
  auto* doc = dynamic_cast<const CVrmlDocData*>(&st);
  auto* node = dynamic_cast<const CNode__*>(material);
  return doc && node ? doc->GetMaterialIndex(node) : -1;
}

CObject* PaletteEntryFromFile(CArchive& ar, std::int32_t position) {
  if (position < 0) return nullptr;
  const CWorldFileState& st = WorldState(ar);
  // The first source present decides: the position table, then the merge list, then the document's
  // palette. A position beyond the chosen source gives null and does not fall through to the next.
  if (st.m_pPaletteAt && st.m_pMergeMaterials) {
    if (static_cast<std::size_t>(position) < st.m_pPaletteAt->size()) return (*st.m_pPaletteAt)[position];
  } else if (st.m_pMergeMaterials) {
    if (POSITION pos = st.m_pMergeMaterials->FindIndex(position)) return st.m_pMergeMaterials->GetAt(pos);
  } else if (auto* doc = dynamic_cast<const CVrmlDocData*>(&st)) {
    if (doc->IsMaterialPosition(position)) return doc->GetMaterialAt(position);
  }
  return nullptr;
}

void SerializeNodeRef(CArchive& ar, CNode__*& ref) {
  if (ar.IsStoring()) {
    std::int32_t value = NodeRefToFile(ref);
    if (ref && !IsSerialRef(ref) && ref->m_nNodeKind == kNodeMaterial) {
      const std::int32_t position = PalettePositionForFile(ar, ref);
      // Negative values keep palette entries apart from serial numbers: position 0 is stored as -1
      // and position 4 as -5. A material outside the palette keeps its serial number.
      if (position >= 0) value = PaletteEntryToRefValue(position);
    }
    ar << static_cast<int>(value);
  } else {
    int value = 0;
    ar >> value;
    if (value < 0 && !WorldState(ar).m_nUndoSnapshot) {
      ref = dynamic_cast<CNode__*>(PaletteEntryFromFile(ar, RefValueToPaletteEntry(value)));
      if (ref && ref->m_nNodeKind != kNodeMaterial) ref = nullptr;
    } else {
      ref = value ? SerialToRef(value) : nullptr;
    }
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
  // Only loading is guarded, since the depth there is set by the file. Dropped null elements can
  // leave the list shorter than the stored count.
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
  // Loading gives each object the next index, as storing did; without this entry, later back
  // references in the archive would point to the wrong objects.
  ar.MapObject(list);
  DWORD_PTR count = ar.ReadCount();
  while (count--)
    if (CObject* element = ar.ReadOwnedObject(elementClass)) list->AddTail(element);
}
