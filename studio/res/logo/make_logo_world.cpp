// zorv_make_logo OUTPUT: builds the studio's intro-demo logo world with the
// document code and saves it as a world file. The build runs it into the
// staged "stf" folder, so a fresh installation has the world the default
// demo setting opens.
//
// The logo is a "Z" of three blue bars with a yellow ball beside it, each part
// a Shape under its own Transform, all under one Transform named "ZorvLogo".
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/shell/studio_app.h"

namespace {

CMaterial* PaletteMaterial(CVrmlDoc& doc, const char* name) {
  for (POSITION pos = doc.m_Materials.GetHeadPosition(); pos;) {
    auto* material = static_cast<CMaterial*>(doc.m_Materials.GetNext(pos));
    if (material->m_strDefName == name) return material;
  }
  return nullptr;
}

CGroup* NewTransform(const char* name, const double* translation, double angle) {
  auto* group = new CGroup;
  group->m_nSubtype = kGroupTransform;
  if (name) group->m_strDefName = name;
  for (int i = 0; i < 3; ++i) group->m_Translation[i] = translation[i];
  const double rotation[4] = {0, 0, 1, angle};
  for (int i = 0; i < 4; ++i) group->m_Rotation[i] = rotation[i];
  group->RebuildMatrix();
  return group;
}

void AddPart(CGroup* parent, const char* name, const double* translation, double angle, CNode__* geometry,
             CMaterial* material) {
  CGroup* part = NewTransform(name, translation, angle);
  part->AddChild(new CShape(geometry, new CAppearance(material)));
  parent->AddChild(part);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zorv_make_logo OUTPUT\n");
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
  CMaterial* blue = PaletteMaterial(*doc, "Shiny_Blue");
  CMaterial* yellow = PaletteMaterial(*doc, "Shiny_Yellow");
  if (!blue || !yellow) {
    std::fprintf(stderr, "zorv_make_logo: the standard palette has no blue or yellow material\n");
    return 1;
  }

  const double origin[3] = {0, 1.5, 0};
  CGroup* logo = NewTransform("ZorvLogo", origin, 0);
  const double top[3] = {0, 1, 0}, bottom[3] = {0, -1, 0}, middle[3] = {0, 0, 0}, ball[3] = {1.9, -0.75, 0};
  // The diagonal joins the right end of the top bar to the left end of the
  // bottom one: 2 wide and 2 high, so it is 2*sqrt(2) long at 45 degrees.
  const double diagonal = std::sqrt(8.0);
  AddPart(logo, "LogoTop", top, 0, new CBox(2.4, 0.4, 0.4, nullptr), blue);
  AddPart(logo, "LogoDiagonal", middle, std::atan2(2.0, 2.0), new CBox(diagonal, 0.4, 0.4, nullptr), blue);
  AddPart(logo, "LogoBottom", bottom, 0, new CBox(2.4, 0.4, 0.4, nullptr), blue);
  AddPart(logo, "LogoBall", ball, 0, new CSphere(0.35, nullptr), yellow);
  doc->GetGroundGroup()->AddChild(logo);

  const bool saved = doc->OnSaveDocument(argv[1]);
  delete doc;
  if (!saved) {
    std::fprintf(stderr, "zorv_make_logo: could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
