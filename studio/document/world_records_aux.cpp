// World-file records of the text-wizard settings, the auxiliary records that
// older files hold (integer arrays, field descriptions, deformations, the
// mesh editor's index map) and the node-list record.
//
// Fields that a record reads only from files above a version but always
// writes (text-wizard fields 20-22 and others) make a save at a write limit
// below their gate unreadable; the studio writes only at its full limit and
// at the older product's limit 26, both of which read back.
#include <algorithm>
#include <vector>

#include "studio/document/world_archive.h"
#include "studio/scene/aux_records.h"
#include "studio/scene/group.h"
#include "studio/scene/node_ptr_list.h"
#include "studio/scene/text_wizard.h"

namespace {

// A count that a file gives for values that follow it.
std::int32_t CheckedAuxCount(CArchive& ar, std::int32_t count) {
  if (count < 0) AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
  return count;
}

// Stores count words, or reads them into a new array of exactly that size;
// the values arrive before the array is made, so that a huge count in a short
// file ends in the archive's end-of-file error without a huge allocation.
void XferWords(CArchive& ar, std::int32_t*& values, std::int32_t count) {
  if (ar.IsStoring()) {
    for (std::int32_t i = 0; i < count; ++i) ar << static_cast<int>(values[i]);
    return;
  }
  std::vector<std::int32_t> read;
  read.reserve(static_cast<size_t>(std::min<std::int32_t>(count, 4096)));
  for (std::int32_t i = 0; i < count; ++i) {
    int v = 0;
    ar >> v;
    read.push_back(v);
  }
  delete[] values;
  values = nullptr;
  if (count > 0) {
    values = new std::int32_t[read.size()];
    std::copy(read.begin(), read.end(), values);
  }
}

// The font record as it lies in memory on the platforms the files come from:
// five int32, eight bytes and the 32-byte face name, 60 bytes in all.
void XferFont(CArchive& ar, LOGFONTA& font) {
  Xfer(ar, font.lfHeight);
  Xfer(ar, font.lfWidth);
  Xfer(ar, font.lfEscapement);
  Xfer(ar, font.lfOrientation);
  Xfer(ar, font.lfWeight);
  for (BYTE* b : {&font.lfItalic, &font.lfUnderline, &font.lfStrikeOut, &font.lfCharSet, &font.lfOutPrecision,
                  &font.lfClipPrecision, &font.lfQuality, &font.lfPitchAndFamily})
    Xfer(ar, *b);
  for (char& c : font.lfFaceName) Xfer(ar, c);
  // A face name that fills all 32 bytes has no terminator in the file.
  if (ar.IsLoading()) font.lfFaceName[LF_FACESIZE - 1] = '\0';
}

}  // namespace

void CTextWizardData::Serialize(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  const bool storing = ar.IsStoring();
  // The material index is stored twice; the second one counts.
  Xfer(ar, m_materialIndex);
  Xfer(ar, m_materialIndex);
  Xfer(ar, m_depth);
  Xfer(ar, m_precision);
  Xfer(ar, m_makeFillet);
  Xfer(ar, m_filletShape);
  Xfer(ar, m_filletSide);
  Xfer(ar, m_filletSize);
  Xfer(ar, m_justification);
  Xfer(ar, m_lettersAsFaceSets);
  Xfer(ar, m_text);
  Xfer(ar, m_characterDance);
  Xfer(ar, m_staggerDelay);
  Xfer(ar, m_characterDanceType);
  Xfer(ar, m_startMode);
  Xfer(ar, m_characterDancePeriod);
  Xfer(ar, m_horizontalGap);
  Xfer(ar, m_verticalGap);
  XferDoubles(ar, m_scale, 3);
  if (storing || version > 25) {
    Xfer(ar, m_wholeTextDance);
    Xfer(ar, m_wholeTextDanceType);
    Xfer(ar, m_wholeTextDancePeriod);
  }
  if (version > 47) {
    Xfer(ar, m_frontFaces);
    Xfer(ar, m_sideFaces);
    Xfer(ar, m_backFaces);
  }
  XferFont(ar, m_font);
  m_appearance.Serialize(ar);
  if (!storing) m_appearance.SetParent(this);
  CNode__::Serialize(ar);
}

void CBinaryArray::Serialize(CArchive& ar) {
  Xfer(ar, m_nCount);
  if (ar.IsLoading()) CheckedAuxCount(ar, m_nCount);
  if (ar.IsStoring() && !m_pValues) m_nCount = 0;
  XferWords(ar, m_pValues, m_nCount);
}

void CFieldData::Serialize(CArchive& ar) {
  for (CString& text : m_strTexts) Xfer(ar, text);
  Xfer(ar, m_nValue);
}

void CDeformationData::Serialize(CArchive& ar) {
  XferInts(ar, m_Integers, 2);
  XferDoubles(ar, m_Values, 5);
  if (ar.IsStoring()) {
    // A snapshot writes the number the snapshot walk left in the field.
    const bool snapshot = WorldState(ar).m_nUndoSnapshot != 0;
    std::int32_t node = -1;
    if (m_pNode) node = snapshot ? NodeRefToFile(m_pNode) : m_pNode->m_nSerial;
    ar << static_cast<int>(node);
  } else {
    // Kept as it is: the record is dropped right after reading.
    int node = 0;
    ar >> node;
    m_nStoredNode = node;
    m_pNode = nullptr;
  }
}

void CSubMapData::Serialize(CArchive& ar) {
  // Files written during a mesh edit hold the record, others do not; the
  // question is answered once per archive so that one file reads one way.
  CWorldFileState& st = WorldState(ar);
  if (st.m_pMeshEditArchive != &ar) {
    st.m_pMeshEditArchive = &ar;
    st.m_bMeshEditInArchive = IsMeshEditInProgress();
  }
  if (!st.m_bMeshEditInArchive) return;
  std::int32_t count = m_pEntries ? m_nCount : 0;
  Xfer(ar, count);
  Xfer(ar, m_nValue);
  if (ar.IsLoading()) CheckedAuxCount(ar, count);
  XferWords(ar, m_pEntries, count);
  m_nCount = count;
}

void CNodePtrList::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // View-dependent layers and internal Transforms are the studio's own.
    auto kept = [](CNode__* node) {
      if (!node) return false;
      CNode__* resolved = node->ResolveLinkedNode();
      if (CGroup* group = resolved ? resolved->AsGroup() : nullptr; group && group->m_nOwningView) return false;
      return !(node->IsTransformGroup() && (node->m_nFlags2 & kNodeFlag2Internal));
    };
    CObList nodes(10);
    for (POSITION pos = GetHeadPosition(); pos;) {
      auto* node = static_cast<CNode__*>(GetNext(pos));
      if (kept(node)) nodes.AddTail(node);
    }
    SerializeOwnedList(ar, nodes, RUNTIME_CLASS(CNode__));
    return;
  }
  SerializeOwnedList(ar, *this, RUNTIME_CLASS(CNode__));
}
