// The type names of the appearance and leaf node classes, in their least
// form: the X3D element names. The type-name family replaces these
// definitions.
#include "studio/scene/appearance.h"
#include "studio/scene/leaf_nodes.h"

CString CMaterial::GetTypeName() { return "Material"; }
CString CTextureTransform::GetTypeName() { return "TextureTransform"; }
// One class stands for both texture elements, so IsMovie() is asked on each call instead of the
// name being fixed by the class.
CString CImageTexture::GetTypeName() { return IsMovie() ? "MovieTexture" : "ImageTexture"; }
CString CAppearance::GetTypeName() { return "Appearance"; }
CString CShape::GetTypeName() { return "Shape"; }
// A light type other than directional or spot reads as PointLight. GetTreeImage falls back the
// same way, so name and tree image agree.
CString CLight::GetTypeName() {
  switch (m_nLightType) {
    case kLightDirectional: return "DirectionalLight";
    case kLightSpot: return "SpotLight";
    default: return "PointLight";
  }
}
CString CSound::GetTypeName() { return "Sound"; }
CString CInLine::GetTypeName() { return "Inline"; }
CString CMetadata::GetTypeName() {
  static const char* const names[5] = {"MetadataString", "MetadataDouble", "MetadataFloat", "MetadataInteger",
                                       "MetadataSet"};
  // The type number is the index into names, so the table order must follow the type numbers: 4
  // gives MetadataSet, while -1 or 5 falls back to MetadataString.
  return (m_nMetadataType >= 0 && m_nMetadataType < 5) ? names[m_nMetadataType] : names[0];
}
CString CFog::GetTypeName() { return "Fog"; }
CString CNavInfo::GetTypeName() { return "NavigationInfo"; }
CString CViewPoint::GetTypeName() { return "Viewpoint"; }
CString CBackG::GetTypeName() { return "Background"; }

// The two point light images, 20 and 39, are not neighbours, so the selected image cannot be had
// by adding 1.
int CLight::GetTreeImage(int selected) {
  switch (m_nLightType) {
    case kLightDirectional: return selected ? 53 : 52;
    case kLightSpot: return selected ? 51 : 50;
    default: return selected ? 39 : 20;
  }
}
int CFog::GetTreeImage(int) { return 74; }
int CNavInfo::GetTreeImage(int selected) { return selected ? 72 : 71; }
