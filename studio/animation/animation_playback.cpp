// Animation node playback: what an animation node saves at the start of a
// simulation, how a step turns the clock into a cycle fraction, how the keys
// are interpolated and applied, which events it raises, how it answers
// actions, and how everything comes back at the end.
#include <cmath>

#include "studio/animation/scene_simulator.h"
#include "studio/animation/transform_snapshots.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/cross_section.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"

namespace {

// Plays keyframes into the scene and puts the scene back afterwards. StartBehavior appends
// snapshots of what the keys move or reshape to a shared list, and StopBehavior takes them off its
// head in the same order. In between, StepBehavior turns the clock into a fraction of a cycle for
// ApplyFraction, which finds the two keys around it for an entry and has InterpolateKeys and
// InterpolateCrossSection write the blend. Fire changes the run state and the start time that the
// next step reads. Step results are bit masks joined with OR.
bool IsSweepKind(int kind) { return kind == kNodeSweep || kind == kNodeSculpture; }
bool IsExtrusionKind(int kind) { return kind == kNodeExtrusion || IsSweepKind(kind); }

CKeyData* FirstKey(CNodeKeyData* entry) {
  return entry->m_Keys.IsEmpty() ? nullptr : static_cast<CKeyData*>(entry->m_Keys.GetHead());
}

// The swept or sculptured surface of the entry when its keys move
// vertebrae; the extrusion-family geometry when they hold a cross section.
CSweep* VertebraGeometry(CNodeKeyData* entry, bool sections) {
  // The first key stands for the whole entry: what it holds decides whether there is vertebra
  // data. StartBehavior and StopBehavior both ask here, so the snapshots saved and taken back
  // match in number only while the first key and the vertebra count stay the same during the run.
  CNode__* node = entry->m_pNode;
  CKeyData* first = FirstKey(entry);
  if (!node || !first || !IsSweepKind(node->GetShapeGeometryKind())) return nullptr;
  if (!(sections ? first->m_pVertebraCrossSections : first->m_pVertebraKeys)) return nullptr;
  return static_cast<CSweep*>(node->GetShapeGeometry());
}

CExtrusion* SectionGeometry(CNodeKeyData* entry) {
  CNode__* node = entry->m_pNode;
  CKeyData* first = FirstKey(entry);
  // The kind test has to precede the cast, because static_cast checks nothing at run time. Sweeps
  // and sculptures pass it too, so such an entry can have both vertebra snapshots and one of its
  // own cross section.
  if (!node || !first || !first->m_pCrossSection || !IsExtrusionKind(node->GetShapeGeometryKind())) return nullptr;
  return static_cast<CExtrusion*>(node->GetShapeGeometry());
}

// Ownership passes to the caller, who deletes the object. An absent or empty list gives null.
CObject* PopSnapshot(CObList* list) { return list && !list->IsEmpty() ? list->RemoveHead() : nullptr; }

// Spherical linear interpolation of two axis-angle rotations along the
// shorter arc, as the exported OrientationInterpolator plays them.
void SlerpRotations(const double* a, const double* b, double t, double* out) {
  // Builds x, y, z, w from half the angle. Dividing by the axis length lets an axis of any
  // non-zero length serve, and a zero axis counts as no turn.
  auto toQuaternion = [](const double* r, double* q) {
    double length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    if (length < 1e-12) {
      q[0] = q[1] = q[2] = 0;
      q[3] = 1;
      return;
    }
    double s = std::sin(r[3] / 2) / length;
    q[0] = r[0] * s, q[1] = r[1] * s, q[2] = r[2] * s, q[3] = std::cos(r[3] / 2);
  };
  double qa[4], qb[4];
  toQuaternion(a, qa);
  toQuaternion(b, qb);
  double dot = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
  // A quaternion and its negative are the same rotation, so flipping one picks the shorter way.
  // From 10 to 350 degrees about one axis the dot is cos(170), below zero; after the flip the
  // blend covers 20 degrees through zero instead of 340.
  if (dot < 0) {
    dot = -dot;
    for (double& v : qb) v = -v;
  }
  double wa, wb;
  // For nearly equal rotations the sine below approaches zero and the division would break down,
  // so plain linear weights are used; the normalization further down corrects the length.
  if (dot > 0.9999999) {
    wa = 1 - t, wb = t;
  } else {
    double angle = std::acos(dot > 1 ? 1 : dot);
    double s = std::sin(angle);
    wa = std::sin((1 - t) * angle) / s;
    wb = std::sin(t * angle) / s;
  }
  double q[4];
  // From no turn to 90 degrees about Y at t = 0.5, both weights are 0.3827 / 0.7071 = 0.5412,
  // giving y = 0.3827 and w = 0.9239, which is a turn of 45 degrees.
  for (int i = 0; i < 4; ++i) q[i] = wa * qa[i] + wb * qb[i];
  double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (norm < 1e-12) {
    out[0] = 0, out[1] = 0, out[2] = 1, out[3] = 0;
    return;
  }
  for (double& v : q) v /= norm;
  // A non-negative w keeps the resulting angle between 0 and pi.
  if (q[3] < 0)
    for (double& v : q) v = -v;
  // Rounding can leave w slightly above 1, which would make both the acos and the square root
  // below NaN.
  double w = q[3] > 1 ? 1 : q[3];
  double angle = 2 * std::acos(w);
  double s = std::sqrt(1 - w * w);
  if (s < 1e-12) {
    // No turn: keep the first key's axis.
    double length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    if (length < 1e-12) out[0] = 0, out[1] = 0, out[2] = 1;
    else out[0] = a[0] / length, out[1] = a[1] / length, out[2] = a[2] / length;
    out[3] = 0;
    return;
  }
  out[0] = q[0] / s, out[1] = q[1] / s, out[2] = q[2] / s, out[3] = angle;
}

bool PlaybackLogOpen() { return g_pSceneSimulator && g_pSceneSimulator->IsOutputOpen(); }

}  // namespace

// ---------------------------------------------------------------- start and stop

void CTProc::StartBehavior(int timeMs, CObList* savedStates) {
  m_nStartTime = timeMs;
  m_bRunning = m_bAutoStart ? 1 : 0;
  m_nElapsedAtStop = 0;
  m_dLastFraction = 0.0;
  // StepBehavior divides by the duration, so a zero or tiny one becomes one millisecond. This
  // changes the node itself, and StopBehavior does not undo it.
  if (m_dDuration < 1e-7) m_dDuration = 0.001;
  for (POSITION pos = m_NodeKeys.GetHeadPosition(); pos;) {
    auto* entry = static_cast<CNodeKeyData*>(m_NodeKeys.GetNext(pos));
    if (!entry || !savedStates) continue;
    // The order of the AddTail calls is a contract with StopBehavior: node transform, vertebra
    // transforms, vertebra cross sections, then the geometry's own cross section. A step added or
    // moved here must be mirrored there, or later snapshots go to the wrong objects.
    savedStates->AddTail(SnapshotTransform(entry->m_pNode));
    // Cached for the run, so that ApplyFraction need not search the subtree on each step; it
    // selects result 3 instead of 1.
    entry->m_bHasLight = entry->m_pNode && entry->m_pNode->HasLightInSubtree() ? 1 : 0;
    if (CSweep* sweep = VertebraGeometry(entry, false))
      for (int i = 0; i < sweep->GetVertebraCount(); ++i) {
        savedStates->AddTail(SnapshotTransform(sweep->GetVertebra(i)));
      }
    if (CSweep* sweep = VertebraGeometry(entry, true))
      for (int i = 0; i < sweep->GetVertebraCount(); ++i)
        if (CGroup* vertebra = sweep->GetVertebra(i); vertebra && vertebra->m_pCrossSection)
          savedStates->AddTail(new C2DData(*static_cast<C2DData*>(vertebra->m_pCrossSection)));
    if (CExtrusion* geometry = SectionGeometry(entry); geometry && geometry->GetCrossSection())
      savedStates->AddTail(new C2DData(*geometry->GetCrossSection()));
  }
}

void CTProc::StopBehavior(CObList* savedStates) {
  for (POSITION pos = m_NodeKeys.GetHeadPosition(); pos;) {
    auto* entry = static_cast<CNodeKeyData*>(m_NodeKeys.GetNext(pos));
    if (!entry) continue;
    // Cleared before the list is looked at, so the flag is reset even when there is nothing to
    // restore.
    entry->m_bHasLight = 0;
    if (!savedStates || savedStates->IsEmpty()) continue;
    if (CObject* snapshot = PopSnapshot(savedStates)) {
      RestoreTransform(FindKeyTransformGroup(entry->m_pNode), snapshot);
      delete snapshot;
    }
    bool reshaped = false;
    if (CSweep* sweep = VertebraGeometry(entry, false))
      for (int i = 0; i < sweep->GetVertebraCount(); ++i) {
        // One snapshot is taken for each vertebra, just as one was added, which keeps the list in
        // step for the entries that follow.
        CObject* snapshot = PopSnapshot(savedStates);
        RestoreTransform(sweep->GetVertebra(i), snapshot);
        delete snapshot;
        reshaped = true;
      }
    if (CSweep* sweep = VertebraGeometry(entry, true))
      for (int i = 0; i < sweep->GetVertebraCount(); ++i)
        if (CGroup* vertebra = sweep->GetVertebra(i); vertebra && vertebra->m_pCrossSection) {
          CObject* snapshot = PopSnapshot(savedStates);
          // The points are copied back into the existing section, so pointers to it stay valid;
          // the snapshot itself is then deleted.
          if (snapshot) static_cast<C2DData*>(vertebra->m_pCrossSection)->CopyPointsFrom(static_cast<C2DData*>(snapshot));
          delete snapshot;
          reshaped = true;
        }
    if (CExtrusion* geometry = SectionGeometry(entry); geometry && geometry->GetCrossSection()) {
      CObject* snapshot = PopSnapshot(savedStates);
      if (snapshot) geometry->GetCrossSection()->CopyPointsFrom(static_cast<C2DData*>(snapshot));
      delete snapshot;
      reshaped = true;
    }
    // Set only once all parts of the entry are restored. The node pointer cannot be null here,
    // since the geometry lookups return null without a node.
    if (reshaped)
      if (CNode__* geometry = entry->m_pNode->GetShapeGeometry()) geometry->SetModified(1);
  }
}

// ---------------------------------------------------------------- stepping

int CTProc::StepBehavior(int timeMs, CVrmlDoc* document) {
  if (!m_bRunning) return 0;
  // Elapsed time in cycles: with a duration of 2 seconds and a start at 1000, the time 6000 gives
  // 5000 / 2000 = 2.5.
  const double f = (timeMs - m_nStartTime) / (m_dDuration * 1000.0);
  if (!m_bLoop && f >= m_nCycles) {
    // The end is applied as 1.0 explicitly, because splitting a whole number of cycles as below
    // would give 0 and show the start of the cycle instead.
    int result = ApplyFraction(1.0, -1, nullptr, nullptr, nullptr, nullptr);
    // The state is settled before the events are raised, so a restart made while they are handled
    // is not overwritten. With the elapsed time at zero, a later resume begins at the start of the
    // cycle.
    m_bRunning = 0;
    m_nElapsedAtStop = 0;
    if (PlaybackLogOpen()) {
      CString line;
      line.Format("Animation; %s: Terminated at end of cycle\r\n", m_strDefName.GetString());
      g_pSceneSimulator->LogLine(line, 0);
      g_pSceneSimulator->RecordEvent(this, 2, timeMs, nullptr, nullptr);
    }
    result |= FireAnimationEvent(this, timeMs, 2, document, 0);
    result |= FireAnimationEvent(this, timeMs, 3, document, 0);
    return result;
  }
  // For 2.5 this gives cycle 2 and local fraction 0.5.
  const double cycle = std::trunc(f);
  const double local = f - cycle;
  int result = ApplyFraction(local, -1, nullptr, nullptr, nullptr, nullptr);
  // A wrap shows as a smaller fraction, or as a later cycle when a step
  // spans a whole cycle; a start from the beginning marks the last fraction
  // above any, a resume below any.
  const bool wrapped = local < m_dLastFraction ||
                       (m_dLastFraction >= 0.0 && m_dLastFraction <= 1.0 && cycle > m_dLastCycle);
  if (PlaybackLogOpen()) {
    CString line;
    if (wrapped) line.Format("Animation: %s: Restarted Loop: key=%4.3f\r\n", m_strDefName.GetString(), local);
    else line.Format("Animation: %s: Running; key=%4.3f\r\n", m_strDefName.GetString(), local);
    g_pSceneSimulator->LogLine(line, 0);
  }
  // Going from 0.8 in cycle 0 to 0.1 in cycle 1 is caught by the smaller fraction; going from 0.2
  // in cycle 0 to 0.3 in cycle 1 is caught only by the cycle number.
  if (wrapped) {
    result |= FireAnimationEvent(this, timeMs, 1, document, 0);
    result |= FireAnimationEvent(this, timeMs, 5, document, 0);
  }
  m_dLastFraction = local;
  m_dLastCycle = cycle;
  return result;
}

// ---------------------------------------------------------------- key interpolation

int CTProc::ApplyFraction(double fraction, int mask, int* keyIndexOut, double* localOut, CNode__* single,
                          double* buffer) {
  // A negative mask selects every channel. Bit 1 is translation, 2 rotation and 4 scale. With a
  // buffer the values are only computed and the scene is left alone.
  if (mask < 0) mask = 15;
  double f = fraction;
  if (!std::isfinite(f)) f = 0;
  // Whole cycles are taken off (1.0 itself stays); a huge fraction at once.
  if (f >= 1.0000001) f -= std::floor(f - 1.0000001);
  while (f >= 1.0000001) f -= 1.0;
  // Bit 1 says that an entry was applied, and bit 2 is added when its subtree holds a light.
  int result = 0;
  bool reported = false;
  for (POSITION pos = m_NodeKeys.GetHeadPosition(); pos;) {
    auto* entry = static_cast<CNodeKeyData*>(m_NodeKeys.GetNext(pos));
    if (!entry || (single && entry->m_pNode != single) || entry->m_Keys.IsEmpty()) continue;
    if (!buffer) result |= entry->m_bHasLight ? 3 : 1;
    CKeyData* earlier = nullptr;
    CKeyData* later = nullptr;
    int index = 0, earlierIndex = 0;
    for (POSITION k = entry->m_Keys.GetHeadPosition(); k; ++index) {
      auto* key = static_cast<CKeyData*>(entry->m_Keys.GetNext(k));
      // Assumes keys in ascending time. GetNext has already moved k on, so a null k marks the last
      // key, which is always accepted as the later one. With keys at 0, 0.25 and 1 and f = 0.4,
      // the pair is 0.25 and 1, and t = 0.15 / 0.75 = 0.2.
      if (key->m_dTime < f - 1e-7 && k) {
        earlier = key;
        earlierIndex = index;
        continue;
      }
      later = key;
      break;
    }
    if (!later) continue;
    // At or before the first key, or with a single key, both ends are the same key; the gap is
    // then zero and any t yields that key's values.
    if (!earlier) {
      earlier = later;
      earlierIndex = index;
    }
    const double gap = later->m_dTime - earlier->m_dTime;
    double t = gap >= 1e-7 ? (f - earlier->m_dTime) / gap : 0.5;
    // Easing uses value 1 of the earlier key and value 0 of the later one, the two that face this
    // interval.
    if (m_bEaseInOut) t = EaseInOut(t, earlier->m_KeyValues[1], later->m_KeyValues[0]);
    result |= InterpolateKeys(t, entry, mask, entry->m_nInterpolation, earlier, later,
                              FindKeyTransformGroup(entry->m_pNode), buffer);
    if (!buffer) {
      if (CSweep* sweep = (later->m_pVertebraKeys || later->m_pVertebraCrossSections)
                              ? static_cast<CSweep*>(IsSweepKind(entry->m_pNode->GetShapeGeometryKind())
                                                         ? entry->m_pNode->GetShapeGeometry()
                                                         : nullptr)
                              : nullptr) {
        POSITION ka = earlier->m_pVertebraKeys ? earlier->m_pVertebraKeys->GetHeadPosition() : nullptr;
        POSITION kb = later->m_pVertebraKeys ? later->m_pVertebraKeys->GetHeadPosition() : nullptr;
        POSITION sa = earlier->m_pVertebraCrossSections ? earlier->m_pVertebraCrossSections->GetHeadPosition() : nullptr;
        POSITION sb = later->m_pVertebraCrossSections ? later->m_pVertebraCrossSections->GetHeadPosition() : nullptr;
        // The lists run parallel to the vertebrae. A null vertebra uses up no key, and once a list
        // ends the remaining vertebrae keep their state.
        for (int i = 0; i < sweep->GetVertebraCount(); ++i) {
          CGroup* vertebra = sweep->GetVertebra(i);
          if (!vertebra) continue;
          if (ka && kb) {
            auto* a = static_cast<CKeyData*>(earlier->m_pVertebraKeys->GetNext(ka));
            auto* b = static_cast<CKeyData*>(later->m_pVertebraKeys->GetNext(kb));
            // Zero spline flags make vertebrae move in straight lines whatever the entry's
            // interpolation is, and the caller's mask does not apply to them.
            InterpolateKeys(t, entry, 15, 0, a, b, vertebra, nullptr);
          }
          if (sa && sb) {
            auto* a = static_cast<C2DData*>(earlier->m_pVertebraCrossSections->GetNext(sa));
            auto* b = static_cast<C2DData*>(later->m_pVertebraCrossSections->GetNext(sb));
            if (vertebra->m_pCrossSection) InterpolateCrossSection(t, a, b, static_cast<C2DData*>(vertebra->m_pCrossSection));
          }
        }
        sweep->SetModified(1);
      }
      if (earlier->m_pCrossSection && later->m_pCrossSection)
        if (CExtrusion* geometry = IsExtrusionKind(entry->m_pNode->GetShapeGeometryKind())
                                       ? static_cast<CExtrusion*>(entry->m_pNode->GetShapeGeometry())
                                       : nullptr;
            geometry && geometry->GetCrossSection()) {
          InterpolateCrossSection(t, static_cast<C2DData*>(earlier->m_pCrossSection),
                                  static_cast<C2DData*>(later->m_pCrossSection), geometry->GetCrossSection());
          geometry->SetModified(1);
        }
    }
    // The first entry with keys that passes the filter supplies the reported index and t, the
    // latter after easing.
    if (!reported) {
      reported = true;
      if (keyIndexOut) *keyIndexOut = earlierIndex;
      if (localOut) *localOut = t;
    }
  }
  return result;
}

int CTProc::InterpolateKeys(double t, CNodeKeyData* entry, int mask, int splineFlags, CKeyData* earlier,
                            CKeyData* later, CGroup* transform, double* buffer) {
  // Spline flags use the same bits as the mask, for translation and scale; rotation goes through
  // SlerpRotations in either case.
  if (!earlier || !later) return 0;
  double translation[3], rotation[4], scale[3];
  const bool spline = entry != nullptr;
  if (mask & 1) {
    for (int i = 0; i < 3; ++i)
      translation[i] = earlier->m_Translation[i] + (later->m_Translation[i] - earlier->m_Translation[i]) * t;
    if (spline && (splineFlags & 1)) entry->EvaluateSpline(0, t, earlier, later, translation);
  }
  if (mask & 2) SlerpRotations(earlier->m_Rotation, later->m_Rotation, t, rotation);
  if (mask & 4) {
    for (int i = 0; i < 3; ++i) scale[i] = earlier->m_Scale[i] + (later->m_Scale[i] - earlier->m_Scale[i]) * t;
    if (spline && (splineFlags & 4)) entry->EvaluateSpline(2, t, earlier, later, scale);
  }
  // The caller's buffer needs room for 10 doubles: translation at 0, rotation at 3, scale at 7.
  // Slots of channels outside the mask are not written.
  if (buffer) {
    if (mask & 1) CopyVector(3, translation, buffer);
    if (mask & 2) CopyVector(4, rotation, buffer + 3);
    if (mask & 4) CopyVector(3, scale, buffer + 7);
    return 1;
  }
  // Channels outside the mask are passed as null, because their local arrays were never filled.
  if (transform)
    transform->SetNodeTransform((mask & 1) ? translation : nullptr, (mask & 2) ? rotation : nullptr, nullptr,
                                (mask & 4) ? scale : nullptr, 0, 0);
  return 0;
}

void InterpolateCrossSection(double t, C2DData* a, C2DData* b, C2DData* out) {
  // Points are blended pairwise, so all three sections need the same count; otherwise the output
  // stays as it is. There are two coordinates per point, hence 2 * n values.
  if (!a || !b || !out) return;
  const int n = a->m_pointCount;
  if (n != b->m_pointCount || n != out->m_pointCount || !a->m_points || !b->m_points || !out->m_points) return;
  for (int i = 0; i < 2 * n; ++i) out->m_points[i] = a->m_points[i] + (b->m_points[i] - a->m_points[i]) * t;
  out->SetCrossSection(nullptr);
}

// ---------------------------------------------------------------- actions

int CTProc::Fire(int action, int timeMs, CVrmlDoc* document, CTrigger* entry, CNode__* source, int value,
                 const double*) {
  // Logged before the state changes, since the name of action 3 depends on whether the animation
  // is running.
  LogTargetFiring("Animation", this, action, timeMs, document, entry, source, GetActionName(action, 0));
  // In this mode action 0 starts an idle animation looping, and action 1 only ends the looping:
  // StepBehavior then finishes it once the cycle count is reached. Other actions are ignored.
  if (m_bWalkTrigger && document && document->m_bCharacterArena) {
    if (action == 0) {
      if (m_bRunning) return 0;
      m_bLoop = 1;
    } else if (action == 1) {
      m_bLoop = 0;
      return 0;
    } else {
      return 0;
    }
  }
  auto stop = [&]() {
    m_bRunning = 0;
    m_nElapsedAtStop = timeMs - m_nStartTime;
    return FireAnimationEvent(this, timeMs, 2, document, 0) | FireAnimationEvent(this, timeMs, 4, document, 0);
  };
  auto resume = [&]() {
    m_bRunning = 1;
    // Shifting the start hides the pause. Started at 1000 and stopped at 1600, 600 ms are kept; a
    // resume at 5000 sets the start to 4400, so playback continues at 600 ms.
    m_nStartTime = timeMs - m_nElapsedAtStop;
    return FireAnimationEvent(this, timeMs, 0, document, m_nElapsedAtStop) |
           FireAnimationEvent(this, timeMs, 3, document, 0);
  };
  switch (action) {
    case 0:
      m_bRunning = 1;
      m_nStartTime = timeMs;
      return FireAnimationEvent(this, timeMs, 0, document, 0) | FireAnimationEvent(this, timeMs, 3, document, 0);
    case 1: return stop();
    case 2: return m_bRunning ? 0 : resume();
    case 3: return m_bRunning ? stop() : resume();
    case 4:
      // Starts from the beginning like action 0, but raises only event 3.
      m_bRunning = 1;
      m_nStartTime = timeMs;
      return FireAnimationEvent(this, timeMs, 3, document, 0);
    case 5:
      m_bRunning = 0;
      return FireAnimationEvent(this, timeMs, 4, document, 0);
    case 8:
      // Changes only the running flag; the start time stays, so the clock position is not rebased.
      m_bRunning = value ? 1 : 0;
      return FireAnimationEvent(this, timeMs, 6, document, value);
    default: return 0;
  }
}

CString CTProc::GetActionName(int action, int generic) {
  switch (action) {
    case 0: return "Starts at Beginning";
    case 1: return "Stops";
    case 2: return "Restarts";
    case 3: return generic ? "Toggles" : (m_bRunning ? "Toggles Off" : "Toggles On");
    default: return CString();
  }
}

CString CTProc::GetEventName(int event) { return GetAnimationEventName(event); }
