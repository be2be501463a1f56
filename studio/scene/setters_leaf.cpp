// The setters of the leaf nodes: shapes and appearances, materials, texture
// transforms, textures, backgrounds, fog, navigation info, viewpoints, lights,
// sounds and inlines.
#include <cmath>

#include "studio/scene/appearance.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/scene_services.h"
#include "studio/scene/setter_rules.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/studio_app.h"

using namespace setter_rules;

// ---- shape and appearance ----

CNode__* CShape::InvalidateCaches() {
  // The Shape's own marks are set even when it has no geometry. The geometry is then marked as
  // well and returned, or null if there is none.
  m_nRedrawBits |= 1 | 4;
  m_bDisplayListStale = 1;
  CNode__* geometry = m_pGeometry;
  if (!geometry) return nullptr;
  // The node kind decides which cast is valid. Extrusions, sweeps and sculptures share CExtrusion
  // and its flag; a further kind with a cache of its own needs a case here, or only the general
  // mark below is set.
  switch (geometry->m_nNodeKind) {
    case kNodeExtrusion: case kNodeSweep: case kNodeSculpture:
      static_cast<CExtrusion*>(geometry)->m_nurbsStale = 1;
      break;
    case kNodeFaces:
      static_cast<CFaces*>(geometry)->m_meshStale = 1;
      break;
    default:
      break;
  }
  geometry->m_bProtoChanged = 1;
  return geometry;
}

int CShape::SetGeometry(CNode__* geometry, CVrmlDoc* document) {
  // Pointers are compared, not contents: a different node with equal values is still a change.
  if (geometry == m_pGeometry) return 0;
  CNode__* old = m_pGeometry;
  m_pGeometry = geometry;
  if (geometry) geometry->SetParent(this);
  // Runs after the new geometry is in place, with the old pointer kept in a local so that the
  // callback can be told about both. The callback is optional, and the old geometry is not deleted
  // here. A null geometry empties the Shape.
  if (g_pfnRedirectUses) g_pfnRedirectUses(document, old, geometry);
  SetModified(1);
  return 1;
}

int CShape::SetMaterial(CNode__* material) {
  // Without an appearance there is nowhere to store the material; none is created, and the result
  // is 0.
  return m_pAppearance ? m_pAppearance->SetMaterial(material) : 0;
}

int CAppearance::SetMaterial(CNode__* material) {
  auto* m = material && material->m_nNodeKind == kNodeMaterial ? static_cast<CMaterial*>(material) : nullptr;
  // Tells a node of the wrong kind, which is refused, from a null pointer, which goes on and
  // clears the material.
  if (material && !m) return 0;
  int changed = StoreExact<CMaterial*>(m_pMaterial, m);
  // A palette material takes the material field's place from a node kept
  // by type name (a PROTO instance read from a file).
  if (m && GetOtherNode("material")) {
    SetOtherNode("material", nullptr);
    // Dropping the kept node counts as a change even if the material pointer itself stayed the
    // same.
    changed = 1;
  }
  SetModified(changed);
  return changed;
}

int CAppearance::SetMultiTextureColorAlpha(const double* colorAlpha) {
  if (!colorAlpha) return 0;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    v[i] = colorAlpha[i];
    // Clamps the local copy, so the caller's array stays untouched and the comparison uses the
    // values that get stored.
    ClampUnit(v[i]);
  }
  // CopyVectorMeasured stores while it measures, so both calls must run. Color and alpha share one
  // sum: 0.6 times the tolerance in each is a change.
  double change = CopyVectorMeasured(3, v, m_MultiTextureColor) + CopyVectorMeasured(1, v + 3, &m_dMultiTextureAlpha);
  int changed = change > GetEditTolerance() ? 1 : 0;
  SetModified(changed);
  return changed;
}

bool CAppearance::RemoveTexture(int index) {
  // The last remaining texture is never removed.
  if (m_Textures.GetCount() < 2) return false;
  // An index out of range means the last texture: with three textures, -1 and 9 both become 2.
  if (index < 0 || index >= m_Textures.GetCount()) index = static_cast<int>(m_Textures.GetCount()) - 1;
  POSITION pos = nullptr;
  if (CNode__* texture = ListGetAtIndex(m_Textures, index, &pos)) {
    m_Textures.RemoveAt(pos);
    delete texture;
  }
  // Textures and transforms correspond by position, so the transform at the same index has to go
  // too; otherwise the later textures would pair with the wrong transforms.
  if (CNode__* transform = ListGetAtIndex(m_TextureTransforms, index, &pos)) {
    m_TextureTransforms.RemoveAt(pos);
    delete transform;
  }
  return true;
}

int CAppearance::DuplicateTexture(int index, bool inFront) {
  // Here an index out of range means the first texture, unlike in RemoveTexture.
  if (index < 0 || index >= m_Textures.GetCount()) index = 0;
  auto* texture = static_cast<CImageTexture*>(ListGetAtIndex(m_Textures, index));
  auto* transform = static_cast<CTextureTransform*>(ListGetAtIndex(m_TextureTransforms, index));
  if (!texture || !transform) return 0;
  auto* textureCopy = new CImageTexture(texture, this, 0);
  auto* transformCopy = new CTextureTransform(transform, this, 0);
  // Both copies go to the same end of their lists, which keeps the pairs aligned. The result is
  // the index of the new texture: 0 at the front, or the new count less one at the end. It is also
  // 0 when nothing was copied.
  if (inFront) {
    m_Textures.AddHead(textureCopy);
    m_TextureTransforms.AddHead(transformCopy);
    return 0;
  }
  m_Textures.AddTail(textureCopy);
  m_TextureTransforms.AddTail(transformCopy);
  return static_cast<int>(m_Textures.GetCount()) - 1;
}

int CInLine::SetUrl(const char* url) {
  int changed = StoreText(m_strUrl, url);
  if (changed) {
    // Queued only for a different URL, and after the store, so the node already holds the new text
    // when it enters the queue.
    if (CStudioApp* app = CStudioApp::Get()) app->QueueProtoResolve(this);
  }
  SetModified(changed);
  return changed;
}

// ---- material and texture transform ----

int CMaterial::CopyFrom(const CMaterial* source) {
  if (!source) return 0;
  // Copying goes through SetFields like any other edit and returns its result. The source's DEF
  // name is handed over along with the material values.
  return SetFields(&source->m_dAmbientIntensity, source->m_DiffuseColor, source->m_EmissiveColor,
                   &source->m_dShininess, source->m_SpecularColor, &source->m_dTransparency, &source->m_nOption,
                   source->m_strDefName.GetString());
}

int CTextureTransform::SetValues(double scaleS, double scaleT, double rotation, double centerS, double centerT,
                                 double translationS, double translationT) {
  // Packs the seven numbers into the pairs that SetFields takes; the rotation is passed by address
  // as a single value.
  const double scale[2] = {scaleS, scaleT}, center[2] = {centerS, centerT};
  const double translation[2] = {translationS, translationT};
  return SetFields(scale, &rotation, center, translation);
}

// Scale 1 in both directions; the rotation, center and translation are 0.
int CTextureTransform::Reset() { return SetValues(1, 1, 0, 0, 0, 0, 0); }

int CTextureTransform::SetMatrix(const double* matrix) {
  if (!matrix) return 0;
  // Uses a fixed limit of 0.01 on the summed change instead of the edit tolerance. Six changes of
  // 0.001 add up to 0.006: the matrix is stored, but the result is 0.
  int changed = CopyVectorMeasured(6, matrix, m_Matrix) > 0.01 ? 1 : 0;
  SetModified(changed);
  return changed;
}

// ---- textures ----

int CImageTexture::SetUrl(const char* url, const char* folder, int index) {
  if (index < 0 || index > 5) return 0;
  CString text(url ? url : "");
  // Resolved before the comparison, so a text that resolves to the stored URL is no change and
  // requests no reload.
  ResolveAgainstFolder(text, CString(folder ? folder : ""));
  // The const view selects the const subscript for this read; the non-const one is used only when
  // there is something to write.
  if (std::as_const(m_strUrls)[index] == text) return 0;
  m_strUrls[index] = text;
  m_bReloadImage = 1;
  SetModified(1);
  return 1;
}

int CImageTexture::SetUrlEditText(const char* text) {
  int changed = StoreText(m_strUrlEdit, text);
  SetModified(changed);
  return changed;
}

// Flag changes are display settings: no change notification.
int CImageTexture::SetFlag(bool on, std::int32_t bits) {
  if (on) {
    int changed = (m_nTextureFlags & bits) == 0 ? 1 : 0;
    m_nTextureFlags |= bits;
    return changed;
  }
  int changed = (m_nTextureFlags & bits) != 0 ? 1 : 0;
  m_nTextureFlags &= ~bits;
  return changed;
}

int CImageTexture::SetUseAdditionalUrl(int use) {
  int changed = StoreExact<std::int32_t>(m_bUseAdditionalUrl, use);
  SetModified(changed);
  return changed;
}

int CImageTexture::SetMovieSoundSettings(int movieSound, const double* numbers, const double* direction,
                                         const double* location) {
  CMovieSoundSettings& sound = MovieSound();
  int changed = StoreExact<std::int32_t>(sound.m_bMovieSound, movieSound);
  const double tolerance = GetEditTolerance();
  // The order of these pointers is the order in which the caller's six numbers are read: priority,
  // intensity, minimum front, maximum front, minimum back, maximum back.
  double* members[6] = {&sound.m_dSoundPriority, &sound.m_dSoundIntensity, &sound.m_dSoundMinFront,
                        &sound.m_dSoundMaxFront, &sound.m_dSoundMinBack,   &sound.m_dSoundMaxBack};
  if (numbers) {
    for (int i = 0; i < 6; ++i) {
      if (std::fabs(*members[i] - numbers[i]) > tolerance) changed = 1;
      *members[i] = numbers[i];
    }
  }
  // The numbers above are tested one by one, but direction and location are summed together, so
  // 0.6 times the tolerance in each is a change. A null array leaves its members as they are.
  double vectors = 0;
  if (direction) vectors += CopyVectorMeasured(3, direction, sound.m_SoundDirection);
  if (location) vectors += CopyVectorMeasured(3, location, sound.m_SoundLocation);
  if (vectors > tolerance) changed = 1;
  SetModified(changed);
  return changed;
}

// ---- background ----

namespace {

// An angle step in radians, used for entries that are added without two neighbors to average.
constexpr double kTenDegrees = 0.17453292519944003;
// A COLORREF keeps red in its lowest byte, so this value is pure blue and the ground default is
// pure green.
constexpr COLORREF kSkyDefault = 0xFF0000;
constexpr COLORREF kGroundDefault = 0x00FF00;

CBackGData* EntryAt(CObList& list, int index) { return static_cast<CBackGData*>(ObListGetAt(list, index)); }

int SetColorEntry(CBackG* node, CObList& list, int index, COLORREF color, double angle) {
  CBackGData* entry = EntryAt(list, index);
  if (!entry) return 0;
  // The first entry always sits at angle 0, whatever the caller passes. The others are kept
  // between 0 and about pi, so 4 becomes 3.14159265359. The angle is not checked against the
  // neighboring entries.
  if (index == 0) angle = 0;
  else if (angle < 0) angle = 0;
  else if (angle > 3.14159265359) angle = 3.14159265359;
  int changed = std::fabs(entry->m_dAngle - angle) > GetEditTolerance() || entry->m_nColor != color ? 1 : 0;
  entry->m_nColor = color;
  entry->m_dAngle = angle;
  node->SetModified(changed);
  return changed;
}

}  // namespace

int CBackG::SetSkyColor(int index, COLORREF color, double angle) {
  return SetColorEntry(this, m_SkyColors, index, color, angle);
}

int CBackG::SetGroundColor(int index, COLORREF color, double angle) {
  return SetColorEntry(this, m_GroundColors, index, color, angle);
}

COLORREF CBackG::GetColor(CObList& list, int index) {
  // A negative index reads the first sky color, but is left as it is for the ground. The list is
  // recognized by its address, so callers have to pass the member itself and not a copy.
  if (index < 0 && &list == &m_SkyColors) index = 0;
  CBackGData* entry = EntryAt(list, index);
  // A missing entry reads as 0, which is black as a COLORREF.
  return entry ? entry->m_nColor : 0;
}

COLORREF CBackG::GetSkyColor(int index) { return GetColor(m_SkyColors, index); }
COLORREF CBackG::GetGroundColor(int index) { return GetColor(m_GroundColors, index); }

// Unlike GetColor, this does not map a negative index to the first entry. A missing entry gives
// 0.0, the same value that the first entry holds.
double CBackG::GetSkyAngle(int index) {
  CBackGData* entry = EntryAt(m_SkyColors, index);
  return entry ? entry->m_dAngle : 0.0;
}

double CBackG::GetGroundAngle(int index) {
  CBackGData* entry = EntryAt(m_GroundColors, index);
  return entry ? entry->m_dAngle : 0.0;
}

int CBackG::InsertColorEntry(CObList& list, int index) {
  const COLORREF fallback = &list == &m_GroundColors ? kGroundDefault : kSkyDefault;
  const int count = static_cast<int>(list.GetCount());
  if (index > count) index = count;
  if (index < 0) index = 0;
  // After clamping, an index equal to the count has no entry to insert after, and the new one is
  // appended. An empty list always takes this path, and the result is then 0.
  POSITION pos = index < count ? list.FindIndex(index) : nullptr;
  auto* entry = pos ? static_cast<CBackGData*>(list.GetAt(pos)) : nullptr;
  if (!entry) {
    list.AddTail(new CBackGData(fallback, kTenDegrees));
    return count;
  }
  CBackGData* added;
  // A lone entry has no neighbor to average with, so the new one gets the default color and lies
  // one step further: after an entry at 0 it sits at about 0.1745.
  if (count == 1) {
    added = new CBackGData(fallback, entry->m_dAngle + kTenDegrees);
  } else {
    // At least two entries exist here, so there is a neighbor on one side. With angles 0, 0.4 and
    // 1.0, inserting at index 1 gives (0.4 + 1.0) / 2 = 0.7 and returns position 2. The color is
    // copied from the entry at the index.
    CBackGData* other = index + 1 < count ? EntryAt(list, index + 1) : EntryAt(list, index - 1);
    added = new CBackGData(entry->m_nColor, (entry->m_dAngle + other->m_dAngle) / 2);
  }
  list.InsertAfter(pos, added);
  return index + 1;
}

int CBackG::InsertSkyColor(int index) { return InsertColorEntry(m_SkyColors, index); }
int CBackG::InsertGroundColor(int index) { return InsertColorEntry(m_GroundColors, index); }

namespace {

void DeleteColorEntry(CObList& list, int index) {
  // The last remaining entry stays, and an index out of range is ignored.
  if (list.GetCount() < 2 || index < 0 || index >= list.GetCount()) return;
  POSITION pos = list.FindIndex(index);
  // A CObList holds bare pointers and does not delete its objects, so the entry is freed here. The
  // position stays valid until RemoveAt.
  delete list.GetAt(pos);
  list.RemoveAt(pos);
}

}  // namespace

void CBackG::DeleteSkyColor(int index) { DeleteColorEntry(m_SkyColors, index); }
void CBackG::DeleteGroundColor(int index) { DeleteColorEntry(m_GroundColors, index); }

int CBackG::SetFaceUrl(int face, const char* url, const char* folder) {
  if (face < 0 || face > 5) return 0;
  CString text(url ? url : "");
  ResolveAgainstFolder(text, CString(folder ? folder : ""));
  // The resolved text is compared, so setting the same image again neither notifies nor counts in
  // SetPanoramaFaces.
  if (m_strFaceUrls[face] == text) return 0;
  m_strFaceUrls[face] = text;
  SetModified(1);
  return 1;
}

int CBackG::SetFaceUrlChoice(int face, int choice) {
  if (face < 0 || face > 5) return 0;
  int changed = StoreExact<std::int32_t>(m_FaceUseAdditionalUrl[face], choice);
  SetModified(changed);
  return changed;
}

int CBackG::SetFaceUrlEditText(int face, const char* text) {
  if (face < 0 || face > 5) return 0;
  int changed = StoreText(m_strFaceUrlEdits[face], text);
  SetModified(changed);
  return changed;
}

int CBackG::SetPanorama(int index) {
  CStudioApp* app = CStudioApp::Get();
  if (!app) return 0;
  const int count = static_cast<int>(app->m_panoramaNames.GetSize());
  // A negative index asks for a random panorama: with 8 names, a random value of 0.5 picks index
  // 4.
  if (index < 0) index = static_cast<int>(PseudoRandom() * count);
  // Checked after the random pick, because an empty list turns the pick into 0, which is still out
  // of range.
  if (index < 0 || index >= count) return 0;
  return SetPanoramaFaces(app->m_panoramaNames[index]);
}

// The panorama images live below the studio's folder as
// "panoramas/<name><face>.jpg".
int CBackG::SetPanoramaFaces(const char* name) {
  // The position of a word is the face index under which its URL is stored, so the order must not
  // change.
  static const char* const kFaceWords[6] = {"front", "back", "right", "left", "top", "bottom"};
  CStudioApp* app = CStudioApp::Get();
  // The folder is joined without a separator and therefore has to end with one. For the name
  // "dusk", face 2 becomes "panoramas/duskright.jpg" below it.
  CString folder = app ? app->m_installDir : CString();
  int changed = 0;
  for (int face = 0; face < 6; ++face)
    changed += SetFaceUrl(face, folder + "panoramas/" + (name ? name : "") + kFaceWords[face] + ".jpg", "");
  // The optional callback runs even if no URL changed. The result is the number of faces that did,
  // 0 to 6.
  if (g_pfnReloadBackgroundFaces) g_pfnReloadBackgroundFaces(this);
  return changed;
}

int CBackG::SetFirstOption(int option) {
  int changed = StoreExact<std::int32_t>(m_bRandomPanorama, option);
  SetModified(changed);
  return changed;
}

int CBackG::SetSecondOption(int option) {
  int changed = StoreExact<std::int32_t>(m_bBoundInitially, option);
  SetModified(changed);
  return changed;
}

// ---- fog, navigation info, viewpoint ----

int CFog::SetColor(const double* color) {
  if (!color) return 0;
  // The color is stored even when the test fails, and the next call compares with that stored
  // value. A series of steps below the tolerance can therefore move the color far without one
  // reported change.
  int changed = StoreSum(3, m_Color, color);
  SetModified(changed);
  return changed;
}

int CFog::SetVisibilityRange(double range) {
  int changed = StoreSum(1, &m_dVisibilityRange, &range);
  SetModified(changed);
  return changed;
}

int CFog::SetFogType(int type) {
  int changed = StoreExact<std::int32_t>(m_nFogType, type);
  SetModified(changed);
  return changed;
}

int CNavInfo::SetAvatarSize(const double* size) {
  if (!size) return 0;
  int changed = StoreSum(3, m_AvatarSize, size);
  SetModified(changed);
  return changed;
}

int CNavInfo::SetHeadlight(int headlight) {
  int changed = StoreExact<std::int32_t>(m_bHeadlight, headlight);
  SetModified(changed);
  return changed;
}

int CNavInfo::SetSpeed(double speed) {
  // Compared exactly, so even a difference far below the edit tolerance is a change; the
  // visibility limit below does use the tolerance.
  int changed = StoreExact<double>(m_dSpeed, speed);
  SetModified(changed);
  return changed;
}

int CNavInfo::SetVisibilityLimit(double limit) {
  int changed = StoreSum(1, &m_dVisibilityLimit, &limit);
  SetModified(changed);
  return changed;
}

// A value outside the range is replaced by 0.785398, about 45 degrees, rather than moved to the
// nearer bound: 3.2 becomes 0.785398, not a value near pi.
int CViewPoint::SetFieldOfView(double fieldOfView) {
  // The upper bound is 3.14159255359, just below pi.
  if (fieldOfView < 1e-7 || fieldOfView > 3.14159255359) fieldOfView = 0.785398;
  int changed = StoreSum(1, &m_dFieldOfView, &fieldOfView);
  SetModified(changed);
  return changed;
}

int CViewPoint::SetFields(const char* description, int jump, double fieldOfView) {
  int count = SetFieldOfView(fieldOfView);
  int described = StoreText(m_strDescription, description);
  int jumped = StoreExact<std::int32_t>(m_bJump, jump);
  // SetFieldOfView has already notified for its own part, so this call covers only the description
  // and the jump flag. The result counts all three, 0 to 3.
  SetModified(described | jumped);
  return count + described + jumped;
}

// ---- light and sound ----

int CLight::SetFields(int on, int type, double ambientIntensity, double beamWidth, double cutOffAngle,
                      double intensity, double radius, const double* attenuation, const double* color) {
  // A single | evaluates both sides; with || the type would not be stored whenever the first
  // member had changed.
  int changed = StoreExact<std::int32_t>(m_bOn, on) | StoreExact<std::int32_t>(m_nLightType, type);
  const double given[5] = {ambientIntensity, beamWidth, cutOffAngle, intensity, radius};
  double* members[5] = {&m_dAmbientIntensity, &m_dBeamWidth, &m_dCutOffAngle, &m_dIntensity, &m_dRadius};
  // The two arrays above are matched by position, so a new member has to be added at the same
  // place in both. Each value is tested against the tolerance by itself.
  for (int i = 0; i < 5; ++i) changed |= StoreEach(1, members[i], &given[i]);
  if (attenuation) changed |= StoreEach(3, m_Attenuation, attenuation);
  if (color) changed |= StoreEach(3, m_Color, color);
  SetModified(changed);
  return changed;
}

int CLight::SetOption(int option) {
  int changed = StoreExact<std::int32_t>(m_bIsHeadlight, option);
  SetModified(changed);
  return changed;
}

int CSound::SetFields(const char* url, int loop, int option, int spatialize, double pitch, double maxBack,
                      double maxFront, double minBack, double minFront, double priority, double intensity) {
  // A null URL is stored as an empty text here, so it replaces the old one.
  int changed = StoreText(m_strUrl, url);
  changed |= StoreExact<std::int32_t>(m_bLoop, loop);
  changed |= StoreExact<std::int32_t>(m_bStartWithSimulation, option);
  changed |= StoreExact<std::int32_t>(m_bSpatialize, spatialize);
  const double given[7] = {pitch, maxBack, maxFront, minBack, minFront, priority, intensity};
  // This order must match the array of given values above. The back distances come before the
  // front ones, and each maximum before its minimum.
  double* members[7] = {&m_dPitch, &m_dMaxBack, &m_dMaxFront, &m_dMinBack, &m_dMinFront, &m_dPriority, &m_dIntensity};
  for (int i = 0; i < 7; ++i) changed |= StoreEach(1, members[i], &given[i]);
  SetModified(changed);
  return changed;
}

int CSound::SetUrl(const char* url, const char* folder) {
  CString text(url ? url : "");
  ResolveAgainstFolder(text, CString(folder ? folder : ""));
  // StoreText receives the resolved text, so the comparison is between resolved URLs.
  int changed = StoreText(m_strUrl, text);
  SetModified(changed);
  return changed;
}

int CSound::SetUrlChoice(int choice) {
  int changed = StoreExact<std::int32_t>(m_bUseAdditionalUrl, choice);
  SetModified(changed);
  return changed;
}

int CSound::SetUrlEditText(const char* text) {
  // The edit text has its own member; storing it leaves the URL itself unchanged.
  int changed = StoreText(m_strUrlEdit, text);
  SetModified(changed);
  return changed;
}
