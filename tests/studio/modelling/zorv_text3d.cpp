// zorv_text3d: the 3-D text builder without a display.
//
//   zorv_text3d [--font FAMILY] [--quality 0-3] [--depth D]
//               [--fillet none|round|straight] [--fillet-side 0-2] [--faceset]
//               TEXT OUT.mesh OUT.x3d
//
// Fills a text wizard record from the options, builds the text under the
// root group (final mode, identity base matrix), prints "letter C shapes N"
// for every letter group in order as the builder made it, then writes
// OUT.mesh (every Shape below the text group, as model_cmd writes it) and
// exports OUT.x3d.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi_fonts.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/scene/text_wizard.h"
#include "studio/shell/studio_app.h"
#include "tests/studio/modelling/mesh_dump.h"

namespace {

int Fail(const std::string& text) {
  std::fprintf(stderr, "zorv_text3d: %s\n", text.c_str());
  return 2;
}

// The letter groups below the text group in walk order.
void PrintLetters(CVrmlDoc* doc, CGroup* text) {
  CObList groups(10);
  doc->CollectNodesOfKind(kNodeGroup, groups, text);
  for (POSITION pos = groups.GetHeadPosition(); pos;) {
    auto* group = static_cast<CGroup*>(groups.GetNext(pos));
    if (group->m_strDefName.Left(7) != "letter_" || group->m_strDefName.Left(12) == "letter_anmi_") continue;
    CObList shapes(10);
    doc->CollectNodesOfKind(kNodeShape, shapes, group);
    const CString c = group->m_strDefName.Mid(7);
    std::printf("letter %s shapes %d\n", c.IsEmpty() ? "-" : c.GetString(), static_cast<int>(shapes.GetCount()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string family = "DejaVu Sans", fillet = "none";
  int quality = 1, side = 0;
  double depth = 0.2;
  bool faceSets = false;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const char* { return i + 1 < args.size() ? args[++i].c_str() : nullptr; };
    if (a == "--font") {
      const char* v = value();
      if (!v) return Fail("--font needs a family");
      family = v;
    } else if (a == "--quality") {
      const char* v = value();
      if (!v || std::atoi(v) < 0 || std::atoi(v) > 3) return Fail("--quality takes 0 to 3");
      quality = std::atoi(v);
    } else if (a == "--depth") {
      const char* v = value();
      if (!v) return Fail("--depth needs a value");
      depth = std::atof(v);
    } else if (a == "--fillet") {
      const char* v = value();
      if (!v || (std::strcmp(v, "none") && std::strcmp(v, "round") && std::strcmp(v, "straight")))
        return Fail("--fillet takes none, round or straight");
      fillet = v;
    } else if (a == "--fillet-side") {
      const char* v = value();
      if (!v || std::atoi(v) < 0 || std::atoi(v) > 2) return Fail("--fillet-side takes 0 to 2");
      side = std::atoi(v);
    } else if (a == "--faceset") {
      faceSets = true;
    } else {
      rest.push_back(a);
    }
  }
  if (rest.size() != 3) return Fail("usage: zorv_text3d [options] TEXT OUT.mesh OUT.x3d");

  CStudioApp app;
  app.m_installDir = ZORV_STAGE_DIR "/";
  app.m_bBatch = 1;
  auto* doc = new CVrmlDoc;
  doc->OnNewDocument();
  doc->NoteActivated();

  CTextWizardData record;
  record.m_text = rest[0].c_str();
  record.m_precision = quality;
  record.m_depth = depth;
  record.m_makeFillet = fillet != "none";
  record.m_filletShape = fillet == "straight" ? 1 : 0;
  record.m_filletSide = side;
  record.m_lettersAsFaceSets = faceSets;
  record.m_characterDance = 0;
  record.m_wholeTextDance = 0;
  std::strncpy(record.m_font.lfFaceName, family.c_str(), sizeof record.m_font.lfFaceName - 1);
  record.m_font.lfHeight = -96;
  record.m_font.lfWeight = FW_NORMAL;

  // Face sets are made after the letter groups are reported.
  record.m_lettersAsFaceSets = 0;
  double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  CGroup* text = doc->BuildText(&record, identity, nullptr, doc->m_pRootGroup, 0);
  if (!text) return Fail("no text was built");
  PrintLetters(doc, text);
  if (faceSets) {
    CObList groups(10);
    doc->CollectNodesOfKind(kNodeGroup, groups, text);
    for (POSITION pos = groups.GetHeadPosition(); pos;) {
      auto* group = static_cast<CGroup*>(groups.GetNext(pos));
      if (group->m_strDefName.Left(7) == "letter_" && group->m_strDefName.Left(12) != "letter_anmi_") doc->MergeIntoFaceSet(group, 1, 0, 0, 0);
    }
  }
  if (!mesh_dump::WriteMesh(doc, rest[1].c_str(), text)) return Fail("cannot write " + rest[1]);
  if (!doc->ExportScene(rest[2].c_str(), 0xA2, nullptr)) return Fail("export failed");
  return 0;
}
