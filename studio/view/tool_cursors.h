// The cursor table: the cursors of the tool modes, which the main frame
// loads at its creation and the views show for the current tool mode.
#pragma once

#include "platform/mfc/wintypes.h"

// The 76 cursor resources in slot order, then one further slot that holds
// cursor 159 again.
constexpr int kToolCursorCount = 77;
extern const UINT kToolCursorIds[kToolCursorCount];
// Null in a slot whose cursor could not be loaded.
extern HCURSOR g_toolCursors[kToolCursorCount];

// Fills every slot from the loaded cursor resources; returns the number of
// slots that got a cursor.
int LoadToolCursors();
