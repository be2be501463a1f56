// The converters' options and the reading of option arguments
// ("-s<letter>", "-f<letter>", "-z", "-l", "-a<degrees>").
#pragma once

struct CConvOptions {
  bool polygons = true;
  bool lines = true;
  bool points = true;
  bool autoViewpoints = true;
  bool autoBackground = true;
  bool navigationInfo = true;
  bool examineNavigation = true;
  bool materialsWithTextures = false;
  bool gzipOutput = false;
  bool protoLibraries = false;
  float creaseAngle = 60.0f;  // degrees
  bool smoothing = true;
};

// Reads one argument that begins with "-" into the options. Letters are
// matched without regard to case; unknown letters are ignored. The letters
// "m" (after -s and -f) and "l" (proto libraries) count only for the COLLADA
// converter (`colladaLetters`).
void ConvReadOption(const char* argument, CConvOptions& options, bool colladaLetters);

// True when the argument is an option (begins with "-").
inline bool ConvIsOption(const char* argument) { return argument && argument[0] == '-'; }
