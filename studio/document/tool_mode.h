// The studio-wide editing modes: the tool mode that the next click in a 3-D
// view serves, the sticky tool mode that survives the end of a use, and the
// simulation state that the command-state handlers read.
#pragma once

// The current tool mode (0 none); one value serves all open documents.
extern int ToolMode;
// A tool mode that comes back after each use, or 0.
extern int StickyToolMode;
// 0 when no simulation runs, 2 while one runs (written by the simulation).
extern int g_nSimulationState;

// The command whose menu item shows the tool mode checked; 0 for none. This
// least form knows no mode's command yet: every mode gives 0, so no item
// shows a tool mode checked until the creation commands fill the table.
int ToolModeCommandId(int mode);
