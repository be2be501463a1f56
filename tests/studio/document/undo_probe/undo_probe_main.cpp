// zorv_undo_probe WORLD [--limit N] [--keep DIR]: undo and redo of the
// editing core on an imported world, without a display.
//
// The world is imported as zorv_roundtrip imports it (a ".zvw" is opened) in
// automation mode; message boxes go to standard error with their default
// answer, except the deletion's question about dependent nodes, answered
// Yes. E0 is the X3D XML export of the scene. The probed nodes are the
// nodes in the children lists of the groups below the import group, depth
// first through group children only (a carrier Transform stands for the
// node it carries); --limit keeps N of them, spread evenly, the first and
// the last among them. For each probed node k:
//   - it is deleted as the Delete command deletes it; undoing the steps that
//     added (at least one) must export E0, redoing them must export what the
//     deletion exported, and they are undone again;
//   - it is renamed to a name the scene lacks, marked changed and the current
//     node cleared: exactly one step must be added, and undoing it must
//     export E0.
// Each failure prints "FAIL k delete|undo|redo|edit LABEL: what"; the last
// line is "probed=N failures=F". The exit code is 0 without failures, 1 with
// failures, 2 when the world is refused or has nothing to probe. With --keep
// DIR the compared exports are written there: before.x3d, and per k (from 1)
// k-deleted.x3d, k-undone.x3d, k-redone.x3d, k-edited.x3d and
// k-edit-undone.x3d.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "studio/document/node_places.h"
#include "studio/document/scene_walker.h"
#include "studio/document/undo_records.h"
#include "studio/document/vrml_doc.h"
#include "studio/import/xml_parse.h"
#include "studio/scene/group.h"
#include "studio/shell/studio_app.h"

namespace {

namespace fs = std::filesystem;

bool EndsWith(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != tail[i]) return false;
  return true;
}

CGroup* GroupOf(CNode__* node) { return node && node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr; }

// A probed node as the child positions that lead to it from the probe root,
// so that it is found again after undo has replaced nodes by their copies.
using NodePath = std::vector<int>;

CNode__* Resolve(CNode__* root, const NodePath& path) {
  CNode__* node = root;
  for (int index : path) {
    CGroup* group = GroupOf(node);
    if (!group) return nullptr;
    POSITION pos = group->m_Children.FindIndex(index);
    if (!pos) return nullptr;
    node = static_cast<CNode__*>(group->m_Children.GetAt(pos));
  }
  return node;
}

void CollectPaths(CNode__* node, NodePath& path, std::vector<NodePath>& out, int depth) {
  CGroup* group = GroupOf(node);
  if (!group || depth > 100000) return;
  int index = 0;
  for (POSITION pos = group->m_Children.GetHeadPosition(); pos; ++index) {
    auto* child = static_cast<CNode__*>(group->m_Children.GetNext(pos));
    path.push_back(index);
    // A carrier stands for its linked node, which is probed in its place.
    if (child && !(CarrierOf(child->ResolveLinkedNode()) == child)) out.push_back(path);
    if (child) CollectPaths(child, path, out, depth + 1);
    path.pop_back();
  }
}

// One opened or imported world.
struct World {
  std::unique_ptr<CVrmlDoc> doc;
  CNode__* root = nullptr;  // the import group (the ground group of a world file)
};

World Load(const std::string& input) {
  World world;
  world.doc = std::make_unique<CVrmlDoc>();
  CVrmlDoc* doc = world.doc.get();
  doc->OnNewDocument();
  if (EndsWith(input, ".zvw")) {
    if (!doc->OnOpenDocument(input.c_str()) || doc->m_bOpenRefused) return World{};
    world.root = doc->GetGroundGroup();
  } else {
    CNode__* imported = doc->ImportWeb3DFile(input.c_str(), nullptr, nullptr, kImportQuiet, nullptr);
    if (!imported) return World{};
    world.root = imported->ResolveLinkedNode();
  }
  return world;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Prober {
 public:
  Prober(std::string input, std::string keep, std::string scratch)
      : m_input(std::move(input)), m_keep(std::move(keep)), m_scratch(std::move(scratch)) {}

  int Run(int limit) {
    m_world = Load(m_input);
    if (!m_world.doc || !m_world.root) {
      std::printf("refused: %s\n", m_input.c_str());
      std::printf("probed=0 failures=0\n");
      return 2;
    }
    std::vector<NodePath> paths;
    NodePath path;
    CollectPaths(m_world.root, path, paths, 0);
    if (limit > 0 && static_cast<int>(paths.size()) > limit) {
      // N spread evenly, the first and the last among them.
      std::vector<NodePath> kept;
      const size_t n = paths.size();
      for (int i = 0; i < limit; ++i) {
        const size_t at = limit == 1 ? 0 : static_cast<size_t>((static_cast<double>(i) * (n - 1)) / (limit - 1) + 0.5);
        kept.push_back(paths[at]);
      }
      paths.swap(kept);
    }
    if (paths.empty()) {
      std::printf("probed=0 failures=0\n");
      return 2;
    }
    m_e0 = Export("before.x3d");
    int k = 0;
    for (const NodePath& p : paths) Probe(++k, p);
    std::printf("probed=%d failures=%d\n", k, m_failures);
    return m_failures ? 1 : 0;
  }

 private:
  CVrmlDoc* Doc() { return m_world.doc.get(); }

  std::string Export(const std::string& name) {
    const std::string path = (fs::path(m_keep.empty() ? m_scratch : m_keep) / name).string();
    Doc()->ExportScene(path.c_str(), 0xA2, nullptr);
    std::string text = ReadFile(path);
    if (m_keep.empty()) {
      std::error_code error;
      fs::remove(path, error);
    }
    return text;
  }

  void Fail(int k, const char* what, const CString& label, const std::string& reason) {
    std::printf("FAIL %d %s %s: %s\n", k, what, label.GetString(), reason.c_str());
    std::fflush(stdout);
    ++m_failures;
    m_dirty = true;
  }

  CUndoRecord* CurrentStep() { return Doc()->m_pUndoList->StepAt(Doc()->m_posUndo); }

  // Undoes until the step before the operation is current again; the count
  // of steps undone, or -1 when that step is never reached.
  int UndoBackTo(CUndoRecord* before) {
    for (int count = 0; count < 1000; ++count) {
      if (CurrentStep() == before) return count;
      if (!Doc()->CanUndo()) return -1;
      Doc()->Undo();
    }
    return -1;
  }

  // A DEF name that no node of the scene has.
  CString UnusedName(int k) {
    for (int n = 0;; ++n) {
      CString name;
      name.Format("UndoProbe%d_%d", k, n);
      CSceneWalker finder(Doc(), SceneWalkOp::FindByDefName, 0);
      finder.m_text = name;
      finder.Walk(nullptr);
      if (!finder.m_found) return name;
    }
  }

  void Reload() {
    if (!m_dirty) return;
    m_world = Load(m_input);
    m_dirty = false;
  }

  void Probe(int k, const NodePath& path) {
    Reload();
    if (!m_world.doc) return;
    const std::string prefix = std::to_string(k) + "-";
    CNode__* node = Resolve(m_world.root, path);
    if (!node) return;
    node = node->ResolveLinkedNode();
    CString label = Doc()->GetNodeLabel(node);

    // Delete, undo, redo, undo.
    CUndoRecord* before = CurrentStep();
    Doc()->SetCurrentNode(node);
    Doc()->DeleteCurrentNode();
    Doc()->SetCurrentNode(nullptr);
    const std::string deleted = Export(prefix + "deleted.x3d");
    const int steps = UndoBackTo(before);
    if (steps < 1) {
      Fail(k, "delete", label, steps == 0 ? "no undo step was added" : "the steps added cannot be undone");
      return;
    }
    if (Export(prefix + "undone.x3d") != m_e0) {
      Fail(k, "undo", label, "the export after undoing the deletion differs from the one before it");
      return;
    }
    for (int i = 0; i < steps; ++i) Doc()->Redo();
    if (Export(prefix + "redone.x3d") != deleted) {
      Fail(k, "redo", label, "the export after redoing the deletion differs from the one after the deletion");
      return;
    }
    for (int i = 0; i < steps; ++i) Doc()->Undo();
    if (CurrentStep() != before || Export(prefix + "undone.x3d") != m_e0) {
      Fail(k, "undo", label, "undoing the redone deletion does not give the export before it");
      return;
    }

    // Rename: one step, undone to E0.
    node = Resolve(m_world.root, path);
    if (!node) {
      Fail(k, "edit", label, "the node is not found again after undo");
      return;
    }
    node = node->ResolveLinkedNode();
    before = CurrentStep();
    Doc()->SetCurrentNode(node);
    node->SetDefName(UnusedName(k));
    node->m_bModified = 1;
    Doc()->SetCurrentNode(nullptr);
    Export(prefix + "edited.x3d");
    const int edits = UndoBackTo(before);
    if (edits != 1) {
      Fail(k, "edit", label, edits < 0 ? "the edit cannot be undone" : std::to_string(edits) + " steps were added, not one");
      return;
    }
    if (Export(prefix + "edit-undone.x3d") != m_e0) Fail(k, "edit", label, "the export after undoing the rename differs from the one before it");
  }

  std::string m_input, m_keep, m_scratch;
  World m_world;
  std::string m_e0;
  int m_failures = 0;
  bool m_dirty = false;
};

}  // namespace

int main(int argc, char** argv) {
  std::string input, keep;
  int limit = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--limit") == 0 && i + 1 < argc) {
      limit = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc) {
      keep = argv[++i];
    } else if (input.empty()) {
      input = argv[i];
    } else {
      input.clear();
      break;
    }
  }
  if (input.empty()) {
    std::fprintf(stderr, "usage: zorv_undo_probe WORLD [--limit N] [--keep DIR]\n");
    return 2;
  }
  std::error_code error;
  input = fs::absolute(input, error).string();
  if (!keep.empty()) {
    keep = fs::absolute(keep, error).string();
    fs::create_directories(keep, error);
  }
  char pattern[] = "/tmp/zorv_undo_probe_XXXXXX";
  const char* made = keep.empty() ? mkdtemp(pattern) : nullptr;
  const std::string scratch = made ? made : keep;

  AfxSetMessageBoxHandler([](LPCTSTR text, UINT type, UINT) {
    std::fprintf(stderr, "%s\n", text);
    // The deletion asks whether the dependent nodes are cleaned: yes.
    if (std::strstr(text, "The following nodes are dependent on the node to be deleted:") == text) return IDYES;
    return AfxDefaultMessageBoxAnswer(type);
  });
  CStudioApp app;
  app.m_installDir = ZORV_STAGE_DIR "/";
  app.m_bBatch = 1;
  int code = 2;
  {
    Prober prober(input, keep, scratch);
    code = prober.Run(limit);
  }
  if (made) fs::remove_all(scratch, error);
  return code;
}
