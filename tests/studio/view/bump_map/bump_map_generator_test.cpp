// The bump-map generator over small test-made layer images: flat fields,
// size limits, height and normal-map modes, wrapping, rotation, overlap and
// random copies; and the image transform.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "studio/scene/rgb_image.h"
#include "studio/scene/texture_images.h"
#include "studio/view/bump_map.h"
#include "studio/view/image_writers.h"

namespace {

// The directory is shared by the tests of this file and is not emptied, so each test writes its
// pictures under names of its own. No test may write absent.png, because one of them needs that
// file to be missing.
std::filesystem::path TempDir() {
  const char* tmp = std::getenv("TEST_TMPDIR");
  auto dir = std::filesystem::path(tmp ? tmp : "/tmp") / "bump_map_generator";
  std::filesystem::create_directories(dir);
  return dir;
}

// A width x height PNG of one colour; returns its path.
std::string SolidPng(const char* name, int width, int height, BYTE r, BYTE g, BYTE b) {
  // Rows are packed without padding, three bytes a pixel. The width is widened before the
  // multiplication so that the product is formed in size_t.
  std::vector<BYTE> pixels(std::size_t(width) * height * 3);
  for (std::size_t i = 0; i < pixels.size(); i += 3) {
    pixels[i] = r;
    pixels[i + 1] = g;
    pixels[i + 2] = b;
  }
  const std::string path = (TempDir() / name).string();
  EXPECT_TRUE(WritePngFile(path.c_str(), pixels.data(), width, height, pixels.size()));
  return path;
}

// The encoded byte of a normal component.
int Encode(double n) { return int((n + 1) * 127.49 + 0.5); }

// The normal a normal-map pixel stands for, encoded as (red, green, blue).
std::array<int, 3> NormalOf(int r, int g, int b) {
  // Each byte is taken as an offset from the centre 127.5, and the result is scaled to unit
  // length, so the common factor 127.5 cancels out. For (220, 100, 200) the offsets are 92.5,
  // -27.5 and 72.5 with length about 120.70. The unit normal is then about (0.766, -0.228, 0.601),
  // which encodes as (225, 98, 204).
  double v[3] = {(r - 127.5) * 127.5, (g - 127.5) * 127.5, (b - 127.5) * 127.5};
  const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return {Encode(v[0] / l), Encode(v[1] / l), Encode(v[2] / l)};
}

// The output pixel at (x, y) as red, green, blue (the buffer is blue first).
std::array<int, 3> Rgb(const RGBImageRec& image, int x, int y) {
  // Rows follow each other without padding, so a pixel's offset is its row times the width plus
  // its column, times three bytes.
  const BYTE* p = image.m_pData + (std::size_t(y) * image.m_nWidth + x) * 3;
  return {p[2], p[1], p[0]};
}

// This is the encoded normal (0, 0, 1): a component of 0 gives int(127.99) = 127 and a component
// of 1 gives int(255.48) = 255.
const std::array<int, 3> kFlat = {127, 127, 255};

// Holds a record ready to build. The output name is set although Build writes no file, because a
// record without one gives no image.
struct Bump {
  CBumpMapData record;
  Bump(int width, int height) {
    record.m_nWidth = width;
    record.m_nHeight = height;
    record.m_strOutputFile = "out.jpg";
  }
  // The returned pointer refers to the layer inside the record, so a test can set more of its
  // fields before it calls Build.
  CBumpMapLayer* Layer(const std::string& file, int mode) {
    CBumpMapLayer* layer = record.AddLayer();
    layer->m_strBaseTexture = file.c_str();
    layer->m_nMode = mode;
    return layer;
  }
  // The caller takes over the image, which is null when the build is refused. The record is passed
  // by address and can be changed by the build, as the size limits show.
  std::unique_ptr<RGBImageRec> Build() { return std::unique_ptr<RGBImageRec>(BuildBumpMap(&record)); }
};

// Counts pixels, not bytes: a pixel that differs in several channels adds one. An 8 x 8 image
// without any pixel of the colour therefore gives 64.
int CountNot(const RGBImageRec& image, const std::array<int, 3>& colour) {
  int n = 0;
  for (int y = 0; y < image.m_nHeight; ++y)
    for (int x = 0; x < image.m_nWidth; ++x) n += Rgb(image, x, y) != colour;
  return n;
}

TEST(BumpMapGenerator, FlatFieldsSizesAndMissingOutput) {
  Bump none(16, 8);
  auto flat = none.Build();
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(flat->m_nComponents, 3);
  EXPECT_EQ(CountNot(*flat, kFlat), 0);

  // A width of 2 is raised to 4 and a height of 1000 is cut to 512. The limits are written back to
  // the record too, so the record and the image agree after a build.
  Bump odd(2, 1000);
  auto clamped = odd.Build();
  ASSERT_NE(clamped, nullptr);
  EXPECT_EQ(clamped->m_nWidth, 4);
  EXPECT_EQ(clamped->m_nHeight, 512);
  EXPECT_EQ(odd.record.m_nWidth, 4);
  EXPECT_EQ(odd.record.m_nHeight, 512);

  Bump unnamed(8, 8);
  unnamed.record.m_strOutputFile.Empty();
  EXPECT_EQ(unnamed.Build(), nullptr);

  // A layer that does not load contributes nothing.
  Bump missing(8, 8);
  missing.Layer((TempDir() / "absent.png").string(), 4);
  EXPECT_EQ(CountNot(*missing.Build(), kFlat), 0);
}

TEST(BumpMapGenerator, ConstantHeightLayersStayFlat) {
  // The three channels differ, so the modes may derive different heights from this picture. Each
  // of those heights is still the same at every pixel, so there is no slope for the gain of 5 to
  // enlarge.
  const std::string grey = SolidPng("grey.png", 8, 8, 90, 160, 30);
  for (int mode = 0; mode <= 3; ++mode) {
    Bump bump(8, 8);
    bump.Layer(grey, mode)->m_dGain = 5;
    EXPECT_EQ(CountNot(*bump.Build(), kFlat), 0) << "mode " << mode;
  }
}

TEST(BumpMapGenerator, ANormalMapLayerComesOutAsItselfWithXInRed) {
  const std::string tilted = SolidPng("tilted.png", 8, 8, 220, 100, 200);
  Bump bump(8, 8);
  bump.Layer(tilted, 4);
  auto image = bump.Build();
  ASSERT_NE(image, nullptr);
  // One expected value serves all 64 pixels, since the layer is one colour and covers the whole 8
  // x 8 map.
  const auto expected = NormalOf(220, 100, 200);
  EXPECT_EQ(CountNot(*image, expected), 0);
  EXPECT_GT(expected[0], expected[1]);  // x leans right, y down

  // Even a nearly neutral byte tilts: the centre is 127.5.
  Bump neutral(8, 8);
  // The bytes 128 lie 0.5 above the centre, which makes x and y about 0.004. They encode as 128
  // instead of the flat 127, so all 64 pixels count as different.
  neutral.Layer(SolidPng("neutral.png", 8, 8, 128, 128, 255), 4);
  EXPECT_EQ(CountNot(*neutral.Build(), kFlat), 64);

  // The JPEG holds x as red.
  const std::string jpeg = (TempDir() / "tilted_out.jpg").string();
  ASSERT_TRUE(WriteJpegFile(jpeg.c_str(), image->m_pData, 8, 8));
  std::unique_ptr<RGBImageRec> back(LoadImageFile(jpeg.c_str(), TRUE, FALSE));
  ASSERT_NE(back, nullptr);
  const BYTE* p = back->GetPixel(4, 4, TRUE);
  // JPEG is lossy, hence the tolerance of 4. It is still far below the gap of 21 between the
  // expected red 225 and blue 204, so swapped channels would fail.
  EXPECT_NEAR(p[0], expected[0], 4);
  EXPECT_NEAR(p[1], expected[1], 4);
  EXPECT_NEAR(p[2], expected[2], 4);
}

TEST(BumpMapGenerator, HorizontalWrapContinuesACopyAtTheLeftEdge) {
  const std::string small = SolidPng("small.png", 4, 8, 220, 100, 200);
  const auto stamped = NormalOf(220, 100, 200);
  for (const bool wrap : {true, false}) {
    Bump bump(8, 8);
    CBumpMapLayer* layer = bump.Layer(small, 4);
    // The layer is 4 pixels wide, so from offset 6 it covers columns 6 to 9. Columns 8 and 9 are
    // past the edge of the 8 pixel map: they land on 0 and 1 with wrapping and are lost without
    // it.
    layer->m_nOffsetX = 6;
    layer->m_bHorizontalWrap = wrap;
    auto image = bump.Build();
    for (int x = 0; x < 8; ++x) {
      const bool inCopy = x >= 6 || (wrap && x < 2);
      EXPECT_EQ(Rgb(*image, x, 3), inCopy ? stamped : kFlat) << "x " << x << (wrap ? " wrapped" : "");
    }
  }
}

TEST(BumpMapGenerator, ARotatedLayerLeavesItsCornersUnstamped) {
  const std::string square = SolidPng("square.png", 8, 8, 220, 100, 200);
  std::unique_ptr<RGBImageRec> source(LoadImageFile(square.c_str(), TRUE, FALSE));
  // TransformImage takes its angle in radians, so the 45 degrees are converted here. The layer's
  // own m_dRotation below is given in degrees.
  std::unique_ptr<RGBImageRec> turned(TransformImage(source.get(), 1, 1, 45 * 0.017453292519944003));
  ASSERT_NE(turned, nullptr);
  // The turned square does not reach the corners of its bounding box. Those pixels hold the key
  // colour, which marks them as not belonging to the layer.
  const BYTE* corner = turned->GetPixel(0, 0, FALSE);
  EXPECT_EQ(corner[0], kBumpKeyRed);
  EXPECT_EQ(corner[1], kBumpKeyGreen);
  EXPECT_EQ(corner[2], kBumpKeyBlue);

  // The map is larger than the turned square, whose box has a side of at least 8 * sqrt(2), about
  // 11.3, so nothing is cut off at the edges.
  Bump bump(32, 32);
  bump.Layer(square, 4)->m_dRotation = 45;
  auto image = bump.Build();
  EXPECT_EQ(Rgb(*image, 0, 0), kFlat);
  // The layer has no offset, so the centre of the turned image is at the same coordinates in the
  // map. The expected normal is the unrotated one: rotation moves the pixels but does not turn the
  // normals they hold.
  EXPECT_EQ(Rgb(*image, turned->m_nWidth / 2, turned->m_nHeight / 2), NormalOf(220, 100, 200));
  // About the rotated square's area (64 pixels), not its bounding box.
  const int stampedCount = CountNot(*image, kFlat);
  // A stamped bounding box of about 11.3 x 11.3 would give some 128 pixels and break the upper
  // limit. The range leaves room for rounding along the slanted edges.
  EXPECT_GT(stampedCount, 40);
  EXPECT_LT(stampedCount, 90);
}

TEST(BumpMapGenerator, RandomCopiesDropOverlapsAndDifferPerBuild) {
  const std::string small = SolidPng("copy.png", 4, 4, 220, 100, 200);
  const auto once = NormalOf(220, 100, 200);
  for (const bool overlap : {false, true}) {
    // Two copies pinned to the same place by equal offset limits.
    Bump bump(8, 8);
    CBumpMapLayer* layer = bump.Layer(small, 4);
    layer->m_bRandomGeneration = 1;
    layer->m_nCopies = 2;
    layer->m_bAllowOverlap = overlap;
    layer->m_bHorizontalLimits = layer->m_bVerticalLimits = 1;
    layer->m_nHorizontalMin = layer->m_nHorizontalMax = 2;
    layer->m_nVerticalMin = layer->m_nVerticalMax = 2;
    auto image = bump.Build();
    // Both copies cover columns and rows 2 to 5, so 4 x 4 = 16 pixels change whether or not the
    // second one is kept. Only the colour checked next tells the two cases apart.
    EXPECT_EQ(CountNot(*image, kFlat), 16);
    // Without overlap the second copy is dropped; with it, it turns the
    // normals a second time.
    EXPECT_EQ(Rgb(*image, 3, 3) == once, !overlap);
  }

  Bump scattered(64, 64);
  CBumpMapLayer* layer = scattered.Layer(small, 4);
  layer->m_bRandomGeneration = layer->m_bHorizontalWrap = layer->m_bVerticalWrap = 1;
  layer->m_bRandomRotation = 1;
  layer->m_nCopies = 5;
  // Both builds use the same unchanged settings, so a difference can only come from the random
  // placement and rotation. A generator restarted with the same seed for each build would make the
  // two images equal.
  auto first = scattered.Build(), second = scattered.Build();
  EXPECT_NE(std::memcmp(first->m_pData, second->m_pData, 64 * 64 * 3), 0);
}

TEST(BumpMapGenerator, TransformImageRefusesIdentityAndOversizedResults) {
  const std::string square = SolidPng("eight.png", 8, 8, 10, 20, 30);
  std::unique_ptr<RGBImageRec> source(LoadImageFile(square.c_str(), TRUE, FALSE));
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(TransformImage(source.get(), 1, 1, 0), nullptr);
  // Deviations of 0.00009 from scale 1 and angle 0 still count as no transform. Null then does not
  // mean a failure: the source can be used as it is.
  EXPECT_EQ(TransformImage(source.get(), 1.00009, 0.99991, -0.00009), nullptr);
  EXPECT_EQ(TransformImage(source.get(), 200, 1, 0), nullptr);  // 1600 wide
  // Both end columns belong to the result, so -1 to 18 makes 20 pixels, more than the plain 2 * 8
  // = 16. The margin around the scaled picture holds the key colour, which the checks at (0, 0)
  // below rely on.
  std::unique_ptr<RGBImageRec> doubled(TransformImage(source.get(), 2, 2, 0));
  ASSERT_NE(doubled, nullptr);
  // Corners 0 .. 16: from trunc(-1) to trunc(18).
  EXPECT_EQ(doubled->m_nWidth, 20);
  EXPECT_EQ(doubled->m_nHeight, 20);
  // The pixels of this loaded image are red first, unlike those of a built bump map, so index 0 is
  // the red 10 and index 2 the blue 30.
  const BYTE* inside = doubled->GetPixel(9, 9, FALSE);
  EXPECT_EQ(inside[0], 10);
  EXPECT_EQ(inside[2], 30);

  bool outside = false;
  // Mode 0 takes the length of the colour vector over 255, here sqrt(1400) / 255, about 0.147.
  // Mode 1 takes red and mode 2 green.
  EXPECT_NEAR(GetLayerHeight(3, 3, source.get(), 0, outside), std::sqrt(100.0 + 400 + 900) / 255, 1e-12);
  // Coordinates beyond the image still give a height and leave the flag alone. The flag reports a
  // pixel of the key colour, not a position off the edge.
  EXPECT_NEAR(GetLayerHeight(-5, 99, source.get(), 2, outside), 20 / 255.0, 1e-12);
  EXPECT_FALSE(outside);
  EXPECT_EQ(GetLayerHeight(0, 0, doubled.get(), 1, outside), kBumpKeyRed / 255.0);
  EXPECT_TRUE(outside);
  // The flag is still set from the previous call, and the height is then 0 although the pixel's
  // red is 10. A caller that wants an independent reading must clear the flag first.
  EXPECT_EQ(GetLayerHeight(9, 9, doubled.get(), 1, outside), 0.0);
}

TEST(BumpMapGenerator, TheDialogsOkForcesJpegAndWritesThePreview) {
  const std::string dir = TempDir().string();
  struct Case {
    const char* name;
    const char* written;
  };
  for (const Case& c : {Case{"plain", "plain.jpg"}, Case{"x.png", "x.jpg"}, Case{"y.jpg", "y.jpg"}}) {
    CBumpMapData record;
    record.m_nWidth = record.m_nHeight = 8;
    // A name without an extension gets .jpg appended, another extension is replaced and .jpg
    // stays. The record takes the changed name, so it matches the file on disk.
    record.m_strOutputFile = (dir + "/" + c.name).c_str();
    EXPECT_TRUE(WriteBumpMapOutput(&record, nullptr, nullptr)) << c.name;
    EXPECT_EQ(std::string(record.m_strOutputFile.GetString()), dir + "/" + c.written);
    EXPECT_TRUE(std::filesystem::exists(dir + "/" + c.written));
  }
  // The previewed image is written as it is, not built again.
  CBumpMapData record;
  record.m_strOutputFile = (dir + "/previewed.jpg").c_str();
  RGBImageRec preview;
  preview.m_nWidth = preview.m_nHeight = 8;
  preview.m_pData = new BYTE[8 * 8 * 3];
  for (int i = 0; i < 64; ++i) {
    preview.m_pData[i * 3] = 20;       // blue
    preview.m_pData[i * 3 + 1] = 40;   // green
    preview.m_pData[i * 3 + 2] = 230;  // red
  }
  ASSERT_TRUE(WriteBumpMapOutput(&record, &preview, nullptr));
  std::unique_ptr<RGBImageRec> back(LoadImageFile(record.m_strOutputFile, TRUE, FALSE));
  ASSERT_NE(back, nullptr);
  // This record has no layers, so a fresh build would give the flat red of 127. A value near 230
  // can only come from the preview.
  EXPECT_NEAR(back->GetPixel(3, 3, TRUE)[0], 230, 4);
  // A build that fails clears the output file and writes nothing.
  CBumpMapData unnamed;
  // Any non-null value would do here. It shows that the call really sets the pointer to null on
  // failure, and it must not be dereferenced.
  RGBImageRec* built = reinterpret_cast<RGBImageRec*>(&unnamed);
  EXPECT_FALSE(WriteBumpMapOutput(&unnamed, nullptr, &built));
  EXPECT_EQ(built, nullptr);
  EXPECT_TRUE(unnamed.m_strOutputFile.IsEmpty());
}

}  // namespace
