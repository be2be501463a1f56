// Small movie files written by the tests themselves: uncompressed AVI clips
// whose pixels tell their column, row and frame, and a sound-only file.
#pragma once

#include <string>

// Frame k of a width x height clip: red = column mod 256, green = 10 k mod
// 256, blue = row from the top mod 256. False when the file was not written.
bool WriteTestClip(const std::string& path, int width, int height, int framesPerSecond, int frames);
// A short WAV file: a movie without a picture.
bool WriteSoundOnlyFile(const std::string& path);
