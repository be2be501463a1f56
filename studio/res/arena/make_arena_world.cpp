// zorv_make_arena OUTPUT: builds the avatar test arena template with the
// document code and saves it as a world file; the build runs it into the
// staged "stf" folder as "arena.zvw".
//
// The arena is a floor with ten buttons in an arc behind the avatar's place:
// each a box under its own Transform beside a touch sensor DEF-named
// "arena_g1" ... "arena_g10" (gestures 1 to 8, 9 starts the walk, 10 lets it
// finish its cycle). The buttons of 9 and 10 are green and red.
#include <cmath>
#include <cstdio>

#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/studio_app.h"

namespace {

CMaterial* PaletteMaterial(CVrmlDoc& doc, const char* name) {
  for (POSITION pos = doc.m_Materials.GetHeadPosition(); pos;) {
    auto* material = static_cast<CMaterial*>(doc.m_Materials.GetNext(pos));
    if (material->m_strDefName == name) return material;
  }
  return doc.m_Materials.IsEmpty() ? nullptr : static_cast<CMaterial*>(doc.m_Materials.GetHead());
}

CGroup* NewTransform(const char* name, const double* translation) {
  auto* group = new CGroup;
  group->m_nSubtype = kGroupTransform;
  if (name) group->m_strDefName = name;
  for (int i = 0; i < 3; ++i) group->m_Translation[i] = translation[i];
  group->RebuildMatrix();
  return group;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zorv_make_arena OUTPUT\n");
    return 2;
  }
  AfxSetMessageBoxHandler([](LPCTSTR text, UINT type, UINT) {
    std::fprintf(stderr, "%s\n", text);
    return AfxDefaultMessageBoxAnswer(type);
  });
  CStudioApp app;
  app.m_bBatch = 1;
  auto* doc = new CVrmlDoc;
  doc->OnNewDocument();
  CMaterial* floor = PaletteMaterial(*doc, "Shiny_Blue");
  CMaterial* button = PaletteMaterial(*doc, "Shiny_Yellow");
  CMaterial* go = PaletteMaterial(*doc, "Shiny_Green");
  CMaterial* stop = PaletteMaterial(*doc, "Shiny_Red");

  const double below[3] = {0, -0.05, 0};
  CGroup* ground = NewTransform("ArenaFloor", below);
  ground->AddChild(new CShape(new CBox(12, 0.1, 12, nullptr), new CAppearance(floor)));
  doc->GetGroundGroup()->AddChild(ground);
  for (int i = 1; i <= 10; ++i) {
    const double angle = (i - 5.5) * 0.25;
    const double place[3] = {4 * std::sin(angle), 0.25, -4 * std::cos(angle)};
    char name[32];
    std::snprintf(name, sizeof name, "ArenaButton%d", i);
    CGroup* holder = NewTransform(name, place);
    CMaterial* look = i == 9 ? go : i == 10 ? stop : button;
    holder->AddChild(new CShape(new CBox(0.5, 0.5, 0.5, nullptr), new CAppearance(look)));
    auto* sensor = new CSensor;
    sensor->SetSensorType(0);
    std::snprintf(name, sizeof name, "arena_g%d", i);
    sensor->m_strDefName = name;
    holder->AddChild(sensor);
    doc->GetGroundGroup()->AddChild(holder);
  }
  const bool saved = doc->OnSaveDocument(argv[1]);
  delete doc;
  if (!saved) {
    std::fprintf(stderr, "zorv_make_arena: could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
