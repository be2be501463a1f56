// The fixed parts of an X3D XML document that both converters write: the
// header, the automatic background, the six automatic viewpoints around the
// bounding box, the navigation info and the end; and escaping of names.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_set>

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

// The text as an XML name: characters that a name may not hold become "_",
// and "_" is put before a first character that may not begin one. Empty
// text stays empty.
std::string X3DNameFrom(std::string_view text);

// The DEF names of one document. Each name is made a valid XML ID from the
// name that the input gives, and made unique by "_2", "_3" ... after it, so
// that the scene validates and every USE names the node that it means.
class CX3DIds {
 public:
  // The ID for a node called `name` (or `fallback` when no name is left),
  // recorded as used.
  std::string Define(std::string_view name, std::string_view fallback = "_");
  void Clear() { m_used.clear(); }

 private:
  std::unordered_set<std::string> m_used;
};

// `count` tab characters.
void X3DWriteTabs(FILE* stream, int count);

// "<?xml ...?>", "<X3D profile='Immersive' version='3.0'>" and "\t<Scene>".
void X3DWriteHeader(FILE* stream);
// The Background line of the automatic-background option.
void X3DWriteBackground(FILE* stream, CX3DIds& ids);
// The name that the viewpoints carry: the output name without its folders and
// without its last "." and what follows.
std::string X3DViewpointName(const std::string& outputName);
// The Front, Left, Top, Back, Right and Bottom viewpoints.
// Their DEFs are the name and the view ("model_Front"), made IDs by `ids`.
void X3DWriteAutoViewpoints(FILE* stream, const CConvBounds& bounds, const std::string& outputName, CX3DIds& ids);
// The NavigationInfo that the EXAMINE and navigation-info options ask for (or nothing).
void X3DWriteNavigationInfo(FILE* stream, const CConvOptions& options, const CConvBounds& bounds, CX3DIds& ids);
// "\t</Scene>" and "</X3D>".
void X3DWriteFooter(FILE* stream);
