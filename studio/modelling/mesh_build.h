// Mesh building of the geometry classes: what the primitive, extrusion-family
// and NURBS meshes share, and the entry points other tools call directly.
#pragma once

#include <cstdint>
#include <vector>

class CExtrusion;
class CFaces;
class CNurbsData;
class CVertexArrayData;
class CVrmlDoc;

// Collects the arrays of a mesh and hands them to a face set.
struct MeshArrays {
  std::vector<double> points;     // x, y, z per point
  std::vector<double> texCoords;  // u, v per texture coordinate
  std::vector<std::int32_t> coordIndex;
  std::vector<std::int32_t> texIndex;

  int PointCount() const { return static_cast<int>(points.size() / 3); }
  void AddPoint(double x, double y, double z) { points.insert(points.end(), {x, y, z}); }
  void AddTexCoord(double u, double v) { texCoords.insert(texCoords.end(), {u, v}); }
  void AddTriangle(std::int32_t a, std::int32_t b, std::int32_t c) { coordIndex.insert(coordIndex.end(), {a, b, c, -1}); }
  void AddTexTriangle(std::int32_t a, std::int32_t b, std::int32_t c) { texIndex.insert(texIndex.end(), {a, b, c, -1}); }
  // Replaces the face set's points, indices and texture arrays with these
  // (an empty list leaves the array absent); normals and colours are cleared.
  void StoreInto(CFaces* faces) const;
};

// The mesh of the extrusion, sweep or sculpture (exchange 0) or of the sweep
// that meshes a surface of revolution (exchange 1: texture axes exchanged).
CFaces* BuildExtrusionMesh(CExtrusion* geometry, CVrmlDoc* document, int exchangeTextureAxes);

// The face set sampled from a NURBS record; an empty face set when it has
// fewer than two samples in a direction, none when the record cannot be
// evaluated or would give more samples than a mesh can index.
CFaces* MakeNurbsFaceSet(CNurbsData* record, int ccw, int solid);

// The sample count of one direction: t + 1 for t > 0, 2c - 1 for t = 0,
// (c - 1)*|t| + 1 for t < 0; 0 when it is not positive or overflows.
long long NurbsSampleCount(int tessellation, int controlCount);

// Refills a NURBS surface's vertex array with its evaluated grid (rows of
// samples with texture coordinates when asked and smoothed normals); 1.
int BuildNurbsDisplayGrid(CNurbsData* record, int withTexCoords, CVertexArrayData* vertexArray, int ccw);

// The crease angle of NURBS face sets, about 170 degrees.
constexpr double kNurbsCreaseAngle = 2.9670597283904807;
