// What the selection, clipboard and view commands ask of the windows and
// tools that later layers own: the property sheet's key editing, the mesh
// editor, the simulation, the system clipboard, the 3-D views' places, the
// help opener and the dialogs. The window layer installs them; without them
// (the display-free build, tests) every question answers no and every
// dialog counts as cancelled.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/mfc/coblist.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/geometry.h"

class CNode__;
class CViewData;
class CVrmlDoc;

// One 3-D view of a document as the view order sees it.
struct ViewPlace {
  void* view = nullptr;
  CRect rect;  // the window rectangle in screen coordinates
  bool ordinary = true;  // neither cross-section nor texture-coordinate editor
};

struct SelectionServices {
  // The property sheet steps its key or vertebra selection (-1 back, +1
  // forward); false when it does not.
  std::function<bool(CVrmlDoc*, int step)> sheetStepKey;
  // Whether the mesh editor of the node has a pending sub-edit.
  std::function<bool(CNode__*)> meshEditPending;
  // The simulation object, and ending it.
  std::function<bool()> simulationObjectExists;
  std::function<void(CVrmlDoc*)> endSimulation;
  // Puts display text on the system clipboard; false when it failed.
  std::function<bool(const CString&)> setClipboardText;
  // The document's 3-D views.
  std::function<void(CVrmlDoc*, std::vector<ViewPlace>&)> listViews;
  std::function<void(void* view, CNode__* node)> zoomViewToFit;
  // The main frame's active view (any document's), or null.
  std::function<void*()> frameActiveView;
  // The view adapts its grid spacing to the scene extent.
  std::function<void(void* view)> fitViewGrid;
  // Browser simulation's layout: every 3-D view of every document; a
  // view's camera and settings into or back from a view record (saving also
  // resets its interaction state); a view's frame hidden or shown again
  // (and the view marked hidden); the main window's rectangle, moving it
  // without changing its Z order, and the size of a maximised window.
  std::function<void(std::vector<std::pair<CVrmlDoc*, void*>>&)> listAllViews;
  std::function<void(void* view, CViewData* record)> saveViewData;
  std::function<void(void* view, CViewData* record)> loadViewData;
  // The view brings its background layer in line with its background record.
  std::function<void(void* view)> updateBackgroundLayer;
  // The view's layer identifier (the owning view of its background layer).
  std::function<int(void* view)> viewLayerId;
  std::function<void(void* view, bool show)> showViewFrame;
  std::function<bool(CRect&)> mainWindowRect;
  std::function<void(const CRect&)> moveMainWindow;
  std::function<void(int& cx, int& cy)> maximizedSize;
  // Opens a help page name (null: the start page) through the help opener.
  std::function<void(const char*)> openHelpPage;
  // The vertical pixels per logical inch of the screen.
  std::function<int()> screenPixelsPerInchY;
  // The Animation Time Factor dialog: false on Cancel.
  std::function<bool(double& factor)> askTimeFactor;
  // The Node DEF Names and Metadata Editor dialogs.
  std::function<void(CVrmlDoc*, CNode__*)> editNodeNames;
  std::function<void(CVrmlDoc*, CNode__*)> editNodeMetadata;
  // The Export dialog of a node's export marks and aliases.
  std::function<void(CVrmlDoc*, CNode__*)> editExportedNodes;
  // The header pair editor over a list of the document (mode 0 metadata
  // names and contents, 1 component names and levels).
  std::function<void(CStringList* list, int mode)> editHeaderPairs;
  // The view shows a standard view: 0 left, 1 front, 2 right, 3 top,
  // 4 bottom, 5 back.
  std::function<void(void* view, int index)> setStandardView;
  // The tree window expands or collapses every item, or the selected one,
  // and everything below it.
  std::function<void(CVrmlDoc*, bool expand, bool selectedOnly)> treeExpand;
  // The sheet copies or pastes the animated nodes' state at the current key.
  std::function<void(CVrmlDoc*, bool paste)> animationKeys;
};
SelectionServices& GetSelectionServices();
