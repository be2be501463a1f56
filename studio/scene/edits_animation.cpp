// Edits of the animation node: its settings, behaviour entries, animated
// nodes and keys. All animated nodes of one animation keep the same number of
// keys with the same fractions, so key insertion, deletion and retiming act on
// every per-node record at once. Keys are records, not nodes: their setters
// only report a change, and the animation's callers notify.
#include <cmath>

#include "studio/scene/edit_tolerance.h"
#include "studio/scene/group.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"

namespace {

// Returns 1 or 0 and stores the value either way. Integer settings need no tolerance, unlike the
// doubles compared through GetEditTolerance.
int ExactChange(std::int32_t& member, int value) {
  int changed = member != value;
  member = value;
  return changed;
}

CNodeKeyData* RecordAt(CObList& list, int index) { return static_cast<CNodeKeyData*>(ObListGetAt(list, index)); }

// The mean transform of two keys, with the rotation axis normalised.
void SetMeanTransform(const CKeyData* a, const CKeyData* b, CKeyData* out) {
  // Rotations hold an axis in the first three values and the angle in the fourth. All four are
  // averaged, but only the axis is normalised, so angles 0.2 and 0.6 give 0.4. Local buffers keep
  // both source keys untouched.
  double translation[3], rotation[4], scale[3];
  LerpVectors(3, 0.5, a->m_Translation, b->m_Translation, translation);
  LerpVectors(4, 0.5, a->m_Rotation, b->m_Rotation, rotation);
  LerpVectors(3, 0.5, a->m_Scale, b->m_Scale, scale);
  NormalizeVector(3, rotation);
  out->SetTransform(translation, rotation, scale);
}

}  // namespace

// The vertebra sections and the cross-section of a key inserted between a and
// b (with the extrusion family's edits of keys).
void BuildMeanKeySections(const CKeyData* a, const CKeyData* b, CKeyData* out);

// ---- CKeyData ----

int CKeyData::SetFraction(double value) {
  // The value is stored even when the difference is within the tolerance; only the returned flag
  // ignores small steps. The comparison must come before the assignment, or it would always see
  // zero.
  int changed = std::fabs(m_dTime - value) > GetEditTolerance();
  m_dTime = value;
  return changed;
}

// A null argument leaves that part of the transform as it was. The measured changes of the given
// parts are added up and tested once, so several small changes can together count as an edit.
int CKeyData::SetTransform(const double* translation, const double* rotation, const double* scale) {
  double change = 0;
  if (translation) change += CopyVectorMeasured(3, translation, m_Translation);
  if (rotation) change += CopyVectorMeasured(4, rotation, m_Rotation);
  if (scale) {
    // The scale is adjusted in a copy because the caller's array is const; the adjusted values are
    // the ones measured and stored.
    double positive[3] = {scale[0], scale[1], scale[2]};
    AbsWithFloor(3, positive, 1e-4);
    change += CopyVectorMeasured(3, positive, m_Scale);
  }
  return change > GetEditTolerance();
}

int CKeyData::CopyTransform(const CKeyData* key) {
  if (!key) return 0;
  return SetTransform(key->m_Translation, key->m_Rotation, key->m_Scale);
}

// The search starts at the node itself and climbs through its parents, so the nearest transform or
// vertebra group wins. Groups of other subtypes are passed over, and null means that none was
// found up to the root.
CGroup* FindKeyTransformGroup(CNode__* node) {
  for (CNode__* n = node; n; n = n->GetParent()) {
    CGroup* group = n->AsGroup();
    if (group && (group->m_nSubtype == kGroupTransform || group->m_nSubtype == kGroupVertebra)) return group;
  }
  return nullptr;
}

// Without a matching group the key keeps its present transform and 0 is returned.
int CKeyData::SetFromNode(CNode__* node) {
  CGroup* group = FindKeyTransformGroup(node);
  return group ? SetTransform(group->m_Translation, group->m_Rotation, group->m_Scale) : 0;
}

int CKeyData::SetFirstCurveParameter(double value) {
  int changed = std::fabs(m_KeyValues[0] - value) >= GetEditTolerance();
  m_KeyValues[0] = value;
  return changed;
}

int CKeyData::SetSecondCurveParameter(double value) {
  int changed = std::fabs(m_KeyValues[1] - value) >= GetEditTolerance();
  m_KeyValues[1] = value;
  return changed;
}

// The nine curve vectors follow the two curve parameters, three doubles each.
int CKeyData::SetCurveVector(int column, const double* vector, int row) {
  // The row is clamped, while a bad column or a null vector is refused with 0.
  if (row < 0) row = 0;
  if (row > 2) row = 2;
  if (column < 0 || column > 2 || !vector) return 0;
  // Values 0 and 1 are the curve parameters, so the vectors start at 2. Column 1 of row 2 gives 2
  // + 3 * (1 + 6) = 23 and fills values 23 to 25; the last vector ends at 28.
  double* target = m_KeyValues + 2 + 3 * (column + 3 * row);
  return CopyVectorMeasured(3, vector, target) > GetEditTolerance();
}

// ---- CNodeKeyData ----

int CNodeKeyData::SetChannelBits(int mask, bool on) {
  if (on) {
    int changed = (m_nChannels & mask) == 0;
    m_nChannels |= mask;
    return changed;
  }
  // Switching off returns the bits that were really cleared, not just 0 or 1: mask 6 on channels 3
  // returns 2 and leaves 1.
  int wasSet = m_nChannels & mask;
  m_nChannels &= ~mask;
  return wasSet;
}

// Spreads the keys evenly from 0 to 1, each with the node's current transform; five keys get 0,
// 0.25, 0.5, 0.75 and 1. The minimum of two also keeps the divisor keyCount - 1 from being zero.
// Keys are appended, so the record should be empty beforehand.
void CNodeKeyData::InitKeys(CNode__* node, int keyCount) {
  if (keyCount < 2) keyCount = 2;
  for (int i = 0; i < keyCount; ++i) {
    auto* key = new CKeyData;
    key->m_dTime = static_cast<double>(i) / (keyCount - 1);
    key->SetFromNode(node);
    m_Keys.AddTail(key);
  }
}

// ---- CTProc settings ----

int CTProc::SetLoop(int loop) {
  int changed = ExactChange(m_bLoop, loop);
  SetModified(changed);
  return changed;
}

int CTProc::SetAutoStart(int autoStart) {
  int changed = ExactChange(m_bAutoStart, autoStart);
  SetModified(changed);
  return changed;
}

int CTProc::SetCycleInterval(double seconds) {
  // The parameter is the method's own copy, so the adjusted length is what gets both compared and
  // stored.
  AbsWithFloor(1, &seconds, 1e-4);
  int changed = std::fabs(m_dDuration - seconds) > GetEditTolerance();
  m_dDuration = seconds;
  SetModified(changed);
  return changed;
}

int CTProc::SetGesture(int gesture) {
  // An out-of-range gesture falls back to 0 instead of the nearest limit: 9 becomes 0, not 8.
  if (gesture < 0 || gesture > 8) gesture = 0;
  int changed = ExactChange(m_nGesture, gesture);
  SetModified(changed);
  return changed;
}

int CTProc::SetWalkTrigger(int walkTrigger) {
  int changed = ExactChange(m_bWalkTrigger, walkTrigger);
  SetModified(changed);
  return changed;
}

int CTProc::SetCountOption(int count) {
  // Clamped before the comparison, so asking for 0 when 1 is stored reports no change.
  if (count < 1) count = 1;
  if (count > 10000) count = 10000;
  int changed = ExactChange(m_nCycles, count);
  SetModified(changed);
  return changed;
}

// ---- CTProc behaviour entries ----

CTrigger* CTProc::AddTrigger(CNode__* target, int action, int event) {
  // The list owns the entry; the returned pointer is valid until PurgeDeadTriggers or
  // DeleteTrigger deletes it.
  auto* trigger = new CTrigger;
  trigger->m_pTarget = target;
  trigger->m_nAction = action;
  trigger->m_nEvent = event;
  m_Triggers.AddTail(trigger);
  SetModified(0);
  return trigger;
}

void CTProc::PurgeDeadTriggers() {
  for (POSITION pos = m_Triggers.GetHeadPosition(); pos;) {
    // GetNext moves pos on before the entry is removed, so the walk goes on from a position that
    // is still in the list. Entries with a null target are deleted.
    POSITION here = pos;
    auto* trigger = static_cast<CTrigger*>(m_Triggers.GetNext(pos));
    if (trigger && trigger->m_pTarget) continue;
    m_Triggers.RemoveAt(here);
    delete trigger;
  }
}

int CTProc::SetTriggerAction(int index, int action) {
  // Purging first means that the index counts only entries that still have a target: if entry 0
  // has lost its target, index 0 reaches the former entry 1.
  PurgeDeadTriggers();
  auto* trigger = static_cast<CTrigger*>(ObListGetAt(m_Triggers, index));
  return trigger ? ExactChange(trigger->m_nAction, action) : 0;
}

int CTProc::SetTriggerEvent(int index, int event) {
  PurgeDeadTriggers();
  auto* trigger = static_cast<CTrigger*>(ObListGetAt(m_Triggers, index));
  return trigger ? ExactChange(trigger->m_nEvent, event) : 0;
}

int CTProc::DeleteTrigger(int index) {
  SetModified(0);
  if (index < 0 || index >= m_Triggers.GetCount()) return 0;
  POSITION pos = m_Triggers.FindIndex(index);
  delete m_Triggers.GetAt(pos);
  m_Triggers.RemoveAt(pos);
  return 1;
}

// ---- CTProc animated nodes ----

int CTProc::GetAnimatedNodeCount() { return static_cast<int>(m_NodeKeys.GetCount()); }

// The first record speaks for all, since every animated node keeps the same number of keys.
// Without a record the count is 0.
int CTProc::GetKeyCount() {
  CNodeKeyData* first = RecordAt(m_NodeKeys, 0);
  return first ? static_cast<int>(first->m_Keys.GetCount()) : 0;
}

// A further animated node takes the keys of the first one (times and curve
// values, not the first node's spine or sections, which belong to its own
// geometry) with its own transform in every key.
CNodeKeyData* CTProc::AddAnimatedNode(CNode__* node, bool withoutKeys, int keyCount) {
  // Once a first record exists, withoutKeys and keyCount have no effect, because the new record
  // must match the existing keys. They matter only for the first animated node.
  CNodeKeyData* record;
  if (CNodeKeyData* first = RecordAt(m_NodeKeys, 0)) {
    record = new CNodeKeyData(first, true);
    for (POSITION pos = record->m_Keys.GetHeadPosition(); pos;)
      static_cast<CKeyData*>(record->m_Keys.GetNext(pos))->SetFromNode(node);
  } else {
    record = new CNodeKeyData;
    if (!withoutKeys) record->InitKeys(node, keyCount);
  }
  record->m_pNode = node;
  m_NodeKeys.AddTail(record);
  SetModified(1);
  return record;
}

// Only the node pointer is exchanged; the keys keep the transforms recorded for the previous node.
void CTProc::SetAnimatedNodeAt(CNode__* node, int index) {
  CNodeKeyData* record = RecordAt(m_NodeKeys, index);
  if (!record || record->m_pNode == node) return;
  record->m_pNode = node;
  SetModified(1);
}

int CTProc::DeleteAnimatedNode(int index) {
  if (index < 0 || index >= m_NodeKeys.GetCount()) return 0;
  SetModified(0);
  POSITION pos = m_NodeKeys.FindIndex(index);
  delete m_NodeKeys.GetAt(pos);
  m_NodeKeys.RemoveAt(pos);
  return 1;
}

// ---- CTProc keys ----

double CTProc::GetKeyFraction(int index) {
  // Record 0 stands for all records; a missing key reads as 0.5.
  CKeyData* key = GetKey(0, index);
  return key ? key->m_dTime : 0.5;
}

// Retimes the key in every record to keep the fractions equal. The result counts the records whose
// key changed, so three animated nodes can return 3.
int CTProc::SetKeyFraction(double fraction, int index) {
  ClampUnit(fraction);
  int count = 0;
  for (POSITION pos = m_NodeKeys.GetHeadPosition(); pos;) {
    auto* record = static_cast<CNodeKeyData*>(m_NodeKeys.GetNext(pos));
    if (auto* key = static_cast<CKeyData*>(ObListGetAt(record->m_Keys, index))) count += key->SetFraction(fraction);
  }
  SetModified(count);
  return count;
}

int CTProc::InsertKeyAfter(int index) {
  if (index < 0) index = 0;
  SetModified(0);
  int inserted = 0;
  for (POSITION pos = m_NodeKeys.GetHeadPosition(); pos;) {
    auto* record = static_cast<CNodeKeyData*>(m_NodeKeys.GetNext(pos));
    int count = static_cast<int>(record->m_Keys.GetCount());
    if (count == 0) continue;  // a record without keys gets nothing
    if (index > count - 1) index = count - 1;
    if (index + 1 >= count) continue;  // the last key has no successor
    POSITION posA = record->m_Keys.FindIndex(index);
    // GetNext returns key a and moves posB on to key b, while posA stays behind as the place to
    // insert after.
    POSITION posB = posA;
    auto* a = static_cast<CKeyData*>(record->m_Keys.GetNext(posB));
    auto* b = static_cast<CKeyData*>(record->m_Keys.GetAt(posB));
    auto* key = new CKeyData;
    SetMeanTransform(a, b, key);
    key->m_dTime = (a->m_dTime + b->m_dTime) * 0.5;
    if (a->m_pVertebraKeys && b->m_pVertebraKeys && !a->m_pVertebraKeys->IsEmpty() &&
        !b->m_pVertebraKeys->IsEmpty()) {
      key->m_pVertebraKeys = new CObList(10);
      POSITION pa = a->m_pVertebraKeys->GetHeadPosition();
      POSITION pb = b->m_pVertebraKeys->GetHeadPosition();
      // Vertebrae are paired by position and the shorter list sets the count, so lists of 4 and 6
      // give 4 means.
      while (pa && pb) {
        auto* va = static_cast<CKeyData*>(a->m_pVertebraKeys->GetNext(pa));
        auto* vb = static_cast<CKeyData*>(b->m_pVertebraKeys->GetNext(pb));
        auto* vertebra = new CKeyData;
        SetMeanTransform(va, vb, vertebra);
        key->m_pVertebraKeys->AddTail(vertebra);
      }
    }
    BuildMeanKeySections(a, b, key);
    record->m_Keys.InsertAfter(posA, key);
    ++inserted;
  }
  return inserted;
}

// Removes the key from every record that has it, so the records stay in step. Unlike
// InsertKeyAfter it returns 1 for any number of records, or 0 when no record had the key.
int CTProc::DeleteKey(int index) {
  SetModified(0);
  int removed = 0;
  for (POSITION pos = m_NodeKeys.GetHeadPosition(); pos;) {
    auto* record = static_cast<CNodeKeyData*>(m_NodeKeys.GetNext(pos));
    if (index < 0 || index >= record->m_Keys.GetCount()) continue;
    POSITION keyPos = record->m_Keys.FindIndex(index);
    delete record->m_Keys.GetAt(keyPos);
    record->m_Keys.RemoveAt(keyPos);
    removed = 1;
  }
  return removed;
}

// The sum counts each changed parameter separately, up to two per record. Nothing is notified
// here; the caller acts on the result.
int CTProc::SetKeyCurveParameters(int index, double first, double second) {
  ClampUnit(first);
  ClampUnit(second);
  int sum = 0;
  for (POSITION pos = m_NodeKeys.GetHeadPosition(); pos;) {
    auto* record = static_cast<CNodeKeyData*>(m_NodeKeys.GetNext(pos));
    if (auto* key = static_cast<CKeyData*>(ObListGetAt(record->m_Keys, index))) {
      sum += key->SetFirstCurveParameter(first);
      sum += key->SetSecondCurveParameter(second);
    }
  }
  return sum;
}

// Later records overwrite the values of earlier ones, so the last record holding the key decides
// them; both stay 0 if none does. The returned key is the last record's own, or null if that
// record lacks it.
CKeyData* CTProc::GetKeyCurveParameters(int index, double& first, double& second) {
  first = 0;
  second = 0;
  CKeyData* last = nullptr;
  for (POSITION pos = m_NodeKeys.GetHeadPosition(); pos;) {
    auto* record = static_cast<CNodeKeyData*>(m_NodeKeys.GetNext(pos));
    last = static_cast<CKeyData*>(ObListGetAt(record->m_Keys, index));
    if (last) {
      first = last->m_KeyValues[0];
      second = last->m_KeyValues[1];
    }
  }
  return last;
}
