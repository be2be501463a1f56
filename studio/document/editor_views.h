// What the document's 2-D editor operations ask of the views and frames
// that the window layer owns: a view's editor records, its frame brought
// forward or closed, a new window on the document, the frame placed, and
// the floating cross-section tool bar. The view layer installs them;
// without them (the display-free build) no view edits anything.
#pragma once

#include <functional>

#include "platform/mfc/geometry.h"

class CCurvePointArray;
class CTexCoordEditorData;
class CVrmlDoc;
class CVrmlView;

struct EditorViewServices {
  // The view's cross-section working curve or texture-editor record, or null.
  std::function<CCurvePointArray*(CVrmlView*)> sectionCurveOf;
  std::function<CTexCoordEditorData*(CVrmlView*)> texEditorOf;
  // The view's frame becomes the active MDI child; is closed.
  std::function<void(CVrmlView*)> activateFrame;
  std::function<void(CVrmlView*)> closeFrame;
  // The main frame's New Window command (57648) on the document.
  std::function<void(CVrmlDoc*)> openNewWindow;
  // The view's frame moves to the rectangle (main window client coordinates).
  std::function<void(CVrmlView*, const CRect&)> placeFrame;
  // The floating cross-section tool bar is hidden.
  std::function<void()> hideCrossSectionBar;
};
EditorViewServices& GetEditorViewServices();
