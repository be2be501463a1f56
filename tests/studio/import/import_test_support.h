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
