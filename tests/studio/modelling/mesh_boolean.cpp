// mesh_boolean: the Boolean Operations command without a display, for
// scripts and measurements.
//
//   mesh_boolean [--seed N] [--abort-at K] [--undo] [--convert-only]
//                CHOICE OUTPUT A B OUT.mesh
//
// A and B are world files, imported as the studio imports them (B into A's
// document). Each operand is the Shape with the most triangles of its file,
// or the Shape or geometry named DEF with FILE#DEF; B may also be
// sphere:CX,CY,CZ,R (a default-quality Sphere of radius R under a Transform
// at that place). Node 1 is A's Shape, node 2 B's. CHOICE is the dialog's
// operation (0 "Node 1 Cuts Node 2", 1 "Node 2 Cuts Node 1", 2 "Intersection",
// 3 "Union"), OUTPUT its output choice 0-2; the command runs with the dialog
// answered so. --seed seeds the studio's PseudoRandom first; --abort-at K
// makes the progress window report Abort at its K-th poll; --undo then
// undoes every step the command recorded after the conversions;
// --convert-only converts both and stops.
//
// OUT.mesh holds every Shape with a face set, in scene order: a line
// "shape NAME ccw C points P faces F" (NAME its DEF name, - without one),
// P lines "v x y z" (world coordinates) and F lines "f i j k ..." (coordIndex
// order, 0-based). It prints "shapes S undo U" (U: the undo steps the command
// recorded, the conversions included).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "platform/ui/cdialog.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "studio/document/document_panels.h"
#include "studio/document/node_matrices.h"
#include "studio/document/undo_records.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/progress_dlg.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"
#include "studio/shell/studio_app.h"
#include "tests/studio/roundtrip/scene_lister.h"

namespace {

class Panels : public CDocumentPanels {
 public:
  void HistoryAddStep(CUndoRecord*) override { ++steps; }
  void HistoryRemoveStep(CUndoRecord*) override { --steps; }
  int steps = 0;
};

int Fail(const std::string& text) {
  std::fprintf(stderr, "mesh_boolean: %s\n", text.c_str());
  return 2;
}

// Every Shape of the scene, in list order.
std::vector<CShape*> Shapes(CVrmlDoc* doc) {
  std::vector<CShape*> shapes;
  std::set<CNode__*> seen;
  SceneLister lister([&](CNode__* node, const CString&, int) {
    if (node && node->AsShape() && seen.insert(node).second) shapes.push_back(static_cast<CShape*>(node));
  });
  lister.ListChildrenOf(doc->m_pRootGroup);
  return shapes;
}

int Triangles(CVrmlDoc* doc, CShape* shape) {
  auto* geometry = shape->m_pGeometry ? dynamic_cast<CGeo*>(shape->m_pGeometry) : nullptr;
  if (!geometry) return -1;
  CFaces* mesh = geometry->BuildMesh(doc);
  if (!mesh) return -1;
  int n = 0;
  for (int k = 0; k < mesh->m_coordIndexCount; ++k)
    if (mesh->m_coordIndex[k] < 0) ++n;
  const bool owned = mesh != geometry && !(geometry->m_nNodeKind == kNodeGeoRef &&
                                           static_cast<CGeoRef*>(geometry)->GetReferencedGeometry() == mesh);
  if (owned) delete mesh;
  return n;
}

// The operand among the Shapes not yet seen: named, or the one with the most triangles.
CShape* Pick(CVrmlDoc* doc, const std::set<CShape*>& before, const std::string& def) {
  CShape* best = nullptr;
  int most = -1;
  for (CShape* s : Shapes(doc)) {
    if (before.count(s)) continue;
    if (!def.empty()) {
      if (s->m_strDefName == def.c_str() || (s->m_pGeometry && s->m_pGeometry->m_strDefName == def.c_str())) return s;
      continue;
    }
    const int n = Triangles(doc, s);
    if (n > most) {
      most = n;
      best = s;
    }
  }
  return best;
}

CShape* Import(CVrmlDoc* doc, std::string file, std::string& error) {
  std::set<CShape*> before;
  for (CShape* s : Shapes(doc)) before.insert(s);
  if (file.rfind("sphere:", 0) == 0) {
    double c[4];
    if (std::sscanf(file.c_str() + 7, "%lf,%lf,%lf,%lf", &c[0], &c[1], &c[2], &c[3]) != 4 || !(c[3] > 0)) {
      error = "bad sphere " + file;
      return nullptr;
    }
    double matrix[12];
    SetIdentityMatrix(matrix);
    for (int i = 0; i < 3; ++i) matrix[9 + i] = c[i];
    doc->CreateSphere(c[3], doc->GetGroundGroup(), matrix);
    return Pick(doc, before, "");
  }
  std::string def;
  if (const size_t hash = file.rfind('#'); hash != std::string::npos) {
    def = file.substr(hash + 1);
    file.resize(hash);
  }
  if (!doc->ImportWeb3DFile(file.c_str(), nullptr, nullptr, 4, nullptr)) {
    error = "cannot import " + file;
    return nullptr;
  }
  CShape* shape = Pick(doc, before, def);
  if (!shape) error = "no shape in " + file;
  return shape;
}

bool WriteMesh(const char* path, CVrmlDoc* doc, int& count) {
  std::ofstream out(path);
  if (!out) return false;
  count = 0;
  char line[160];
  for (CShape* s : Shapes(doc)) {
    if (!s->m_pGeometry || s->m_pGeometry->m_nNodeKind != kNodeFaces) continue;
    const auto* f = static_cast<CFaces*>(s->m_pGeometry);
    ++count;
    double matrix[12];
    GetNodeWorldMatrix(s->m_pGeometry, matrix, true, nullptr);
    std::vector<std::vector<int>> faces(1);
    for (int k = 0; k < f->m_coordIndexCount; ++k) {
      if (f->m_coordIndex[k] < 0) faces.emplace_back();
      else faces.back().push_back(f->m_coordIndex[k]);
    }
    faces.pop_back();
    out << "shape " << (s->m_strDefName.IsEmpty() ? "-" : s->m_strDefName.GetString()) << " ccw " << f->m_ccw
        << " points " << f->m_pointCount << " faces " << faces.size() << "\n";
    for (int k = 0; k < f->m_pointCount; ++k) {
      double w[3];
      TransformPoint(matrix, f->m_points + 3 * k, w);
      std::snprintf(line, sizeof line, "v %.17g %.17g %.17g\n", w[0], w[1], w[2]);
      out << line;
    }
    for (auto& face : faces) {
      out << "f";
      for (int i : face) out << " " << i;
      out << "\n";
    }
  }
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  long seed = -1;
  int abortAt = 0;
  bool undo = false, convertOnly = false;
  while (!args.empty() && args[0].rfind("--", 0) == 0) {
    if (args[0] == "--seed" && args.size() > 1) {
      seed = std::strtol(args[1].c_str(), nullptr, 10);
      args.erase(args.begin(), args.begin() + 2);
    } else if (args[0] == "--abort-at" && args.size() > 1) {
      abortAt = std::atoi(args[1].c_str());
      args.erase(args.begin(), args.begin() + 2);
    } else if (args[0] == "--undo") {
      undo = true;
      args.erase(args.begin());
    } else if (args[0] == "--convert-only") {
      convertOnly = true;
      args.erase(args.begin());
    } else {
      break;
    }
  }
  if (args.size() != 5)
    return Fail("usage: mesh_boolean [--seed N] [--abort-at K] [--undo] [--convert-only] CHOICE OUTPUT A B OUT.mesh");
  const int choice = std::atoi(args[0].c_str()), output = std::atoi(args[1].c_str());
  if (choice < 0 || choice > 3 || output < 0 || output > 2) return Fail("CHOICE is 0-3 and OUTPUT 0-2");

  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  AfxSetMessageBoxHandler([](LPCTSTR text, UINT type, UINT) {
    std::fprintf(stderr, "%s\n", text);
    return AfxDefaultMessageBoxAnswer(type);
  });
  CStudioApp app;
  app.m_installDir = ZORV_STAGE_DIR "/";
  app.m_bBatch = 1;
  AfxEnsureUiApplication();
  std::string errors;
  AfxLoadResourceFolder(ZORV_STAGE_DIR "/stf", &errors);
  auto* doc = new CVrmlDoc;
  doc->OnNewDocument();
  Panels panels;
  doc->m_pPanels = &panels;
  std::string error;
  CShape* a = Import(doc, args[2], error);
  if (!a) return Fail(error);
  CShape* b = Import(doc, args[3], error);
  if (!b) return Fail(error);
  if (a == b) return Fail("the two operands are one Shape");

  const int start = panels.steps;
  doc->ConvertShapeToFaces(a, 0);
  doc->ConvertShapeToFaces(b, 0);
  const int converted = panels.steps;
  int shapes = 0, recorded = converted - start;
  if (!convertOnly) {
    if (seed >= 0) SeedPseudoRandom(static_cast<double>(seed));
    int polls = 0;
    if (abortAt > 0) CProgressDlg::SetAbortSource([&] { return ++polls == abortAt; });
    // Node 2 selected first, node 1 last: node 1 is current.
    doc->SetCurrentNode(b);
    doc->SetCurrentNode(a);
    CTestResponder responder;
    responder.ExpectDialog(301, [&](CDialog& dlg) {
      const int operations[4] = {1263, 1264, 1265, 1092};
      for (int k = 0; k < 4; ++k) dlg.CheckDlgButton(operations[k], k == choice ? 1 : 0);
      for (int k = 0; k < 3; ++k) dlg.CheckDlgButton(1282 + k, k == output ? 1 : 0);
      dlg.PressButton(IDOK);
    });
    doc->RunBooleanCommand(choice);
    CProgressDlg::SetAbortSource(nullptr);
    recorded = panels.steps - start;
    if (undo) {
      for (int k = panels.steps; k > converted; --k) doc->Undo();
    }
  }
  if (!WriteMesh(args[4].c_str(), doc, shapes)) return Fail("cannot write " + args[4]);
  std::printf("shapes %d undo %d\n", shapes, recorded);
  doc->m_pPanels = nullptr;
  return 0;
}
