/*
 * Copies, frees, orders and looks up the keyframes of animations, and keeps the behaviour entries
 * of sensors within the events their type allows. A CTProc owns one CNodeKeyData per animated
 * node, and each of those owns its CKeyData keys, so destroying the animation frees the whole
 * tree, while the animated nodes themselves are only pointed to. Sorting runs down the same tree
 * and also repairs rotations, so that neighbouring keys can be interpolated. Marking an animation
 * as changed drops the tangent marks of its records before the base class is told.
 */
#include "studio/scene/sensors_animation.h"

#include <cmath>

#include "studio/scene/cross_section.h"
#include "studio/scene/numeric.h"

IMPLEMENT_SERIAL(CTrigger, CObject, 1)
IMPLEMENT_SERIAL(CKeyData, CObject, 1)
IMPLEMENT_SERIAL(CNodeKeyData, CObject, 1)
IMPLEMENT_SERIAL(CSensor, CNode__, 1)
IMPLEMENT_SERIAL(CTProc, CNode__, 1)

// ---- CKeyData ----

CKeyData::CKeyData(const CKeyData* source, bool shallow) : CObject() {
  m_dTime = source->m_dTime;
  CopyVector(29, source->m_KeyValues, m_KeyValues);
  CopyVector(3, source->m_Translation, m_Translation);
  CopyVector(4, source->m_Rotation, m_Rotation);
  CopyVector(3, source->m_Scale, m_Scale);
  // A shallow copy leaves the vertebra keys, vertebra sections and cross section null; the fixed
  // arrays above and the field value below are copied either way.
  if (!shallow && source->m_pVertebraKeys) {
    m_pVertebraKeys = new CObList(10);
    for (POSITION pos = source->m_pVertebraKeys->GetHeadPosition(); pos;)
      m_pVertebraKeys->AddTail(new CKeyData(static_cast<CKeyData*>(source->m_pVertebraKeys->GetNext(pos)), false));
  }
  if (!shallow && source->m_pVertebraCrossSections) {
    m_pVertebraCrossSections = new CObList(10);
    for (POSITION pos = source->m_pVertebraCrossSections->GetHeadPosition(); pos;)
      if (auto* section = static_cast<const C2DData*>(source->m_pVertebraCrossSections->GetNext(pos)))
        m_pVertebraCrossSections->AddTail(new C2DData(*section));
  }
  if (!shallow && source->m_pCrossSection)
    m_pCrossSection = new C2DData(*static_cast<const C2DData*>(source->m_pCrossSection));
  m_pFieldValue = CloneField(source->m_pFieldValue, nullptr, 0);
}

CKeyData::~CKeyData() {
  // CObList frees only its own links, so the elements are deleted before the list.
  if (m_pVertebraKeys) {
    while (!m_pVertebraKeys->IsEmpty()) delete m_pVertebraKeys->RemoveTail();
    delete m_pVertebraKeys;
  }
  if (m_pVertebraCrossSections) {
    while (!m_pVertebraCrossSections->IsEmpty()) delete m_pVertebraCrossSections->RemoveTail();
    delete m_pVertebraCrossSections;
  }
  delete m_pCrossSection;
  delete m_pFieldValue;
}

double* CKeyData::GetTransformPart(int part) {
  if (part == 1) return m_Rotation;
  if (part == 2) return m_Scale;
  return m_Translation;
}

// ---- CNodeKeyData ----

CNodeKeyData::CNodeKeyData(const CNodeKeyData* source, bool shallow) : CObject() {
  // The copy refers to the same animated node, which neither record owns.
  m_pNode = source->m_pNode;
  m_nChannels = source->m_nChannels;
  m_nInterpolation = source->m_nInterpolation;
  m_strName = source->m_strName;
  for (POSITION pos = source->m_Keys.GetHeadPosition(); pos;)
    m_Keys.AddTail(new CKeyData(static_cast<const CKeyData*>(source->m_Keys.GetNext(pos)), shallow));
}

CNodeKeyData::~CNodeKeyData() {
  while (!m_Keys.IsEmpty()) delete m_Keys.RemoveTail();
}

bool CNodeKeyData::SortKeys() {
  bool changed = false;
  // 1. Order by time: move the first key that is earlier than its predecessor
  // in front of it, then start again; equal times keep their order.
  for (bool moved = true; moved;) {
    moved = false;
    POSITION prevPos = nullptr;
    for (POSITION pos = m_Keys.GetHeadPosition(); pos;) {
      // GetNext moves pos on, so the key's own position is saved for the removal below.
      POSITION here = pos;
      auto* key = static_cast<CKeyData*>(m_Keys.GetNext(pos));
      // The strict comparison keeps equal times in place and lets the restarts end. Times 0.5,
      // 0.9, 0.2 become 0.5, 0.2, 0.9 and, on the next pass, 0.2, 0.5, 0.9.
      if (prevPos && key->m_dTime < static_cast<CKeyData*>(m_Keys.GetAt(prevPos))->m_dTime) {
        m_Keys.RemoveAt(here);
        m_Keys.InsertBefore(prevPos, key);
        changed = moved = true;
        break;
      }
      prevPos = here;
    }
  }
  // 2. Continuous rotations: flip a key whose axis points against the previous one.
  CKeyData* previous = nullptr;
  for (POSITION pos = m_Keys.GetHeadPosition(); pos;) {
    auto* key = static_cast<CKeyData*>(m_Keys.GetNext(pos));
    // Only the axes are compared, and the small negative limit keeps nearly perpendicular axes
    // from being flipped by rounding.
    if (previous && DotProduct(3, key->m_Rotation, previous->m_Rotation) < -0.01) {
      // Negating axis and angle together keeps the rotation the same: (0, 0, -1, 0.5) becomes (0,
      // 0, 1, -0.5).
      for (double& v : key->m_Rotation) v = -v;
      changed = true;
    }
    // The next key is compared with this one as already flipped, so one direction carries through
    // the list.
    previous = key;
  }
  // 3. Keys without rotation take the axis of the others.
  int counted = 0;
  double sum[3] = {0, 0, 0};
  for (POSITION pos = m_Keys.GetHeadPosition(); pos;) {
    auto* key = static_cast<CKeyData*>(m_Keys.GetNext(pos));
    // A key with an angle near zero does not turn, so its axis means nothing and stays out of the
    // sum.
    if (std::fabs(key->m_Rotation[3]) >= 1e-7) {
      ++counted;
      AddVectors(3, sum, key->m_Rotation, sum);
    }
  }
  // Every key has a real rotation, or the list is empty (0 == 0), so no axis needs filling in.
  if (counted == m_Keys.GetCount()) return changed;
  if (counted > 0) {
    // The sum becomes a unit axis: (1, 0, 0) and (0, 1, 0) give about (0.707, 0.707, 0).
    NormalizeVector(3, sum);
    for (POSITION pos = m_Keys.GetHeadPosition(); pos;) {
      auto* key = static_cast<CKeyData*>(m_Keys.GetNext(pos));
      if (std::fabs(key->m_Rotation[3]) < 1e-7) {
        CopyVector(3, sum, key->m_Rotation);
        key->m_Rotation[3] = 0;
      }
    }
    return true;
  }
  // No key turns at all, so there is no axis to borrow; all get the X axis with angle 0.
  for (POSITION pos = m_Keys.GetHeadPosition(); pos;) {
    auto* key = static_cast<CKeyData*>(m_Keys.GetNext(pos));
    key->m_Rotation[0] = 1, key->m_Rotation[1] = 0, key->m_Rotation[2] = 0, key->m_Rotation[3] = 0;
  }
  return true;
}

void CNodeKeyData::ClearVertebraKeys() {
  for (POSITION pos = m_Keys.GetHeadPosition(); pos;) {
    auto* key = static_cast<CKeyData*>(m_Keys.GetNext(pos));
    if (key->m_pVertebraKeys) {
      while (!key->m_pVertebraKeys->IsEmpty()) delete key->m_pVertebraKeys->RemoveTail();
      delete key->m_pVertebraKeys;
      // The key lives on and its destructor tests this pointer, so a stale value would be freed
      // twice.
      key->m_pVertebraKeys = nullptr;
    }
  }
}

void CNodeKeyData::ClearVertebraCrossSections() {
  for (POSITION pos = m_Keys.GetHeadPosition(); pos;) {
    auto* key = static_cast<CKeyData*>(m_Keys.GetNext(pos));
    if (key->m_pVertebraCrossSections) {
      while (!key->m_pVertebraCrossSections->IsEmpty()) delete key->m_pVertebraCrossSections->RemoveTail();
      delete key->m_pVertebraCrossSections;
      key->m_pVertebraCrossSections = nullptr;
    }
  }
}

void CNodeKeyData::ClearCrossSections() {
  for (POSITION pos = m_Keys.GetHeadPosition(); pos;) {
    auto* key = static_cast<CKeyData*>(m_Keys.GetNext(pos));
    delete key->m_pCrossSection;
    // Null keeps the key's destructor from deleting the section again.
    key->m_pCrossSection = nullptr;
  }
}

// ---- CSensor ----

CSensor::CSensor() { m_nNodeKind = kNodeSensor; m_strContainerField = "children"; }

CSensor::~CSensor() {
  while (!m_Triggers.IsEmpty()) delete m_Triggers.RemoveTail();
}

int CSensor::GetCategory() {
  // Type 1 is left out on purpose of the listed cases and gives 0, as unknown types do.
  switch (m_nSensorType) {
    case 0: case 2: case 3: case 4: case 5: case 6: return 4;
    default: return 0;
  }
}

void CSensor::ValidateTriggerEvents() {
  // The highest event number the type allows. An entry with event 2 is reset to 0 on type 3 (limit
  // 1) but kept on type 0 (limit 3).
  int last;
  switch (m_nSensorType) {
    case 0: case 2: last = 3; break;
    case 1: case 3: last = 1; break;
    case 4: case 5: case 6: last = 4; break;
    default: return;  // an unknown type has no event table to check against
  }
  for (POSITION pos = m_Triggers.GetHeadPosition(); pos;) {
    auto* trigger = static_cast<CTrigger*>(m_Triggers.GetNext(pos));
    if (trigger->m_nEvent < 0 || trigger->m_nEvent > last) trigger->m_nEvent = 0;
  }
}

// ---- CTProc ----

CTProc::CTProc() {
  m_nNodeKind = kNodeTProc;
  m_nCategory = 4;
  m_strContainerField = "children";
}

CTProc::~CTProc() {
  while (!m_NodeKeys.IsEmpty()) delete m_NodeKeys.RemoveTail();
  while (!m_Triggers.IsEmpty()) delete m_Triggers.RemoveTail();
}

// A change to the animation invalidates the derived spline data of every channel.
void CTProc::SetModified(int changed) {
  if (changed) {
    // 0x38000 is bits 15, 16 and 17, the tangents-valid bits of translation, rotation and scale.
    // The spline options in the lower bits survive.
    for (POSITION pos = m_NodeKeys.GetHeadPosition(); pos;)
      static_cast<CNodeKeyData*>(m_NodeKeys.GetNext(pos))->m_nInterpolation &= ~0x38000;
  }
  CNode__::SetModified(changed);
}

CKeyData* CTProc::GetKey(int nodeIndex, int keyIndex, CNodeKeyData** record) {
  auto* keys = static_cast<CNodeKeyData*>(ObListGetAt(m_NodeKeys, nodeIndex));
  // Set before the null test, so the caller's pointer is overwritten even when no record is found;
  // a record can also come back without a key.
  if (record) *record = keys;
  if (!keys) return nullptr;
  return static_cast<CKeyData*>(ObListGetAt(keys->m_Keys, keyIndex));
}

bool CTProc::SortKeys() {
  bool changed = false;
  // The |= operator calls SortKeys on every record; a short-circuiting || would stop sorting after
  // the first one that changed.
  for (POSITION pos = m_NodeKeys.GetHeadPosition(); pos;)
    changed |= static_cast<CNodeKeyData*>(m_NodeKeys.GetNext(pos))->SortKeys();
  return changed;
}
