// The fixed parts of an X3D XML document that both converters write: the
// header, the automatic background, the six automatic viewpoints around the
// bounding box, the navigation info and the end; and escaping of names.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "converters/common/conv_options.h"

// Minimum and maximum per axis of every point of a document (document axes).
struct CConvBounds {
  double minimum[3];
  double maximum[3];

  CConvBounds() { Reset(); }
  void Reset() {
    for (int i = 0; i < 3; ++i) {
      minimum[i] = 1e10;
      maximum[i] = -1e10;
    }
  }
  void Add(double x, double y, double z) {
    const double p[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
      if (p[i] < minimum[i]) minimum[i] = p[i];
      if (p[i] > maximum[i]) maximum[i] = p[i];
    }
  }
};

// The text as an XML attribute value: markup characters and quotes become
// character references, so that names from the input cannot end the attribute.
std::string X3DEscape(std::string_view text);

// `count` tab characters.
void X3DWriteTabs(FILE* stream, int count);

// "<?xml ...?>", "<X3D profile='Immersive'>" and "\t<Scene>".
void X3DWriteHeader(FILE* stream);
// The Background line of the automatic-background option.
void X3DWriteBackground(FILE* stream);
// The name that the viewpoints carry: the output name without its folders and
// without its last "." and what follows.
std::string X3DViewpointName(const std::string& outputName);
// The Front, Left, Top, Back, Right and Bottom viewpoints.
void X3DWriteAutoViewpoints(FILE* stream, const CConvBounds& bounds, const std::string& outputName);
// The NavigationInfo that the EXAMINE and navigation-info options ask for (or nothing).
void X3DWriteNavigationInfo(FILE* stream, const CConvOptions& options, const CConvBounds& bounds);
// "\t</Scene>" and "</X3D>".
void X3DWriteFooter(FILE* stream);
