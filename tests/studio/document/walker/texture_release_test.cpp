// Releasing cached texture images: documents drop their pointers first, and
// the purge keeps exactly the images other open documents show.
#include <gtest/gtest.h>

#include <vector>

#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/gl_name_queue.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/rgb_image.h"
#include "studio/scene/texture_images.h"

namespace {

RGBImageRec* CachedImage() {
  auto* record = new RGBImageRec;
  GetTextureImageCache().AddTail(record);
  return record;
}

// A shape under the document's root whose first texture shows the image.
CImageTexture* AddTexturedShape(CVrmlDoc& doc, RGBImageRec* image) {
  if (!doc.m_pRootGroup) doc.m_pRootGroup = new CGroup;
  auto* shape = new CShape(new CBox, new CAppearance);
  doc.m_pRootGroup->AddChild(shape);
  auto* texture = static_cast<CImageTexture*>(shape->m_pAppearance->m_Textures.GetHead());
  texture->m_pImage = image;
  return texture;
}

TEST(TextureRelease, OneOrEveryImageLeavesTheCacheAndTheTextures) {
  ReleaseCachedImages(nullptr);
  CVrmlDoc doc;
  RGBImageRec* first = CachedImage();
  RGBImageRec* second = CachedImage();
  CImageTexture* a = AddTexturedShape(doc, first);
  CImageTexture* b = AddTexturedShape(doc, second);
  CImageTexture* sharing = AddTexturedShape(doc, first);
  doc.ReleaseTextureImages(first);
  EXPECT_EQ(a->m_pImage, nullptr);
  EXPECT_EQ(sharing->m_pImage, nullptr);
  EXPECT_EQ(b->m_pImage, second);
  EXPECT_EQ(GetTextureImageCache().GetCount(), 1);
  doc.ReleaseTextureImages(nullptr);
  EXPECT_EQ(b->m_pImage, nullptr);
  EXPECT_TRUE(GetTextureImageCache().IsEmpty());
}

TEST(TextureRelease, PurgeKeepsWhatOtherDocumentsShow) {
  ReleaseCachedImages(nullptr);
  CDocTemplate tmpl(0, RUNTIME_CLASS(CVrmlDoc), nullptr, nullptr);
  auto* closing = new CVrmlDoc;
  auto* other = new CVrmlDoc;
  tmpl.AddDocument(closing);
  tmpl.AddDocument(other);
  RGBImageRec* own = CachedImage();
  RGBImageRec* shared = CachedImage();
  CachedImage();  // shown by nobody
  CImageTexture* ownTexture = AddTexturedShape(*closing, own);
  CImageTexture* sharedHere = AddTexturedShape(*closing, shared);
  CImageTexture* sharedThere = AddTexturedShape(*other, shared);

  // Nothing happens while a temporary root is installed.
  closing->m_pSavedRootGroup = closing->m_pRootGroup;
  closing->PurgeUnusedTextureImages();
  EXPECT_EQ(GetTextureImageCache().GetCount(), 3);
  closing->m_pSavedRootGroup = nullptr;

  closing->PurgeUnusedTextureImages();
  ASSERT_EQ(GetTextureImageCache().GetCount(), 1);
  EXPECT_EQ(GetTextureImageCache().GetHead(), shared);
  EXPECT_EQ(ownTexture->m_pImage, nullptr);
  EXPECT_EQ(sharedHere->m_pImage, shared);
  EXPECT_EQ(sharedThere->m_pImage, shared);
  // The template closes both documents; the last one takes the last image.
}

}  // namespace

namespace {

// Closing documents one by one: an image shared by two stays until the last
// of them closes, then leaves the cache with its texture name queued; an
// image only the closing document shows goes at once.
TEST(TextureRelease, ClosingTheLastDocumentThatShowsAnImageDeletesIt) {
  ReleaseCachedImages(nullptr);
  TakePendingTextures();
  CDocTemplate tmpl(0, RUNTIME_CLASS(CVrmlDoc), nullptr, nullptr);
  auto* first = new CVrmlDoc;
  auto* second = new CVrmlDoc;
  tmpl.AddDocument(first);
  tmpl.AddDocument(second);
  RGBImageRec* shared = CachedImage();
  shared->m_nTextureName = 41;
  RGBImageRec* own = CachedImage();
  own->m_nTextureName = 42;
  AddTexturedShape(*first, shared);
  AddTexturedShape(*first, own);
  AddTexturedShape(*second, shared);

  first->OnCloseDocument();
  ASSERT_EQ(GetTextureImageCache().GetCount(), 1);
  EXPECT_EQ(GetTextureImageCache().GetHead(), shared);
  EXPECT_EQ(TakePendingTextures(), std::vector<int>{42});

  second->OnCloseDocument();
  EXPECT_TRUE(GetTextureImageCache().IsEmpty());
  EXPECT_EQ(TakePendingTextures(), std::vector<int>{41});
}

// Refresh Textures: every image leaves the cache, and every document's
// textures read their files again.
TEST(TextureRelease, RefreshTexturesReleasesEveryImageOfEveryDocument) {
  ReleaseCachedImages(nullptr);
  CDocTemplate tmpl(0, RUNTIME_CLASS(CVrmlDoc), nullptr, nullptr);
  auto* doc = new CVrmlDoc;
  auto* other = new CVrmlDoc;
  tmpl.AddDocument(doc);
  tmpl.AddDocument(other);
  CImageTexture* here = AddTexturedShape(*doc, CachedImage());
  CImageTexture* there = AddTexturedShape(*other, CachedImage());
  doc->OnRefreshTextures();
  EXPECT_TRUE(GetTextureImageCache().IsEmpty());
  EXPECT_EQ(here->m_pImage, nullptr);
  EXPECT_EQ(there->m_pImage, nullptr);
  doc->OnCloseDocument();
  other->OnCloseDocument();
}

}  // namespace
