/*
 * Exercises the keyframe records, the animation that holds them, and the sensor's trigger rules,
 * all on objects built in memory. Sorting does more than order keys by time: it also rewrites
 * rotations, and its return value covers both kinds of change. AddKey fills a record and hands
 * back the key's address, so a test can follow that key through a sort and read the values written
 * into it. The copy test looks at which parts of a key are duplicated, and the sensor test runs a
 * table of types and events.
 */
#include <gtest/gtest.h>

#include <vector>

#include "studio/scene/sensors_animation.h"

namespace {

// The returned pointer lets a test recognise the key after sorting has moved it in the list.
CKeyData* AddKey(CNodeKeyData& record, double time, double ax, double ay, double az, double angle) {
  auto* key = new CKeyData;
  key->m_dTime = time;
  key->m_Rotation[0] = ax, key->m_Rotation[1] = ay, key->m_Rotation[2] = az, key->m_Rotation[3] = angle;
  record.m_Keys.AddTail(key);
  return key;
}

// GetNext returns the key at pos and moves pos on; it becomes null after the last key, which ends
// the loop.
std::vector<double> Times(CNodeKeyData& record) {
  std::vector<double> times;
  for (POSITION pos = record.m_Keys.GetHeadPosition(); pos;)
    times.push_back(static_cast<CKeyData*>(record.m_Keys.GetNext(pos))->m_dTime);
  return times;
}

TEST(KeyData, SortOrdersByTimeAndReportsChange) {
  CNodeKeyData record;
  for (double t : {0.0, 0.5, 0.25, 1.0}) AddKey(record, t, 0, 1, 0, 1);
  EXPECT_TRUE(record.SortKeys());
  EXPECT_EQ(Times(record), (std::vector<double>{0, 0.25, 0.5, 1}));
  // With the times in order and the rotations already consistent, a second sort has nothing to
  // change and returns false.
  EXPECT_FALSE(record.SortKeys());

  CNodeKeyData reversed;
  CKeyData* a = AddKey(reversed, 1, 0, 1, 0, 1);
  CKeyData* b = AddKey(reversed, 0.5, 0, 1, 0, 1);
  CKeyData* c = AddKey(reversed, 0.5, 0, 1, 0, 1);
  AddKey(reversed, 0, 0, 1, 0, 1);
  EXPECT_TRUE(reversed.SortKeys());
  EXPECT_EQ(Times(reversed), (std::vector<double>{0, 0.5, 0.5, 1}));
  EXPECT_EQ(reversed.m_Keys.GetTail(), a);
  POSITION pos = reversed.m_Keys.FindIndex(1);
  EXPECT_EQ(reversed.m_Keys.GetAt(pos), b);  // equal times keep their order
  // This call still yields b but advances pos, so the next check looks at the key after it.
  EXPECT_EQ(reversed.m_Keys.GetNext(pos), b);
  EXPECT_EQ(reversed.m_Keys.GetAt(pos), c);
}

TEST(KeyData, SortMakesRotationsContinuousAndComplete) {
  CNodeKeyData record;
  AddKey(record, 0, 0, 1, 0, 1);
  // Axis (0,-1,0) with angle -1 is the same rotation as (0,1,0) with angle 1. The sort flips both
  // signs to match the key before, and that alone makes it return true, since the times are
  // already in order.
  CKeyData* flipped = AddKey(record, 1, 0, -1, 0, -1);
  EXPECT_TRUE(record.SortKeys());
  EXPECT_EQ(flipped->m_Rotation[1], 1);
  EXPECT_EQ(flipped->m_Rotation[3], 1);

  // With angle 0 in every key there is no turning key to take an axis from, so the sort sets the x
  // axis.
  CNodeKeyData zeros;
  AddKey(zeros, 0, 0, 0, 1, 0);
  AddKey(zeros, 1, 0, 0, 1, 0);
  EXPECT_TRUE(zeros.SortKeys());
  for (POSITION p = zeros.m_Keys.GetHeadPosition(); p;) {
    auto* key = static_cast<CKeyData*>(zeros.m_Keys.GetNext(p));
    EXPECT_EQ(key->m_Rotation[0], 1);
    EXPECT_EQ(key->m_Rotation[2], 0);
  }

  CNodeKeyData mixed;
  AddKey(mixed, 0, 0, 0, 2, 1.5);
  CKeyData* still = AddKey(mixed, 1, 0, 1, 0, 0);
  EXPECT_TRUE(mixed.SortKeys());
  EXPECT_DOUBLE_EQ(still->m_Rotation[2], 1);  // the normalized axis of the others
  EXPECT_EQ(still->m_Rotation[1], 0);
  EXPECT_EQ(still->m_Rotation[3], 0);
}

TEST(Animation, KeysByIndexAndSortingEveryRecord) {
  CTProc animation;
  // A non-null marker, never dereferenced, shows that a failed lookup resets the caller's record
  // pointer to null.
  CNodeKeyData* record = reinterpret_cast<CNodeKeyData*>(1);
  EXPECT_EQ(animation.GetKey(0, 0, &record), nullptr);
  EXPECT_EQ(record, nullptr);

  auto* keys = new CNodeKeyData;
  AddKey(*keys, 0.5, 0, 1, 0, 1);
  CKeyData* first = AddKey(*keys, 0.1, 0, 1, 0, 1);
  keys->m_nInterpolation = 0x38000 | 1;
  animation.m_NodeKeys.AddTail(keys);
  EXPECT_TRUE(animation.SortKeys());
  // The key added second has the earlier time, 0.1, so it has index 0 once the animation has
  // sorted its record.
  EXPECT_EQ(animation.GetKey(0, 0, &record), first);
  EXPECT_EQ(record, keys);
  EXPECT_EQ(animation.GetKey(0, 2), nullptr);
  EXPECT_EQ(animation.GetKey(1, 0), nullptr);

  // A change clears the derived spline bits of every channel.
  animation.SetModified(1);
  EXPECT_EQ(keys->m_nInterpolation, 1);
}

TEST(KeyData, CopiesKeepValuesAndOwnTheirParts) {
  CKeyData key;
  key.m_dTime = 0.75;
  key.m_KeyValues[28] = 3;
  key.m_pVertebraKeys = new CObList(10);
  key.m_pVertebraKeys->AddTail(new CKeyData);
  key.m_pFieldValue = CreateFieldByType("v", "SFFloat", 3, "4");
  // The second argument selects the depth: false duplicates the vertebra list and its keys, true
  // leaves that list null. The field value is duplicated either way.
  CKeyData deep(&key, false);
  EXPECT_EQ(deep.m_dTime, 0.75);
  EXPECT_EQ(deep.m_KeyValues[28], 3);
  ASSERT_NE(deep.m_pVertebraKeys, nullptr);
  EXPECT_NE(deep.m_pVertebraKeys->GetHead(), key.m_pVertebraKeys->GetHead());
  ASSERT_NE(deep.m_pFieldValue, nullptr);
  EXPECT_NE(deep.m_pFieldValue, key.m_pFieldValue);
  CKeyData shallow(&key, true);
  EXPECT_EQ(shallow.m_pVertebraKeys, nullptr);
  EXPECT_NE(shallow.m_pFieldValue, nullptr);
  EXPECT_EQ(key.GetTransformPart(1), key.m_Rotation);
  EXPECT_EQ(key.GetTransformPart(7), key.m_Translation);
}

TEST(Sensor, TriggerEventsAndCategoryFollowTheSensorType) {
  struct Case {
    int type, event, kept, category;
  };
  // An event the sensor type does not accept falls back to 0: type 0 keeps 3 but turns 4 into 0,
  // while type 4 keeps 4.
  const Case cases[] = {{0, 4, 0, 4}, {0, 3, 3, 4}, {1, 2, 0, 0}, {3, 1, 1, 4}, {4, 4, 4, 4}, {6, 5, 0, 4}, {2, -1, 0, 4}};
  for (const Case& c : cases) {
    CSensor sensor;
    sensor.m_nSensorType = c.type;
    auto* trigger = new CTrigger;
    trigger->m_nEvent = c.event;
    sensor.m_Triggers.AddTail(trigger);
    sensor.ValidateTriggerEvents();
    EXPECT_EQ(trigger->m_nEvent, c.kept) << c.type << " " << c.event;
    EXPECT_EQ(sensor.GetCategory(), c.category) << c.type;
  }
}

}  // namespace
