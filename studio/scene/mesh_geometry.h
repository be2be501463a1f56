// Geometry with explicit meshes: the indexed face set, the triangle, strip,
// fan and quad sets, and the elevation grid. Each keeps its data in plain
// owned arrays (absent with count 0 when empty) and carries embedded generic
// children standing for its Coordinate, TextureCoordinate, Normal, Color and
// FogCoordinate nodes, bound to those arrays.
#pragma once

#include <cstdint>

#include "studio/scene/generic_node.h"
#include "studio/scene/geometry.h"

// Binding kinds of the embedded children: 1 one double per element
// (FogCoordinate), 2 points and texture coordinates, 3 normals and colours.
constexpr int kBindScalars = 1;
constexpr int kBindPoints = 2;
constexpr int kBindVectors = 3;

// A flag of an embedded child's m_nGenericFlags: its values were made by the
// studio (a face set's texture coordinates from the points' bounds), not read
// from a file, so an untextured Shape writes no such node.
constexpr std::int32_t kGenericValuesMade = 16;

class CFaces : public CGeo {
  DECLARE_SERIAL(CFaces)
 public:
  // The X3D XML reader (studio/import): false when the face set cannot be
  // used or holds a child the class has no place for.
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  CFaces();
  CFaces(CFaces* source, CNode__* newParent, int copyFlags);
  ~CFaces() override;
  // Level limited to 0..4, weight to -1..1; returns how many changed.
  int SetSubdivision(int level, double weight);
  int SetSolid(int solid);
  int SetCcw(int ccw);
  int SetFaceOptions(double creaseAngle, int solid, int ccw);
  bool SetFieldFromAttribute(CVrmlDoc* document, const char* fieldName, CField* value, int flags) override;
  void Serialize(CArchive& ar) override;
  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  int Write(CSceneWriter* writer) override;
  // ---- export (studio/export) ----
  // Writes the face set (or, subdivided, its mesh) as an IndexedFaceSet, or
  // as an IndexedLineSet for a wireframe Shape; processed marks a copy
  // already rebuilt for the export's triangle option. The Shape may be null.
  void WriteFaceSet(CSceneWriter* writer, bool processed, CShape* shape);
  void WriteLineSet(CSceneWriter* writer, CShape* shape);
  // The point list as a multi-valued field, one point a line, each mapped by
  // the 3x4 transform when one is given.
  void WritePoints(CSceneWriter* writer, const double* transform, const char* fieldName = "point");
  // The DEF name of the Coordinate: the record's own, else the Shape's DEF
  // name + "_Coord", else empty.
  CString GetCoordinateDefName();
  void Draw(CVrmlView* view, int flags) override;
  CFaces* BuildMesh(CVrmlDoc* document) override;
  int CanBuildMesh() override;

  // Render data in crease-angle shading (the face set's own record when
  // null): given normals as they stand, else smoothed across edges sharper
  // than the crease angle; texture coordinates and colours split vertices.
  void BuildCreasedVertexArray(CVertexArrayData* record);
  // The largest number of coordIndex references to one coordinate.
  int GetMaxVertexValence();

  void ClearNormals();
  void ClearColors();
  void ClearTexCoords();
  void ClearFaceArrays(int flag);
  void ClearLastFaceArray();

  // ---- the classic reader and the face validation ----
  // Reads an IndexedFaceSet body; the result of ValidateAndTriangulate.
  int ReadVrml(CVrmlParse* reader) override;
  // Reads a texCoord value: the points and their pair count (null and 0
  // first), and the generator mode when a generator is read.
  void ReadTexCoordValue(CVrmlParse* reader, double*& points, int& count, int& generatorMode);
  void ReadTexCoordIndex(CVrmlParse* reader);
  // Checks the indices against the points, fits or drops the colour, normal
  // and texture lists, supplies texture coordinates and triangulates; 0 when
  // the face set cannot be used.
  int ValidateAndTriangulate();
  // Splits every face of four or more vertices into triangles (convex ones
  // kept whole when asked); 1 when the faces were rebuilt.
  int Triangulate(int keepConvex);
  int IsFaceConvex(int faceStart);
  // Texture coordinates from the points' x-y bounding box, one per point;
  // m_texCoordNode is marked kGenericValuesMade.
  void MakeDefaultTexCoords();
  int CountFaces() const;
  // The array and count of the values an embedded child stands for:
  // "normal", "color", "texCoord", else the points.
  void GetFieldArray(const char* fieldName, double*& array, int& count);

  double* m_points = nullptr;
  std::int32_t* m_coordIndex = nullptr;
  double* m_texCoords = nullptr;
  std::int32_t* m_texCoordIndex = nullptr;
  std::int32_t m_pointCount = 0;
  std::int32_t m_coordIndexCount = 0;
  std::int32_t m_texCoordCount = 0;
  std::int32_t m_texCoordIndexCount = 0;
  double* m_normals = nullptr;
  std::int32_t* m_normalIndex = nullptr;
  std::int32_t m_normalCount = 0;
  std::int32_t m_normalIndexCount = 0;
  double* m_colors = nullptr;
  std::int32_t* m_colorIndex = nullptr;
  std::int32_t m_colorCount = 0;
  std::int32_t m_colorIndexCount = 0;
  std::int32_t* m_aux0 = nullptr;  // run list: pairs (tag, triangle count)
  std::int32_t* m_aux1 = nullptr;  // one value per face
  std::int32_t* m_aux2 = nullptr;  // one list per face, each ended by -1
  std::int32_t* m_aux3 = nullptr;
  std::int32_t* m_aux4 = nullptr;  // one value per point
  std::int32_t m_aux0Count = 0;
  std::int32_t m_aux1Count = 0;
  std::int32_t m_aux2Count = 0;
  std::int32_t m_aux3Count = 0;
  std::int32_t m_aux4Count = 0;
  std::int32_t m_reserved1 = 0;
  std::int32_t m_reserved2 = 0;
  std::int32_t m_shading = 2;  // 0 smooth, 1 faceted, 2 by crease angle
  std::int32_t m_subdivisionLevel = 0;
  double m_subdivisionWeight = 0.0;
  std::int32_t m_colorPerVertex = 1;
  std::int32_t m_normalPerVertex = 1;
  std::int32_t m_solid = 1;
  std::int32_t m_ccw = 1;
  double m_creaseAngle = 0.5235987755983201;
  std::int32_t m_meshStale = 1;
  // 1 while a skin deform record drives the points (neither copied nor
  // stored).
  std::int32_t SkinDeforming = 0;
  // Texture-coordinate generation read from the file: the mode (0 none) and
  // the texture entry that carries it.
  std::int32_t m_texGenMode = 0;
  std::int32_t m_texGenUnit = 0;
  CGenericNode m_coordNode;
  CGenericNode m_texCoordNode;
  CGenericNode m_normalNode;
  CGenericNode m_colorNode;
};

// Set kinds of the triangle sets.
constexpr std::int32_t kTriSetTriangles = 0;
constexpr std::int32_t kTriSetStrips = 1;
constexpr std::int32_t kTriSetFans = 2;
constexpr std::int32_t kTriSetQuads = 3;

class CTriSet : public CGeo {
  DECLARE_SERIAL(CTriSet)
 public:
  CTriSet();
  CTriSet(int setKind, int indexed);
  CTriSet(CTriSet* source, CNode__* newParent, int copyFlags);
  ~CTriSet() override;
  // The X3D XML reader (studio/import).
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  bool SetFieldFromAttribute(CVrmlDoc* document, const char* fieldName, CField* value, int flags) override;
  void Serialize(CArchive& ar) override;
  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  int Write(CSceneWriter* writer) override;
  void Draw(CVrmlView* view, int flags) override;
  int ReadVrml(CVrmlParse* reader) override;

  // ---- mesh building (studio/modelling) ----
  CFaces* BuildMesh(CVrmlDoc* document) override;

  std::int32_t m_setKind = kTriSetTriangles;
  std::int32_t m_indexed = 0;
  std::int32_t m_solid = 1;
  std::int32_t m_ccw = 1;
  std::int32_t m_colorPerVertex = 1;
  std::int32_t m_normalPerVertex = 1;
  double* m_points = nullptr;
  std::int32_t m_pointCount = 0;
  std::int32_t* m_counts = nullptr;  // "index", or "stripCount" / "fanCount"
  std::int32_t m_countCount = 0;
  double* m_texCoords = nullptr;
  std::int32_t m_texCoordCount = 0;
  double* m_normals = nullptr;
  std::int32_t m_normalCount = 0;
  double* m_colors = nullptr;
  std::int32_t m_colorCount = 0;
  double* m_fogDepths = nullptr;
  std::int32_t m_fogDepthCount = 0;
  std::int32_t m_reserved1 = 0;
  std::int32_t m_reserved2 = 0;
  std::int32_t m_reserved3 = 1;
  CGenericNode m_coordNode;
  CGenericNode m_texCoordNode;
  CGenericNode m_normalNode;
  CGenericNode m_colorNode;
  CGenericNode m_fogCoordNode;
  // The face set the view draws in its place (studio/view): built from the
  // mesh, its parent link on the Shape; the key of the fields it was built
  // from, and whether the last build gave nothing.
  CFaces* m_drawSubstitute = nullptr;
  std::uint64_t m_substituteKey = 0;
  std::int32_t m_substituteFailed = 0;

 private:
  void PrepareChildren();
};

class CElevationGrid : public CGeo {
  DECLARE_SERIAL(CElevationGrid)
 public:
  CElevationGrid();
  CElevationGrid(CElevationGrid* source, CNode__* newParent, int copyFlags);
  ~CElevationGrid() override;
  // The X3D XML reader (studio/import).
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  bool SetFieldFromAttribute(CVrmlDoc* document, const char* fieldName, CField* value, int flags) override;
  void Serialize(CArchive& ar) override;
  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  int Write(CSceneWriter* writer) override;
  void Draw(CVrmlView* view, int flags) override;
  int ReadVrml(CVrmlParse* reader) override;

  // ---- mesh building (studio/modelling) ----
  CFaces* BuildMesh(CVrmlDoc* document) override;

  std::int32_t m_solid = 1;
  std::int32_t m_ccw = 1;
  std::int32_t m_colorPerVertex = 1;
  std::int32_t m_normalPerVertex = 1;
  double m_creaseAngle = 0.5235987755983201;
  std::int32_t m_xDimension = 0;
  std::int32_t m_zDimension = 0;
  double m_xSpacing = 1.0;
  double m_zSpacing = 1.0;
  double* m_heights = nullptr;  // row by row
  std::int32_t m_heightCount = 0;
  double* m_texCoords = nullptr;
  std::int32_t m_texCoordCount = 0;
  double* m_normals = nullptr;
  std::int32_t m_normalCount = 0;
  double* m_colors = nullptr;
  std::int32_t m_colorCount = 0;
  double* m_fogDepths = nullptr;
  std::int32_t m_fogDepthCount = 0;
  std::int32_t m_reserved3 = 1;
  CGenericNode m_texCoordNode;
  CGenericNode m_normalNode;
  CGenericNode m_colorNode;
  CGenericNode m_fogCoordNode;
  // The face set the view draws in its place (studio/view): built from the
  // mesh, its parent link on the Shape; the key of the fields it was built
  // from, and whether the last build gave nothing.
  CFaces* m_drawSubstitute = nullptr;
  std::uint64_t m_substituteKey = 0;
  std::int32_t m_substituteFailed = 0;
};
