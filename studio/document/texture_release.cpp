// Releasing images of the shared texture-image cache: the open documents
// first drop their textures' pointers to the released records, so that no
// texture keeps a deleted image.
#include <vector>

#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/rgb_image.h"
#include "studio/scene/texture_images.h"
#include "studio/shell/studio_app.h"

namespace {

// This document and every other open studio document.
std::vector<CVrmlDoc*> OpenDocuments(CVrmlDoc* self, bool includeSelf) {
  std::vector<CVrmlDoc*> documents;
  if (includeSelf) documents.push_back(self);
  auto addTemplate = [&](CDocTemplate* tmpl) {
    for (POSITION pos = tmpl ? tmpl->GetFirstDocPosition() : nullptr; pos;) {
      auto* doc = DYNAMIC_DOWNCAST(CVrmlDoc, tmpl->GetNextDoc(pos));
      if (doc && doc != self) documents.push_back(doc);
    }
  };
  CStudioApp* app = CStudioApp::Get();
  if (app && app->GetFirstDocTemplatePosition()) {
    for (POSITION pos = app->GetFirstDocTemplatePosition(); pos;) addTemplate(app->GetNextDocTemplate(pos));
  } else {
    addTemplate(self->GetDocTemplate());
  }
  return documents;
}

// The textures of every shape of the document's scene.
template <typename Fn>
void ForEachShapeTexture(CVrmlDoc* doc, Fn fn) {
  if (!doc->m_pRootGroup) return;
  CObList shapes;
  CSceneWalker walker(doc, SceneWalkOp::CollectShapes, 0);
  walker.m_includeInternal = true;
  walker.m_list = &shapes;
  walker.Walk(nullptr);
  for (POSITION pos = shapes.GetHeadPosition(); pos;) {
    CAppearance* appearance = static_cast<CShape*>(shapes.GetNext(pos))->m_pAppearance;
    if (!appearance) continue;
    for (POSITION t = appearance->m_Textures.GetHeadPosition(); t;)
      fn(static_cast<CImageTexture*>(appearance->m_Textures.GetNext(t)));
  }
}

// Every Background of the document's scene.
template <typename Fn>
void ForEachBackground(CVrmlDoc* doc, Fn fn) {
  if (!doc->m_pRootGroup) return;
  CObList backgrounds;
  CSceneWalker walker(doc, SceneWalkOp::CollectNodesOfKind, 0);
  walker.m_includeInternal = true;
  walker.m_value = kNodeBackground;
  walker.m_list = &backgrounds;
  walker.Walk(nullptr);
  for (POSITION pos = backgrounds.GetHeadPosition(); pos;) fn(static_cast<CBackG*>(backgrounds.GetNext(pos)));
}

}  // namespace

void CVrmlDoc::ReleaseTextureImages(RGBImageRec* record) {
  for (CVrmlDoc* doc : OpenDocuments(this, true))
    ForEachShapeTexture(doc, [&](CImageTexture* texture) {
      if (texture->m_pImage && (!record || texture->m_pImage == record)) {
        // The texture loads its image again when it is next drawn.
        texture->m_pImage = nullptr;
        texture->m_bReloadImage = 1;
      }
    });
  for (CVrmlDoc* doc : OpenDocuments(this, true))
    ForEachBackground(doc, [&](CBackG* background) { background->ReleasePanoramaImage(record); });
  ReleaseCachedImages(record);
}

void CVrmlDoc::PurgeUnusedTextureImages() {
  if (m_pSavedRootGroup) return;
  CObList& cache = GetTextureImageCache();
  for (POSITION pos = cache.GetHeadPosition(); pos;) static_cast<RGBImageRec*>(cache.GetNext(pos))->m_bInUse = 0;
  for (CVrmlDoc* doc : OpenDocuments(this, false)) {
    if (!doc->m_pRootGroup) continue;
    CSceneWalker walker(doc, SceneWalkOp::MarkImagesForReload, 0);
    walker.m_includeInternal = true;
    walker.Walk(nullptr);
    // The panoramas of the other documents keep their images.
    ForEachBackground(doc, [](CBackG* background) {
      for (RGBImageRec* image : background->m_pPanoramaImages)
        if (image) image->m_bInUse = 1;
    });
  }
  // This document's own textures let go of the images about to be deleted.
  ForEachShapeTexture(this, [](CImageTexture* texture) {
    if (texture->m_pImage && !texture->m_pImage->m_bInUse) texture->m_pImage = nullptr;
  });
  ForEachBackground(this, [](CBackG* background) {
    for (RGBImageRec* image : background->m_pPanoramaImages)
      if (image && !image->m_bInUse) background->ReleasePanoramaImage(image);
  });
  std::vector<RGBImageRec*> unused;
  for (POSITION pos = cache.GetHeadPosition(); pos;) {
    auto* record = static_cast<RGBImageRec*>(cache.GetNext(pos));
    if (!record->m_bInUse) unused.push_back(record);
  }
  // Deleting a record queues its texture name for deletion.
  for (RGBImageRec* record : unused) ReleaseCachedImages(record);
}
