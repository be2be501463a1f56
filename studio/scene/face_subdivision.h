// The smooth refinement of triangle face sets (interpolating modified
// butterfly), the refined render data, and the small render-data record
// operations the face-set tools share.
#pragma once

#include <cstdint>
#include <vector>

class CFaces;
class CVertexArrayData;

// The number of bad faces of coordIndex read as groups of four (three
// indices and -1): a group is bad when one of its first three entries is
// negative, its fourth is not, or two of its first three are equal. A face
// set whose ccw flag is clear gets the flag set and every triangle reversed
// (texture indices with it), once, when all its faces are good triangles.
int CheckTriangles(CFaces* faces);

// Refines the face set level times. With render data the face set keeps its
// mesh and the last step fills the record; without (baking) the face set
// takes the refined mesh, level 0, crease angle 3.0 and ccw 1. Explicit
// normals and colours are discarded first. 0, with nothing changed, when
// the face set holds anything but triangles or a step fails (baking keeps
// the completed steps).
int SubdivideMesh(CFaces* faces, CVertexArrayData* record);

// One refinement's working mesh: flat arrays, faces as (a, b, c, -1).
struct SubdivisionMesh {
  std::vector<double> points;       // x, y, z per point
  std::vector<std::int32_t> index;  // four entries a triangle
  std::vector<double> texCoords;    // u, v per texture coordinate
  std::vector<std::int32_t> texIndex;  // as index, or empty without texture
};

// At most this many edges are listed around one vertex; further edges of
// the vertex are left out of its ring.
constexpr int kMaxVertexEdges = 24;

// One refinement step of the mesh with tension weight w; with render data,
// the record is filled from the refined mesh with its tangent normals. 0 on
// failure (the mesh unchanged), else the size hint of the next step
// (3 x triangles + 2 x edges).
std::int64_t SubdivisionStep(SubdivisionMesh& mesh, double weight, CVertexArrayData* record);

// A refined copy of a subdivided face set (level 0, crease angle 3.0, ccw);
// the unrefined copy at level 0 when it cannot be refined; null for a face
// set without a mesh.
CFaces* BuildSubdividedCopy(CFaces* faces);

// ---- render-data record operations ----
// Appends a render vertex (capacity 100 at first, doubled when full; the
// texture and colour arrays exist once a vertex brought one); its index.
int AppendRenderVertex(CVertexArrayData* record, const double* position, const double* normal,
                       const double* texCoord, const double* colour);
// The render vertex of one face corner with the given normal; its source
// point goes to the corner map. -1 for a corner outside coordIndex or a
// point out of range.
int AddRenderCornerVertex(CFaces* faces, int corner, const double* normal, CVertexArrayData* record);
// Sets one index-list entry when both are in range; the used length grows
// to cover it.
void SetRenderIndex(CVertexArrayData* record, int position, int vertex);
// Room for the vertices (the arrays reallocated, the contents kept).
void ReserveRenderVertices(CVertexArrayData* record, int count, bool withTexCoords, bool withColours);
// One corner-map entry (the map grown from 100 by doubling).
void SetVertexSourcePoint(CVertexArrayData* record, int vertex, int point);
// The index list from triangle indices without -1 entries.
void SetTriangleIndices(CVertexArrayData* record, int count, const std::int32_t* indices);
// The run list (pairs of tag and triangle count).
void CopyFaceValues(CVertexArrayData* record, int count, const std::int32_t* values);
void ClearFaceValues(CVertexArrayData* record);
// Frees everything but the run list.
void ResetRenderData(CVertexArrayData* record);
void ResizeIndexList(CVertexArrayData* record, int count);
// Every render vertex's position again from its source point.
void CopyPositionsToRenderData(CVertexArrayData* record, const double* points, int count);
void SetRenderPosition(CVertexArrayData* record, int vertex, const double* position);

// Every edge of the face set's faces once, as (a, b, -1), in the order met
// (the indices are the caller's to delete[]; edges keyed by both indices in
// full, so large sets keep every edge).
void BuildLineIndices(CFaces* faces, std::int32_t*& indices, int& count);

// Triangulates the polygon by zig-zagging from both ends, appending each
// triangle followed by -1: the pentagon 0..4 gives (4, 0, 1), (3, 4, 1),
// (3, 1, 2).
void MakeStripTriangles(const std::vector<std::int32_t>& polygon, std::vector<std::int32_t>& out);
