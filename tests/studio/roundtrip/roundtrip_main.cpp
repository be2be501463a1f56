// zorv_roundtrip INPUT OUTDIR: the studio's round trip without a display.
// It opens a world file (".zvw") or imports a Web3D file into a new document
// in automation mode, writes OUTDIR/out.x3d, out.x3dv and out.wrl, saves
// out.zvw, reopens that in a fresh document and writes again.x3d, and lists
// the scene's nodes in scene.txt. Message boxes go to standard error.
//
// The last line of standard output is
// "nodes=N defs=D skipped=S errors=E warnings=W"; the exit code is 0 when
// everything was written, 1 when the input was refused (with the reader's
// message, also printed as "refused: ..."), 2 when an output could not be
// written. Each export's messages (its message box, empty when it showed
// none) are kept beside it as OUTDIR/out.x3d.log, out.x3dv.log, out.wrl.log
// and again.x3d.log; skipped= counts the nodes and ROUTEs the three exports
// of the input reported as left out ("Skipping Node", "Skipping ROUTE").
// An X3D XML input first prints "read=N", the number of root children the
// reader alone makes of it, or -1 when the reader refuses the file.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/import/text_cursor.h"
#include "studio/import/xml_parse.h"
#include "studio/scene/appearance.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/shell/studio_app.h"
#include "tests/studio/roundtrip/scene_lister.h"

namespace {

using Counts = SceneCounts;

// Adds the counts of an export's message box ("Number of Warnings: %d\r\n
// Number of Errors: %d") and of the nodes it skipped.
void CountMessages(const std::string& text, Counts& counts) {
  int warnings = 0, errors = 0;
  size_t at = text.rfind("Number of Warnings: ");
  if (at != std::string::npos && std::sscanf(text.c_str() + at, "Number of Warnings: %d\r\nNumber of Errors: %d", &warnings, &errors) == 2) {
    counts.warnings += warnings;
    counts.errors += errors;
  }
  for (const char* block : {"Skipping Node", "Skipping ROUTE"})
    for (size_t p = text.find(block); p != std::string::npos; p = text.find(block, p + 1)) ++counts.skipped;
}

bool EndsWith(const std::string& text, const char* tail) {
  size_t n = std::strlen(tail);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != tail[i]) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zorv_roundtrip INPUT OUTDIR\n");
    return 2;
  }
  // Absolute paths: opening a world may change the current folder.
  std::error_code error;
  std::string input = std::filesystem::absolute(argv[1], error).string();
  std::string outDir = std::filesystem::absolute(argv[2], error).string();
  std::filesystem::create_directories(outDir, error);

  std::string boxes;
  AfxSetMessageBoxHandler([&boxes](LPCTSTR text, UINT type, UINT) {
    std::fprintf(stderr, "%s\n", text);
    boxes += text;
    boxes += "\n";
    return AfxDefaultMessageBoxAnswer(type);
  });
  CStudioApp app;
  app.m_installDir = ZORV_STAGE_DIR "/";
  app.m_bBatch = 1;

  Counts counts;
  auto* document = new CVrmlDoc;
  document->OnNewDocument();
  if (EndsWith(input, ".zvw")) {
    if (!document->OnOpenDocument(input.c_str()) || document->m_bOpenRefused) {
      std::printf("nodes=0 defs=0 skipped=0 errors=1 warnings=0\n");
      return 1;
    }
  } else if (EndsWith(input, ".x3d") || EndsWith(input, ".x3dz")) {
    // What the reader alone makes of the file, before the post-passes.
    std::string refusal;
    {
      CXmlParse reader(document, kImportDetached | kImportQuiet);
      reader.m_bQuiet = 1;
      CString path = input.c_str();
      bool temporary = false;
      int read = -1;
      if (reader.PrepareFile(path, temporary)) {
        reader.SetFileNames(path, input.c_str());
        // A refusal of the reader is the import's to report below.
        try {
          if (reader.LoadDocument() && reader.ReadDocument() && reader.m_pRoot)
            read = static_cast<int>(reader.m_pRoot->m_Children.GetCount());
        } catch (const CImportError& error) {
          read = -1;
          refusal = error.m_strMessage.GetString();
        }
        delete reader.m_pRoot;
        reader.m_pRoot = nullptr;
      }
      if (temporary) std::remove(path);
      std::printf("read=%d\n", read);
    }
    document->m_HeaderMetadata.RemoveAll();
    document->m_ComponentLevels.RemoveAll();
    boxes.clear();
    if (!document->ImportWeb3DFile(input.c_str(), nullptr, nullptr, kImportQuiet, nullptr)) {
      // A quiet XML import prints its message to standard error only.
      if (!boxes.empty()) refusal = boxes;
      std::printf("refused: %s\n", refusal.empty() ? "the reader gave no scene" : refusal.c_str());
      std::printf("nodes=0 defs=0 skipped=0 errors=1 warnings=0\n");
      delete document;
      return 1;
    }
  } else {
    // Quiet import into the working group; a refusal's message box has
    // already gone to standard error.
    boxes.clear();
    CNode__* imported = document->ImportWeb3DFile(input.c_str(), nullptr, nullptr, 4, nullptr);
    if (!imported) {
      std::printf("refused: %s\n", boxes.empty() ? "the reader gave no scene" : boxes.c_str());
      std::printf("nodes=0 defs=0 skipped=0 errors=1 warnings=0\n");
      delete document;
      return 1;
    }
  }

  auto out = [&](const char* name) { return (std::filesystem::path(outDir) / name).string(); };
  bool written = true;
  auto exportTo = [&](CVrmlDoc* doc, const char* name, std::uint32_t flags) {
    boxes.clear();
    doc->ExportScene(out(name).c_str(), flags, nullptr);
    CountMessages(boxes, counts);
    if (!std::filesystem::exists(out(name))) written = false;
    FILE* log = std::fopen(out((std::string(name) + ".log").c_str()).c_str(), "w");
    if (!log || std::fwrite(boxes.data(), 1, boxes.size(), log) != boxes.size()) written = false;
    if (log && std::fclose(log) != 0) written = false;
  };
  exportTo(document, "out.x3d", 0xA2);
  exportTo(document, "out.x3dv", 0x92);
  exportTo(document, "out.wrl", 0x52);
  // The counts are those of the three exports of the input.
  Counts exported = counts;
  if (!document->OnSaveDocument(out("out.zvw").c_str())) written = false;

  FILE* list = std::fopen(out("scene.txt").c_str(), "w");
  if (list) {
    SceneLister lister(list);
    if (document->m_pRootGroup) lister.ListChildrenOf(document->m_pRootGroup);
    counts.nodes = lister.counts.nodes;
    counts.defs = lister.counts.defs;
    if (std::fclose(list) != 0) written = false;
  } else {
    written = false;
  }

  auto* again = new CVrmlDoc;
  again->OnNewDocument();
  if (again->OnOpenDocument(out("out.zvw").c_str()) && !again->m_bOpenRefused)
    exportTo(again, "again.x3d", 0xA2);
  else
    written = false;
  counts.errors = exported.errors;
  counts.warnings = exported.warnings;
  counts.skipped = exported.skipped;
  delete again;
  delete document;

  std::printf("nodes=%d defs=%d skipped=%d errors=%d warnings=%d\n", counts.nodes, counts.defs, counts.skipped,
              counts.errors, counts.warnings);
  return written ? 0 : 2;
}
