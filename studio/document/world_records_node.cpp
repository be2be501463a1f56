// World-file records of the node base and of the IS bindings it owns.
#include "studio/document/world_archive.h"
#include "studio/scene/node_base.h"

void CIsConnect::Serialize(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  Xfer(ar, m_strNodeField);
  Xfer(ar, m_strProtoField);
  if (version > 114) Xfer(ar, m_nTransformSync);
  // Files before version 111 name, as a text, the node type of the embedded
  // node the record belongs to; the upgrade passes move it there (a save at
  // such a version writes the text empty).
  if (version < 111) {
    if (ar.IsStoring()) {
      XferIgnoredText(ar);
    } else {
      CString owner;
      Xfer(ar, owner);
      if (!owner.IsEmpty()) WorldState(ar).m_PendingIsTargets[this] = owner;
    }
  }
}

void CNode__::Serialize(CArchive& ar) {
  CWorldFileState& st = WorldState(ar);
  const std::int32_t version = ar.IsStoring() ? st.m_nWriteVersionLimit : st.m_nFileVersion;
  const bool snapshot = st.m_nUndoSnapshot != 0;
  const bool storing = ar.IsStoring();

  if (storing) {
    ar << static_cast<int>(m_nNodeKind);
  } else {
    // The class's constructor set the kind already; a record that names
    // another kind would make the kind-based casts see the wrong class.
    std::int32_t kind = 0;
    ar >> kind;
    if (kind != m_nNodeKind) AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
  }
  Xfer(ar, m_strDefName);
  if (version > 73) {
    Xfer(ar, m_nFlags);
    if (!storing) m_nFlags &= ~kNodeFlagWireframe;
  } else {
    std::int32_t hidden = (m_nFlags & kNodeFlagHidden) ? 1 : 0;
    Xfer(ar, hidden);
    if (!storing) SetFlagBits(m_nFlags, kNodeFlagHidden, hidden != 0);
  }
  if (version > 44) XferIgnoredText(ar);
  if (version >= 90 && version <= 103) XferIgnoredInt(ar);
  if (version > 103) Xfer(ar, m_strContainerField);
  if (version > 104) {
    std::int32_t hasIs = m_pIsList ? 1 : 0;
    Xfer(ar, hasIs);
    if (hasIs) SerializeOwnedListRef(ar, m_pIsList, RUNTIME_CLASS(CIsConnect));
  }
  if (version > 108) {
    std::int32_t hasMetadata = m_pMetadata ? 1 : 0;
    Xfer(ar, hasMetadata);
    if (hasMetadata) {
      if (storing) {
        ar.WriteObject(m_pMetadata);
      } else {
        m_pMetadata = ReadMetadataNode(ar, this);
      }
    }
  }
  if (version > 113) {
    std::int32_t hasUse = m_pUseTarget ? 1 : 0;
    Xfer(ar, hasUse);
    if (hasUse) SerializeNodeRef(ar, m_pUseTarget);
  }
  if (snapshot) {
    // Snapshots carry the parent as an identifier (never an address).
    std::int32_t parent = storing ? NodeRefToFile(m_pParent) : 0;
    Xfer(ar, parent);
    if (!storing && parent && st.m_resolveSnapshotId)
      if (CNode__* node = st.m_resolveSnapshotId(parent)) m_pParent = node;
  }
  if (snapshot || version > 115) Xfer(ar, m_nSerial);
  if (version > 119) Xfer(ar, m_nFlags2);
  if (version > 125) {
    CString exportName = GetExportName();
    Xfer(ar, exportName);
    if (!storing) SetExportName(exportName);
  }
}
