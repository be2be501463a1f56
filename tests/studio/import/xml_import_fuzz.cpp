// Runs the whole X3D XML import, detached and quiet, over the input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/import/xml_parse.h"
#include "studio/scene/group.h"
#include "studio/shell/studio_app.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static CStudioApp* app = [] {
    auto* made = new CStudioApp;
    made->m_installDir = ZORV_STAGE_DIR "/";
    return made;
  }();
  (void)app;
  std::string path = (std::filesystem::temp_directory_path() / ("fuzz-" + std::to_string(::getpid()) + ".x3d")).string();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  CVrmlDoc document;
  delete document.ImportX3DXmlFile(path.c_str(), nullptr, nullptr, kImportDetached | kImportQuiet, nullptr);
  std::remove(path.c_str());
  return 0;
}
