// Runs the Vicon imports over the input. The first byte picks the file: even,
// the rest is a skeleton file imported into a new world; odd, the rest is a
// motion file imported for a small skeleton of two joints.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/shell/studio_app.h"

namespace {

const char kLegs[] =
    "<KinematicModel><Parameters><Parameter NAME='L' VALUE='400'/></Parameters><Skeleton>"
    "<Segment NAME='Hip' POSITION='0 0 900'><Segment NAME='LKnee' POSITION='0 0 -L'/></Segment>"
    "</Skeleton></KinematicModel>";

std::string WriteFile(const char* suffix, const void* data, size_t size) {
  std::string path =
      (std::filesystem::temp_directory_path() / ("fuzz-vicon-" + std::to_string(::getpid()) + suffix)).string();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static CStudioApp* app = [] {
    auto* made = new CStudioApp;
    made->m_installDir = ZORV_STAGE_DIR "/";
    AfxSetMessageBoxHandler([](LPCTSTR, UINT, UINT) { return IDOK; });
    return made;
  }();
  (void)app;
  if (size == 0) return 0;
  const bool motion = (data[0] & 1) != 0;
  CVrmlDoc document;
  document.OnNewDocument();
  if (motion) {
    const std::string legs = WriteFile(".vsk", kLegs, sizeof kLegs - 1);
    document.ImportViconSkeleton(legs.c_str());
    std::remove(legs.c_str());
  }
  const std::string path = WriteFile(motion ? ".csv" : ".vsk", data + 1, size - 1);
  if (motion)
    document.ImportViconMotion(path.c_str());
  else
    document.ImportViconSkeleton(path.c_str());
  std::remove(path.c_str());
  return 0;
}
