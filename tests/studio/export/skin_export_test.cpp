// A character rebuilt from a skinning script on classic import exports as
// valid X3D, with its humanoid and joints.
#include <cstdio>
#include <fstream>

#include "export_fixture.h"
#include "xml_validation.h"
#include "tests/studio/import/skin_fixture.h"

namespace {

TEST_F(ExportTest, RebuiltSkinnedCharacterExportsValidX3D) {
  const std::string source = Path("character.wrl");
  {
    std::ofstream out(source, std::ios::binary);
    out << skin_fixture::CharacterFile(skin_fixture::Character());
  }
  ASSERT_NE(doc_.ImportVrmlFile(source.c_str(), nullptr, nullptr, 4, nullptr), nullptr);
  ASSERT_TRUE(messages_.empty());
  std::string text = Export(0xA2, "character.x3d");
  EXPECT_EQ(ValidationProblem(Path("character.x3d")), "");
  EXPECT_NE(text.find("<HAnimHumanoid"), std::string::npos) << text;
  EXPECT_NE(text.find("name='LeftArm'"), std::string::npos) << text;
  EXPECT_EQ(text.find("Welder"), std::string::npos) << text;
}

}  // namespace
