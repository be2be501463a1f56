// Re-projection of a rendering into texture space one triangle at a time:
// the triangle lands where its texture coordinates lie and shows the part
// of the rendering where it lay on screen; earlier triangles stay.
#include <vector>

#include "studio/view/render_capture.h"
#include "view_fixture.h"

namespace {

class ReprojectTest : public ViewTest {};

TEST_F(ReprojectTest, TrianglesLandAtTheirTextureCoordinatesAndEarlierOnesStay) {
  constexpr int kSize = 8;
  CVrmlView* view = MakeView(kSize, kSize);
  // The "rendering": the left half red, the right half blue.
  std::vector<BYTE> rendering(kSize * kSize * 3, 0), second(kSize * kSize * 3, 0xAB);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) rendering[(y * kSize + x) * 3 + (x < kSize / 2 ? 0 : 2)] = 255;
  std::vector<float> sums(kSize * kSize * 3, 0.0f);
  CRenderCapture capture;
  capture.m_pImage = rendering.data();
  capture.m_pSecondImage = second.data();
  capture.m_pAccumulation = sums.data();
  capture.m_nTextureWidth = capture.m_nTextureHeight = kSize;
  capture.m_nViewportWidth = capture.m_nViewportHeight = kSize;
  // A triangle over the whole screen, drawn into the texture's lower left
  // quarter: that quarter shows the whole rendering, shrunk.
  const float screen[9] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
  const float lowerLeft[6] = {0, 0, 1, 0, 0, 1};
  std::copy(screen, screen + 9, capture.m_trianglePositions);
  std::copy(lowerLeft, lowerLeft + 6, capture.m_triangleTexCoords);
  EXPECT_EQ(view->ProjectTriangleToTexture(&capture, FALSE), 1);
  auto sum = [&](int x, int y, int c) { return sums[(y * kSize + x) * 3 + c]; };
  EXPECT_GT(sum(0, 0, 0), 0.9f);  // red from the rendering's left
  EXPECT_GT(sum(3, 0, 2), 0.9f);  // blue from its right
  EXPECT_LT(sum(6, 6, 0) + sum(6, 6, 2), 0.1f);
  EXPECT_EQ(second[0], 0xAB);  // no conversion asked for
  // The same screen triangle into the upper right quarter: the lower left
  // one stays, and the converted bytes come in RGB order.
  const float upperRight[6] = {0.5f, 0.5f, 1.5f, 0.5f, 0.5f, 1.5f};
  std::copy(upperRight, upperRight + 6, capture.m_triangleTexCoords);
  EXPECT_EQ(view->ProjectTriangleToTexture(&capture, TRUE), 1);
  EXPECT_GT(sum(0, 0, 0), 0.9f);
  EXPECT_GT(sum(4, 4, 0), 0.9f);
  EXPECT_GT(sum(7, 4, 2), 0.9f);
  const BYTE* corner = &second[(4 * kSize + 4) * 3];
  EXPECT_EQ(corner[0], 255);
  EXPECT_EQ(corner[2], 0);
  // An empty viewport accumulates nothing.
  CRenderCapture empty;
  EXPECT_EQ(AccumulateFrameToTexture(&empty), 0);
}

}  // namespace
