// model_cmd: the modelling commands on geometry without a display.
//
//   model_cmd WORLD OUT.mesh [--answer yes|no] STEP...
//
// Imports WORLD and runs the steps in order, then writes OUT.mesh. Steps:
//   select N|DEF        the N-th Shape of OUT.mesh (1-based), or the Shape
//                       (else the node) of that DEF name, becomes current
//   select-transform    its Transform group becomes current
//   mirror X Y Z        ApplyMirror on the current node, flags 0/1
//   recenter            Tools > ReCenter Group or Shape (through its state)
//   enable-mesh-editor  Tools > Enable Mesh Editor (through its state)
//   convert-nurbs       Tools > Convert To Nurbs Surface (through its state)
//   set-texscale DEF SU SV  the scale of the first TextureTransform of that
//                       Shape's appearance, through its setter
//   idle                one idle call of the application
//   undo                Edit > Undo
//   export FILE.x3d     X3D XML export
// A menu command whose state is disabled prints "disabled: STEP" and does
// nothing; a select whose node cannot be current prints "select: N|DEF is
// not selectable". Message boxes print "message: TEXT" and are answered with
// --answer (default yes).
//
// OUT.mesh: every Shape that builds a mesh, in scene-walk order:
//   shape NAME kind K ccw C points P faces F texscale SU SV
//   matrix M0 .. M11     (rows of the world matrix: x' = m0 x + m1 y + m2 z + m3)
//   transform TX TY TZ   (the translation of its Transform group)
//   v X Y Z              (P lines, local coordinates of the mesh)
//   f I J K ...          (F lines, 0-based)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/mfc/cmdtarget.h"
#include "platform/mfc/msgbox.h"
#include "studio/document/node_matrices.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/shell/studio_app.h"

#include "tests/studio/modelling/mesh_dump.h"

namespace {

using mesh_dump::FirstTextureTransform;
using mesh_dump::MeshShapes;
using mesh_dump::WriteMesh;

int Fail(const std::string& text) {
  std::fprintf(stderr, "model_cmd: %s\n", text.c_str());
  return 2;
}

CShape* FindShape(CVrmlDoc* doc, const std::string& which) {
  std::vector<CShape*> shapes = MeshShapes(doc);
  char* end = nullptr;
  const long n = std::strtol(which.c_str(), &end, 10);
  if (end && *end == 0 && !which.empty()) return n >= 1 && n <= static_cast<long>(shapes.size()) ? shapes[n - 1] : nullptr;
  CObList all(10);
  doc->CollectNodesOfKind(kNodeShape, all, nullptr);
  for (POSITION pos = all.GetHeadPosition(); pos;) {
    auto* shape = static_cast<CShape*>(all.GetNext(pos));
    if (shape->m_strDefName == which.c_str()) return shape;
  }
  return nullptr;
}

// A menu command as the frame runs it: asked for its state first.
void RunMenuCommand(CVrmlDoc* doc, UINT id, const char* step) {
  CCmdUI state;
  state.m_nID = id;
  state.DoUpdate(doc, TRUE);
  if (!state.m_bEnabled) {
    std::printf("disabled: %s\n", step);
    return;
  }
  doc->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2) return Fail("usage: model_cmd WORLD OUT.mesh [--answer yes|no] STEP...");
  const std::string world = args[0], outPath = args[1];
  size_t i = 2;
  bool yes = true;
  if (i < args.size() && args[i] == "--answer") {
    if (i + 1 >= args.size() || (args[i + 1] != "yes" && args[i + 1] != "no")) return Fail("--answer takes yes or no");
    yes = args[i + 1] == "yes";
    i += 2;
  }
  AfxSetMessageBoxHandler([yes](LPCTSTR text, UINT type, UINT) {
    std::printf("message: %s\n", text);
    std::fflush(stdout);
    if ((type & 0xF) == MB_YESNO || (type & 0xF) == MB_YESNOCANCEL) return yes ? IDYES : IDNO;
    return AfxDefaultMessageBoxAnswer(type);
  });
  CStudioApp app;
  app.m_installDir = ZORV_STAGE_DIR "/";
  app.m_bBatch = 1;
  auto* doc = new CVrmlDoc;
  doc->OnNewDocument();
  // The idle handler works on the current document.
  doc->NoteActivated();
  if (!doc->ImportWeb3DFile(world.c_str(), nullptr, nullptr, 4, nullptr)) return Fail("cannot import " + world);

  auto need = [&](size_t count) { return i + count <= args.size(); };
  while (i < args.size()) {
    const std::string step = args[i++];
    if (step == "select") {
      if (!need(1)) return Fail("select needs N or DEF");
      const std::string which = args[i++];
      CNode__* node = FindShape(doc, which);
      // A group is selected by its DEF name too.
      if (!node) node = doc->FindNodeByDefNameEx(which.c_str(), nullptr, nullptr, false);
      if (!node) return Fail("no Shape or node " + which);
      doc->SetCurrentNode(node);
      // A node inside an Inline or a PROTO instance is not selected itself.
      if (doc->m_pCurrentNode != node) std::printf("select: %s is not selectable\n", which.c_str());
    } else if (step == "select-transform") {
      CNode__* node = doc->m_pCurrentNode;
      CGroup* transform = node ? node->FindTransform() : nullptr;
      if (!transform) return Fail("select-transform: no Transform above the current node");
      doc->SetCurrentNode(transform);
    } else if (step == "mirror") {
      if (!need(3)) return Fail("mirror needs X Y Z");
      const bool x = args[i] == "1", y = args[i + 1] == "1", z = args[i + 2] == "1";
      i += 3;
      doc->ApplyMirror(x, y, z, false, doc->m_pCurrentNode);
    } else if (step == "recenter") {
      RunMenuCommand(doc, CVrmlDoc::kCmdRecenter, "recenter");
    } else if (step == "enable-mesh-editor") {
      RunMenuCommand(doc, 33231, "enable-mesh-editor");
    } else if (step == "convert-nurbs") {
      RunMenuCommand(doc, CVrmlDoc::kCmdConvertToNurbsSurface, "convert-nurbs");
    } else if (step == "set-texscale") {
      if (!need(3)) return Fail("set-texscale needs DEF SU SV");
      CShape* shape = FindShape(doc, args[i]);
      CTextureTransform* t = shape ? FirstTextureTransform(shape) : nullptr;
      if (!t) return Fail("set-texscale: no TextureTransform in " + args[i]);
      const double scale[2] = {std::atof(args[i + 1].c_str()), std::atof(args[i + 2].c_str())};
      i += 3;
      t->SetFields(scale, nullptr, nullptr, nullptr);
    } else if (step == "idle") {
      app.OnIdle(0);
    } else if (step == "undo") {
      doc->OnEditUndo();
    } else if (step == "export") {
      if (!need(1)) return Fail("export needs a file");
      if (!doc->ExportScene(args[i++].c_str(), 0xA2, nullptr)) return Fail("export failed");
    } else {
      return Fail("unknown step " + step);
    }
  }
  if (!WriteMesh(doc, outPath.c_str())) return Fail("cannot write " + outPath);
  return 0;
}
