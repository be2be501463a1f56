// Movie textures in a simulation: a texture that starts with the simulation
// runs its movie, looping by the texture's loop bit, and stops with it.
#include "simulation_fixture.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "../view/movie/movie_clips.h"
#include "studio/scene/movie_texture_renderer.h"
#include "studio/scene/rgb_image.h"
#include "studio/scene/texture_images.h"

namespace fs = std::filesystem;

namespace {

class MovieBehaviourTest : public SimulationTest {};

TEST_F(MovieBehaviourTest, AStartingTextureRunsItsMovieUntilTheSimulationEnds) {
  const fs::path dir = fs::temp_directory_path() / ("zorv_movie_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path clip = dir / "clip.avi";
  ASSERT_TRUE(WriteTestClip(clip.string(), 16, 16, 20, 4));  // 0.2 s
  for (const bool loop : {true, false}) {
    auto* shape = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance(nullptr));
    auto* texture = new CImageTexture();
    shape->m_pAppearance->m_Textures.AddTail(texture);
    Carry(shape, Ground());
    texture->m_strUrls[0] = clip.string().c_str();
    texture->m_nTextureFlags = kTextureMovie | kTextureStartWithSimulation | (loop ? kTextureLoop : 0);
    std::unique_ptr<RGBImageRec> image(LoadMovieFrame(clip.string().c_str()));
    ASSERT_NE(image, nullptr);
    texture->m_pImage = image.get();
    CMovieTextureRenderer* movie = image->m_pMovie;
    ASSERT_TRUE(QuickPreview());
    EXPECT_TRUE(movie->IsRunning());
    // Well past the end: a looping movie has gone round, and stepping the
    // texture rewinds it at each end.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    while (std::chrono::steady_clock::now() < until) {
      texture->StepBehavior(0, &doc_);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (loop)
      EXPECT_GT(movie->GetFramesCopied(), 6u);
    else
      EXPECT_LE(movie->GetFramesCopied(), 6u);
    g_pSceneSimulator->End(false, false, false);
    EXPECT_FALSE(movie->IsRunning());
    texture->m_pImage = nullptr;
  }
  std::error_code error;
  fs::remove_all(dir, error);
}

}  // namespace
