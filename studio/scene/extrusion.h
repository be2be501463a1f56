// The extrusion family: a 2-D cross-section carried along a path. The
// straight extrusion, the sweep along a spine of vertebra groups, the
// sculpture whose every vertebra has its own section, and the revolution of
// an open profile around an axis.
#pragma once

#include <cstdint>

#include "studio/scene/cross_section.h"
#include "studio/scene/geometry.h"
#include "studio/scene/grid_data.h"

class CCurvePointArray;
class CGroup;
class CNurbsData;
class CNurbsSurface;
class CFaces;

class CExtrusion : public CGeo {
  DECLARE_SERIAL(CExtrusion)
 public:
  CExtrusion();
  // Copies every field, the grid and the cross-section; no NURBS record.
  CExtrusion(CExtrusion* source, CNode__* newParent, int copyFlags);
  ~CExtrusion() override;
  void Serialize(CArchive& ar) override;
  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  int Write(CSceneWriter* writer) override;
  void Draw(CVrmlView* view, int flags) override;
  int CanBuildMesh() override;

  // ---- mesh building (studio/modelling) ----
  // The extrusion, the sweep and the sculpture mesh through BuildExtrusionMesh.
  CFaces* BuildMesh(CVrmlDoc* document) override;
  // A new NURBS surface holding this geometry's tessellated record (the
  // geometry keeps a fresh one); none in planar mode or without a current record.
  CNurbsSurface* MakeNurbsSurface();
  // The NURBS record of the section and spine (studio/modelling): the
  // control points row by row from the last spine row to the first, clamped
  // uniform knots, the geometry's tessellations; false when the section has
  // fewer than 2 points or the spine fewer than 2 rows.
  bool BuildNurbsData(CNurbsData* record, bool withTexCoords);
  // Makes sure the NURBS record exists and is current: rebuilt when missing,
  // stale or forced, deleted when the rebuild fails; whether it exists.
  bool UpdateNurbsData(bool force);
  // ---- export (studio/export) ----
  // The surface as its NURBS patch (nothing when the record cannot be built).
  void WriteAsNurbs(CSceneWriter* writer);
  // The surface as a generated IndexedFaceSet: the straight extrusion, the
  // swept or the sculptured surface. Nothing for fewer than two section
  // points.
  void WriteAsFaceSet(CSceneWriter* writer, bool processed, bool textured);

  // The family's own operations, in this order.
  virtual C2DData* GetCrossSection() { return m_crossSection; }
  virtual int GetCrossSectionPointCount();
  // ---- cross-section curves and queries (studio/modelling) ----
  // Fills the curve with the cross-section's points.
  void GetSectionCurve(CCurvePointArray& curve);
  // The point count of the section (a sculptured surface: of its first
  // vertebra's section); 0 without one.
  virtual int GetSectionPointCount();
  // Whether a section carries its per-point corner normals.
  virtual bool HasSectionPointData();
  virtual int SetKeepOrientation(int flag);
  virtual void ReverseCrossSection();
  virtual int GetKeepOrientation();
  // The sculpture's forms also take a vertebra (null: the current one) and
  // an all-vertebrae switch; the others ignore both.
  virtual int SetCrossSection(const C2DPointsRecord* record, CGroup* vertebra = nullptr, bool all = false);
  virtual int CopyCrossSectionPoints(const C2DData* section, CGroup* vertebra = nullptr, bool all = false);
  virtual int ReprocessCrossSection();
  virtual void UpdatePathLengths(bool onlyIfTextured);

  // Property setters; each invalidates the owning Shape, notifies and
  // returns whether (or how much) it changed. A changed crease angle
  // re-processes the section(s).
  int SetDepth(double depth);
  int SetCaps(int beginCap, int endCap, int middle);
  int SetOptions(double creaseAngle, int solid, int ccw, int beginCap, int endCap, int middle, int uTessellation,
                 int vTessellation);
  int SetSurfaceType(int type);
  int SetCreaseAngleDegrees(double degrees);
  // The section from a glyph outline of the 3-D text generator (its outer
  // pair of arrays, or for the inner form its offset pair), in glyph units;
  // the extrusion is then exported as a mesh.
  int SetCrossSectionFromGlyph(const double* xs, const double* ys, int count);
  int SetCrossSectionFromGlyphInner(const double* xs, const double* ys, int count);

  double m_depth = 1.0;
  C2DData* m_crossSection = nullptr;  // owned
  std::int32_t m_forceMesh = 0;
  std::int32_t m_middle = 1;
  std::int32_t m_solid = 1;
  double m_creaseAngle = 0.5235987755983201;
  std::int32_t m_beginCap = 1;
  std::int32_t m_endCap = 1;
  std::int32_t m_ccw = 1;
  CGridData m_grid;
  std::int32_t m_surfaceType = 0;  // 0 planar faces, 1 NURBS of order 3, 2 of order 4
  std::int32_t m_uTessellation = -4;
  std::int32_t m_vTessellation = -4;
  CNurbsData* m_nurbs = nullptr;   // owned, built from the geometry when needed
  std::int32_t m_nurbsStale = 0;

 protected:
  explicit CExtrusion(int kind);
};

class CSweep : public CExtrusion {
  DECLARE_SERIAL(CSweep)
 public:
  CSweep();
  explicit CSweep(CNode__* parent);
  // The extrusion's copy, Edit Spine off, current index 0, every vertebra
  // cloned under the copy, the path arrays when the source has both with at
  // least 2 entries.
  CSweep(CSweep* source, CNode__* newParent, int copyFlags);
  ~CSweep() override;
  void Serialize(CArchive& ar) override;
  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  int Write(CSceneWriter* writer) override;
  void Draw(CVrmlView* view, int flags) override;
  int CanBuildMesh() override;
  void UpdatePathLengths(bool onlyIfTextured) override;
  // Reads an Extrusion body into the cross section and vertebrae; 0 when
  // the spine has fewer than two points.
  int ReadVrml(CVrmlParse* reader) override;
  // The X3D XML reader of an Extrusion (studio/import).
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;

  // Reverses the vertebra order when most vertebrae point against the path.
  virtual void OrientSpine();

  int GetVertebraCount() const { return static_cast<int>(m_spine.GetCount()); }
  // The vertebra's place in the spine, -1 when it is not there.
  int FindVertebraIndex(CObject* vertebra) const;
  // The vertebra at the index; the first one when out of range.
  CGroup* GetVertebra(int index);
  int GetCurrentVertebraIndex();
  CGroup* FindMarkedVertebra();
  CGroup* GetCurrentVertebra();
  CGroup* NextVertebra();
  CGroup* PreviousVertebra();
  // Only in Edit Spine mode: -1 next, -2 previous, else the index (wrapped).
  CGroup* SelectVertebra(int index);
  CGroup* InsertVertebra(bool after);
  CGroup* InsertVertebraWithSection(bool after);
  CGroup* AppendVertebra(const double* matrix, int value);
  CGroup* DeleteCurrentVertebra();
  CGroup* DeleteVertebraAt(int index);
  CGroup* DeleteVertebra(CGroup* vertebra);
  void PropagateSectionPoint(int index);
  // Frees both path arrays and sets their count to 0.
  void FreePathArrays();

  // drawing
  // The section a vertebra carries (the sweep's one section, or the
  // sculpture vertebra's own).
  C2DData* GetSectionOf(CGroup* vertebra) { return GetPathSection(vertebra); }

  CObList m_spine{10};  // CGroup vertebrae (subtype 4), owned
  std::int32_t m_editSpine = 0;
  std::int32_t m_currentVertebra = 0;
  double* m_pathAux = nullptr;
  double* m_pathLengths = nullptr;
  std::int32_t m_pathCount = 0;

 protected:
  explicit CSweep(int kind);
  // The section whose points the path lengths follow at one vertebra.
  virtual C2DData* GetPathSection(CGroup* vertebra);
};

class CSculpture : public CSweep {
  DECLARE_SERIAL(CSculpture)
 public:
  CSculpture();
  explicit CSculpture(CNode__* parent);
  CSculpture(CSculpture* source, CNode__* newParent, int copyFlags);
  void Serialize(CArchive& ar) override;
  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  int CanBuildMesh() override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;

  C2DData* GetCrossSection() override { return GetVertebraCrossSection(-1); }
  int GetCrossSectionPointCount() override;
  int SetKeepOrientation(int flag) override;
  void ReverseCrossSection() override;
  int GetKeepOrientation() override;
  int SetCrossSection(const C2DPointsRecord* record, CGroup* vertebra = nullptr, bool all = false) override;
  int CopyCrossSectionPoints(const C2DData* section, CGroup* vertebra = nullptr, bool all = false) override;
  int ReprocessCrossSection() override;

  // The section of the vertebra at the index (the first vertebra's when out
  // of range), the current vertebra's for a negative index.
  C2DData* GetVertebraCrossSection(int index);
  // ---- cross-section curves and queries (studio/modelling) ----
  // The current vertebra's section into the curve; nothing without a
  // current vertebra.
  void GetCurrentSectionCurve(CCurvePointArray& curve);
  int GetSectionPointCount() override;
  bool HasSectionPointData() override;
  // The section of the vertebra of that index (negative: the current one);
  // null when there is no such vertebra.
  C2DData* GetVertebraSection(int index);
  // The vertebra that owns the section, else null.
  CGroup* FindVertebraOfSection(const C2DData* section);
  // Always a face set (or the NURBS form): a sculptured surface has no
  // Extrusion node (studio/export).
  int Write(CSceneWriter* writer) override;

 protected:
  C2DData* GetPathSection(CGroup* vertebra) override;
};

class CRevolution : public CGeo {
  DECLARE_SERIAL(CRevolution)
 public:
  CRevolution();
  CRevolution(double startAngle, double sweepAngle, CNode__* parent);
  CRevolution(CRevolution* source, CNode__* newParent, int copyFlags);
  ~CRevolution() override;
  void Serialize(CArchive& ar) override;
  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  int Write(CSceneWriter* writer) override;
  void Draw(CVrmlView* view, int flags) override;
  int CanBuildMesh() override;

  // ---- mesh building (studio/modelling) ----
  CFaces* BuildMesh(CVrmlDoc* document) override;
  // The surface as a generated IndexedFaceSet (studio/export).
  void WriteAsFaceSet(CSceneWriter* writer, bool processed, bool textured);

  virtual C2DData* GetProfile() { return m_profile; }
  // The profile's points into the curve (studio/modelling).
  void GetProfileCurve(CCurvePointArray& curve);
  virtual void ReverseProfile();
  virtual int SetKeepOrientation(int flag);
  virtual int GetKeepOrientation();

  // Property setters, as the extrusion's; the profile is re-processed when
  // the crease angle moved.
  int SetCaps(int beginCap, int endCap, int middle);
  int SetAngles(double startAngle, double sweepAngle);
  int SetSides(int sides);
  int SetOptions(double creaseAngle, int middle, int ccw, int beginCap, int endCap, int solid);
  int SetCreaseAngleDegrees(double degrees);
  // New profile points, or with null the stored ones re-processed.
  int SetProfile(const C2DPointsRecord* record);

  double m_startAngle = 0.0;
  double m_sweepAngle = 6.28318530718;
  std::int32_t m_middle = 1;
  std::int32_t m_solid = 1;
  double m_creaseAngle = 0.5235987755983201;
  std::int32_t m_beginCap = 1;
  std::int32_t m_endCap = 1;
  CGridData m_grid;
  std::int32_t m_ccw = 1;
  std::int32_t m_sides = 16;
  C2DData* m_profile = nullptr;  // owned, axis mode 1
};

// The size by which glyph outline coordinates are divided to give scene
// units: 72 until a 3-D text generation sets it to the font height.
double GetGlyphUnitSize();
void SetGlyphUnitSize(double size);

// Whether a Shape's appearance has a texture whose image is loaded.
bool ShapeHasLoadedTexture(CNode__* shape);

// Marks the geometry's derived data for rebuilding after a change of its
// section or spine (the NURBS record of the extrusion family, the mesh cache
// of a face set) and the owning Shape for its display list; nothing when
// changed is 0.
void MarkGeometryDerivedDataStale(CNode__* geometry, int changed);
