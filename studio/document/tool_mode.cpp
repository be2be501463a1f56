/*
 * Holds a single function that ignores its argument and returns 0.
 */
#include "studio/document/tool_mode.h"

int ToolModeCommandId(int) { return 0; }
