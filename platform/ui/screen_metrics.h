// Stands in for GetDeviceCaps(LOGPIXELSY) on a screen-compatible device
// context: the vertical pixels per logical inch of the primary screen.
#pragma once

// 96 when no screen is known (no application object yet, offscreen runs
// without a screen).
int GetScreenLogPixelsY();
