// The SAX content handler of the KML converter: collects KML styles and the
// coordinates of polygons, line strings and points, turns geographic
// coordinates into metres from the document origin, and puts them into the
// mesh library, one entry per style and primitive kind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "converters/common/conv_mesh.h"
#include "converters/common/conv_options.h"
#include "converters/common/conv_skipped.h"
#include "converters/common/sax_handler_base.h"
#include "converters/common/x3d_document.h"

class CKmlHandler : public CSaxHandlerBase {
 public:
  CKmlHandler();
  ~CKmlHandler() override;

  HRESULT startDocument() override;
  HRESULT endDocument() override;
  HRESULT startElement(const char* namespaceUri, int namespaceUriLength, const char* localName, int localNameLength,
                       const char* qName, int qNameLength, ISAXAttributes* attributes) override;
  HRESULT endElement(const char* namespaceUri, int namespaceUriLength, const char* localName, int localNameLength,
                     const char* qName, int qNameLength) override;
  HRESULT characters(const char* text, int length) override;

  // Brings the per-document state back to its start values (not the options).
  virtual void Reset();
  // Writes the collected scene; the handler itself writes nothing.
  virtual HRESULT WriteDocument();

  // Metres per degree, the same for every latitude.
  static constexpr double kMetresPerDegreeLongitude = 85339.596;
  static constexpr double kMetresPerDegreeLatitude = 110991.8565;

  // Reads a KML colour (aabbggrr) into red, green, blue and transparency;
  // false, leaving the colour as it was, when the text does not start with
  // eight hexadecimal digits (surrounding white space is ignored).
  static bool ParseColor(const std::string& text, float color[4]);

  // Options of the run; they keep their values for every document.
  CConvOptions options;
  // The file that the document is written to.
  std::string outputName;

  // What a document gave, for the writer (and for tests).
  const CConvBounds& Bounds() const { return m_bounds; }
  CConvMesh* MeshLibrary() const { return m_meshes.get(); }
  const std::vector<std::unique_ptr<CX3DAppearanceWriter>>& Styles() const { return m_styles; }
  // Geometry elements (Polygon, LineString, Point) that the document holds,
  // also those that the options suppress.
  int GeometryCount() const { return m_geometryCount; }
  // Elements that hold geometry the reader does not convert (3-D models).
  const CConvSkipped& Skipped() const { return m_skipped; }
  // Why the document gives nothing to convert, once it has been read.
  std::string NothingToConvertReason() const;
  bool OriginSet() const { return m_originSet; }
  const double* Origin() const { return m_origin; }

 protected:
  CX3DAppearanceWriter* FindStyle(const std::string& name) const;

  FILE* m_output = nullptr;
  std::unique_ptr<CConvMesh> m_meshes;
  CConvBounds m_bounds;

 private:
  void StartGeometry(int32_t kind, float creaseDegrees);
  void EndStyle();
  void ProcessCoordinates();

  bool m_inOrigin = false;
  bool m_inColor = false;
  bool m_inStyle = false;
  bool m_inLineStyle = false;
  bool m_inPolyStyle = false;
  bool m_inStyleUrl = false;
  bool m_collecting = false;
  int32_t m_polygonDepth = 0;
  int32_t m_lineDepth = 0;
  int32_t m_pointDepth = 0;
  int32_t m_outerCount = 0;
  int32_t m_innerCount = 0;
  int32_t m_ringCount = 0;
  std::string m_coordinates;
  std::string m_color;
  std::string m_styleUrl;
  CX3DAppearanceWriter m_template;
  std::vector<std::unique_ptr<CX3DAppearanceWriter>> m_styles;
  // Styles inside a Placemark that have no id, one per distinct colour pair.
  std::vector<std::unique_ptr<CX3DAppearanceWriter>> m_inlineStyles;
  // The style of geometry whose style is unknown when it is read.
  std::unique_ptr<CX3DAppearanceWriter> m_defaultStyle;
  // Open Placemark elements; the inline style of the open Placemark.
  int32_t m_placemarkDepth = 0;
  bool m_inInlineStyle = false;
  CX3DAppearanceWriter* m_placemarkStyle = nullptr;
  // The style of the geometry being read.
  CX3DAppearanceWriter* m_geometryStyle = nullptr;
  int m_geometryCount = 0;
  CConvSkipped m_skipped;
  double m_origin[3] = {0, 0, 0};
  bool m_originSet = false;
};
