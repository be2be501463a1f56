/*
 * Constructs, copies and cleans up geometry nodes, and resolves a geometry reference to the
 * geometry it ends at. Copying a geometry duplicates its tessellated arrays along with its node
 * data, so source and copy never share an array. Embedded child nodes are first filled from the
 * source geometry's child and then prepared, which lists them and binds them to their owner's
 * count and array pointer. A reference builds no mesh itself but passes the request to the
 * geometry it resolves to.
 */
#include <algorithm>
#include <cstring>

#include "studio/scene/generic_node.h"
#include "studio/scene/geometry.h"

// The serial classes need a default constructor, because an archive creates the object before
// reading it. CGeo has none, so it gets runtime type information only.
IMPLEMENT_SERIAL(CVertexArrayData, CObject, 1)
IMPLEMENT_DYNAMIC(CGeo, CNode__)
IMPLEMENT_SERIAL(CBox, CGeo, 1)
IMPLEMENT_SERIAL(CSphere, CGeo, 1)
IMPLEMENT_SERIAL(CCone, CGeo, 1)
IMPLEMENT_SERIAL(CCylinder, CGeo, 1)
IMPLEMENT_SERIAL(CGeoRef, CGeo, 1)

namespace {

// The bytes are copied with memcpy, so T must be trivially copyable. The caller owns the result
// and frees it with delete[]; a null source or a count of 0 or below gives null.
template <typename T>
T* DuplicateArray(const T* source, int count) {
  if (!source || count <= 0) return nullptr;
  T* copy = new T[static_cast<size_t>(count)];
  std::memcpy(copy, source, sizeof(T) * static_cast<size_t>(count));
  return copy;
}

}  // namespace

// ---------------------------------------------------------------- vertex arrays

CVertexArrayData::CVertexArrayData(CVertexArrayData& source) : CObject() {
  // A negative count is treated as 0. With 4 vertices, 12 normal floats and 8 texture floats are
  // copied, and the capacity becomes 4 however much room the source had.
  const int n = std::max(source.m_vertexCount, 0);
  m_normals = DuplicateArray(source.m_normals, 3 * n);
  m_texCoords = DuplicateArray(source.m_texCoords, 2 * n);
  m_vertices = DuplicateArray(source.m_vertices, 3 * n);
  m_colors = DuplicateArray(source.m_colors, 3 * n);
  m_vertexCount = n;
  m_capacity = n;
  m_indices = DuplicateArray(source.m_indices, source.m_indexCount);
  // The count drops to 0 when no array was copied, so it never promises entries behind a null
  // pointer.
  m_indexCount = m_indices ? source.m_indexCount : 0;
  m_indexCapacity = m_indexCount;
  m_runs = DuplicateArray(source.m_runs, source.m_runCount);
  m_runCount = m_runs ? source.m_runCount : 0;
  m_drawMode = source.m_drawMode;
  m_columns = source.m_columns;
  m_rows = source.m_rows;
  // A map with room for 8 entries beside 10 vertices would be read 2 entries past its end, so it
  // is dropped instead. Freeing it changes the source, which is why the parameter is not const.
  if (source.m_cornerMap && source.m_cornerMapCapacity >= source.m_vertexCount) {
    m_cornerMap = DuplicateArray(source.m_cornerMap, n);
    m_cornerMapCapacity = m_cornerMap ? n : 0;
  } else if (source.m_cornerMap) {
    // A map that no longer covers the vertices is of no use to anyone.
    delete[] source.m_cornerMap;
    source.m_cornerMap = nullptr;
    source.m_cornerMapCapacity = 0;
  }
}

CVertexArrayData::~CVertexArrayData() { Clear(); }

void CVertexArrayData::Clear() {
  delete[] m_normals;
  delete[] m_texCoords;
  delete[] m_vertices;
  delete[] m_colors;
  delete[] m_cornerMap;
  delete[] m_indices;
  delete[] m_runs;
  delete[] m_diagonalCodes;
  // Nulling the pointers makes a second call harmless; ~CGeo relies on this, since the member's
  // own destructor clears again afterwards.
  m_normals = m_texCoords = m_vertices = m_colors = nullptr;
  m_cornerMap = m_indices = m_runs = nullptr;
  m_diagonalCodes = nullptr;
  m_capacity = m_vertexCount = m_cornerMapCapacity = m_drawMode = 0;
  m_indexCount = m_runCount = m_indexCapacity = m_columns = m_rows = 0;
}

// ---------------------------------------------------------------- geometry base

CGeo::CGeo(int kind) {
  m_nNodeKind = kind;
  m_geometryKind = kind;
}

CGeo::CGeo(CGeo* source, CNode__* newParent, int copyFlags)
    : CNode__(source, newParent, copyFlags), m_vertexArrays(source->m_vertexArrays) {
  m_geometryKind = source->m_geometryKind;
  // Set again after the node-base copy so that both kind fields agree.
  m_nNodeKind = m_geometryKind;
}

CGeo::~CGeo() {
  // Drops only the pointers. Children embedded in a derived class are already destroyed when this
  // runs, so the list must not be followed here.
  m_subNodes.RemoveAll();
  m_vertexArrays.Clear();
}

CFaces* CGeo::BuildMesh(CVrmlDoc*) { return nullptr; }

// Both lists are appended to without a check, so prepare each child once. The count and array
// pointer addresses belong to this geometry and must stay valid while the child is bound to them.
void CGeo::PrepareSubNode(CGenericNode& child, const char* typeName, const char* containerField, int bindingKind,
                          std::int32_t* count, void* arrayPointer) {
  EmbeddedChildren().AddTail(&child);
  child.m_nGenericFlags |= 8;
  // Comparing first keeps a child that already carries the right name, such as a copied one, from
  // being marked modified.
  if (child.m_strNodeType != typeName) {
    child.m_strNodeType = typeName;
    child.SetModified(1);
  }
  child.SetParent(this);
  m_subNodes.AddTail(&child);
  if (child.m_strContainerField != containerField) {
    child.m_strContainerField = containerField;
    child.SetModified(1);
  }
  child.SetBinding(bindingKind, count, arrayPointer);
}

// Fields are appended to those the target already has, so it should start empty. Cloned metadata
// and fields take the target as their parent, not the source; a field that cannot be cloned is
// skipped.
void CGeo::CopyEmbeddedChild(CGenericNode& target, CGenericNode& source, CNode__* newParent, int copyFlags) {
  target.m_strDefName = source.m_strDefName;
  target.m_strNodeType = source.m_strNodeType;
  target.m_strContainerField = source.m_strContainerField;
  target.m_nFlags = source.m_nFlags;
  target.m_nFlags2 = source.m_nFlags2;
  target.m_nSerial = source.m_nSerial;
  target.SetText(source.GetText());
  target.m_nGenericFlags = source.m_nGenericFlags;
  if (source.m_pMetadata && !target.m_pMetadata) target.m_pMetadata = CloneNode(source.m_pMetadata, &target, copyFlags);
  for (POSITION pos = source.m_Fields.GetHeadPosition(); pos;)
    if (CField* field = CloneField(static_cast<CField*>(source.m_Fields.GetNext(pos)), &target, copyFlags))
      target.m_Fields.AddTail(field);
  target.SetParent(newParent);
}

// ---------------------------------------------------------------- primitives

CBox::CBox() : CGeo(kNodeBox) {}

CBox::CBox(double sizeX, double sizeY, double sizeZ, CNode__* parent) : CBox() {
  m_size[0] = sizeX;
  m_size[1] = sizeY;
  m_size[2] = sizeZ;
  SetParent(parent);
}

CSphere::CSphere() : CGeo(kNodeSphere) {}

CSphere::CSphere(double radius, CNode__* parent) : CSphere() {
  m_radius = radius;
  SetParent(parent);
}

CCone::CCone() : CGeo(kNodeCone) {}

// Radius comes before height here, while SetHeightRadius takes them the other way round.
CCone::CCone(double radius, double height, CNode__* parent) : CCone() {
  m_radius = radius;
  m_height = height;
  SetParent(parent);
}

CCone::CCone(CCone* source, CNode__* newParent, int copyFlags)
    : CGeo(source, newParent, copyFlags),
      m_radius(source->m_radius),
      m_height(source->m_height),
      m_parts(source->m_parts),
      m_sides(source->m_sides),
      m_solid(source->m_solid) {}

CCylinder::CCylinder() : CGeo(kNodeCylinder) {}

CCylinder::CCylinder(double radius, double height, CNode__* parent) : CCylinder() {
  m_radius = radius;
  m_height = height;
  SetParent(parent);
}

CCylinder::CCylinder(CCylinder* source, CNode__* newParent, int copyFlags)
    : CGeo(source, newParent, copyFlags),
      m_radius(source->m_radius),
      m_height(source->m_height),
      m_parts(source->m_parts),
      m_sides(source->m_sides),
      m_solid(source->m_solid) {}

// ---------------------------------------------------------------- geometry reference

CGeoRef::CGeoRef() : CGeo(kNodeGeoRef) {}

CGeo* CGeoRef::GetReferencedGeometry() {
  // A reference may name another reference; the chain is followed to the
  // geometry it ends at, and a chain that loops counts as missing.
  CNode__* target = m_pUseTarget;
  // The limit of 64 steps is what ends a loop: two references naming each other use it up and give
  // null. So does a straight chain whose geometry lies more than 64 links away.
  for (int depth = 0; target && depth < 64; ++depth) {
    if (!target->AsGeometry()) return nullptr;
    if (target->m_nNodeKind != kNodeGeoRef) return static_cast<CGeo*>(target);
    target = target->m_pUseTarget;
  }
  return nullptr;
}

CFaces* CGeoRef::BuildMesh(CVrmlDoc* document) {
  CGeo* target = GetReferencedGeometry();
  // The target is never itself a reference, so this call forwards only once.
  return target ? target->BuildMesh(document) : nullptr;
}
