// A movie texture in a drawn view: the texture follows the frames the
// renderer copies, and drawing never waits for a copy in progress.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "movie_clips.h"
#include "scene_fixture_items.h"
#include "studio/scene/appearance.h"
#include "studio/scene/movie_texture_renderer.h"
#include "studio/scene/rgb_image.h"
#include "studio/scene/texture_images.h"
#include "view_fixture.h"

namespace {

class MovieDrawTest : public ViewTest {};

TEST_F(MovieDrawTest, TheTextureFollowsTheMovieAndDrawingNeverWaits) {
  std::string error;
  ASSERT_TRUE(AddFixtureItems(&doc_, {"color=1,1,1", "box=2,2,2"}, &error)) << error;
  const char* tmp = std::getenv("TEST_TMPDIR");
  const auto clip = std::filesystem::path(tmp ? tmp : "/tmp") / "movie_draw.avi";
  ASSERT_TRUE(WriteTestClip(clip.string(), 32, 32, 10, 10));
  std::unique_ptr<RGBImageRec> image(LoadMovieFrame(clip.c_str()));
  ASSERT_NE(image, nullptr);
  CMovieTextureRenderer* movie = image->m_pMovie;

  CShape* shape = nullptr;
  for (POSITION pos = Ground()->m_Children.GetHeadPosition(); pos && !shape;)
    if (auto* group = dynamic_cast<CGroup*>(static_cast<CObject*>(Ground()->m_Children.GetNext(pos))))
      for (POSITION p = group->m_Children.GetHeadPosition(); p && !shape;)
        shape = dynamic_cast<CShape*>(static_cast<CObject*>(group->m_Children.GetNext(p)));
  if (!shape)
    for (POSITION pos = Ground()->m_Children.GetHeadPosition(); pos && !shape;)
      shape = dynamic_cast<CShape*>(static_cast<CObject*>(Ground()->m_Children.GetNext(pos)));
  ASSERT_NE(shape, nullptr);
  CImageTexture* texture = shape->GetEffectiveAppearance()->GetCurrentTexture();
  if (!texture) {
    texture = new CImageTexture();
    shape->m_pAppearance->m_Textures.AddTail(texture);
  }
  texture->m_nTextureFlags |= kTextureMovie;
  texture->m_pImage = image.get();
  texture->m_bReloadImage = 0;

  CVrmlView* view = MakeView(64, 64);
  view->m_bOrthographic = 1;
  view->m_bShowGroundAxis = 0;
  view->m_bShowTextures = 1;
  view->SetFrontView();
  view->ZoomToFit(nullptr);
  auto draw = [&] {
    view->AcquireDC();
    view->FitOrthoView(0, nullptr, nullptr);
    view->DrawScene(nullptr, 0);
    view->ReleaseGLDC();
    return Frame(view);
  };
  auto green = [&](const std::vector<unsigned char>& frame) { return int(Pixel(frame, view, 32, 32)[1]); };
  const int first = green(draw());  // frame 0: no green
  EXPECT_EQ(image->m_nDrawState, 0);  // uploaded
  movie->SeekMovieToTime(0.9, nullptr);  // frame 9: green 90
  ASSERT_TRUE(movie->WaitForFrame(3000));
  const int later = green(draw());
  EXPECT_GT(later, first + 40);

  // While a copy holds the pixels, a draw uses the texture it has.
  std::mutex m;
  std::condition_variable cv;
  bool held = false;
  std::thread copier([&] {
    std::lock_guard<std::mutex> frame(movie->FrameLock());
    {
      std::lock_guard<std::mutex> g(m);
      held = true;
    }
    cv.notify_all();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
  });
  {
    std::unique_lock<std::mutex> g(m);
    cv.wait(g, [&] { return held; });
  }
  const auto start = std::chrono::steady_clock::now();
  const int during = green(draw());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
  EXPECT_EQ(during, later);
  copier.join();
  texture->m_pImage = nullptr;
}

}  // namespace
