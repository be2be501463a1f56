// The studio-wide edit tolerance of the property setters. While the active
// document has an undone step that can be redone, values re-applied by the
// property pages must not count as edits (that would discard the redo
// steps), so the change test is coarse (0.02); otherwise it is fine (1e-7).
// Only the Redo command's state handler writes the flag.
#pragma once

// 1 while a step can be redone, 0 otherwise (0 at start).
extern int g_nRedoAvailable;

// 0.02 while g_nRedoAvailable is 1, else 1e-7; read at the moment of a call.
double GetEditTolerance();
