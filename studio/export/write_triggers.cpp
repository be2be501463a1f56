// The behaviour entries of animations and sensors as X3D event networks:
// what each action and event code means as a field of the target or of the
// source (the endpoint records), how a pair of endpoints becomes a chain of
// BooleanFilter, BooleanTrigger, IntegerTrigger and TimeTrigger nodes with
// their ROUTE lines, and the BooleanToggle that keeps a toggled node's state.
// Generated nodes are written at once, at the current place of the output;
// the ROUTE lines are queued and written at the end of the scope.
#include <algorithm>
#include <vector>

#include "studio/export/scene_writer.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"

namespace {

using EP = CTriggerEndpoint;

bool IsAnimation(CNode__* node) { return node && node->m_nNodeKind == kNodeTProc && node->IsKindOf(RUNTIME_CLASS(CTProc)); }

// Only the presence of the key matters; the value stored with it is ignored.
bool IsInToggleMap(CSceneWriter* writer, CNode__* node) {
  WORD value = 0;
  return writer && node && writer->m_ToggleMap.Lookup(node, value);
}

// "inputTrue" or "inputFalse": the output of a BooleanFilter that passes the
// source's constant.
const char* FilterOutput(const CTriggerEndpoint& source) { return source.m_nConstant ? "inputTrue" : "inputFalse"; }

}  // namespace

// The ROUTE lines and the BooleanToggle nodes must agree on this name, for example "toggle___Lamp"
// for a node named Lamp. The second endpoint of a light builds the same name from its prefix, so
// the two spellings have to change together.
CString GetToggleName(CNode__* node) { return CString("toggle___") + (node ? node->m_strDefName : CString()); }

// ---------------------------------------------------------------- endpoints

CString CTrigger::GetTargetEndpoints(CSceneWriter* writer, CTriggerEndpoint* endpoints, int& count) {
  // The array needs room for two records. The returned word is empty when the action has no
  // meaning for the target, and WriteNetwork then drops the entry; count is 1 even in that case,
  // so it cannot be used as the test.
  count = 1;
  EP& t = endpoints[0];
  t = EP();
  CNode__* target = m_pTarget;
  if (!target) return CString();
  const int a = m_nAction;
  // Action codes 4 to 7 pick one of the four time fields by position: 6 gives kFields[2],
  // "pauseTime". They are direct, so the source's own time value is passed on.
  auto times = [&](const char* prefix, bool wholeName) -> CString {
    static const char* const kFields[4] = {"startTime", "stopTime", "pauseTime", "resumeTime"};
    t.m_strPrefix = prefix;
    t.m_bWholeName = wholeName ? 1 : 0;
    if (a >= 4 && a <= 7) {
      t.Set(kFields[a - 4], EP::kTime, EP::kDirect);
      return t.m_strField;
    }
    return CString();
  };
  switch (target->m_nNodeKind) {
    case kNodeShape: {
      auto* shape = dynamic_cast<CShape*>(target);
      if (!shape || !shape->HasMovieTexture()) return CString();
      if (a >= 0 && a <= 3) {
        // Action 1 stops the movie, while 0, 2 and 3 start it. The prefix turns a Shape named
        // Screen into the route target "MovieTexture_Screen".
        t.Set(a == 1 ? "stopTime" : "startTime", EP::kTime, EP::kConstant);
        t.m_strPrefix = "MovieTexture_";
        return t.m_strField;
      }
      return times("MovieTexture_", false);
    }
    case kNodeGroup: {
      if (target->IsLODOrSwitch()) {
        if (a < 0) return CString();
        // Action 0 selects no child, and higher codes are one above the child index: action 3
        // gives whichChoice 2.
        t.Set("whichChoice", EP::kInt32, EP::kConstant, a == 0 ? -1 : a - 1);
        return "choice";
      }
      switch (a) {
        // m_bTransform makes WriteNetwork address the target by GetTransformDefName instead of its
        // own DEF name.
        case 0: t.Set("set_translation", EP::kVec3f, EP::kDirect); t.m_bTransform = 1; return "move";
        case 1: t.Set("set_rotation", EP::kRotation, EP::kDirect); t.m_bTransform = 1; return "turn";
        case 2:
        case 3:
          // Hiding and showing act on a Switch named "hide_switch_" plus the group's name: -1
          // shows no child, 0 shows the first.
          t.Set("whichChoice", EP::kInt32, EP::kConstant, a == 2 ? -1 : 0);
          t.m_strPrefix = "hide_switch_";
          return a == 2 ? "hide" : "show";
        default: return CString();
      }
    }
    case kNodeViewPoint:
    case kNodeBackground:
    case kNodeFog:
    case kNodeNavInfo:
      if (a == 0 || a == 1) {
        // Actions 0 and 1 send a fixed TRUE or FALSE whatever the event carries. Action 2 below
        // passes the source's boolean through.
        t.Set("set_bind", EP::kBool, EP::kConstant, a == 0 ? 1 : 0);
        return a == 0 ? "bind" : "unbind";
      }
      if (a == 2) {
        t.Set("set_bind", EP::kBool, EP::kDirect);
        return "bind";
      }
      return CString();
    case kNodeSound: {
      auto* sound = dynamic_cast<CSound*>(target);
      if (!sound) return CString();
      CString clip = sound->GetAudioClipName();
      if (a >= 0 && a <= 3) {
        t.Set(a == 1 ? "stopTime" : "startTime", EP::kTime, EP::kConstant);
        // The clip name is the complete route target, not a prefix to the Sound's DEF name, so an
        // unnamed Sound can still be controlled when its clip has a name.
        t.m_strPrefix = clip;
        t.m_bWholeName = 1;
        return t.m_strField;
      }
      return times(clip, true);
    }
    case kNodeLight:
      if (a == 0 || a == 1) {
        t.Set("on", EP::kBool, EP::kConstant, a == 0 ? 1 : 0);
        // A light that some entry toggles keeps its BooleanToggle in step.
        if (IsInToggleMap(writer, target)) {
          EP& second = endpoints[1];
          second = EP();
          second.Set("toggle", EP::kBool, EP::kConstant, a == 0 ? 1 : 0);
          second.m_strPrefix = "toggle___";
          count = 2;
        }
        return a == 0 ? "on" : "off";
      }
      if (a == 2) {
        // The light is not addressed directly: this mode sends the event to the BooleanToggle,
        // whose output then drives "on".
        t.Set("on", EP::kBool, EP::kLightToggle);
        return "toggle";
      }
      if (a == 3) {
        t.Set("on", EP::kBool, EP::kDirect);
        return "on";
      }
      return CString();
    case kNodeSensor:
      if (a == 0 || a == 1) {
        t.Set("enabled", EP::kBool, EP::kConstant, a == 0 ? 1 : 0);
        return a == 0 ? "enable" : "disable";
      }
      if (a == 2) {
        t.Set("enabled", EP::kBool, EP::kDirect);
        return "enable";
      }
      return CString();
    case kNodeTProc:
      // For restart, stop, start and toggle, the mode decides the routes, and WriteNetwork does
      // not use the field name set here. Action 8 does use it, and codes 4 to 7 reach the time
      // fields through the default case.
      switch (a) {
        case 0: t.Set("reset", EP::kBool, EP::kAnimationRestart, 1); return "restart";
        case 1: t.Set("enabled", EP::kBool, EP::kAnimationStop); return "stop";
        case 2: t.Set("enabled", EP::kBool, EP::kAnimationStart); return "start";
        case 3: t.Set("enabled", EP::kBool, EP::kAnimationToggle); return "toggle";
        case 8: t.Set("enabled", EP::kBool, EP::kDirect); return "enable";
        default: return times("", false);
      }
    default: return CString();
  }
}

CString CTrigger::GetSourceEndpoints(CNode__* source, CTriggerEndpoint* endpoints, int& count) {
  count = 1;
  EP& s = endpoints[0];
  s = EP();
  const int e = m_nEvent;
  if (!source) return CString();
  // Any source that is not a sensor is treated as an animation and described by the outputs of its
  // TimeSensor.
  if (source->m_nNodeKind != kNodeSensor) {
    // An animation's TimeSensor.
    if (e == 0 || e == 2 || e >= 7) {
      bool starts = e == 0;
      s.Set("setPaused", EP::kBool, EP::kIgnored, starts ? 0 : 1);
      EP& second = endpoints[1];
      second = EP();
      second.Set("isActive", EP::kBool, EP::kConstant, starts ? 1 : 0);
      count = 2;
      return starts ? "starts" : "stops";
    }
    switch (e) {
      case 1: s.Set("cycleTime", EP::kTime, EP::kConstant); return "cycles";
      case 3: s.Set("startTime", EP::kTime, EP::kDirect); return "startTime";
      case 4: s.Set("stopTime", EP::kTime, EP::kDirect); return "stopTime";
      case 5: s.Set("cycleTime", EP::kTime, EP::kDirect); return "cycleTime";
      case 6: s.Set("enabled", EP::kBool, EP::kDirect); return "enabled";
      default: return CString();
    }
  }
  auto* sensor = dynamic_cast<CSensor*>(source);
  // Negative codes end here, so the default cases below for touch, visibility and proximity are
  // reached by code 0 and by codes above 3.
  if (!sensor || e < 0) return CString();
  switch (sensor->m_nSensorType) {
    case 0:  // touch
      switch (e) {
        case 1: s.Set("isOver", EP::kBool, EP::kConstant, 1); return "over";
        // The constant is the value of isOver that counts as the event: 0 means it fires when the
        // pointer leaves.
        case 2: s.Set("isOver", EP::kBool, EP::kConstant, 0); return "out";
        case 3: s.Set("isOver", EP::kBool, EP::kDirect); return "isOver";
        default: s.Set("touchTime", EP::kTime, EP::kConstant); return "touch";
      }
    case 1:  // visibility
    case 2:  // proximity
      switch (e) {
        case 1: s.Set("exitTime", EP::kTime, EP::kConstant); return "exit";
        case 2: s.Set("position_changed", EP::kVec3f, EP::kDirect); return "position";
        case 3: s.Set("orientation_changed", EP::kRotation, EP::kDirect); return "orientation";
        default: s.Set("enterTime", EP::kTime, EP::kConstant); return "enter";
      }
    case 3:  // keyboard: an output of the keyboard sensor's PROTO instance
      if (e == 0 || e == 1) {
        s.Set("trigger", EP::kBool, EP::kConstant, e == 0 ? 1 : 0);
        return e == 0 ? "press" : "release";
      }
      return CString();
    case 4:  // plane
    case 5:  // cylinder
    case 6:  // sphere
      switch (e) {
        case 0:
          // Dragging a plane sensor yields a translation, while cylinder and sphere sensors yield
          // a rotation. The type matters, because a direct target must match it.
          if (sensor->m_nSensorType == 4)
            s.Set("translation_changed", EP::kVec3f, EP::kDirect);
          else
            s.Set("rotation_changed", EP::kRotation, EP::kDirect);
          return "drag";
        case 1: s.Set("trackPoint_changed", EP::kVec3f, EP::kDirect); return "trackPoint";
        case 2: s.Set("isOver", EP::kBool, EP::kConstant, 1); return "over";
        case 3: s.Set("isOver", EP::kBool, EP::kConstant, 0); return "out";
        case 4: s.Set("isOver", EP::kBool, EP::kDirect); return "isOver";
        default: return CString();
      }
    default: return CString();
  }
}

// ---------------------------------------------------------------- chains

CString CSceneWriter::NextGeneratedName() {
  // The counter moves on with each call, so a name is not handed out twice while it keeps
  // counting. The numbers in the output follow the order of these calls, so reordering them
  // renames generated nodes.
  CString name;
  name.Format("Xvert%d", m_nGeneratedNodeCounter);
  ++m_nGeneratedNodeCounter;
  return name;
}

// Lines are kept in the order queued. An example is "ROUTE Button.touchTime TO
// Xvert0.set_triggerTime".
void CSceneWriter::QueueRoute(const char* fromNode, const char* fromField, const char* toNode, const char* toField) {
  CString line;
  line.Format("ROUTE %s.%s TO %s.%s", fromNode, fromField, toNode, toField);
  m_RouteLines.AddTail(line);
}

namespace {

// A generated node without fields, written at once.
void WriteEmptyNode(CSceneWriter* writer, const char* type, const CString& name) {
  // A true result means that no body was opened, so the end is written only after false.
  if (!writer->WriteNodeBegin(type, name, nullptr)) writer->WriteNodeEnd();
}

void WriteIntegerTrigger(CSceneWriter* writer, const CString& name, int value) {
  if (writer->WriteNodeBegin("IntegerTrigger", name, nullptr)) return;
  writer->WriteIntField("integerKey", value);
  writer->WriteNodeEnd();
}

}  // namespace

// Delivers the fixed value want to N.F when the event occurs. Sources that are neither boolean nor
// time write nothing.
void CSceneWriter::WriteBooleanChain(const char* S, const CTriggerEndpoint& s, const char* N, const char* F, bool want) {
  if (s.m_nType == EP::kBool) {
    CString x1 = NextGeneratedName();
    QueueRoute(S, s.m_strField, x1, "set_boolean");
    WriteEmptyNode(this, "BooleanFilter", x1);
    const char* out = FilterOutput(s);
    // The filter's output carries the same value it lets through, so it can go straight on when
    // that value is the wanted one. For "out", constant 0, with want true, x1 sends FALSE from
    // inputFalse and a second filter turns it into TRUE.
    if ((s.m_nConstant != 0) == want) {
      QueueRoute(x1, out, N, F);
    } else {
      CString x2 = NextGeneratedName();
      QueueRoute(x1, out, x2, "set_boolean");
      WriteEmptyNode(this, "BooleanFilter", x2);
      QueueRoute(x2, "inputNegate", N, F);
    }
  } else if (s.m_nType == EP::kTime) {
    CString x1 = NextGeneratedName();
    QueueRoute(S, s.m_strField, x1, "set_triggerTime");
    WriteEmptyNode(this, "BooleanTrigger", x1);
    // A BooleanTrigger answers a time event with TRUE, so a wanted FALSE needs a negating filter
    // behind it.
    if (want) {
      QueueRoute(x1, "triggerTrue", N, F);
    } else {
      CString x2 = NextGeneratedName();
      QueueRoute(x1, "triggerTrue", x2, "set_boolean");
      QueueRoute(x2, "inputNegate", N, F);
      WriteEmptyNode(this, "BooleanFilter", x2);
    }
  }
}

void CSceneWriter::WriteIntegerChain(const char* S, const CTriggerEndpoint& s, const char* N, const char* F, int value) {
  // Tested before any name is taken, so an unsupported source does not use up numbers.
  if (s.m_nType != EP::kBool && s.m_nType != EP::kTime) return;
  CString x1 = NextGeneratedName();
  CString x2 = NextGeneratedName();
  if (s.m_nType == EP::kBool) {
    QueueRoute(S, s.m_strField, x1, "set_boolean");
    // An IntegerTrigger fires on TRUE and FALSE alike. Without the filter in front, both entering
    // and leaving a touch sensor would send the value.
    QueueRoute(x1, FilterOutput(s), x2, "set_boolean");
    QueueRoute(x2, "triggerValue", N, F);
    WriteEmptyNode(this, "BooleanFilter", x1);
  } else {
    QueueRoute(S, s.m_strField, x1, "set_triggerTime");
    QueueRoute(x1, "triggerTrue", x2, "set_boolean");
    QueueRoute(x2, "triggerValue", N, F);
    WriteEmptyNode(this, "BooleanTrigger", x1);
  }
  WriteIntegerTrigger(this, x2, value);
}

// A time source already carries what the target field needs, so it takes one ROUTE and no extra
// nodes. A boolean is filtered first, because a TimeTrigger also fires on either value.
void CSceneWriter::WriteTimeChain(const char* S, const CTriggerEndpoint& s, const char* N, const char* F) {
  if (s.m_nType == EP::kBool) {
    CString x1 = NextGeneratedName();
    CString x2 = NextGeneratedName();
    QueueRoute(S, s.m_strField, x1, "set_boolean");
    QueueRoute(x1, FilterOutput(s), x2, "set_boolean");
    QueueRoute(x2, "triggerTime", N, F);
    WriteEmptyNode(this, "BooleanFilter", x1);
    WriteEmptyNode(this, "TimeTrigger", x2);
  } else if (s.m_nType == EP::kTime) {
    QueueRoute(S, s.m_strField, N, F);
  }
}

// ---------------------------------------------------------------- networks

void CTrigger::WriteNetwork(CSceneWriter* writer, CNode__* source) {
  CNode__* target = m_pTarget;
  if (!writer || !source || !target) return;
  CTriggerEndpoint targets[2], sources[2];
  int targetCount = 1, sourceCount = 1;
  CString action = GetTargetEndpoints(writer, targets, targetCount);
  CString event = GetSourceEndpoints(source, sources, sourceCount);
  if (action.IsEmpty() || event.IsEmpty()) return;
  const bool pausable = IsAnimation(target) && static_cast<CTProc*>(target)->m_bNamePrefix != 0;
  const CString S = source->m_strDefName;
  const CString toggle = GetToggleName(target);
  // A ROUTE names both ends by DEF name: without one there is nothing that
  // a line could name.
  if (S.IsEmpty()) return;
  for (int i = 0; i < targetCount; ++i) {
    const CTriggerEndpoint& t = targets[i];
    const CTriggerEndpoint& first = sources[0];
    const bool targetDirect = t.m_nMode == EP::kDirect;
    const bool sourceDirect = first.m_nMode == EP::kDirect;
    // Two direct ends pass the value unconverted, so the types must match: a proximity sensor's
    // position can move a group, its orientation cannot.
    if (targetDirect && sourceDirect && t.m_nType != first.m_nType) continue;
    // An event used only as a signal has no value for a direct target, except that its time can
    // feed a time field: touchTime may go to startTime.
    if (targetDirect && !sourceDirect && (first.m_nType != EP::kTime || t.m_nType != EP::kTime)) continue;
    // The reverse does not fit either: a fixed action needs an event that marks one moment, not a
    // stream of values.
    if (!targetDirect && sourceDirect) continue;
    // Builds the route target. A group Door gives "hide_switch_Door" when hidden, while a whole
    // name replaces the DEF name entirely. An empty result skips this record.
    CString N = t.m_bTransform ? target->GetTransformDefName() : target->m_strDefName;
    if (!t.m_strPrefix.IsEmpty()) N = t.m_bWholeName ? t.m_strPrefix : t.m_strPrefix + N;
    if (N.IsEmpty() || (!t.m_bWholeName && target->m_strDefName.IsEmpty())) continue;
    for (int k = 0; k < sourceCount; ++k) {
      const CTriggerEndpoint& s = sources[k];
      if (s.m_nMode == EP::kIgnored) continue;
      const bool direct = targetDirect || s.m_nMode == EP::kDirect;
      switch (t.m_nMode) {
        case EP::kLightToggle:
          // A BooleanToggle flips only when it receives TRUE, so the chain always asks for true,
          // even if the event itself was a FALSE. The flipped state is then routed to the light.
          writer->WriteBooleanChain(S, s, toggle, "set_boolean", true);
          writer->QueueRoute(toggle, "toggle", N, t.m_strField);
          break;
        // The toggle's new state chooses the branch: TRUE resumes and starts the animation, FALSE
        // pauses it. The filter splits the two cases and the TimeTriggers turn them into times.
        case EP::kAnimationToggle: {
          writer->WriteBooleanChain(S, s, toggle, "set_boolean", true);
          CString x1 = writer->NextGeneratedName();
          CString x2 = writer->NextGeneratedName();
          CString x3 = writer->NextGeneratedName();
          WriteEmptyNode(writer, "BooleanFilter", x1);
          WriteEmptyNode(writer, "TimeTrigger", x2);
          WriteEmptyNode(writer, "TimeTrigger", x3);
          writer->QueueRoute(toggle, "toggle", x1, "set_boolean");
          writer->QueueRoute(x1, "inputTrue", x2, "set_boolean");
          writer->QueueRoute(x1, "inputFalse", x3, "set_boolean");
          writer->QueueRoute(x2, "triggerTime", N, "resumeTime");
          writer->QueueRoute(x2, "triggerTime", N, "startTime");
          writer->QueueRoute(x3, "triggerTime", N, "pauseTime");
          break;
        }
        case EP::kAnimationStart:
        case EP::kAnimationRestart:
          // A paused TimeSensor is still active and ignores a new startTime, so resumeTime is sent
          // as well. The startTime route covers the case where it is not running.
          if (pausable) writer->WriteTimeChain(S, s, N, "resumeTime");
          writer->WriteTimeChain(S, s, N, "startTime");
          // This sets the "toggle" field directly instead of sending set_boolean, so the stored
          // state becomes TRUE rather than flipping. The next toggle event then pauses the
          // animation.
          if (IsInToggleMap(writer, target)) writer->WriteBooleanChain(S, s, toggle, "toggle", true);
          break;
        case EP::kAnimationStop:
          writer->WriteTimeChain(S, s, N, pausable ? "pauseTime" : "stopTime");
          if (IsInToggleMap(writer, target)) writer->WriteBooleanChain(S, s, toggle, "toggle", false);
          break;
        default:
          // A fixed boolean goes through a chain even when the types match, because the value sent
          // must be the action's, not the source's. Other matching types need just the ROUTE.
          if (s.m_nType == t.m_nType) {
            if (t.m_nType == EP::kBool && !direct)
              writer->WriteBooleanChain(S, s, N, t.m_strField, t.m_nConstant != 0);
            else
              writer->QueueRoute(S, s.m_strField, N, t.m_strField);
          } else if (t.m_nType == EP::kBool) {
            writer->WriteBooleanChain(S, s, N, t.m_strField, t.m_nConstant != 0);
          } else if (t.m_nType == EP::kTime) {
            writer->WriteTimeChain(S, s, N, t.m_strField);
          } else if (t.m_nType == EP::kInt32) {
            // The choice number becomes the integerKey: touching a sensor whose action is 3 on a
            // Switch sends whichChoice 2.
            writer->WriteIntegerChain(S, s, N, t.m_strField, t.m_nConstant);
          }
          break;
      }
    }
  }
}

// The flag is cleared before the loop, so a second call writes nothing until the sensor is marked
// again. That keeps the same networks from being written twice.
void CSensor::WriteTriggerNetworks(CSceneWriter* writer) {
  if (!writer || !m_bModified) return;
  m_bModified = 0;
  for (POSITION pos = m_Triggers.GetHeadPosition(); pos;)
    if (auto* entry = dynamic_cast<CTrigger*>(m_Triggers.GetNext(pos))) entry->WriteNetwork(writer, this);
}

// ---------------------------------------------------------------- toggles

void CSceneWriter::WriteToggleNodes(CNode__* scope) {
  // In name order, so that the output does not depend on where the nodes
  // lie in memory; a name is written once.
  std::vector<CNode__*> nodes;
  for (POSITION pos = m_ToggleMap.GetStartPosition(); pos;) {
    void* key = nullptr;
    WORD value = 0;
    m_ToggleMap.GetNextAssoc(pos, key, value);
    auto* node = static_cast<CNode__*>(key);
    // Only nodes enclosed by the given scope are taken, since a DEF name can be routed to only
    // within its own scope.
    if (node && node->FindEnclosingProtoDeclare(false) == scope) nodes.push_back(node);
  }
  std::sort(nodes.begin(), nodes.end(),
            [](CNode__* a, CNode__* b) { return a->m_strDefName.str() < b->m_strDefName.str(); });
  CString last;
  for (size_t i = 0; i < nodes.size(); ++i) {
    CNode__* node = nodes[i];
    // Sorting has put equal names side by side, so comparing with the last one written is enough
    // to find duplicates. Unnamed nodes are skipped, as no ROUTE could be tied to them
    // individually.
    if (node->m_strDefName.IsEmpty() || (i > 0 && node->m_strDefName == last)) continue;
    last = node->m_strDefName;
    // The toggle begins with the node's own starting state, so the first event reverses what is
    // seen: a light that is on gets TRUE, and its first toggle sends FALSE. An animation uses
    // m_bAutoStart; other kinds begin at false.
    bool state = false;
    if (node->m_nNodeKind == kNodeLight)
      if (auto* light = dynamic_cast<CLight*>(node)) state = light->m_bOn != 0;
    if (IsAnimation(node)) state = static_cast<CTProc*>(node)->m_bAutoStart != 0;
    if (WriteNodeBegin("BooleanToggle", GetToggleName(node), nullptr)) continue;
    WriteBoolField("toggle", state);
    WriteNodeEnd();
  }
}
