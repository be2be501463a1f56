// Letter outlines of the 3-D text generator: one closed polyline per glyph
// outline in glyph units (device pixels of the letter font), with the hole
// flag, the enclosing outline of a hole and the inset (offset) outline that
// the letter's fillets run along. The caller's CObList owns the records.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/gdi_fonts.h"
#include "platform/mfc/coblist.h"

class CGlyphContour : public CObject {
 public:
  explicit CGlyphContour(int quality = 1);
  // Copies the points and offsets into arrays of its own; enclosing none.
  CGlyphContour(const CGlyphContour& source);
  CGlyphContour& operator=(const CGlyphContour&) = delete;
  ~CGlyphContour() override = default;

  // Appends the point unless it lies within 0.01 (sum of coordinate
  // differences) of the last one.
  void AddPoint(double x, double y);
  void AddFixedPoint(const POINTFX& point);
  // Flattens the quadratic piece (on-curve, control, on-curve) by quality.
  void AddBezierSegment(const double* xs, const double* ys);
  // A TrueType quadratic spline: the start point, its control points and
  // the closing on-curve point.
  void AddQuadraticSpline(int count, const double* xs, const double* ys);
  double ComputeArea();

  // Odd number of crossings of the segment from the point to the far point.
  bool ContainsPoint(const double* point, const double* farPoint) const;
  // Smallest edge-to-edge distance in scene units (0 where edges cross).
  double DistanceTo(const CGlyphContour& other) const;
  // Joins the hole into this outline through the shortest valid bridge;
  // nothing when they touch.
  void MergeHole(const CGlyphContour& hole);

  void ReserveOffsetPoints();
  void SetOffsetPoint(int i, double x, double y);
  // The inset outline at the distance (scene units), into the letter.
  void ComputeOffset(double distance);
  // Cuts the loops of the offset outline; false when a loop is larger than
  // the tolerance of the size allows.
  bool RemoveOffsetLoops(double size);
  bool CutOffsetLoop(int from, int to, double tolerance, const double* crossing);

  int GetCount() const { return m_count; }
  bool HasOffsets() const { return m_offsetCapacity > 0; }

  std::vector<double> m_x, m_y;
  std::vector<double> m_offsetX, m_offsetY;  // empty while there are none
  std::int32_t m_capacity = 32;
  std::int32_t m_count = 0;
  std::int32_t m_hole = 0;
  std::int32_t m_quality = 1;
  std::int32_t m_offsetCapacity = 0;
  double m_area = 0.0;
  CGlyphContour* m_enclosing = nullptr;

 private:
  void Grow(int capacity);
};

// Deletes every contour of the list and empties it.
void DeleteGlyphContours(CObList& contours);
// Sets each hole's enclosing outline; the smallest hole-to-outline distance
// (scene units), -10 without holes.
double AssignLetterHoles(CObList& contours);
// Merges each hole with an enclosing outline into it and drops the hole.
void MergeLetterHoles(CObList& contours);
// The fillet size that fits between a hole and its outline at distance d
// (scene units, -10 without holes): at most 0.4 d.
double FitFilletToHoles(double d, double filletSize);
// Gives every contour an offset outline at the fillet size, lowering the
// size by 0.75 per failed attempt; 0 (list unchanged) when none fits.
int FitLetterOffsets(CObList& contours, double& filletSize);
// The front or back fillet profile of width a and depth b, rounded or
// straight, as (x, y) pairs.
std::vector<double> LetterFilletProfile(bool front, double a, double b, bool straight);
// Reads one character's native outline from the context's selected font
// into contours (appended to the list); the advance in scene units. Fillet
// flag and size are lowered as the letter allows. 1 when the character has
// outlines.
int ReadLetterContours(HDC dc, unsigned code, double& advance, int quality, CObList& contours, int& fillet,
                       double& filletSize);
