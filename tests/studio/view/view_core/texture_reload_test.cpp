// Textures of imported and reopened worlds are drawn: a classic world's
// ImageTexture, the first world's textures after a second import released
// every cached image, the same world after a round through the world file,
// and the world drawn by render_world.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "studio/view/image_readers.h"
#include "studio/view/image_writers.h"
#include "view_fixture.h"

namespace {

namespace fs = std::filesystem;

class TextureReloadTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    dir_ = fs::temp_directory_path() / ("zorv_texture_reload_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    std::vector<unsigned char> red(8 * 8 * 3);
    for (std::size_t i = 0; i < red.size(); i += 3) red[i] = 255;
    ASSERT_TRUE(WritePngFile((dir_ / "red.png").c_str(), red.data(), 8, 8, red.size()));
    std::ofstream(dir_ / "box.wrl") << "#VRML V2.0 utf8\n"
                                       "Shape { appearance Appearance { material Material { diffuseColor 1 1 1 }\n"
                                       " texture ImageTexture { url \"red.png\" } } geometry Box { size 2 2 2 } }\n";
  }
  void TearDown() override {
    ViewTest::TearDown();
    fs::remove_all(dir_);
  }
  // Whether the middle of a fresh frame of the document is red: textured,
  // lit or not, it holds far more red than green or blue.
  bool DrawsRed(CVrmlDoc& document) {
    views_.push_back(std::make_unique<CVrmlView>());
    CVrmlView* view = views_.back().get();
    view->AttachDocument(&document);
    view->OnSize(0, 200, 200);
    view->SetFrontView();
    view->ZoomToFit(nullptr);
    view->DrawScene(nullptr, 0);
    std::vector<unsigned char> frame = Frame(view);
    const unsigned char* p = Pixel(frame, view, 100, 110);
    return p[0] > 100 && p[0] > 3 * p[1] && p[0] > 3 * p[2];
  }
  fs::path dir_;
};

TEST_F(TextureReloadTest, ImportedAndReopenedTexturesAreDrawn) {
  // The document stands beside the world: its textures resolve there.
  doc_.SetPathName((dir_ / "scene.zvw").c_str(), FALSE);
  ASSERT_NE(doc_.ImportWeb3DFile((dir_ / "box.wrl").c_str(), nullptr, nullptr, 4, nullptr), nullptr);
  EXPECT_TRUE(DrawsRed(doc_));
  // A second import releases every cached image: the first world's
  // texture loads its image again when drawn.
  ASSERT_NE(doc_.ImportWeb3DFile((dir_ / "box.wrl").c_str(), nullptr, nullptr, 4, nullptr), nullptr);
  EXPECT_TRUE(DrawsRed(doc_));
  // Through the world file.
  const std::string world = (dir_ / "box.zvw").string();
  ASSERT_TRUE(doc_.OnSaveDocument(world.c_str()));
  CVrmlDoc reopened;
  ASSERT_TRUE(reopened.OnOpenDocument(world.c_str()));
  EXPECT_TRUE(DrawsRed(reopened));
}

TEST_F(TextureReloadTest, RenderWorldDrawsAClassicTexture) {
  const fs::path out = dir_ / "out.png";
  // Run in the world's folder, where a new document's textures resolve.
  const std::string command = "cd '" + dir_.string() + "' && " + std::string(ZORV_RENDER_WORLD) +
                              " --size 200x200 --view front " +
                              (dir_ / "box.wrl").string() + " " + out.string() + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  ASSERT_EQ(pclose(pipe), 0) << output;
  int width = 0, height = 0, imageWidth = 0, imageHeight = 0, components = 0;
  BYTE* pixels = ReadPngTexture(out.c_str(), width, height, imageWidth, imageHeight, components, TRUE);
  ASSERT_NE(pixels, nullptr);
  ASSERT_EQ(width, 200);
  ASSERT_GE(components, 3);
  const BYTE* p = pixels + (static_cast<std::size_t>(90) * width + 100) * components;
  EXPECT_TRUE(p[0] > 100 && p[0] > 3 * p[1] && p[0] > 3 * p[2]) << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
  delete[] pixels;
}

}  // namespace
