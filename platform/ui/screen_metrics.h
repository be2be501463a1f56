// Stands in for GetDeviceCaps(LOGPIXELSY) on a screen-compatible device
// context: the vertical pixels per logical inch of the primary screen.
#pragma once

// 96 when no screen is known (no application object yet, offscreen runs
// without a screen).
int GetScreenLogPixelsY();

// Stands in for GetSystemMetrics(SM_CXMAXIMIZED / SM_CYMAXIMIZED): the size
// of a maximised top-level window on the primary screen (its available
// area); 1024 x 768 when no screen is known.
void GetMaximizedWindowSize(int* cx, int* cy);

// Stands in for SystemParametersInfo(SPI_GETWORKAREA): the available area of
// the primary screen (without panels and docks), in screen coordinates;
// (0, 0, 1024, 768) when no screen is known.
void GetScreenWorkArea(int* left, int* top, int* width, int* height);
