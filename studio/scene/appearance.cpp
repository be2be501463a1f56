// Materials, texture transforms, textures and appearances: construction,
// defaults, the material and texture-transform field setters that the
// constructors use, and the appearance's layer lookups.
#include "studio/scene/appearance.h"

#include <cmath>

#include "studio/document/vrml_doc.h"
#include "studio/scene/edit_tolerance.h"
#include "studio/scene/numeric.h"
#include "studio/scene/rgb_image.h"
#include "studio/scene/texture_images.h"
#include "studio/shell/studio_app.h"

// Builds materials, texture transforms, textures and appearances in their default state, takes in
// edited values and answers which texture layer of an appearance is in use. Both field setters
// work alike: null arguments leave fields alone, the differences of the rest are added into one
// sum, and that sum decides the changed result and the modified flag. An appearance pairs textures
// with transforms by list position, so the two lists have to be kept in step. It owns its layers
// and kept nodes but only points at its material. The layer lookups first ask an installed query
// which layer is shown and fall back on the lists themselves.
IMPLEMENT_SERIAL(CMaterial, CNode__, 1)
IMPLEMENT_SERIAL(CTextureTransform, CNode__, 1)
IMPLEMENT_SERIAL(CImageTexture, CNode__, 1)
IMPLEMENT_SERIAL(CAppearance, CNode__, 1)

// ---------------------------------------------------------------- material

CMaterial::CMaterial() { SetDefaults(); }

CMaterial::CMaterial(const char* defName, const double* ambientIntensity, const double* diffuseColor,
                     const double* emissiveColor, const double* shininess, const double* specularColor,
                     const double* transparency, const int* option) {
  // The defaults have to come first: SetFields compares with the stored values and leaves a field
  // alone when its argument is null.
  SetDefaults();
  SetFields(ambientIntensity, diffuseColor, emissiveColor, shininess, specularColor, transparency, option,
            defName);
}

CMaterial::CMaterial(const CMaterial* source) : CNode__(source, nullptr, 1) {
  // SetDefaults also resets the DEF name to "material", so the name is copied after it. The values
  // are assigned directly, without the limits and the change test of SetFields.
  SetDefaults();
  m_strDefName = source->m_strDefName;
  m_dAmbientIntensity = source->m_dAmbientIntensity;
  m_dShininess = source->m_dShininess;
  m_dTransparency = source->m_dTransparency;
  m_nOption = source->m_nOption;
  for (int i = 0; i < 3; ++i) {
    m_DiffuseColor[i] = source->m_DiffuseColor[i];
    m_EmissiveColor[i] = source->m_EmissiveColor[i];
    m_SpecularColor[i] = source->m_SpecularColor[i];
  }
}

CMaterial::~CMaterial() = default;

void CMaterial::SetDefaults() {
  m_nNodeKind = kNodeMaterial;
  m_strDefName = "material";
  m_dAmbientIntensity = 0.2;
  for (int i = 0; i < 3; ++i) {
    m_DiffuseColor[i] = 0.8;
    m_EmissiveColor[i] = 0;
    m_SpecularColor[i] = 0;
  }
  m_dShininess = 0.2;
  m_dTransparency = 0.0;
  m_nOption = 0;
}

namespace {

// Copies the given values in, adds their change to the sum and limits the
// stored values to 0..1.
void TakeUnitValues(int n, const double* given, double* stored, double& sum) {
  if (!given) return;
  for (int i = 0; i < n; ++i) {
    // The difference is taken before the stored value is overwritten; afterwards it would be zero.
    // A given 0.5 over a stored 0.2 adds 0.3.
    sum += std::fabs(given[i] - stored[i]);
    stored[i] = given[i];
  }
  ClampUnitArray(n, stored);
}

}  // namespace

int CMaterial::SetFields(const double* ambientIntensity, const double* diffuseColor, const double* emissiveColor,
                         const double* shininess, const double* specularColor, const double* transparency,
                         const int* option, const char* defName) {
  // One sum runs through all the fields, so several small edits can pass the tolerance together.
  // Lowering the default diffuse red from 0.8 to 0.5 and raising transparency from 0 to 0.1 gives
  // 0.4.
  double sum = 0;
  TakeUnitValues(1, ambientIntensity, &m_dAmbientIntensity, sum);
  TakeUnitValues(3, diffuseColor, m_DiffuseColor, sum);
  TakeUnitValues(3, emissiveColor, m_EmissiveColor, sum);
  TakeUnitValues(1, shininess, &m_dShininess, sum);
  TakeUnitValues(3, specularColor, m_SpecularColor, sum);
  TakeUnitValues(1, transparency, &m_dTransparency, sum);
  if (option && *option != m_nOption) {
    m_nOption = *option;
    sum += 1;
  }
  if (defName && m_strDefName.Compare(defName) != 0) {
    m_strDefName = defName;
    sum += 1;
  }
  // The new values are already stored here. A change within the tolerance is therefore kept and
  // only reported as no change.
  const int changed = sum > GetEditTolerance() ? 1 : 0;
  SetModified(changed);
  return changed;
}

// ---------------------------------------------------------------- texture transform

CTextureTransform::CTextureTransform() {
  m_nNodeKind = kNodeTextureTransform;
  // The matrix of the default fields (unit scale, no rotation or offsets),
  // as MakeTextureMatrix builds it without computing a sine and cosine of
  // zero for every new transform: the negated sine term is -0.
  m_Matrix[2] = -0.0;
  SetModified(0);
}

CTextureTransform::~CTextureTransform() = default;

// Unlike the material's values, these are not limited to a range, since scales, offsets and angles
// may be negative or above 1.
int CTextureTransform::SetFields(const double* scale, const double* rotation, const double* center,
                                 const double* translation) {
  double sum = 0;
  auto take = [&sum](int n, const double* given, double* stored) {
    if (!given) return;
    for (int i = 0; i < n; ++i) {
      sum += std::fabs(given[i] - stored[i]);
      stored[i] = given[i];
    }
  };
  take(2, scale, m_Scale);
  take(1, rotation, &m_dRotation);
  take(2, center, m_Center);
  take(2, translation, m_Translation);
  // Rebuilt on every call, even for a change too small to report: a rotation from 0 to 0.005
  // returns 0 but is stored. DrawMatrix reads only m_Matrix, so a skipped rebuild would leave the
  // drawing behind the fields.
  MakeTextureMatrix(m_Scale, m_dRotation, m_Translation, m_Center, m_Matrix);
  const int changed = sum > 0.01 ? 1 : 0;
  SetModified(changed);
  return changed;
}

// Spreads the six numbers over a 4x4 matrix stored by columns: the 2x2 part goes to the tops of
// the first two columns, the translation to elements 12 and 13. With a translation part of 0.5,
// 0.25 those two hold 0.5 and 0.25. Element 10 is 1 so that the third coordinate passes through
// unchanged.
std::array<float, 16> CTextureTransform::DrawMatrix() const {
  std::array<float, 16> drawn{};
  drawn[0] = float(m_Matrix[0]);
  drawn[1] = float(m_Matrix[1]);
  drawn[4] = float(m_Matrix[2]);
  drawn[5] = float(m_Matrix[3]);
  drawn[10] = 1;
  drawn[12] = float(m_Matrix[4]);
  drawn[13] = float(m_Matrix[5]);
  drawn[15] = 1;
  return drawn;
}

// ---------------------------------------------------------------- texture

const char* const kMultiTextureModeNames[20] = {
    "MODULATE", "REPLACE", "MODULATE2X", "MODULATE4X", "ADD", "ADDSIGNED", "ADDSIGNED2X", "SUBTRACT",
    "ADDSMOOTH ", "BLENDDIFFUSEALPHA", "BLENDTEXTUREALPHA", "BLENDFACTORALPHA", "BLENDCURRENTALPHA",
    "MODULATEALPHA_ADDCOLOR", "MODULATEINVALPHA_ADDCOLOR", "MODULATEINVCOLOR_ADDALPHA", "OFF", "SELECTARG1",
    "SELECTARG2", "DOTPRODUCT3"};
const char* const kMultiTextureSourceNames[4] = {"NONE", "DIFFUSE", "SPECULAR", "FACTOR"};
const char* const kMultiTextureFunctionNames[3] = {"NONE", "COMPLEMENT", "ALPHAREPLICATE"};
// The position in this table is the mode number that TexGenModeFromName returns, so reordering the
// entries changes the meaning of stored modes.
const char* const kTexCoordGeneratorModeNames[12] = {
    "", "SPHERE", "CAMERASPACENORMAL", "CAMERASPACEPOSITION", "CAMERASPACEREFLECTIONVECTOR", "SPHERE-LOCAL",
    "COORD", "COORD-EYE", "NOISE", "NOISE-EYE", "SPHERE-REFLECT", "SPHERE-REFLECT-LOCAL"};

// The search starts at 1 because entry 0 is the empty name. "sphere" gives 1 and "coord" gives 6,
// while "COORD-EYE" is a separate entry, 7.
int TexGenModeFromName(const char* text) {
  if (!text || !*text) return 0;
  for (int mode = 1; mode < 12; ++mode)
    if (CString(text).CompareNoCase(kTexCoordGeneratorModeNames[mode]) == 0) return mode;
  return 0;
}

CImageTexture::CImageTexture() { m_nNodeKind = kNodeImageTexture; }

// The image record belongs to the cache.
CImageTexture::~CImageTexture() = default;

int CImageTexture::LoadImage(CVrmlDoc* document) {
  // Cleared before the document test, so a call without a document also uses up the reload
  // request.
  m_bReloadImage = 0;
  if (!document) return 0;
  CString path = CVrmlDoc::ResolveUrl(document, m_strUrls[0]);
  return LoadTextureImage(path, m_pImage, FALSE, IsMovie() ? TRUE : FALSE);
}

CMovieSoundSettings& CImageTexture::MovieSound() {
  if (!m_pMovieSound) m_pMovieSound = std::make_unique<CMovieSoundSettings>();
  return *m_pMovieSound;
}

// Textures without settings of their own share one constant record. A reference taken from it does
// not follow a later MovieSound() call, which makes a separate record, so fetch it again after
// writing.
const CMovieSoundSettings& CImageTexture::GetMovieSound() const {
  static const CMovieSoundSettings defaults;
  return m_pMovieSound ? *m_pMovieSound : defaults;
}

bool CImageTexture::HasSource() const {
  if (!m_strUrls[0].IsEmpty() || m_pIsList != nullptr) return true;
  // A USE of a texture has the source of the texture it names.
  const CNode__* target = m_pUseTarget;
  // The kind is checked before the cast, because the target pointer can name any node.
  if (!target || target == this || target->m_nNodeKind != kNodeImageTexture) return false;
  const auto* named = static_cast<const CImageTexture*>(target);
  // Only the named texture's own URL and connections are looked at, not its target in turn, so the
  // search ends after one step even if two textures name each other.
  return !named->m_strUrls[0].IsEmpty() || named->m_pIsList != nullptr;
}

// ---------------------------------------------------------------- appearance

namespace {
// One query serves all appearances in the process; while it is null, GetShownLayer answers -1.
TextureLayerQuery g_textureLayerQuery = nullptr;
}  // namespace

// The previous query is returned so that a caller can put it back later.
TextureLayerQuery SetTextureLayerQuery(TextureLayerQuery query) {
  TextureLayerQuery previous = g_textureLayerQuery;
  g_textureLayerQuery = query;
  return previous;
}

CAppearance::CAppearance() { SetUpLayers(nullptr); }

CAppearance::CAppearance(CMaterial* material) { SetUpLayers(material); }

// Starts the appearance with one texture and one transform, so layer 0 exists in both lists and
// the lookups find a node from the start.
void CAppearance::SetUpLayers(CMaterial* material) {
  m_nNodeKind = kNodeAppearance;
  m_pMaterial = material;
  auto* texture = new CImageTexture();
  texture->SetParent(this);
  m_Textures.AddTail(texture);
  auto* transform = new CTextureTransform();
  transform->SetParent(this);
  m_TextureTransforms.AddTail(transform);
  struct Embedded {
    CGenericNode* node;
    const char* type;
  } embedded[3] = {{&m_MaterialNode, "Material"},
                   {&m_MultiTextureNode, "MultiTexture"},
                   {&m_MultiTextureTransformNode, "MultiTextureTransform"}};
  for (const Embedded& e : embedded) {
    // These nodes are members of the appearance, not heap objects, so nothing may delete them
    // through this list.
    EmbeddedChildren(3).AddTail(e.node);
    e.node->m_nGenericFlags |= 8;
    // A new type name is a change of the embedded node.
    e.node->m_strNodeType = e.type;
    e.node->m_bModified = 1;
    e.node->SetParent(this);
  }
  for (double& c : m_MultiTextureColor) c = 1;
  m_dMultiTextureAlpha = 1.0;
}

CAppearance::~CAppearance() {
  ReleaseLayers();
  while (!m_OtherNodes.IsEmpty()) delete static_cast<CNode__*>(m_OtherNodes.RemoveHead());
  delete m_pBumpMap;
  m_pBumpMap = nullptr;
  SetParent(nullptr);
  // The material belongs to the palette.
  m_pMaterial = nullptr;
  // The application's table of changed appearances must not keep a pointer
  // to a deleted node.
  if (CStudioApp* app = CStudioApp::Get()) app->m_changedAppearances.RemoveKey(this);
}

// Each node leaves its list before it is deleted, and both lists end empty, so a second call does
// nothing. Until new layers are added, the texture and transform lookups return null.
void CAppearance::ReleaseLayers() {
  while (!m_Textures.IsEmpty()) delete static_cast<CNode__*>(m_Textures.RemoveHead());
  while (!m_TextureTransforms.IsEmpty()) delete static_cast<CNode__*>(m_TextureTransforms.RemoveHead());
}

CGenericNode* CAppearance::GetOtherNode(const char* field) const {
  for (POSITION pos = m_OtherNodes.GetHeadPosition(); pos;) {
    auto* node = static_cast<CGenericNode*>(m_OtherNodes.GetNext(pos));
    if (node && node->m_strContainerField == field) return node;
  }
  return nullptr;
}

void CAppearance::SetOtherNode(const char* field, CGenericNode* node) {
  // Each pass removes the first node kept for the field until none is left. A null node thus just
  // empties the field, since AddOtherNode ignores null.
  while (CGenericNode* old = GetOtherNode(field)) {
    // The node is already in place; going on would delete the very node the caller wants kept.
    if (old == node) return;
    // Taken out of the list before the delete, because the next GetOtherNode call reads every
    // entry up to its match.
    m_OtherNodes.RemoveAt(m_OtherNodes.Find(old));
    delete old;
  }
  AddOtherNode(field, node);
}

// Takes ownership of the node: the destructor deletes what is in this list. Nodes already kept for
// the field stay, so one field can hold several in the order added.
void CAppearance::AddOtherNode(const char* field, CGenericNode* node) {
  if (!node) return;
  node->m_strContainerField = field;
  node->SetParent(this);
  m_OtherNodes.AddTail(node);
}

int CAppearance::GetShownLayer() {
  // The query expects a shape, so an appearance without a parent, or under another kind of node,
  // has no shown layer.
  if (!g_textureLayerQuery || !m_pParent || m_pParent->m_nNodeKind != kNodeShape) return -1;
  return g_textureLayerQuery(m_pParent);
}

CImageTexture* CAppearance::GetFirstPlainTexture() {
  for (POSITION pos = m_Textures.GetHeadPosition(); pos;) {
    auto* texture = static_cast<CImageTexture*>(m_Textures.GetNext(pos));
    if (texture->IsPlain()) return texture;
  }
  return nullptr;
}

CImageTexture* CAppearance::GetFirstTexture() {
  if (CImageTexture* plain = GetFirstPlainTexture()) return plain;
  return m_Textures.IsEmpty() ? nullptr : static_cast<CImageTexture*>(m_Textures.GetHead());
}

CImageTexture* CAppearance::GetCurrentTexture() {
  const int layer = GetShownLayer();
  if (layer >= 0) {
    // When the list has no texture at the shown index, the choice falls through to the first
    // texture.
    if (CNode__* texture = ListGetAtIndex(m_Textures, layer)) return static_cast<CImageTexture*>(texture);
  }
  return GetFirstTexture();
}

CTextureTransform* CAppearance::GetCurrentTextureTransform() {
  const int layer = GetShownLayer();
  if (layer >= 0) {
    if (CNode__* transform = ListGetAtIndex(m_TextureTransforms, layer))
      return static_cast<CTextureTransform*>(transform);
  }
  // The index counts every texture, plain or not, because transforms are matched by position. With
  // a bump-map layer first and a plain texture second, the transform at index 1 is taken.
  int index = 0;
  for (POSITION pos = m_Textures.GetHeadPosition(); pos; ++index) {
    auto* texture = static_cast<CImageTexture*>(m_Textures.GetNext(pos));
    if (texture->IsPlain()) {
      if (CNode__* transform = ListGetAtIndex(m_TextureTransforms, index))
        return static_cast<CTextureTransform*>(transform);
      // Only the first plain texture counts. If the transform list is too short for it, the first
      // transform is used rather than that of a later plain texture.
      break;
    }
  }
  return m_TextureTransforms.IsEmpty() ? nullptr : static_cast<CTextureTransform*>(m_TextureTransforms.GetHead());
}

// Compares the layer mode alone, so mode 0 can also find a texture with coordinate generation,
// which IsPlain would reject.
CImageTexture* CAppearance::FindTextureByMode(int mode) {
  for (POSITION pos = m_Textures.GetHeadPosition(); pos;) {
    auto* texture = static_cast<CImageTexture*>(m_Textures.GetNext(pos));
    if (texture->m_nLayerMode == mode) return texture;
  }
  return nullptr;
}
