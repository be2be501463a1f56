// World-file records of sensors, animations, behaviour entries and key data:
// round trips, older layouts and hostile input (run under AddressSanitizer).
#include <gtest/gtest.h>

#include <memory>

#include "../records/record_test_support.h"
#include "studio/document/world_archive.h"
#include "studio/scene/field_values.h"
#include "studio/scene/group.h"
#include "studio/scene/sensors_animation.h"

namespace {

// The target is a serial number packed by SerialToRef, not a live node, so it must never be
// followed. The tests only compare it with SerialToRef of the same number; serial 0 means no
// target.
CTrigger* MakeTrigger(int action, int event, int targetSerial) {
  auto* t = new CTrigger;
  t->m_nAction = action;
  t->m_nEvent = event;
  t->m_pTarget = SerialToRef(targetSerial);
  return t;
}

// The later fields are set away from the values Version50SensorKeepsItsDefaults expects, such as 3
// against 0 for the modifier keys and 0 against 1 for enabled. A value that leaks through from a
// newer layout therefore shows.
CSensor* MakeSensor() {
  auto* s = new CSensor;
  s->m_nSensorType = 2;
  s->m_Size[0] = 4;
  s->m_nModifierKeys = 3;
  s->m_bEnabled = 0;
  s->m_bAutoOffset = 0;
  s->m_bFirstLimit = 1;
  s->m_bSecondLimit = 1;
  s->m_dFirstMin = -1;
  s->m_dFirstMax = 1;
  s->m_dSecondMin = -2;
  s->m_dSecondMax = 2;
  s->m_dDiskAngle = 0.5;
  s->m_strDescription = "touch me";
  s->m_nKeyIndex = 6;
  s->m_Triggers.AddTail(MakeTrigger(1, 2, 5));
  s->m_Triggers.AddTail(MakeTrigger(2, 9, 6));  // event out of range for the type
  return s;
}

CKeyData* MakeKey(double time) {
  auto* k = new CKeyData;
  k->m_dTime = time;
  // Each value is its index plus the key's time, so slot 28 holds 28 in the key at time 0 and 28.5
  // in the key at 0.5. A shifted read or a mixed-up key then shows.
  for (int i = 0; i < 29; ++i) k->m_KeyValues[i] = i + time;
  k->m_Translation[0] = 1;
  k->m_Rotation[3] = 0.5;
  k->m_Scale[2] = 2;
  return k;
}

// Makes one node track whose three keys take different paths through the record: a plain
// transform, a field value, and a list of nested vertebra keys. The tests find them by position as
// 0, 1 and 2.
CTProc* MakeAnimation() {
  auto* a = new CTProc;
  a->m_bLoop = 0;
  a->m_bAutoStart = 1;
  a->m_dDuration = 4;
  a->m_nGesture = 2;
  a->m_bWalkTrigger = 1;
  a->m_nCycles = 3;
  // Eleven different values, 100 to 110, so that a dropped or swapped slot is noticed.
  for (int i = 0; i < 11; ++i) a->m_EditorState[i] = 100 + i;
  a->m_nStoredInteger = 8;
  a->m_bEaseInOut = 1;
  auto* keys = new CNodeKeyData;
  keys->m_nChannels = 5;
  keys->m_nInterpolation = 2;
  keys->m_pNode = SerialToRef(12);
  keys->m_strName = "arm";
  keys->m_Keys.AddTail(MakeKey(0));
  CKeyData* withField = MakeKey(0.5);
  auto* value = new CFloatField("SFFloat", "fraction");
  value->m_dValue = 0.25;
  withField->m_pFieldValue = value;
  keys->m_Keys.AddTail(withField);
  CKeyData* withVertebrae = MakeKey(1);
  // The 10 is the list's block size, not a number of entries. The single nested key has time 7 to
  // set it apart from the outer key at time 1.
  withVertebrae->m_pVertebraKeys = new CObList(10);
  withVertebrae->m_pVertebraKeys->AddTail(MakeKey(7));
  keys->m_Keys.AddTail(withVertebrae);
  a->m_NodeKeys.AddTail(keys);
  a->m_Triggers.AddTail(MakeTrigger(3, 1, 4));
  a->m_Triggers.AddTail(MakeTrigger(4, 1, 0));  // no target: dropped on save
  return a;
}

// The index must be below the key count: FindIndex gives a null position past the end, and GetAt
// needs a valid one.
CKeyData* KeyAt(CNodeKeyData& keys, int index) { return static_cast<CKeyData*>(keys.m_Keys.GetAt(keys.m_Keys.FindIndex(index))); }

}  // namespace

TEST(AnimationRecords, SensorSurvivesARoundTripAndDropsEventsOfOtherTypes) {
  std::unique_ptr<CSensor> sensor(MakeSensor());
  auto back = RoundTrip(*sensor, kWorldFileVersion);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->m_nSensorType, 2);
  EXPECT_EQ(back->m_Size[0], 4);
  EXPECT_EQ(back->m_nModifierKeys, 3);
  EXPECT_EQ(back->m_bEnabled, 0);
  EXPECT_EQ(back->m_bAutoOffset, 0);
  EXPECT_EQ(back->m_bFirstLimit, 1);
  EXPECT_EQ(back->m_bSecondLimit, 1);
  EXPECT_EQ(back->m_dFirstMin, -1);
  EXPECT_EQ(back->m_dFirstMax, 1);
  EXPECT_EQ(back->m_dSecondMin, -2);
  EXPECT_EQ(back->m_dSecondMax, 2);
  EXPECT_EQ(back->m_dDiskAngle, 0.5);
  EXPECT_EQ(back->m_strDescription, "touch me");
  EXPECT_EQ(back->m_nKeyIndex, 6);
  ASSERT_EQ(back->m_Triggers.GetCount(), 2);
  auto* first = static_cast<CTrigger*>(back->m_Triggers.GetHead());
  auto* second = static_cast<CTrigger*>(back->m_Triggers.GetTail());
  EXPECT_EQ(first->m_nAction, 1);
  EXPECT_EQ(first->m_nEvent, 2);
  EXPECT_EQ(first->m_pTarget, SerialToRef(5));
  // Only the event is reset: the 9 reads back as 0, while the entry and its target stay in the
  // list.
  EXPECT_EQ(second->m_nEvent, 0);
  EXPECT_EQ(second->m_pTarget, SerialToRef(6));
}

// The size and the triggers belong to the old layout and survive. The rest checked here reads back
// as default values, although the stored sensor held others.
TEST(AnimationRecords, Version50SensorKeepsItsDefaults) {
  std::unique_ptr<CSensor> sensor(MakeSensor());
  auto back = RoundTrip(*sensor, 50);
  EXPECT_EQ(back->m_Size[0], 4);
  EXPECT_EQ(back->m_nModifierKeys, 0);
  EXPECT_EQ(back->m_bEnabled, 1);
  EXPECT_EQ(back->m_bAutoOffset, 1);
  EXPECT_EQ(back->m_bFirstLimit, 0);
  EXPECT_EQ(back->m_dFirstMax, -1.0);
  EXPECT_TRUE(back->m_strDescription.IsEmpty());
  EXPECT_EQ(back->m_Triggers.GetCount(), 2);
}

TEST(AnimationRecords, AnimationSurvivesARoundTripWithoutTargetlessEntries) {
  std::unique_ptr<CTProc> anim(MakeAnimation());
  auto back = RoundTrip(*anim, kWorldFileVersion);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->m_bLoop, 0);
  EXPECT_EQ(back->m_bAutoStart, 1);
  EXPECT_EQ(back->m_dDuration, 4);
  EXPECT_EQ(back->m_nGesture, 2);
  EXPECT_EQ(back->m_bWalkTrigger, 1);
  EXPECT_EQ(back->m_nCycles, 3);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(back->m_EditorState[i], 100 + i) << i;
  EXPECT_EQ(back->m_nStoredInteger, 8);
  EXPECT_EQ(back->m_bEaseInOut, 1);
  // Two triggers were set, but the one without a target is not written, so one is left.
  ASSERT_EQ(back->m_Triggers.GetCount(), 1);
  EXPECT_EQ(static_cast<CTrigger*>(back->m_Triggers.GetHead())->m_pTarget, SerialToRef(4));
  ASSERT_EQ(back->m_NodeKeys.GetCount(), 1);
  auto* keys = static_cast<CNodeKeyData*>(back->m_NodeKeys.GetHead());
  EXPECT_EQ(keys->m_nChannels, 5);
  EXPECT_EQ(keys->m_nInterpolation, 2);
  EXPECT_EQ(keys->m_pNode, SerialToRef(12));
  EXPECT_EQ(keys->m_strName, "arm");
  // Makes sure that the three KeyAt calls below have valid positions.
  ASSERT_EQ(keys->m_Keys.GetCount(), 3);
  CKeyData* plain = KeyAt(*keys, 0);
  EXPECT_EQ(plain->m_KeyValues[28], 28);
  EXPECT_EQ(plain->m_Translation[0], 1);
  EXPECT_EQ(plain->m_Rotation[3], 0.5);
  EXPECT_EQ(plain->m_Scale[2], 2);
  CKeyData* withField = KeyAt(*keys, 1);
  // The cast gives null both for a missing value and for one of another class, and the assertion
  // catches either.
  auto* value = dynamic_cast<CFloatField*>(withField->m_pFieldValue);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->m_dValue, 0.25);
  EXPECT_EQ(value->m_strName, "fraction");
  // MakeKey had set this to 1, so the 0 shows that the transform was not stored next to the field
  // value.
  EXPECT_EQ(withField->m_Translation[0], 0);  // the field value stands in for the transform
  CKeyData* withVertebrae = KeyAt(*keys, 2);
  ASSERT_TRUE(withVertebrae->m_pVertebraKeys);
  ASSERT_EQ(withVertebrae->m_pVertebraKeys->GetCount(), 1);
  EXPECT_EQ(static_cast<CKeyData*>(withVertebrae->m_pVertebraKeys->GetHead())->m_dTime, 7);
  // Vertebra keys alone must not bring these optional parts into being; they were never set and
  // stay null.
  EXPECT_EQ(withVertebrae->m_pVertebraCrossSections, nullptr);
  EXPECT_EQ(withVertebrae->m_pCrossSection, nullptr);
}

// Keys before version 123 hold 5 legacy doubles instead of the 29 key values,
// and their channel words are reset; before 113 no key holds a field value.
TEST(AnimationRecords, OlderKeyLayouts) {
  // 123 is the first version with the new key values and 122 the last without them. At 100 the
  // track's name is missing as well.
  struct Case {
    int version;
    bool keyValues, channels, name;
  } cases[] = {{123, true, true, true}, {122, false, false, true}, {100, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    std::unique_ptr<CTProc> anim(MakeAnimation());
    // No field-valued key before version 113.
    auto* keys = static_cast<CNodeKeyData*>(anim->m_NodeKeys.GetHead());
    // Such a file has no place for the field value, so the key is made plain first. The pointer is
    // cleared after the delete so that the key does not go on holding a freed value.
    if (c.version <= 112) {
      delete KeyAt(*keys, 1)->m_pFieldValue;
      KeyAt(*keys, 1)->m_pFieldValue = nullptr;
    }
    auto back = RoundTrip(*anim, c.version);
    ASSERT_TRUE(back);
    auto* backKeys = static_cast<CNodeKeyData*>(back->m_NodeKeys.GetHead());
    EXPECT_EQ(backKeys->m_nChannels, c.channels ? 5 : 0);
    EXPECT_EQ(backKeys->m_strName == "arm", c.name);
    CKeyData* plain = KeyAt(*backKeys, 0);
    // Slot 28 of the key at time 0 is 28 + 0. An older read leaves it at 0, while the translation
    // below is kept in every version tested.
    EXPECT_EQ(plain->m_KeyValues[28], c.keyValues ? 28 : 0);
    EXPECT_EQ(plain->m_Translation[0], 1);
    EXPECT_EQ(KeyAt(*backKeys, 2)->m_pVertebraKeys->GetCount(), 1);
    // The ease flag starts one version before the key values do, so at 122 it survives although
    // the values are lost.
    EXPECT_EQ(back->m_bEaseInOut, c.version > 121 ? 1 : 0);
  }
}

namespace {

// Only the archive exception counts as a refusal; another kind of exception passes through and
// fails the test. The loaded tree is freed inside the callback, as only the outcome matters.
bool ReadsBack(const Bytes& bytes) {
  try {
    LoadWith(bytes, kWorldFileVersion, [&](CArchive& ar) {
      std::unique_ptr<CObject> root(ar.ReadOwnedObject(RUNTIME_CLASS(CNode__)));
    });
    return true;
  } catch (CArchiveException&) {
    return false;
  }
}

}  // namespace

TEST(AnimationRecords, EveryTruncationRaisesTheArchiveException) {
  // A sensor and an animation share one group, so the cuts fall inside each record as well as
  // between them.
  CGroup group;
  group.AddChild(MakeSensor());
  group.AddChild(MakeAnimation());
  Bytes full = StoreWith(kWorldFileVersion, [&](CArchive& ar) { ar.WriteObject(&group); });
  // The whole record has to load first; otherwise the truncated ones could fail for a reason that
  // has nothing to do with their length.
  ASSERT_TRUE(ReadsBack(full));
  for (size_t n = 0; n < full.size(); ++n) {
    Bytes cut(full.begin(), full.begin() + static_cast<long>(n));
    EXPECT_FALSE(ReadsBack(cut)) << n;
  }
}
