// Writes a text to a temporary file and imports it detached, collecting the
// message boxes shown.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "studio/document/selection_services.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"

// The node an imported object is: the import puts each object in a carrier
// Transform of its own (option value 8 marks what it made), and a Transform
// that others reference in a carrier and a group "New" + its name; those
// are looked through.
inline CNode__* ImportedObject(CNode__* node) {
  for (int depth = 0; node && node->m_nNodeKind == kNodeGroup && depth < 8; ++depth) {
    CGroup* group = node->AsGroup();
    CGroup* linked = group->m_pLinkedNode && group->m_pLinkedNode->m_nNodeKind == kNodeGroup
                         ? group->m_pLinkedNode->AsGroup()
                         : nullptr;
    if (!(group->m_nOptions & 8u) && !(linked && (linked->m_nOptions & 8u) && group->m_nSubtype == kGroupTransform &&
                                       group->m_Children.GetCount() == 1 && linked->m_Children.GetCount() == 1 &&
                                       linked->m_strDefName.Find("New") == 0))
      break;
    if (group->m_pLinkedNode)
      node = group->m_pLinkedNode;
    else if (group->m_Children.GetCount() == 1)
      node = static_cast<CNode__*>(group->m_Children.GetHead());
    else
      break;
  }
  return node;
}

// The index-th object of an imported group (see ImportedObject).
inline CNode__* ImportedChild(CGroup* group, int index) {
  return group ? ImportedObject(ListGetAtIndex(group->m_Children, index)) : nullptr;
}

struct ImportRun {
  std::vector<std::string> messages;
  CGroup* group = nullptr;
};

inline ImportRun ImportText(CVrmlDoc& document, const std::string& text, const char* name = "t.wrl") {
  ImportRun run;
  std::string path = (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + name)).string();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  auto old = AfxSetMessageBoxHandler([&run](LPCTSTR message, UINT, UINT) {
    run.messages.push_back(message);
    return IDOK;
  });
  run.group = static_cast<CGroup*>(document.ImportVrmlFile(path.c_str(), nullptr, nullptr, 1 | 4, nullptr));
  // The detached result is the caller's to delete: the document forgets it
  // first (the import put it on the selection history).
  if (run.group) document.ForgetNode(run.group, nullptr);
  AfxSetMessageBoxHandler(old);
  std::remove(path.c_str());
  return run;
}

// While it lives, the document has one ordinary 3-D view whose fits are
// counted: zooms to the whole scene (the root group) and grid fits.
class ViewFitCounter {
 public:
  explicit ViewFitCounter(CVrmlDoc& document) : saved_(GetSelectionServices()) {
    SelectionServices& services = GetSelectionServices();
    services.listViews = [this](CVrmlDoc*, std::vector<ViewPlace>& views) {
      ViewPlace place;
      place.view = &view_;
      views.push_back(place);
    };
    services.zoomViewToFit = [this, &document](void* v, CNode__* node) {
      if (v == &view_ && node == document.m_pRootGroup) ++zooms;
    };
    services.fitViewGrid = [this](void* v) {
      if (v == &view_) ++gridFits;
    };
  }
  ~ViewFitCounter() { GetSelectionServices() = saved_; }
  ViewFitCounter(const ViewFitCounter&) = delete;
  ViewFitCounter& operator=(const ViewFitCounter&) = delete;
  int zooms = 0;
  int gridFits = 0;

 private:
  SelectionServices saved_;
  int view_ = 0;
};
