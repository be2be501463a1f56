// Animation keys that follow a swept or sculptured surface's spine: the
// per-vertebra key entries kept in step when a vertebra is removed or
// inserted, and the trims that drop key data the animated geometry cannot
// use.
#include "studio/scene/cross_section.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/node_base.h"
#include "studio/scene/sensors_animation.h"

namespace {

// 0 stands for no node or no geometry, and matches none of the kinds tested below.
int AnimatedGeometryKind(CNode__* node) {
  CNode__* geometry = node ? node->GetShapeGeometry() : nullptr;
  return geometry ? geometry->m_nNodeKind : 0;
}

bool IsExtrusionFamilyKind(int kind) { return kind == kNodeExtrusion || kind == kNodeSweep || kind == kNodeSculpture; }

CObject* ElementAt(CObList* list, int index) {
  POSITION at = list->FindIndex(index);
  return at ? list->GetAt(at) : nullptr;
}

// An index at or past the end appends, so FindIndex is asked only for an entry within the list's
// length.
void InsertAt(CObList* list, int index, CObject* item) {
  if (index >= static_cast<int>(list->GetCount())) {
    list->AddTail(item);
    return;
  }
  list->InsertBefore(list->FindIndex(index), item);
}

// The list owns its entries: the object is deleted first, then its slot, and an index without an
// entry changes nothing.
void RemoveAt(CObList* list, int index) {
  POSITION at = list->FindIndex(index);
  if (!at) return;
  delete list->GetAt(at);
  list->RemoveAt(at);
}

}  // namespace

// Goes through each key of the track and changes its vertebra list, then its list of cross
// sections, so that both keep the same order as the spine. Without append the new entry goes
// before index, with it after index. Keys that hold no vertebra entries are left alone.
void CNodeKeyData::UpdateVertebraKeys(int index, bool remove, bool append) {
  const bool sections = IsExtrusionFamilyKind(AnimatedGeometryKind(m_pNode));
  for (POSITION pos = m_Keys.GetHeadPosition(); pos;) {
    auto* key = static_cast<CKeyData*>(m_Keys.GetNext(pos));
    CObList* vertebrae = key ? key->m_pVertebraKeys : nullptr;
    if (!vertebrae || vertebrae->IsEmpty()) continue;
    CObList* keySections = key->m_pVertebraCrossSections;
    const int n = static_cast<int>(vertebrae->GetCount());
    if (remove) {
      // Checked for each key, since keys may hold lists of different lengths.
      if (index < 0 || index >= n) continue;
      RemoveAt(vertebrae, index);
      if (keySections && index < static_cast<int>(keySections->GetCount())) RemoveAt(keySections, index);
      continue;
    }
    // The new entry's place, its two neighbours a and b, and whether it is
    // extrapolated (2a - b) or their midpoint.
    int place, a, b;
    // Take entries at x = 0, 1 and 3. Inserting at 0 gives 2*0 - 1 = -1 in front; appending after
    // 2 gives 2*3 - 1 = 5 at the end; inserting at 1, or appending after 0, gives 0.5 between the
    // first two. With a single entry a and b are the same, so the new entry repeats its position.
    bool extrapolate;
    if (index < 1 && !append) {
      place = 0, a = 0, b = n > 1 ? 1 : 0, extrapolate = true;
    } else if (append && index >= n - 1) {
      place = n, a = n - 1, b = n > 1 ? n - 2 : n - 1, extrapolate = true;
    } else if (!append) {
      if (index > n) index = n;
      place = index, a = index - 1, b = index < n ? index : index - 1, extrapolate = false;
    } else {
      place = index + 1, a = index, b = index + 1, extrapolate = false;
    }
    auto* first = static_cast<CKeyData*>(ElementAt(vertebrae, a));
    auto* second = static_cast<CKeyData*>(ElementAt(vertebrae, b));
    if (!first || !second) continue;
    // Only the translation is blended; whatever else the copy carries comes from neighbour a.
    auto* made = new CKeyData(first, false);
    for (int k = 0; k < 3; ++k)
      made->m_Translation[k] = extrapolate ? 2 * first->m_Translation[k] - second->m_Translation[k]
                                           : (first->m_Translation[k] + second->m_Translation[k]) / 2;
    InsertAt(vertebrae, place, made);
    if (!sections || !keySections || keySections->IsEmpty()) continue;
    auto* sa = static_cast<C2DData*>(ElementAt(keySections, a));
    auto* sb = static_cast<C2DData*>(ElementAt(keySections, b));
    auto* model = static_cast<C2DData*>(keySections->GetHead());
    if (!model) continue;
    // The copy of the head section supplies the point count and is a fallback: when a neighbour is
    // missing or has another count, the head's outline goes in unblended.
    auto* section = new C2DData(*model);
    const int count = section->m_pointCount;
    if (sa && sb && sa->m_pointCount == count && sb->m_pointCount == count && section->m_points) {
      for (int i = 0; i < 2 * count; ++i)
        section->m_points[i] = extrapolate ? 2 * sa->m_points[i] - sb->m_points[i]
                                           : (sa->m_points[i] + sb->m_points[i]) / 2;
      section->SetCrossSection(nullptr);
    }
    // A section list shorter than the vertebra list gets the new section at its end.
    InsertAt(keySections, place < static_cast<int>(keySections->GetCount()) ? place : keySections->GetCount(),
             section);
  }
}

void CTProc::TrimKeyDataByKind() {
  for (POSITION pos = m_NodeKeys.GetHeadPosition(); pos;) {
    auto* track = static_cast<CNodeKeyData*>(m_NodeKeys.GetNext(pos));
    if (!track) continue;
    const int kind = AnimatedGeometryKind(track->m_pNode);
    // A sweep keeps vertebra keys and cross sections, a sculpture vertebra keys and vertebra
    // sections, an extrusion only cross sections. Other kinds, and tracks without a node, lose all
    // three.
    if (kind != kNodeSweep && kind != kNodeSculpture) track->ClearVertebraKeys();
    if (kind != kNodeSweep && kind != kNodeExtrusion) track->ClearCrossSections();
    if (kind != kNodeSculpture) track->ClearVertebraCrossSections();
  }
}

void CTProc::TrimKeyDataByChannels() {
  for (POSITION pos = m_NodeKeys.GetHeadPosition(); pos;) {
    auto* track = static_cast<CNodeKeyData*>(m_NodeKeys.GetNext(pos));
    if (!track) continue;
    // The low three bits stand for the vertebra keys, bit 8 for both sorts of section: a mask of 2
    // keeps the keys and drops the sections, a mask of 8 does the reverse.
    const int mask = track->GetShapeChangeMask();
    if (!(mask & 7)) track->ClearVertebraKeys();
    if (!(mask & 8)) {
      track->ClearVertebraCrossSections();
      track->ClearCrossSections();
    }
  }
}
