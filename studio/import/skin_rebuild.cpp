// The rebuild of script-driven skins and gesture animations on classic
// import (see skin_rebuild.h).
#include "studio/import/skin_rebuild.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/mfc/cmaps.h"
#include "platform/mfc/collections.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/import/vrml_parse.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/node_base.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"

namespace {

// Bounds both matrix slots and joint numbers. A slot is read from at most two digits, so 0 to 99
// always fits, and the joint ranges handed to the reader hold two integers for each of the 100
// numbers.
constexpr int kSkinTableSize = 100;

bool IsSkinDigit(char c) { return c >= '0' && c <= '9'; }

// A number token as a decimal number in the C locale (what atof makes of
// it: its longest numeric prefix, 0 when there is none).
double SkinTokenNumber(const char* begin, const char* end) {
  // from_chars takes no leading plus, so it is stepped over: "+1.5" reads as 1.5. When nothing
  // converts, from_chars leaves value alone and the 0.0 set below is the result.
  if (begin < end && *begin == '+') ++begin;
  double value = 0.0;
  std::from_chars(begin, end, value);
  return value;
}

// The numbers of a list from the cursor up to its "]"; a list that runs to
// the end of the text counts as empty.
std::vector<double> ReadSkinNumberList(const char* cursor) {
  std::vector<double> values;
  values.reserve(8);
  for (;;) {
    while (*cursor && (IsSeparator(*cursor) || *cursor == '[')) ++cursor;
    // A list without its closing bracket gives back nothing, not the numbers read so far, so
    // callers never work on a list that was cut short.
    if (!*cursor) return {};
    if (*cursor == ']') return values;
    const char* start = cursor;
    while (*cursor && !IsSeparator(*cursor) && *cursor != ']' && *cursor != '[') ++cursor;
    values.push_back(SkinTokenNumber(start, cursor));
  }
}

// The integer at the text (blanks first, then an optional sign and digits;
// 0 without digits, as atoi gives). Large values are clamped, never wrapped.
int SkinIntegerAt(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  long long value = 0;
  while (IsSkinDigit(*text)) {
    if (value < 1000000000LL) value = value * 10 + (*text - '0');
    ++text;
  }
  return static_cast<int>(negative ? -value : value);
}

// The integer after the next occurrence of the marker, or false when the
// marker does not follow.
bool SkinIntegerAfter(const char* from, const char* marker, int& value) {
  // The search runs to the terminating zero, not to the end of a statement. RebuildGeneratedSkin
  // depends on this: it puts a zero at its cut to bound these searches. On failure value keeps
  // what the caller put in it.
  const char* found = std::strstr(from, marker);
  if (!found) return false;
  value = SkinIntegerAt(found + std::strlen(marker));
  return true;
}

// The one or two digits just before a position (at least one required).
bool SkinSlotBefore(const char* text, const char* at, int& slot) {
  // With the position at the dot of "m12.setTransform" this gives 2 + 10 * 1 = 12, and "m7." gives
  // 7. Both tests against the start of the text keep the look back inside the buffer.
  if (at <= text || !IsSkinDigit(at[-1])) return false;
  slot = at[-1] - '0';
  if (at - 1 > text && IsSkinDigit(at[-2])) slot += 10 * (at[-2] - '0');
  return true;
}

// Translation and rotation (axis and angle) with unit scale as a 3x4
// matrix; a rotation without an axis is none.
void ComposeSkinMatrix(const double* translation, const double* rotation, double* out) {
  // The first nine entries hold the rotation part and entries 9 to 11 the translation. A zero
  // axis, or one with a NaN or infinite component, fails the test and leaves the identity, so the
  // joint is still placed by its translation.
  const double length = std::sqrt(rotation[0] * rotation[0] + rotation[1] * rotation[1] + rotation[2] * rotation[2]);
  if (length > 1e-12 && std::isfinite(length) && std::isfinite(rotation[3]))
    AxisAngleToMatrix(rotation, rotation[3], out);
  else
    SetIdentityMatrix(out);
  for (int i = 0; i < 3; ++i) out[9 + i] = translation[i];
}

// True when the node lies at or below the ancestor (through parent links).
bool SkinNodeWithin(const CNode__* node, const CNode__* ancestor) {
  // The depth limit ends the climb even if parent links ever formed a ring; the answer is then
  // false, as it is for a null node.
  for (int depth = 0; node && depth < 100000; ++depth, node = node->GetParent())
    if (node == ancestor) return true;
  return false;
}

// Makes an unattached joint that the caller must keep track of. The "Joint5" style name is only a
// default, which RebuildGeneratedSkin replaces when a script function drives the number.
// m_nJointInteger is the key that the two find functions compare later.
CHAnimJoint* MakeSkinJoint(int number, const double* translation, const double* rotation, const double* matrix) {
  double identity[12];
  SetIdentityMatrix(identity);
  auto* joint = new CHAnimJoint(matrix, nullptr, new CGroup(identity, nullptr, nullptr));
  const double unit[3] = {1, 1, 1};
  double axisAngle[4] = {rotation[0], rotation[1], rotation[2], rotation[3]};
  // The same 1e-12 limit as in ComposeSkinMatrix, so a rotation without an axis is none in the
  // joint's fields as well as in its matrix. The fields then hold axis 0 0 1 with angle 0.
  if (std::sqrt(axisAngle[0] * axisAngle[0] + axisAngle[1] * axisAngle[1] + axisAngle[2] * axisAngle[2]) <= 1e-12) {
    axisAngle[0] = axisAngle[1] = axisAngle[3] = 0;
    axisAngle[2] = 1;
  }
  joint->SetNodeTransform(translation, axisAngle, nullptr, unit, 0, 1);
  CString name;
  name.Format("Joint%d", number);
  joint->m_strDefName = name;
  joint->m_strHAnimName = name;
  joint->m_nJointInteger = number;
  return joint;
}

// Accepts names by prefix: "TS3" and "TS3_wave" both pass as number 3, while "TS12" reads as 12
// and fails. The "TS" test must come first, because compare at offset 2 throws on a shorter
// string.
bool IsGestureTimeSensorName(const std::string& name) {
  if (name == "TsWalk") return true;
  if (name.compare(0, 2, "TS") != 0) return false;
  if (name.compare(2, 4, "Walk") == 0) return true;
  if (name.size() < 3 || !IsSkinDigit(name[2])) return false;
  const int number = SkinIntegerAt(name.c_str() + 2);
  return number >= 0 && number <= 7;
}

}  // namespace

void FindGeneratedSkinArrays(char* text, CVrmlParse* reader) {
  if (!text || !reader) return;
  // Each search runs over the whole text; a world without the first has no
  // generated skin, and the others are not looked for.
  const char* rotationsAt = std::strstr(text, "field MFRotation R0 [");
  if (!rotationsAt) return;
  const char* positionsAt = std::strstr(text, "field MFVec3f P [");
  if (!positionsAt) return;
  const char* pointsAt = std::strstr(text, "DEF PointList Coordinate");
  if (!pointsAt) return;
  std::vector<double> rotations = ReadSkinNumberList(rotationsAt + std::strlen("field MFRotation R0 ["));
  std::vector<double> positions = ReadSkinNumberList(positionsAt + std::strlen("field MFVec3f P ["));
  std::vector<double> points;
  // Without a bracket after the PointList the points stay empty, and RebuildGeneratedSkin stops on
  // the count of 0.
  if (const char* open = std::strchr(pointsAt, '[')) points = ReadSkinNumberList(open + 1);
  // The integer divisions drop an incomplete last entry: 10 rotation numbers count as 2 rotations.
  // The vectors only have to live through this call, since the rebuild copies what it keeps.
  RebuildGeneratedSkin(text, reader, rotations.data(), positions.data(), points.data(),
                       static_cast<int>(rotations.size() / 4), static_cast<int>(positions.size() / 3),
                       static_cast<int>(points.size() / 3));
}

// The script is not run. Its VtxTransform code is scanned for three kinds of statement, which are
// applied in text order to a table of matrix slots (the number in "m12") and a table of joints
// (the index into R0 and P). The text must be writable, because it is cut during the scan. If a
// check at the top fails, the reader is left as it was.
void RebuildGeneratedSkin(char* text, CVrmlParse* reader, const double* rotations, const double* positions,
                          const double* points, int rotationCount, int positionCount, int pointCount) {
  if (!text || !reader) return;
  char* script = std::strstr(text, "DEF Welder Script");
  if (!script || !rotations || !positions || rotationCount != positionCount || pointCount <= 0 || !points) return;
  char* transformCode = std::strstr(script, "function VtxTransform");
  char* cut = std::strstr(script, "Vtx.point");
  // The searches below stop at the cut, so the code must begin before it.
  if (!transformCode || !cut || transformCode > cut) return;
  // A zero written over the first byte of "Vtx.point" makes every strstr below end there, so
  // statements after it are not picked up.
  const char saved = *cut;
  *cut = '\0';
  // Puts the byte back on every way out, including an exception, so whoever uses the text next
  // sees it whole.
  struct RestoreCut {
    char* at;
    char byte;
    ~RestoreCut() { *at = byte; }
  } restore{cut, saved};

  // The script's pos_ and rot_ functions name the joints they drive.
  for (const char* prefix : {"function pos_", "function rot_"}) {
    for (const char* found = std::strstr(script, prefix); found; found = std::strstr(found + 1, prefix)) {
      // The key keeps its prefix: "function pos_hip(v)" followed by "[3" stores "pos_hip" with 3.
      // BuildHumanoidFromSkin looks up a ROUTE's target field under exactly this name.
      const char* nameStart = found + std::strlen("function ");
      const char* nameEnd = std::strchr(nameStart, '(');
      if (!nameEnd) break;
      int number = 0;
      if (!SkinIntegerAfter(nameEnd, "[", number)) continue;
      while (nameEnd > nameStart && IsSeparator(nameEnd[-1])) --nameEnd;
      reader->m_ScriptFunctions[std::string(nameStart, nameEnd)] = number;
    }
  }

  // matrices and slotJoint are indexed by slot, joints and ranges by joint number; slotJoint links
  // the two and holds -1 for a slot without a joint. Slots start as identity, so one used before
  // it is set moves nothing.
  std::vector<double> matrices(12 * kSkinTableSize);
  for (int slot = 0; slot < kSkinTableSize; ++slot) SetIdentityMatrix(&matrices[12 * slot]);
  std::vector<int> slotJoint(kSkinTableSize, -1);
  std::vector<CHAnimJoint*> joints(kSkinTableSize, nullptr);
  std::vector<int> ranges(2 * kSkinTableSize, 0);
  std::vector<double> bindPoints(3 * static_cast<size_t>(pointCount), 0.0);

  const char* cursor = transformCode;
  for (;;) {
    const char* setTransform = std::strstr(cursor, ".setTransform");
    const char* multRight = std::strstr(cursor, ".multRight");
    const char* loop = std::strstr(cursor, "for(i=");
    const char* next = nullptr;
    // The nearest of the three comes next. The order matters, because a .multRight changes the
    // matrix that a later vertex loop reads.
    for (const char* candidate : {setTransform, multRight, loop})
      if (candidate && (!next || candidate < next)) next = candidate;
    if (!next) break;
    // Advanced before the statement is handled, so a continue on one that can't be read still
    // moves on.
    cursor = next + 1;
    if (next == setTransform) {
      // For "m3.setTransform(P[5]" the slot is 3 and the number 5: the translation starts at
      // positions[15] and the rotation at rotations[20]. One check against rotationCount covers
      // both arrays, since the counts were found equal on entry.
      int slot = 0, number = 0;
      if (!SkinSlotBefore(text, next, slot) || !SkinIntegerAfter(next, "[", number)) continue;
      if (number < 0 || number >= kSkinTableSize || number >= rotationCount || slot >= kSkinTableSize) continue;
      const double* translation = positions + 3 * number;
      const double* rotation = rotations + 4 * number;
      double* matrix = &matrices[12 * slot];
      ComposeSkinMatrix(translation, rotation, matrix);
      CHAnimJoint* joint = MakeSkinJoint(number, translation, rotation, matrix);
      // This list records every joint made, including one whose place in joints is later taken by
      // another with the same number. BuildHumanoidFromSkin uses it to free those that stayed
      // without a parent.
      reader->m_SkinJoints.push_back(joint);
      for (const auto& [name, functionJoint] : reader->m_ScriptFunctions) {
        if (functionJoint != number) continue;
        // The joint is named by what follows the first underscore: "rot_l_hip" gives "l_hip". The
        // first matching function decides, and the loop ends there.
        const size_t underscore = name.find('_');
        CString jointName(underscore == std::string::npos ? name.c_str() : name.c_str() + underscore + 1);
        joint->m_strDefName = jointName;
        joint->m_strHAnimName = jointName;
        break;
      }
      joints[number] = joint;
      slotJoint[slot] = number;
    } else if (next == multRight) {
      // For "m4.multRight(m2)" the child is 4 and the parent 2. The parent's matrix is taken as it
      // stands at this point of the text, so it must already include its own parents.
      int child = 0, parent = 0;
      if (!SkinSlotBefore(text, next, child) || !SkinIntegerAfter(next, "(m", parent)) continue;
      if (child >= kSkinTableSize || parent < 0 || parent >= kSkinTableSize) continue;
      double product[12];
      MultiplyMatrices(&matrices[12 * parent], &matrices[12 * child], product);
      std::memcpy(&matrices[12 * child], product, sizeof product);
      // The matrix product above stands even when no joints can be linked; only the hierarchy is
      // skipped then.
      CHAnimJoint* childJoint = slotJoint[child] >= 0 ? joints[slotJoint[child]] : nullptr;
      CHAnimJoint* parentJoint = slotJoint[parent] >= 0 ? joints[slotJoint[parent]] : nullptr;
      // A joint hangs below one parent only, and never below itself or one
      // of its own descendants.
      if (!childJoint || !parentJoint || SkinNodeWithin(parentJoint, childJoint)) continue;
      if (childJoint->GetParent()) childJoint->DetachFromParent();
      childJoint->AttachToParent(parentJoint);
    } else {
      // For "for(i=0;i<24;i++)v[i]=m2" this reads first 0, end 24 and slot 2, so vertices 0 to 23
      // go through matrix 2.
      int first = 0, end = 0, slot = 0;
      if (!SkinIntegerAfter(next, "=", first) || !SkinIntegerAfter(next, "<", end) ||
          !SkinIntegerAfter(next, "]=m", slot))
        continue;
      // These bounds keep the loop below inside both points and bindPoints. An end at or before
      // first passes, but transforms nothing.
      if (first < 0 || end < 0 || slot < 0 || first >= pointCount || end > pointCount || slot >= kSkinTableSize)
        continue;
      const double* matrix = &matrices[12 * slot];
      // Vertices that no loop covers keep the zeros bindPoints was filled with.
      for (int vertex = first; vertex < end; ++vertex)
        TransformPoint(matrix, points + 3 * vertex, &bindPoints[3 * static_cast<size_t>(vertex)]);
      // One half-open range is kept for each joint number, that of the last loop that used it. A
      // joint without a loop keeps 0, 0, which is empty.
      if (slotJoint[slot] >= 0) {
        ranges[2 * slotJoint[slot]] = first;
        ranges[2 * slotJoint[slot] + 1] = end;
      }
    }
  }

  // The reader owns this array until BuildHumanoidFromSkin takes it over, so one from an earlier
  // rebuild is freed first.
  delete[] reader->m_pSkinPoints;
  reader->m_pSkinPoints = new double[bindPoints.size()];
  std::memcpy(reader->m_pSkinPoints, bindPoints.data(), sizeof(double) * bindPoints.size());
  reader->m_nSkinPointCount = pointCount;
  // Joint number 0 is the root. It is null when no .setTransform used entry 0, and
  // BuildHumanoidFromSkin then builds nothing.
  reader->m_pRootJoint = joints[0];
  reader->m_JointRanges = ranges;
  reader->m_bSkinFound = true;
}

int FindJointPosition(CVrmlParse* reader, int jointNumber) {
  if (!reader) return -1;
  int position = 0;
  // The position advances for every list entry, joint or not, because the skin tables store it as
  // an index into this list.
  for (POSITION pos = reader->m_JointList.GetHeadPosition(); pos; ++position) {
    auto* node = static_cast<CNode__*>(reader->m_JointList.GetNext(pos));
    CHAnimJoint* joint = node ? node->AsHAnimJoint(false) : nullptr;
    if (joint && joint->m_nJointInteger == jointNumber) return position;
  }
  return -1;
}

CHAnimJoint* FindJointByNumber(CVrmlParse* reader, int jointNumber) {
  if (!reader) return nullptr;
  for (POSITION pos = reader->m_JointList.GetHeadPosition(); pos;) {
    auto* node = static_cast<CNode__*>(reader->m_JointList.GetNext(pos));
    CHAnimJoint* joint = node ? node->AsHAnimJoint(true) : nullptr;
    if (joint && joint->m_nJointInteger == jointNumber) return joint;
  }
  return nullptr;
}

// All checks come before the first change, so a false result leaves the scene as it was read.
// After that the order counts: the skeleton and Shape move out first, then the import group is
// emptied, then the joint list is refilled, and only then can the skin tables and ROUTEs use it.
bool BuildHumanoidFromSkin(CVrmlParse* reader, CGroup*& importGroup) {
  if (!reader || !importGroup || !reader->m_bSkinFound) return false;
  CHAnimJoint* root = reader->m_pRootJoint;
  auto* faces = dynamic_cast<CFaces*>(reader->m_pSkinFaceSet);
  CNode__* shape = faces ? faces->GetParent() : nullptr;
  // The size check covers the reads at 2 * number and 2 * number + 1 further down.
  if (!root || reader->m_JointRanges.size() < 2 * static_cast<size_t>(kSkinTableSize) || !faces ||
      !reader->m_pSkinPoints || !shape || !shape->AsShape())
    return false;
  CGroup* shapeCarrier = shape->FindTransform();
  // The skin Shape must hang in the scene read, not in a declaration.
  if (!shapeCarrier || !SkinNodeWithin(shapeCarrier, importGroup) || shapeCarrier == importGroup) return false;

  double identity[12];
  SetIdentityMatrix(identity);
  auto* humanoid = new CHAnimHumanoid(identity, nullptr, new CGroup(identity, nullptr, nullptr));
  humanoid->m_bFlag = 1;
  // A .multRight may have hung joint 0 below another joint; it has to be free before the humanoid
  // can take it.
  if (root->GetParent()) root->DetachFromParent();
  root->AttachToParent(humanoid);
  // The Shape must leave its carrier before the import group is emptied below, or it would go to
  // the animation list with it.
  shape->DetachFromParent();
  shape->AttachToParent(humanoid);
  // The humanoid owns the skeleton now; joints that no .multRight linked to
  // it are not part of it.
  std::vector<CHAnimJoint*> strays;
  // Collected first and deleted afterwards, so no parent link is read once deletion has begun.
  // Joints linked below a stray have a parent and are not listed themselves.
  for (CHAnimJoint* joint : reader->m_SkinJoints)
    if (joint && !joint->GetParent()) strays.push_back(joint);
  for (CHAnimJoint* joint : strays) delete joint;
  reader->m_SkinJoints.clear();

  // The nodes read take no further part in the scene; they wait in the
  // animation list for the animation conversion.
  while (!importGroup->m_Children.IsEmpty()) {
    // Taking a node off the child list does not clear its link back to the group, so that is done
    // by hand; topOf and SkinNodeWithin follow these links.
    auto* child = static_cast<CNode__*>(importGroup->m_Children.RemoveHead());
    child->SetParent(nullptr);
    reader->m_Animations.AddTail(child);
  }
  // Only TimeSensors that are still part of what was read count.
  CObList readSensors(10);
  {
    CSceneWalker walker(reader->m_pDocument, SceneWalkOp::CollectGenericOfType, 0);
    walker.m_text = "TimeSensor";
    walker.m_list = &readSensors;
    for (POSITION pos = reader->m_Animations.GetHeadPosition(); pos;)
      walker.Walk(static_cast<CNode__*>(reader->m_Animations.GetNext(pos)));
  }
  importGroup->AddChild(humanoid);
  for (const auto& [name, timeSensor] : reader->m_TimeSensors) {
    // The sensor is looked up by address among those just collected before anything is called on
    // it, so a pointer that is not among them is never followed.
    if (!timeSensor || !IsGestureTimeSensorName(name) || !readSensors.Find(timeSensor)) continue;
    // A sensor may stand in the animation list itself or below a node of it. Both ties are cut, so
    // that it has one owner and DeleteSkinLeftovers does not free it.
    if (POSITION pos = reader->m_Animations.Find(timeSensor)) reader->m_Animations.RemoveAt(pos);
    if (timeSensor->GetParent()) timeSensor->DetachFromParent();
    importGroup->AddChild(timeSensor);
  }

  // The order of this new list decides the joint positions written to influenceJoints, so it is
  // filled before the tables are.
  reader->m_JointList.RemoveAll();
  {
    CSceneWalker walker(reader->m_pDocument, SceneWalkOp::CollectHAnimJoints, 0);
    walker.m_list = &reader->m_JointList;
    walker.Walk(humanoid);
  }

  const int vertexCount = faces->m_pointCount > 0 ? faces->m_pointCount : 0;
  if (vertexCount > 0) {
    // The skin is rigid: each vertex has one influence of weight 1. It starts at position 0, the
    // first joint of the list, which stays for vertices outside the ranges used below.
    humanoid->influenceCount = vertexCount;
    humanoid->skinVertexCount = vertexCount;
    humanoid->influenceCounts = new std::int32_t[vertexCount];
    humanoid->influenceJoints = new std::int32_t[vertexCount];
    humanoid->influenceWeights = new double[vertexCount];
    for (int vertex = 0; vertex < vertexCount; ++vertex) {
      humanoid->influenceCounts[vertex] = 1;
      humanoid->influenceJoints[vertex] = 0;
      humanoid->influenceWeights[vertex] = 1.0;
    }
    // An array that is large enough is handed over without a copy. Otherwise a zeroed one is
    // filled as far as the script's points reach: with 10 points for 12 vertices the last 6
    // doubles stay 0.
    if (reader->m_nSkinPointCount >= vertexCount) {
      humanoid->influenceOffsets = reader->m_pSkinPoints;
    } else {
      humanoid->influenceOffsets = new double[3 * static_cast<size_t>(vertexCount)]();
      std::memcpy(humanoid->influenceOffsets, reader->m_pSkinPoints,
                  sizeof(double) * 3 * static_cast<size_t>(reader->m_nSkinPointCount));
      delete[] reader->m_pSkinPoints;
    }
    // The array now belongs to the humanoid or has been freed, so the reader must not keep the
    // pointer.
    reader->m_pSkinPoints = nullptr;
    reader->m_nSkinPointCount = 0;
    const int joints = static_cast<int>(reader->m_JointList.GetCount());
    for (int number = 0; number < joints && number < kSkinTableSize; ++number) {
      const int position = FindJointPosition(reader, number);
      if (position < 0) continue;
      const int first = reader->m_JointRanges[2 * number];
      // The ranges come from the script and the vertex count from the face set, so they are
      // clipped: a range of 8 to 14 with 10 vertices sets only 8 and 9. Where ranges overlap, the
      // higher joint number wins.
      const int end = std::min(reader->m_JointRanges[2 * number + 1], vertexCount);
      for (int vertex = std::max(first, 0); vertex < end; ++vertex) humanoid->influenceJoints[vertex] = position;
    }
  }

  for (POSITION pos = reader->m_Routes.GetHeadPosition(); pos;) {
    auto* route = dynamic_cast<CRoute*>(static_cast<CObject*>(reader->m_Routes.GetNext(pos)));
    if (!route) continue;
    // A ROUTE with a resolved target is judged by that node's name, and one without by the name it
    // stored.
    const bool toScript = route->m_pToNode ? route->m_pToNode->m_strDefName == "Welder"
                                           : route->m_strToNodeName == "Welder";
    if (!toScript) continue;
    auto function = reader->m_ScriptFunctions.find(route->m_strToField.GetString());
    if (function == reader->m_ScriptFunctions.end()) continue;
    CHAnimJoint* joint = FindJointByNumber(reader, function->second);
    if (!joint) continue;
    // A ROUTE into "pos_hip" now sets the joint's translation, and one into "rot_hip" its
    // rotation.
    const char* field = route->m_strToField.Left(3) == "pos" ? "set_translation" : "set_rotation";
    route->m_strToNodeName.Empty();
    route->SetToNode(joint);
    if (route->m_strToField != field) {
      route->m_strToField = field;
      route->SetModified(1);
    }
  }
  return true;
}

void ConfigureGestureAnimations(CVrmlParse* reader, CGroup* importGroup) {
  if (!reader || !importGroup || !reader->m_bSkinFound || !reader->m_pDocument) return;
  CObList animations(10);
  reader->m_pDocument->CollectNodesOfKind(kNodeTProc, animations, importGroup);
  for (POSITION pos = animations.GetHeadPosition(); pos;) {
    auto* animation = dynamic_cast<CTProc*>(static_cast<CObject*>(animations.GetNext(pos)));
    if (!animation) continue;
    const CString& name = animation->m_strDefName;
    // The length is tested first so that name[2] exists. "TS3" becomes gesture 4, since gestures
    // count from 1; a number above 7 leaves the animation as it is.
    if (name.GetLength() > 2 && name.Left(2) == "TS" && IsSkinDigit(name[2])) {
      const int number = SkinIntegerAt(name.GetString() + 2);
      if (number >= 0 && number <= 7) {
        animation->SetGesture(number + 1);
        animation->SetLoop(0);
        animation->SetAutoStart(0);
      }
    } else if (name == "TsWalk") {
      animation->SetWalkTrigger(1);
      animation->SetLoop(1);
      animation->SetAutoStart(0);
    }
  }
}

void AddWalkTerminator(CVrmlParse* /*reader*/, CGroup* /*importGroup*/) {
  // A classic reader never sets the context's walk animation, and a walk
  // needs no terminating animation: it stops at the end of its cycle when
  // its loop is turned off. So nothing is added.
}

void KeepReferencedSkinLeftovers(CVrmlParse* reader, CGroup* importGroup) {
  if (!reader || !importGroup || !reader->m_pDocument) return;
  // A node of the animation list stays when the scene still refers into it,
  // and so does a ROUTE that ends in the scene (with what it starts from).
  auto topOf = [](CNode__* node) {
    // Climbs to the topmost parent. A node of the animation list has no parent and is its own top,
    // so a reference to something deep inside it can be matched to the list entry.
    for (int depth = 0; node && node->GetParent() && depth < 100000; ++depth) node = node->GetParent();
    return node;
  };
  // Repeated until a pass moves nothing, because a node brought back may itself refer to others
  // still in the list. Each further pass needs at least one node removed from the list, so the
  // loop ends.
  for (bool changed = true; changed;) {
    changed = false;
    std::unordered_set<CNode__*> kept;
    CMapPtrToPtr referenced;
    reader->m_pDocument->CollectReferenceTargets(importGroup, referenced);
    for (POSITION key = referenced.GetStartPosition(); key;) {
      void* target = nullptr;
      void* value = nullptr;
      referenced.GetNextAssoc(key, target, value);
      kept.insert(topOf(static_cast<CNode__*>(target)));
    }
    for (POSITION pos = reader->m_Animations.GetHeadPosition(); pos;) {
      // The position is saved because GetNext has already moved pos on; removing the saved entry
      // leaves pos valid.
      POSITION here = pos;
      auto* node = static_cast<CNode__*>(reader->m_Animations.GetNext(pos));
      bool keep = kept.count(node) != 0;
      // The tops are compared, not the import group itself, so this also works when the group has
      // a parent of its own.
      if (auto* route = dynamic_cast<CRoute*>(node); route && !keep)
        keep = route->m_pToNode && topOf(route->m_pToNode) == topOf(importGroup);
      if (!keep) continue;
      // Off the list before it joins the scene, or DeleteSkinLeftovers would free a node the scene
      // still uses.
      reader->m_Animations.RemoveAt(here);
      importGroup->AddChild(node);
      changed = true;
    }
  }
}

// Must come after KeepReferencedSkinLeftovers has taken out what the scene needs. Each node leaves
// the list before it is deleted, so the list never holds a freed pointer.
void DeleteSkinLeftovers(CVrmlParse* reader) {
  if (!reader) return;
  while (!reader->m_Animations.IsEmpty()) delete static_cast<CNode__*>(reader->m_Animations.RemoveHead());
}
