/*
 * Prints the fixed parts of an X3D scene to a stdio stream and turns input text into escaped
 * attribute values or unique DEF names. Each function prints just its own part, so the caller
 * keeps the order: the header, which leaves Scene open, then background, viewpoints and navigation
 * info, and the footer last. The parts that carry a DEF draw it from the caller's CX3DIds, so they
 * cannot clash with names defined through the same object.
 */
#include "converters/common/x3d_document.h"

#include <algorithm>

// Going byte by byte leaves UTF-8 whole, because the bytes of a multibyte character are all 0x80
// or above and pass unchanged. Escape a text only once: a second pass would escape the ampersands
// of the first.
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

namespace {

// The code point of the UTF-8 sequence at text[at], and its length; -1 for
// a byte that begins no valid sequence.
int32_t DecodeUtf8(std::string_view text, size_t at, size_t& length) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(at);
  // Stays 1 on every failure, so that the caller steps over one bad byte and tries again at the
  // next.
  length = 1;
  if (first < 0x80) return first;
  // 0x80 to 0xC1 are continuation bytes or could only begin overlong forms; from 0xF5 on the code
  // would pass 0x10FFFF.
  const int extra = first >= 0xF0 && first < 0xF5 ? 3 : first >= 0xE0 && first < 0xF0 ? 2 : first >= 0xC2 && first < 0xE0 ? 1 : -1;
  if (extra < 0 || at + static_cast<size_t>(extra) >= text.size()) return -1;
  // The mask keeps the payload of the first byte: 0x1F, 0x0F or 0x07 for 1, 2 or 3 further bytes.
  // C3 A9 starts with 3 and ends as 3 * 64 + 0x29 = 0xE9.
  int32_t code = first & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    const unsigned char next = byte(at + static_cast<size_t>(i));
    if ((next & 0xC0) != 0x80) return -1;
    code = (code << 6) | (next & 0x3F);
  }
  // Overlong forms and surrogates are no characters.
  if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
      (code >= 0xD800 && code <= 0xDFFF))
    return -1;
  length = static_cast<size_t>(extra) + 1;
  return code;
}

// The characters that may begin an XML name (XML 1.0, fifth edition), less
// ":", which X3D names do not hold.
bool IsNameStart(int32_t c) {
  return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(int32_t c) {
  return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

}  // namespace

// A refused character gives one "_" however many bytes it takes, while each undecodable byte gives
// its own. "2nd floor" becomes "_2nd_floor".
std::string X3DNameFrom(std::string_view text) {
  std::string name;
  name.reserve(text.size() + 1);
  for (size_t at = 0; at < text.size();) {
    size_t length = 1;
    const int32_t code = DecodeUtf8(text, at, length);
    if (code >= 0 && IsNameChar(code)) {
      if (name.empty() && !IsNameStart(code)) name += '_';
      name.append(text.substr(at, length));
    } else {
      name += '_';
    }
    at += length;
  }
  return name;
}

// The insert both tests and records a name, so each call uses one up and the caller must keep the
// result for its USE references. After two calls with "a" gave "a" and "a_2", a node really named
// "a_2" becomes "a_2_2".
std::string CX3DIds::Define(std::string_view name, std::string_view fallback) {
  std::string base = X3DNameFrom(name);
  if (base.empty()) base = X3DNameFrom(fallback);
  if (base.empty()) base = "_";
  std::string id = base;
  for (int serial = 2; !m_used.insert(id).second; ++serial) id = base + "_" + std::to_string(serial);
  return id;
}

void X3DWriteTabs(FILE* stream, int count) {
  for (int i = 0; i < count; ++i) std::fputc('\t', stream);
}

void X3DWriteHeader(FILE* stream) {
  std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<X3D profile='Immersive' version='3.0'>\n", stream);
  std::fputs("\t<Scene>\n", stream);
}

void X3DWriteBackground(FILE* stream, CX3DIds& ids) {
  std::fprintf(stream,
               "\t\t<Background DEF='%s' skyAngle='' skyColor='.35 .35 .35' groundAngle='' groundColor='.3 .3 "
               ".3' />\n",
               ids.Define("AutoBackground").c_str());
}

// Both kinds of slash end a folder: "out/model.v2.x3d" loses ".x3d", then "out/", and leaves
// "model.v2".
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

// Expects bounds that hold at least one point; freshly reset ones give extents of -2e10.
void X3DWriteAutoViewpoints(FILE* stream, const CConvBounds& bounds, const std::string& outputName, CX3DIds& ids) {
  const double minX = bounds.minimum[0], minY = bounds.minimum[1], minZ = bounds.minimum[2];
  const double maxX = bounds.maximum[0], maxY = bounds.maximum[1], maxZ = bounds.maximum[2];
  const double sx = maxX - minX, sy = maxY - minY, sz = maxZ - minZ;
  const double cx = minX + sx / 2, cy = minY + sy / 2, cz = minZ + sz / 2;
  // Each camera's distance from the box is 1.5 times the larger of the two extents it faces. A box
  // of 4 by 2 by 3 gives 6 for top and bottom (dxy), 6 for front and back (dxz) and 4.5 for left
  // and right (dyz).
  const double dxy = 1.5 * std::max(sx, sy);
  const double dxz = 1.5 * std::max(sx, sz);
  const double dyz = 1.5 * std::max(sy, sz);
  const std::string viewpointName = X3DViewpointName(outputName);
  // Only the descriptions need escaping; for the DEFs, Define replaces what a name may not hold,
  // so "R&D" gives "R_D_Front".
  const std::string nameText = X3DEscape(viewpointName);
  const char* name = nameText.c_str();
  // The DEF of each view: the name and the view joined by "_".
  const auto def = [&](const char* view) { return ids.Define(viewpointName + "_" + view, view); };
  const std::string front = def("Front"), left = def("Left"), top = def("Top"), back = def("Back"),
                    right = def("Right"), bottom = def("Bottom");

  // Without an orientation X3D's default holds, looking along -Z; the other views turn from there
  // by a quarter (1.571) or half turn (3.142).
  std::fprintf(stream,
               "\t\t<Viewpoint DEF='%s' position='%lf %lf %lf' jump='true' centerOfRotation='%lf %lf %lf' "
               "description='%s Front View' />\n",
               front.c_str(), minX + sx / 2, minZ + sz / 2, maxY + dxz, cx, cz, cy, name);
  std::fprintf(stream,
               "\t\t<Viewpoint DEF='%s' position='%lf %lf %lf' jump='true' centerOfRotation='%lf %lf %lf' "
               "description='%s Left View' orientation='0 1 0 1.571'/>\n",
               left.c_str(), maxX + dyz, minZ + sz / 2, minY + sy / 2, cx, cz, cy, name);
  std::fprintf(stream,
               "\t\t<Viewpoint DEF='%s' position='%lf %lf %lf' jump='true' centerOfRotation='%lf %lf %lf' "
               "description='%s Top View' orientation='-1 0 0 1.571'/>\n",
               top.c_str(), minX + sx / 2, maxZ + dxy, minY + sy / 2, cx, cz, cy, name);
  std::fprintf(stream,
               "\t\t<Viewpoint DEF='%s' position='%lf %lf %lf' jump='true' centerOfRotation='%lf %lf %lf' "
               "description='%s Back View' orientation='0 1 0 3.142'/>\n",
               back.c_str(), minX + sx / 2, minZ + sz / 2, minY - dxz, cx, cz, cy, name);
  std::fprintf(stream,
               "\t\t<Viewpoint DEF='%s' position='%lf %lf %lf' jump='true' centerOfRotation='%lf %lf %lf' "
               "description='%s Right View' orientation='0 -1 0 1.571'/>\n",
               right.c_str(), minX - dyz, minZ + sz / 2, minY + sy / 2, cx, cz, cy, name);
  std::fprintf(stream,
               "\t\t<Viewpoint DEF='%s' position='%lf %lf %lf' jump='true' centerOfRotation='%lf %lf %lf' "
               "description='%s Bottom View' orientation='1 0 0 1.571'/>\n",
               bottom.c_str(), minX + sx / 2, minZ - dxy, minY + sy / 2, cx, cz, cy, name);
}

// EXAMINE wins when both options are set; with neither, nothing is printed and no name is used up.
void X3DWriteNavigationInfo(FILE* stream, const CConvOptions& options, const CConvBounds& bounds, CX3DIds& ids) {
  if (options.examineNavigation) {
    std::fprintf(stream, "\t\t<NavigationInfo DEF='%s' type='\"EXAMINE\",\"LOOKAT\"' />\n",
                 ids.Define("ExamineNavInfo").c_str());
  } else if (options.navigationInfo) {
    double sx = bounds.maximum[0] - bounds.minimum[0];
    double sy = bounds.maximum[1] - bounds.minimum[1];
    double sz = bounds.maximum[2] - bounds.minimum[2];
    // An eighth of the longest side, so that speed follows the size of the scene: 5 for a side of
    // 40.
    std::fprintf(stream,
                 "\t\t<NavigationInfo DEF='%s' type='\"WALK\",\"FLY\",\"EXAMINE\",\"LOOKAT\"' speed='%f'/>\n",
                 ids.Define("NavInfo").c_str(), 0.125 * std::max({sx, sy, sz}));
  }
}

void X3DWriteFooter(FILE* stream) {
  std::fputs("\t</Scene>\n", stream);
  std::fputs("</X3D>\n", stream);
}
