#include "converters/common/conv_options.h"

#include <cctype>
#include <cstdio>

namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

void ConvReadOption(const char* argument, CConvOptions& options, bool colladaLetters) {
  if (!ConvIsOption(argument) || argument[1] == '\0') return;
  // Only the letters named here are looked at; the rest of the argument is ignored.
  switch (Lower(argument[1])) {
    case 's':
      switch (Lower(argument[2])) {
        case 'y': options.polygons = false; break;
        case 'l': options.lines = false; break;
        case 'p': options.points = false; break;
        case 'v': options.autoViewpoints = false; break;
        case 'b': options.autoBackground = false; break;
        case 'n': options.navigationInfo = false; break;
        case 's': options.smoothing = false; break;
        case 'e': options.examineNavigation = false; break;
        case 'm':
          if (colladaLetters) options.materialsWithTextures = false;
          break;
        default: break;
      }
      break;
    case 'f':
      // "-fy", "-fl", "-fp", "-fv", "-fb", "-fn" and "-fe" name settings that are on by default.
      switch (Lower(argument[2])) {
        case 's': options.smoothing = true; break;
        case 'm':
          if (colladaLetters) options.materialsWithTextures = true;
          break;
        default: break;
      }
      break;
    case 'z': options.gzipOutput = true; break;
    case 'l':
      if (colladaLetters) options.protoLibraries = true;
      break;
    case 'a': {
      // The number must follow the letters directly; "-a 30" as two
      // arguments leaves the angle unchanged.
      float degrees = 0.0f;
      if (std::sscanf(argument + 2, "%f", &degrees) == 1) options.creaseAngle = degrees;
      break;
    }
    default: break;
  }
}
