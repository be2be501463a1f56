// The NURBS patch surface with its control net and knot-vector records, and
// the text geometry with its font style (plain, screen or extruded) and the
// glyph-atlas cache of the text-to-texture feature.
#pragma once

#include <cstdint>

#include "platform/mfc/coblist.h"
#include "platform/mfc/wintypes.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/geometry.h"

class CVrmlParse;
class CXmlParse;
struct IXMLDOMNode;
struct IXMLDOMNamedNodeMap;
class RGBImageRec;

// One knot vector with its order and tessellation.
class CKnotData : public CObject {
  DECLARE_SERIAL(CKnotData)
 public:
  CKnotData() = default;
  CKnotData(const CKnotData& source);
  CKnotData& operator=(const CKnotData& source);
  ~CKnotData() override;
  void Serialize(CArchive& ar) override;

  // Sets count, order and tessellation; given knots are normalised to 0..1
  // (mirrored when reversed), without knots the default open uniform vector.
  void SetKnots(int count, int order, int tessellation, const double* knots, bool reversed);
  // The open uniform vector: order zeros, the interior evenly spaced, order ones.
  void SetDefaultKnots();
  // Grows the storage when needed; 1 when count or order changed.
  int SetSize(int knotCount, int order);
  // Limited to -3000..3000; whether it changed.
  int SetTessellation(int value);
  // A clamped uniform vector of count knots for the order: order zeros,
  // the interior evenly spaced, order ones (studio/modelling).
  void SetUniformKnots(int count, int order);

  std::int32_t m_tessellation = -4;  // negative: relative to the control-point count
  std::int32_t m_order = 0;
  std::int32_t m_knotCount = 0;
  float* m_knots = nullptr;
  std::int32_t m_capacity = 0;
};

// A control net: points with u running fastest, optional texture
// coordinates and weights, and the two knot vectors.
class CNurbsData : public CObject {
  DECLARE_SERIAL(CNurbsData)
 public:
  CNurbsData() = default;
  CNurbsData(const CNurbsData& source);
  CNurbsData& operator=(const CNurbsData&) = delete;
  ~CNurbsData() override;
  void Serialize(CArchive& ar) override;
  // Reads the fields from the classic-encoding reader.
  virtual int ReadVrml(CVrmlParse* parser);
  // Reads an X3D XML NURBS patch (its attributes and its controlPoint and
  // texCoord children, whose DEF names and the like go to the owner's
  // holders) into the record; a patch whose dimensions do not fit its
  // points leaves the record as it was (studio/import). Always true.
  bool ReadNurbsPatch(CXmlParse* context, CNode__* owner, IXMLDOMNamedNodeMap* map, IXMLDOMNode* element);

  int GetPointCount() const { return m_uDimension > 0 && m_vDimension > 0 ? m_uDimension * m_vDimension : 0; }
  // Control point (u, v) gets (u / (uDim - 1), (vDim - 1 - v) / (vDim - 1)),
  // when the texture-coordinate array exists.
  void SetDefaultTexCoords();
  // Resizes both knot vectors (dimension + order knots) and, when the net
  // grows past its capacity, the point arrays; returns the dimension change
  // (0 or 1) plus the results of the two knot resizes.
  // ---- evaluation (studio/view) ----
  // The point of the (non-rational) B-spline surface at (u, v) from the
  // control points and the two knot vectors; false, with out at the origin,
  // when the record's dimensions, orders and knots do not fit together.
  bool EvaluatePoint(double u, double v, double* out) const;
  // Whether EvaluatePoint can evaluate the record.
  bool CanEvaluate() const;

  // drawing
  // Draws the surface through the geometry's vertex-array grid (rebuilt
  // when the Shape's drawing data is stale), as the grid's row and column
  // lines in outline, or as the control net while picking.
  void Draw(CVrmlView* view, CShape* shape, int ccw, int solid, CMeshProcessor* meshProcessor, int flags);

  // ---- export (studio/export) ----
  // The record as a NurbsPatchSurface in the field "geometry" of the Shape
  // (or as a face set when the export asks for one).
  void WritePatchSurface(CSceneWriter* writer, CShape* shape, int ccw, int solid);

  int SetDimensions(int uDimension, int vDimension, int uOrder, int vOrder, bool withTexCoords, bool withWeights);

  std::int32_t m_uDimension = 0;
  std::int32_t m_vDimension = 0;
  float* m_points = nullptr;     // 3 per control point, index v * uDimension + u
  float* m_texCoords = nullptr;  // 2 per control point, or none
  float* m_weights = nullptr;    // 1 per control point, or none
  CKnotData m_uKnots;
  CKnotData m_vKnots;
  std::int32_t m_pointCapacity = 0;
};

class CNurbsSurface : public CGeo {
  DECLARE_SERIAL(CNurbsSurface)
 public:
  CNurbsSurface();
  CNurbsSurface(CNurbsSurface* source, CNode__* newParent, int copyFlags);
  int SetSolid(int solid);
  int SetCcw(int ccw);
  bool SetFieldFromAttribute(CVrmlDoc* document, const char* fieldName, CField* value, int flags) override;
  ~CNurbsSurface() override;
  void Serialize(CArchive& ar) override;
  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  int Write(CSceneWriter* writer) override;
  void Draw(CVrmlView* view, int flags) override;
  int ReadVrml(CVrmlParse* reader) override;
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  int GetRequiredLevel() override { return 32; }
  int CanBuildMesh() override;

  // ---- mesh building (studio/modelling) ----
  CFaces* BuildMesh(CVrmlDoc* document) override;

  CNurbsData* m_nurbs = nullptr;  // owned
  std::int32_t m_solid = 1;
  std::int32_t m_ccw = 1;
  CGenericNode m_coordNode;
  CGenericNode m_texCoordNode;

 private:
  void PrepareChildren();
};

// The metrics of the font a text's glyph atlas was rendered with (the
// platform's text-metrics record); the first member is the line height.
struct TEXTMETRIC {
  LONG tmHeight = 0;
  LONG tmAscent = 0;
  LONG tmDescent = 0;
  LONG tmInternalLeading = 0;
  LONG tmExternalLeading = 0;
  LONG tmAveCharWidth = 0;
  LONG tmMaxCharWidth = 0;
  LONG tmWeight = 0;
  LONG tmOverhang = 0;
  LONG tmDigitizedAspectX = 0;
  LONG tmDigitizedAspectY = 0;
  BYTE tmFirstChar = 0;
  BYTE tmLastChar = 0;
  BYTE tmDefaultChar = 0;
  BYTE tmBreakChar = 0;
  BYTE tmItalic = 0;
  BYTE tmUnderlined = 0;
  BYTE tmStruckOut = 0;
  BYTE tmPitchAndFamily = 0;
  BYTE tmCharSet = 0;
};

// Justification codes.
constexpr std::int32_t kJustifyBegin = 0;
constexpr std::int32_t kJustifyMiddle = 1;
constexpr std::int32_t kJustifyEnd = 2;
constexpr std::int32_t kJustifyFirst = 3;

class CText : public CGeo {
  DECLARE_SERIAL(CText)
 public:
  CText();
  // Copies every stored field, the lengths, the strings and the font-style
  // child; the glyph cache starts empty.
  CText(CText* source, CNode__* newParent, int copyFlags);
  // Replaces the lines when their number or any line differs.
  int SetStrings(const CStringList& strings);
  int SetJustify(int major, int minor);
  bool SetFieldFromAttribute(CVrmlDoc* document, const char* fieldName, CField* value, int flags) override;
  ~CText() override;
  void Serialize(CArchive& ar) override;
  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  int Write(CSceneWriter* writer) override;
  void Draw(CVrmlView* view, int flags) override;
  int ReadVrml(CVrmlParse* reader) override;
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;

  // ---- mesh building (studio/modelling) ----
  CFaces* BuildMesh(CVrmlDoc* document) override;

  // Frees the glyph table and the atlas and forgets what they were built for.
  void FreeGlyphCache();
  // The font style node's type: "ScreenFontStyle", "ExtrudedFontStyle" or
  // "FontStyle" (studio/export).
  const char* GetFontStyleType() const;

  float* m_glyphTable = nullptr;       // 96 characters x 6 floats; owned, not copied
  RGBImageRec* m_glyphAtlas = nullptr;  // owned, not copied
  CString m_family = "SERIF";
  std::int32_t m_horizontal = 1;
  std::int32_t m_justifyMajor = kJustifyBegin;
  std::int32_t m_justifyMinor = kJustifyBegin;
  CString m_language;
  std::int32_t m_leftToRight = 1;
  double m_size = 1.0;
  double m_spacing = 1.0;
  std::int32_t m_style = 0;
  std::int32_t m_topToBottom = 1;
  std::int32_t m_screenFontStyle = 0;
  double m_pointSize = 12.0;
  double m_atlasPointSize = -1.0;
  CString m_atlasFamily;
  std::int32_t m_atlasStyle = -1;
  double* m_lengths = nullptr;
  std::int32_t m_lengthCount = 0;
  double m_maxExtent = 0.0;
  CStringList m_strings{10};
  std::int32_t m_solid = 0;
  std::int32_t m_extrudedFontStyle = 0;
  std::int32_t m_front = 1;
  std::int32_t m_side = 1;
  std::int32_t m_back = 1;
  double m_depth = 0.2;
  TEXTMETRIC m_textMetrics;
  CGenericNode m_fontStyleNode;
  // What the view draws in the Text's place (studio/view): a Transform with
  // a Shape of glyph quads, linked (not listed) under the Text's Shape; the
  // key of the fields it was built from, and whether the last build gave
  // nothing. Owned; not copied.
  CNode__* m_drawSubstitute = nullptr;
  std::uint64_t m_substituteKey = 0;
  std::int32_t m_substituteFailed = 0;

 private:
  void PrepareChildren();
};
