// Every node's type name (the name shown to the user and the X3D element it
// becomes) and its pair of scene-tree images (selected / unselected).
// Display names come from the studio's string table so that they can be
// translated; X3D element names that are no entries there are fixed texts.
#include <cmath>
#include <cstdlib>

#include "platform/mfc/cnumbers.h"
#include "platform/mfc/strtable.h"
#include "studio/scene/appearance.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/node_type_names.h"
#include "studio/scene/nurbs_text.h"
#include "studio/scene/sensors_animation.h"
#include "studio/scene/studio_utils.h"

namespace {

// The English names, for a program whose string table lacks an entry: an
// X3D writer must never get an empty element name.
const struct {
  // The table is searched from the top by id and the first match wins, so an id should appear
  // once. A node type whose name comes through LoadTypeName needs an entry here to keep a name
  // when the string table has none.
  UINT id;
  const char* text;
} kBuiltInTypeNames[] = {
    {kIdsBox, "Box"}, {kIdsCone, "Cone"}, {kIdsCylinder, "Cylinder"}, {kIdsSphere, "Sphere"},
    {kIdsExtrusion, "Extrusion"}, {kIdsSweptSurface, "SweptSurface"}, {kIdsSculptedSurface, "SculptedSurface"},
    {kIdsNurbsPatchSurface, "NurbsPatchSurface"}, {kIdsRevolution, "Revolution"}, {kIdsInline, "InLine"},
    {kIdsSound, "Sound"}, {kIdsBackground, "Background"}, {kIdsTimeSensor, "TimeSensor"},
    {kIdsMaterial, "Material"}, {kIdsFog, "Fog"}, {kIdsNavigationInfo, "NavigationInfo"},
    {kIdsViewpoint, "Viewpoint"}, {kIdsShape, "Shape"}, {kIdsReference, "Reference"},
    {kIdsIndexedFaceSet, "IndexedFaceSet"}, {kIdsHAnimHumanoid, "HAnimHumanoid"}, {kIdsHAnimJoint, "HAnimJoint"},
    {kIdsHAnimSegment, "HAnimSegment"}, {kIdsHAnimSite, "HAnimSite"}, {kIdsSwitch, "Switch"}, {kIdsLOD, "LOD"},
    {kIdsBillboard, "Billboard"}, {kIdsCollision, "Collision"}, {kIdsAnchor, "Anchor"},
    {kIdsTouchSensor, "TouchSensor"}, {kIdsProximitySensor, "ProximitySensor"},
    {kIdsVisibilitySensor, "VisibilitySensor"}, {kIdsDirectionalLight, "DirectionalLight"},
    {kIdsSpotLight, "SpotLight"}, {kIdsPointLight, "PointLight"}, {kIdsKeyboardSensor, "KeyboardSensor"},
    {kIdsText, "Text"}, {kIdsLayer2D, "Layer2D"}, {kIdsLayer3D, "Layer3D"}, {kIdsLayoutGroup, "LayoutGroup"},
    {kIdsScreenGroup, "ScreenGroup"}, {kIdsMetadataString, "MetadataString"},
    {kIdsMetadataDouble, "MetadataDouble"}, {kIdsMetadataFloat, "MetadataFloat"}, {kIdsMetadataSet, "MetadataSet"},
    {kIdsMetadataInteger, "MetadataInteger"}, {kIdsImageTexture, "ImageTexture"},
    {kIdsTextureTransform, "TextureTransform"}, {kIdsAppearance, "Appearance"}, {kIdsRoute, "ROUTE"},
    {kIdsTransform, "Transform"}, {kIdsGeometryReference, "GeometryReference"},
    {kIdsElevationGrid, "ElevationGrid"}, {kIdsCADAssembly, "CADAssembly"}, {kIdsCADFace, "CADFace"},
    {kIdsCADLayer, "CADLayer"}, {kIdsCADPart, "CADPart"}, {kIdsPlaneSensor, "PlaneSensor"},
    {kIdsCylinderSensor, "CylinderSensor"}, {kIdsSphereSensor, "SphereSensor"}};

}  // namespace

// Fills the caller's string and returns the same reference, which lets the GetTypeName methods
// return the call directly. The string table goes first so that a translation wins over the
// English name.
CString& LoadTypeName(CString& text, UINT id) {
  // Cleared first so that an id found in neither place gives an empty text and not whatever the
  // caller's string held before.
  text.Empty();
  // An entry can exist and still be empty, so success alone is not enough to accept it.
  if (text.LoadString(id) && !text.IsEmpty()) return text;
  for (const auto& entry : kBuiltInTypeNames)
    if (entry.id == id) return text = entry.text;
  return text;
}

// The selected image comes first in the argument list, so a call reads (selected, 49, 48) for an
// anchor whose plain image is 48. Any nonzero value counts as selected.
int TreeImagePair(int selected, int selectedImage, int image) { return selected ? selectedImage : image; }

namespace {

// The zero-based position of the node in the list, -1 when absent.
int IndexInList(CObList& list, const CNode__* node) {
  // GetNext returns the current element and moves pos on, while index grows only after the
  // comparison, so the third element yields 2.
  int index = 0;
  for (POSITION pos = list.GetHeadPosition(); pos; ++index)
    if (list.GetNext(pos) == node) return index;
  return -1;
}

}  // namespace

// ---- grouping and H-Anim nodes ----

CString& CGroup::GetTypeName(CString& text, int elementName) {
  // The H-Anim tests come before the subtype switch because these nodes take their name from their
  // H-Anim role, whatever their subtype says.
  if (AsHAnimHumanoid(false)) return LoadTypeName(text, kIdsHAnimHumanoid);
  if (AsHAnimJoint(false)) return LoadTypeName(text, kIdsHAnimJoint);
  if (AsHAnimSegment(false)) return LoadTypeName(text, kIdsHAnimSegment);
  if (AsHAnimSite(false)) return LoadTypeName(text, kIdsHAnimSite);
  switch (m_nSubtype) {
    case kGroupAnchor: return LoadTypeName(text, kIdsAnchor);
    case kGroupBillboard: return LoadTypeName(text, kIdsBillboard);
    case kGroupTransform: return LoadTypeName(text, kIdsTransform);
    case kGroupLOD: return LoadTypeName(text, kIdsLOD);
    case kGroupSwitch: return LoadTypeName(text, kIdsSwitch);
    case kGroupLODLevel: {
      // An LOD item is written as a Group; the tree shows its place among the
      // children of the LOD that holds its Transform.
      if (elementName) return text = "Group";
      // The position is looked up on each call and not stored, so the label follows when children
      // are moved or removed. The list searched holds the level's Transform, not the level itself.
      CGroup* owner = GetOwnerGroup();
      const int index = owner ? IndexInList(owner->m_Children, FindTransform()) : -1;
      // Reached when there is no owner or when the owner's children do not include the Transform.
      if (index < 0) return text = "LOD Item";
      // The number counts from zero, so the first level reads "LOD Item# 0".
      text.Format("LOD Item# %d", index);
      return text;
    }
    case kGroupCollision: return LoadTypeName(text, kIdsCollision);
    case kGroupLayer2D: return LoadTypeName(text, kIdsLayer2D);
    case kGroupLayer3D: return LoadTypeName(text, kIdsLayer3D);
    case kGroupLayoutGroup: return LoadTypeName(text, kIdsLayoutGroup);
    case kGroupScreenGroup: return LoadTypeName(text, kIdsScreenGroup);
    case kGroupCADAssembly: return LoadTypeName(text, kIdsCADAssembly);
    case kGroupCADFace: return LoadTypeName(text, kIdsCADFace);
    case kGroupCADLayer: return LoadTypeName(text, kIdsCADLayer);
    case kGroupCADPart: return LoadTypeName(text, kIdsCADPart);
    // Plain groups and subtypes without a case of their own share this fixed text, which is not
    // looked up in the string table.
    default: return text = "Group";
  }
}

int CGroup::GetTreeImage(int selected) {
  // Joints and humanoids define their own GetTreeImage, so the image numbers stay in one place and
  // the subtype is not consulted for them.
  if (CHAnimJoint* joint = AsHAnimJoint(false)) return joint->GetTreeImage(selected);
  if (CHAnimHumanoid* humanoid = AsHAnimHumanoid(false)) return humanoid->GetTreeImage(selected);
  switch (m_nSubtype) {
    case kGroupAnchor: return TreeImagePair(selected, 49, 48);
    case kGroupBillboard: return TreeImagePair(selected, 47, 46);
    case kGroupLOD: return TreeImagePair(selected, 45, 44);
    case kGroupSwitch: return TreeImagePair(selected, 43, 42);
    // The layer and layout groups have a single image each, so selection does not change their
    // picture.
    case kGroupLayer2D: return 123;
    case kGroupLayer3D: return 122;
    case kGroupLayoutGroup: return 124;
    // Transforms, collision groups, screen groups, CAD groups and LOD levels all end here.
    // CGenericNode uses the same pair for its Group and Transform types, so both kinds of node
    // look alike in the tree.
    default: return TreeImagePair(selected, 33, 14);
  }
}

int CHAnimHumanoid::GetTreeImage(int selected) { return TreeImagePair(selected, 80, 79); }
int CHAnimJoint::GetTreeImage(int selected) { return TreeImagePair(selected, 82, 81); }
int CHAnimSegment::GetTreeImage(int selected) { return TreeImagePair(selected, 84, 83); }
// One image serves both states, unlike the pairs of the other H-Anim nodes.
int CHAnimSite::GetTreeImage(int) { return 86; }

// ---- generic nodes, routes and references ----

int CGenericNode::GetTreeImage(int selected) {
  // A node that uses another, or has flag bit 4 set, is shown with the pair of CRef. This is
  // tested before the type name, so a used Script looks like a reference and not like a script.
  if (m_pUseTarget || (m_nGenericFlags & 4)) return TreeImagePair(selected, 35, 16);
  // The comparisons are case-sensitive: "field" matches, "Field" falls through to the general pair
  // at the end.
  const CString& type = m_strNodeType;
  if (type == "ProtoDeclare" || type == "ExternProtoDeclare") return TreeImagePair(selected, 111, 110);
  if (type == "ProtoBody") return TreeImagePair(selected, 113, 112);
  if (type == "ProtoInterface") return TreeImagePair(selected, 115, 114);
  if (type == "ProtoInstance") return TreeImagePair(selected, 117, 116);
  if (type == "field") return TreeImagePair(selected, 119, 118);
  if (type == "Script") return TreeImagePair(selected, 121, 120);
  if (type == "Group" || type == "Transform") return TreeImagePair(selected, 33, 14);
  return TreeImagePair(selected, 98, 97);
}

// These numbers belong to another set of images than the tree's: 35 is a ProtoDeclare here but a
// selected reference in GetTreeImage. The order of the tests is the same in both, so a new type
// should be added to both.
int CGenericNode::GetPageImage() {
  if (m_pUseTarget || (m_nGenericFlags & 4)) return 10;
  const CString& type = m_strNodeType;
  if (type == "ProtoDeclare") return 35;
  if (type == "ExternProtoDeclare") return 44;
  if (type == "ProtoBody") return 36;
  if (type == "ProtoInterface") return 37;
  if (type == "ProtoInstance") return 38;
  if (type == "field") return 39;
  if (type == "Script") return 40;
  if (type == "Group" || type == "Transform") return 8;
  return 32;
}

int CGroup::GetPageImage() {
  switch (m_nSubtype) {
    case kGroupLayer2D: return 42;
    case kGroupLayer3D: return 41;
    case kGroupLayoutGroup: return 43;
    // The same number that CGenericNode::GetPageImage gives for Group and Transform.
    default: return 8;
  }
}

int CGroup::GetCategory() {
  // These three subtypes report category 4 whatever m_nCategory holds; other groups report the
  // stored value.
  if (m_nSubtype == kGroupLayer2D || m_nSubtype == kGroupLayer3D || m_nSubtype == kGroupLayoutGroup) return 4;
  return m_nCategory;
}

CString& CRoute::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsRoute); }
int CRoute::GetTreeImage(int selected) { return TreeImagePair(selected, 109, 108); }

CString& CRef::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsReference); }
int CRef::GetTreeImage(int selected) { return TreeImagePair(selected, 35, 16); }

// ---- sensors and animations ----

CString& CSensor::GetTypeName(CString& text, int) {
  switch (m_nSensorType) {
    case 1: return LoadTypeName(text, kIdsVisibilitySensor);
    case 2: return LoadTypeName(text, kIdsProximitySensor);
    case 3: return LoadTypeName(text, kIdsKeyboardSensor);
    case 4: return LoadTypeName(text, kIdsPlaneSensor);
    case 5: return LoadTypeName(text, kIdsCylinderSensor);
    case 6: return LoadTypeName(text, kIdsSphereSensor);
    // Also covers type 0 and unknown numbers, so a sensor is never left without a name.
    // GetTreeImage falls back to the touch sensor in the same way.
    default: return LoadTypeName(text, kIdsTouchSensor);
  }
}

int CSensor::GetTreeImage(int selected) {
  switch (m_nSensorType) {
    case 1: return TreeImagePair(selected, 55, 54);
    case 2: return TreeImagePair(selected, 57, 56);
    case 3: return TreeImagePair(selected, 88, 87);
    // The three drag sensors interleave their pairs.
    case 4: return TreeImagePair(selected, 91, 94);
    // The images of each drag sensor lie three apart, with the selected one lower. The cylinder
    // has 93 and 96 and the sphere 92 and 95, so the numbers do not follow the order of the types.
    case 5: return TreeImagePair(selected, 93, 96);
    case 6: return TreeImagePair(selected, 92, 95);
    default: return TreeImagePair(selected, 40, 21);
  }
}

CString& CTProc::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsTimeSensor); }
int CTProc::GetTreeImage(int selected) { return TreeImagePair(selected, 41, 22); }

// ---- shape, appearance and leaf nodes ----

CString& CShape::GetTypeName(CString& text, int elementName) {
  // The tree shows a shape by its geometry; it is written as a Shape.
  if (elementName) return LoadTypeName(text, kIdsShape);
  // Only the tree can get this empty name, since a request for the element name has already
  // returned.
  if (!m_pGeometry) {
    text.Empty();
    return text;
  }
  // Passes 0 because only the display name is wanted at this point.
  return m_pGeometry->GetTypeName(text, 0);
}

// A shape without geometry gives -1, which is not a usable image index, so callers must be ready
// for a negative result.
int CShape::GetTreeImage(int selected) { return m_pGeometry ? m_pGeometry->GetTreeImage(selected) : -1; }

CString& CMaterial::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsMaterial); }
int CMaterial::GetTreeImage(int selected) { return TreeImagePair(selected, 67, 66); }

CString& CTextureTransform::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsTextureTransform); }
// Texture transforms, textures and appearances return -1 in either state, as a shape without
// geometry does.
int CTextureTransform::GetTreeImage(int) { return -1; }

CString& CImageTexture::GetTypeName(CString& text, int) {
  // Tested first, so a movie keeps this name even when coordinate generation is on.
  if (IsMovie()) return text = "MovieTexture";
  // A texture with coordinate generation is a cube map by its environment form.
  if (m_nTexGenMode > 0 && m_nEnvMapForm == 1) return text = "ComposedCubeMapTexture";
  // Both conditions must hold: form 2 with generation mode 0 is still an ImageTexture.
  if (m_nTexGenMode > 0 && m_nEnvMapForm == 2) return text = "GeneratedCubeMapTexture";
  return LoadTypeName(text, kIdsImageTexture);
}
int CImageTexture::GetTreeImage(int) { return -1; }

CString& CAppearance::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsAppearance); }
int CAppearance::GetTreeImage(int) { return -1; }

CString& CLight::GetTypeName(CString& text, int) {
  switch (m_nLightType) {
    case kLightDirectional: return LoadTypeName(text, kIdsDirectionalLight);
    case kLightSpot: return LoadTypeName(text, kIdsSpotLight);
    // Point lights and unknown light types share this name, and GetTreeImage treats them alike.
    default: return LoadTypeName(text, kIdsPointLight);
  }
}

int CLight::GetTreeImage(int selected) {
  switch (m_nLightType) {
    case kLightDirectional: return TreeImagePair(selected, 53, 52);
    case kLightSpot: return TreeImagePair(selected, 51, 50);
    default: return TreeImagePair(selected, 39, 20);
  }
}

CString& CSound::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsSound); }
int CSound::GetTreeImage(int selected) { return TreeImagePair(selected, 38, 19); }
CString& CInLine::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsInline); }
int CInLine::GetTreeImage(int selected) { return TreeImagePair(selected, 37, 18); }
CString& CFog::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsFog); }
// Fog has one image for both states.
int CFog::GetTreeImage(int) { return 74; }
CString& CNavInfo::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsNavigationInfo); }
int CNavInfo::GetTreeImage(int selected) { return TreeImagePair(selected, 72, 71); }
CString& CViewPoint::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsViewpoint); }
int CViewPoint::GetTreeImage(int selected) { return TreeImagePair(selected, 36, 17); }
CString& CBackG::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsBackground); }
int CBackG::GetTreeImage(int selected) { return TreeImagePair(selected, 59, 58); }

// ---- metadata ----

CString& CMetadata::GetTypeName(CString& text, int) {
  switch (m_nMetadataType) {
    case kMetadataDouble: return LoadTypeName(text, kIdsMetadataDouble);
    case kMetadataFloat: return LoadTypeName(text, kIdsMetadataFloat);
    case kMetadataInteger: return LoadTypeName(text, kIdsMetadataInteger);
    case kMetadataSet: return LoadTypeName(text, kIdsMetadataSet);
    // Strings and unknown types are both named MetadataString here, while GetValueString and
    // SetValueFromString treat an unknown type as having no value.
    default: return LoadTypeName(text, kIdsMetadataString);
  }
}

// The same pair as CInLine, so the two can be told apart in the tree only by their text.
int CMetadata::GetTreeImage(int selected) { return TreeImagePair(selected, 37, 18); }

// Turns the value that matches the type into text. A set has no single value and gives an empty
// text.
void CMetadata::GetValueString(CString& text) {
  switch (m_nMetadataType) {
    case kMetadataString: text = m_strStringValue; break;
    case kMetadataDouble:
    case kMetadataFloat:
      // %f writes six decimals, so 2.5 is first "2.500000" before TrimNumberText shortens it, and
      // a value such as 0.0000001 comes out as zero.
      text.Format("%f", m_dDoubleValue);
      TrimNumberText(text);
      break;
    case kMetadataInteger: text.Format("%d", m_nIntValue); break;
    default: text.Empty(); break;
  }
}

// The counterpart of GetValueString. It returns true, and marks the node modified, only when the
// stored value really changed, so entering the same text again leaves the node unmodified.
bool CMetadata::SetValueFromString(const char* text) {
  // Null is treated as an empty text: a string value is cleared and an integer becomes 0. The
  // conversions below need a valid pointer.
  if (!text) text = "";
  switch (m_nMetadataType) {
    case kMetadataString:
      if (m_strStringValue == text) return false;
      m_strStringValue = text;
      break;
    case kMetadataDouble:
    case kMetadataFloat: {
      const double value = AfxAtoF(text);
      // A difference of up to 1e-7 counts as no change and the old number stays: entering
      // 1.00000001 over 1.0 returns false.
      if (std::fabs(value - m_dDoubleValue) <= 1e-7) return false;
      m_dDoubleValue = value;
      break;
    }
    case kMetadataInteger: {
      // atoi stops at the first character that does not fit and reports no error: "12abc" gives 12
      // and "abc" gives 0.
      const int value = std::atoi(text);
      if (value == m_nIntValue) return false;
      m_nIntValue = value;
      break;
    }
    // Sets and unknown types refuse any text and leave the node unmodified.
    default: return false;
  }
  // The unchanged cases have all returned before this point.
  SetModified(true);
  return true;
}

// ---- geometry ----

CString& CBox::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsBox); }
CString& CSphere::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsSphere); }
CString& CCone::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsCone); }
CString& CCylinder::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsCylinder); }
CString& CGeoRef::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsGeometryReference); }
CString& CExtrusion::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsExtrusion); }
CString& CSweep::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsSweptSurface); }
CString& CSculpture::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsSculptedSurface); }
CString& CRevolution::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsRevolution); }
CString& CFaces::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsIndexedFaceSet); }
CString& CElevationGrid::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsElevationGrid); }
CString& CNurbsSurface::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsNurbsPatchSurface); }
CString& CText::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsText); }

CString& CTriSet::GetTypeName(CString& text, int) {
  // This name also stands for any set kind without a case below. These names are fixed texts that
  // do not pass through the string table.
  const char* name = "TriangleSet";
  switch (m_setKind) {
    case kTriSetStrips: name = "TriangleStripSet"; break;
    case kTriSetFans: name = "TriangleFanSet"; break;
    case kTriSetQuads: name = "QuadSet"; break;
    default: break;
  }
  // The prefix is written first and the name appended, so an indexed strip set becomes
  // "IndexedTriangleStripSet" and a plain quad set stays "QuadSet".
  text = m_indexed ? "Indexed" : "";
  text += name;
  return text;
}

// From the box to the face set, the selected image is the plain one plus 19: 4 and 23 here, 12 and
// 31 for CFaces. The surfaces and texts after them do not follow this rule.
int CBox::GetTreeImage(int selected) { return TreeImagePair(selected, 23, 4); }
int CSphere::GetTreeImage(int selected) { return TreeImagePair(selected, 24, 5); }
int CCone::GetTreeImage(int selected) { return TreeImagePair(selected, 25, 6); }
// Elevation grids and triangle sets share the cone's pair, so changing those images alters three
// node types in the tree.
int CElevationGrid::GetTreeImage(int selected) { return TreeImagePair(selected, 25, 6); }
int CTriSet::GetTreeImage(int selected) { return TreeImagePair(selected, 25, 6); }
int CCylinder::GetTreeImage(int selected) { return TreeImagePair(selected, 26, 7); }
int CExtrusion::GetTreeImage(int selected) { return TreeImagePair(selected, 27, 8); }
int CSweep::GetTreeImage(int selected) { return TreeImagePair(selected, 28, 9); }
int CSculpture::GetTreeImage(int selected) { return TreeImagePair(selected, 29, 10); }
int CRevolution::GetTreeImage(int selected) { return TreeImagePair(selected, 30, 11); }
int CFaces::GetTreeImage(int selected) { return TreeImagePair(selected, 31, 12); }
int CNurbsSurface::GetTreeImage(int selected) { return TreeImagePair(selected, 78, 77); }
int CText::GetTreeImage(int selected) { return TreeImagePair(selected, 107, 106); }

// A geometry reference shows the geometry it shares, or a box without one.
int CGeoRef::GetTreeImage(int selected) {
  // The selection state is passed on, so the reference changes its picture just as the shared
  // geometry does. The fallback repeats the numbers of CBox::GetTreeImage and has to be changed
  // along with them.
  if (CGeo* target = GetReferencedGeometry()) return target->GetTreeImage(selected);
  return TreeImagePair(selected, 23, 4);
}
