#include "converters/common/x3d_document.h"

#include <algorithm>

std::string X3DEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      // Kept as they are when the file is read again (a reader would turn
      // them into spaces).
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c; break;
    }
  }
  return out;
}

void X3DWriteTabs(FILE* stream, int count) {
  for (int i = 0; i < count; ++i) std::fputc('\t', stream);
}

void X3DWriteHeader(FILE* stream) {
  std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<X3D profile='Immersive'>\n", stream);
  std::fputs("\t<Scene>\n", stream);
}

void X3DWriteBackground(FILE* stream) {
  std::fputs(
      "\t\t<Background DEF='AutoBackground' skyAngle='' skyColor='.35 .35 .35' groundAngle='' groundColor='.3 .3 "
      ".3' />\n",
      stream);
}

std::string X3DViewpointName(const std::string& outputName) {
  std::string name = outputName;
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  size_t slash = name.rfind('\\');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  return name;
}

void X3DWriteAutoViewpoints(FILE* stream, const CConvBounds& bounds, const std::string& outputName) {
  const double minX = bounds.minimum[0], minY = bounds.minimum[1], minZ = bounds.minimum[2];
  const double maxX = bounds.maximum[0], maxY = bounds.maximum[1], maxZ = bounds.maximum[2];
  const double sx = maxX - minX, sy = maxY - minY, sz = maxZ - minZ;
  const double cx = minX + sx / 2, cy = minY + sy / 2, cz = minZ + sz / 2;
  const double dxy = 1.5 * std::max(sx, sy);
  const double dxz = 1.5 * std::max(sx, sz);
  const double dyz = 1.5 * std::max(sy, sz);
  const std::string nameText = X3DEscape(X3DViewpointName(outputName));
  const char* name = nameText.c_str();

  std::fprintf(stream,
               "\t\t<Viewpoint DEF='%s Front' position='%lf %lf %lf' jump='true' centerOfRotation='%lf %lf %lf' "
               "description='%s Front View' />\n",
               name, minX + sx / 2, minZ + sz / 2, maxY + dxz, cx, cz, cy, name);
  std::fprintf(stream,
               "\t\t<Viewpoint DEF='%s Left' position='%lf %lf %lf' jump='true' centerOfRotation='%lf %lf %lf' "
               "description='%s Left View' orientation='0 1 0 1.571'/>\n",
               name, maxX + dyz, minZ + sz / 2, minY + sy / 2, cx, cz, cy, name);
  std::fprintf(stream,
               "\t\t<Viewpoint DEF='%s Top' position='%lf %lf %lf' jump='true' centerOfRotation='%lf %lf %lf' "
               "description='%s Top View' orientation='-1 0 0 1.571'/>\n",
               name, minX + sx / 2, maxZ + dxy, minY + sy / 2, cx, cz, cy, name);
  std::fprintf(stream,
               "\t\t<Viewpoint DEF='%s Back' position='%lf %lf %lf' jump='true' centerOfRotation='%lf %lf %lf' "
               "description='%s Back View' orientation='0 1 0 3.142'/>\n",
               name, minX + sx / 2, minZ + sz / 2, minY - dxz, cx, cz, cy, name);
  std::fprintf(stream,
               "\t\t<Viewpoint DEF='%s Right' position='%lf %lf %lf' jump='true' centerOfRotation='%lf %lf %lf' "
               "description='%s Right View' orientation='0 -1 0 1.571'/>\n",
               name, minX - dyz, minZ + sz / 2, minY + sy / 2, cx, cz, cy, name);
  std::fprintf(stream,
               "\t\t<Viewpoint DEF='%s Bottom' position='%lf %lf %lf' jump='true' centerOfRotation='%lf %lf %lf' "
               "description='%s Bottom View' orientation='1 0 0 1.571'/>\n",
               name, minX + sx / 2, minZ - dxy, minY + sy / 2, cx, cz, cy, name);
}

void X3DWriteNavigationInfo(FILE* stream, const CConvOptions& options, const CConvBounds& bounds) {
  if (options.examineNavigation) {
    std::fputs("\t\t<NavigationInfo DEF='ExamineNavInfo' type='\"EXAMINE\",\"LOOKAT\"' />\n", stream);
  } else if (options.navigationInfo) {
    double sx = bounds.maximum[0] - bounds.minimum[0];
    double sy = bounds.maximum[1] - bounds.minimum[1];
    double sz = bounds.maximum[2] - bounds.minimum[2];
    std::fprintf(stream,
                 "\t\t<NavigationInfo DEF='NavInfo' type='\"WALK\",\"FLY\",\"EXAMINE\",\"LOOKAT\"' speed='%f'/>\n",
                 0.125 * std::max({sx, sy, sz}));
  }
}

void X3DWriteFooter(FILE* stream) {
  std::fputs("\t</Scene>\n", stream);
  std::fputs("</X3D>\n", stream);
}
