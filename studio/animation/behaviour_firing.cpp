// Behaviour entries, events and firing: an animation node or a sensor raises
// an event, and every entry of its list on that event makes its target
// perform the entry's action. Also the event and action vocabularies.
#include <vector>

#include "platform/mfc/cobarray.h"
#include "studio/animation/scene_simulator.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"

namespace {

// Whether the deepest-firing line of the current cascade was written.
bool g_bDepthReported = false;

// Raises the firing depth; false when the cascade went too deep (the
// caller lowers the depth again and fires nothing).
bool EnterFiring(CVrmlDoc* document) {
  // Without a document there is no counter, so the depth is not limited.
  if (!document) return true;
  // The depth goes up even when entry is then refused, so every call needs a matching LeaveFiring,
  // also after a false result.
  ++document->m_nFiringDepth;
  if (document->m_nFiringDepth <= kMaxFiringDepth) return true;
  // One line per cascade is enough: the flag stays set until LeaveFiring brings the depth back to
  // zero.
  if (!g_bDepthReported) {
    g_bDepthReported = true;
    if (g_pSceneSimulator)
      g_pSceneSimulator->LogLine("Firing stopped: the behaviour cascade is deeper than 64 levels\r\n", 0);
  }
  return false;
}

void LeaveFiring(CVrmlDoc* document) {
  if (!document) return;
  // The outermost call ends the cascade: the depth is held at zero rather than going negative, and
  // the next cascade may report again.
  if (--document->m_nFiringDepth <= 0) {
    document->m_nFiringDepth = 0;
    g_bDepthReported = false;
  }
}

// True also means the simulator pointer is not null, so callers use it afterwards without testing
// it again.
bool OutputOpen() { return g_pSceneSimulator && g_pSceneSimulator->IsOutputOpen(); }

}  // namespace

// Performs the entries listed for the event and returns their results combined with OR, so
// non-zero means at least one target returned non-zero. The last two parameters are ignored.
int FireAnimationEvent(CTProc* animation, int timeMs, int event, CVrmlDoc* document, int resume, int, int) {
  if (!animation) return 0;
  // Event 200 is the autostart. It applies only to an animation already running, is logged in its
  // own words, and then carries on as event 0, so entries on "Starts" fire for it too.
  if (event == 200) {
    if (!animation->m_bRunning) return 0;
    if (OutputOpen()) {
      CString line;
      line.Format("Animation; %s: Autostarted at Time = 0.0\r\n", animation->m_strDefName.GetString());
      g_pSceneSimulator->LogLine(line, 0);
      g_pSceneSimulator->RecordEvent(animation, 0, timeMs, nullptr, nullptr);
    }
    event = 0;
  }
  if (!EnterFiring(document)) {
    LeaveFiring(document);
    return 0;
  }
  // Starting and stopping set the last fraction to a value outside 0 to 1, which no key position
  // can equal; a cycle event leaves it alone.
  if (event == 0 || event == 2) animation->m_dLastFraction = resume ? -100.0 : 100.0;
  // The purge precedes the walk, because removing entries after their pointers were collected
  // would leave those pointers dangling.
  animation->PurgeDeadTriggers();
  // The entries are taken first: an action may fire this node again.
  std::vector<CTrigger*> entries;
  for (POSITION pos = animation->m_Triggers.GetHeadPosition(); pos;) {
    auto* entry = static_cast<CTrigger*>(animation->m_Triggers.GetNext(pos));
    if (entry && entry->m_nEvent == event && entry->m_pTarget) entries.push_back(entry);
  }
  int result = 0;
  for (CTrigger* entry : entries) {
    // Tested a second time because an action earlier in this loop may have cleared the target
    // since the list was taken.
    if (!entry->m_pTarget) continue;
    // The running state is read anew for each entry, so a later target sees the effect of an
    // earlier action on this animation.
    result |= entry->m_pTarget->Fire(entry->m_nAction, timeMs, document, entry, animation, animation->m_bRunning,
                                     nullptr);
  }
  LeaveFiring(document);
  return result;
}

int FireSensorEvent(CSensor* sensor, int timeMs, int event, CVrmlDoc* document, int value, const double* data) {
  // A disabled sensor fires nothing and leaves the firing depth untouched.
  if (!sensor || !sensor->m_bEnabled) return 0;
  if (!EnterFiring(document)) {
    LeaveFiring(document);
    return 0;
  }
  std::vector<CTrigger*> entries;
  for (POSITION pos = sensor->m_Triggers.GetHeadPosition(); pos;) {
    auto* entry = static_cast<CTrigger*>(sensor->m_Triggers.GetNext(pos));
    // A negative event selects the entries of every event. Entries without a target are taken too,
    // and are passed over only after the log line.
    if (entry && (event < 0 || entry->m_nEvent == event)) entries.push_back(entry);
  }
  int result = 0;
  bool logged = false;
  for (CTrigger* entry : entries) {
    // The sensor is logged once however many entries match, and not at all when none does. This
    // happens before the target test, so an entry without a target still produces the line.
    if (!logged) {
      logged = true;
      if (OutputOpen()) {
        CString line;
        line.Format("Sensor Triggered; %s\r\n", sensor->m_strDefName.GetString());
        g_pSceneSimulator->LogLine(line, document ? document->m_nFiringDepth : 0);
        g_pSceneSimulator->RecordEvent(sensor, 0, timeMs, nullptr, nullptr);
      }
    }
    if (!entry->m_pTarget) continue;
    result |= entry->m_pTarget->Fire(entry->m_nAction, timeMs, document, entry, sensor, value, data);
  }
  LeaveFiring(document);
  return result;
}

// Writes one line naming the target and its action, and records the event with the entry and
// source that caused it. Nothing is written while the output is closed; without a document the
// line is logged at depth 0.
void LogTargetFiring(const char* kind, CNode__* node, int action, int timeMs, CVrmlDoc* document, CTrigger* entry,
                     CNode__* source, const CString& actionName) {
  if (!OutputOpen() || !node) return;
  CString line;
  line.Format("Triggered %s: %s==> ", kind, node->m_strDefName.GetString());
  line += actionName;
  line += "\r\n";
  g_pSceneSimulator->LogLine(line, document ? document->m_nFiringDepth : 0);
  g_pSceneSimulator->RecordEvent(node, action, timeMs, entry, source);
}

// ---------------------------------------------------------------- vocabularies

CString GetAnimationEventName(int event) {
  // The autostart code 200 has no name here, since FireAnimationEvent turns it into 0 before it
  // looks for entries. Unknown events give an empty string.
  switch (event) {
    case 0: return "Starts";
    case 1: return "Cycles";
    case 2: return "Stops";
    default: return CString();
  }
}

// The event number is the position of its name in the row for the sensor type, so reordering a
// list changes what existing numbers mean. Type 2, event 1 gives "Region Is Exited".
CString GetSensorEventName(int sensorType, int event) {
  static const char* const kTouch[] = {"Is Clicked", "Enter Mouse Over", "Exit Mouse Over",
                                       "Send isOver ROUTE (advanced)"};
  static const char* const kVisibility[] = {"Becomes Visible", "Becomes Not Visible"};
  static const char* const kProximity[] = {"Region Is Entered", "Region Is Exited", "Send position ROUTE (advanced)",
                                           "Send orientation ROUTE (advanced)"};
  static const char* const kKeyboard[] = {"Key is Pressed", "Key is Released"};
  static const char* const kPlane[] = {"Send Position ROUTE", "Send Track Point ROUTE", "Enter Mouse Over",
                                       "Exit Mouse Over", "Send isOver ROUTE (advanced)"};
  static const char* const kTurning[] = {"Send Orientation ROUTE", "Send Track Point ROUTE", "Enter Mouse Over",
                                         "Exit Mouse Over", "Send isOver ROUTE (advanced)"};
  struct Row {
    const char* const* names;
    int count;
  };
  // One row per sensor type, 0 to 6; types 5 and 6 share the same names. Each count must match its
  // list, as it is the only bound on the event.
  static const Row kRows[] = {{kTouch, 4},    {kVisibility, 2}, {kProximity, 4}, {kKeyboard, 2},
                              {kPlane, 5},    {kTurning, 5},    {kTurning, 5}};
  // The limit 6 is the last row of the table and has to grow with it. Past the row check, type 1
  // with event 2 is still refused, because that row holds two names.
  if (sensorType < 0 || sensorType > 6) return CString();
  const Row& row = kRows[sensorType];
  if (event < 0 || event >= row.count) return CString();
  return row.names[event];
}

int GetTargetActionNames(CNode__* target, CStringArray& names) {
  // Clearing first means a null target leaves an empty list and not the names of the previous one.
  names.RemoveAll();
  if (!target) return 0;
  static const char* const kAnimation[] = {"Start at Begining",
                                           "Stop",
                                           "Restart",
                                           "Toggle",
                                           "ROUTE to startTime (advanced)",
                                           "ROUTE to stopTime (advanced)",
                                           "ROUTE to pauseTime (advanced)",
                                           "ROUTE to resumeTime (advanced)",
                                           "ROUTE to enable (advanced)"};
  static const char* const kMovie[] = {"Start Movie at Begining",
                                       "Stop Movie",
                                       "Restart Movie",
                                       "Toggle Movie",
                                       "ROUTE to Movie startTime (advanced)",
                                       "ROUTE to Movie stopTime (advanced)",
                                       "ROUTE to Movie pauseTime (advanced)",
                                       "ROUTE to Movie resumeTime (advanced)"};
  static const char* const kBindable[] = {"Bind", "Unbind", "ROUTE to bind (advanced)"};
  static const char* const kLight[] = {"Turn On", "Turn Off", "Toggle", "ROUTE to on (advanced)"};
  static const char* const kSensor[] = {"Enable", "Disable", "ROUTE to enable (advanced)"};
  static const char* const kGroup[] = {"ROUTE to translation (advanced)", "ROUTE to rotation (advanced)", "Hide",
                                       "Unhide"};
  auto add = [&names](const char* const* list, int count) {
    for (int i = 0; i < count; ++i) names.Add(list[i]);
  };
  switch (target->m_nNodeKind) {
    case kNodeTProc: add(kAnimation, 9); break;
    // A sound takes the animation names without the last, "ROUTE to enable (advanced)".
    case kNodeSound: add(kAnimation, 8); break;
    case kNodeShape: add(kMovie, 8); break;
    case kNodeViewPoint:
    case kNodeBackground:
    case kNodeFog:
    case kNodeNavInfo: add(kBindable, 3); break;
    case kNodeLight: add(kLight, 4); break;
    case kNodeSensor: add(kSensor, 3); break;
    case kNodeGroup:
      // A LOD or Switch gets one name per child after the "Set NO levels" entry, so level i stands
      // at position i + 1. Three children give four names, ending with "Set level # 2". Any other
      // group gets the fixed four.
      if (CGroup* group = target->AsLODOrSwitch()) {
        names.Add("Set NO levels");
        const int children = static_cast<int>(group->m_Children.GetCount());
        for (int i = 0; i < children; ++i) {
          CString name;
          name.Format("Set level # %d", i);
          names.Add(name);
        }
      } else {
        add(kGroup, 4);
      }
      break;
    default: break;
  }
  return static_cast<int>(names.GetSize());
}

// Only the two direct actions have a wording here; the third bindable action, the ROUTE at
// position 2, gives an empty string.
CString GetBindActionName(int action) {
  switch (action) {
    case 0: return "Binds";
    case 1: return "Unbinds";
    default: return CString();
  }
}
