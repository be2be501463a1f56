// Field exchange by X3D field name for the leaf nodes (lights, sounds, fog,
// viewpoints, textures, texture transforms, appearances, backgrounds).
#include "studio/scene/appearance.h"
#include "studio/scene/attribute_exchange.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"

using namespace attribute_exchange;

namespace {

// Bit 0 of flags gives the direction of each exchange: set, the member takes the value's content;
// clear, the value is filled from the member. The other bits are not looked at here.
constexpr int kLeafSetFromValue = 1;

}  // namespace

// Name and field kind must both match. A known name with a value of another kind falls through
// every test and returns false, so a caller can tell that the exchange did not take place.
bool CLight::SetFieldFromAttribute(CVrmlDoc*, const char* name, CField* value, int flags) {
  const bool set = (flags & kLeafSetFromValue) != 0;
  if (Named(name, "on") && IsKind(value, kBool)) return Bool(value, m_bOn, set);
  if (IsKind(value, kFloat)) {
    if (Named(name, "ambientIntensity")) return Double(value, m_dAmbientIntensity, set);
    if (Named(name, "beamWidth")) return Double(value, m_dBeamWidth, set);
    if (Named(name, "cutOffAngle")) return Double(value, m_dCutOffAngle, set);
    if (Named(name, "intensity")) return Double(value, m_dIntensity, set);
    if (Named(name, "radius")) return Double(value, m_dRadius, set);
  }
  // The width is tested before the names, so a "color" that is not a three-component vector ends
  // in false as well.
  if (IsVector(value, 3)) {
    if (Named(name, "color")) return Vector(value, 3, m_Color, set);
    if (Named(name, "attenuation")) return Vector(value, 3, m_Attenuation, set);
    if (Named(name, "location")) return Vector(value, 3, m_Location, set);
    if (Named(name, "direction")) return Vector(value, 3, m_Direction, set);
  }
  return false;
}

bool CSound::SetFieldFromAttribute(CVrmlDoc*, const char* name, CField* value, int flags) {
  const bool set = (flags & kLeafSetFromValue) != 0;
  if (IsKind(value, kFloat)) {
    if (Named(name, "intensity")) return Double(value, m_dIntensity, set);
    if (Named(name, "maxBack")) return Double(value, m_dMaxBack, set);
    if (Named(name, "maxFront")) return Double(value, m_dMaxFront, set);
    if (Named(name, "minBack")) return Double(value, m_dMinBack, set);
    if (Named(name, "minFront")) return Double(value, m_dMinFront, set);
    if (Named(name, "priority")) return Double(value, m_dPriority, set);
    if (Named(name, "pitch")) return Double(value, m_dPitch, set);
  }
  if (IsVector(value, 3)) {
    if (Named(name, "location")) return Vector(value, 3, m_Location, set);
    if (Named(name, "direction")) return Vector(value, 3, m_Direction, set);
  }
  if (IsKind(value, kBool)) {
    if (Named(name, "spatialize")) return Bool(value, m_bSpatialize, set);
    if (Named(name, "loop")) return Bool(value, m_bLoop, set);
  }
  // The field is an array of strings while the member holds a single string, so it goes through
  // TextInArray rather than Text.
  if (Named(name, "url") && IsKind(value, kStringArray)) return TextInArray(value, m_strUrl, set);
  return false;
}

bool CFog::SetFieldFromAttribute(CVrmlDoc*, const char* name, CField* value, int flags) {
  const bool set = (flags & kLeafSetFromValue) != 0;
  if (Named(name, "color") && IsVector(value, 3)) return Vector(value, 3, m_Color, set);
  if (Named(name, "visibilityRange") && IsKind(value, kFloat)) return Double(value, m_dVisibilityRange, set);
  if (Named(name, "fogType") && IsKind(value, kString)) {
    auto* v = static_cast<CStringField*>(value);
    if (!set) {
      // Any stored type other than 1 reads back as "Linear".
      v->m_strValue = m_nFogType == 1 ? "Exponential" : "Linear";
    } else if (!v->m_strValue.IsEmpty()) {
      // Only the first letter decides, in either case: "exponential" gives 1, while "LINEAR" or an
      // unknown word gives 0. An empty string never gets here; it keeps the present type and still
      // counts as handled.
      char c = v->m_strValue.GetString()[0];
      m_nFogType = (c == 'E' || c == 'e') ? 1 : 0;
    }
    return true;
  }
  return false;
}

// Position, orientation and center of rotation are those of the viewpoint's
// carrier Transform.
bool CViewPoint::SetFieldFromAttribute(CVrmlDoc*, const char* name, CField* value, int flags) {
  const bool set = (flags & kLeafSetFromValue) != 0;
  // Stays null unless there is a carrier and both name and width match. Without a carrier,
  // "position" therefore drops through to the viewpoint's own fields and ends in false.
  double* member = nullptr;
  int width = 3;
  CGroup* carrier = FindTransform();
  if (carrier) {
    if (Named(name, "position") && IsVector(value, 3)) member = carrier->m_Translation;
    else if (Named(name, "orientation") && IsVector(value, 4)) member = carrier->m_Rotation, width = 4;
    else if (Named(name, "centerOfRotation") && IsVector(value, 3)) member = carrier->m_Center;
  }
  if (member) {
    Vector(value, width, member, set);
    // Must follow the write, so that the carrier already holds the new numbers when it is called.
    // A read skips it and leaves the carrier untouched.
    if (set) carrier->SetNodeTransform(nullptr, nullptr, nullptr, nullptr, 1, 0);
    return true;
  }
  if (Named(name, "jump") && IsKind(value, kBool)) return Bool(value, m_bJump, set);
  if (Named(name, "fieldOfView") && IsKind(value, kFloat)) return Double(value, m_dFieldOfView, set);
  if (Named(name, "description") && IsKind(value, kString)) return Text(value, m_strDescription, set);
  return false;
}

// The texture matrix is not rebuilt here.
bool CTextureTransform::SetFieldFromAttribute(CVrmlDoc*, const char* name, CField* value, int flags) {
  const bool set = (flags & kLeafSetFromValue) != 0;
  // All three vectors have two components; the rotation is a single number and is therefore
  // matched separately below.
  if (IsVector(value, 2)) {
    if (Named(name, "center")) return Vector(value, 2, m_Center, set);
    if (Named(name, "scale")) return Vector(value, 2, m_Scale, set);
    if (Named(name, "translation")) return Vector(value, 2, m_Translation, set);
  }
  if (Named(name, "rotation") && IsKind(value, kFloat)) return Double(value, m_dRotation, set);
  return false;
}

bool CImageTexture::SetFieldFromAttribute(CVrmlDoc*, const char* name, CField* value, int flags) {
  const bool set = (flags & kLeafSetFromValue) != 0;
  // Both repeat names share one branch and differ only in the bit. "repeatT" leaves repeatS false,
  // so kTextureRepeatT is picked, and setting one direction leaves the choice of the other out of
  // the call.
  const bool repeatS = Named(name, "repeatS");
  if ((repeatS || Named(name, "repeatT")) && IsKind(value, kBool)) {
    const std::int32_t bit = repeatS ? kTextureRepeatS : kTextureRepeatT;
    auto* v = static_cast<CBoolField*>(value);
    if (set) SetFlag(v->m_bValue != 0, bit);
    else v->m_bValue = (m_nTextureFlags & bit) ? 1 : 0;
    return true;
  }
  // Only the first entry of m_strUrls is exchanged; the remaining ones are reached through
  // CShape::GetRefAt.
  if (Named(name, "url") && IsKind(value, kStringArray)) return TextInArray(value, m_strUrls[0], set);
  return false;
}

// The material fields go to the appearance's palette material.
bool CAppearance::SetFieldFromAttribute(CVrmlDoc*, const char* name, CField* value, int flags) {
  // Without a material there is nothing to read or write, so every name is refused, on a read too.
  if (!m_pMaterial) return false;
  const bool set = (flags & kLeafSetFromValue) != 0;
  // The writes go straight into the object pointed to, so whatever else points to the same
  // material sees the new values.
  CMaterial* m = m_pMaterial;
  if (IsVector(value, 3)) {
    if (Named(name, "diffuseColor")) return Vector(value, 3, m->m_DiffuseColor, set);
    if (Named(name, "emissiveColor")) return Vector(value, 3, m->m_EmissiveColor, set);
    if (Named(name, "specularColor")) return Vector(value, 3, m->m_SpecularColor, set);
  }
  if (IsKind(value, kFloat)) {
    if (Named(name, "transparency")) return Double(value, m->m_dTransparency, set);
    if (Named(name, "shininess")) return Double(value, m->m_dShininess, set);
    if (Named(name, "ambientIntensity")) return Double(value, m->m_dAmbientIntensity, set);
  }
  return false;
}

bool CBackG::SetFieldFromAttribute(CVrmlDoc*, const char* name, CField* value, int flags) {
  if (!IsKind(value, kStringArray)) return false;
  const bool set = (flags & kLeafSetFromValue) != 0;
  // The order is tied to m_strFaceUrls, because one index serves both arrays: "leftUrl" is entry 3
  // and goes to m_strFaceUrls[3]. Reordering one alone would put pictures on the wrong faces.
  static const char* const kNames[6] = {"frontUrl", "backUrl", "rightUrl", "leftUrl", "topUrl", "bottomUrl"};
  for (int face = 0; face < 6; ++face)
    if (Named(name, kNames[face])) return TextInArray(value, m_strFaceUrls[face], set);
  return false;
}
