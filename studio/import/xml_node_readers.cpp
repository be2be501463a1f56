// The XML read operations of the H-Anim classes and of the leaf nodes with
// fixed fields: navigation info, fog, background, inline, route, sound with
// its audio clip, sensors and lights. Each takes its DEF name and the
// attributes of its X3D node, and registers itself in the DEF scope (a
// route reads no DEF and registers nothing).
#include <cmath>
#include <cstring>

#include "studio/import/xml_parse.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/studio_app.h"

namespace {

// The five transform attributes of a Transform into the group, whose matrix
// is then rebuilt from them.
void ReadGroupTransform(CGroup* group, IXMLDOMNamedNodeMap* map) {
  // The results of these calls are ignored: a list that is too short does not fail the import.
  // Rotation and scaleOrientation take four numbers, an axis and an angle; the other three
  // attributes take one number per axis.
  ReadAttributeNumbers(map, "translation", group->m_Translation, 3);
  ReadAttributeNumbers(map, "center", group->m_Center, 3);
  ReadAttributeNumbers(map, "rotation", group->m_Rotation, 4);
  ReadAttributeNumbers(map, "scaleOrientation", group->m_ScaleOrientation, 4);
  ReadAttributeNumbers(map, "scale", group->m_Scale, 3);
  group->SetNodeTransform(nullptr, nullptr, nullptr, nullptr, 0, 1);
  // The matrix is derived from the five arrays, so this has to follow all the reads; a later
  // change to one of them needs another rebuild.
  group->RebuildMatrix();
}

// Whether a text of lines separated by CR LF has the line.
bool HasLine(const CString& text, const CString& line) {
  // Whole lines are compared, not substrings: in "WALK\r\nANY" the line "ANY" is found but "AN" is
  // not. An empty text has no lines, not even an empty one, because the loop is never entered.
  const char* cursor = text.GetString();
  const size_t length = static_cast<size_t>(line.GetLength());
  while (*cursor) {
    const char* end = std::strstr(cursor, "\r\n");
    // The last line has no CR LF after it, so its size runs to the end of the text.
    size_t size = end ? static_cast<size_t>(end - cursor) : std::strlen(cursor);
    // The sizes are compared first; strncmp alone would accept any line that merely begins with
    // the text sought.
    if (size == length && std::strncmp(cursor, line.GetString(), length) == 0) return true;
    if (!end) break;
    // Steps over both separator characters. After a CR LF at the very end the cursor stands on the
    // terminator and the loop stops.
    cursor = end + 2;
  }
  return false;
}

// Colour and angle lists of a background into entries, when the colours are
// one more than the angles; otherwise the list stays as it was.
void ReadColorAngles(IXMLDOMNamedNodeMap* map, const char* colorName, const char* angleName, CObList& entries) {
  int colorTokens = 0, angleCount = 0;
  double* colors = ReadAttributeDoubleArray(map, colorName, colorTokens);
  double* angles = ReadAttributeDoubleArray(map, angleName, angleCount);
  // The integer division drops an incomplete last colour: 7 numbers give 2 colours.
  const int colorCount = colorTokens / 3;
  // Nine colour numbers make 3 colours and need exactly 2 angles. A single colour with no angles
  // passes too; the angle array is null then, but the loop never reads it. The old entries are
  // deleted only after this check, so a mismatched pair of lists leaves them untouched.
  if (colorCount > 0 && colorCount == angleCount + 1) {
    while (!entries.IsEmpty()) delete entries.RemoveHead();
    for (int i = 0; i < colorCount; ++i) {
      const double* rgb = colors + static_cast<size_t>(i) * 3;
      // The first colour has no angle of its own and gets 0; colour i takes angle i - 1, which
      // stays in range because there is one angle fewer than colours. The list holds bare
      // pointers, so whoever empties it has to delete the entries, as the loop above does.
      entries.AddTail(new CBackGData(RgbToColorRef(rgb[0], rgb[1], rgb[2]), i == 0 ? 0.0 : angles[i - 1]));
    }
  }
  // Both arrays belong to this function whether or not they were used; delete[] accepts the null
  // of an absent attribute.
  delete[] colors;
  delete[] angles;
}

}  // namespace

// The element a generic child was read from, when it was kept.
IXMLDOMNode* KeptGenericElement(CNode__* node, const char* name) {
  // The element is returned without adding a reference, so the caller must not release it and may
  // use it only while the generic node still holds it. A null node, a node of another class, a
  // generic node without an element and a different type name all give null.
  CGenericNode* generic = node ? node->AsGenericNode() : nullptr;
  if (!generic || !generic->m_pDomElement || generic->m_strNodeType != name) return nullptr;
  return generic->m_pDomElement;
}

// ---- H-Anim ----

bool CHAnimHumanoid::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  {
    // The inner block ends the use of the attribute map before the children are read, so a map
    // fetched here is not held through the recursion into the subtree.
    AttributeMap attributes(context, element);
    if (IXMLDOMNamedNodeMap* map = attributes.map) {
      m_strDefName = GetAttributeText(map, "DEF");
      ReadGroupTransform(this, map);
      m_strHAnimName = GetAttributeText(map, "name");
      m_strVersion = GetAttributeText(map, "version");
      // The info strings are an MFString; they are split into a list first and then joined into
      // the one text the node keeps.
      CStringList info;
      ReadAttributeStrings(map, "info", info);
      m_strInfo.Empty();
      JoinLines(info, m_strInfo, TRUE);
    }
  }
  context->ReadSceneChildren(element, this);
  // A scope gives a name to the node that was registered with it last. Registering after the
  // children therefore lets the humanoid win over a descendant with the same DEF name.
  context->RegisterDef(this);
  return true;
}

// Follows the same order as the humanoid: attributes, then children, then the DEF name. The limits
// and the stiffness hold one number per rotation axis, and limitOrientation is an axis with an
// angle.
bool CHAnimJoint::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  {
    AttributeMap attributes(context, element);
    if (IXMLDOMNamedNodeMap* map = attributes.map) {
      m_strDefName = GetAttributeText(map, "DEF");
      ReadGroupTransform(this, map);
      m_strHAnimName = GetAttributeText(map, "name");
      ReadAttributeNumbers(map, "llimit", m_LLimit, 3);
      ReadAttributeNumbers(map, "ulimit", m_ULimit, 3);
      ReadAttributeNumbers(map, "limitOrientation", m_LimitOrientation, 4);
      ReadAttributeNumbers(map, "stiffness", m_Stiffness, 3);
    }
  }
  context->ReadSceneChildren(element, this);
  context->RegisterDef(this);
  return true;
}

// Unlike the joint and the site, the segment reads no transform attributes, so no matrix is
// rebuilt here.
bool CHAnimSegment::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  {
    AttributeMap attributes(context, element);
    if (IXMLDOMNamedNodeMap* map = attributes.map) {
      m_strDefName = GetAttributeText(map, "DEF");
      ReadAttributeNumbers(map, "centerOfMass", m_CenterOfMass, 3);
      // Nine numbers, a 3 by 3 inertia matrix.
      ReadAttributeNumbers(map, "momentsOfInertia", m_MomentsOfInertia, 9);
      m_dMass = ReadAttributeDouble(map, "mass", 0);
      m_strHAnimName = GetAttributeText(map, "name");
    }
  }
  context->ReadSceneChildren(element, this);
  context->RegisterDef(this);
  return true;
}

bool CHAnimSite::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  {
    AttributeMap attributes(context, element);
    if (IXMLDOMNamedNodeMap* map = attributes.map) {
      m_strDefName = GetAttributeText(map, "DEF");
      ReadGroupTransform(this, map);
      m_strHAnimName = GetAttributeText(map, "name");
    }
  }
  context->ReadSceneChildren(element, this);
  context->RegisterDef(this);
  return true;
}

// ---- environment ----

bool CNavInfo::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  {
    AttributeMap attributes(context, element);
    if (IXMLDOMNamedNodeMap* map = attributes.map) {
      m_strDefName = GetAttributeText(map, "DEF");
      // One line per type, each type once.
      CStringList types;
      ReadAttributeStrings(map, "type", types);
      m_strNavigationType.Empty();
      // GetNext moves the position on before the duplicate check, so the continue below cannot
      // stall the loop.
      for (POSITION pos = types.GetHeadPosition(); pos;) {
        const CString& type = types.GetNext(pos);
        // The text built so far serves as the record of types already seen: "WALK", "ANY", "WALK"
        // gives "WALK\r\nANY", in the order of first appearance.
        if (HasLine(m_strNavigationType, type)) continue;
        // The separator goes in front of each further type, so the text never ends in an extra
        // line break.
        if (!m_strNavigationType.IsEmpty()) m_strNavigationType += "\r\n";
        m_strNavigationType += type;
      }
      CStringList transitions;
      // Only the first transition type is kept. GetHead needs a list that is not empty, which the
      // result of the read ensures; without any type the member keeps its value.
      if (ReadAttributeStrings(map, "transitionType", transitions)) m_strTransitionType = transitions.GetHead();
      ReadAttributeNumbers(map, "avatarSize", m_AvatarSize, 3);
      m_dVisibilityLimit = ReadAttributeDouble(map, "visibilityLimit", 0);
      m_bHeadlight = ReadAttributeBool(map, "headlight", true) ? 1 : 0;
      m_dSpeed = ReadAttributeDouble(map, "speed", 0);
    }
  }
  context->RegisterDef(this);
  return true;
}

bool CFog::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  {
    AttributeMap attributes(context, element);
    if (IXMLDOMNamedNodeMap* map = attributes.map) {
      m_strDefName = GetAttributeText(map, "DEF");
      ReadAttributeNumbers(map, "color", m_Color, 3);
      CString type = GetAttributeText(map, "fogType");
      // Only the first letter decides, in either case, so "EXPONENTIAL" sets 1; any other text
      // leaves the type as it was. The empty check has to come before the index.
      if (!type.IsEmpty() && (type[0] == 'E' || type[0] == 'e')) m_nFogType = 1;
      m_dVisibilityRange = ReadAttributeDouble(map, "visibilityRange", 0);
    }
  }
  context->RegisterDef(this);
  return true;
}

bool CBackG::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  // The order is the face index shared by m_strFaceUrls, m_FaceUseAdditionalUrl and
  // m_strFaceUrlEdits; reordering the names would put pictures on the wrong faces.
  static const char* const kFaceAttributes[6] = {"frontUrl", "backUrl", "rightUrl", "leftUrl", "topUrl", "bottomUrl"};
  {
    AttributeMap attributes(context, element);
    if (IXMLDOMNamedNodeMap* map = attributes.map) {
      m_strDefName = GetAttributeText(map, "DEF");
      for (int face = 0; face < 6; ++face) {
        // Declared inside the loop so that one face's web flag and address cannot carry over to
        // the next.
        int webFlag = 0;
        CString webUrl;
        m_strFaceUrls[face] = context->ReadUrlAttribute(map, kFaceAttributes[face], &webFlag, &webUrl);
        m_FaceUseAdditionalUrl[face] = webFlag;
        // Without a web address the edit keeps its "http://" start.
        if (webFlag) m_strFaceUrlEdits[face] = webUrl;
      }
      ReadColorAngles(map, "skyColor", "skyAngle", m_SkyColors);
      ReadColorAngles(map, "groundColor", "groundAngle", m_GroundColors);
    }
  }
  context->RegisterDef(this);
  return true;
}

// ---- inline and route ----

bool CInLine::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  {
    AttributeMap attributes(context, element);
    if (IXMLDOMNamedNodeMap* map = attributes.map) {
      m_strDefName = GetAttributeText(map, "DEF");
      m_strUrl = context->ReadUrlAttribute(map, "url");
    }
  }
  context->RegisterDef(this);
  // The content is loaded on idle.
  if (CStudioApp* app = CStudioApp::Get()) app->QueueProtoResolve(this);
  return true;
}

bool CRoute::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  // The map stays in use to the end of the method, as a route has no children to read.
  AttributeMap attributes(context, element);
  IXMLDOMNamedNodeMap* map = attributes.map;
  if (!map) return true;
  CString from = GetAttributeText(map, "fromNode"), to = GetAttributeText(map, "toNode");
  m_strFromField = GetAttributeText(map, "fromField");
  m_strToField = GetAttributeText(map, "toField");
  // An end defined later keeps its name for the import's later resolution.
  if (CNode__* node = context->FindDef(from))
    m_pFromNode = node;
  else
    m_strFromNodeName = from;
  // Each end is resolved on its own, so a route may have a node at one end and still only a name
  // at the other.
  if (CNode__* node = context->FindDef(to))
    m_pToNode = node;
  else
    m_strToNodeName = to;
  return true;
}

// ---- sound ----

bool CSound::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  {
    AttributeMap attributes(context, element);
    if (IXMLDOMNamedNodeMap* map = attributes.map) {
      m_strDefName = GetAttributeText(map, "DEF");
      // Absent ranges and loudness are X3D's, as in the classic reader: a
      // Sound without them would otherwise be silent everywhere.
      m_dIntensity = ReadAttributeDouble(map, "intensity", 1);
      m_dMaxBack = ReadAttributeDouble(map, "maxBack", 10);
      m_dMaxFront = ReadAttributeDouble(map, "maxFront", 10);
      m_dMinBack = ReadAttributeDouble(map, "minBack", 1);
      m_dMinFront = ReadAttributeDouble(map, "minFront", 1);
      m_dPriority = ReadAttributeDouble(map, "priority", 0);
      m_bSpatialize = ReadAttributeBool(map, "spatialize", true) ? 1 : 0;
      ReadAttributeNumbers(map, "location", m_Location, 3);
      ReadAttributeNumbers(map, "direction", m_Direction, 3);
    }
  }
  // The AudioClip source goes into the sound's own clip; a source of another
  // kind is dropped.
  CObList children;
  {
    // The flag belongs to the whole import, not to this sound, so its value is saved here and put
    // back on both the normal and the exception path.
    std::uint8_t savedUnknown = context->m_bKeepUnknown;
    context->m_bKeepUnknown = 1;
    try {
      // The true asks for the generic nodes to keep their DOM elements; KeptGenericElement finds
      // nothing without them, and the clip would be lost.
      context->ReadChildNodes(element, children, true, nullptr);
    } catch (...) {
      context->m_bKeepUnknown = savedUnknown;
      // The list does not own its nodes, so those read before the exception have to be deleted
      // here before it is passed on.
      DeleteNodeList(children);
      throw;
    }
    context->m_bKeepUnknown = savedUnknown;
  }
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    auto* child = static_cast<CNode__*>(children.GetNext(pos));
    IXMLDOMNode* clip = KeptGenericElement(child, "AudioClip");
    if (!clip) continue;
    // The element being dispatched is the Sound, so the clip's map is fetched from its own element
    // and released at the end of each turn.
    AttributeMap attributes(clip);
    if (IXMLDOMNamedNodeMap* map = attributes.map) {
      // The name has to be set before the registration, which is given only the node. Routes and
      // USE references then find the embedded clip and not the temporary child.
      m_AudioClipNode.m_strDefName = GetAttributeText(map, "DEF");
      context->RegisterDef(&m_AudioClipNode);
      m_bLoop = ReadAttributeBool(map, "loop", false) ? 1 : 0;
      m_dPitch = ReadAttributeDouble(map, "pitch", 0);
      int webFlag = 0;
      CString webUrl;
      m_strUrl = context->ReadUrlAttribute(map, "url", &webFlag, &webUrl);
      m_bUseAdditionalUrl = webFlag;
      if (webFlag) m_strUrlEdit = webUrl;
    }
    context->ReplaceReadNode(&m_AudioClipNode, child);
    // The bindings move to the embedded clip while the child still exists; left on the child, they
    // would go with it when the list is deleted.
    MoveIsConnections(child, &m_AudioClipNode);
  }
  // Ends the life of the temporary nodes, so neither a child nor an element borrowed from one may
  // be used after this.
  DeleteNodeList(children);
  context->RegisterDef(this);
  return true;
}

// ---- sensors and lights ----

bool CSensor::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  {
    AttributeMap attributes(context, element);
    if (IXMLDOMNamedNodeMap* map = attributes.map) {
      m_strDefName = GetAttributeText(map, "DEF");
      m_strDescription = GetAttributeText(map, "description");
      m_bEnabled = ReadAttributeBool(map, "enabled", true) ? 1 : 0;
      m_bAutoOffset = ReadAttributeBool(map, "autoOffset", true) ? 1 : 0;
      double diskAngle = ReadAttributeDouble(map, "diskAngle", 0);
      // A difference of up to 1e-7 counts as no change: the stored angle stays and the node is not
      // marked modified.
      if (std::fabs(diskAngle - m_dDiskAngle) > 1e-7) {
        m_dDiskAngle = diskAngle;
        SetModified(1);
      }
      ReadAttributeNumbers(map, "center", m_WorkCenter, 3);
      ReadAttributeNumbers(map, "rotation", m_WorkRotation, 4);
      ReadAttributeNumbers(map, "size", m_Size, 3);
      // A position limit needs both numbers; otherwise the angle is the limit.
      double position[2] = {0, 0};
      // The read succeeds only with exactly two numbers: "1 2" sets the first minimum to 1 and the
      // second to 2. After a failed read the buffer may hold a partial result, so it is used only
      // in this branch.
      if (ReadAttributeNumbers(map, "minPosition", position, 2)) {
        m_dFirstMin = position[0];
        m_dSecondMin = position[1];
      } else {
        // An angle limits a single axis and shares the first minimum with the position; the second
        // minimum is left alone.
        m_dFirstMin = ReadAttributeDouble(map, "minAngle", 0);
      }
      if (ReadAttributeNumbers(map, "maxPosition", position, 2)) {
        m_dFirstMax = position[0];
        m_dSecondMax = position[1];
      } else {
        m_dFirstMax = ReadAttributeDouble(map, "maxAngle", 0);
      }
      // X3D clamps an axis only where its minimum is not above its maximum.
      m_bFirstLimit = m_dFirstMin <= m_dFirstMax ? 1 : 0;
      // The axes are judged separately: minimum 0 0 with maximum -1 5 leaves the first axis free
      // and holds the second between 0 and 5. This must follow the reads of all four numbers.
      m_bSecondLimit = m_dSecondMin <= m_dSecondMax ? 1 : 0;
    }
  }
  context->RegisterDef(this);
  return true;
}

// One reader serves the light kinds alike: it asks for every attribute, and a number the element
// does not have falls back to the default given here.
bool CLight::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  {
    AttributeMap attributes(context, element);
    if (IXMLDOMNamedNodeMap* map = attributes.map) {
      m_strDefName = GetAttributeText(map, "DEF");
      m_bOn = ReadAttributeBool(map, "on", true) ? 1 : 0;
      // The running state starts out equal to the authored one, so it has to be copied after the
      // "on" attribute is read.
      m_bRunningOn = m_bOn;
      // Absent numbers take X3D's defaults: a light without them would
      // otherwise go dark or become a point.
      m_dAmbientIntensity = ReadAttributeDouble(map, "ambientIntensity", 0);
      // Angles are in radians: 1.570796 is 90 degrees, and the cut-off default below is 45
      // degrees.
      m_dBeamWidth = ReadAttributeDouble(map, "beamWidth", 1.570796);
      m_dCutOffAngle = ReadAttributeDouble(map, "cutOffAngle", 0.785398);
      m_dIntensity = ReadAttributeDouble(map, "intensity", 1);
      m_dRadius = ReadAttributeDouble(map, "radius", 100);
      ReadAttributeNumbers(map, "color", m_Color, 3);
      ReadAttributeNumbers(map, "attenuation", m_Attenuation, 3);
      ReadAttributeNumbers(map, "location", m_Location, 3);
      ReadAttributeNumbers(map, "direction", m_Direction, 3);
    }
  }
  context->RegisterDef(this);
  return true;
}
