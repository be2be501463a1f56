// The geometry factory and the copy constructors of the primitives, the
// geometry reference and the mesh geometries. Every array is copied as a new
// array of the same length; the embedded Coordinate, Normal ... nodes are
// copied and bound again to the copy's own arrays.
#include <cstring>

#include "studio/scene/extrusion.h"
#include "studio/scene/geometry.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/node_copy.h"
#include "studio/scene/nurbs_text.h"

namespace {

// Returns a new[] array that the caller owns, or null when the source is null or the count is zero
// or negative, so an empty list costs no allocation. The count is in elements of T, not in points
// or colours: callers multiply by the values per entry themselves. The bytes are copied with
// memcpy, so T must be trivially copyable, as plain numbers are; a type that owns memory would end
// up with two owners.
template <typename T>
T* CopyArray(const T* source, int count) {
  if (!source || count <= 0) return nullptr;
  T* copy = new T[count];
  std::memcpy(copy, source, sizeof(T) * static_cast<size_t>(count));
  return copy;
}

}  // namespace

// Picks the copy constructor by the node kind stored in the object, not by its C++ type. The
// static_casts check nothing, so a kind must be set only on objects of the class named in its
// case. Both a null geometry and a kind without a case give null, and CShape stores that result as
// it is, so a new geometry class needs a case here or its shapes are copied without geometry.
CNode__* CloneGeometry(CNode__* geometry, CNode__* parent, int copyFlags) {
  if (!geometry) return nullptr;
  switch (geometry->m_nNodeKind) {
    case kNodeBox: return new CBox(static_cast<CBox*>(geometry), parent, copyFlags);
    case kNodeSphere: return new CSphere(static_cast<CSphere*>(geometry), parent, copyFlags);
    case kNodeCone: return new CCone(static_cast<CCone*>(geometry), parent, copyFlags);
    case kNodeCylinder: return new CCylinder(static_cast<CCylinder*>(geometry), parent, copyFlags);
    case kNodeExtrusion: return new CExtrusion(static_cast<CExtrusion*>(geometry), parent, copyFlags);
    case kNodeSweep: return new CSweep(static_cast<CSweep*>(geometry), parent, copyFlags);
    case kNodeSculpture: return new CSculpture(static_cast<CSculpture*>(geometry), parent, copyFlags);
    case kNodeRevolution: return new CRevolution(static_cast<CRevolution*>(geometry), parent, copyFlags);
    case kNodeFaces: return new CFaces(static_cast<CFaces*>(geometry), parent, copyFlags);
    case kNodeNurbsSurface: return new CNurbsSurface(static_cast<CNurbsSurface*>(geometry), parent, copyFlags);
    case kNodeText: return new CText(static_cast<CText*>(geometry), parent, copyFlags);
    case kNodeGeoRef: return new CGeoRef(static_cast<CGeoRef*>(geometry), parent, copyFlags);
    case kNodeTriSet: return new CTriSet(static_cast<CTriSet*>(geometry), parent, copyFlags);
    case kNodeElevationGrid: return new CElevationGrid(static_cast<CElevationGrid*>(geometry), parent, copyFlags);
    default: return nullptr;
  }
}

CBox::CBox(CBox* source, CNode__* newParent, int copyFlags) : CGeo(source, newParent, copyFlags) {
  for (int i = 0; i < 3; ++i) m_size[i] = source->m_size[i];
  m_solid = source->m_solid;
}

CSphere::CSphere(CSphere* source, CNode__* newParent, int copyFlags)
    : CGeo(source, newParent, copyFlags),
      m_radius(source->m_radius),
      m_latitudeSides(source->m_latitudeSides),
      m_longitudeSides(source->m_longitudeSides),
      m_solid(source->m_solid) {}

// The referenced geometry is the node base's USE target, taken over by the
// node-base copy (unless the copy flags drop it).
CGeoRef::CGeoRef(CGeoRef* source, CNode__* newParent, int copyFlags) : CGeo(source, newParent, copyFlags) {}

// Works in three stages whose order matters: the counts and arrays, then the embedded nodes, then
// the binding of those nodes. Binding comes last because it needs both the copied nodes and the
// copy's own arrays. A new array field needs its count and its CopyArray call in the first stage,
// since a plain pointer assignment would leave two face sets using one array.
CFaces::CFaces(CFaces* source, CNode__* newParent, int copyFlags) : CGeo(source, newParent, copyFlags) {
  // The count is assigned before the array because the next line computes the length from the
  // copy's own count. With 8 points, CopyArray is asked for 3 * 8 = 24 values. The count is taken
  // over even when the source array is null, so the pair stays as it was in the source.
  m_pointCount = source->m_pointCount;
  m_points = CopyArray(source->m_points, 3 * m_pointCount);
  m_coordIndexCount = source->m_coordIndexCount;
  m_coordIndex = CopyArray(source->m_coordIndex, m_coordIndexCount);
  // Texture coordinates take two values per entry, so 8 of them need 16 values, while the index
  // arrays are counted in single entries and need no factor.
  m_texCoordCount = source->m_texCoordCount;
  m_texCoords = CopyArray(source->m_texCoords, 2 * m_texCoordCount);
  m_texCoordIndexCount = source->m_texCoordIndexCount;
  m_texCoordIndex = CopyArray(source->m_texCoordIndex, m_texCoordIndexCount);
  m_normalCount = source->m_normalCount;
  m_normals = CopyArray(source->m_normals, 3 * m_normalCount);
  m_normalIndexCount = source->m_normalIndexCount;
  m_normalIndex = CopyArray(source->m_normalIndex, m_normalIndexCount);
  m_colorCount = source->m_colorCount;
  m_colors = CopyArray(source->m_colors, 3 * m_colorCount);
  m_colorIndexCount = source->m_colorIndexCount;
  m_colorIndex = CopyArray(source->m_colorIndex, m_colorIndexCount);
  // Of the five auxiliary arrays only this one holds two values per entry; m_aux1 to m_aux4 are
  // copied with their plain counts.
  m_aux0Count = source->m_aux0Count;
  m_aux0 = CopyArray(source->m_aux0, 2 * m_aux0Count);
  m_aux1Count = source->m_aux1Count;
  m_aux1 = CopyArray(source->m_aux1, m_aux1Count);
  m_aux2Count = source->m_aux2Count;
  m_aux2 = CopyArray(source->m_aux2, m_aux2Count);
  m_aux3Count = source->m_aux3Count;
  m_aux3 = CopyArray(source->m_aux3, m_aux3Count);
  m_aux4Count = source->m_aux4Count;
  m_aux4 = CopyArray(source->m_aux4, m_aux4Count);
  m_reserved1 = source->m_reserved1;
  m_reserved2 = source->m_reserved2;
  m_shading = source->m_shading;
  m_subdivisionLevel = source->m_subdivisionLevel;
  m_subdivisionWeight = source->m_subdivisionWeight;
  m_colorPerVertex = source->m_colorPerVertex;
  m_normalPerVertex = source->m_normalPerVertex;
  m_solid = source->m_solid;
  m_ccw = source->m_ccw;
  m_creaseAngle = source->m_creaseAngle;
  // Set whatever the source's state was. This constructor copies the data a mesh is made from but
  // no finished mesh, so the copy must not pass for up to date.
  m_meshStale = 1;
  // The embedded nodes get this object as their owner, not newParent, which is the parent of the
  // face set as a whole.
  CopyEmbeddedChild(m_coordNode, source->m_coordNode, this, copyFlags);
  CopyEmbeddedChild(m_texCoordNode, source->m_texCoordNode, this, copyFlags);
  CopyEmbeddedChild(m_normalNode, source->m_normalNode, this, copyFlags);
  CopyEmbeddedChild(m_colorNode, source->m_colorNode, this, copyFlags);
  // The addresses of the copy's count and array pointer are passed, not their values, so the node
  // is tied to these two members and not to the source's. The binding kind does not tell the
  // width: kBindPoints serves coordinates with three values per entry as well as texture
  // coordinates with two.
  PrepareSubNode(m_coordNode, "Coordinate", "coord", kBindPoints, &m_pointCount, &m_points);
  PrepareSubNode(m_texCoordNode, "TextureCoordinate", "texCoord", kBindPoints, &m_texCoordCount, &m_texCoords);
  PrepareSubNode(m_normalNode, "Normal", "normal", kBindVectors, &m_normalCount, &m_normals);
  PrepareSubNode(m_colorNode, "Color", "color", kBindVectors, &m_colorCount, &m_colors);
}

// Follows the same three stages as the CFaces copy, with fog depths as an additional array and
// embedded node. There are no index arrays to copy here; m_counts is a plain list of m_countCount
// entries.
CTriSet::CTriSet(CTriSet* source, CNode__* newParent, int copyFlags) : CGeo(source, newParent, copyFlags) {
  m_setKind = source->m_setKind;
  m_indexed = source->m_indexed;
  m_solid = source->m_solid;
  m_ccw = source->m_ccw;
  m_colorPerVertex = source->m_colorPerVertex;
  m_normalPerVertex = source->m_normalPerVertex;
  m_pointCount = source->m_pointCount;
  m_points = CopyArray(source->m_points, 3 * m_pointCount);
  m_countCount = source->m_countCount;
  m_counts = CopyArray(source->m_counts, m_countCount);
  m_texCoordCount = source->m_texCoordCount;
  m_texCoords = CopyArray(source->m_texCoords, 2 * m_texCoordCount);
  m_normalCount = source->m_normalCount;
  m_normals = CopyArray(source->m_normals, 3 * m_normalCount);
  m_colorCount = source->m_colorCount;
  m_colors = CopyArray(source->m_colors, 3 * m_colorCount);
  // One value per fog depth, so the count is used without a factor, which matches the kBindScalars
  // binding further down.
  m_fogDepthCount = source->m_fogDepthCount;
  m_fogDepths = CopyArray(source->m_fogDepths, m_fogDepthCount);
  m_reserved1 = 1;  // both rebuild flags
  m_reserved2 = 1;
  // Carried over from the source, unlike the two fields above. The same name has another role in
  // CElevationGrid, where it is the rebuild flag and is set to 1, so its meaning must be looked up
  // for each class.
  m_reserved3 = source->m_reserved3;
  CopyEmbeddedChild(m_coordNode, source->m_coordNode, this, copyFlags);
  CopyEmbeddedChild(m_texCoordNode, source->m_texCoordNode, this, copyFlags);
  CopyEmbeddedChild(m_normalNode, source->m_normalNode, this, copyFlags);
  CopyEmbeddedChild(m_colorNode, source->m_colorNode, this, copyFlags);
  CopyEmbeddedChild(m_fogCoordNode, source->m_fogCoordNode, this, copyFlags);
  PrepareSubNode(m_coordNode, "Coordinate", "coord", kBindPoints, &m_pointCount, &m_points);
  PrepareSubNode(m_texCoordNode, "TextureCoordinate", "texCoord", kBindPoints, &m_texCoordCount, &m_texCoords);
  PrepareSubNode(m_normalNode, "Normal", "normal", kBindVectors, &m_normalCount, &m_normals);
  PrepareSubNode(m_colorNode, "Color", "color", kBindVectors, &m_colorCount, &m_colors);
  PrepareSubNode(m_fogCoordNode, "FogCoordinate", "fogCoord", kBindScalars, &m_fogDepthCount, &m_fogDepths);
}

// The copy completes its embedded nodes like a new grid (container field,
// binding, sub-node list), so that a copied grid writes and edits as the
// original does.
CElevationGrid::CElevationGrid(CElevationGrid* source, CNode__* newParent, int copyFlags)
    : CGeo(source, newParent, copyFlags) {
  m_solid = source->m_solid;
  m_ccw = source->m_ccw;
  m_colorPerVertex = source->m_colorPerVertex;
  m_normalPerVertex = source->m_normalPerVertex;
  m_creaseAngle = source->m_creaseAngle;
  m_xDimension = source->m_xDimension;
  m_zDimension = source->m_zDimension;
  m_xSpacing = source->m_xSpacing;
  m_zSpacing = source->m_zSpacing;
  m_heightCount = source->m_heightCount;
  // The length comes from m_heightCount and not from the two dimensions. If a 4 by 3 grid holds
  // only 10 heights, 10 are copied, and the copy keeps the same mismatch between count and
  // dimensions as its source.
  m_heights = CopyArray(source->m_heights, m_heightCount);
  m_texCoordCount = source->m_texCoordCount;
  m_texCoords = CopyArray(source->m_texCoords, 2 * m_texCoordCount);
  m_normalCount = source->m_normalCount;
  m_normals = CopyArray(source->m_normals, 3 * m_normalCount);
  m_colorCount = source->m_colorCount;
  m_colors = CopyArray(source->m_colors, 3 * m_colorCount);
  m_fogDepthCount = source->m_fogDepthCount;
  m_fogDepths = CopyArray(source->m_fogDepths, m_fogDepthCount);
  m_reserved3 = 1;  // the rebuild flag
  // A grid has no embedded Coordinate node: its heights are a field of its own, so only the four
  // optional attribute nodes are copied and then bound.
  CopyEmbeddedChild(m_texCoordNode, source->m_texCoordNode, this, copyFlags);
  CopyEmbeddedChild(m_normalNode, source->m_normalNode, this, copyFlags);
  CopyEmbeddedChild(m_colorNode, source->m_colorNode, this, copyFlags);
  CopyEmbeddedChild(m_fogCoordNode, source->m_fogCoordNode, this, copyFlags);
  PrepareSubNode(m_texCoordNode, "TextureCoordinate", "texCoord", kBindPoints, &m_texCoordCount, &m_texCoords);
  PrepareSubNode(m_normalNode, "Normal", "normal", kBindVectors, &m_normalCount, &m_normals);
  PrepareSubNode(m_colorNode, "Color", "color", kBindVectors, &m_colorCount, &m_colors);
  PrepareSubNode(m_fogCoordNode, "FogCoordinate", "fogCoord", kBindScalars, &m_fogDepthCount, &m_fogDepths);
}
