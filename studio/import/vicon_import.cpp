// The document's Vicon imports: a skeleton file becomes a humanoid in the
// working group, and a motion file the looping "MocapAnimation" of the
// scene's first humanoid.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "studio/document/scene_walker.h"
#include "studio/document/selection_services.h"
#include "studio/document/vrml_doc.h"
#include "studio/import/text_cursor.h"
#include "studio/import/vicon_parser.h"
#include "studio/import/xml_parse.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"

namespace {

// Every tenth data line of a motion file is a key.
constexpr int kMocapFrameStep = 10;
// The key records one motion import makes at most (a key per kept frame
// for every joint): frames past them are left out, so that a file of
// countless tiny lines cannot exhaust the memory.
constexpr long kMocapMostKeyRecords = 1000000;
constexpr double kDegreesToRadians = 0.017453292519944003;
constexpr double kMocapCycleSeconds = 60.0;

const char* const kMocapChannelSuffixes[6] = {"<a-X>", "<a-Y>", "<a-Z>", "<t-X>", "<t-Y>", "<t-Z>"};

// One line of a text file without its line end; false at the end.
bool ReadMotionLine(std::FILE* file, std::string& line) {
  line.clear();
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, file)) {
    line += buffer;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      return true;
    }
  }
  return !line.empty();
}

// The tokens of a line, at most `most` of them (all with a negative most).
std::vector<CString> MotionTokens(const std::string& line, long most) {
  std::vector<CString> tokens;
  const char* cursor = line.c_str();
  SkipSeparators(cursor);
  while (*cursor && (most < 0 || static_cast<long>(tokens.size()) < most))
    tokens.push_back(ReadSeparatedToken(cursor));
  return tokens;
}

bool HasToken(const std::string& line) {
  for (char c : line)
    if (!IsSeparator(c)) return true;
  return false;
}

}  // namespace

CNode__* CVrmlDoc::ImportViconSkeleton(const CString& path) {
  EndToolMode(false);
  CViconParser parser(this, path);
  const bool parsed = parser.Parse();
  CNode__* result = parser.m_pResultNode;
  if (!result) return nullptr;
  // The humanoid that holds the result goes in with it, so that a motion
  // file dropped next finds it as the scene's first humanoid.
  CNode__* humanoid = result->GetParent() ? result->GetParent() : result;
  if (!parsed) {
    delete humanoid;
    return nullptr;
  }
  humanoid->AttachToParent(m_pWorkingGroup ? static_cast<CNode__*>(m_pWorkingGroup) : m_pRootGroup);
  m_bIntroDemo = 0;  // the import is the user's work, not the logo world's
  // The whole scene fitted into the first 3-D view.
  SelectionServices& services = GetSelectionServices();
  if (services.listViews && services.zoomViewToFit) {
    std::vector<ViewPlace> views;
    services.listViews(this, views);
    for (const ViewPlace& place : views)
      if (place.ordinary) {
        services.zoomViewToFit(place.view, m_pRootGroup);
        break;
      }
  }
  SelectNode(result, true);
  SetCurrentNode(result);
  SetModifiedFlag(TRUE);
  return result;
}

CNode__* CVrmlDoc::ImportViconMotion(const CString& path) {
  CNode__* humanoid = FindFirstHumanoid();
  if (!humanoid) return nullptr;
  std::FILE* file = std::fopen(path.GetString(), "r");
  if (!file) return nullptr;

  // The channels a joint of the humanoid can take: only those keep values.
  CObList joints;
  CSceneWalker collect(this, SceneWalkOp::CollectHAnimJoints, 0);
  collect.m_list = &joints;
  collect.Walk(humanoid);
  std::unordered_map<std::string, bool> wanted;
  for (POSITION pos = joints.GetHeadPosition(); pos;) {
    const char* name = static_cast<CNode__*>(joints.GetNext(pos))->GetHAnimName();
    for (const char* suffix : kMocapChannelSuffixes) wanted[std::string(name ? name : "") + suffix] = true;
  }
  const long jointCount = std::max<long>(1, static_cast<long>(joints.GetCount()));
  const long mostFrames = std::max<long>(2, kMocapMostKeyRecords / jointCount);

  std::string line;
  bool header = false;
  while (!header && ReadMotionLine(file, line)) header = line.compare(0, 5, "Frame") == 0;
  std::vector<CString> names;
  if (header) names = MotionTokens(line, -1);
  const long channels = static_cast<long>(names.size());
  // A channel named twice keeps its last column.
  std::unordered_map<std::string, long> lastColumn;
  for (long i = 0; i < channels; ++i) lastColumn[names[i].GetString()] = i;
  std::vector<std::vector<double>> values(static_cast<size_t>(channels));
  std::vector<bool> kept(static_cast<size_t>(channels), false);
  long lastKept = 0;
  for (long i = 1; i < channels; ++i) {
    const std::string name = names[i].GetString();
    kept[i] = wanted.count(name) && lastColumn[name] == i;
    if (kept[i]) lastKept = i;
  }

  long dataLines = 0, frames = 0;
  while (header && frames < mostFrames && ReadMotionLine(file, line)) {
    if (!HasToken(line)) continue;
    if (dataLines++ % kMocapFrameStep != 0) continue;
    const std::vector<CString> tokens = MotionTokens(line, lastKept + 1);
    for (long i = 1; i <= lastKept; ++i)
      if (kept[i]) values[i].push_back(i < static_cast<long>(tokens.size()) ? ViconNumber(tokens[i]) : 0.0);
    ++frames;
  }
  std::fclose(file);
  if (channels == 0 || frames == 0) return nullptr;

  std::vector<const double*> arrays(static_cast<size_t>(channels), nullptr);
  for (long i = 0; i < channels; ++i)
    if (kept[i]) arrays[i] = values[i].data();
  return BuildMocapAnimation(humanoid, names.data(), arrays.data(), static_cast<int>(channels),
                             static_cast<int>(frames));
}

CNode__* CVrmlDoc::BuildMocapAnimation(CNode__* humanoid, const CString* names, const double* const* values,
                                       int channelCount, int frameCount) {
  if (!humanoid || frameCount < 1) return nullptr;
  CNode__* owner = humanoid->GetOwnerGroup();
  if (!owner) {
    CGroup* group = humanoid->AsGroup();
    CNode__* linked = group ? group->m_pLinkedNode : nullptr;
    owner = linked && linked->AsGroup() ? linked : nullptr;
  }
  if (!owner) return nullptr;

  std::unordered_map<std::string, int> columns;
  for (int i = 0; i < channelCount; ++i) columns[names[i].GetString()] = i;
  // The values of a channel, or null when the file has none for it (column
  // 0, "Frame", is no channel of a joint).
  auto channel = [&](const CString& name) -> const double* {
    auto found = columns.find(name.GetString());
    return found == columns.end() || found->second == 0 ? nullptr : values[found->second];
  };

  auto* animation = new CTProc();
  double identity[12];
  SetIdentityMatrix(identity);
  new CGroup(identity, owner, animation);
  animation->SetDefName("MocapAnimation");
  animation->SetLoop(1);
  animation->SetCycleInterval(kMocapCycleSeconds);
  animation->SetAutoStart(1);

  CSceneWalker joints(this, SceneWalkOp::AddJointsToAnimation, reinterpret_cast<std::intptr_t>(animation));
  joints.m_flags = frameCount;
  joints.Walk(humanoid);

  for (POSITION pos = animation->m_NodeKeys.GetHeadPosition(); pos;) {
    auto* record = static_cast<CNodeKeyData*>(animation->m_NodeKeys.GetNext(pos));
    CNode__* joint = record->m_pNode;
    while (joint && !joint->AsHAnimJoint(true)) joint = joint->GetParent();
    if (!joint) continue;
    const CString name = joint->GetHAnimName();
    const double* column[6];
    for (int c = 0; c < 6; ++c) column[c] = channel(name + kMocapChannelSuffixes[c]);
    const bool rotates = column[0] && column[1] && column[2];
    const bool moves = column[3] && column[4] && column[5];
    if (!rotates) continue;
    int k = 0;
    for (POSITION keyPos = record->m_Keys.GetHeadPosition(); keyPos; ++k) {
      auto* key = static_cast<CKeyData*>(record->m_Keys.GetNext(keyPos));
      // An animation has at least two keys; a key past the frames read
      // keeps the last frame.
      const int frame = std::min(k, frameCount - 1);
      double matrix[12], rotation[4], translation[3];
      EulerZYZToMatrix(-column[0][frame] * kDegreesToRadians, -column[1][frame] * kDegreesToRadians,
                       -column[2][frame] * kDegreesToRadians, matrix);
      MatrixToRotation(rotation, matrix);
      ScaleAndReorderAxes(3, rotation, 1.0);
      if (moves) {
        for (int c = 0; c < 3; ++c) translation[c] = column[3 + c][frame];
        ScaleAndReorderAxes(3, translation, 0.001);
      }
      key->SetTransform(moves ? translation : nullptr, rotation, nullptr);
    }
  }
  SelectNode(animation, true);
  SetCurrentNode(animation);
  return animation;
}
