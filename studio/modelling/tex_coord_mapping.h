// A mapping row of the texture-coordinate generation tool: a texture pixel
// tied to a mesh point, and the geometry that "Map Pixel to Vert" uses to
// interpolate between the tied points.
#pragma once

#include <cstdint>

#include "platform/mfc/cobject.h"

class CArchive;
class CBoolPoint;

class CTexCoordMappingData : public CObject {
  DECLARE_SERIAL(CTexCoordMappingData)
 public:
  CTexCoordMappingData() = default;
  CTexCoordMappingData(double u, double v, int pointIndex) : m_u(u), m_v(v), m_pointIndex(pointIndex) {}
  // Stored as u, v (doubles) and the point index (int).
  void Serialize(CArchive& ar) override;

  double m_u = 0.0;
  double m_v = 0.0;
  std::int32_t m_pointIndex = 0;  // 0 or less: no point tied yet
  // Filled by the generation: (u, v) through the inverse texture transform,
  // and the tied point (null when the index names none).
  double m_mapped[2] = {0, 0};
  CBoolPoint* m_pPoint = nullptr;
};

// The plane frame of the triangle (a, b, c) with p expressed in it: origin a,
// first axis along b - a, third along the normal. planar receives the
// in-plane coordinates of a, b, c and p (eight doubles). False when a point
// is missing or the triangle has no area (|(b - a) x (c - a)| <= 1e-7).
bool MakeTriangleFrame(const double* p, const double* a, const double* b, const double* c, double* planar);
// The parameter along a -> p where that line meets the side b -> c (the
// parameter along b -> c within (-1e-7, 1.0000001)), else -100.
double LocateInMappingTriangle(const double* p, const double* a, const double* b, const double* c);
// d(p, a) + d(p, b) + d(p, c) in the plane of a frame made above.
double SumOfPlaneDistances(const double* planar);
// The sum of the absolute cross products of consecutive normalised sides;
// 10.0 when a side is shorter than 1e-7.
double MappingTriangleSpread(const double* planar);
