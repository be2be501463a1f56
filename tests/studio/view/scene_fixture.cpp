// scene_fixture OUT.zvw ITEM...: saves a new document whose scene the items
// build (see scene_fixture_items.h).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "scene_fixture_items.h"
#include "studio/document/vrml_doc.h"
#include "studio/shell/studio_app.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: scene_fixture OUT.zvw [color=R,G,B] [transparency=T] [box=X,Y,Z] [sphere=R] [cone=R,H] "
                 "[cylinder=R,H] [quad=S] [icosa=R] [cube=S] [subdivide=L[,W]] [convert] [explode] "
                 "[sky=R,G,B,R,G,B,A] ...\n");
    return 2;
  }
  AfxSetMessageBoxHandler([](LPCTSTR text, UINT type, UINT) {
    std::fprintf(stderr, "%s\n", text);
    return AfxDefaultMessageBoxAnswer(type);
  });
  CStudioApp app;
  app.m_installDir = ZORV_STAGE_DIR "/";
  app.m_bBatch = 1;
  // The output is named from the folder the program was started in, whatever
  // folder the document's items make current.
  std::error_code pathError;
  const std::string outPath = std::filesystem::absolute(argv[1], pathError).string();
  auto* doc = new CVrmlDoc;
  doc->OnNewDocument();
  std::string error;
  if (!AddFixtureItems(doc, std::vector<std::string>(argv + 2, argv + argc), &error)) {
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    delete doc;
    return 2;
  }
  bool ok = doc->OnSaveDocument(outPath.c_str());
  delete doc;
  if (!ok) {
    std::fprintf(stderr, "Error: %s: the world could not be written\n", outPath.c_str());
    return 1;
  }
  return 0;
}
