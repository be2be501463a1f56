// The XML read operations of the Extrusion (a swept surface of vertebra
// groups), of the Text with its FontStyle, ScreenFontStyle or
// ExtrudedFontStyle, and of the NURBS patch surface with its control net.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "studio/import/xml_parse.h"
#include "studio/modelling/extrusion_vertebrae.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/nurbs_text.h"

namespace xml_sweep {

// The most spine points, orientations and scales an Extrusion keeps.
constexpr int kMostSpinePoints = 300;

// A number list attribute as a vector (empty when absent).
std::vector<double> NumberList(IXMLDOMNamedNodeMap *map, const char *name) {
  int count = 0;
  std::unique_ptr<double[]> values(ReadAttributeDoubleArray(map, name, count));
  std::vector<double> list;
  if (values && count > 0) list.assign(values.get(), values.get() + count);
  return list;
}

// The whole groups of width numbers of the list, at most the given number.
void KeepGroups(std::vector<double> &list, int width, int most) {
  size_t groups = std::min(list.size() / static_cast<size_t>(width), static_cast<size_t>(most));
  list.resize(groups * static_cast<size_t>(width));
}

// Repeats the last group of a list of width-wide groups up to count groups.
void ExpandToCount(std::vector<double> &values, int width, int count) {
  if (values.empty()) return;
  std::vector<double> last(values.end() - width, values.end());
  while (static_cast<int>(values.size()) < count * width) values.insert(values.end(), last.begin(), last.end());
}

int JustifyCode(const CString &word) {
  if (word == "MIDDLE") return kJustifyMiddle;
  if (word == "END") return kJustifyEnd;
  if (word == "FIRST") return kJustifyFirst;
  return kJustifyBegin;
}

int StyleCode(const CString &word) {
  if (word == "BOLD") return 1;
  if (word == "ITALIC") return 2;
  if (word == "BOLDITALIC") return 3;
  return 0;
}

// Sets a flag of the context for a scope and restores it afterwards.
struct FlagScope {
  std::uint8_t &flag;
  std::uint8_t saved;
  FlagScope(std::uint8_t &f, std::uint8_t value) : flag(f), saved(f) { flag = value; }
  ~FlagScope() { flag = saved; }
  FlagScope(const FlagScope &) = delete;
  FlagScope &operator=(const FlagScope &) = delete;
};

// The values of a control net, width per point, with the rows in v
// reversed: the point (u, v) of the result is the file's (u, vDimension - 1 -
// v).
std::vector<float> ReversedRows(const double *values, int width, int uDimension, int vDimension) {
  std::vector<float> out(static_cast<size_t>(width) * uDimension * vDimension);
  for (int j = 0; j < vDimension; ++j)
    for (int i = 0; i < uDimension; ++i)
      for (int k = 0; k < width; ++k)
        out[(static_cast<size_t>(j) * uDimension + i) * width + k] =
            static_cast<float>(values[(static_cast<size_t>(vDimension - 1 - j) * uDimension + i) * width + k]);
  return out;
}

}  // namespace xml_sweep

// ---- Extrusion ----

bool CSweep::ReadXml(CXmlParse *context, IXMLDOMNode *element) {
  SetKeepOrientation(1);
  std::vector<double> section, orientation, scale, spine;
  {
    AttributeMap attributes(context, element);
    IXMLDOMNamedNodeMap *map = attributes.map;
    if (!map) return false;
    m_strDefName = GetAttributeText(map, "DEF");
    m_endCap = ReadAttributeBool(map, "endCap", true) ? 1 : 0;
    m_beginCap = ReadAttributeBool(map, "beginCap", true) ? 1 : 0;
    m_solid = ReadAttributeBool(map, "solid", true) ? 1 : 0;
    m_ccw = ReadAttributeBool(map, "ccw", true) ? 1 : 0;
    m_creaseAngle = ReadAttributeDouble(map, "creaseAngle", 0);
    // Without the fields the Extrusion is X3D's: the unit square along a
    // spine from the origin to 0 1 0.
    CString text;
    section = ReadAttributeText(map, "crossSection", text) ? xml_sweep::NumberList(map, "crossSection")
                                                           : std::vector<double>{1, 1, 1, -1, -1, -1, -1, 1, 1, 1};
    spine = ReadAttributeText(map, "spine", text) ? xml_sweep::NumberList(map, "spine")
                                                  : std::vector<double>{0, 0, 0, 0, 1, 0};
    orientation = xml_sweep::NumberList(map, "orientation");
    scale = xml_sweep::NumberList(map, "scale");
  }
  xml_sweep::KeepGroups(section, 2, static_cast<int>(section.size() / 2));
  xml_sweep::KeepGroups(spine, 3, xml_sweep::kMostSpinePoints);
  xml_sweep::KeepGroups(orientation, 4, xml_sweep::kMostSpinePoints);
  xml_sweep::KeepGroups(scale, 2, xml_sweep::kMostSpinePoints);
  // The section's (x, z) pairs are the plane's points (x, -z).
  if (!section.empty()) {
    const int count = static_cast<int>(section.size() / 2);
    std::vector<double> xs(static_cast<size_t>(count)), ys(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      xs[static_cast<size_t>(i)] = section[2 * static_cast<size_t>(i)];
      ys[static_cast<size_t>(i)] = -section[2 * static_cast<size_t>(i) + 1];
    }
    C2DPointsRecord record;
    record.xs = xs.data();
    record.ys = ys.data();
    record.count = count;
    SetCrossSection(&record);
  }
  const int count = static_cast<int>(spine.size() / 3);
  xml_sweep::ExpandToCount(orientation, 4, count);
  xml_sweep::ExpandToCount(scale, 2, count);
  // A spine without two points has no surface: the element is then kept
  // whole as a generic node instead.
  const INT_PTR before = m_spine.GetCount();
  if (count < 2 ||
      !BuildExtrusionVertebrae(count, m_spine, spine.data(), orientation.empty() ? nullptr : orientation.data(),
                               scale.empty() ? nullptr : scale.data()))
    return false;
  INT_PTR index = 0;
  for (POSITION pos = m_spine.GetHeadPosition(); pos; ++index) {
    auto *vertebra = static_cast<CNode__ *>(m_spine.GetNext(pos));
    if (index >= before) vertebra->SetParent(this);
  }
  context->RegisterDef(this);
  return true;
}

// ---- Text ----

namespace xml_sweep {

// The font settings one text takes from another, for a USE of a font style.
void CopyFontStyle(CText &to, const CText &from) {
  to.m_family = from.m_family;
  to.m_language = from.m_language;
  to.m_horizontal = from.m_horizontal;
  to.m_leftToRight = from.m_leftToRight;
  to.m_topToBottom = from.m_topToBottom;
  to.m_screenFontStyle = from.m_screenFontStyle;
  to.m_extrudedFontStyle = from.m_extrudedFontStyle;
  to.m_pointSize = from.m_pointSize;
  to.m_size = from.m_size;
  to.m_spacing = from.m_spacing;
  to.m_front = from.m_front;
  to.m_side = from.m_side;
  to.m_back = from.m_back;
  to.m_depth = from.m_depth;
  to.m_justifyMajor = from.m_justifyMajor;
  to.m_justifyMinor = from.m_justifyMinor;
  to.m_style = from.m_style;
}

void ReadFontStyle(CXmlParse *context, CText &text, IXMLDOMNamedNodeMap *map, const CString &kind) {
  text.m_fontStyleNode.m_strDefName = GetAttributeText(map, "DEF");
  context->RegisterDef(&text.m_fontStyleNode);
  CStringList family;
  if (ReadAttributeStrings(map, "family", family)) text.m_family = family.GetHead();
  text.m_language = GetAttributeText(map, "language");
  text.m_horizontal = ReadAttributeBool(map, "horizontal", true) ? 1 : 0;
  text.m_leftToRight = ReadAttributeBool(map, "leftToRight", true) ? 1 : 0;
  text.m_topToBottom = ReadAttributeBool(map, "topToBottom", true) ? 1 : 0;
  text.m_screenFontStyle = kind == "ScreenFontStyle" ? 1 : 0;
  text.m_extrudedFontStyle = kind == "ExtrudedFontStyle" ? 1 : 0;
  if (text.m_screenFontStyle) {
    text.m_pointSize = ReadAttributeDouble(map, "pointSize", 12);
    if (text.m_pointSize < 3.5) text.m_pointSize = 12;
  } else {
    // Absent, X3D's size and spacing of 1 (a size of 0 would draw nothing).
    text.m_size = ReadAttributeDouble(map, "size", 1);
  }
  text.m_spacing = ReadAttributeDouble(map, "spacing", 1);
  text.m_front = ReadAttributeBool(map, "front", text.m_front != 0) ? 1 : 0;
  text.m_side = ReadAttributeBool(map, "side", text.m_side != 0) ? 1 : 0;
  text.m_back = ReadAttributeBool(map, "back", text.m_back != 0) ? 1 : 0;
  text.m_depth = ReadAttributeDouble(map, "depth", text.m_depth);
  CStringList justify;
  ReadAttributeStrings(map, "justify", justify);
  POSITION at = justify.GetHeadPosition();
  if (at) text.m_justifyMajor = JustifyCode(justify.GetNext(at));
  if (at) text.m_justifyMinor = JustifyCode(justify.GetNext(at));
  CString style;
  if (ReadAttributeText(map, "style", style)) text.m_style = StyleCode(style);
}

}  // namespace xml_sweep

bool CText::ReadXml(CXmlParse *context, IXMLDOMNode *element) {
  {
    AttributeMap attributes(context, element);
    if (IXMLDOMNamedNodeMap *map = attributes.map) {
      m_strDefName = GetAttributeText(map, "DEF");
      m_solid = ReadAttributeBool(map, "solid", false) ? 1 : 0;
      m_maxExtent = ReadAttributeDouble(map, "maxExtent", 0);
      CStringList strings;
      ReadAttributeStrings(map, "string", strings);
      m_strings.RemoveAll();
      m_strings.AddTail(&strings);
      int count = 0;
      double *lengths = ReadAttributeDoubleArray(map, "length", count);
      delete[] m_lengths;
      m_lengths = lengths;
      m_lengthCount = lengths ? count : 0;
    }
  }
  CObList children{10};
  {
    xml_sweep::FlagScope unknown(context->m_bKeepUnknown, 1);
    try {
      context->ReadChildNodes(element, children, true, nullptr);
    } catch (...) {
      DeleteNodeList(children);
      throw;
    }
  }
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    auto *child = static_cast<CNode__ *>(children.GetNext(pos));
    CGenericNode *generic = child->AsGenericNode();
    if (!generic) continue;
    const CString kind = generic->m_strNodeType;
    if (kind != "FontStyle" && kind != "ScreenFontStyle" && kind != "ExtrudedFontStyle") continue;
    if (CNode__ *used = generic->m_pUseTarget) {
      // A USE of another text's font style takes that text's settings.
      if (auto *owner = dynamic_cast<CText *>(used->GetParent()); owner && owner != this)
        xml_sweep::CopyFontStyle(*this, *owner);
    } else if (IXMLDOMNode *kept = KeptGenericElement(child, kind)) {
      AttributeMap attributes(kept);
      if (attributes.map) xml_sweep::ReadFontStyle(context, *this, attributes.map, kind);
    }
    context->ReplaceReadNode(&m_fontStyleNode, child);
    MoveIsConnections(child, &m_fontStyleNode);
  }
  DeleteNodeList(children);
  context->RegisterDef(this);
  return true;
}

// ---- NURBS ----

bool CNurbsData::ReadNurbsPatch(CXmlParse *context, CNode__ *owner, IXMLDOMNamedNodeMap *map, IXMLDOMNode *element) {
  auto *surface = dynamic_cast<CNurbsSurface *>(owner);
  int uTessellation = -4, vTessellation = -4;
  int uOrder = 3, vOrder = 3, uDimension = 0, vDimension = 0;
  std::vector<double> uKnots, vKnots, weights;
  if (map) {
    // Absent orders are X3D's 3; an absent tessellation is the studio's own
    // relative one.
    uTessellation = ReadAttributeInt(map, "uTessellation", -4);
    vTessellation = ReadAttributeInt(map, "vTessellation", -4);
    uOrder = ReadAttributeInt(map, "uOrder", 3);
    vOrder = ReadAttributeInt(map, "vOrder", 3);
    uDimension = ReadAttributeInt(map, "uDimension", 0);
    vDimension = ReadAttributeInt(map, "vDimension", 0);
    uKnots = xml_sweep::NumberList(map, "uKnot");
    vKnots = xml_sweep::NumberList(map, "vKnot");
    weights = xml_sweep::NumberList(map, "weight");
  }
  int pointCount = 0, texCoordCount = 0;
  std::unique_ptr<double[]> points(context->ReadChildValueArray(element, "controlPoint", "point", pointCount,
                                                                surface ? &surface->m_coordNode : nullptr, 3));
  std::unique_ptr<double[]> texCoords(context->ReadChildValueArray(element, "texCoord", "point", texCoordCount,
                                                                   surface ? &surface->m_texCoordNode : nullptr, 2));
  // The patch is taken only when its dimensions fit its points; otherwise
  // the record keeps what it had.
  const std::int64_t n = points ? pointCount : 0;
  if (n <= 2 || uDimension <= 1 || vDimension <= 1 || static_cast<std::int64_t>(uDimension) * vDimension != n)
    return true;
  uOrder = std::clamp(uOrder, 2, uDimension);
  vOrder = std::clamp(vOrder, 2, vDimension);
  uTessellation = std::clamp(uTessellation, -3000, 3000);
  vTessellation = std::clamp(vTessellation, -3000, 3000);
  const bool withWeights = static_cast<std::int64_t>(weights.size()) == n;
  if (!withWeights) {
    delete[] m_weights;
    m_weights = nullptr;
  }
  SetDimensions(uDimension, vDimension, uOrder, vOrder, true, withWeights);
  std::vector<float> net = xml_sweep::ReversedRows(points.get(), 3, uDimension, vDimension);
  std::memcpy(m_points, net.data(), net.size() * sizeof(float));
  if (texCoords && texCoordCount == n && m_texCoords) {
    std::vector<float> st = xml_sweep::ReversedRows(texCoords.get(), 2, uDimension, vDimension);
    std::memcpy(m_texCoords, st.data(), st.size() * sizeof(float));
  } else {
    SetDefaultTexCoords();
  }
  if (withWeights && m_weights) {
    std::vector<float> w = xml_sweep::ReversedRows(weights.data(), 1, uDimension, vDimension);
    std::memcpy(m_weights, w.data(), w.size() * sizeof(float));
  }
  // Knots that do not number dimension + order give the default vector.
  const bool uTaken = static_cast<int>(uKnots.size()) == uDimension + uOrder;
  const bool vTaken = static_cast<int>(vKnots.size()) == vDimension + vOrder;
  m_uKnots.SetKnots(uDimension + uOrder, uOrder, uTessellation, uTaken ? uKnots.data() : nullptr, false);
  m_vKnots.SetKnots(vDimension + vOrder, vOrder, vTessellation, vTaken ? vKnots.data() : nullptr, vTaken);
  return true;
}

bool CNurbsSurface::ReadXml(CXmlParse *context, IXMLDOMNode *element) {
  if (!m_nurbs) m_nurbs = new CNurbsData;
  bool read;
  {
    AttributeMap attributes(context, element);
    IXMLDOMNamedNodeMap *map = attributes.map;
    if (map) {
      m_strDefName = GetAttributeText(map, "DEF");
      m_solid = ReadAttributeBool(map, "solid", true) ? 1 : 0;
      m_ccw = ReadAttributeBool(map, "ccw", true) ? 1 : 0;
    }
    read = m_nurbs->ReadNurbsPatch(context, this, map, element);
  }
  if (read) context->RegisterDef(this);
  return read;
}
