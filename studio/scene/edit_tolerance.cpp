/*
 * Keeps the redo flag and derives the edit tolerance from it.
 */
#include "studio/scene/edit_tolerance.h"

int g_nRedoAvailable = 0;

double GetEditTolerance() { return g_nRedoAvailable == 1 ? 0.02 : 1e-7; }
