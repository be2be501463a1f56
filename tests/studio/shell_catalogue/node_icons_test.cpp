// The node icon strip that the scene tree's image list is made from.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/ui/dialog_template.h"

TEST(NodeIcons, BitmapHoldsOneSixteenPixelCellPerTreeImage) {
  std::string errors;
  AfxLoadResourceFolder(ZORV_SOURCE_DIR "/studio/res/stf", &errors);
  EXPECT_EQ(errors, "");
  const std::string file = AfxFindBitmapFile(185);
  ASSERT_FALSE(file.empty());
  std::ifstream in(file, std::ios::binary);
  unsigned char header[24] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  ASSERT_EQ(in.gcount(), 24);
  auto be32 = [&](int at) { return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3]; };
  EXPECT_EQ(be32(16), 16 * 125);  // images 0 to 124
  EXPECT_EQ(be32(20), 16);
}
