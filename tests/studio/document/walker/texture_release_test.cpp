// Releasing cached texture images: documents drop their pointers first, and
// the purge keeps exactly the images other open documents show.
#include <gtest/gtest.h>

#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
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
