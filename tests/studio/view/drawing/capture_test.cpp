// Thumbnails drawn through a document's view in capture mode: the camera of
// the first Viewpoint or the root's box from +z, read back bottom row first
// in blue, green, red.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/mfc/msgbox.h"
#include "platform/ui/test_responder.h"
#include "studio/scene/appearance.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/view/capture_dialogs.h"
#include "studio/view/image_readers.h"
#include "studio/view/scene_capture.h"
#include "view_fixture.h"

namespace {

class CaptureTest : public ViewTest {
 protected:
  // Builds a cube of edge side around (x, y, z). The twelve numbers of place are three unit axes
  // followed by the origin, so the position sits in elements 9 to 11. The new group is not kept
  // here: it is reached through Ground(), its parent.
  void AddRedBox(double x, double y, double z, double side) {
    const double red[3] = {1, 0, 0};
    const double clear = 0;
    CMaterial* material = doc_.AddPaletteMaterial(1, 0, 0, "red", FALSE);
    material->SetFields(nullptr, red, nullptr, nullptr, nullptr, &clear, nullptr, nullptr);
    auto* appearance = new CAppearance();
    appearance->m_pMaterial = material;
    auto* shape = new CShape(new CBox(side, side, side, nullptr), appearance);
    const double place[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z};
    new CGroup(place, Ground(), shape);
  }
  // The black background lets the colour thresholds tell boxes from empty picture. Orthographic
  // mode is set on purpose, so that a test can see whether the capture leaves the view's own
  // projection as it was. The render calls take just the document, so a test may drop the returned
  // pointer but still needs the view to exist.
  CVrmlView* DarkView(int w, int h) {
    CVrmlView* view = MakeView(w, h);
    view->m_backgroundColour[0] = view->m_backgroundColour[1] = view->m_backgroundColour[2] = 0;
    view->m_bOrthographic = 1;
    return view;
  }
  // Pixel (x, y) counted from the bottom-left corner.
  static bool RedAt(const BYTE* bgr, int width, int x, int y) {
    // Rows follow each other without padding, three bytes a pixel: (64, 64) in a picture 128 wide
    // starts at (64 * 128 + 64) * 3 = 24768. Red is the third byte, hence p[2].
    const BYTE* p = bgr + (static_cast<std::size_t>(y) * width + x) * 3;
    return p[2] > 100 && p[1] < 40 && p[0] < 40;
  }
};

}  // namespace

TEST_F(CaptureTest, ThumbnailWithoutViewpointFramesTheSceneFromPlusZ) {
  AddRedBox(0, 0, 0, 1);
  CVrmlView* view = DarkView(200, 160);
  // The caller owns the returned array and frees it with delete[], which the array form of
  // unique_ptr does.
  std::unique_ptr<BYTE[]> thumb(RenderDocumentThumbnail(&doc_, 128, 128));
  ASSERT_TRUE(thumb);
  // The box is in the middle, the corners show the background.
  EXPECT_TRUE(RedAt(thumb.get(), 128, 64, 64));
  EXPECT_FALSE(RedAt(thumb.get(), 128, 2, 2));
  EXPECT_FALSE(RedAt(thumb.get(), 128, 125, 125));
  // The view's own settings and drawing come back.
  EXPECT_EQ(view->m_bOrthographic, 1);
  // No capture may stay attached to the document once the call has returned.
  EXPECT_EQ(GetActiveCapture(&doc_), nullptr);
}

TEST_F(CaptureTest, ThumbnailTakesThePlaceAndFieldOfViewOfTheFirstViewpoint) {
  // From (0, 0, 10) looking along -z with 45 degrees the half width at the
  // box is 10 tan 22.5 = 4.14: a box at x = 3 shows at about 64 + 46 = 110.
  AddRedBox(3, 0, 0, 0.6);
  auto* viewpoint = new CViewPoint();
  // 0.785398 is 45 degrees in radians. The camera's place comes from the matrix of the group that
  // carries the Viewpoint, so the Viewpoint itself is given nothing but its angle.
  viewpoint->m_dFieldOfView = 0.785398;
  const double place[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 10};
  new CGroup(place, Ground(), viewpoint);
  DarkView(128, 128);
  std::unique_ptr<BYTE[]> thumb(RenderDocumentThumbnail(&doc_, 128, 128));
  ASSERT_TRUE(thumb);
  // Column 110 is where the Viewpoint's camera puts the box. The middle would be red if the
  // scene's box had been framed instead, and column 18, which is 64 - 46, if the picture were
  // mirrored.
  EXPECT_TRUE(RedAt(thumb.get(), 128, 110, 64));
  EXPECT_FALSE(RedAt(thumb.get(), 128, 64, 64));
  EXPECT_FALSE(RedAt(thumb.get(), 128, 18, 64));
}

TEST_F(CaptureTest, NoViewLargeEnoughOrZeroSizeGivesNoThumbnail) {
  AddRedBox(0, 0, 0, 1);
  DarkView(100, 100);
  // The 100 x 100 view cannot hold a picture of 128 x 128, so the result is null. The next call
  // would fit the view and is refused for its zero width alone. Neither refusal may leave a
  // capture behind.
  EXPECT_EQ(RenderDocumentThumbnail(&doc_, 128, 128), nullptr);
  EXPECT_EQ(RenderDocumentThumbnail(&doc_, 0, 64), nullptr);
  EXPECT_EQ(GetActiveCapture(&doc_), nullptr);
}

TEST(EnvironmentMapValues, SizeAndDivisionsAreClamped) {
  struct Case {
    // The rows show a size rounded down to a multiple of 4 (1023 gives 1020) and held between 16
    // and 1024, and divisions held between 2 and 64. Values already within the rules, such as 256
    // and 2, pass unchanged.
    int size, divisions, sizeOut, divisionsOut;
  } cases[] = {{1000, 16, 1000, 16}, {1023, 1, 1020, 2}, {10, 100, 16, 64}, {5000, 64, 1024, 64}, {256, 2, 256, 2}};
  for (const Case& c : cases) {
    int size = c.size, divisions = c.divisions;
    ClampEnvironmentMapValues(&size, &divisions);
    EXPECT_EQ(size, c.sizeOut) << c.size;
    EXPECT_EQ(divisions, c.divisionsOut) << c.divisions;
  }
}

TEST_F(CaptureTest, CubeMapFacesFollowTheWorldAxesFromTheNodesOrigin) {
  // A red box ahead (-z) and a green one to the right (+x) of the origin;
  // the node sits at the origin inside a Transform turned about y.
  AddRedBox(0, 0, -6, 2);
  const double green[3] = {0, 1, 0};
  const double clear = 0;
  CMaterial* material = doc_.AddPaletteMaterial(0, 1, 0, "green", FALSE);
  material->SetFields(nullptr, green, nullptr, nullptr, nullptr, &clear, nullptr, nullptr);
  auto* look = new CAppearance();
  look->m_pMaterial = material;
  const double right[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 6, 0, 0};
  new CGroup(right, Ground(), new CShape(new CBox(2, 2, 2, nullptr), look));
  // Turned 90 degrees about y.
  const double turned[12] = {0, 0, -1, 0, 1, 0, 1, 0, 0, 0, 0, 0};
  auto* node = new CShape(new CSphere(0.5, nullptr), nullptr);
  new CGroup(turned, Ground(), node);
  // The node starts hidden, so the check after the call can tell a restored flag from one that was
  // simply cleared. The second run below covers the visible case.
  node->SetHidden(1);
  DarkView(64, 64);

  const CString folder = CString(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  CString names[6];
  // The path serves as a pattern: each face's name goes in before the extension, and names returns
  // the six paths in the order of faceNames.
  ASSERT_EQ(GenerateCubeMapImages(&doc_, node, 32, folder + "/Ball_cubemap.jpg", names), 1);
  EXPECT_EQ(node->m_nFlags & kNodeFlagHidden, kNodeFlagHidden);
  const char* faceNames[6] = {"front", "back", "right", "left", "top", "bottom"};
  // Centre colour of each face: red ahead, green to the right, dark elsewhere.
  const char expected[6] = {'r', '-', 'g', '-', '-', '-'};
  for (int face = 0; face < 6; ++face) {
    SCOPED_TRACE(faceNames[face]);
    EXPECT_EQ(names[face], folder + "/Ball_cubemap_" + faceNames[face] + ".jpg");
    int tw, th, iw, ih;
    std::unique_ptr<BYTE[]> rgb(ReadJpegTexture(names[face], tw, th, iw, ih, TRUE));
    ASSERT_TRUE(rgb);
    ASSERT_EQ(iw, 32);
    // The pixel in the middle of the 32 x 32 face. Unlike the thumbnails, these bytes run red,
    // green, blue, and the looser limit of 60 leaves room for what JPEG coding changes.
    const BYTE* c = rgb.get() + (16 * 32 + 16) * 3;
    const bool red = c[0] > 100 && c[1] < 60 && c[2] < 60;
    const bool greenish = c[1] > 100 && c[0] < 60 && c[2] < 60;
    EXPECT_EQ(red, expected[face] == 'r');
    EXPECT_EQ(greenish, expected[face] == 'g');
  }
  // A visible node is visible again afterwards.
  node->SetHidden(0);
  ASSERT_EQ(GenerateCubeMapImages(&doc_, node, 32, folder + "/Ball_cubemap.jpg", names), 1);
  EXPECT_EQ(node->m_nFlags & kNodeFlagHidden, 0u);
}

TEST_F(CaptureTest, SphereMapShowsMinusZInTheMiddleAndPlusZAtTheRim) {
  const double red[3] = {1, 0, 0}, green[3] = {0, 1, 0};
  const double clear = 0;
  // Puts a cube of the given colour and edge on the z axis, with its centre at z.
  auto boxAt = [&](const double* colour, const char* name, double z, double side) {
    CMaterial* material = doc_.AddPaletteMaterial(colour[0], colour[1], colour[2], name, FALSE);
    material->SetFields(nullptr, colour, nullptr, nullptr, nullptr, &clear, nullptr, nullptr);
    auto* look = new CAppearance();
    look->m_pMaterial = material;
    const double place[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, z};
    new CGroup(place, Ground(), new CShape(new CBox(side, side, side, nullptr), look));
  };
  // Ahead (-z) a box seen within about 27 degrees, behind (+z) a large one
  // seen within about 70 degrees of +z.
  boxAt(red, "ahead", -3, 2);
  boxAt(green, "behind", 4, 6);
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  auto* node = new CShape(new CSphere(0.2, nullptr), nullptr);
  new CGroup(identity, Ground(), node);
  DarkView(64, 64);
  const CString folder = CString(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  CString names[1];
  // A single image is written under the path as given, with no name inserted, so names needs one
  // element.
  ASSERT_EQ(GenerateSphereMapImage(&doc_, node, 64, 4, folder + "/Ball_spheremap.jpg", names), 1);
  EXPECT_EQ(names[0], folder + "/Ball_spheremap.jpg");
  EXPECT_EQ(node->m_nFlags & kNodeFlagHidden, 0u);
  EXPECT_EQ(GetActiveCapture(&doc_), nullptr);
  int tw, th, iw, ih;
  std::unique_ptr<BYTE[]> rgb(ReadJpegTexture(names[0], tw, th, iw, ih, TRUE));
  ASSERT_TRUE(rgb);
  ASSERT_EQ(iw, 64);
  ASSERT_EQ(ih, 64);
  auto at = [&](int x, int y) { return rgb.get() + (static_cast<std::size_t>(y) * 64 + x) * 3; };
  const BYTE* centre = at(32, 32);
  EXPECT_GT(centre[0], 100);
  EXPECT_LT(centre[1], 80);
  // Four points about 0.89 of the radius from the middle. With the usual sphere mapping, a point
  // at fraction r shows the direction 2 asin r away from the middle's, here about 126 degrees from
  // -z or 54 from +z, well inside the green box.
  for (const auto& p : {std::pair{3, 32}, std::pair{60, 32}, std::pair{32, 3}, std::pair{32, 60}}) {
    const BYTE* rim = at(p.first, p.second);
    EXPECT_GT(rim[1], 100) << p.first << "," << p.second;
    EXPECT_LT(rim[0], 80) << p.first << "," << p.second;
  }
  // Between the two: the dark background.
  const BYTE* between = at(32 + 14, 32);
  EXPECT_LT(between[0] + between[1], 120);
}

TEST(SphereMapDirections, FaceDirectionsAreBilinearAndUnit) {
  const double c0[3] = {-1, -1, -1}, c1[3] = {1, -1, -1}, c2[3] = {-1, 1, -1}, c3[3] = {1, 1, -1};
  double out[3];
  // The weights 0.5 and 0.5 average the four corners to (0, 0, -1). At (0, 0) the result is c0
  // scaled to length 1, and at (0.25, 0.75) the blend (-0.5, 0.5, -1) has length 1.22 before
  // scaling.
  InterpolateFaceDirection(c0, c1, c2, c3, 0.5, 0.5, out);
  EXPECT_NEAR(out[0], 0, 1e-12);
  EXPECT_NEAR(out[1], 0, 1e-12);
  EXPECT_NEAR(out[2], -1, 1e-12);
  InterpolateFaceDirection(c0, c1, c2, c3, 0, 0, out);
  EXPECT_NEAR(out[0], -1 / std::sqrt(3.0), 1e-12);
  InterpolateFaceDirection(c0, c1, c2, c3, 0.25, 0.75, out);
  EXPECT_NEAR(out[0] * out[0] + out[1] * out[1] + out[2] * out[2], 1, 1e-12);
}

TEST(BakeValues, SizesAndIntensityAreClamped) {
  struct Case {
    int width, height;
    double intensity;
    int widthOut, heightOut;
    double intensityOut;
  } cases[] = {{300, 301, 0.5, 300, 304, 0.5}, {2000, 5, 1.5, 1024, 8, 1.0}, {8, 1024, -0.2, 8, 1024, 0}};
  for (const Case& c : cases) {
    int w = c.width, h = c.height;
    double i = c.intensity;
    ClampBakeValues(&w, &h, &i);
    EXPECT_EQ(w, c.widthOut) << c.width;
    EXPECT_EQ(h, c.heightOut) << c.height;
    EXPECT_DOUBLE_EQ(i, c.intensityOut) << c.intensity;
  }
}

TEST_F(CaptureTest, BakingLightsWritesTheLitFaceSetAndNormalisesItsTextureCoordinates) {
  const CString folder = CString(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  const CString world = folder + "/bake_quad_test.wrl";
  {
    std::FILE* f = std::fopen(world, "w");
    ASSERT_TRUE(f);
    std::fputs(
        "#VRML V2.0 utf8\n"
        "DirectionalLight { direction 0 0 -1 }\n"
        "DEF Quad Shape {\n"
        "  appearance Appearance { material Material { diffuseColor 1 0 0 }\n"
        "    texture ImageTexture { url \"not_there.jpg\" } textureTransform TextureTransform { scale 2 2 } }\n"
        "  geometry IndexedFaceSet { coord Coordinate { point [ -1 -1 0, 1 -1 0, 1 1 0, -1 1 0 ] }\n"
        "    coordIndex [ 0 1 2 3 -1 ]\n"
        "    texCoord TextureCoordinate { point [ 0.25 0.25, 0.75 0.25, 0.75 0.75, 0.25 0.75 ] }\n"
        "    texCoordIndex [ 0 1 2 3 -1 ] }\n"
        "}\n",
        f);
    std::fclose(f);
  }
  ASSERT_TRUE(doc_.ImportWeb3DFile(world, nullptr, nullptr, 4, nullptr));
  CNode__* shape = doc_.FindNodeByDefName("Quad", nullptr, nullptr, false);
  ASSERT_TRUE(shape && shape->m_nNodeKind == kNodeShape);
  auto* faces = static_cast<CFaces*>(static_cast<CShape*>(shape)->m_pGeometry);
  const CString path = folder + "/Quad_Bake.jpg";
  // Removes the image of an earlier run, which could otherwise satisfy the reading at the end.
  std::remove(path);

  // A view of exactly the image size is refused, and nothing changes.
  CVrmlView* view = DarkView(64, 64);
  {
    // Answers the message box in place of a user and keeps its text for the checks.
    CTestResponder responder;
    responder.AnswerMessageBox(IDOK);
    EXPECT_EQ(doc_.BakeShapeLights(shape, 64, 64, 0.5, path), 0);
    ASSERT_EQ(responder.MessageBoxes().size(), 1u);
    EXPECT_EQ(responder.MessageBoxes()[0].text,
              CString("You must have a Graphics Window that is as large as the target image size"));
  }
  EXPECT_DOUBLE_EQ(faces->m_texCoords[0], 0.25);

  // One pixel more each way is taken.
  view->OnSize(0, 65, 65);
  ASSERT_EQ(doc_.BakeShapeLights(shape, 64, 64, 0.5, path), 1);
  EXPECT_EQ(GetActiveCapture(&doc_), nullptr);
  // Bounds of the texture coordinates in both directions, started far outside so that the first
  // point replaces them. The quad's 0.25 to 0.75 has to be stretched to 0 to 1.
  double low[2] = {1e9, 1e9}, high[2] = {-1e9, -1e9};
  for (int i = 0; i < faces->m_texCoordCount; ++i)
    for (int c = 0; c < 2; ++c) {
      low[c] = std::min(low[c], faces->m_texCoords[2 * i + c]);
      high[c] = std::max(high[c], faces->m_texCoords[2 * i + c]);
    }
  EXPECT_DOUBLE_EQ(low[0], 0);
  EXPECT_DOUBLE_EQ(high[0], 1);
  EXPECT_DOUBLE_EQ(low[1], 0);
  EXPECT_DOUBLE_EQ(high[1], 1);
  // The old scale of 2 must be gone: with coordinates from 0 to 1 it would repeat the baked image
  // twice each way.
  CTextureTransform* transform = shape->GetShapeTextureTransform();
  ASSERT_TRUE(transform);
  EXPECT_DOUBLE_EQ(transform->m_Scale[0], 1);
  EXPECT_DOUBLE_EQ(transform->m_Scale[1], 1);
  // The texture had no loaded image: its file stays.
  CImageTexture* texture = static_cast<CShape*>(shape)->m_pAppearance->GetCurrentTexture();
  ASSERT_TRUE(texture);
  EXPECT_TRUE(std::as_const(texture->m_strUrls)[0].Find("not_there.jpg") >= 0);

  // The image shows the lit red square over the whole texture space.
  int tw, th, iw, ih;
  std::unique_ptr<BYTE[]> rgb(ReadJpegTexture(path, tw, th, iw, ih, TRUE));
  ASSERT_TRUE(rgb);
  ASSERT_EQ(iw, 64);
  ASSERT_EQ(ih, 64);
  for (const auto& p : {std::pair{32, 32}, std::pair{8, 8}, std::pair{56, 8}, std::pair{8, 56}, std::pair{56, 56}}) {
    const BYTE* c = rgb.get() + (static_cast<std::size_t>(p.second) * 64 + p.first) * 3;
    EXPECT_GT(c[0], 100) << p.first << "," << p.second;
    EXPECT_LT(c[1], 60) << p.first << "," << p.second;
    EXPECT_LT(c[2], 60) << p.first << "," << p.second;
  }
}
