// World-file records of generic nodes, their node-valued fields and the base
// part of every field record, routes and USE reference nodes.
#include "studio/document/world_archive.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/shell/studio_app.h"

// The base part of a field record, after the value part.
void CField::SerializeBase(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  // The name and type are kept texts: read into a text of their own first.
  auto xferText = [&ar](CFieldText& kept) {
    if (ar.IsStoring()) {
      ar << kept.Get();
      return;
    }
    CString text;
    ar >> text;
    kept = text;
  };
  xferText(m_strType);
  Xfer(ar, m_bChanged);
  Xfer(ar, m_nKind);
  xferText(m_strName);
  Xfer(ar, m_nStoredTag);
  if (version > 106) {
    // The access code is four bytes in a record; a code out of range loads
    // as 3.
    std::int32_t access = m_nAccessType;
    Xfer(ar, access);
    if (ar.IsLoading()) m_nAccessType = static_cast<std::int8_t>(access >= 0 && access <= 3 ? access : 3);
  } else if (ar.IsLoading()) {
    m_nAccessType = 3;
  }
}

namespace {

// The node of a node-valued field: older files hold only generic nodes there.
CNode__* ReadFieldNode(CArchive& ar) {
  const CWorldFileState& st = WorldState(ar);
  WorldReadDepthGuard depth(ar);
  const CRuntimeClass* expected = st.m_nFileVersion < 103 ? RUNTIME_CLASS(CGenericNode) : RUNTIME_CLASS(CNode__);
  auto* node = static_cast<CNode__*>(ar.ReadOwnedObject(expected));
  if (node && st.m_pGenericBeingRead) node->SetParent(st.m_pGenericBeingRead);
  return node;
}

}  // namespace

void CNodeField::Serialize(CArchive& ar) {
  const CWorldFileState& st = WorldState(ar);
  if (ar.IsStoring()) {
    const bool present = m_pNode && st.m_nUndoSnapshotValue == 0;
    ar << (present ? 1 : 0);
    if (present) ar.WriteObject(m_pNode);
  } else {
    int present = 0;
    ar >> present;
    if (present == 1) {
      if (m_pNode && !m_bNotOwner) delete m_pNode;
      m_pNode = nullptr;
      m_pNode = ReadFieldNode(ar);
    }
  }
  SerializeBase(ar);
}

void CNodeArrayField::Serialize(CArchive& ar) {
  const CWorldFileState& st = WorldState(ar);
  if (ar.IsStoring()) {
    const bool present = st.m_nUndoSnapshotValue == 0;
    ar << (present ? 1 : 0);
    if (present) {
      ar.WriteCount(static_cast<DWORD_PTR>(m_Nodes.GetSize()));
      for (INT_PTR i = 0; i < m_Nodes.GetSize(); ++i) ar.WriteObject(m_Nodes[i]);
    }
  } else {
    int present = 0;
    ar >> present;
    if (present == 1) {
      DWORD_PTR count = ar.ReadCount();
      // Each node joins the array as soon as it has been read, so that a
      // failure leaves it with its owner; null elements are kept in place.
      while (count--) m_Nodes.Add(ReadFieldNode(ar));
    }
  }
  SerializeBase(ar);
}

namespace {

// Node-valued fields that hold an internal node are not stored.
bool HoldsInternalNode(CField* field) {
  auto internal = [](CObject* object) {
    auto* node = static_cast<CNode__*>(object);
    return node && (node->m_nFlags2 & kNodeFlag2Internal) != 0;
  };
  if (auto* single = DYNAMIC_DOWNCAST(CNodeField, field)) return internal(single->m_pNode);
  if (auto* array = DYNAMIC_DOWNCAST(CNodeArrayField, field)) {
    for (INT_PTR i = 0; i < array->m_Nodes.GetSize(); ++i)
      if (internal(array->m_Nodes[i])) return true;
  }
  return false;
}

}  // namespace

void CGenericNode::Serialize(CArchive& ar) {
  CWorldFileState& st = WorldState(ar);
  const std::int32_t version = RecordVersion(ar);
  Xfer(ar, m_strNodeType);
  CString oldContainerField;
  if (version <= 103) {
    if (ar.IsStoring()) oldContainerField = m_strContainerField;
    Xfer(ar, oldContainerField);
  }
  CString text = GetText();
  Xfer(ar, text);
  if (ar.IsLoading()) SetText(text);
  if (version > 118) Xfer(ar, m_nGenericFlags);
  if (ar.IsStoring()) {
    CObList stored(10);
    for (POSITION pos = m_Fields.GetHeadPosition(); pos;) {
      auto* field = static_cast<CField*>(m_Fields.GetNext(pos));
      if (!HoldsInternalNode(field)) stored.AddTail(field);
    }
    SerializeOwnedList(ar, stored, RUNTIME_CLASS(CField));
  } else {
    CNode__* previous = st.m_pGenericBeingRead;
    st.m_pGenericBeingRead = this;
    try {
      SerializeOwnedList(ar, m_Fields, RUNTIME_CLASS(CField));
    } catch (...) {
      st.m_pGenericBeingRead = previous;
      throw;
    }
    st.m_pGenericBeingRead = previous;
  }
  CNode__::Serialize(ar);
  if (ar.IsLoading() && version <= 103) m_strContainerField = oldContainerField;
  // An external PROTO's declaration is loaded on the next idle call.
  if (ar.IsLoading() && m_strNodeType == "ExternProtoDeclare")
    if (CStudioApp* app = CStudioApp::Get()) app->QueueProtoResolve(this);
}

void CRoute::Serialize(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  Xfer(ar, m_strFromField);
  Xfer(ar, m_strToField);
  SerializeNodeRef(ar, m_pFromNode);
  SerializeNodeRef(ar, m_pToNode);
  if (version > 126) {
    Xfer(ar, m_strFromNodeName);
    Xfer(ar, m_strToNodeName);
  }
  CNode__::Serialize(ar);
}

void CRef::Serialize(CArchive& ar) {
  SerializeNodeRef(ar, m_pTarget);
  CNode__::Serialize(ar);
}
