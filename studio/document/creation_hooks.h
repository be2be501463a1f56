// What the creation commands ask of the window layer: the cursor of a
// resource number, the materials dialog and the Node Type dialog. The
// window layer installs them; without them (the display-free build, tests)
// no cursor is loaded, Edit Materials returns the preselected material and
// the Node Type question counts as cancelled.
#pragma once

#include <functional>

#include "platform/mfc/cstring.h"
#include "platform/mfc/wintypes.h"

class CVrmlDoc;

struct CreationHooks {
  std::function<HCURSOR(int resourceId)> loadCursor;
  // Runs the materials dialog modally; the chosen material number.
  std::function<int(CVrmlDoc* document, int preselect)> runMaterialsDialog;
  // Asks for the X3D node type to create; false on Cancel.
  std::function<bool(CString& typeName)> askNodeType;
  // The display text on the system clipboard; false when it holds none.
  std::function<bool(CString& text)> clipboardText;
  // The live modes that a command ends before it changes the scene, in
  // this order: the animation playback window closes, a running scene
  // simulation ends, the "Deform Skin as Joints Move" mode stops. The
  // animation tools install them; without them none of the modes runs.
  std::function<void()> closePlaybackWindow;
  std::function<void()> endSimulation;
  // A simulation of the document ends before its scene goes (the document
  // is emptied or deleted).
  std::function<void(CVrmlDoc* document)> endSimulationOf;
  std::function<void(CVrmlDoc* document)> stopSkinDeformation;
};
CreationHooks& GetCreationHooks();

// The selectable flag of each node kind (index NodeKind, 35 entries, all 1
// at start); the pick filters of the views and the scene tree honour it.
int* GetSelectionFilterFlags();
