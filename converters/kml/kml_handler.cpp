/*
 * Collects KML geometry and styles from SAX events and passes the result to WriteDocument when the
 * document ends. The element callbacks keep flags and depth counters that tell characters which
 * text to buffer; the text is interpreted when an enclosing element closes. StartGeometry settles
 * the style and requests a mesh entry as a geometry element opens, and ProcessCoordinates later
 * finds that entry by kind and style pointer. Mesh entries point at the style objects, so the
 * styles must outlive them. startDocument clears this state, which lets one handler parse several
 * documents in turn.
 */
#include "converters/kml/kml_handler.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr const char* kWhite = " \t\r\n";

// The parser's names come with a length and need not end in a null; a negative length counts as an
// empty name. The match is case-sensitive.
bool Is(const char* name, int length, std::string_view expected) {
  return std::string_view(name, static_cast<size_t>(length > 0 ? length : 0)) == expected;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a number as "%lg" would (the program keeps the C locale); 0 when it
// does not read. Infinities and NaN also count as 0: they are no coordinates
// and would make the scene's numbers unreadable.
double ReadNumber(std::string_view text) {
  // The copy supplies the terminating null that strtod needs, as the view may end in the middle of
  // a longer text.
  std::string number(text);
  const char* start = number.c_str();
  while (*start == ' ' || *start == '\t') ++start;
  char* end = nullptr;
  double value = std::strtod(start, &end);
  return end == start || !std::isfinite(value) ? 0.0 : value;
}

}  // namespace

CKmlHandler::CKmlHandler() = default;

// The stream is still open here only if a writer opened it and did not get as far as closing it.
CKmlHandler::~CKmlHandler() {
  if (m_output) std::fclose(m_output);
}

// Leaves the options alone, and leaves the origin to startDocument.
void CKmlHandler::Reset() {
  m_inOrigin = m_inColor = m_inStyle = m_inLineStyle = m_inPolyStyle = m_inStyleUrl = m_collecting = false;
  m_polygonDepth = m_lineDepth = m_pointDepth = 0;
  m_outerCount = m_innerCount = m_ringCount = 0;
  m_coordinates.clear();
  m_color.clear();
  m_styleUrl.clear();
  m_template = CX3DAppearanceWriter();
  m_placemarkDepth = 0;
  m_inInlineStyle = false;
  m_placemarkStyle = nullptr;
  m_geometryStyle = nullptr;
  m_geometryCount = 0;
  m_skipped.Clear();
  // The mesh entries point at the styles: they go first.
  m_meshes.reset();
  m_styles.clear();
  m_inlineStyles.clear();
  m_defaultStyle.reset();
  m_bounds.Reset();
}

HRESULT CKmlHandler::startDocument() {
  Reset();
  m_originSet = false;
  m_origin[0] = m_origin[1] = m_origin[2] = 0;
  m_meshes = std::make_unique<CConvMesh>(true);
  return S_OK;
}

HRESULT CKmlHandler::endDocument() {
  HRESULT hr = WriteDocument();
  // Only the meshes are freed here. The skipped counts stay until the next Reset, because the
  // driver reads them after the parse returns.
  m_meshes.reset();
  return hr;
}

HRESULT CKmlHandler::WriteDocument() { return S_OK; }

// Reads eight hex digits after leading white space and ignores what follows them. On false, color
// is untouched, since all digits are checked first. "7fff0000" gives red 0, green 0, blue about 1
// and transparency 1 - 127/255, about 0.5.
bool CKmlHandler::ParseColor(const std::string& text, float color[4]) {
  size_t first = text.find_first_not_of(kWhite);
  if (first == std::string::npos || text.size() - first < 8) return false;
  int value[4];
  for (int i = 0; i < 4; ++i) {
    int high = HexDigit(text[first + 2 * i]);
    int low = HexDigit(text[first + 2 * i + 1]);
    if (high < 0 || low < 0) return false;
    value[i] = high * 16 + low;
  }
  // aabbggrr
  const float factor = 0.003921569f;
  color[0] = static_cast<float>(value[3]) * factor;
  color[1] = static_cast<float>(value[2]) * factor;
  color[2] = static_cast<float>(value[1]) * factor;
  color[3] = 1.0f - static_cast<float>(value[0]) / 255.0f;
  return true;
}

// The first style with the name wins when an id is given twice. An empty name finds nothing,
// because unnamed styles are kept in m_inlineStyles.
CX3DAppearanceWriter* CKmlHandler::FindStyle(const std::string& name) const {
  for (const auto& style : m_styles)
    if (style->name == name) return style.get();
  return nullptr;
}

std::string CKmlHandler::NothingToConvertReason() const {
  // m_geometryCount also counts suppressed geometry. Zero therefore means that the document had
  // none, while a count without mesh entries means that the options turned it away.
  if (m_geometryCount == 0 && !m_skipped.Empty()) return m_skipped.Summary();
  if (m_geometryCount == 0) return "the document holds no Polygon, LineString or Point";
  if (!m_meshes || m_meshes->Count() == 0) return "its geometry is suppressed by the options";
  return "its geometry holds no coordinates that are converted";
}

// Geometry takes the inline style of its Placemark, else the style that its
// style URL names, else (no style, or one defined later) the default style.
void CKmlHandler::StartGeometry(int32_t kind, float creaseDegrees) {
  // Counted before the options are looked at; NothingToConvertReason relies on this.
  ++m_geometryCount;
  CX3DAppearanceWriter* style = m_placemarkStyle ? m_placemarkStyle : FindStyle(m_styleUrl);
  if (!style) {
    if (!m_defaultStyle) {
      // Opaque black: the colours of a style before its colour elements,
      // but visible.
      m_defaultStyle = std::make_unique<CX3DAppearanceWriter>();
      m_defaultStyle->name = "DefaultStyle";
      // The fourth component is transparency, so 0 is opaque.
      m_defaultStyle->lineColor[3] = 0;
      m_defaultStyle->diffuse[3] = 0;
    }
    style = m_defaultStyle.get();
  }
  // Kept even for suppressed kinds; ProcessCoordinates needs this same pointer to find the entry.
  m_geometryStyle = style;
  const bool wanted = kind == kConvFaces ? options.polygons : kind == kConvLines ? options.lines : options.points;
  if (wanted && m_meshes) m_meshes->AddEntry(std::string(), style, kind, creaseDegrees);
}

void CKmlHandler::EndStyle() {
  // A Style with neither an id nor a Placemark around it never sets m_inStyle, and so ends here.
  if (!m_inStyle) return;
  CX3DAppearanceWriter* style = nullptr;
  if (!m_template.name.empty()) {
    // Each style is a heap object of its own, so the pointers held by mesh entries stay valid when
    // the vector grows.
    m_styles.push_back(std::make_unique<CX3DAppearanceWriter>(m_template));
    style = m_styles.back().get();
  } else {
    // Placemarks that repeat one inline style share its Shape.
    for (const auto& inline_ : m_inlineStyles) {
      // Only the two colours are compared; they are all that the style elements set.
      if (std::memcmp(inline_->lineColor, m_template.lineColor, sizeof m_template.lineColor) == 0 &&
          std::memcmp(inline_->diffuse, m_template.diffuse, sizeof m_template.diffuse) == 0)
        style = inline_.get();
    }
    if (!style) {
      m_inlineStyles.push_back(std::make_unique<CX3DAppearanceWriter>(m_template));
      style = m_inlineStyles.back().get();
      style->name = "InlineStyle";
    }
  }
  // The first style inside a Placemark is its own.
  if (m_inInlineStyle && !m_placemarkStyle) m_placemarkStyle = style;
  m_template.name.clear();
  m_inStyle = false;
  m_inInlineStyle = false;
}

HRESULT CKmlHandler::startElement(const char*, int, const char* name, int length, const char*, int,
                                  ISAXAttributes* attributes) {
  if (Is(name, length, "DocumentOrigin")) {
    m_inOrigin = true;
  } else if (Is(name, length, "color")) {
    m_inColor = true;
  } else if (Is(name, length, "Style")) {
    const char* value = nullptr;
    int valueLength = 0;
    m_template.name.clear();
    if (attributes && attributes->getValueFromName("", 0, "id", 2, &value, &valueLength) == S_OK && value)
      m_template.name.assign(value, static_cast<size_t>(valueLength > 0 ? valueLength : 0));
    // A style inside a Placemark is that Placemark's, with or without an id.
    m_inInlineStyle = m_placemarkDepth > 0;
    // Without an id or a Placemark, no geometry could refer to the style, so it is not stored.
    if (!m_template.name.empty() || m_inInlineStyle) m_inStyle = true;
  } else if (Is(name, length, "Model")) {
    m_skipped.Count("Model");
  } else if (Is(name, length, "Placemark")) {
    // Each Placemark names its own style; one without names none.
    if (m_placemarkDepth++ == 0) {
      m_styleUrl.clear();
      m_placemarkStyle = nullptr;
    }
  } else if (Is(name, length, "LineStyle")) {
    m_inLineStyle = true;
  } else if (Is(name, length, "PolyStyle")) {
    m_inPolyStyle = true;
  } else if (Is(name, length, "styleUrl")) {
    m_styleUrl.clear();
    m_inStyleUrl = true;
  } else if (Is(name, length, "Polygon")) {
    ++m_polygonDepth;
    // Only polygons follow the crease angle option; lines and points pass a fixed 60 degrees.
    StartGeometry(kConvFaces, options.creaseAngle);
  } else if (Is(name, length, "LineString")) {
    ++m_lineDepth;
    StartGeometry(kConvLines, 60.0f);
  } else if (Is(name, length, "Point")) {
    ++m_pointDepth;
    StartGeometry(kConvPoints, 60.0f);
  } else if (Is(name, length, "outerBoundaryIs")) {
    if (m_polygonDepth == 1) ++m_outerCount;
  } else if (Is(name, length, "innerBoundaryIs")) {
    if (m_polygonDepth == 1) ++m_innerCount;
  } else if (Is(name, length, "LinearRing")) {
    // Rings count only inside an outer boundary. An inner boundary beside it finds m_outerCount
    // back at 0, so the coordinates of a hole are not collected.
    if (m_outerCount == 1) ++m_ringCount;
  } else if (Is(name, length, "coordinates")) {
    // Text is buffered only for an origin, a point, a line or an outer ring; coordinates elsewhere
    // are passed over.
    if (m_inOrigin || m_pointDepth != 0 || m_lineDepth != 0 || m_ringCount == 1) m_collecting = true;
  }
  return S_OK;
}

HRESULT CKmlHandler::endElement(const char*, int, const char* name, int length, const char*, int) {
  if (Is(name, length, "color")) {
    m_inColor = false;
  } else if (Is(name, length, "DocumentOrigin")) {
    m_inOrigin = false;
  } else if (Is(name, length, "Style")) {
    EndStyle();
  } else if (Is(name, length, "Placemark")) {
    // Leaving the outermost Placemark drops its style, so that later geometry does not inherit it.
    if (m_placemarkDepth > 0 && --m_placemarkDepth == 0) {
      m_styleUrl.clear();
      m_placemarkStyle = nullptr;
    }
  } else if (Is(name, length, "LineStyle")) {
    // If the text does not parse, the template keeps the colour it had.
    ParseColor(m_color, m_template.lineColor);
    m_color.clear();
    m_inLineStyle = false;
  } else if (Is(name, length, "PolyStyle")) {
    ParseColor(m_color, m_template.diffuse);
    m_color.clear();
    m_inPolyStyle = false;
  } else if (Is(name, length, "styleUrl")) {
    // "#road" becomes "road", the form in which the style's id was stored.
    if (!m_styleUrl.empty() && m_styleUrl[0] == '#') m_styleUrl.erase(0, 1);
    m_inStyleUrl = false;
  } else if (Is(name, length, "Polygon")) {
    --m_polygonDepth;
  } else if (Is(name, length, "LineString")) {
    --m_lineDepth;
  } else if (Is(name, length, "Point")) {
    --m_pointDepth;
  } else if (Is(name, length, "outerBoundaryIs")) {
    if (m_polygonDepth > 0) --m_outerCount;
  } else if (Is(name, length, "innerBoundaryIs")) {
    if (m_polygonDepth > 0) --m_innerCount;
  } else if (Is(name, length, "LinearRing")) {
    if (m_outerCount > 0) --m_ringCount;
  } else if (Is(name, length, "coordinates")) {
    // Runs while the enclosing geometry is still open, since its depth counters decide the kind.
    if (m_collecting) ProcessCoordinates();
    m_coordinates.clear();
    m_collecting = false;
  }
  return S_OK;
}

// A SAX parser may deliver one text in several pieces, so each piece is appended; the buffers are
// cleared by the element handlers.
HRESULT CKmlHandler::characters(const char* text, int length) {
  if (!text || length <= 0) return S_OK;
  if (m_collecting) m_coordinates.append(text, static_cast<size_t>(length));
  if (m_inColor) m_color.append(text, static_cast<size_t>(length));
  if (m_inStyleUrl) m_styleUrl.append(text, static_cast<size_t>(length));
  return S_OK;
}

void CKmlHandler::ProcessCoordinates() {
  // Stays -1 when no wanted geometry is open, as inside a DocumentOrigin that stands alone.
  int32_t kind = -1;
  if (m_polygonDepth != 0 && options.polygons && m_outerCount > 0 && m_innerCount == 0 && m_ringCount == 1)
    kind = kConvFaces;
  else if (m_lineDepth != 0 && options.lines)
    kind = kConvLines;
  else if (m_pointDepth != 0 && options.points)
    kind = kConvPoints;
  CX3DShapeWriter* entry =
      kind >= 0 && m_meshes ? m_meshes->FindByKindAndAppearance(kind, m_geometryStyle) : nullptr;
  // Suppressed geometry leaves here and so never sets the origin. A DocumentOrigin goes on without
  // an entry, just to set it.
  if (!entry && !m_inOrigin) return;

  // The tuples are views into m_coordinates, which must not change until the loop is done.
  std::vector<std::string_view> tuples;
  std::string_view text(m_coordinates);
  size_t position = text.find_first_not_of(kWhite);
  while (position != std::string_view::npos) {
    size_t end = text.find_first_of(kWhite, position);
    tuples.push_back(text.substr(position, end == std::string_view::npos ? std::string_view::npos : end - position));
    position = end == std::string_view::npos ? end : text.find_first_not_of(kWhite, end);
  }
  // A ring repeats its first point at the end.
  if (entry && kind == kConvFaces && !tuples.empty()) tuples.pop_back();

  CConvFace face;
  for (std::string_view tuple : tuples) {
    // Missing parts stay 0: "10,20" has altitude 0, and "10," has latitude 0 as well.
    double value[3] = {0, 0, 0};
    size_t start = 0;
    for (int i = 0; i < 3 && start <= tuple.size(); ++i) {
      size_t comma = tuple.find(',', start);
      value[i] = ReadNumber(tuple.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                  : comma - start));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    // The first tuple to get this far, from a DocumentOrigin or from geometry, becomes the origin
    // for the rest of the document.
    if (!m_originSet) {
      m_origin[0] = value[0];
      m_origin[1] = value[1];
      m_origin[2] = value[2];
      m_originSet = true;
    }
    double x = (value[0] - m_origin[0]) * kMetresPerDegreeLongitude;
    // Negated, so that north points towards negative y, which the writer puts on the third axis.
    // With the origin at 10,50,0, the point 10.5,49,20 gives half a degree of x, plus one degree
    // of y and a z of 20.
    double y = -(value[1] - m_origin[1]) * kMetresPerDegreeLatitude;
    double z = value[2] - m_origin[2];
    if (!entry) continue;
    face.AddPoint(x, y, z);
    // Bounds use the same unswapped axes as the face, with altitude in z.
    if (!m_inOrigin) m_bounds.Add(x, y, z);
  }
  // Nothing is added for empty text, or for a ring of one tuple, which lost it as the closing
  // point.
  if (!entry || face.points.empty()) return;
  if (kind == kConvFaces && options.smoothing)
    m_meshes->AddFaceMerged(entry, face);
  else
    m_meshes->AddFace(entry, face);
}
