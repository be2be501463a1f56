// The world-file record of the appearance and leaf node classes, in its least
// form: until the world-file records of these classes exist, each stores its
// node-base record only. The world-file records replace these definitions.
#include "studio/scene/appearance.h"
#include "studio/scene/leaf_nodes.h"

void CTextureTransform::Serialize(CArchive& ar) { CNode__::Serialize(ar); }
void CImageTexture::Serialize(CArchive& ar) { CNode__::Serialize(ar); }
void CAppearance::Serialize(CArchive& ar) { CNode__::Serialize(ar); }
void CShape::Serialize(CArchive& ar) { CNode__::Serialize(ar); }
void CLight::Serialize(CArchive& ar) { CNode__::Serialize(ar); }
void CSound::Serialize(CArchive& ar) { CNode__::Serialize(ar); }
void CInLine::Serialize(CArchive& ar) { CNode__::Serialize(ar); }
void CMetadata::Serialize(CArchive& ar) { CNode__::Serialize(ar); }
void CFog::Serialize(CArchive& ar) { CNode__::Serialize(ar); }
void CNavInfo::Serialize(CArchive& ar) { CNode__::Serialize(ar); }
void CViewPoint::Serialize(CArchive& ar) { CNode__::Serialize(ar); }
void CBackG::Serialize(CArchive& ar) { CNode__::Serialize(ar); }
