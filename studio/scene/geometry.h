// The geometry base shared by every geometry a Shape carries (kind code,
// the tessellated vertex-array cache, the embedded child-node list), the
// vertex-array record, the four primitives and the geometry reference.
#pragma once

#include <cstdint>

#include "platform/mfc/coblist.h"
#include "studio/scene/node_base.h"

class CGenericNode;
class CMeshProcessor;
class CFaces;
class CShape;

// The tessellated mesh of a geometry in the form the views draw with vertex
// arrays. A new record is all zero (draw mode 0 draws nothing) and owns every
// array it points at.
class CVertexArrayData : public CObject {
  DECLARE_SERIAL(CVertexArrayData)
 public:
  CVertexArrayData() = default;
  // Copy rule: vertex arrays, indices and runs duplicated with capacities set
  // to the counts; the corner map only when the source's covers its vertex
  // count (a stale map is freed in the source); the corner-map request and
  // the diagonal codes are not copied.
  explicit CVertexArrayData(CVertexArrayData& source);
  CVertexArrayData(const CVertexArrayData&) = delete;
  CVertexArrayData& operator=(const CVertexArrayData&) = delete;
  ~CVertexArrayData() override;
  void Serialize(CArchive& ar) override;

  // Frees every array and zeroes every field except the corner-map request.
  void Clear();

  float* m_normals = nullptr;     // 3 per vertex
  float* m_texCoords = nullptr;   // 2 per vertex, or none
  float* m_vertices = nullptr;    // 3 per vertex
  float* m_colors = nullptr;      // 3 per vertex (0..1), or none
  std::int32_t* m_cornerMap = nullptr;  // per vertex: the geometry point it came from
  std::int32_t m_capacity = 0;
  std::int32_t m_vertexCount = 0;
  std::int32_t m_cornerMapCapacity = 0;
  std::int32_t m_drawMode = 0;    // 1 indexed triangles, 2 grid of rows
  std::int32_t* m_indices = nullptr;
  std::int32_t m_indexCount = 0;
  std::int32_t* m_runs = nullptr;  // pairs (tag, triangle count)
  std::int32_t m_runCount = 0;
  std::int32_t m_indexCapacity = 0;
  std::int32_t m_columns = 0;
  std::int32_t m_rows = 0;
  std::int32_t m_keepCornerMap = 0;
  std::uint8_t* m_diagonalCodes = nullptr;  // 2 bits per triangle

  // drawing
  // Draws the record with vertex arrays (studio/view); colours count only
  // when the record has them.
  void Draw(CVrmlView* view, CShape* shape, int textured, int withColours);
};

// Abstract base of every geometry node. The node kind and m_geometryKind are
// always set together and equal.
class CGeo : public CNode__ {
  DECLARE_DYNAMIC(CGeo)
 public:
  ~CGeo() override;

  bool IsChildNode() override { return false; }
  // Turns the geometry into an indexed face set of triangles that the caller
  // owns (a face set without subdivision answers itself: release results
  // through ReleaseBuiltMesh); null when it cannot. Only the Text reads the
  // document.
  virtual CFaces* BuildMesh(CVrmlDoc* document);
  // Whether the geometry holds enough data to build a mesh.
  virtual int CanBuildMesh() { return 1; }
  // Whether the geometry can be drawn, meshed and exported: each class's
  // CanBuildMesh test (a one-point section, a face set without faces, an
  // empty NURBS grid are not).
  bool IsUsable() { return CanBuildMesh() != 0; }
  // Writes the geometry as an IndexedFaceSet of its mesh, with crease angle
  // 60 degrees and the given ccw and solid; false and nothing written for a
  // face set without subdivision (it writes itself) or a geometry without a
  // mesh (studio/export).
  bool WriteAsFaceSet(CSceneWriter* writer, bool ccw, bool solid);

  // Prepares an embedded generic child (Coordinate, Normal ...): listed among
  // the node's embedded children with flag bit 8, named, parented, listed in
  // m_subNodes, given its container field and bound to the count and to the
  // address of the array pointer of this geometry.
  void PrepareSubNode(CGenericNode& child, const char* typeName, const char* containerField, int bindingKind,
                      std::int32_t* count, void* arrayPointer);

  // Copies an embedded generic child's own data (DEF name, node-type name,
  // container field, flags, metadata, text and fields) from the source
  // geometry's child into this geometry's child, before it is prepared.
  static void CopyEmbeddedChild(CGenericNode& target, CGenericNode& source, CNode__* newParent, int copyFlags);

  std::int32_t m_geometryKind = 0;
  CVertexArrayData m_vertexArrays;
  CMeshProcessor* m_meshProcessor = nullptr;
  CObList m_subNodes{10};  // refers to the embedded children; the class owns them

 protected:
  explicit CGeo(int kind);
  // The copy base: the node-base copy, the vertex arrays by their copy rule,
  // no mesh processor, an empty m_subNodes and the kind.
  CGeo(CGeo* source, CNode__* newParent, int copyFlags);
};

class CBox : public CGeo {
  DECLARE_SERIAL(CBox)
 public:
  // The X3D XML reader (studio/import).
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  CBox();
  CBox(double sizeX, double sizeY, double sizeZ, CNode__* parent);
  CBox(CBox* source, CNode__* newParent, int copyFlags);
  int SetSize(double x, double y, double z);
  int SetSizeFrom(const double* size);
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

  double m_size[3] = {1, 1, 1};
  std::int32_t m_solid = 1;
};

class CSphere : public CGeo {
  DECLARE_SERIAL(CSphere)
 public:
  // The X3D XML reader (studio/import).
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  CSphere();
  CSphere(double radius, CNode__* parent);
  CSphere(CSphere* source, CNode__* newParent, int copyFlags);
  int SetRadius(double radius);
  int SetSubdivisions(int latitudeSides, int longitudeSides);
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

  double m_radius = 1.0;
  std::int32_t m_latitudeSides = 16;
  std::int32_t m_longitudeSides = 16;
  std::int32_t m_solid = 1;
};

// Parts bits of the cone and the cylinder.
constexpr std::int32_t kGeoPartSide = 1;
constexpr std::int32_t kGeoPartTop = 2;
constexpr std::int32_t kGeoPartBottom = 4;

class CCone : public CGeo {
  DECLARE_SERIAL(CCone)
 public:
  // The X3D XML reader (studio/import).
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  CCone();
  CCone(double radius, double height, CNode__* parent);
  CCone(CCone* source, CNode__* newParent, int copyFlags);
  int SetHeightRadius(double height, double radius);
  int SetHeightRadiusFrom(const double* heightRadius);
  int SetParts(int parts);
  int SetSides(int sides);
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

  double m_radius = 1.0;
  double m_height = 2.0;
  std::int32_t m_parts = kGeoPartSide | kGeoPartBottom;
  std::int32_t m_sides = 16;
  std::int32_t m_solid = 1;
};

class CCylinder : public CGeo {
  DECLARE_SERIAL(CCylinder)
 public:
  // The X3D XML reader (studio/import).
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  CCylinder();
  CCylinder(double radius, double height, CNode__* parent);
  CCylinder(CCylinder* source, CNode__* newParent, int copyFlags);
  int SetHeightRadius(double height, double radius);
  int SetHeightRadiusFrom(const double* heightRadius);
  int SetParts(int parts);
  int SetSides(int sides);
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

  double m_radius = 1.0;
  double m_height = 2.0;
  std::int32_t m_parts = kGeoPartSide | kGeoPartTop | kGeoPartBottom;
  std::int32_t m_sides = 16;
  std::int32_t m_solid = 1;
};

// A geometry that shares the geometry of another Shape: the node base's USE
// target, counted only when it is a geometry.
class CGeoRef : public CGeo {
  DECLARE_SERIAL(CGeoRef)
 public:
  // The X3D XML reader (studio/import).
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  CGeoRef();
  CGeoRef(CGeoRef* source, CNode__* newParent, int copyFlags);
  void Serialize(CArchive& ar) override;
  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  int Write(CSceneWriter* writer) override;
  void Draw(CVrmlView* view, int flags) override;
  CFaces* BuildMesh(CVrmlDoc* document) override;

  // The referenced geometry (a chain of references followed to its end), or
  // null when the target is missing, no geometry or the chain loops.
  CGeo* GetReferencedGeometry();
};

// ---- mesh building (studio/modelling) ----
// Deletes a mesh that BuildMesh gave for the geometry, unless it is the
// geometry itself (a face set without subdivision).
void ReleaseBuiltMesh(CGeo* geometry, CFaces* mesh);
