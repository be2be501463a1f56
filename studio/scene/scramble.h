// The scrambled scene file (".zv3d"): a 4-byte header followed by the scene's
// bytes scrambled with the studio's key, so that a published scene is not a
// readable X3D text. The format's constants are in
// platform/shared/scramble_format.h, shared with the engine's decoder.
#pragma once

#include "platform/mfc/cstring.h"

// Writes the scrambled copy of the input file to outPath (created or
// replaced). False when the input cannot be opened (nothing is written), the
// output cannot be opened or written, or the key is empty.
BOOL ScrambleFile(const char* inPath, const char* outPath, const char* key);

// The bit to invert at byte position i:
// (key[(F * i) mod keyLength] + G * i) mod 8, the key byte taken unsigned.
int ScrambleBitIndex(int i, const char* key, int keyLength);

// The studio's scrambler key: the setting "ScrambleKey" of section "Publish",
// or its installed default when the setting is missing or empty.
CString GetScrambleKey();
