// The classic readers of the environment, media, sensor and timer nodes:
// Background, Fog, NavigationInfo, Sound with its AudioClip, Inline, the
// three lights, the seven sensors and the TimeSensor body of an animation.
// Each reads its body from the cursor after the opening brace up to and
// over the closing one; a field that neither the node nor the common field
// reader knows fails with the node's own message.
#include <cmath>
#include <cstring>

#include "studio/document/vrml_doc.h"
#include "studio/import/geometry_readers.h"
#include "studio/import/vrml_parse.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/studio_app.h"

using namespace classic;

namespace {

// Inside a PROTO body any event of the node (touchTime, isActive,
// rotation_changed ...) may be bound with IS.
bool ReadEventConnection(CVrmlParse* reader, CNode__* node) {
  if (!reader->m_pProtoBody) return false;
  char* probe = reader->m_pCursor;
  CString name = ReadName(probe);
  if (name.IsEmpty() || !KeywordAt(probe, "IS")) return false;
  reader->m_pCursor = probe;
  reader->m_strFieldName = name;
  return ReadIsConnection(reader, node, name);
}

// The loop every body reader runs: at '}' the body ends (after `finish`),
// otherwise `field` tries the node's keywords and then the common field
// reader decides; neither taking the text fails with the message.
template <typename Field, typename Finish>
void ReadBody(CVrmlParse* reader, CNode__* node, const char* message, bool progress, Field field, Finish finish) {
  char*& cursor = reader->m_pCursor;
  while (*cursor) {
    if (*cursor == '}') {
      ++cursor;
      SkipSeparatorsChecked(cursor, false);
      finish();
      return;
    }
    if (field()) {
      if (progress) UpdateParseProgress(reader);
      continue;
    }
    if ((!reader->m_pDocument || !reader->m_pDocument->ReadCommonField(reader, node)) && !ReadEventConnection(reader, node))
      Fail(message);
    if (progress) UpdateParseProgress(reader);
  }
}

// A keyword of the node: matched, and its value not bound by IS. True in
// `taken` whenever the keyword matched.
bool Field(const char* keyword, CVrmlParse* reader, CNode__* node, bool& taken) {
  if (taken || !MatchKeyword(keyword, reader)) return false;
  taken = true;
  return !ReadIsConnection(reader, node, nullptr);
}

// A number array: "[" numbers "]", or `single` numbers without brackets.
// The values go to `values` (owned by the caller, new[]), their count to
// `count`.
void ReadNumberArray(CVrmlParse* reader, int single, double*& values, int& count) {
  delete[] values;
  values = nullptr;
  count = 0;
  if (reader->ConsumeChar('[')) {
    values = ReadMFDoubleList(count, reader->m_pCursor);
    if (!values) count = 0;
    return;
  }
  values = new double[single];
  for (int i = 0; i < single; ++i) values[i] = 0;
  ReadDoubles(single, values, reader->m_pCursor);
  count = single;
}

// The quoted strings of a single string or a bracketed list, one per line
// (lines separated by CR LF).
CString ReadJoinedLines(CVrmlParse* reader) {
  CString text = ReadMFString(reader->m_pCursor, true, nullptr);
  while (text.GetLength() >= 2 && text.Right(2) == "\r\n") text = text.Left(text.GetLength() - 2);
  return text;
}

// Appends one entry per colour when the colours are one more than the
// angles; the first colour is at angle 0.
void AppendColorAngles(CObList& entries, const double* colors, int colorNumbers, const double* angles, int angleCount) {
  const int colorCount = colorNumbers / 3;
  if (colorCount == 0 || colorCount != angleCount + 1) return;
  for (int i = 0; i < colorCount; ++i) {
    const double* rgb = colors + static_cast<size_t>(i) * 3;
    entries.AddTail(new CBackGData(RgbToColorRef(rgb[0], rgb[1], rgb[2]), i == 0 ? 0.0 : angles[i - 1]));
  }
}

}  // namespace

// ---- Background ----

int CBackG::ReadVrml(CVrmlParse* reader) {
  static const char* const kFaceKeywords[6] = {"backUrl", "frontUrl", "rightUrl", "bottomUrl", "leftUrl", "topUrl"};
  // The faces in the node's order: front, back, right, left, top, bottom.
  static const int kFaceOf[6] = {1, 0, 2, 5, 3, 4};
  double* lists[4] = {nullptr, nullptr, nullptr, nullptr};  // sky colours, ground colours, sky and ground angles
  int counts[4] = {0, 0, 0, 0};
  struct Owner {
    double** lists;
    ~Owner() {
      for (int i = 0; i < 4; ++i) delete[] lists[i];
    }
  } owner{lists};
  ReadBody(
      reader, this, "Unknown parameter in Background", true,
      [&] {
        bool taken = false;
        if (MatchKeyword("DEF", reader)) {
          // A DEF inside the body names nothing.
          ReadName(reader->m_pCursor);
          return true;
        }
        static const char* const kLists[4] = {"skyColor", "groundColor", "skyAngle", "groundAngle"};
        for (int i = 0; i < 4; ++i)
          if (Field(kLists[i], reader, this, taken)) ReadNumberArray(reader, i < 2 ? 3 : 1, lists[i], counts[i]);
        for (int i = 0; i < 6 && !taken; ++i) {
          if (!Field(kFaceKeywords[i], reader, this, taken)) continue;
          const int face = kFaceOf[i];
          int remote = m_FaceUseAdditionalUrl[face];
          if (reader->m_pDocument)
            reader->m_pDocument->ReadMediaUrl(reader, m_strFaceUrls[face], m_strFaceUrlEdits[face], remote);
          else
            m_strFaceUrls[face] = ReadMFString(reader->m_pCursor, false, nullptr);
          m_FaceUseAdditionalUrl[face] = remote;
        }
        return taken;
      },
      [&] {
        AppendColorAngles(m_SkyColors, lists[0], counts[0], lists[2], counts[2]);
        AppendColorAngles(m_GroundColors, lists[1], counts[1], lists[3], counts[3]);
      });
  return 1;
}

// ---- Fog ----

int CFog::ReadVrml(CVrmlParse* reader) {
  // What a Fog body leaves out is X3D's: white, and no fog until a range
  // is given.
  for (double& c : m_Color) c = 1.0;
  m_dVisibilityRange = 0.0;
  ReadBody(
      reader, this, "Unknown parameter in Fog", false,
      [&] {
        bool taken = false;
        if (Field("fogType", reader, this, taken)) {
          CString type = ReadQuotedString(reader->m_pCursor);
          if (type.CompareNoCase("EXPONENTIAL") == 0) m_nFogType = 1;
        }
        if (Field("color", reader, this, taken)) ReadDoubles(3, m_Color, reader->m_pCursor);
        if (Field("visibilityRange", reader, this, taken)) m_dVisibilityRange = ReadNumber(reader);
        if (Field("set_bind", reader, this, taken)) NextToken(reader->m_pCursor, false);
        return taken;
      },
      [] {});
  return 1;
}

// ---- NavigationInfo ----

int CNavInfo::ReadVrml(CVrmlParse* reader) {
  ReadBody(
      reader, this, "Unknown parameter in NavigationInfo", false,
      [&] {
        bool taken = false;
        if (Field("type", reader, this, taken)) m_strNavigationType = ReadJoinedLines(reader);
        if (Field("transitionType", reader, this, taken)) m_strTransitionType = ReadJoinedLines(reader);
        if (Field("avatarSize", reader, this, taken)) {
          if (reader->ConsumeChar('[')) {
            for (int i = 0; i < 3 && *reader->m_pCursor != ']'; ++i) m_AvatarSize[i] = ReadNumber(reader);
            // X3D lets a browser take further sizes; they are not kept.
            while (*reader->m_pCursor && *reader->m_pCursor != ']') {
              char* before = reader->m_pCursor;
              NextToken(reader->m_pCursor, false);
              if (reader->m_pCursor == before) break;  // a bracket that no number list holds
            }
            reader->ConsumeChar(']');
          } else {
            m_AvatarSize[0] = ReadNumber(reader);
          }
        }
        if (Field("visibilityLimit", reader, this, taken)) m_dVisibilityLimit = ReadNumber(reader);
        if (Field("speed", reader, this, taken)) m_dSpeed = ReadNumber(reader);
        if (Field("headlight", reader, this, taken)) m_bHeadlight = ReadBool(reader);
        if (Field("set_bind", reader, this, taken)) ReadBool(reader);
        return taken;
      },
      [] {});
  return 1;
}

// ---- Sound and its AudioClip ----

namespace {

// The body of the Sound's AudioClip, after its '{'.
void ReadAudioClipBody(CSound* sound, CVrmlParse* reader) {
  CGenericNode* clip = &sound->m_AudioClipNode;
  ReadBody(
      reader, clip, "Unknown parameter in Sound", false,
      [&] {
        bool taken = false;
        if (Field("loop", reader, clip, taken)) sound->m_bLoop = ReadBool(reader);
        if (Field("pitch", reader, clip, taken)) sound->m_dPitch = ReadNumber(reader);
        if (Field("url", reader, clip, taken)) {
          int remote = sound->m_bUseAdditionalUrl;
          if (reader->m_pDocument)
            reader->m_pDocument->ReadMediaUrl(reader, sound->m_strUrl, sound->m_strUrlEdit, remote);
          else
            sound->m_strUrl = ReadMFString(reader->m_pCursor, false, nullptr);
          sound->m_bUseAdditionalUrl = remote;
        }
        // Read and dropped: the clip is written with its defaults.
        if (Field("description", reader, clip, taken)) ReadMFString(reader->m_pCursor, false, nullptr);
        if (Field("startTime", reader, clip, taken) || Field("stopTime", reader, clip, taken)) ReadNumber(reader);
        return taken;
      },
      [] {});
}

// The Sound's "source" value: an AudioClip (with a DEF name), a USE of an
// AudioClip, or NULL. A source of another kind (a MovieTexture) has no
// place in the studio's Sound: it is skipped and logged.
void ReadSoundSource(CSound* sound, CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  const CString defName = ReadOptionalDefName(reader);
  // The DEF name names the clip; a source of another kind keeps it from the
  // clip, so that no later USE of it finds the clip in the node's place.
  auto nameClip = [&] {
    if (defName.IsEmpty()) return;
    CString valid = defName;
    MakeValidDefName(valid);
    sound->m_AudioClipNode.SetDefName(valid);
    RegisterDefName(defName, &sound->m_AudioClipNode, reader);
  };
  if (KeywordAt(cursor, "USE")) {
    nameClip();
    cursor += 3;
    SkipSeparatorsChecked(cursor, false);
    reader->m_strFieldName = "USE";
    CString name = ReadName(cursor);
    CNode__* target = LookupDefName(name, reader);
    CGenericNode* clip = target ? target->AsGenericNode() : nullptr;
    // Only an AudioClip can be the clip: a USE of another node is ignored.
    if (!clip || clip->m_strNodeType != "AudioClip" || clip == &sound->m_AudioClipNode) return;
    sound->m_AudioClipNode.SetUseTarget(clip);
    // The clip of another Sound: this Sound plays the same file.
    if (CNode__* owner = clip->GetParent(); owner && owner->m_nNodeKind == kNodeSound && owner->IsKindOf(RUNTIME_CLASS(CSound))) {
      auto* other = static_cast<CSound*>(owner);
      sound->m_strUrl = other->m_strUrl;
      sound->m_strUrlEdit = other->m_strUrlEdit;
      sound->m_bUseAdditionalUrl = other->m_bUseAdditionalUrl;
      sound->m_bLoop = other->m_bLoop;
      sound->m_dPitch = other->m_dPitch;
    }
    return;
  }
  UpdateParseProgress(reader);
  if (MatchNodeOpening("AudioClip", reader)) {
    nameClip();
    ReadAudioClipBody(sound, reader);
    return;
  }
  if (KeywordAt(cursor, "NULL")) {
    NextToken(cursor, false);
    return;
  }
  if (*cursor != '}') SkipUnknownWord(reader);
}

}  // namespace

int CSound::ReadVrml(CVrmlParse* reader) {
  // The ranges a Sound body leaves out are X3D's.
  m_dMinFront = m_dMinBack = 1.0;
  m_dMaxFront = m_dMaxBack = 10.0;
  ReadBody(
      reader, this, "Unknown parameter in Sound", true,
      [&] {
        bool taken = false;
        struct Row { const char* name; double* target; };
        const Row rows[] = {{"intensity", &m_dIntensity}, {"maxBack", &m_dMaxBack},   {"maxFront", &m_dMaxFront},
                            {"minBack", &m_dMinBack},     {"minFront", &m_dMinFront}, {"priority", &m_dPriority}};
        for (const Row& row : rows)
          if (Field(row.name, reader, this, taken)) *row.target = ReadNumber(reader);
        if (Field("spatialize", reader, this, taken)) m_bSpatialize = ReadBool(reader);
        if (Field("direction", reader, this, taken)) ReadDoubles(3, m_Direction, reader->m_pCursor);
        if (Field("location", reader, this, taken)) ReadDoubles(3, m_Location, reader->m_pCursor);
        if (Field("source", reader, this, taken)) ReadSoundSource(this, reader);
        return taken;
      },
      [] {});
  return 1;
}

// ---- Inline ----

int CInLine::ReadVrml(CVrmlParse* reader) {
  reader->m_bInlineSeen = 1;
  ReadBody(
      reader, this, "Unknown parameter in Inline", false,
      [&] {
        bool taken = false;
        if (Field("url", reader, this, taken)) m_strUrl = ReadMFString(reader->m_pCursor, false, nullptr);
        if (Field("bboxCenter", reader, this, taken) || Field("bboxSize", reader, this, taken))
          ReadDoubles(3, nullptr, reader->m_pCursor);
        return taken;
      },
      [&] {
        // The content is loaded on idle.
        if (!m_strUrl.IsEmpty())
          if (CStudioApp* app = CStudioApp::Get()) app->QueueProtoResolve(this);
      });
  return 1;
}

// ---- lights ----

int CLight::ReadVrml(CVrmlParse* reader) {
  if (reader->m_nLightType >= 0) m_nLightType = reader->m_nLightType;
  // A spot light's beam is X3D's unless the body gives it.
  if (m_nLightType == kLightSpot) m_dBeamWidth = 1.570796;
  ReadBody(
      reader, this, "Unknown parameter in Light", false,
      [&] {
        bool taken = false;
        if (Field("global", reader, this, taken)) ReadBool(reader);
        if (Field("ambientIntensity", reader, this, taken)) m_dAmbientIntensity = ReadNumber(reader);
        if (Field("attenuation", reader, this, taken)) ReadDoubles(3, m_Attenuation, reader->m_pCursor);
        if (Field("isHeadlight", reader, this, taken)) m_bIsHeadlight = ReadBool(reader);
        if (Field("beamWidth", reader, this, taken)) m_dBeamWidth = ReadNumber(reader);
        if (Field("color", reader, this, taken)) ReadDoubles(3, m_Color, reader->m_pCursor);
        if (Field("cutOffAngle", reader, this, taken)) m_dCutOffAngle = ReadNumber(reader);
        if (Field("intensity", reader, this, taken)) m_dIntensity = ReadNumber(reader);
        if (Field("dropOffRate", reader, this, taken)) ReadNumber(reader);
        if (Field("radius", reader, this, taken)) m_dRadius = ReadNumber(reader);
        if (Field("on", reader, this, taken)) m_bRunningOn = m_bOn = ReadBool(reader);
        if (Field("direction", reader, this, taken)) ReadDoubles(3, m_Direction, reader->m_pCursor);
        if (Field("location", reader, this, taken)) ReadDoubles(3, m_Location, reader->m_pCursor);
        return taken;
      },
      [] {});
  return 1;
}

// ---- sensors ----

int CSensor::ReadVrml(CVrmlParse* reader) {
  if (reader->m_nSensorType >= 0) m_nSensorType = reader->m_nSensorType;
  // A region that the body does not size is X3D's empty one.
  if (m_nSensorType == 1 || m_nSensorType == 2)
    for (double& s : m_Size) s = 0.0;
  ReadBody(
      reader, this, "Unknown parameter in Sensor", false,
      [&] {
        bool taken = false;
        if (Field("autoOffset", reader, this, taken)) m_bAutoOffset = ReadBool(reader);
        if (Field("offset", reader, this, taken))
          ReadDoubles(m_nSensorType == 5 ? 1 : m_nSensorType == 6 ? 4 : 3, nullptr, reader->m_pCursor);
        if (Field("enabled", reader, this, taken)) m_bEnabled = ReadBool(reader);
        if (Field("description", reader, this, taken)) m_strDescription = ReadQuotedString(reader->m_pCursor);
        if (Field("center", reader, this, taken)) ReadDoubles(3, m_WorkCenter, reader->m_pCursor);
        if (Field("size", reader, this, taken)) ReadDoubles(3, m_Size, reader->m_pCursor);
        if (Field("diskAngle", reader, this, taken)) {
          const double angle = ReadNumber(reader);
          if (std::fabs(angle - m_dDiskAngle) > 1e-7) {
            m_dDiskAngle = angle;
            SetModified(1);
          }
        }
        if (Field("minAngle", reader, this, taken)) m_dFirstMin = ReadNumber(reader);
        if (Field("maxAngle", reader, this, taken)) m_dFirstMax = ReadNumber(reader);
        if (Field("minPosition", reader, this, taken)) {
          double values[2] = {0, 0};
          ReadDoubles(2, values, reader->m_pCursor);
          m_dFirstMin = values[0];
          m_dSecondMin = values[1];
        }
        if (Field("maxPosition", reader, this, taken)) {
          double values[2] = {0, 0};
          ReadDoubles(2, values, reader->m_pCursor);
          m_dFirstMax = values[0];
          m_dSecondMax = values[1];
        }
        return taken;
      },
      [&] {
        // An axis is clamped only where its minimum is not above its maximum.
        m_bFirstLimit = m_dFirstMin <= m_dFirstMax ? 1 : 0;
        m_bSecondLimit = m_dSecondMin <= m_dSecondMax ? 1 : 0;
      });
  return 1;
}

// ---- TimeSensor ----

int CTProc::ReadVrml(CVrmlParse* reader) {
  // A TimeSensor that does not say so does not loop.
  int loop = 0;
  double startTime = 0, stopTime = 0;
  ReadBody(
      reader, this, "Unknown parameter in TimeSensor", false,
      [&] {
        bool taken = false;
        if (Field("cycleInterval", reader, this, taken)) m_dDuration = ReadNumber(reader);
        if (Field("enabled", reader, this, taken)) ReadBool(reader);
        if (Field("loop", reader, this, taken)) loop = ReadBool(reader);
        if (Field("numLoops", reader, this, taken)) m_nCycles = ReadInteger(reader);
        if (Field("startTime", reader, this, taken)) startTime = ReadNumber(reader);
        if (Field("stopTime", reader, this, taken)) stopTime = ReadNumber(reader);
        return taken;
      },
      [&] {
        m_bLoop = loop;
        // Looping with a stop time not after the start runs from the start on.
        if (loop && !(stopTime > startTime + 1e-7)) m_bAutoStart = 1;
      });
  return 1;
}
