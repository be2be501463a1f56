// The writers of the leaf nodes that are no geometry: Background, the
// sensors, Viewpoint, Inline with its IMPORT statements, the metadata nodes,
// Fog, NavigationInfo, the lights, Sound with its AudioClip, ROUTE nodes and
// the reference nodes.
#include <cmath>
#include <cstring>

#include "studio/document/vrml_doc.h"
#include "studio/export/scene_writer.h"
#include "studio/scene/appearance.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"
#include "studio/scene/studio_utils.h"

namespace {

// The Transform group that places the node: its carrier (or the nearest
// Transform above it).
CGroup* PlacingTransform(CNode__* node) {
  CGroup* group = node->FindTransform();
  return group && group->m_nSubtype == kGroupTransform ? group : nullptr;
}

// The Transform that carries the node: the studio places a light or sound
// it made by that Transform, so its location and direction are the
// Transform's. A node read from a file sits in its scene as it was written,
// under any Transform or none, and keeps its own location and direction.
CGroup* CarryingTransform(CNode__* node) {
  CGroup* transform = PlacingTransform(node);
  return transform && transform->m_pLinkedNode == node ? transform : nullptr;
}

const double kLightDownAxis[3] = {0, 0, -1};
const double kLightOrigin[3] = {0, 0, 0};

// A vector field of the node's own, left out at its default.
void WriteOwnVector(CSceneWriter* writer, const char* field, const double* value, const double* standard) {
  bool same = true;
  for (int i = 0; i < 3; ++i) same = same && std::fabs(value[i] - standard[i]) <= 1e-7;
  if (same) return;
  CString text;
  writer->FormatVec3(text, value, 0);
  writer->WriteValueField(field, text);
}

// The written USE of a node whose name was written in this scope for a node
// of the same type; true when it was written.
bool WriteRepeatedUse(CSceneWriter* writer, CNode__* node, const char* typeName) {
  if (!writer->IsRepeatedDefName(node->m_strDefName, typeName)) return false;
  writer->WriteUse("", typeName, node->m_strDefName);
  return true;
}

// A USE instance of another node of the class: written as that USE.
bool WriteUseInstance(CSceneWriter* writer, CNode__* node, const char* typeName) {
  if (!node->m_pUseTarget) return false;
  writer->WriteNodeBegin(typeName, "", node);
  return true;
}

void WriteColorList(CSceneWriter* writer, const char* angleName, const char* colorName, CObList& list) {
  if (list.IsEmpty()) return;
  CString text;
  writer->BeginMFField(angleName, false);
  bool first = true;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    auto* entry = static_cast<CBackGData*>(list.GetNext(pos));
    if (first) {
      first = false;
      continue;
    }
    FormatNumber(text, entry->m_dAngle);
    writer->WriteLine(text);
  }
  writer->EndMFField();
  writer->BeginMFField(colorName, false);
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    auto* entry = static_cast<CBackGData*>(list.GetNext(pos));
    double rgb[3] = {(entry->m_nColor & 0xff) / 255.0, ((entry->m_nColor >> 8) & 0xff) / 255.0,
                     ((entry->m_nColor >> 16) & 0xff) / 255.0};
    writer->FormatVec3(text, rgb, 0);
    writer->WriteLine(text);
  }
  writer->EndMFField();
}

// (0, 0, -1) turned by an axis-angle rotation.
void RotatedDownAxis(const double* rotation, double* out) {
  double axis[3] = {rotation[0], rotation[1], rotation[2]};
  double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  double v[3] = {0, 0, -1};
  if (length < 1e-12) {
    for (int i = 0; i < 3; ++i) out[i] = v[i];
    return;
  }
  for (double& a : axis) a /= length;
  double c = std::cos(rotation[3]), s = std::sin(rotation[3]);
  double dot = axis[2] * v[2];
  double cross[3] = {axis[1] * v[2] - axis[2] * v[1], axis[2] * v[0] - axis[0] * v[2], axis[0] * v[1] - axis[1] * v[0]};
  for (int i = 0; i < 3; ++i) out[i] = v[i] * c + cross[i] * s + axis[i] * dot * (1 - c);
  double n = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
  if (n > 1e-12)
    for (int i = 0; i < 3; ++i) out[i] /= n;
}

// A fieldValue child of the keyboard sensor's ProtoInstance (XML only).
void WriteFieldValue(CSceneWriter* writer, const char* name, const CString& value) {
  writer->WriteNodeBegin("fieldValue", nullptr, nullptr);
  writer->WriteValueField("name", name);
  writer->WriteValueField("value", value);
  writer->WriteNodeEnd();
}

}  // namespace

// ---------------------------------------------------------------- Background

int CBackG::Write(CSceneWriter* writer) {
  if (m_pUseTarget) return 0;
  // A Background reached again is not written at all.
  if (writer->IsRepeatedDefName(m_strDefName, "Background")) return 0;
  if (writer->WriteNodeBegin("Background", m_strDefName, this)) return 0;
  for (int face = 0; face < 6; ++face) {
    bool counts = !m_strFaceUrls[face].IsEmpty() || (m_FaceUseAdditionalUrl[face] && !m_strFaceUrlEdits[face].IsEmpty());
    if (counts)
      writer->WriteMediaUrlField(m_strFaceUrls[face], m_strFaceUrlEdits[face], m_FaceUseAdditionalUrl[face] != 0,
                                 kBackgroundFaceFieldNames[face]);
  }
  WriteColorList(writer, "skyAngle", "skyColor", m_SkyColors);
  WriteColorList(writer, "groundAngle", "groundColor", m_GroundColors);
  writer->WriteNodeEnd();
  return 0;
}

// ---------------------------------------------------------------- sensors

int CSensor::Write(CSceneWriter* writer) {
  static const char* const kTypes[7] = {"TouchSensor",    "VisibilitySensor", "ProximitySensor", "ProtoInstance",
                                        "PlaneSensor",    "CylinderSensor",   "SphereSensor"};
  int type = m_nSensorType >= 0 && m_nSensorType < 7 ? m_nSensorType : 0;
  if (WriteUseInstance(writer, this, kTypes[type])) return 0;
  if (WriteRepeatedUse(writer, this, kTypes[type])) return 0;
  writer->m_BehaviourNodes.AddTail(this);
  for (POSITION pos = m_Triggers.GetHeadPosition(); pos;) writer->m_BehaviourEntries.AddTail(m_Triggers.GetNext(pos));
  // The keyboard sensor is the studio's KeyBoardSensor PROTO over a
  // KeySensor: an instance with field values in XML, declared at the head
  // of the scene. The classic readers take no such instance, so it is left
  // out there (the export reports the keyboard sensor as an error).
  if (type == 3 && !writer->m_bXml) return 0;
  if (writer->WriteNodeBegin(kTypes[type], m_strDefName, this)) return 0;
  CString text;
  if (type == 3) {
    writer->WriteValueField("name", "KeyBoardSensor");
    if (!m_bEnabled) WriteFieldValue(writer, "enabled", "false");
    int code = m_nKeyIndex;
    if (code == 0) {
      WriteFieldValue(writer, "keyString", "ANY");
    } else if (code >= 38) {
      text.Format("%d", code - 37);
      WriteFieldValue(writer, "actionKeyIndex", text);
    } else {
      char c = ' ';
      if (code >= 2 && code <= 27) c = static_cast<char>('A' + code - 2);
      if (code >= 28 && code <= 37) c = static_cast<char>('0' + code - 28);
      WriteFieldValue(writer, "keyString", CString(c));
    }
    if (m_nModifierKeys & 4) WriteFieldValue(writer, "shiftKeyRequired", "true");
    if (m_nModifierKeys & 16) WriteFieldValue(writer, "altKeyRequired", "true");
    if (m_nModifierKeys & 8) WriteFieldValue(writer, "controlKeyRequired", "true");
    writer->WriteNodeEnd();
    return 0;
  }
  writer->WriteBoolFieldIfChanged("enabled", m_bEnabled != 0, true);
  switch (type) {
    case 1:
    case 2:
      if (m_Size[0] > 1e-7 && m_Size[1] > 1e-7 && m_Size[2] > 1e-7) {
        writer->FormatVec3(text, m_Size, 0);
        writer->WriteValueField("size", text);
        // X3D has no rotated region: a rotated carrier's turn is not written.
        if (type == 2)
          if (CGroup* transform = PlacingTransform(this)) {
            writer->FormatVec3(text, transform->m_Translation, 0);
            writer->WriteValueField("center", text);
          }
      }
      break;
    case 0:
      if (writer->m_bX3dNodeSet) writer->WriteStringFieldText("description", m_strDescription, false);
      break;
    default:
      writer->WriteBoolFieldIfChanged("autoOffset", m_bAutoOffset != 0, true);
      if (writer->m_bX3dNodeSet) writer->WriteStringFieldText("description", m_strDescription, false);
      if (type == 5) {
        writer->WriteFloatField("diskAngle", m_dDiskAngle);
        if (m_bFirstLimit) {
          writer->WriteFloatField("minAngle", m_dFirstMin);
          writer->WriteFloatField("maxAngle", m_dFirstMax);
        }
      } else if (type == 4 && (m_bFirstLimit || m_bSecondLimit)) {
        // An axis without limits is unclamped (minimum above maximum).
        if (!m_bFirstLimit) m_dFirstMin = 0, m_dFirstMax = -1;
        if (!m_bSecondLimit) m_dSecondMin = 0, m_dSecondMax = -1;
        double minimum[2] = {m_dFirstMin, m_dSecondMin}, maximum[2] = {m_dFirstMax, m_dSecondMax};
        writer->FormatVec2(text, minimum, 0);
        writer->WriteValueField("minPosition", text);
        writer->FormatVec2(text, maximum, 0);
        writer->WriteValueField("maxPosition", text);
      }
      break;
  }
  writer->WriteNodeEnd();
  return 0;
}

// ---------------------------------------------------------------- Viewpoint

int CViewPoint::Write(CSceneWriter* writer) {
  if (WriteUseInstance(writer, this, "Viewpoint")) return 0;
  if (WriteRepeatedUse(writer, this, "Viewpoint")) return 0;
  if (writer->WriteNodeBegin("Viewpoint", m_strDefName, this)) return 0;
  writer->WriteStringFieldText("description", GetDescription(), false);
  writer->WriteBoolField("jump", m_bJump != 0);
  writer->WriteFloatField("fieldOfView", m_dFieldOfView);
  if (CGroup* transform = PlacingTransform(this)) {
    CString text;
    writer->FormatVec3(text, transform->m_Translation, 0);
    writer->WriteValueField("position", text);
    FormatVec4(text, transform->m_Rotation);
    writer->WriteValueField("orientation", text);
  }
  writer->WriteNodeEnd();
  return 0;
}

// ---------------------------------------------------------------- Inline

int CInLine::Write(CSceneWriter* writer) {
  if (m_strUrl.IsEmpty()) return 0;
  if (std::strncmp(m_strUrl.GetString(), "#JN_", 4) == 0) {
    writer->Print("%s\n", m_strUrl.GetString());
    return 0;
  }
  if (WriteUseInstance(writer, this, "Inline")) return 0;
  if (WriteRepeatedUse(writer, this, "Inline")) return 0;
  if (writer->WriteNodeBegin("Inline", m_strDefName, this)) return 0;
  writer->WriteTextLinesField("url", m_strUrl);
  writer->WriteNodeEnd();
  // The IMPORT statements name the Inline by its DEF name: without one
  // there is nothing to import from.
  CString inlineName = m_strDefName;
  MakeValidDefName(inlineName);
  if (!writer->IsDefNameWritten(inlineName, this)) return 0;
  POSITION pos = m_Imports.GetHeadPosition();
  while (pos) {
    m_Imports.GetNext(pos);
    if (!pos) break;
    CString exported = m_Imports.GetNext(pos);
    if (!pos) break;
    CString as = m_Imports.GetNext(pos);
    if (exported.IsEmpty()) continue;
    if (writer->m_bXml) {
      // X3D names the attribute importedDEF (the DTD requires it).
      writer->CloseOpenHead();
      CString e = EscapeXml(ToXmlCharacters(exported)), a = EscapeXml(ToXmlCharacters(as));
      if (as.IsEmpty())
        writer->Print("%s<IMPORT inlineDEF='%s' importedDEF='%s'/>\n", writer->m_IndentText, inlineName.GetString(),
                      e.GetString());
      else
        writer->Print("%s<IMPORT inlineDEF='%s' importedDEF='%s' AS='%s'/>\n", writer->m_IndentText,
                      inlineName.GetString(), e.GetString(), a.GetString());
    } else {
      if (as.IsEmpty())
        writer->Print("%sIMPORT %s.%s\n", writer->m_IndentText, inlineName.GetString(), exported.GetString());
      else
        writer->Print("%sIMPORT %s.%s AS %s\n", writer->m_IndentText, inlineName.GetString(), exported.GetString(),
                      as.GetString());
      // The ROUTEs of the scope may name the imported node; in XML they may
      // not, since a ROUTE's ends are IDs of the file there.
      CString local = as.IsEmpty() ? exported : as;
      MakeValidDefName(local);
      writer->RecordImportedName(local, this);
    }
  }
  return 0;
}

// ---------------------------------------------------------------- metadata

int CMetadata::Write(CSceneWriter* writer) {
  if (!writer->m_bX3dNodeSet) return 0;
  CString type;
  GetTypeName(type, 1);
  MakeValidDefName(m_strDefName);
  CNode__* parent = GetParent();
  bool member = parent && parent->m_nNodeKind == kNodeMetadata && parent->m_pMetadata != this;
  bool use = member ? writer->WriteNodeBegin(type, m_strDefName, this)
                    : writer->WriteFieldNodeBegin("metadata", type, m_strDefName, this);
  if (use) return 0;
  writer->WriteStringFieldText("name", m_strName, false);
  writer->WriteStringFieldText("reference", m_strReference, false);
  if (m_nMetadataType == kMetadataSet) {
    if (!m_Members.IsEmpty()) {
      writer->BeginMFField("value", true);
      for (POSITION pos = m_Members.GetHeadPosition(); pos;) static_cast<CNode__*>(m_Members.GetNext(pos))->Write(writer);
      writer->EndMFField();
    }
  } else if (m_nMetadataType == kMetadataString) {
    // MFString: one quoted element.
    CStringList value;
    value.AddTail(m_strStringValue);
    writer->WriteStringListField("value", value);
  } else {
    CString text;
    GetValueString(text);
    writer->WriteValueField("value", text);
  }
  writer->WriteNodeEnd();
  return 0;
}

// ---------------------------------------------------------------- Fog, NavigationInfo

int CFog::Write(CSceneWriter* writer) {
  if (WriteUseInstance(writer, this, "Fog")) return 0;
  if (WriteRepeatedUse(writer, this, "Fog")) return 0;
  if (writer->WriteNodeBegin("Fog", m_strDefName, this)) return 0;
  writer->WriteStringFieldText("fogType", m_nFogType == 1 ? "EXPONENTIAL" : "LINEAR", false);
  CString text;
  writer->FormatVec3(text, m_Color, 0);
  writer->WriteValueField("color", text);
  FormatNumber(text, m_dVisibilityRange);
  writer->WriteValueField("visibilityRange", text);
  writer->WriteNodeEnd();
  return 0;
}

int CNavInfo::Write(CSceneWriter* writer) {
  if (WriteUseInstance(writer, this, "NavigationInfo")) return 0;
  if (WriteRepeatedUse(writer, this, "NavigationInfo")) return 0;
  if (writer->WriteNodeBegin("NavigationInfo", m_strDefName, this)) return 0;
  CString text;
  writer->FormatVec3(text, m_AvatarSize, 0);
  writer->BeginMFField("avatarSize", false);
  writer->WriteLine(text);
  writer->EndMFField();
  FormatNumber(text, m_dVisibilityLimit);
  writer->WriteValueField("visibilityLimit", text);
  FormatNumber(text, m_dSpeed);
  writer->WriteValueField("speed", text);
  writer->WriteBoolField("headlight", m_bHeadlight != 0);
  writer->WriteTextLinesField("type", m_strNavigationType);
  if (writer->m_bX3dNodeSet) writer->WriteTextLinesField("transitionType", m_strTransitionType);
  writer->WriteNodeEnd();
  return 0;
}

// ---------------------------------------------------------------- lights

int CLight::Write(CSceneWriter* writer) {
  writer->m_BehaviourNodes.AddTail(this);
  const char* type = m_nLightType == kLightDirectional ? "DirectionalLight"
                     : m_nLightType == kLightSpot      ? "SpotLight"
                     : m_nLightType == kLightPoint     ? "PointLight"
                                                       : nullptr;
  if (!type) return 0;
  if (WriteUseInstance(writer, this, type)) return 0;
  if (WriteRepeatedUse(writer, this, type)) return 0;
  if (writer->WriteNodeBegin(type, m_strDefName, this)) return 0;
  CString text;
  if (m_nLightType == kLightDirectional) {
    writer->WriteFloatField("intensity", m_dIntensity);
    writer->WriteFloatField("ambientIntensity", m_dAmbientIntensity);
    if (CGroup* transform = CarryingTransform(this)) {
      double direction[3];
      RotatedDownAxis(transform->m_Rotation, direction);
      writer->FormatVec3(text, direction, 0);
      writer->WriteValueField("direction", text);
    } else {
      WriteOwnVector(writer, "direction", m_Direction, kLightDownAxis);
    }
  } else {
    writer->WriteFloatField("ambientIntensity", m_dAmbientIntensity);
    writer->WriteFloatField("intensity", m_dIntensity);
    writer->WriteFloatField("radius", m_dRadius);
    if (m_nLightType == kLightSpot) {
      writer->WriteFloatField("cutOffAngle", m_dCutOffAngle);
      writer->WriteFloatField("beamWidth", m_dBeamWidth);
    }
    writer->FormatVec3(text, m_Attenuation, 0);
    writer->WriteValueField("attenuation", text);
    if (!CarryingTransform(this)) {
      WriteOwnVector(writer, "location", m_Location, kLightOrigin);
      if (m_nLightType == kLightSpot) WriteOwnVector(writer, "direction", m_Direction, kLightDownAxis);
    }
  }
  writer->FormatVec3(text, m_Color, 0);
  writer->WriteValueField("color", text);
  writer->WriteBoolField("on", m_bOn != 0);
  writer->WriteNodeEnd();
  return 0;
}

// ---------------------------------------------------------------- Sound

CString CSound::GetAudioClipName() {
  if (!m_AudioClipNode.m_strDefName.IsEmpty()) return m_AudioClipNode.m_strDefName;
  return "AClip_" + m_strDefName;
}

int CSound::Write(CSceneWriter* writer) {
  writer->m_BehaviourNodes.AddTail(this);
  if (WriteUseInstance(writer, this, "Sound")) return 0;
  if (WriteRepeatedUse(writer, this, "Sound")) return 0;
  if (writer->WriteNodeBegin("Sound", m_strDefName, this)) return 0;
  writer->WriteFloatField("intensity", m_dIntensity);
  writer->WriteFloatField("priority", m_dPriority);
  writer->WriteFloatField("minBack", m_dMinBack);
  writer->WriteFloatField("minFront", m_dMinFront);
  writer->WriteFloatField("maxBack", m_dMaxBack);
  writer->WriteFloatField("maxFront", m_dMaxFront);
  writer->WriteBoolFieldIfChanged("spatialize", m_bSpatialize != 0, true);
  if (!CarryingTransform(this)) {
    static const double kSoundForward[3] = {0, 0, 1};
    WriteOwnVector(writer, "location", m_Location, kLightOrigin);
    WriteOwnVector(writer, "direction", m_Direction, kSoundForward);
  }
  if (!writer->WriteFieldNodeBegin("source", "AudioClip", GetAudioClipName(), &m_AudioClipNode)) {
    writer->WriteMediaUrlField(m_strUrl, m_strUrlEdit, m_bUseAdditionalUrl != 0, "url");
    writer->WriteFloatField("pitch", m_dPitch);
    writer->WriteBoolField("loop", m_bLoop != 0);
    writer->WriteValueField("startTime", "-1");
    writer->WriteValueField("stopTime", "0");
    writer->WriteNodeEnd();
  }
  writer->WriteNodeEnd();
  return 0;
}

// ---------------------------------------------------------------- ROUTE and references

namespace {

// The name a ROUTE end is written with. A movie texture is written under the
// name its Sound knows it by ("MovieTexture_" and its Shape's name), not its
// own DEF name: a ROUTE that names the texture follows it there.
CString WrittenEndName(const CRoute* route, bool toEnd) {
  CString name = route->GetEndName(toEnd);
  CNode__* node = toEnd ? route->m_pToNode : route->m_pFromNode;
  if (node && node->m_nNodeKind == kNodeImageTexture && static_cast<CImageTexture*>(node)->IsMovie() &&
      !node->GetExportName().IsEmpty() && name == node->m_strDefName)
    name = node->GetExportName();
  return name;
}

}  // namespace

int CRoute::Write(CSceneWriter* writer) {
  if (writer->m_nProtoPass != 2) return 0;
  // Once per pass.
  void* pending = nullptr;
  CString key;
  key.Format("route:%p", static_cast<void*>(this));
  if (writer->m_WrittenRoutes.Lookup(key, pending)) return 0;
  writer->m_WrittenRoutes.SetAt(key, this);
  CString from = WrittenEndName(this, false), to = WrittenEndName(this, true);
  MakeValidDefName(from);
  MakeValidDefName(to);
  if (from.IsEmpty() || to.IsEmpty() || m_strFromField.IsEmpty() || m_strToField.IsEmpty()) return 0;
  // A ROUTE names DEF names of the file: both ends must have been written.
  if (!writer->IsNameWritten(from) || !writer->IsNameWritten(to)) {
    ++writer->m_nWarningCount;
    writer->m_strMessages += "Warning: ROUTE " + from + "." + m_strFromField + " TO " + to + "." + m_strToField +
                             " names a node that was not written\r\nSkipping ROUTE\r\n\r\n";
    return 0;
  }
  CString line;
  if (writer->m_bXml) {
    writer->CloseOpenHead();
    from = writer->WrittenDefName(from);
    to = writer->WrittenDefName(to);
    line.Format("<ROUTE fromNode='%s' fromField='%s' toNode='%s' toField='%s'/>", from.GetString(),
                EscapeXml(m_strFromField).GetString(), to.GetString(), EscapeXml(m_strToField).GetString());
  } else {
    line.Format("ROUTE %s.%s TO %s.%s", from.GetString(), m_strFromField.GetString(), to.GetString(),
                m_strToField.GetString());
  }
  writer->WriteLine(line);
  return 0;
}

int CRef::Write(CSceneWriter* writer) {
  if (m_pTarget) m_pTarget->Write(writer);
  return 0;
}

int CGeoRef::Write(CSceneWriter* writer) {
  CNode__* target = GetReferencedGeometry();
  if (!target) return 0;
  // The face-set form of a reference comes with the geometry writers; until
  // then the reference is the USE of its geometry, once that was written.
  if (!writer->IsNameWritten(target->m_strDefName)) return 0;
  CString type = target->GetWrittenTypeName();
  if (type.IsEmpty()) target->GetTypeName(type, 1);
  writer->WriteUse("geometry", type, target->m_strDefName);
  return 0;
}
