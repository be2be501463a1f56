// The behaviours of lights, bindable nodes, sensors, shapes and groups as
// targets of behaviour entries: lights are switched, bindable nodes bound on
// the simulation's stacks, sensors enabled and disabled, shapes pass movie
// actions on, groups move, hide or switch children. What a start saves, the
// end puts back.
#include "studio/animation/scene_simulator.h"
#include "studio/animation/transform_snapshots.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"

namespace {

// Snapshots are added at the tail and taken from the head, so they come back in the order they
// were saved. The caller owns the result, which is null when the list is missing or empty.
CObject* TakeSnapshot(CObList* list) { return list && !list->IsEmpty() ? list->RemoveHead() : nullptr; }

// The entries of a sensor whose targets a drag or a proximity output moves.
bool MovesTarget(const CSensor* sensor, const CTrigger* entry) {
  // StartBehavior and StopBehavior both filter with this test. They must agree on the entries, or
  // the snapshots in the shared list would go to the wrong nodes.
  const int type = sensor->m_nSensorType;
  if (type >= 4 && type <= 6) return entry->m_nEvent == 0;
  if (type == 2) return entry->m_nEvent == 2 || entry->m_nEvent == 3;
  return false;
}

// Common path of the bindable nodes. It does nothing unless a simulation is running; the log gets
// the action as it was asked for, before action 2 is resolved. Action 2 binds on a nonzero value
// and unbinds on zero. After that, 0 means bind and any other action means unbind.
template <class Bind>
int FireBindable(const char* kind, CNode__* node, int action, int timeMs, CVrmlDoc* document, CTrigger* entry,
                 CNode__* source, int value, Bind bind) {
  if (!g_pSceneSimulator || SimulationActive != 2) return 0;
  LogTargetFiring(kind, node, action, timeMs, document, entry, source, GetBindActionName(action));
  if (action == 2) action = value ? 0 : 1;
  return bind(node, action != 0);
}

}  // namespace

// ---------------------------------------------------------------- lights

void CLight::StartBehavior(int, CObList*) { m_bSavedOn = m_bOn; }

// The saved state sits in the light itself, so the shared snapshot list is not touched.
void CLight::StopBehavior(CObList*) { m_bOn = m_bSavedOn; }

// Actions 0 to 2 switch on, off and over, and action 3 follows the value. Only a real change marks
// the views for redrawing and returns 2; switching on a light that is already on returns 0.
int CLight::Fire(int action, int timeMs, CVrmlDoc* document, CTrigger* entry, CNode__* source, int value,
                 const double*) {
  LogTargetFiring("Light", this, action, timeMs, document, entry, source, GetActionName(action, 0));
  const int before = m_bOn;
  switch (action) {
    case 0: m_bOn = 1; break;
    case 1: m_bOn = 0; break;
    case 2: m_bOn = m_bOn ? 0 : 1; break;
    case 3: m_bOn = value ? 1 : 0; break;
    default: break;
  }
  if (m_bOn == before) return 0;
  if (document) document->MarkViewsForFullRedraw(false);
  return 2;
}

CString CLight::GetActionName(int action, int generic) {
  switch (action) {
    case 0: return "Turns On";
    case 1: return "Turns Off";
    // Outside the generic form the text tells what the toggle will do now. Fire therefore logs it
    // before it changes m_bOn.
    case 2: return generic ? "Toggles" : (m_bOn ? "Toggles Off" : "Toggles On");
    default: return CString();
  }
}

// ---------------------------------------------------------------- bindable nodes

int CViewPoint::Fire(int action, int timeMs, CVrmlDoc* document, CTrigger* entry, CNode__* source, int value,
                     const double*) {
  // The four bindable kinds differ only in their log label and in the simulator stack they reach.
  return FireBindable("ViewPoint", this, action, timeMs, document, entry, source, value,
                      [](CNode__* node, bool unbind) { return g_pSceneSimulator->BindViewpoint(node, unbind); });
}

int CBackG::Fire(int action, int timeMs, CVrmlDoc* document, CTrigger* entry, CNode__* source, int value,
                 const double*) {
  return FireBindable("Background", this, action, timeMs, document, entry, source, value,
                      [](CNode__* node, bool unbind) { return g_pSceneSimulator->BindBackground(node, unbind); });
}

int CFog::Fire(int action, int timeMs, CVrmlDoc* document, CTrigger* entry, CNode__* source, int value,
               const double*) {
  return FireBindable("Fog", this, action, timeMs, document, entry, source, value,
                      [](CNode__* node, bool unbind) { return g_pSceneSimulator->BindFog(node, unbind); });
}

int CNavInfo::Fire(int action, int timeMs, CVrmlDoc* document, CTrigger* entry, CNode__* source, int value,
                   const double*) {
  return FireBindable("NavigationInfo", this, action, timeMs, document, entry, source, value,
                      [](CNode__* node, bool unbind) { return g_pSceneSimulator->BindNavigationInfo(node, unbind); });
}

CString CViewPoint::GetActionName(int action, int) { return GetBindActionName(action); }
CString CBackG::GetActionName(int action, int) { return GetBindActionName(action); }
CString CFog::GetActionName(int action, int) { return GetBindActionName(action); }
CString CNavInfo::GetActionName(int action, int) { return GetBindActionName(action); }

// ---------------------------------------------------------------- sensors

void CSensor::StartBehavior(int, CObList* savedStates) {
  // A sensor starts out inactive, and its enabled flag is kept in the node because actions may
  // change it during the run.
  m_bActive = 0;
  m_bSavedEnabled = m_bEnabled;
  if (!savedStates) return;
  for (POSITION pos = m_Triggers.GetHeadPosition(); pos;) {
    auto* entry = static_cast<CTrigger*>(m_Triggers.GetNext(pos));
    // An entry counts only if it moves its target and a transform group is found for that target.
    // Two entries with one target add two snapshots, and StopBehavior takes two.
    if (!entry || !entry->m_pTarget || !MovesTarget(this, entry) || !FindKeyTransformGroup(entry->m_pTarget)) continue;
    savedStates->AddTail(SnapshotTransform(entry->m_pTarget));
  }
}

// Walks the entries in the same order and with the same conditions as StartBehavior, taking one
// snapshot from the head for each entry that qualifies.
void CSensor::StopBehavior(CObList* savedStates) {
  m_bEnabled = m_bSavedEnabled;
  m_bActive = 0;
  for (POSITION pos = m_Triggers.GetHeadPosition(); pos;) {
    auto* entry = static_cast<CTrigger*>(m_Triggers.GetNext(pos));
    if (!entry || !entry->m_pTarget || !MovesTarget(this, entry)) continue;
    CGroup* group = FindKeyTransformGroup(entry->m_pTarget);
    if (!group) continue;
    CObject* snapshot = TakeSnapshot(savedStates);
    RestoreTransform(group, snapshot);
    delete snapshot;
  }
}

int CSensor::Fire(int action, int timeMs, CVrmlDoc* document, CTrigger* entry, CNode__* source, int value,
                  const double*) {
  // Resolved before logging, unlike in FireBindable, so the log names the outcome: action 2 with a
  // nonzero value is logged as "Enabled".
  if (action == 2) action = value ? 0 : 1;
  if (!g_pSceneSimulator || SimulationActive != 2) return 0;
  LogTargetFiring("Sensor", this, action, timeMs, document, entry, source, GetActionName(action, 0));
  return SetEnabled(action == 0 ? 1 : 0);
}

CString CSensor::GetActionName(int action, int) { return action == 0 ? "Enabled" : "Disabled"; }

// ---------------------------------------------------------------- shapes

int CShape::Fire(int action, int timeMs, CVrmlDoc* document, CTrigger* entry, CNode__* source, int value,
                 const double* data) {
  // The shape has no actions of its own: without a movie texture it reports 0, otherwise the
  // texture's result is passed back.
  CImageTexture* movie = GetMovieTexture();
  if (!movie) return 0;
  return movie->Fire(action, timeMs, document, entry, source, value, data);
}

CString CShape::GetActionName(int action, int) {
  // Names are given only if the geometry or the node itself is of the faces kind; actions outside
  // 0 to 7 stay empty.
  if (GetShapeGeometryKind() != kNodeFaces && m_nNodeKind != kNodeFaces) return CString();
  CString name;
  if (action >= 0 && action <= 5) name.Format("Set_%d", action);
  else if (action == 6) name = "Increment";
  else if (action == 7) name = "Decrement";
  return name;
}

// ---------------------------------------------------------------- groups

void CGroup::StartBehavior(int, CObList* savedStates) {
  if (m_nSubtype == kGroupSwitch) {
    // A switch needs just its choice, kept in the node; other groups with option bit 2 put a
    // snapshot in the shared list. That bit must not change during the run, as StopBehavior tests
    // it again to decide whether to take one.
    m_nSavedWhichChoice = m_nWhichChoice;
  } else if ((m_nOptions & 2u) && savedStates) {
    savedStates->AddTail(SnapshotTransform(this));
  }
}

void CGroup::StopBehavior(CObList* savedStates) {
  if (m_nSubtype == kGroupSwitch) {
    SetWhichChoice(m_nSavedWhichChoice);
  } else if ((m_nOptions & 2u) && savedStates && !savedStates->IsEmpty()) {
    // Removal from the list passes ownership here, so the snapshot is deleted once it is applied.
    CObject* snapshot = savedStates->RemoveHead();
    RestoreTransform(FindKeyTransformGroup(this), snapshot);
    delete snapshot;
  }
}

int CGroup::Fire(int action, int timeMs, CVrmlDoc* document, CTrigger* entry, CNode__* source, int value,
                 const double* data) {
  LogTargetFiring("Switch", this, action, timeMs, document, entry, source, GetActionName(action, 0));
  // Item actions count from one: action 3 picks choice 2, while 0 or less picks -1, no child.
  if (AsLODOrSwitch()) return SetWhichChoice(action <= 0 ? -1 : action - 1) ? 1 : 0;
  CGroup* transform = FindKeyTransformGroup(this);
  if (!transform) return 0;
  switch (action) {
    case 0:
      // For these two actions value carries the count of numbers in data; with another count the
      // transform is left alone.
      if (data && value == 3) transform->SetNodeTransform(data, nullptr, nullptr, nullptr, 0, 0);
      return 1;
    case 1:
      if (data && value == 4) transform->SetNodeTransform(nullptr, data, nullptr, nullptr, 0, 0);
      return 1;
    // Option bit 1 hides the group for the simulation. ClearSimulationHiding clears it at the end,
    // so the hiding does not stay in the scene.
    case 2: transform->m_nOptions |= 1u; return 1;
    case 3: transform->m_nOptions &= ~1u; return 1;
    default: return 0;
  }
}

CString CGroup::GetActionName(int action, int) {
  CString name;
  // Uses the same numbering as Fire: action 3 reads "Activates Item # 2", the zero-based choice.
  if (action <= 0) name = "Deactivates All Items";
  else name.Format("Activates Item # %d", action - 1);
  return name;
}
