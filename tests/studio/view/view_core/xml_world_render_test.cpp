// An X3D XML world is drawn by render_world: its Shapes are the studio's
// own, so a red Sphere alone in the world shows red at the middle of the
// picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "studio/view/image_readers.h"

namespace {

namespace fs = std::filesystem;

// Writes a world holding one red sphere to a temporary folder, runs the render_world program on it
// as a separate process and decodes the PNG it leaves. The exit status is checked before the
// picture is opened, and the width and component count before a pixel is addressed.
TEST(XmlWorldRender, ARedSphereIsDrawnAtTheMiddle) {
  const fs::path dir = fs::temp_directory_path() / ("zorv_xml_render_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the program reads it.
  std::ofstream(dir / "sphere.x3d") << "<?xml version=\"1.0\"?>\n<X3D><Scene><Shape><Appearance>"
                                       "<Material diffuseColor='1 0 "
                                       "0'/></Appearance><Sphere/></Shape></Scene></X3D>\n";
  const fs::path out = dir / "out.png";
  const std::string command = std::string(ZORV_RENDER_WORLD) + " --size 200x200 " + (dir / "sphere.x3d").string() +
                              " " + out.string() + " 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  ASSERT_EQ(pclose(pipe), 0) << output;
  int width = 0, height = 0, imageWidth = 0, imageHeight = 0, components = 0;
  BYTE *pixels = ReadPngTexture(out.c_str(), width, height, imageWidth, imageHeight, components, TRUE);
  ASSERT_NE(pixels, nullptr);
  ASSERT_EQ(width, 200);
  ASSERT_GE(components, 3);
  // Row 100, column 100 of tightly packed rows: with three components the offset is (100 * 200 +
  // 100) * 3 = 60300 bytes.
  const BYTE *p = pixels + (static_cast<std::size_t>(100) * width + 100) * components;
  EXPECT_TRUE(p[0] > 60 && p[0] > 3 * p[1] && p[0] > 3 * p[2]) << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
  delete[] pixels;
  fs::remove_all(dir);
}

}  // namespace
