// Runs the X3D XML import, detached and quiet, over the input. The first
// byte picks the path: even, the document's import entry with its
// post-import passes; odd, the import context's own steps alone, so that
// the readers' results are dropped without the passes having seen them.
// The rest of the input is the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/import/text_cursor.h"
#include "studio/import/xml_parse.h"
#include "studio/scene/group.h"
#include "studio/shell/studio_app.h"

namespace {

// The import of a file by the context alone: preparation, DOM load and reading, as the
// entry runs them; the result is dropped.
void ImportWithoutPasses(CVrmlDoc& document, const std::string& path) {
  CXmlParse parse(&document, kImportDetached | kImportQuiet);
  parse.m_bQuiet = 1;
  parse.m_strChosenName = path.c_str();
  CString load = path.c_str();
  bool temporary = false;
  if (parse.PrepareFile(load, temporary)) {
    parse.SetFileNames(load, path.c_str());
    try {
      if (parse.LoadDocument()) parse.ReadDocument();
    } catch (CImportError&) {
      // Nesting too deep: the entry reports it as a load failure.
    }
  }
  delete parse.m_pRoot;
  parse.m_pRoot = nullptr;
  if (temporary) std::remove(load);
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
  const bool contextOnly = (data[0] & 1) != 0;
  std::string path = (std::filesystem::temp_directory_path() / ("fuzz-" + std::to_string(::getpid()) + ".x3d")).string();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  }
  CVrmlDoc document;
  if (contextOnly)
    ImportWithoutPasses(document, path);
  else
    delete document.ImportX3DXmlFile(path.c_str(), nullptr, nullptr, kImportDetached | kImportQuiet, nullptr);
  std::remove(path.c_str());
  return 0;
}
