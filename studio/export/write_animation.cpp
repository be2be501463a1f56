// The studio's animations as standard content: the TimeSensor at the place
// of the animation in the scene, and after the scene body the interpolators
// of its animated channels (or one instance of the animation PROTO), the
// EaseInEaseOut node, the ROUTE lines that join them, and the Script that
// rebuilds the points of swept, sculptured and extruded shapes whose keys
// carry spine transforms or cross sections.
#include <algorithm>
#include <cmath>
#include <vector>

#include "studio/document/vrml_doc.h"
#include "studio/export/scene_writer.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/sensors_animation.h"

namespace {

// Entries that are not CKeyData are left out, so the result holds no nulls, but an index into it
// need not be the entry's position in the list.
std::vector<CKeyData*> KeyArray(CObList& keys) {
  std::vector<CKeyData*> out;
  for (POSITION pos = keys.GetHeadPosition(); pos;)
    if (auto* key = dynamic_cast<CKeyData*>(keys.GetNext(pos))) out.push_back(key);
  return out;
}

// A null stays in place for a record of another type, so the index equals the position in
// m_NodeKeys. That index becomes the number n in interpolator, ROUTE and script names, and three
// separate passes must arrive at the same one. Callers therefore test each entry for null instead
// of having the nulls dropped here.
std::vector<CNodeKeyData*> RecordArray(CObList& records) {
  std::vector<CNodeKeyData*> out;
  for (POSITION pos = records.GetHeadPosition(); pos;) out.push_back(dynamic_cast<CNodeKeyData*>(records.GetNext(pos)));
  return out;
}

// The TimeSensor's cycle interval: the duration in studio time divided by
// the document's time scale, at least 0.05 seconds.
double CycleInterval(const CTProc* animation, CSceneWriter* writer) {
  double scale = writer->m_pDocument ? writer->m_pDocument->m_dAnimationTimeFactor : 1.0;
  // A zero, negative or non-finite time scale counts as 1, so the division below cannot blow up. A
  // duration of 10 with a scale of 2 gives 5 seconds; a duration of 0.02 with a scale of 1 is
  // raised to 0.05.
  if (!std::isfinite(scale) || scale <= 1e-12) scale = 1.0;
  double interval = animation->m_dDuration / scale;
  // This must come before std::max, which would return a NaN first argument unchanged.
  if (!std::isfinite(interval)) interval = 0.05;
  return std::max(interval, 0.05);
}

CString NodeLabel(CSceneWriter* writer, CNode__* node) {
  return writer->m_pDocument ? writer->m_pDocument->GetNodeLabel(node) : node->m_strDefName;
}

// The extrusion-family geometry that a record's keys morph: the Shape's
// geometry, or the animated node itself; null for other nodes.
CExtrusion* MorphedGeometry(CNode__* node) {
  if (!node) return nullptr;
  CNode__* geometry = node->m_nNodeKind == kNodeShape ? node->GetShapeGeometry() : node;
  if (!geometry) return nullptr;
  int kind = geometry->m_nNodeKind;
  if (kind != kNodeExtrusion && kind != kNodeSweep && kind != kNodeSculpture) return nullptr;
  return dynamic_cast<CExtrusion*>(geometry);
}

// The sweep or sculpture whose vertebrae a record animates; null otherwise.
CSweep* SpineGeometry(CNode__* node) {
  CExtrusion* geometry = MorphedGeometry(node);
  // A plain extrusion has no vertebrae to animate, so it is turned away here although
  // MorphedGeometry accepts it.
  if (!geometry || geometry->m_nNodeKind == kNodeExtrusion) return nullptr;
  return dynamic_cast<CSweep*>(geometry);
}

// The index is the part number used throughout: bit 1 << part in the channel masks, 0 for
// position, 1 for rotation, 2 for scale. The strings go into interpolator names, ROUTE lines and
// script identifiers, so changing one changes all of them together.
const char* const kPartNames[3] = {"pos", "rot", "scl"};

}  // namespace

// Here j is a vertebra index, or -1 when WriteInterpolators handles the animated node's own
// transform. The returned pointer leads into the key's own values: three numbers are read for
// position and scale, four for rotation.
double* GetKeyTransformPart(CKeyData* key, int part, int j) { return key->GetVertebraKey(j)->GetTransformPart(part); }

// Adds up section keys, spine keys and one for a cross section key over all records.
// WriteShapeScript only asks whether the sum is zero, in which case the animation needs no Script.
int CTProc::CountShapeKeys() {
  int count = 0;
  for (POSITION pos = m_NodeKeys.GetHeadPosition(); pos;)
    if (auto* record = dynamic_cast<CNodeKeyData*>(m_NodeKeys.GetNext(pos)))
      count += record->GetSectionKeyCount() + record->GetSpineKeyCount() + (record->HasCrossSectionKey() ? 1 : 0);
  return count;
}

// ---------------------------------------------------------------- the export test

int CSceneWriter::GetIncomingActionMask(CNode__* node, CObList& entries) {
  if (!node) return 0;
  int mask = 0;
  for (POSITION pos = entries.GetHeadPosition(); pos;) {
    auto* entry = dynamic_cast<CTrigger*>(entries.GetNext(pos));
    // The range check keeps the shift inside a positive int. Actions share the mask with the flags
    // set below at bits 24 and 25, so the result serves to tell whether anything arrives, not to
    // identify a single action.
    if (entry && entry->m_pTarget == node && entry->m_nAction >= 0 && entry->m_nAction < 30) mask |= 1 << entry->m_nAction;
  }
  // An animation that starts by itself counts as if an action 0 were aimed at it; otherwise one
  // with no trigger pointing at it could fail the export test.
  if (node->m_nNodeKind == kNodeTProc)
    if (auto* animation = dynamic_cast<CTProc*>(node); animation && animation->m_bAutoStart) mask |= 1;
  for (POSITION pos = m_RouteNodes.GetHeadPosition(); pos;) {
    auto* route = dynamic_cast<CRoute*>(static_cast<CNode__*>(m_RouteNodes.GetNext(pos)));
    // The route's end is first resolved with FindChildLevelNode, so a ROUTE into something below
    // the node counts for the node as well.
    if (route && route->m_pToNode && route->m_pToNode->FindChildLevelNode() == node) mask |= 1 << 24;
  }
  if (node->m_pIsList && !node->m_pIsList->IsEmpty()) mask |= 1 << 25;
  return mask;
}

// The counterpart for what leaves the node. The entries are not compared with the node, so the
// caller must pass the node's own trigger list, as PassesExportTest does with m_Triggers.
int CSceneWriter::GetOutgoingEventMask(CNode__* node, CObList& entries) {
  if (!node) return 0;
  int mask = 0;
  for (POSITION pos = entries.GetHeadPosition(); pos;) {
    auto* entry = dynamic_cast<CTrigger*>(entries.GetNext(pos));
    if (entry && entry->m_nEvent >= 0 && entry->m_nEvent < 30) mask |= 1 << entry->m_nEvent;
  }
  for (POSITION pos = m_RouteNodes.GetHeadPosition(); pos;) {
    auto* route = dynamic_cast<CRoute*>(static_cast<CNode__*>(m_RouteNodes.GetNext(pos)));
    if (route && route->m_pFromNode && route->m_pFromNode->FindChildLevelNode() == node) mask |= 1 << 24;
  }
  if (node->m_pIsList && !node->m_pIsList->IsEmpty()) mask |= 1 << 25;
  return mask;
}

// An animation that nothing starts and that sends nothing is left out, unless it is exported as an
// avatar gesture. Both masks use bits below 30 and are never negative, so their sum cannot
// overflow and is zero only when both are zero.
bool CTProc::PassesExportTest(CSceneWriter* writer, CObList& entries) {
  int incoming = writer->GetIncomingActionMask(this, entries);
  int outgoing = writer->GetOutgoingEventMask(this, m_Triggers);
  return incoming + outgoing != 0 || IsAvatarGestureExport(writer);
}

// ---------------------------------------------------------------- the scene walk

int CTProc::Write(CSceneWriter* writer) {
  if (!writer || !m_bModified) return 0;
  // The flag serves as a visit mark: a second arrival at the same animation returns at once.
  // WriteKeyframeRoutes and WriteShapeScript test and clear the same flag, so it has to be set
  // again before each of those passes or they write nothing.
  m_bModified = 0;
  PurgeDeadTriggers();
  // The animation is recorded before the PROTO branch, so it is on the list in both export forms.
  writer->m_BehaviourNodes.AddTail(this);
  // With animation PROTOs no TimeSensor is written here, since WriteKeyframeNodes passes the
  // duration and loop to the PROTO instance. The early return also keeps the animation's triggers
  // out of m_BehaviourEntries, which is why the user is warned about them.
  if (writer->m_nAnimationProtos) {
    if (!m_Triggers.IsEmpty()) {
      ++writer->m_nWarningCount;
      writer->m_strMessages += "Warning:  " + NodeLabel(writer, this) +
                               " is an Animation Node that sends Triggers\r\nThis is not supported using the Animation "
                               "Proto\r\n\r\n";
    }
    return 0;
  }
  // VRML97 has no pausable TimeSensor: the header declares XTimeSensor.
  const bool vrml97 = !writer->m_bXml && !writer->m_bX3dNodeSet;
  const char* type = vrml97 && m_bNamePrefix ? "XTimeSensor" : "TimeSensor";
  // A nonzero result from WriteNodeBegin means there is no body to fill, so the fields and
  // WriteNodeEnd are skipped together. The other callers in this code follow the same rule.
  if (!writer->WriteNodeBegin(type, m_strDefName, this)) {
    writer->WriteFloatField("cycleInterval", CycleInterval(this, writer));
    writer->WriteBoolField("loop", m_bLoop != 0);
    // An avatar gesture starts from the Avatar PROTO's interface (classic
    // text only: the XML form has no such line).
    if ((writer->m_nExportFlags & 8) && m_nGesture != 0 && !writer->m_bXml) {
      CString line;
      line.Format("startTime IS gesture%d", m_nGesture);
      writer->WriteLine(line);
    } else {
      // The stopTime is not written and keeps its default of 0, which is later than -1. The sensor
      // therefore counts as already stopped, and a looping animation does not start running as
      // soon as the world loads.
      writer->WriteFloatField("startTime", -1.0);
    }
    writer->WriteNodeEnd();
  }
  // The triggers join the scene-wide list that PassesExportTest later searches for actions aimed
  // at an animation. The scene walk must be complete before the keyframe, route and script passes
  // run, or an animation started by a node further on would look unused.
  for (POSITION pos = m_Triggers.GetHeadPosition(); pos;) writer->m_BehaviourEntries.AddTail(m_Triggers.GetNext(pos));
  return 0;
}

// ---------------------------------------------------------------- interpolators

void WriteSplineOptions(CSceneWriter* writer, CNodeKeyData* record, int part) {
  if (!writer || !record) return;
  // The options are packed three bits at a time, one bit per part: from bit 3 closed, from bit 6
  // normalize, from bit 9 velocities at the end keys, from bit 12 velocities at every key. For
  // position (part 0) the masks are 8, 64, 512 and 4096; for scale (part 2) they are 32, 256, 2048
  // and 16384. Bits 0 to 2 choose the spline itself and are tested in WriteInterpolators.
  const int bits = record->m_nInterpolation;
  const bool closed = bits & (1 << (3 + part));
  writer->WriteBoolField("closed", closed);
  // A closed spline gets no velocities, whatever the other bits say.
  if (closed) return;
  const bool endKeys = bits & (1 << (9 + part));
  const bool everyKey = bits & (1 << (12 + part));
  if (!endKeys && !everyKey) return;
  writer->WriteBoolField("normalizeVelocity", (bits & (1 << (6 + part))) != 0);
  std::vector<CKeyData*> keys = KeyArray(record->m_Keys);
  std::vector<CKeyData*> chosen;
  // The end key option wins when both bits are set. A single key gives one velocity, not the same
  // one twice, and an empty key list gives an empty field.
  if (endKeys) {
    if (!keys.empty()) chosen.push_back(keys.front());
    if (keys.size() > 1) chosen.push_back(keys.back());
  } else {
    chosen = keys;
  }
  writer->BeginMFField("keyVelocity", false);
  CString text;
  for (CKeyData* key : chosen) {
    // The velocity is the first vector of the key's further values.
    writer->FormatVec3(text, key->m_KeyValues + 2, 0);
    writer->WriteLine(text);
  }
  writer->EndMFField();
}

// Writes the key and keyValue fields of one interpolator, leaving out inner keys that linear
// interpolation would reproduce anyway. With keepAll every key stays, as splines need: their curve
// depends on each point, and a velocity list for every key must match the keys in number.
void CTProc::WriteKeysAndValues(CSceneWriter* writer, CObList& keyList, int j, int part, int count, bool keepAll) {
  std::vector<CKeyData*> keys = KeyArray(keyList);
  const size_t total = keys.size();
  std::vector<CKeyData*> kept;
  for (size_t i = 0; i < total; ++i) {
    // The first and last keys always stay, so the animation keeps its full time range and the
    // neighbours read below exist.
    if (keepAll || i == 0 || i + 1 == total) {
      kept.push_back(keys[i]);
      continue;
    }
    // The neighbours come from the full list, whether or not they are kept themselves. A straight
    // run such as 0, 1, 2, 3, 4 at even times thus shrinks to its two ends.
    CKeyData* prev = keys[i - 1];
    CKeyData* next = keys[i + 1];
    double span = next->m_dTime - prev->m_dTime;
    // The halfway value stands when the neighbours have practically the same time, which avoids
    // dividing by a span near zero.
    double t = 0.5;
    if (span > 1e-7) t = std::clamp((keys[i]->m_dTime - prev->m_dTime) / span, 0.0, 1.0);
    const double* v = GetKeyTransformPart(keys[i], part, j);
    const double* p = GetKeyTransformPart(prev, part, j);
    const double* q = GetKeyTransformPart(next, part, j);
    double sum = 0;
    // The key is compared with the straight line between its neighbours, summed over all
    // components. With times 0.2, 0.4 and 0.6, t is 0.5; between the values 0 and 10 a key of 5 is
    // dropped, while a key of 6 gives a sum of 1 and stays.
    for (int k = 0; k < count; ++k) sum += std::fabs(v[k] - (t * q[k] + (1 - t) * p[k]));
    bool drop = sum < 1e-7;
    // Interpolation between rotations more than a quarter turn apart does
    // not follow the angle linearly: such a key stays.
    if (part == 1 && std::fabs(p[3] - q[3]) > 1.570796326795) drop = false;
    if (!drop) kept.push_back(keys[i]);
  }

  writer->BeginMFField("key", false);
  CString line, text;
  int onLine = 0;
  for (CKeyData* key : kept) {
    FormatNumber(text, key->m_dTime);
    line += text;
    // Five times go on a line, so seven keys give a line of five and a line of two. After exactly
    // five the buffer is empty, and no blank line follows.
    if (++onLine == 5) {
      writer->WriteLine(line);
      line.Empty();
      onLine = 0;
    } else {
      line += " ";
    }
  }
  if (!line.IsEmpty()) writer->WriteLine(line);
  writer->EndMFField();

  writer->BeginMFField("keyValue", false);
  // The values come from the same kept list as the times, so the two fields have equal length, as
  // an interpolator requires.
  for (CKeyData* key : kept) {
    writer->FormatVector(text, GetKeyTransformPart(key, part, j), count);
    writer->WriteLine(text);
  }
  writer->EndMFField();
}

// Writes one interpolator for each bit set in mask. For an animation named Walk, record 2 gives
// Walk_pos2, and its vertebra 3 gives Walk_pos2spn3. WriteKeyframeRoutes builds the same names on
// its own, so the two patterns must change together. For vertebrae, j is 0 or more and record is
// null.
void CTProc::WriteInterpolators(CSceneWriter* writer, CObList& keys, int n, int j, int mask, CNodeKeyData* record) {
  for (int part = 0; part < 3; ++part) {
    const int bit = 1 << part;
    if (!(mask & bit)) continue;
    CString name;
    if (j >= 0)
      name.Format("%s_%s%dspn%d", m_strDefName.GetString(), kPartNames[part], n, j);
    else
      name.Format("%s_%s%d", m_strDefName.GetString(), kPartNames[part], n);
    // Vertebra interpolators never are splines; orientation has none.
    const bool spline = record && j < 0 && part != 1 && (record->m_nInterpolation & bit);
    const char* type = part == 1 ? "OrientationInterpolator" : spline ? "SplinePositionInterpolator" : "PositionInterpolator";
    // A node that is not opened skips this part alone; the remaining parts are still tried.
    if (writer->WriteNodeBegin(type, name, nullptr)) continue;
    if (spline) WriteSplineOptions(writer, record, part);
    WriteKeysAndValues(writer, keys, j, part, part == 1 ? 4 : 3, spline);
    writer->WriteNodeEnd();
  }
}

void CTProc::WriteEaseInEaseOut(CSceneWriter* writer) {
  // One ease node serves the whole animation, and its times and ease values come from the first
  // record. If that entry is absent or of another type, nothing is written.
  auto* first = m_NodeKeys.IsEmpty() ? nullptr : dynamic_cast<CNodeKeyData*>(m_NodeKeys.GetHead());
  if (!first) return;
  if (writer->WriteNodeBegin("EaseInEaseOut", GetEaseInEaseOutName(), nullptr)) return;
  std::vector<CKeyData*> keys = KeyArray(first->m_Keys);
  CString text;
  writer->BeginMFField("key", false);
  for (CKeyData* key : keys) {
    FormatNumber(text, key->m_dTime);
    writer->WriteLine(text);
  }
  writer->EndMFField();
  writer->BeginMFField("easeInEaseOut", false);
  for (CKeyData* key : keys) {
    // The ease-in and ease-out of a key are its two curve parameters.
    writer->FormatVec2(text, key->m_KeyValues, 0);
    writer->WriteLine(text);
  }
  writer->EndMFField();
  writer->WriteNodeEnd();
}

void CTProc::WriteKeyframeNodes(CSceneWriter* writer) {
  // The interpolators and their ROUTEs name the animation: a nameless one
  // (which no ROUTE could reach either) leaves only its TimeSensor.
  if (!writer || m_strDefName.IsEmpty() || writer->TestAndRecordDefName(m_strDefName)) return;
  PurgeDeadTriggers();
  if (!PassesExportTest(writer, writer->m_BehaviourEntries)) return;
  const bool proto = writer->m_nAnimationProtos != 0;
  bool instance = false;
  // The instance opened here stays open over the code below, which fills its interface, and is
  // closed by the last WriteNodeEnd of this method. The flag instance records whether it was
  // really opened.
  if (proto) {
    if (writer->m_bXml) {
      instance = !writer->WriteNodeBegin("ProtoInstance", m_strDefName, nullptr);
      if (instance) writer->WriteStringField("name", "ROdu3DIravidovo", false);
    } else {
      instance = !writer->WriteNodeBegin("ROdu3DIravidovo", m_strDefName, nullptr);
    }
    if (instance) {
      writer->WriteFloatFieldValue("duration", CycleInterval(this, writer));
      writer->WriteBoolFieldValue("loop", m_bLoop != 0);
    }
  }
  if (!m_NodeKeys.IsEmpty() && m_bEaseInOut) {
    if (proto) {
      ++writer->m_nWarningCount;
      writer->m_strMessages += "Warning: " + NodeLabel(writer, this) +
                               " contains EaseInEaseOut.  This is not supported with the Animation Proto Export\r\n\r\n";
    } else {
      WriteEaseInEaseOut(writer);
    }
  }
  std::vector<CNodeKeyData*> records = RecordArray(m_NodeKeys);
  if (!proto) {
    for (size_t n = 0; n < records.size(); ++n) {
      CNodeKeyData* record = records[n];
      if (!record || !record->m_pNode) continue;
      // The index -1 selects the node's own transform. The node's animated channels decide which
      // interpolators exist, and WriteKeyframeRoutes tests the same mask, so each of its ROUTEs
      // has an interpolator to name.
      WriteInterpolators(writer, record->m_Keys, int(n), -1, record->m_pNode->m_nAnimatedChannels, record);
      if (record->GetSpineKeyCount() == 0) continue;
      CSweep* sweep = SpineGeometry(record->m_pNode);
      for (int j = 0; sweep && j < sweep->GetVertebraCount(); ++j)
        if (int mask = record->GetVertebraChangeMask(j))
          WriteInterpolators(writer, record->m_Keys, int(n), j, mask, nullptr);
    }
    return;
  }
  // Without an open instance there is no node to hold the fields below.
  if (!instance) return;

  // The instance's interface: the input of each driven channel, the
  // Transforms it drives and the interpolators that drive them.
  static const char* const kInputs[3] = {"set_translation", "set_rotation", "set_scale"};
  // Opens one interface value. In XML this is a fieldValue element whose nodes are child elements,
  // while plain values go into its value attribute; the classic form uses an ordinary field for
  // both. The matching endValue must get the same holdsNodes, or the opened field and element
  // would not be closed in step.
  auto beginValue = [&](const char* name, bool holdsNodes) {
    if (writer->m_bXml) {
      writer->WriteNodeBegin("fieldValue", nullptr, nullptr);
      writer->WriteStringField("name", name, false);
      if (!holdsNodes) writer->BeginMFField("value", false);
    } else {
      writer->BeginMFField(name, holdsNodes);
    }
  };
  auto endValue = [&](bool holdsNodes) {
    if (writer->m_bXml) {
      if (!holdsNodes) writer->EndMFField();
      writer->WriteNodeEnd();
    } else {
      writer->EndMFField();
    }
  };
  beginValue("toEventIns", false);
  for (CNodeKeyData* record : records)
    if (record && record->m_pNode)
      for (int part = 0; part < 3; ++part)
        if (record->m_pNode->m_nAnimatedChannels & (1 << part)) writer->WriteQuotedLine(kInputs[part]);
  endValue(false);
  beginValue("toNodes", true);
  for (CNodeKeyData* record : records) {
    if (!record || !record->m_pNode || !FindKeyTransformGroup(record->m_pNode)) continue;
    CString transform = record->m_pNode->GetTransformDefName();
    for (int part = 0; part < 3; ++part)
      if (record->m_pNode->m_nAnimatedChannels & (1 << part)) writer->WriteUse(nullptr, "Transform", transform);
  }
  endValue(true);
  beginValue("interpolators", true);
  for (size_t n = 0; n < records.size(); ++n)
    if (CNodeKeyData* record = records[n]; record && record->m_pNode)
      WriteInterpolators(writer, record->m_Keys, int(n), -1, record->m_pNode->m_nAnimatedChannels, record);
  endValue(true);
  writer->WriteNodeEnd();
}

// ---------------------------------------------------------------- routes

namespace {

// ROUTE lines are collected in the writer's list instead of being printed at once.
void QueueLine(CSceneWriter* writer, const CString& line) { writer->m_RouteLines.AddTail(line); }

}  // namespace

void CTProc::WriteKeyframeRoutes(CSceneWriter* writer) {
  if (!writer || !m_bModified) return;
  m_bModified = 0;
  PurgeDeadTriggers();
  // The name and export tests are the same as in WriteKeyframeNodes, so an animation whose
  // interpolators were left out gets no ROUTEs to them.
  if (m_strDefName.IsEmpty() || !PassesExportTest(writer, writer->m_BehaviourEntries)) return;
  const char* D = m_strDefName.GetString();
  CString source = m_strDefName;
  CString sourceField = "fraction_changed";
  CString line;
  if (m_bEaseInOut && !m_NodeKeys.IsEmpty()) {
    CString ease = GetEaseInEaseOutName();
    line.Format("ROUTE %s.fraction_changed TO %s.set_fraction", D, ease.GetString());
    QueueLine(writer, line);
    // From here the interpolators of the nodes' own channels take the eased fraction instead of
    // the sensor's. The vertebra interpolators and the shape script further down still connect to
    // the TimeSensor directly.
    source = ease;
    sourceField = "modifiedFraction_changed";
  }
  bool reshapes = false;
  std::vector<CNodeKeyData*> records = RecordArray(m_NodeKeys);
  for (size_t i = 0; i < records.size(); ++i) {
    CNodeKeyData* record = records[i];
    if (!record || !record->m_pNode) continue;
    const int n = int(i);
    CNode__* node = record->m_pNode;
    CString T = node->GetTransformDefName();
    const bool viewpoint = node->m_nNodeKind == kNodeViewPoint;
    // A Viewpoint names its inputs differently from a Transform, although the same position and
    // rotation interpolators drive it.
    const char* fields[3] = {viewpoint ? "set_position" : "set_translation", viewpoint ? "set_orientation" : "set_rotation",
                             "set_scale"};
    for (int part = 0; part < 3; ++part) {
      // A ROUTE names its ends: a node without a name cannot be driven.
      if (!(node->m_nAnimatedChannels & (1 << part)) || T.IsEmpty()) continue;
      // Each channel needs two ROUTEs, fraction in and value out. For Walk, record 2 and position
      // without easing, the first reads "ROUTE Walk.fraction_changed TO Walk_pos2.set_fraction".
      line.Format("ROUTE %s.%s TO %s_%s%d.set_fraction", source.GetString(), sourceField.GetString(), D,
                  kPartNames[part], n);
      QueueLine(writer, line);
      line.Format("ROUTE %s_%s%d.value_changed TO %s.%s", D, kPartNames[part], n, T.GetString(), fields[part]);
      QueueLine(writer, line);
    }
    if (record->GetSpineKeyCount() != 0) {
      CSweep* sweep = SpineGeometry(node);
      for (int j = 0; sweep && j < sweep->GetVertebraCount(); ++j) {
        int mask = record->GetVertebraChangeMask(j);
        for (int part = 0; part < 3; ++part) {
          if (!(mask & (1 << part))) continue;
          const char* p = kPartNames[part];
          line.Format("ROUTE %s.fraction_changed TO %s_%s%dspn%d.set_fraction\n", D, D, p, n, j);
          QueueLine(writer, line);
          // A vertebra is not a node in the exported scene, so its value goes to the script's
          // eventIn, such as fnpos2spn3, and the script turns it into points. WriteShapeScript
          // declares that eventIn from the same change mask.
          line.Format("ROUTE %s_%s%dspn%d.value_changed TO Script_%s.fn%s%dspn%d\n", D, p, n, j, D, p, n, j);
          QueueLine(writer, line);
        }
      }
    }
    // The shape script recomputes the points from the fraction whenever the
    // keys change the shape: its cross sections or its vertebrae.
    if (record->GetShapeChangeMask() & 15) reshapes = true;
  }
  // There is a single shapeIt input per script, so one ROUTE is enough however many records change
  // shape.
  if (reshapes) {
    line.Format("ROUTE %s.fraction_changed TO Script_%s.shapeIt\n", D, D);
    QueueLine(writer, line);
  }
  for (POSITION pos = m_Triggers.GetHeadPosition(); pos;)
    if (auto* entry = dynamic_cast<CTrigger*>(m_Triggers.GetNext(pos))) entry->WriteNetwork(writer, this);
}

// ---------------------------------------------------------------- shape script

namespace {

// What the script needs of one animated node.
struct MorphRecord {
  CNodeKeyData* record = nullptr;
  // The record's position in m_NodeKeys, not in the filtered list, so that the script's names
  // agree with those in the ROUTEs.
  int n = 0;
  CExtrusion* geometry = nullptr;
  int kind = 0;
  int spineKeys = 0;
  int sectionKeys = 0;
  bool crossSectionKey = false;
  // The number of rings, two for a plain extrusion and otherwise one per vertebra. Together with
  // npnts, the points per ring, it gives the size of the point list.
  int nspn = 0;
  int npnts = 0;
  int ShapeKeys() const { return spineKeys + sectionKeys + (crossSectionKey ? 1 : 0); }
};

// Writes exactly count points of the section (the last point repeated when
// the section has fewer), so that every section fills its share of the list.
void WriteSectionPoints(CSceneWriter* writer, const C2DData* section, int count) {
  for (int i = 0; i < count; ++i) {
    if (section && section->m_points && section->m_pointCount > 0) {
      writer->WriteCrossSectionPoint(section->m_points, std::min(i, section->m_pointCount - 1));
    } else {
      const double origin[2] = {0, 0};
      writer->WriteCrossSectionPoint(origin, 0);
    }
  }
}

const C2DData* SectionAt(CObList* list, int index) {
  return list ? dynamic_cast<const C2DData*>(ObListGetAt(*list, index)) : nullptr;
}

}  // namespace

void CTProc::WriteShapeScript(CSceneWriter* writer) {
  if (writer) WriteShapeScript(writer, writer->m_BehaviourEntries);
}

void CTProc::WriteShapeScript(CSceneWriter* writer, CObList& entries) {
  if (!writer || !m_bModified) return;
  m_bModified = 0;
  PurgeDeadTriggers();
  if (m_strDefName.IsEmpty() || CountShapeKeys() == 0 || !PassesExportTest(writer, entries)) return;

  std::vector<CNodeKeyData*> all = RecordArray(m_NodeKeys);
  std::vector<MorphRecord> records;
  int maxPts = 0;
  bool pntuseMarked = false;
  bool shapeIt = false;
  for (size_t i = 0; i < all.size(); ++i) {
    CNodeKeyData* record = all[i];
    if (!record || !record->m_pNode) continue;
    MorphRecord m;
    m.record = record;
    m.n = int(i);
    m.geometry = MorphedGeometry(record->m_pNode);
    m.kind = m.geometry ? m.geometry->m_nNodeKind : 0;
    m.spineKeys = record->GetSpineKeyCount();
    m.sectionKeys = record->GetSectionKeyCount();
    m.crossSectionKey = record->HasCrossSectionKey();
    // Records without shape keys, or whose node is not of the extrusion family, take no part in
    // the script.
    if (m.ShapeKeys() == 0 || !m.geometry) continue;
    auto* sweep = m.kind == kNodeExtrusion ? nullptr : dynamic_cast<CSweep*>(m.geometry);
    m.nspn = sweep ? sweep->GetVertebraCount() : 2;
    m.npnts = m.geometry->GetCrossSectionPointCount();
    if (m.crossSectionKey && !record->m_Keys.IsEmpty()) {
      auto* first = dynamic_cast<CKeyData*>(record->m_Keys.GetHead());
      if (auto* section = first ? dynamic_cast<const C2DData*>(first->m_pCrossSection) : nullptr)
        maxPts = std::max(maxPts, int(section->m_pointCount));
      // A sweep blends its section into the script array pntuse before placing it along the spine.
      // A plain extrusion writes the blended values straight into its point list and needs no such
      // array.
      if (m.kind == kNodeSweep) pntuseMarked = true;
    } else if (m.sectionKeys && m.kind == kNodeSculpture) {
      if (C2DData* section = static_cast<CSculpture*>(m.geometry)->GetVertebraCrossSection(0))
        maxPts = std::max(maxPts, int(section->m_pointCount));
      pntuseMarked = true;
    }
    if (m.spineKeys) shapeIt = true;
    records.push_back(m);
  }
  // The key times and the blending code are written only when an animated section with at least
  // two points was found.
  const bool keyFields = maxPts > 1;
  const bool pntuse = keyFields && pntuseMarked;
  const bool xml = writer->m_bXml != 0;
  // An empty list value: "[]" in the classic encodings, nothing in XML.
  const char* emptyList = xml ? "" : "[]";
  CString scriptName = "Script_" + m_strDefName;
  CString name, text;

  // The head, at column 0.
  if (xml) {
    writer->CloseOpenHead();
    writer->Print("<Script\n");
    writer->Print("DEF='%s'\n", scriptName.GetString());
    writer->Print("directOutput='true'>\n");
  } else {
    writer->Print("DEF %s Script {\n", scriptName.GetString());
    // The script assigns to fields of the Coordinate nodes it holds, which a Script may do
    // directly only with directOutput set.
    writer->Print(" directOutput TRUE\n");
  }

  // The key times, shared by every record: those of the last record.
  CNodeKeyData* last = all.empty() ? nullptr : all.back();
  std::vector<CKeyData*> lastKeys = last ? KeyArray(last->m_Keys) : std::vector<CKeyData*>();
  if (keyFields) {
    if (pntuse) writer->WriteFieldDecl("MFVec3f", "pntuse", emptyList);
    // The script remembers in ikey which key interval it is in from one event to the next, so
    // playback rarely has to search.
    writer->WriteIntFieldDecl("SFInt32", "ikey", 0);
    writer->WriteIntFieldDecl("SFInt32", "nkeys", int(lastKeys.size()));
    writer->BeginMFFieldDeclValue("MFFloat", "keyval");
    for (CKeyData* key : lastKeys) writer->Print("%s%7.5f ", "", FiniteOrZero(key->m_dTime));
    writer->EndMFFieldDeclValue();
  }

  for (const MorphRecord& m : records) {
    const int n = m.n;
    name.Format("shp%dpnts", n);
    // The field refers to the point node by USE, so the shape must already stand in the output
    // with its points named after the animated node plus "_pnts".
    writer->WriteNodeFieldDeclUse("SFNode", name, m.record->m_pNode->m_strDefName + "_pnts", "Coordinate");
    if (m.spineKeys) {
      static const char* const kTypes[3] = {"SFVec3f", "SFRotation", "SFVec3f"};
      for (int j = 0; j < m.nspn; ++j) {
        int mask = m.record->GetVertebraChangeMask(j);
        for (int part = 0; part < 3; ++part) {
          if (!(mask & (1 << part))) continue;
          name.Format("fn%s%dspn%d", kPartNames[part], n, j);
          writer->WriteEventDecl(kTypes[part], name, false);
        }
      }
    }
    name.Format("pts%d", n);
    writer->WriteFieldDecl("MFVec3f", name, emptyList);
    name.Format("nspn%d", n);
    writer->WriteIntFieldDecl("SFInt32", name, m.nspn);
    name.Format("npnts%d", n);
    writer->WriteIntFieldDecl("SFInt32", name, m.npnts);
    auto* sweep = m.kind == kNodeExtrusion ? nullptr : dynamic_cast<CSweep*>(m.geometry);
    if (sweep) {
      static const char* const kTypes[3] = {"MFVec3f", "MFRotation", "MFVec3f"};
      for (int part = 0; part < 3; ++part) {
        // The arrays posN, rotN and sclN start with the resting transforms in spine order. The
        // event functions below overwrite single entries, and a channel that is not animated keeps
        // the value written here.
        name.Format("%s%d", kPartNames[part], n);
        writer->BeginMFFieldDeclValue(kTypes[part], name);
        for (POSITION pos = sweep->m_spine.GetHeadPosition(); pos;) {
          auto* vertebra = dynamic_cast<CGroup*>(sweep->m_spine.GetNext(pos));
          if (!vertebra) continue;
          if (part == 0)
            writer->FormatVec3(text, vertebra->m_Translation, 0);
          else if (part == 1)
            FormatVec4(text, vertebra->m_Rotation);
          else
            writer->FormatVec3(text, vertebra->m_Scale, 0);
          writer->Print(" %s\n", text.GetString());
        }
        writer->EndMFFieldDeclValue();
      }
    }
    // The sections lie in one flat list, two numbers (x and z) per point. A cross section key adds
    // one section per key; sculpture section keys add one per vertebra within each key; without
    // either, the resting section or sections are written once. The offsets in shapeIt rely on
    // exactly this order.
    name.Format("pntxsect%d", n);
    writer->BeginMFFieldDeclValue("MFFloat", name);
    std::vector<CKeyData*> keys = KeyArray(m.record->m_Keys);
    if (m.crossSectionKey) {
      for (CKeyData* key : keys) WriteSectionPoints(writer, dynamic_cast<const C2DData*>(key->m_pCrossSection), m.npnts);
    } else if (m.sectionKeys && m.kind == kNodeSculpture) {
      for (CKeyData* key : keys)
        for (int j = 0; j < m.nspn; ++j) WriteSectionPoints(writer, SectionAt(key->m_pVertebraCrossSections, j), m.npnts);
    } else if (m.kind != kNodeSculpture) {
      WriteSectionPoints(writer, m.geometry->GetCrossSection(), m.npnts);
    } else {
      auto* sculpture = static_cast<CSculpture*>(m.geometry);
      for (int j = 0; j < m.nspn; ++j) WriteSectionPoints(writer, sculpture->GetVertebraCrossSection(j), m.npnts);
    }
    writer->EndMFFieldDeclValue();
  }

  if (shapeIt || keyFields) {
    writer->WriteEventDecl("SFFloat", "shapeIt", false);
    // The flag starts false and is set at the end of the first shapeIt call. That first fraction
    // therefore only arms the script, and points are computed from the second one on.
    writer->WriteFieldDecl("SFBool", "bReady", xml ? "false" : "FALSE");
  }

  // In XML the CDATA section lets the script use characters such as < and & unescaped. In the
  // classic form the script sits inside a quoted string, so no line printed below may contain a
  // double quote.
  writer->Print(xml ? " <![CDATA[javascript:\n" : " url \"javascript:\n");
  if (shapeIt || keyFields) {
    writer->Print(" function initialize() {\n");
    if (pntuse) {
      writer->Print("  pntuse = new MFVec3f();\n");
      writer->Print("  pntuse.length = %d;\n", maxPts);
    }
    for (const MorphRecord& m : records) {
      // The point lists are created and given their full length once, so that shapeIt only fills
      // in entries.
      writer->Print("  pts%d = new MFVec3f();\n", m.n);
      writer->Print("  pts%d.length = nspn%d*npnts%d;\n", m.n, m.n, m.n);
    }
    writer->Print(" }\n");
    for (const MorphRecord& m : records) {
      for (int j = 0; j < m.spineKeys; ++j) {
        int mask = m.record->GetVertebraChangeMask(j);
        const int n = m.n;
        // Each function stores the incoming value in its vertebra's array entry, for example
        // fnpos0spn2 in pos0[2]. The points change only when shapeIt next runs.
        if (mask & 1) writer->Print(" function fnpos%dspn%d( pos, curtime ) {pos%d[%d] = pos;}\n", n, j, n, j);
        if (mask & 2) writer->Print(" function fnrot%dspn%d( rot, curtime ) {rot%d[%d] = rot;}\n", n, j, n, j);
        if (mask & 4) writer->Print(" function fnscl%dspn%d( scl, curtime ) {scl%d[%d] = scl;}\n", n, j, n, j);
      }
    }
    writer->Print(" function shapeIt( frac, curtime ) {\n");
    writer->Print("  if( bReady ) {\n");
    writer->Print("  var m = new VrmlMatrix();\n");
    writer->Print("  var scaleOrientation= new SFRotation(0,0,1, 0);\n");
    writer->Print("  var center=new SFVec3f(0,0,0); \n");
    writer->Print("  var itot = 0;\n");
    writer->Print("  var ioff = 0;\n");
    writer->Print("  var tmppnt=new SFVec3f(0,0,0); \n");
    if (keyFields) {
      // Finds the key interval holding the fraction: first the current one, then the next, and
      // otherwise a search from the start, as after a loop. With keys 0, 0.25, 0.5, 1 and ikey 1,
      // a fraction of 0.3 stays, 0.6 moves to 2, and 0.1 searches and finds 0.
      writer->Print("  if( frac>=keyval[ikey] && frac<=keyval[ikey+1] ) {\n");
      writer->Print("  }\n");
      writer->Print("  else if( ikey<nkeys-2 && frac>=keyval[ikey+1] && frac<=keyval[ikey+2] ) {\n");
      writer->Print("   ikey++;\n");
      writer->Print("  } else {\n");
      writer->Print("   for(i=0;i<nkeys-1;i++){\n");
      writer->Print("    if( frac>=keyval[i] && frac<=keyval[i+1] ) {\n");
      writer->Print("     ikey=i;\n");
      // Setting the counter to nkeys ends the search loop at the first match.
      writer->Print("     i=nkeys;\n");
      writer->Print("    }\n");
      writer->Print("   }\n");
      writer->Print("  }\n");
      // The weight of the later key is locfrac2 and that of the earlier one locfrac. In the
      // interval from 0.5 to 1, a fraction of 0.6 gives 0.2 and 0.8.
      writer->Print("  var locfrac2= (frac - keyval[ikey]) /( keyval[ikey+1] - keyval[ikey] );\n");
      writer->Print("  var locfrac = 1.0 - locfrac2;\n");
      writer->Print("  var ioffx = 0;\n");
      writer->Print("  var ioffx2 = 0;\n");
    }
    auto pntuseLines = [&](int n) {
      writer->Print("   pntuse[i].x = pntxsect%d[ioffx+i*2] * locfrac + pntxsect%d[ioffx2+i*2] * locfrac2;\n", n, n);
      writer->Print("   pntuse[i].y = 0.0;\n");
      writer->Print("   pntuse[i].z = pntxsect%d[ioffx+i*2+1] * locfrac + pntxsect%d[ioffx2+i*2+1] * locfrac2;\n", n, n);
    };
    for (const MorphRecord& m : records) {
      const int n = m.n;
      if (m.kind == kNodeSweep || m.kind == kNodeSculpture) {
        const bool sculpture = m.kind == kNodeSculpture;
        // A section keyed for the whole shape is the same at every vertebra, so it is blended
        // once, ahead of the vertebra loop. With ikey 2 and 4 points the offsets are 16 and 24.
        if (m.crossSectionKey) {
          writer->Print("  ioffx =  2*ikey*npnts%d;\n", n);
          writer->Print("  ioffx2 = ioffx + 2*npnts%d;\n", n);
          writer->Print("  for(i=0;i<npnts%d;i++){\n", n);
          pntuseLines(n);
          writer->Print("  }\n");
        }
        // The counter itot runs on through all vertebrae, so the points are stored ring after
        // ring.
        writer->Print("  itot = 0;\n");
        if (sculpture)
          writer->Print("  for( ioff=0,ispn=0; ispn<nspn%d; ispn++,ioff+=npnts%d ){\n", n, n);
        else
          writer->Print("  for( ispn=0; ispn<nspn%d; ispn++ ){\n", n);
        writer->Print("   m.setTransform(pos%d[ispn], rot%d[ispn], scl%d[ispn], scaleOrientation, center);\n", n, n, n);
        if (m.sectionKeys) {
          // Sections keyed per vertebra are blended inside the loop. With 4 points, 3 vertebrae,
          // ikey 2 and vertebra 1, the offset is 48 + 8 = 56, and the same vertebra in the next
          // key is 24 further on, at 80.
          writer->Print("  ioffx =  2*ikey*npnts%d*%d + 2*ispn*npnts%d;\n", n, m.nspn, n);
          writer->Print("  ioffx2 = ioffx + 2*npnts%d*%d;\n", n, m.nspn);
          writer->Print("  for(i=0;i<npnts%d;i++){\n", n);
          pntuseLines(n);
          writer->Print("  }\n");
        }
        writer->Print("   for( ipnt=0; ipnt<npnts%d; ipnt++ ) {\n", n);
        // An unkeyed section needs no blending and is read straight from the list. A sculpture
        // adds ioff, which advances by one section per vertebra, while a sweep reads the same
        // section for every ring.
        if (!m.crossSectionKey && !m.sectionKeys) {
          if (sculpture) {
            writer->Print("    tmppnt[0] = pntxsect%d[2*(ipnt+ioff)];\n", n);
            writer->Print("    tmppnt[1] = 0.0;\n");
            writer->Print("    tmppnt[2] = pntxsect%d[2*(ipnt+ioff)+1];\n", n);
          } else {
            writer->Print("    tmppnt[0] = pntxsect%d[ipnt*2];\n", n);
            writer->Print("    tmppnt[1] = 0.0;\n");
            writer->Print("    tmppnt[2] = pntxsect%d[ipnt*2+1];\n", n);
          }
          writer->Print("    pts%d[itot]= m.multMatrixVec(tmppnt);\n", n);
        } else {
          writer->Print("    pts%d[itot]= m.multMatrixVec(pntuse[ipnt]);\n", n);
        }
        writer->Print("    itot++;\n");
        writer->Print("   }\n");
        writer->Print("  }\n");
      } else if (m.kind == kNodeExtrusion && m.crossSectionKey) {
        // Both rings of the plain extrusion: the section at height 0 and at
        // the extrusion's height.
        const int count = m.npnts;
        writer->Print("  ioffx =  2*ikey*npnts%d;\n", n);
        writer->Print("  ioffx2 = ioffx + 2*npnts%d;\n", n);
        writer->Print("  for(i=0;i<npnts%d;i++){\n", n);
        writer->Print("   pts%d[i+%d].x = pts%d[i].x = pntxsect%d[ioffx+i*2] * locfrac + pntxsect%d[ioffx2+i*2] * "
                      "locfrac2;\n",
                      n, count, n, n, n);
        writer->Print("   pts%d[i+%d].z = pts%d[i].z = pntxsect%d[ioffx+i*2+1] * locfrac + pntxsect%d[ioffx2+i*2+1] * "
                      "locfrac2;\n",
                      n, count, n, n, n);
        writer->Print("   pts%d[i].y = 0.0;\n", n);
        // The height is printed as a fixed number taken at export; only x and z follow the keys.
        writer->Print("   pts%d[i+%d].y = %7.5f;\n", n, count, FiniteOrZero(m.geometry->m_depth));
        writer->Print("  }\n");
      }
    }
    for (const MorphRecord& m : records) {
      // The whole list is assigned in one step after all points are computed, so the shape
      // receives one change per fraction instead of one per point. The surface type decides
      // whether the target's input is set_controlPoint or set_point.
      if (m.geometry->m_surfaceType != 0)
        writer->Print("  shp%dpnts.set_controlPoint = pts%d;\n", m.n, m.n);
      else
        writer->Print("  shp%dpnts.set_point = pts%d;\n", m.n, m.n);
    }
    writer->Print(" }\n");
    writer->Print(" bReady = TRUE;\n");
    writer->Print(" }\n");
  }
  if (xml) {
    writer->Print(" ]]>\n");
    writer->Print("</Script>\n");
  } else {
    writer->Print(" \"\n");
    writer->Print("}\n");
  }
}
