// The studio-wide editing modes: the tool mode that the next click in a 3-D
// view serves, the sticky tool mode that survives the end of a use, and the
// simulation state that the command-state handlers read; the command whose
// menu item shows a tool mode checked.
#pragma once

#include "platform/mfc/cmdtarget.h"

// The current tool mode (0 none); one value serves all open documents.
extern int ToolMode;
// A tool mode that comes back after each use, or 0.
extern int StickyToolMode;
// 0 when no simulation runs, 2 while one runs (written by the simulation).
extern int g_nSimulationState;
// The running simulation's idle step (set by the simulation): true while it
// wants more idle time; null or false when none runs.
extern bool (*g_pfnSimulationIdle)();

// The command id whose menu item shows the tool mode checked; 0 for modes
// that no item shows (35, 36, 38 to 42, 53 among them). Both sensor modes
// (26 and 44) give the one create-sensor command.
constexpr unsigned ToolModeCommandId(int mode) {
  switch (mode) {
    case 1: return 32772;   // Zoom Window
    case 2: return 32783;   // Dynamic Rotate
    case 11: return 32777;  // Create Box
    case 12: return 32778;  // Create Cylinder
    case 13: return 32779;  // Create Cone
    case 14: return 32780;  // Create Sphere
    case 15: return 32796;  // Create Extrusion
    case 16: return 32787;  // Create Revolution
    case 17: return 32781;  // Create Group
    case 18: return 32830;  // Create Inline
    case 19: return 32829;  // Create Viewpoint
    case 20: return 32832;  // Create Sound
    case 21: return 32834;  // Create Light
    case 22: return 32946;  // Create Reference
    case 23: return 32837;  // Paste
    case 24: return 32869;  // Create Swept Extrusion or Nurbs
    case 25: return 32871;  // Create Sculptured Surface or Nurbs
    case 26:
    case 44: return 32883;  // create sensor
    case 27: return 32885;  // Create Animation
    case 30: return 32889;  // Create Switch or LOD
    case 31: return 32921;  // Create Background
    case 32: return 32934;  // Pan
    case 37: return 33198;  // create NURBS deformation
    case 43: return 33331;  // Paste Character
    case 45: return 33465;  // Create Text Node
    case 46: return 33481;  // Create Script
    case 47: return 33461;  // Create Proto Declaration
    case 48: return 33462;  // Create Proto Instance
    case 49: return 33463;  // Create ROUTE
    case 50: return 33464;  // Create Other...
    case 52: return 33521;  // Create Extern Proto Declaration
    case 54: return 33539;  // Create Geometry Reference
    case 55: return 33543;  // Create USE
    default: return 0;
  }
}

// Modes that may become sticky (choosing the active one again keeps it for
// every later click).
constexpr bool IsStickyToolMode(int mode) {
  switch (mode) {
    case 1: case 2: case 11: case 12: case 13: case 14: case 17: case 18: case 19: case 20: case 21:
    case 22: case 23: case 26: case 27: case 30: case 31: case 32: case 43: case 44: case 45: case 46:
    case 47: case 48: case 49: case 50: case 52: case 53: case 54: case 55:
      return true;
    default:
      return false;
  }
}

// Modes that pick a node rather than create one; the scene tree shows no
// selection while one is active.
constexpr bool IsPickingToolMode(int mode) {
  return mode == 7 || mode == 28 || mode == 29 || mode == 51 || mode == 56;
}

// The first steps of the document's command states: disabled while a
// simulation runs; checked exactly when the command is the sticky tool
// mode's, and then enabled. True when that settled the state, so that the
// command's own condition is not asked.
inline bool SettleCommonCommandState(CCmdUI* ui) {
  if (g_nSimulationState != 0) {
    ui->Enable(FALSE);
    return true;
  }
  const bool sticky = StickyToolMode != 0 && ToolModeCommandId(StickyToolMode) == ui->m_nID;
  ui->SetCheck(sticky ? 1 : 0);
  if (sticky) ui->Enable(TRUE);
  return sticky;
}
