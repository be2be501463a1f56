/*
 * Sets up and tears down the storage of the face set, the triangle sets and the elevation grid.
 * Each constructor binds its embedded child nodes to the addresses of an array pointer and its
 * count, and each destructor frees the arrays through FreeArray. The arrays belong to the geometry
 * node, so the children must not be used to reach them once it is gone.
 */
#include "studio/scene/mesh_geometry.h"

IMPLEMENT_SERIAL(CFaces, CGeo, 1)
IMPLEMENT_SERIAL(CTriSet, CGeo, 1)
IMPLEMENT_SERIAL(CElevationGrid, CGeo, 1)

namespace {

// Both arguments are references, so the pointer and its count are reset together and a second call
// on the same pair does nothing.
template <typename T>
void FreeArray(T*& array, std::int32_t& count) {
  delete[] array;
  array = nullptr;
  count = 0;
}

}  // namespace

// ---------------------------------------------------------------- face set

CFaces::CFaces() : CGeo(kNodeFaces) {
  // The addresses of the members are passed, not their values: no array exists yet, and later ones
  // are stored in the same members.
  PrepareSubNode(m_coordNode, "Coordinate", "coord", kBindPoints, &m_pointCount, &m_points);
  PrepareSubNode(m_texCoordNode, "TextureCoordinate", "texCoord", kBindPoints, &m_texCoordCount, &m_texCoords);
  PrepareSubNode(m_normalNode, "Normal", "normal", kBindVectors, &m_normalCount, &m_normals);
  PrepareSubNode(m_colorNode, "Color", "color", kBindVectors, &m_colorCount, &m_colors);
}

CFaces::~CFaces() {
  FreeArray(m_points, m_pointCount);
  FreeArray(m_coordIndex, m_coordIndexCount);
  ClearTexCoords();
  ClearNormals();
  ClearColors();
  FreeArray(m_aux0, m_aux0Count);
  FreeArray(m_aux1, m_aux1Count);
  FreeArray(m_aux2, m_aux2Count);
  FreeArray(m_aux3, m_aux3Count);
  FreeArray(m_aux4, m_aux4Count);
  // The embedded children go (in reverse order) with the members.
}

// Values and indices go together, since an index list left behind would refer to values that no
// longer exist.
void CFaces::ClearNormals() {
  FreeArray(m_normals, m_normalCount);
  FreeArray(m_normalIndex, m_normalIndexCount);
}

void CFaces::ClearColors() {
  FreeArray(m_colors, m_colorCount);
  FreeArray(m_colorIndex, m_colorIndexCount);
}

void CFaces::ClearTexCoords() {
  FreeArray(m_texCoords, m_texCoordCount);
  FreeArray(m_texCoordIndex, m_texCoordIndexCount);
}

// The flag is not looked at; m_aux2 to m_aux4 stay as they are.
void CFaces::ClearFaceArrays(int) {
  FreeArray(m_aux0, m_aux0Count);
  FreeArray(m_aux1, m_aux1Count);
}

void CFaces::ClearLastFaceArray() { FreeArray(m_aux4, m_aux4Count); }

int CFaces::CanBuildMesh() {
  // Four index entries are the least for one triangle with its end mark, as in 0, 1, 2, -1. Only
  // presence and counts are tested, not whether the indices lie within the points.
  return m_points && m_coordIndex && m_pointCount >= 3 && m_coordIndexCount >= 4;
}

// ---------------------------------------------------------------- triangle sets

CTriSet::CTriSet() : CGeo(kNodeTriSet) { PrepareChildren(); }

CTriSet::CTriSet(int setKind, int indexed) : CGeo(kNodeTriSet), m_setKind(setKind), m_indexed(indexed) {
  PrepareChildren();
}

void CTriSet::PrepareChildren() {
  PrepareSubNode(m_coordNode, "Coordinate", "coord", kBindPoints, &m_pointCount, &m_points);
  PrepareSubNode(m_texCoordNode, "TextureCoordinate", "texCoord", kBindPoints, &m_texCoordCount, &m_texCoords);
  PrepareSubNode(m_normalNode, "Normal", "normal", kBindVectors, &m_normalCount, &m_normals);
  PrepareSubNode(m_colorNode, "Color", "color", kBindVectors, &m_colorCount, &m_colors);
  PrepareSubNode(m_fogCoordNode, "FogCoordinate", "fogCoord", kBindScalars, &m_fogDepthCount, &m_fogDepths);
}

CTriSet::~CTriSet() {
  // This node owns the substitute even though the substitute's parent link is on the Shape.
  delete m_drawSubstitute;
  FreeArray(m_points, m_pointCount);
  FreeArray(m_counts, m_countCount);
  FreeArray(m_texCoords, m_texCoordCount);
  FreeArray(m_normals, m_normalCount);
  FreeArray(m_colors, m_colorCount);
  FreeArray(m_fogDepths, m_fogDepthCount);
}

// ---------------------------------------------------------------- elevation grid

CElevationGrid::CElevationGrid() : CGeo(kNodeElevationGrid) {
  // There is no Coordinate child here, because the grid keeps heights and spacings instead of
  // points.
  PrepareSubNode(m_texCoordNode, "TextureCoordinate", "texCoord", kBindPoints, &m_texCoordCount, &m_texCoords);
  PrepareSubNode(m_normalNode, "Normal", "normal", kBindVectors, &m_normalCount, &m_normals);
  PrepareSubNode(m_colorNode, "Color", "color", kBindVectors, &m_colorCount, &m_colors);
  PrepareSubNode(m_fogCoordNode, "FogCoordinate", "fogCoord", kBindScalars, &m_fogDepthCount, &m_fogDepths);
}

CElevationGrid::~CElevationGrid() {
  delete m_drawSubstitute;
  FreeArray(m_heights, m_heightCount);
  FreeArray(m_texCoords, m_texCoordCount);
  FreeArray(m_normals, m_normalCount);
  FreeArray(m_colors, m_colorCount);
  FreeArray(m_fogDepths, m_fogDepthCount);
}
