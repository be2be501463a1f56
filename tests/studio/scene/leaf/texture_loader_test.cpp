// The texture loader and its image cache: the default image for names of no
// image type, one cache record for paths that differ in case and slash
// direction, textures switched off, unreadable files remembered as empty
// records, kept-size loads, world thumbnails and movie frames.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "studio/scene/rgb_image.h"
#include "studio/scene/texture_images.h"
#include "studio/shell/studio_app.h"
#include "studio/view/image_writers.h"

namespace {

CStudioApp& App() {
  static CStudioApp* app = new CStudioApp;
  return *app;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// A world-file header: mark, version, then (from version 79) the thumbnail
// size and pixels.
std::vector<std::uint8_t> WorldHeader(std::uint32_t version, int width, int height, size_t pixelBytes) {
  std::vector<std::uint8_t> out;
  Put32(out, 0x5A565731);
  Put32(out, version);
  Put32(out, std::uint32_t(width));
  Put32(out, std::uint32_t(height));
  for (size_t i = 0; i < pixelBytes; ++i) out.push_back(std::uint8_t(i * 7));
  return out;
}

class TextureLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zorv-texture-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    mkdir((m_dir + "/stf").c_str(), 0700);
    mkdir((m_dir + "/Tex").c_str(), 0700);
    App().m_installDir = (m_dir + "/").c_str();
    App().m_mediaMode = 0;
    // The installation's default image (4 x 2) and fallback thumbnail (8 x 4).
    std::vector<std::uint8_t> pixels(8 * 4 * 3, 200);
    ASSERT_TRUE(WriteJpegFile((m_dir + "/stf/defaultImage.jpg").c_str(), pixels.data(), 4, 2));
    ASSERT_TRUE(WriteBmp24((m_dir + "/stf/tvn_thumbnail.bmp").c_str(), pixels.data(), 8, 4));
    ASSERT_TRUE(WritePngFile((m_dir + "/Tex/Wood.png").c_str(), pixels.data(), 4, 4, 4 * 4 * 3));
  }
  void TearDown() override {
    ReleaseCachedImages(nullptr);
    App().m_mediaMode = 0;
    std::string command = "rm -rf '" + m_dir + "'";
    (void)std::system(command.c_str());
  }
  std::string Path(const std::string& name) const { return m_dir + "/" + name; }
  std::string m_dir;
};

TEST_F(TextureLoader, NameOfNoImageTypeLoadsTheDefaultImage) {
  RGBImageRec* slot = nullptr;
  EXPECT_TRUE(LoadTextureImage(Path("notes.txt").c_str(), slot, FALSE, FALSE));
  ASSERT_NE(slot, nullptr);
  ASSERT_NE(slot->m_pData, nullptr);
  EXPECT_EQ(slot->m_nSourceWidth, 4);
  EXPECT_EQ(slot->m_nSourceHeight, 2);
  EXPECT_EQ(slot->m_path.CompareNoCase((m_dir + "/stf/defaultImage.jpg").c_str()), 0);
  EXPECT_EQ(GetTextureImageCache().GetCount(), 1);
  EXPECT_FALSE(IsImageFileName("a.txt"));
  EXPECT_FALSE(IsImageFileName(".png"));
  EXPECT_TRUE(IsImageFileName("a.PNG"));
}

TEST_F(TextureLoader, CaseAndSlashVariantsShareOneRecordOpenedUnderItsRealName) {
  RGBImageRec* first = nullptr;
  RGBImageRec* second = nullptr;
  // The file exists only under its mixed-case name.
  ASSERT_TRUE(LoadTextureImage(Path("Tex/Wood.png").c_str(), first, FALSE, FALSE));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->m_pData, nullptr);
  std::string variant = m_dir + "\\tex\\./WOOD.PNG";
  EXPECT_TRUE(LoadTextureImage(variant.c_str(), second, FALSE, FALSE));
  EXPECT_EQ(second, first);
  EXPECT_EQ(GetTextureImageCache().GetCount(), 1);
  // A slot that holds the record already is answered at once.
  EXPECT_TRUE(LoadTextureImage(variant.c_str(), second, FALSE, FALSE));
  EXPECT_EQ(second, first);
}

TEST_F(TextureLoader, TexturesSwitchedOffOrShortPathsClearTheSlot) {
  RGBImageRec* slot = nullptr;
  ASSERT_TRUE(LoadTextureImage(Path("Tex/Wood.png").c_str(), slot, FALSE, FALSE));
  App().m_mediaMode = kMediaModeTexturesOff;
  EXPECT_FALSE(LoadTextureImage(Path("Tex/Wood.png").c_str(), slot, FALSE, FALSE));
  EXPECT_EQ(slot, nullptr);
  EXPECT_FALSE(LoadTextureImage(Path("Tex/Wood.png").c_str(), slot, TRUE, FALSE));
  EXPECT_EQ(slot, nullptr);
  App().m_mediaMode = 0;
  RGBImageRec* other = reinterpret_cast<RGBImageRec*>(GetTextureImageCache().GetHead());
  EXPECT_FALSE(LoadTextureImage("a.b", other, FALSE, FALSE));
  EXPECT_EQ(other, nullptr);
}

TEST_F(TextureLoader, UnreadableFileIsRememberedAsAnEmptyRecord) {
  const std::string missing = Path("Tex/missing.png");
  RGBImageRec* slot = nullptr;
  EXPECT_FALSE(LoadTextureImage(missing.c_str(), slot, FALSE, FALSE));
  EXPECT_EQ(slot, nullptr);
  ASSERT_EQ(GetTextureImageCache().GetCount(), 1);
  // Once the file appears, the cached empty record still answers: the disk is
  // not read again until the cache is released.
  std::vector<std::uint8_t> pixels(4 * 4 * 3, 9);
  ASSERT_TRUE(WritePngFile(missing.c_str(), pixels.data(), 4, 4, pixels.size()));
  EXPECT_TRUE(LoadTextureImage(missing.c_str(), slot, FALSE, FALSE));
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->m_pData, nullptr);
  EXPECT_EQ(slot->m_nComponents, 3);
  EXPECT_EQ(GetTextureImageCache().GetCount(), 1);
  // After the release the file is read.
  ReleaseCachedImages(nullptr);
  slot = nullptr;
  EXPECT_TRUE(LoadTextureImage(missing.c_str(), slot, FALSE, FALSE));
  ASSERT_NE(slot, nullptr);
  EXPECT_NE(slot->m_pData, nullptr);
}

TEST_F(TextureLoader, KeptSizeLoadsAreTheCallersAndNotCached) {
  RGBImageRec* slot = nullptr;
  ASSERT_TRUE(LoadTextureImage(Path("stf/tvn_thumbnail.bmp").c_str(), slot, TRUE, FALSE));
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->m_nWidth, 8);
  EXPECT_EQ(GetTextureImageCache().GetCount(), 0);
  delete slot;
  slot = nullptr;
  EXPECT_FALSE(LoadTextureImage(Path("stf/none.bmp").c_str(), slot, TRUE, FALSE));
  EXPECT_EQ(GetTextureImageCache().GetCount(), 0);
}

TEST_F(TextureLoader, WorldThumbnails) {
  struct Case {
    std::uint32_t version;
    int width, height;
    size_t pixelBytes;
    bool stored;  // else the fallback thumbnail
  } cases[] = {
      {79, 128, 128, 128 * 128 * 3, true},
      {0x00050000 | 120, 11, 499, 11 * 499 * 3, true},  // only the low 16 bits are the version
      {78, 128, 128, 128 * 128 * 3, false},
      {79, 10, 128, 10 * 128 * 3, false},
      {79, 500, 20, 500 * 20 * 3, false},
      {79, 128, 128, 1000, false},  // ends inside the pixels
  };
  for (const Case& c : cases) {
    const std::string world = Path("world.zvw");
    WriteBytes(world, WorldHeader(c.version, c.width, c.height, c.pixelBytes));
    RGBImageRec* image = LoadImageFile(world.c_str(), FALSE, FALSE);
    ASSERT_NE(image, nullptr) << c.version << " " << c.width;
    if (c.stored) {
      EXPECT_EQ(image->m_nWidth, c.width);
      EXPECT_EQ(image->m_nHeight, c.height);
      EXPECT_EQ(image->m_nSourceWidth, c.width);
      EXPECT_EQ(image->m_nComponents, 3);
      EXPECT_EQ(image->m_bThumbnail, 1);
      EXPECT_EQ(image->m_pData[1], 7);
    } else {
      EXPECT_EQ(image->m_bThumbnail, 0);
      EXPECT_EQ(image->m_nWidth, 8);  // the fallback, size kept
      EXPECT_EQ(image->m_nHeight, 4);
    }
    delete image;
  }
  RGBImageRec* none = LoadWorldThumbnail(Path("absent.tvx").c_str());
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->m_nWidth, 8);
  delete none;
}

TEST_F(TextureLoader, MoviesWithoutFramesGiveNoImage) {
  RGBImageRec* slot = nullptr;
  EXPECT_FALSE(LoadTextureImage(Path("clip.avi").c_str(), slot, FALSE, TRUE));
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(LoadMovieFrame(Path("clip.avi").c_str()), nullptr);
  EXPECT_EQ(LoadImageFile(Path("clip.xyz").c_str(), FALSE, FALSE), nullptr);
}

TEST_F(TextureLoader, RecordsReloadTheirPixels) {
  RGBImageRec record;
  record.m_path = Path("Tex/Wood.png").c_str();
  record.EnsurePixels(FALSE);
  ASSERT_NE(record.m_pData, nullptr);
  EXPECT_EQ(record.m_nWidth, 4);
  EXPECT_EQ(record.m_nComponents, 3);

  // A reload keeps the record only when the sizes still match.
  delete[] record.m_pData;
  record.m_pData = nullptr;
  record.ReloadPixels(FALSE);
  EXPECT_NE(record.m_pData, nullptr);
  delete[] record.m_pData;
  record.m_pData = nullptr;
  record.m_nWidth = 16;
  record.ReloadPixels(FALSE);
  EXPECT_EQ(record.m_pData, nullptr);
}

// The support files of the installation: the default image and the fallback
// thumbnail, read from the source tree's copy of the "stf" folder.
TEST(TextureSupportFiles, DefaultImageAndFallbackThumbnailLoad) {
  App().m_installDir = ZORV_SOURCE_DIR "/studio/res/";
  App().m_mediaMode = 0;
  RGBImageRec* slot = nullptr;
  ASSERT_TRUE(LoadTextureImage("readme.txt", slot, FALSE, FALSE));
  ASSERT_NE(slot, nullptr);
  EXPECT_NE(slot->m_pData, nullptr);
  EXPECT_EQ(slot->m_nWidth, 64);
  RGBImageRec* thumbnail = LoadWorldThumbnail("/nonexistent/world.zvw");
  ASSERT_NE(thumbnail, nullptr);
  EXPECT_EQ(thumbnail->m_nWidth, 128);
  EXPECT_EQ(thumbnail->m_nHeight, 128);
  delete thumbnail;
  ReleaseCachedImages(nullptr);
}

}  // namespace
