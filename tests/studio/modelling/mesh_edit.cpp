// mesh_edit: the mesh editor without a display, for scripts and corpus runs.
//
//   mesh_edit [--before BEFORE.mesh] WORLD[#DEF] OUT.mesh < SCRIPT
//
// Imports WORLD, takes the face-set Shape with the most triangles (or the
// Shape or face set named DEF), opens it in a mesh processor with a
// scripted page (edit mode 1, Solid and Wireframe on, slider 50, a marker
// Transform beside the Shape in the face set's frame), runs the script,
// writes the mesh back (no merging) and writes OUT.mesh in the face set's
// local coordinates. --before writes the face set as imported, turned
// counter-clockwise, in the same form.
//
// Script lines: select all|none, select points I,J,... (source indices),
// select box X0 Y0 Z0 X1 Y1 Z1, mode 1|2|3, slider S,
// sphere CX CY CZ RX RY RZ, drag DX DY DZ, lock on|off, planar, undo, redo,
// copy, cut, paste, refine all|adjacent|edges|sphere|triangles, abort-at K
// (the next progress window reports Abort at its K-th poll), print
// ("points P triangles T selected S undo U").
// Topology: delete selected|adjacent, remove-vertex, pop, break-away,
// turn-edge, copy-triangles, copy-new, fill-gaps, create-triangle,
// merge-collocated ignore|keep, merge-coplanar, invert, mirror X Y Z COPY
// (flags 0/1), texgen plane|cylinder|sphere|env (the marker as it stands,
// the generation transform identity), uv (prints "uv UMIN UMAX VMIN VMAX"
// over the corners of all triangles).
//
// OUT.mesh: "points P", P lines "x y z", "faces F", F lines of indices
// ending in -1.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "studio/document/document_panels.h"
#include "studio/document/undo_records.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/mesh_edit_page.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/modelling/progress_dlg.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"
#include "studio/scene/part_items.h"
#include "studio/shell/studio_app.h"
#include "tests/studio/roundtrip/scene_lister.h"

namespace {

class Page : public CMeshEditPage {
 public:
  int GetMeshEditMode() override { return mode; }
  int GetDisplayFlags() override { return 3; }
  int GetSphereShape() override { return slider; }
  CGroup* GetSphereNode() override { return marker; }
  int mode = 1, slider = 50;
  CGroup* marker = nullptr;
};

class Panels : public CDocumentPanels {
 public:
  // The document ends the edit before it undoes a step of another kind.
  CNode__* SheetMeshEditNode() override { return editing; }
  void SheetStopMeshEditing() override {
    if (stop) stop();
  }
  CNode__* editing = nullptr;
  std::function<void()> stop;
  bool HasMeshProcessor(CNode__* shape) override { return shape && Processor(shape); }
  bool LoadMeshSnapshot(CNode__* shape, const CString& file, int kind) override {
    CMeshProcessor* processor = Processor(shape);
    if (!processor) return false;
    processor->RestoreUndoState(file.GetString(), kind);
    return true;
  }
  static CMeshProcessor* Processor(CNode__* shape) {
    if (!shape->AsShape() || !static_cast<CShape*>(shape)->m_pGeometry) return nullptr;
    return static_cast<CGeo*>(static_cast<CShape*>(shape)->m_pGeometry)->m_meshProcessor;
  }
};

int TriangleCount(const CFaces* f) {
  int n = 0;
  for (int k = 0; k < f->m_coordIndexCount; ++k)
    if (f->m_coordIndex[k] < 0) ++n;
  return n;
}

// Every Shape with a face set in the scene, in list order.
void Collect(CVrmlDoc* doc, std::vector<CShape*>& shapes) {
  std::set<CNode__*> seen;
  SceneLister lister([&](CNode__* node, const CString&, int) {
    CNode__* geometry = node && node->AsShape() ? static_cast<CShape*>(node)->m_pGeometry : nullptr;
    if (geometry && geometry->m_nNodeKind == kNodeFaces && seen.insert(node).second)
      shapes.push_back(static_cast<CShape*>(node));
  });
  lister.ListChildrenOf(doc->m_pRootGroup);
}

bool WriteMesh(const char* path, const CFaces* f, bool reverse) {
  std::ofstream out(path);
  if (!out) return false;
  char line[128];
  out << "points " << f->m_pointCount << "\n";
  for (int k = 0; k < f->m_pointCount; ++k) {
    std::snprintf(line, sizeof line, "%.17g %.17g %.17g\n", f->m_points[3 * k], f->m_points[3 * k + 1],
                  f->m_points[3 * k + 2]);
    out << line;
  }
  std::vector<std::vector<int>> faces(1);
  for (int k = 0; k < f->m_coordIndexCount; ++k) {
    if (f->m_coordIndex[k] < 0) faces.emplace_back();
    else faces.back().push_back(f->m_coordIndex[k]);
  }
  faces.pop_back();
  out << "faces " << faces.size() << "\n";
  for (auto& face : faces) {
    if (reverse) std::reverse(face.begin(), face.end());
    for (int i : face) out << i << " ";
    out << "-1\n";
  }
  return static_cast<bool>(out);
}

CBoolPoint* BySource(CMeshProcessor& processor, int source) {
  for (POSITION pos = processor.m_points.GetHeadPosition(); pos;) {
    auto* p = static_cast<CBoolPoint*>(processor.m_points.GetNext(pos));
    if (p->m_sourceIndex == source) return p;
  }
  return nullptr;
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "mesh_edit: %s\n", text.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string before;
  if (args.size() >= 2 && args[0] == "--before") {
    before = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() != 2) return Fail("usage: mesh_edit [--before BEFORE.mesh] WORLD[#DEF] OUT.mesh < SCRIPT");
  std::string world = args[0], def;
  if (const size_t hash = world.rfind('#'); hash != std::string::npos) {
    def = world.substr(hash + 1);
    world.resize(hash);
  }
  // The progress window of a refinement needs no display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  AfxSetMessageBoxHandler([](LPCTSTR text, UINT type, UINT) {
    std::fprintf(stderr, "%s\n", text);
    return AfxDefaultMessageBoxAnswer(type);
  });
  CStudioApp app;
  app.m_installDir = ZORV_STAGE_DIR "/";
  app.m_bBatch = 1;
  auto* doc = new CVrmlDoc;
  doc->OnNewDocument();
  Panels panels;
  doc->m_pPanels = &panels;
  if (!doc->ImportWeb3DFile(world.c_str(), nullptr, nullptr, 4, nullptr)) return Fail("cannot import " + world);
  std::vector<CShape*> shapes;
  Collect(doc, shapes);
  CShape* shape = nullptr;
  for (CShape* s : shapes) {
    CFaces* f = static_cast<CFaces*>(s->m_pGeometry);
    if (!def.empty()) {
      if (s->m_strDefName == def.c_str() || f->m_strDefName == def.c_str()) shape = s;
    } else if (!shape || TriangleCount(f) > TriangleCount(static_cast<CFaces*>(shape->m_pGeometry))) {
      shape = s;
    }
  }
  if (!shape) return Fail("no face set in " + world);
  auto* faces = static_cast<CFaces*>(shape->m_pGeometry);
  if (!before.empty() && !WriteMesh(before.c_str(), faces, !faces->m_ccw)) return Fail("cannot write " + before);

  // The marker beside the Shape: in the same carrier, so in the face set's frame.
  double identity[12];
  SetIdentityMatrix(identity);
  Page page;
  page.marker = new CGroup(identity, nullptr, nullptr);
  page.marker->m_strDefName = "zyxtmpsphere";
  CMeshProcessor* processor = new CMeshProcessor(doc);
  faces->m_meshProcessor = processor;
  processor->LoadForEditing(faces, &page, 0);
  panels.editing = shape;
  panels.stop = [&] {
    processor->WriteBack(faces, 0);
    faces->m_meshProcessor = nullptr;
    delete processor;
    processor = nullptr;
    panels.editing = nullptr;
  };

  std::string line;
  int lineNumber = 0;
  while (std::getline(std::cin, line)) {
    ++lineNumber;
    std::istringstream in(line);
    std::string verb, what;
    if (!(in >> verb) || verb[0] == '#') continue;
    auto bad = [&] { return Fail("line " + std::to_string(lineNumber) + ": cannot read \"" + line + "\""); };
    if (!processor) return Fail("line " + std::to_string(lineNumber) + ": the edit ended with an undo of another step");
    if (verb == "select") {
      in >> what;
      if (what == "all") {
        processor->SelectAll(0);
      } else if (what == "none") {
        processor->DeselectAll();
      } else if (what == "points") {
        std::string list;
        in >> list;
        for (char& c : list)
          if (c == ',') c = ' ';
        std::istringstream items(list);
        std::vector<CBoolPoint*> points;
        int source;
        while (items >> source)
          if (CBoolPoint* p = BySource(*processor, source)) points.push_back(p);
        processor->SetSelection(points, 0, nullptr);
      } else if (what == "box") {
        double lo[3], hi[3];
        if (!(in >> lo[0] >> lo[1] >> lo[2] >> hi[0] >> hi[1] >> hi[2])) return bad();
        std::vector<CBoolPoint*> points;
        for (POSITION pos = processor->m_points.GetHeadPosition(); pos;) {
          auto* p = static_cast<CBoolPoint*>(processor->m_points.GetNext(pos));
          bool inside = true;
          for (int k = 0; k < 3; ++k)
            inside = inside && p->m_pos[k] >= std::min(lo[k], hi[k]) && p->m_pos[k] <= std::max(lo[k], hi[k]);
          if (inside) points.push_back(p);
        }
        if (!points.empty()) processor->SetSelection(points, 0, nullptr);
      } else {
        return bad();
      }
    } else if (verb == "mode") {
      if (!(in >> page.mode) || page.mode < 1 || page.mode > 3) return bad();
    } else if (verb == "slider") {
      if (!(in >> page.slider)) return bad();
    } else if (verb == "sphere") {
      double t[3], r[3];
      if (!(in >> t[0] >> t[1] >> t[2] >> r[0] >> r[1] >> r[2])) return bad();
      const double rotation[4] = {0, 0, 1, 0}, centre[3] = {0, 0, 0};
      page.marker->SetNodeTransform(t, rotation, centre, r, 1, 1);
    } else if (verb == "drag") {
      double d[3];
      if (!(in >> d[0] >> d[1] >> d[2])) return bad();
      double from[12], to[12];
      CopyVector(12, page.marker->m_Matrix, from);
      CopyVector(12, from, to);
      for (int k = 0; k < 3; ++k) to[9 + k] += d[k];
      processor->OnVertexDrag(from, from, 1, nullptr);
      processor->OnVertexDrag(to, from, 0, nullptr);
      processor->OnVertexDrag(to, from, 2, nullptr);
      // The marker goes with the manipulator.
      const double t[3] = {to[9], to[10], to[11]};
      page.marker->SetNodeTransform(t, nullptr, nullptr, nullptr, 1, 1);
    } else if (verb == "lock") {
      in >> what;
      if (what != "on" && what != "off") return bad();
      processor->SetSphereLock(what == "on");
    } else if (verb == "planar") {
      processor->ForcePlanar();
    } else if (verb == "undo") {
      doc->Undo();
    } else if (verb == "redo") {
      doc->Redo();
    } else if (verb == "copy") {
      processor->CopyTriangles();
    } else if (verb == "cut") {
      processor->CutTriangles();
    } else if (verb == "paste") {
      processor->PasteTriangles();
    } else if (verb == "refine") {
      in >> what;
      const char* modes[] = {"all", "adjacent", "edges", "sphere", "triangles"};
      int mode = -1;
      for (int k = 0; k < 5; ++k)
        if (what == modes[k]) mode = k;
      if (mode < 0) return bad();
      processor->Refine(mode);
    } else if (verb == "abort-at") {
      // The next progress window reports Abort at its K-th poll.
      int k = 0;
      if (!(in >> k) || k < 1) return bad();
      auto polls = std::make_shared<int>(0);
      CProgressDlg::SetAbortSource([polls, k] {
        if (++*polls < k) return false;
        CProgressDlg::SetAbortSource(nullptr);
        return true;
      });
    } else if (verb == "delete") {
      in >> what;
      if (what != "selected" && what != "adjacent") return bad();
      processor->DeleteTriangles(what == "adjacent");
    } else if (verb == "remove-vertex") {
      processor->RemoveSelectedVertices();
    } else if (verb == "pop") {
      processor->PopFaces(0);
    } else if (verb == "break-away") {
      processor->BreakAwayFaces();
    } else if (verb == "turn-edge") {
      processor->TurnEdges();
    } else if (verb == "copy-triangles") {
      processor->CopySelectedTriangles(0);
    } else if (verb == "copy-new") {
      processor->CopyIntoNewFaceSet();
    } else if (verb == "fill-gaps") {
      processor->FillGaps();
    } else if (verb == "create-triangle") {
      processor->CreateTriangle();
    } else if (verb == "merge-collocated") {
      in >> what;
      if (what != "ignore" && what != "keep") return bad();
      processor->MergeCollocatedVertices(what == "ignore");
    } else if (verb == "merge-coplanar") {
      processor->MergeCoplanarFaces();
    } else if (verb == "invert") {
      processor->InvertSelectedTriangles();
    } else if (verb == "mirror") {
      int axes[3], copy;
      if (!(in >> axes[0] >> axes[1] >> axes[2] >> copy)) return bad();
      processor->MirrorSelectedTriangles(axes, copy);
    } else if (verb == "texgen") {
      in >> what;
      const char* types[] = {"plane", "cylinder", "sphere", "env"};
      int type = -1;
      for (int k = 0; k < 4; ++k)
        if (what == types[k]) type = k;
      if (type < 0) return bad();
      double g[6];
      SetIdentityMatrix2D(g);
      // As the page's Apply: a full undo snapshot, then the generation.
      processor->RecordFullUndo();
      processor->GenerateTexCoords(type, g, nullptr);
    } else if (verb == "uv") {
      double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
      for (POSITION pos = processor->m_faces1.GetHeadPosition(); pos;) {
        auto* f = static_cast<CBoolFace*>(processor->m_faces1.GetNext(pos));
        for (POSITION c = f->m_dirEdges.GetHeadPosition(); c;) {
          auto* e = static_cast<CBoolDirEdge*>(f->m_dirEdges.GetNext(c));
          const double uv[2] = {e->m_u, e->m_v};
          for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], uv[k]), hi[k] = std::max(hi[k], uv[k]);
        }
      }
      std::printf("uv %.9g %.9g %.9g %.9g\n", lo[0], hi[0], lo[1], hi[1]);
    } else if (verb == "print") {
      std::printf("points %d triangles %d selected %d undo %d\n", static_cast<int>(processor->m_points.GetCount()),
                  static_cast<int>(processor->m_faces1.GetCount()), static_cast<int>(processor->m_selection.GetCount()),
                  static_cast<int>(doc->m_pUndoList->GetCount()));
    } else {
      return Fail("line " + std::to_string(lineNumber) + ": unknown command \"" + verb + "\"");
    }
  }
  if (!processor) return Fail("the edit ended with an undo of another step");
  panels.stop();
  delete page.marker;
  const bool written = WriteMesh(args[1].c_str(), faces, false);
  doc->m_pPanels = nullptr;
  delete doc;
  return written ? 0 : Fail("cannot write " + args[1]);
}
