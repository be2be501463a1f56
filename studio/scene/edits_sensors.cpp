// Edits of the sensor node: its type, settings and behaviour entries, and
// the keyboard sensor's key index mapping.
#include "studio/scene/edit_tolerance.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"

namespace {

int ExactSensorChange(std::int32_t& member, int value) {
  int changed = member != value;
  member = value;
  return changed;
}

// Key indices 50 to 57: Home, End, Page Up, Page Down, Up, Down, Left, Right.
constexpr int kNavigationKeys[8] = {36, 35, 33, 34, 38, 40, 37, 39};

}  // namespace

// The category bit 4 marks a sensor that the pointer or the keyboard picks:
// every type except visibility and proximity.
int CSensor::SetSensorType(int type) {
  if (type < 0 || type > 6) type = 0;
  int changed = ExactSensorChange(m_nSensorType, type);
  if (type == 1 || type == 2)
    m_nCategory &= ~4;
  else
    m_nCategory |= 4;
  SetModified(changed);
  return changed;
}

int CSensor::SetEnabled(int flag) {
  int changed = ExactSensorChange(m_bEnabled, flag);
  SetModified(changed);
  return changed;
}

int CSensor::SetModifierKeys(int shift, int control, int alt) {
  int bits = (shift ? 4 : 0) + (control ? 8 : 0) + (alt ? 16 : 0);
  int changed = ExactSensorChange(m_nModifierKeys, bits);
  SetModified(changed);
  return changed;
}

int CSensor::SetSize(const double* size) {
  if (!size) return 0;
  AbsWithFloor(3, m_Size, 1e-4);
  int changed = VectorDistance(3, m_Size, size) > GetEditTolerance();
  CopyVector(3, size, m_Size);
  SetModified(changed);
  return changed;
}

CTrigger* CSensor::AddTrigger(CNode__* target, int action, int event) {
  auto* trigger = new CTrigger;
  trigger->m_pTarget = target;
  trigger->m_nAction = action;
  trigger->m_nEvent = event;
  m_Triggers.AddTail(trigger);
  SetModified(1);
  return trigger;
}

int CSensor::SetTriggerAction(int index, int action) {
  auto* trigger = static_cast<CTrigger*>(ObListGetAt(m_Triggers, index));
  int changed = trigger ? ExactSensorChange(trigger->m_nAction, action) : 0;
  SetModified(changed);
  return changed;
}

int CSensor::SetTriggerEvent(int index, int event) {
  auto* trigger = static_cast<CTrigger*>(ObListGetAt(m_Triggers, index));
  int changed = trigger ? ExactSensorChange(trigger->m_nEvent, event) : 0;
  SetModified(changed);
  return changed;
}

int CSensor::DeleteTrigger(int index) {
  SetModified(1);
  if (index < 0 || index >= m_Triggers.GetCount()) return 0;
  POSITION pos = m_Triggers.FindIndex(index);
  delete m_Triggers.GetAt(pos);
  m_Triggers.RemoveAt(pos);
  return 1;
}

// ---- keyboard mapping ----
// 0 any key; 1 the space bar; 2..27 the letters; 28..37 the digits; 38..49
// the function keys F1..F12; 50..57 the navigation keys; from 38 on the key
// is an action key numbered index - 37, as the KeySensor's actionKeyPress.

int CSensor::GetVirtualKey() const {
  int index = m_nKeyIndex;
  if (index == 1) return 32;
  if (index >= 2 && index <= 27) return 65 + (index - 2);
  if (index >= 28 && index <= 37) return 48 + (index - 28);
  if (index >= 38 && index <= 49) return 112 + (index - 38);
  if (index >= 50 && index <= 57) return kNavigationKeys[index - 50];
  return -1;
}

bool CSensor::IsActionKey() const { return m_nKeyIndex >= 38; }

int CSensor::GetActionKey() const { return m_nKeyIndex >= 38 ? m_nKeyIndex - 37 : -1; }

char CSensor::GetKeyCharacter() const {
  int index = m_nKeyIndex;
  if (index >= 2 && index <= 27) return static_cast<char>('A' + (index - 2));
  if (index >= 28 && index <= 37) return static_cast<char>('0' + (index - 28));
  return ' ';
}
