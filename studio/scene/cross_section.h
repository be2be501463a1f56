// The 2-D cross-section of the extrusion family: a polyline with its derived
// data (orientation, bounds, perimeter, crease normals and the two cap
// triangulations), kept consistent with the points after every change.
#pragma once

#include <cstdint>

#include "platform/mfc/cobarray.h"
#include "platform/mfc/cobject.h"

class CCurvePointArray;
class CSceneWriter;

// New points for a cross-section: an x array, a y array and a count.
struct C2DPointsRecord {
  const double* xs = nullptr;
  const double* ys = nullptr;
  int count = 0;
};

// The second pair of a smooth point's corner normals.
constexpr double kSmoothNormalMarkerY = 100.0;

class C2DData : public CObject {
  DECLARE_SERIAL(C2DData)
 public:
  // No points; processing sets the bounds.
  C2DData();
  // Copies points, corner normals, axis mode, clockwise and keep-orientation
  // flags and the crease angle, then processes the copy.
  C2DData(const C2DData& source);
  C2DData& operator=(const C2DData&) = delete;
  ~C2DData() override;
  void Serialize(CArchive& ar) override;

  // Stores new points (or, with a null record, re-processes the stored ones):
  // turns clockwise input counter-clockwise unless the orientation is kept,
  // measures the section, computes its crease normals and triangulates its
  // caps. Returns the number of changes; the out flag receives 1 when the
  // order was reversed.
  int SetCrossSection(const C2DPointsRecord* record, int* reversedOut = nullptr);
  // Sets one point; out of range stores nothing. Re-processes when changed.
  int SetPoint(int index, double x, double y);
  // Takes over another section's points; re-processes when changed.
  int CopyPointsFrom(const C2DData* other);
  // Reverses the point order (nothing else).
  void ReversePoints();
  // Rebuilds the front (in order) and back (reversed) cap index lists with
  // the GLU tessellator; empty for 2 points or fewer.
  void TriangulateCaps();

  // ---- mesh building (studio/modelling) ----
  // Writes the triangles of cap stream 0 or 1 as index entries (three
  // indices and -1 each) into out, or only counts them when out is null;
  // point numbers are offset by base, and with wrap a number of m or more
  // becomes base (the ring's first point). Triangles naming a point past the
  // section are left out. Returns the number of entries.
  int EmitCapTriangles(int stream, int wrap, int m, int base, std::int32_t* out) const;

  // ---- export (studio/export) ----
  // Writes the triangles of cap 0 or 1 as index triples through the writer's
  // index-line buffer, point numbers offset; triangles naming a point past
  // the section are left out.
  void WriteCapIndices(CSceneWriter* writer, int cap, int offset) const;
  // ---- cross-section curves (studio/modelling) ----
  // Empties the curve and appends every point of the section.
  void GetCurvePoints(CCurvePointArray& curve) const;
  // Whether the section is convex: no chord between two of its points
  // crosses one of its edges (the exporters write "convex" from it).
  bool IsConvex() const;

  double GetX(int i) const { return m_points[2 * i]; }
  double GetY(int i) const { return m_points[2 * i + 1]; }

  std::int32_t m_keepOrientation = 0;
  double* m_points = nullptr;         // (x, y) per point
  double* m_cornerNormals = nullptr;  // two 2-D normals per point
  std::int32_t m_pointCount = 0;
  double m_perimeter = 1e-6;
  double m_minX = 1e-7;
  double m_width = 1e-7;
  double m_minY = 1e-7;
  double m_height = 1e-7;
  std::int32_t m_axisMode = 0;        // 1 for a revolution's profile
  CDWordArray m_capTriangles[2];      // front cap, back cap: three indices per triangle
  std::int32_t m_reserved = 0;
  double m_creaseAngle = 0.5235987755983201;
  std::int32_t m_clockwise = 0;

 private:
  // Makes room for count points in both arrays (never shrinks).
  void Reserve(int count);
  void UpdateBoundsAndNormals();
  std::int32_t m_capacity = 0;  // points the two arrays hold room for
};
