// A movie texture in a drawn view: the texture follows the frames the
// renderer copies, and drawing never waits for a copy in progress; a movie
// behind one view follows the key-frame timeline.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>
#include <mutex>
#include <thread>

#include "movie_clips.h"
#include "scene_fixture_items.h"
#include "studio/animation/timeline_dlg.h"
#include "studio/scene/appearance.h"
#include "studio/scene/movie_texture_renderer.h"
#include "studio/scene/rgb_image.h"
#include "studio/scene/sensors_animation.h"
#include "studio/scene/texture_images.h"
#include "studio/scene/view_dep_background.h"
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

namespace {

// A view's background picture from the installed template world, showing a
// movie that the key-frame timeline seeks: by fraction, by the animation's
// time, or not at all, as the view's synchronisation setting says.
TEST_F(MovieDrawTest, AMovieBackgroundShowsInItsViewAndFollowsTheTimeline) {
  const CString sourceFolder = ViewTestApp().m_installDir;
  ViewTestApp().m_installDir = ZORV_STAGE_DIR "/";
  const char* tmp = std::getenv("TEST_TMPDIR");
  const auto clip = std::filesystem::path(tmp ? tmp : "/tmp") / "movie_background.avi";
  ASSERT_TRUE(WriteTestClip(clip.string(), 32, 32, 10, 10));
  CVrmlView* view = MakeView(64, 64);
  CVrmlView* other = MakeView(64, 64);
  CViewDepBackground& record = view->m_viewDepBackground;
  record.m_bShow = 1;
  record.m_bMovie = 1;
  record.m_strFile = clip.c_str();
  record.m_nFitMode = 2;  // the whole window
  record.m_nOption = 1;
  CMovieTextureRenderer* movie = view->UpdateBackgroundLayer();
  ViewTestApp().m_installDir = sourceFolder;
  ASSERT_NE(movie, nullptr);
  ASSERT_TRUE(movie->WaitForFrame(3000));
  // One layer of that view, in a Transform of its own among the scene's
  // top-level nodes.
  auto layers = [&] {
    int count = 0;
    for (POSITION pos = Ground()->m_Children.GetHeadPosition(); pos;) {
      CNode__* child = static_cast<CNode__*>(Ground()->m_Children.GetNext(pos))->ResolveLinkedNode();
      count += child->IsLayer2D() && child->AsGroup()->m_nOwningView == view->m_nLayerId;
    }
    return count;
  };
  EXPECT_EQ(layers(), 1);
  auto draw = [&](CVrmlView* v) {
    v->AcquireDC();
    v->DrawScene(nullptr, 0);
    v->ReleaseGLDC();
    return Frame(v);
  };
  auto centre = [&](CVrmlView* v) {
    const auto frame = draw(v);
    const unsigned char* p = Pixel(frame, v, 32, 34);
    return std::vector<int>{p[0], p[1], p[2]};
  };
  const std::vector<int> first = centre(view);
  // The picture's middle, over the whole window area: red (the clip's
  // column) and blue (its row) about 16 of 32, green 0 of frame 0.
  EXPECT_NEAR(first[0], 16, 5);
  EXPECT_NEAR(first[2], 16, 5);
  EXPECT_LT(first[1], 8);
  // Only the owning view shows it.
  const std::vector<int> elsewhere = centre(other);
  EXPECT_NE(elsewhere, first);

  CTProc animation;
  animation.m_dDuration = 2.0;
  CTimelineDlg timeline(nullptr, &animation, &doc_, nullptr, nullptr, 0);
  struct Case {
    int option;
    double fraction;
    int green;  // 10 x the frame shown after the seek
  };
  // By fraction: 0.95 of the one-second clip is frame 9. By time: 0.25 of
  // the two-second period is 0.5 s, frame 5. Not synchronised: it stays.
  for (Case c : {Case{1, 0.95, 90}, Case{0, 0.25, 50}, Case{2, 0.95, 50}}) {
    SCOPED_TRACE(c.option);
    record.m_nOption = c.option;
    timeline.SyncMovieTextures(c.fraction);
    if (c.option != 2) ASSERT_TRUE(movie->WaitForFrame(3000));
    EXPECT_NEAR(centre(view)[1], c.green, 12);
  }
  // The editor's background is no part of the world: saving and exporting
  // leave it out.
  {
    const auto folder = std::filesystem::path(tmp ? tmp : "/tmp");
    const std::string world = (folder / "background_world.zvw").string();
    const std::string exported = (folder / "background_world.x3d").string();
    ASSERT_TRUE(doc_.OnSaveDocument(world.c_str()));
    ASSERT_TRUE(doc_.ExportScene(exported.c_str(), 0xA2, nullptr));
    CVrmlDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(world.c_str()));
    int kept = 0;
    for (POSITION pos = reopened.GetGroundGroup()->m_Children.GetHeadPosition(); pos;)
      kept += static_cast<CNode__*>(reopened.GetGroundGroup()->m_Children.GetNext(pos))->ResolveLinkedNode()->IsLayer2D();
    EXPECT_EQ(kept, 0);
    std::ifstream in(exported);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find("Layer"), std::string::npos);
    EXPECT_EQ(text.find("movie_background"), std::string::npos);
  }
  // Turned off, the layer goes again.
  record.m_bShow = 0;
  EXPECT_EQ(view->UpdateBackgroundLayer(), nullptr);
  EXPECT_EQ(layers(), 0);
}

}  // namespace

