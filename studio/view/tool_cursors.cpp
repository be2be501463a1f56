// The process-wide cursor table of the tool modes.
#include "studio/view/tool_cursors.h"

#include "platform/ui/menu.h"

// The position of an id is its slot in g_toolCursors, so an id put in the middle shifts the slots
// of those behind it.
const UINT kToolCursorIds[kToolCursorCount] = {
    192, 157, 158, 156, 159, 180, 170,  171,  172,  173,  204,  206, 205, 207, 174, 435, 1288, 195, 196, 175,
    160, 176, 177, 200, 201, 178, 179,  319,  318,  186,  187,  188, 191, 194, 1276, 1285, 193, 1109, 223, 229,
    230, 333, 334, 1282, 1283, 1284, 235, 242, 253, 1286, 1287, 274, 275, 325, 329, 330, 358, 467, 466, 468,
    247, 258, 246, 257, 243, 256, 250, 261, 245, 260, 249, 255, 244, 254, 248, 259, 159};

HCURSOR g_toolCursors[kToolCursorCount] = {};

int LoadToolCursors() {
  int loaded = 0;
  for (int i = 0; i < kToolCursorCount; ++i) {
    // A failed load stores null without moving the later cursors; the returned count is then below
    // kToolCursorCount.
    g_toolCursors[i] = AfxLoadCursor(kToolCursorIds[i]);
    if (g_toolCursors[i]) ++loaded;
  }
  return loaded;
}
