// The text wizard's settings record: defaults, copies and the comparison
// that lets the wizard's preview skip regenerating an unchanged text.
#include "studio/scene/text_wizard.h"

#include <cmath>
#include <cstring>

// Holds the settings from which an extruded text was generated, together with an appearance of its
// own. The constructors fill the record and then call AdoptAppearance, because the embedded
// appearance must point at the record that now contains it. IsSameAs compares two such records
// field by field, using a small tolerance for most real numbers and exact equality for integers
// and strings. The per-letter array belongs to one record alone: the copy constructor leaves it
// out and the destructor frees it.
IMPLEMENT_SERIAL(CWizardData, CObject, 1)
IMPLEMENT_SERIAL(CTextWizardData, CWizardData, 1)

CWizardData::CWizardData() { m_nNodeKind = kNodeWizardData; }

// The kind is set again after the base copy, so it does not depend on what the base took from the
// source.
CWizardData::CWizardData(const CWizardData* source, CNode__* newParent, int copyFlags)
    : CNode__(source, newParent, copyFlags) {
  m_nNodeKind = kNodeWizardData;
}

CString& CWizardData::GetTypeName(CString& text, int) {
  text = "TextWizard";
  return text;
}

int CWizardData::GetTreeImage(int) { return 0; }

CTextWizardData::CTextWizardData() { AdoptAppearance(); }

// The appearance is copied with a null parent and gets its real one in the body.
CTextWizardData::CTextWizardData(const CAppearance* appearance) : m_appearance(appearance, nullptr, 0) {
  AdoptAppearance();
}

// The source is read directly and must not be null. newParent goes to the record only; the
// appearance copy is parented to the new record. The per-letter pointer and count keep their
// defaults of null and 0, so two records never free the same array.
CTextWizardData::CTextWizardData(const CTextWizardData* source, CNode__* newParent, int copyFlags)
    : CWizardData(source, newParent, copyFlags), m_appearance(&source->m_appearance, nullptr, copyFlags) {
  AdoptAppearance();
  m_materialIndex = source->m_materialIndex;
  m_depth = source->m_depth;
  m_precision = source->m_precision;
  m_makeFillet = source->m_makeFillet;
  m_filletShape = source->m_filletShape;
  m_filletSide = source->m_filletSide;
  m_filletSize = source->m_filletSize;
  m_justification = source->m_justification;
  m_lettersAsFaceSets = source->m_lettersAsFaceSets;
  m_text = source->m_text;
  m_characterDance = source->m_characterDance;
  m_staggerDelay = source->m_staggerDelay;
  m_characterDanceType = source->m_characterDanceType;
  m_startMode = source->m_startMode;
  m_characterDancePeriod = source->m_characterDancePeriod;
  m_wholeTextDanceType = source->m_wholeTextDanceType;
  m_wholeTextDancePeriod = source->m_wholeTextDancePeriod;
  m_wholeTextDance = source->m_wholeTextDance;
  m_frontFaces = source->m_frontFaces;
  m_sideFaces = source->m_sideFaces;
  m_backFaces = source->m_backFaces;
  m_horizontalGap = source->m_horizontalGap;
  m_verticalGap = source->m_verticalGap;
  for (int i = 0; i < 3; ++i) m_scale[i] = source->m_scale[i];
  // LOGFONTA keeps the face name in an array inside the structure, so this assignment copies the
  // whole font.
  m_font = source->m_font;
  m_textNodeState = source->m_textNodeState;
  m_textNodeScale[0] = source->m_textNodeScale[0];
  m_textNodeScale[1] = source->m_textNodeScale[1];
  m_textNodeLength = source->m_textNodeLength;
}

// Deleting null does nothing, so a record without letter values needs no test.
CTextWizardData::~CTextWizardData() { delete[] m_letterValues; }

void CTextWizardData::AdoptAppearance() {
  m_nNodeKind = kNodeWizardData;
  m_appearance.SetParent(this);
}

namespace {

// The tolerance is absolute: 0.2 and 0.20000001 count as equal, 0.2 and 0.200001 do not.
bool Near(double a, double b) { return std::fabs(a - b) < 1e-7; }

// Measures the distance between the points, not each axis: offsets of 8e-8 on both axes give about
// 1.13e-7 and count as different.
bool NearPair(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1]) < 1e-7; }

bool SameTransform(const CTextureTransform* a, const CTextureTransform* b) {
  // Two missing transforms match; a missing one never matches an existing one.
  if (!a || !b) return a == b;
  return NearPair(a->m_Center, b->m_Center) && NearPair(a->m_Scale, b->m_Scale) &&
         NearPair(a->m_Translation, b->m_Translation) && Near(a->m_dRotation, b->m_dRotation);
}

// One texture object, or two that name the same image (a copied record's
// appearance holds textures of its own that show the same picture).
bool SameTexture(const CImageTexture* a, const CImageTexture* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  // Only the first URL is compared, and the image by pointer, which works because textures naming
  // the same file share a cached record.
  return a->m_strUrls[0] == b->m_strUrls[0] && a->m_pImage == b->m_pImage;
}

}  // namespace

bool CTextWizardData::IsSameAs(CTextWizardData* other) {
  if (!other) return false;
  const CTextWizardData& o = *other;
  if (!Near(m_depth, o.m_depth) || !Near(m_characterDancePeriod, o.m_characterDancePeriod) ||
      !Near(m_staggerDelay, o.m_staggerDelay) || !Near(m_wholeTextDancePeriod, o.m_wholeTextDancePeriod))
    return false;
  if (m_precision != o.m_precision || m_makeFillet != o.m_makeFillet || m_filletShape != o.m_filletShape ||
      m_filletSide != o.m_filletSide || m_filletSize != o.m_filletSize || m_justification != o.m_justification ||
      m_lettersAsFaceSets != o.m_lettersAsFaceSets || m_characterDance != o.m_characterDance ||
      m_characterDanceType != o.m_characterDanceType || m_startMode != o.m_startMode ||
      m_wholeTextDance != o.m_wholeTextDance || m_wholeTextDanceType != o.m_wholeTextDanceType ||
      m_materialIndex != o.m_materialIndex || m_frontFaces != o.m_frontFaces || m_sideFaces != o.m_sideFaces ||
      m_backFaces != o.m_backFaces)
    return false;
  if (m_text != o.m_text || m_textNodeState.m_strFirst != o.m_textNodeState.m_strFirst ||
      m_textNodeState.m_strSecond != o.m_textNodeState.m_strSecond || m_textNodeState.m_nMode != o.m_textNodeState.m_nMode)
    return false;
  for (int i = 0; i < 4; ++i)
    if (m_textNodeState.m_Values[i] != o.m_textNodeState.m_Values[i]) return false;
  // Compared exactly, unlike the gaps and the scale below, so even a rounding difference counts as
  // a change.
  if (m_textNodeScale[0] != o.m_textNodeScale[0] || m_textNodeScale[1] != o.m_textNodeScale[1]) return false;
  if (m_textNodeLength != o.m_textNodeLength) return false;
  if (!Near(m_horizontalGap, o.m_horizontalGap) || !Near(m_verticalGap, o.m_verticalGap)) return false;
  for (int i = 0; i < 3; ++i)
    if (!Near(m_scale[i], o.m_scale[i])) return false;
  // GetHead must not be called on an empty list, hence the test; null then stands for no
  // transform.
  auto* otherTransform = other->m_appearance.m_TextureTransforms.IsEmpty()
                             ? nullptr
                             : static_cast<CTextureTransform*>(other->m_appearance.m_TextureTransforms.GetHead());
  auto* otherTexture = other->m_appearance.m_Textures.IsEmpty()
                           ? nullptr
                           : static_cast<CImageTexture*>(other->m_appearance.m_Textures.GetHead());
  return SameTransform(m_appearance.GetCurrentTextureTransform(), otherTransform) &&
         SameTexture(m_appearance.GetCurrentTexture(), otherTexture);
}
