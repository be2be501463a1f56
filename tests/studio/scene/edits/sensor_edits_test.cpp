/*
 * Checks the setters of CSensor by comparing each result with whether the stored value moved, then
 * reading the field back. The type cases run through one shared sensor, so a row's expected result
 * depends on the row before it. Trigger edits go by index into the sensor's trigger list, and an
 * index outside it is answered with 0.
 */
#include <gtest/gtest.h>

#include "studio/scene/edit_tolerance.h"
#include "studio/scene/sensors_animation.h"

namespace {

TEST(SensorEdits, SensorTypeIsLimitedAndSetsThePickCategory) {
  struct Case {
    int type, stored, changed;
    bool picked;
  };
  // Keep the row order. 9 is replaced by 0, which the sensor already holds, so no change is
  // reported; -1 also becomes 0 but follows 3, so it is one.
  const Case cases[] = {{9, 0, 0, true}, {2, 2, 1, false}, {1, 1, 1, false}, {3, 3, 1, true},
                        {-1, 0, 1, true}, {6, 6, 1, true}};
  CSensor sensor;
  for (const Case& c : cases) {
    EXPECT_EQ(sensor.SetSensorType(c.type), c.changed) << c.type;
    EXPECT_EQ(sensor.m_nSensorType, c.stored) << c.type;
    EXPECT_EQ((sensor.m_nCategory & 4) != 0, c.picked) << c.type;
  }
}

TEST(SensorEdits, KeyboardKeyIndexMapping) {
  struct Case {
    int index, virtualKey, actionKey;
    char character;
  };
  // Letters are 65 + index - 2 and digits 48 + index - 28. From 38 on, the action key is index -
  // 37: 40 gives 3.
  const Case cases[] = {{0, -1, -1, ' '},  {1, 32, -1, ' '},  {2, 65, -1, 'A'},  {27, 90, -1, 'Z'},
                        {28, 48, -1, '0'}, {37, 57, -1, '9'}, {38, 112, 1, ' '}, {40, 114, 3, ' '},
                        {49, 123, 12, ' '}, {50, 36, 13, ' '}, {53, 34, 16, ' '}, {54, 38, 17, ' '},
                        {57, 39, 20, ' '}, {58, -1, 21, ' '}, {-5, -1, -1, ' '}};
  CSensor sensor;
  for (const Case& c : cases) {
    sensor.m_nKeyIndex = c.index;
    EXPECT_EQ(sensor.GetVirtualKey(), c.virtualKey) << c.index;
    EXPECT_EQ(sensor.GetActionKey(), c.actionKey) << c.index;
    EXPECT_EQ(sensor.IsActionKey(), c.index >= 38) << c.index;
    EXPECT_EQ(sensor.GetKeyCharacter(), c.character) << c.index;
  }
}

TEST(SensorEdits, SettingsAndTriggers) {
  CSensor sensor;
  EXPECT_EQ(sensor.SetModifierKeys(1, 0, 7), 1);
  // The non-zero first and third arguments give 4 + 16 = 20. The next call passes 2 and 1, gets
  // the same mask and reports no change.
  EXPECT_EQ(sensor.m_nModifierKeys, 20);
  EXPECT_EQ(sensor.SetModifierKeys(2, 0, 1), 0);
  EXPECT_EQ(sensor.SetEnabled(1), 0);
  EXPECT_EQ(sensor.SetEnabled(0), 1);

  sensor.m_Size[0] = -2;  // the stored size is compared as positive
  double same[3] = {2, 1, 1};
  EXPECT_EQ(sensor.SetSize(same), 0);
  double bigger[3] = {2, 1, 3};
  EXPECT_EQ(sensor.SetSize(bigger), 1);
  EXPECT_DOUBLE_EQ(sensor.m_Size[2], 3);
  EXPECT_EQ(sensor.SetSize(nullptr), 0);

  CSensor target;
  CTrigger* trigger = sensor.AddTrigger(&target, 1, 2);
  EXPECT_EQ(sensor.SetTriggerAction(0, 4), 1);
  EXPECT_EQ(trigger->m_nAction, 4);
  // AddTrigger already stored event 2, so this is no change; index 1 is past the only trigger.
  EXPECT_EQ(sensor.SetTriggerEvent(0, 2), 0);
  EXPECT_EQ(sensor.SetTriggerEvent(1, 2), 0);
  EXPECT_EQ(sensor.SetTriggerAction(-1, 2), 0);
  EXPECT_EQ(sensor.DeleteTrigger(1), 0);
  EXPECT_EQ(sensor.DeleteTrigger(0), 1);
  EXPECT_TRUE(sensor.m_Triggers.IsEmpty());
}

TEST(SensorEdits, TriggerEventsOutsideTheTypesTableBecomeZero) {
  struct Case {
    int type, event, kept;
  };
  // Touch 0..3, visibility and keyboard 0..1, proximity 0..3, drags 0..4;
  // an unknown type is left alone.
  const Case cases[] = {{0, 4, 0}, {5, 4, 4}, {1, 3, 0}, {3, 2, 0}, {2, 3, 3}, {6, 5, 0}, {11, 7, 7}};
  for (const Case& c : cases) {
    CSensor sensor;
    // Written directly, since SetSensorType replaces unknown types, as the first test shows with
    // 9.
    sensor.m_nSensorType = c.type;
    CTrigger* trigger = sensor.AddTrigger(nullptr, 0, c.event);
    sensor.ValidateTriggerEvents();
    EXPECT_EQ(trigger->m_nEvent, c.kept) << c.type << " " << c.event;
  }
}

}  // namespace
