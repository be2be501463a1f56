// Scene queries of the document: a Background's panorama images, and
// letting go of the USE links into a face set's embedded children before
// they are replaced.
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/rgb_image.h"
#include "studio/scene/studio_utils.h"
#include "studio/scene/texture_images.h"

void CBackG::ReleasePanoramaImage(RGBImageRec* image) {
  for (RGBImageRec*& slot : m_pPanoramaImages)
    if (!image || slot == image) slot = nullptr;
}

void CBackG::LoadPanoramaImages(CVrmlDoc* document, bool reload) {
  for (int face = 0; face < 6; ++face) {
    if (reload) m_pPanoramaImages[face] = nullptr;
    CString url = m_strFaceUrls[face];
    url.Trim();
    if (url.IsEmpty()) continue;
    // Without a document only an absolute URL can be found.
    if (!document && !IsAbsolutePath(url)) continue;
    RGBImageRec* image = nullptr;
    LoadTextureImage(CVrmlDoc::ResolveUrl(document, url), image, FALSE, FALSE);
    m_pPanoramaImages[face] = image && image->m_nWidth >= 1 ? image : nullptr;
  }
}

void CVrmlDoc::DetachFaceSetUses(CNode__* faceSet) {
  if (!faceSet) return;
  // The face set's own bound children stop being USEs of anything.
  for (POSITION pos = faceSet->GetEmbeddedChildren().GetHeadPosition(); pos;) {
    auto* child = static_cast<CNode__*>(faceSet->GetEmbeddedChildren().GetNext(pos));
    CGenericNode* generic = child ? child->AsGenericNode() : nullptr;
    if (generic && generic->GetBoundCount() && generic->GetBoundArray()) generic->m_pUseTarget = nullptr;
  }
  // Other geometry's embedded children that USE one of them lose the link.
  CSceneWalker walker(this, SceneWalkOp::DropGenericUses, 0);
  walker.m_arg = reinterpret_cast<std::intptr_t>(faceSet);
  walker.m_includeInternal = true;
  walker.Walk(nullptr);
}
