// World-file records of the geometry nodes and of the records they hold:
// primitives, the geometry reference, the cached vertex arrays, the
// extrusion family with its cross-section, face, triangle and elevation-grid
// meshes, NURBS data and surfaces, and text.
//
// Every array is read into temporary storage that grows only as values
// arrive, and is handed to the node only once it is complete: a huge count
// in a short file ends in the archive's end-of-file error, and a failure
// leaves the node's old arrays in place (nothing leaks, nothing dangles).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "studio/document/world_archive.h"
#include "studio/scene/cross_section.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"

namespace {

// A count that a file gives for an array that follows it.
std::int32_t CheckedCount(CArchive& ar, std::int32_t count) {
  // Zero passes and means an empty array. A negative count has to stop here, because ReadValues
  // converts its count to size_t, where -1 would become an enormous reservation.
  if (count < 0) AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
  return count;
}

// The number of values of `count` items of `per` values each; a product
// that leaves the 32-bit range is refused.
std::int32_t CheckedProduct(CArchive& ar, std::int64_t count, std::int64_t per) {
  // The product is formed in 64 bits, so it cannot wrap before it is compared: 800,000,000 items
  // of 3 values give 2,400,000,000, which is above 2,147,483,647 and is refused. The signs are
  // tested separately because two negative factors would give a positive total.
  const std::int64_t total = count * per;
  if (count < 0 || per < 0 || total > 0x7FFFFFFF)
    AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
  return static_cast<std::int32_t>(total);
}

template <typename T>
std::vector<T> ReadValues(CArchive& ar, std::int32_t count) {
  std::vector<T> values;
  // The count must already be checked as non-negative. Only the reservation is capped at 4096; a
  // longer array still loads in full, as push_back enlarges the vector while values keep arriving.
  values.reserve(static_cast<size_t>(std::min<std::int32_t>(count, 4096)));
  for (std::int32_t i = 0; i < count; ++i) {
    T v{};
    ar >> v;
    values.push_back(v);
  }
  return values;
}

template <typename T>
void WriteValues(CArchive& ar, const T* values, std::int32_t count) {
  // A null array is written as zeros, so the number of values in the file still agrees with a
  // count that has already gone out.
  for (std::int32_t i = 0; i < count; ++i) ar << (values ? values[i] : T{});
}

// A new allocation of exactly the values read; none for no values.
template <typename T>
T* NewArray(const std::vector<T>& values) {
  // No values give a null pointer, and the storing code relies on this: it tests the pointer to
  // decide whether to write a count or 0.
  if (values.empty()) return nullptr;
  T* out = new T[values.size()];
  std::copy(values.begin(), values.end(), out);
  return out;
}

template <typename T>
void Replace(T*& array, const std::vector<T>& values) {
  // The new array is allocated before the old one is deleted. If the allocation throws, the owner
  // still holds its old array and not a pointer to freed memory.
  T* fresh = NewArray(values);
  delete[] array;
  array = fresh;
}

// An array whose item count is stored elsewhere in the record: writes
// count x per values, or reads them into a new allocation.
template <typename T>
void XferArray(CArchive& ar, T*& array, std::int32_t count, int per) {
  // The count is in items, not values: 10 points with per = 3 move 30 values. The product is
  // checked before a single value is read or written.
  const std::int32_t values = CheckedProduct(ar, count, per);
  if (ar.IsStoring())
    WriteValues(ar, array, values);
  else
    Replace(array, ReadValues<T>(ar, values));
}

// An array preceded by its item count.
template <typename T>
void XferCountedArray(CArchive& ar, T*& array, std::int32_t& count, int per) {
  // With no array the stored count is 0, whatever the count field says, and a save then sets the
  // field to 0 as well. On loading, the field changes only after the array has been replaced, so a
  // read that fails halfway leaves the old pointer with its old count.
  std::int32_t n = array ? count : 0;
  Xfer(ar, n);
  if (ar.IsLoading()) CheckedCount(ar, n);
  XferArray(ar, array, n, per);
  count = n;
}

// Index entries that name no value of the list they index (at or past its
// count, or below the -1 that ends a face) become -1, as the importers treat
// entries below -1: a damaged file cannot make the drawing or a mesh built
// from the record read outside its arrays. The studio writes no such entry.
void ClampIndices(std::int32_t* list, std::int32_t count, std::int32_t values) {
  if (!list) return;
  // With 4 values in the indexed list, the entries 0, 3, -1, 4, -3 become 0, 3, -1, -1, -1. With
  // no values, every entry becomes -1.
  for (std::int32_t k = 0; k < count; ++k)
    if (list[k] < -1 || list[k] >= values) list[k] = -1;
}

// The geometry base's part of every geometry record: the node base from
// version 94 on.
void SerializeGeoBase(CArchive& ar, CGeo& geo) {
  // The qualified call reaches the node base directly. A plain geo.Serialize would dispatch to the
  // geometry's own override, which calls this function, and would never end.
  if (RecordVersion(ar) > 93) geo.CNode__::Serialize(ar);
}

// The embedded children's metadata of files 109 and 110, stored as a flag
// and an object per child before the children got full records.
void SerializeOldChildMetadata(CArchive& ar, CGenericNode& child) {
  // On a save the flag tells whether an object follows; on a load the value from the file replaces
  // it. The flag must be moved in both directions even when it is 0, or the next child's flag
  // would be read from the wrong place.
  std::int32_t has = child.m_pMetadata ? 1 : 0;
  Xfer(ar, has);
  if (!has) return;
  if (ar.IsStoring()) {
    ar.WriteObject(child.m_pMetadata);
  } else {
    delete child.m_pMetadata;
    // The pointer is cleared between the delete and the read because the read can throw, and the
    // child would otherwise keep the address of a deleted object.
    child.m_pMetadata = nullptr;
    child.m_pMetadata = ReadMetadataNode(ar, &child);
  }
}

// The embedded generic children, in record order: their metadata for files
// 109 and 110, their full generic records from version 111 on.
void SerializeEmbeddedChildren(CArchive& ar, std::initializer_list<CGenericNode*> children) {
  // The two ranges exclude each other: files up to 108 hold nothing here, 109 and 110 hold the
  // flags, and 111 and later hold whole records. The order of the list passed in is the order in
  // the file, so reordering it breaks existing files.
  const std::int32_t version = RecordVersion(ar);
  if (version >= 109 && version <= 110)
    for (CGenericNode* child : children) SerializeOldChildMetadata(ar, *child);
  if (version > 110)
    for (CGenericNode* child : children) child->Serialize(ar);
}

// A record held in place (no object tag): made when the owner has none.
template <typename T>
void SerializeInPlace(CArchive& ar, T*& record) {
  // The file has no flag to say that the record is absent, so a save with a null pointer also
  // makes a default record and writes it. On a load an existing record is reused and filled again.
  if (!record) record = new T;
  record->Serialize(ar);
}

}  // namespace

void CBox::Serialize(CArchive& ar) {
  XferDoubles(ar, m_size, 3);
  // A gate without a storing test applies in both directions: a save at a version of 81 or below
  // leaves the field out, and a load of such a file keeps the value the node already has.
  if (RecordVersion(ar) > 81) Xfer(ar, m_solid);
  SerializeGeoBase(ar, *this);
}

void CSphere::Serialize(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  Xfer(ar, m_radius);
  if (version > 54) {
    Xfer(ar, m_latitudeSides);
    Xfer(ar, m_longitudeSides);
  }
  if (version > 81) Xfer(ar, m_solid);
  SerializeGeoBase(ar, *this);
}

namespace {

// The cone's and the cylinder's shared record: the height comes first.
template <typename T>
void SerializeRound(CArchive& ar, T& geo) {
  // Any type with these member names can use this function. Both nodes share the order of the
  // fields, so a change here alters the file format of the cone and the cylinder together.
  const std::int32_t version = RecordVersion(ar);
  Xfer(ar, geo.m_height);
  Xfer(ar, geo.m_radius);
  if (version > 54) {
    Xfer(ar, geo.m_parts);
    Xfer(ar, geo.m_sides);
  }
  if (version > 81) Xfer(ar, geo.m_solid);
  SerializeGeoBase(ar, geo);
}

}  // namespace

void CCone::Serialize(CArchive& ar) { SerializeRound(ar, *this); }
void CCylinder::Serialize(CArchive& ar) { SerializeRound(ar, *this); }

// The USE target travels with the node-base part.
void CGeoRef::Serialize(CArchive& ar) { SerializeGeoBase(ar, *this); }

// The layout is eight integers (counts, drawing values, presence flags), the indices, vertices
// interleaved with normals, then the optional arrays. Loading reads all of it into local vectors
// first and touches the members only afterwards, so a short file leaves the old mesh whole.
void CVertexArrayData::Serialize(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  if (ar.IsStoring()) {
    // The vertex loop writes a position and a normal for each vertex, so if either array is
    // missing the record is stored with no vertices at all.
    const std::int32_t n = m_vertices && m_normals ? m_vertexCount : 0;
    const std::int32_t m = m_indices ? m_indexCount : 0;
    const bool cornerMap = m_cornerMap && m_cornerMapCapacity >= n;
    // This changes the object during a save. The map is stored without a count of its own and
    // takes n entries, so one with less room than n cannot be written.
    if (!cornerMap && m_cornerMap) {
      // A corner map that does not cover every vertex is dropped.
      delete[] m_cornerMap;
      m_cornerMap = nullptr;
      m_cornerMapCapacity = 0;
    }
    const bool tex = m_texCoords != nullptr && n > 0;
    const bool colors = m_colors != nullptr && n > 0;
    ar << static_cast<int>(n) << static_cast<int>(m) << static_cast<int>(m_drawMode)
       << static_cast<int>(m_columns) << static_cast<int>(m_rows);
    ar << (cornerMap ? 1 : 0) << (tex ? 1 : 0) << (colors ? 1 : 0);
    WriteValues(ar, m_indices, m);
    // Each vertex takes six floats, position then normal. The loader relies on this when it reads
    // 6 * n floats in one run.
    for (std::int32_t i = 0; i < n; ++i) {
      for (int k = 0; k < 3; ++k) ar << m_vertices[3 * i + k];
      for (int k = 0; k < 3; ++k) ar << m_normals[3 * i + k];
    }
    if (tex) WriteValues(ar, m_texCoords, 2 * n);
    if (colors) WriteValues(ar, m_colors, 3 * n);
    if (version > 57) {
      const std::int32_t r = m_runs ? m_runCount : 0;
      ar << static_cast<int>(r);
      WriteValues(ar, m_runs, r);
    }
    if (cornerMap) WriteValues(ar, m_cornerMap, n);
    return;
  }

  std::int32_t n = 0, m = 0, drawMode = 0, columns = 0, rows = 0, hasCorner = 0, hasTex = 0, hasColors = 0;
  ar >> n >> m >> drawMode >> columns >> rows >> hasCorner >> hasTex >> hasColors;
  CheckedCount(ar, n);
  CheckedCount(ar, m);
  std::vector<std::int32_t> indices = ReadValues<std::int32_t>(ar, m);
  // The factor 6 covers position and normal together, so a count of 400,000,000 is refused here
  // although it fits in 32 bits by itself.
  std::vector<float> interleaved = ReadValues<float>(ar, CheckedProduct(ar, n, 6));
  std::vector<float> tex, colors;
  if (hasTex) tex = ReadValues<float>(ar, CheckedProduct(ar, n, 2));
  if (hasColors) colors = ReadValues<float>(ar, CheckedProduct(ar, n, 3));
  std::vector<std::int32_t> runs;
  // Tells a file that holds an empty run list, which replaces the old one, from a file of version
  // 57 or below, which holds none and leaves the members alone.
  bool haveRuns = false;
  if (version > 57) {
    std::int32_t r = 0;
    ar >> r;
    runs = ReadValues<std::int32_t>(ar, CheckedCount(ar, r));
    haveRuns = true;
  }
  std::vector<std::int32_t> corner;
  if (hasCorner) corner = ReadValues<std::int32_t>(ar, n);

  // Everything has arrived: arrays grow only when their count exceeds the
  // room they have.
  const bool grow = n > m_capacity;
  if (grow) {
    delete[] m_vertices;
    delete[] m_normals;
    m_vertices = m_normals = nullptr;
    m_vertices = new float[3 * static_cast<size_t>(n)];
    m_normals = new float[3 * static_cast<size_t>(n)];
  }
  // Texture and color arrays are sized for the whole capacity, not for n. With a capacity of 100
  // and a load of 40 vertices, a new texture array gets 200 floats, so a later load of 80
  // vertices, which does not grow anything, still fits its 160. Sizing by n would make that later
  // copy run past the end.
  const std::int32_t room = std::max(n, m_capacity);
  if (hasTex) {
    if (grow || !m_texCoords) {
      delete[] m_texCoords;
      m_texCoords = nullptr;
      m_texCoords = new float[2 * static_cast<size_t>(std::max(room, 1))];
    }
  } else {
    delete[] m_texCoords;
    m_texCoords = nullptr;
  }
  if (hasColors) {
    if (grow || !m_colors) {
      delete[] m_colors;
      m_colors = nullptr;
      m_colors = new float[3 * static_cast<size_t>(std::max(room, 1))];
    }
  } else {
    delete[] m_colors;
    m_colors = nullptr;
  }
  m_capacity = room;
  for (std::int32_t i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      // Vertex 2 takes its position from elements 12 to 14 and its normal from elements 15 to 17.
      m_vertices[3 * i + k] = interleaved[6 * static_cast<size_t>(i) + k];
      m_normals[3 * i + k] = interleaved[6 * static_cast<size_t>(i) + 3 + k];
    }
  if (hasTex) std::copy(tex.begin(), tex.end(), m_texCoords);
  if (hasColors) std::copy(colors.begin(), colors.end(), m_colors);

  // A smaller index list reuses the existing array, so m_indexCapacity can exceed m_indexCount.
  if (m > m_indexCapacity) {
    delete[] m_indices;
    m_indices = nullptr;
    m_indices = new std::int32_t[static_cast<size_t>(m)];
    m_indexCapacity = m;
  }
  std::copy(indices.begin(), indices.end(), m_indices);

  if (haveRuns) {
    Replace(m_runs, runs);
    m_runCount = static_cast<std::int32_t>(runs.size());
  }
  if (hasCorner) {
    if (n > m_cornerMapCapacity || !m_cornerMap) {
      delete[] m_cornerMap;
      m_cornerMap = nullptr;
      m_cornerMap = new std::int32_t[static_cast<size_t>(std::max(n, 1))];
      m_cornerMapCapacity = std::max(n, 1);
    }
    std::copy(corner.begin(), corner.end(), m_cornerMap);
  }
  // The diagonal codes are not stored; those of the old mesh no longer fit.
  delete[] m_diagonalCodes;
  m_diagonalCodes = nullptr;

  // The counts are set last, when the arrays they describe are filled.
  m_vertexCount = n;
  m_indexCount = m;
  m_drawMode = drawMode;
  m_columns = columns;
  m_rows = rows;
}

// The sections follow the order of the file, not the order of their version gates, so a new field
// must not be slotted in by version number. Most arrays come in pairs whose two counts precede
// both arrays, which is why XferCountedArray does not fit them.
void CFaces::Serialize(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  const bool storing = ar.IsStoring();

  std::int32_t p = m_points ? m_pointCount : 0, c = m_coordIndex ? m_coordIndexCount : 0;
  Xfer(ar, p);
  Xfer(ar, c);
  if (!storing) {
    CheckedCount(ar, p);
    CheckedCount(ar, c);
  }
  XferArray(ar, m_points, p, 3);
  m_pointCount = p;
  XferArray(ar, m_coordIndex, c, 1);
  m_coordIndexCount = c;

  if (version > 6) {
    std::int32_t t = m_texCoords ? m_texCoordCount : 0, ti = m_texCoordIndex ? m_texCoordIndexCount : 0;
    Xfer(ar, t);
    Xfer(ar, ti);
    if (!storing) {
      CheckedCount(ar, t);
      CheckedCount(ar, ti);
    }
    XferArray(ar, m_texCoords, t, 2);
    m_texCoordCount = t;
    XferArray(ar, m_texCoordIndex, ti, 1);
    m_texCoordIndexCount = ti;
  }

  if (version > 56) {
    XferIgnoredInt(ar);
    // All four counts come first, then the shading value, then the four lists. The counts wait in
    // a local array so that each member count changes only along with its list.
    std::int32_t counts[4] = {m_aux1 ? m_aux1Count : 0, m_aux2 ? m_aux2Count : 0, m_aux3 ? m_aux3Count : 0,
                              m_aux4 ? m_aux4Count : 0};
    XferInts(ar, counts, 4);
    if (!storing)
      for (std::int32_t count : counts) CheckedCount(ar, count);
    Xfer(ar, m_shading);
    XferArray(ar, m_aux1, counts[0], 1);
    m_aux1Count = counts[0];
    XferArray(ar, m_aux2, counts[1], 1);
    m_aux2Count = counts[1];
    XferArray(ar, m_aux3, counts[2], 1);
    m_aux3Count = counts[2];
    XferArray(ar, m_aux4, counts[3], 1);
    m_aux4Count = counts[3];
  } else if (!storing) {
    // Files of version 56 or below hold no shading value, so the field gets a fixed one and does
    // not keep what the node had before.
    m_shading = 2;
  }
  if (version > 57) {
    XferCountedArray(ar, m_aux0, m_aux0Count, 1);
  } else if (!storing) {
    // Older run and per-face lists do not match the mesh of this studio.
    ClearFaceArrays(0);
  }

  if (version > 43) {
    Xfer(ar, m_colorPerVertex);
    Xfer(ar, m_normalPerVertex);
    std::int32_t nn = m_normals ? m_normalCount : 0, ni = m_normalIndex ? m_normalIndexCount : 0;
    Xfer(ar, nn);
    Xfer(ar, ni);
    if (!storing) {
      CheckedCount(ar, nn);
      CheckedCount(ar, ni);
    }
    XferArray(ar, m_normals, nn, 3);
    m_normalCount = nn;
    XferArray(ar, m_normalIndex, ni, 1);
    m_normalIndexCount = ni;
    std::int32_t cc = m_colors ? m_colorCount : 0, ci = m_colorIndex ? m_colorIndexCount : 0;
    Xfer(ar, cc);
    Xfer(ar, ci);
    if (!storing) {
      CheckedCount(ar, cc);
      CheckedCount(ar, ci);
    }
    XferArray(ar, m_colors, cc, 3);
    m_colorCount = cc;
    XferArray(ar, m_colorIndex, ci, 1);
    m_colorIndexCount = ci;
  }
  // Records of versions 92 to 110 have four texts at this place. They must be passed over in
  // exactly this range, or every later field would be read from the wrong position.
  if (version >= 92 && version <= 110)
    for (int i = 0; i < 4; ++i) XferIgnoredText(ar);
  // With the storing test these fields are written at any version, and only a load of an older
  // file skips them. The gates without it hold for saving too.
  if (storing || version > 7) {
    Xfer(ar, m_creaseAngle);
    Xfer(ar, m_solid);
  }
  if (storing || version > 9) Xfer(ar, m_ccw);
  if (version > 39) Xfer(ar, m_subdivisionLevel);
  if (version > 53) Xfer(ar, m_subdivisionWeight);
  if (version > 43) {
    XferIgnoredInt(ar);
    XferIgnoredInt(ar);
    // A save always writes 1. On a load any other value means that no vertex-array record follows,
    // and m_meshStale then keeps its value.
    std::int32_t hasArrays = 1;
    Xfer(ar, hasArrays);
    if (hasArrays == 1) {
      m_vertexArrays.Serialize(ar);
      // A loaded record without vertices marks the mesh as stale; one with vertices clears the
      // mark.
      if (!storing) m_meshStale = m_vertexArrays.m_vertexCount == 0 ? 1 : 0;
    }
  }
  SerializeEmbeddedChildren(ar, {&m_coordNode, &m_texCoordNode, &m_normalNode, &m_colorNode});
  SerializeGeoBase(ar, *this);
  if (!storing) {
    // This comes last because it needs the final list and array counts. A null array counts as 0
    // values, so an index list without its array is turned entirely into -1.
    ClampIndices(m_coordIndex, m_coordIndexCount, m_points ? m_pointCount : 0);
    ClampIndices(m_texCoordIndex, m_texCoordIndexCount, m_texCoords ? m_texCoordCount : 0);
    ClampIndices(m_normalIndex, m_normalIndexCount, m_normals ? m_normalCount : 0);
    ClampIndices(m_colorIndex, m_colorIndexCount, m_colors ? m_colorCount : 0);
  }
}

void CTriSet::Serialize(CArchive& ar) {
  const bool storing = ar.IsStoring();
  Xfer(ar, m_setKind);
  Xfer(ar, m_indexed);
  Xfer(ar, m_solid);
  Xfer(ar, m_ccw);
  Xfer(ar, m_colorPerVertex);
  Xfer(ar, m_normalPerVertex);
  // The counts of the points and of m_counts stand together ahead of both arrays, so these two are
  // moved by hand; the four arrays after them each have their count directly in front.
  std::int32_t p = m_points ? m_pointCount : 0, k = m_counts ? m_countCount : 0;
  Xfer(ar, p);
  Xfer(ar, k);
  if (!storing) {
    CheckedCount(ar, p);
    CheckedCount(ar, k);
  }
  XferArray(ar, m_points, p, 3);
  m_pointCount = p;
  XferArray(ar, m_counts, k, 1);
  m_countCount = k;
  XferCountedArray(ar, m_texCoords, m_texCoordCount, 2);
  XferCountedArray(ar, m_normals, m_normalCount, 3);
  XferCountedArray(ar, m_colors, m_colorCount, 3);
  XferCountedArray(ar, m_fogDepths, m_fogDepthCount, 1);
  SerializeEmbeddedChildren(ar, {&m_coordNode, &m_texCoordNode, &m_normalNode, &m_colorNode, &m_fogCoordNode});
  SerializeGeoBase(ar, *this);
}

void CElevationGrid::Serialize(CArchive& ar) {
  Xfer(ar, m_solid);
  Xfer(ar, m_ccw);
  Xfer(ar, m_colorPerVertex);
  Xfer(ar, m_normalPerVertex);
  Xfer(ar, m_creaseAngle);
  Xfer(ar, m_xDimension);
  Xfer(ar, m_zDimension);
  Xfer(ar, m_xSpacing);
  Xfer(ar, m_zSpacing);
  // From here each array carries its own count, apart from the grid dimensions stored above. The
  // order of these calls is the file layout.
  XferCountedArray(ar, m_heights, m_heightCount, 1);
  XferCountedArray(ar, m_texCoords, m_texCoordCount, 2);
  XferCountedArray(ar, m_normals, m_normalCount, 3);
  XferCountedArray(ar, m_colors, m_colorCount, 3);
  XferCountedArray(ar, m_fogDepths, m_fogDepthCount, 1);
  SerializeEmbeddedChildren(ar, {&m_texCoordNode, &m_normalNode, &m_colorNode, &m_fogCoordNode});
  SerializeGeoBase(ar, *this);
}

void C2DData::Serialize(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  const bool storing = ar.IsStoring();
  if (storing) {
    const std::int32_t n = m_points ? m_pointCount : 0;
    ar << static_cast<int>(n);
    // Each pair is stored with Y first, and the loader undoes this below.
    for (std::int32_t i = 0; i < n; ++i) ar << GetY(i) << GetX(i);
    ar << static_cast<int>(m_keepOrientation) << m_creaseAngle;
    if (version > 36) ar << static_cast<int>(m_clockwise);
    return;
  }
  std::int32_t n = 0;
  ar >> n;
  std::vector<double> yx = ReadValues<double>(ar, CheckedProduct(ar, n, 2));
  // Older files end earlier, so a value they lack stays as it is in the object.
  if (version > 15) ar >> m_keepOrientation;
  if (version > 19) ar >> m_creaseAngle;
  if (version > 36) ar >> m_clockwise;
  std::vector<double> xs(static_cast<size_t>(n)), ys(static_cast<size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    // The stored values 5, 1, 6, 2 give ys = 5, 6 and xs = 1, 2.
    ys[static_cast<size_t>(i)] = yx[2 * static_cast<size_t>(i)];
    xs[static_cast<size_t>(i)] = yx[2 * static_cast<size_t>(i) + 1];
  }
  // Processing again recomputes the bounds, perimeter, normals and caps.
  C2DPointsRecord record;
  // The record only points into the local vectors, which are gone when this method returns. The
  // call comes after the flags and the crease angle are loaded, so the processing runs with the
  // values of the file.
  record.xs = xs.data();
  record.ys = ys.data();
  record.count = n;
  SetCrossSection(&record);
}

void CExtrusion::Serialize(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  const bool storing = ar.IsStoring();
  Xfer(ar, m_depth);
  // The gates below are not in rising order (7, 14, 15, 28, 35, 37, then 12). The position in the
  // file decides the sequence, so sorting them by version would break reading.
  if (storing || version > 7) {
    Xfer(ar, m_creaseAngle);
    Xfer(ar, m_solid);
    Xfer(ar, m_beginCap);
    Xfer(ar, m_endCap);
  }
  if (storing || version > 14) Xfer(ar, m_middle);
  if (storing || version > 15) Xfer(ar, m_forceMesh);
  if (version > 28) Xfer(ar, m_surfaceType);
  if (version > 35) Xfer(ar, m_ccw);
  if (version > 37) {
    Xfer(ar, m_uTessellation);
    Xfer(ar, m_vTessellation);
  }
  if (storing || version > 12) m_grid.Serialize(ar);
  SerializeInPlace(ar, m_crossSection);
  SerializeGeoBase(ar, *this);
  // Set on every load, whatever surface type was read; a save leaves it untouched.
  if (!storing) m_nurbsStale = 1;
}

void CSweep::Serialize(CArchive& ar) {
  // The spine precedes the whole extrusion record. The path lengths are updated only on a load,
  // after the spine nodes have their parent and the extrusion fields are in place.
  SerializeOwnedList(ar, m_spine, RUNTIME_CLASS(CGroup));
  if (ar.IsLoading())
    for (POSITION pos = m_spine.GetHeadPosition(); pos;) static_cast<CNode__*>(m_spine.GetNext(pos))->SetParent(this);
  CExtrusion::Serialize(ar);
  if (ar.IsLoading()) UpdatePathLengths(false);
}

// Adds nothing of its own, so its data has the layout of a sweep and any change to CSweep's record
// changes this one too.
void CSculpture::Serialize(CArchive& ar) { CSweep::Serialize(ar); }

void CRevolution::Serialize(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  const bool storing = ar.IsStoring();
  Xfer(ar, m_startAngle);
  Xfer(ar, m_sweepAngle);
  if (storing || version > 7) {
    Xfer(ar, m_creaseAngle);
    Xfer(ar, m_middle);
    Xfer(ar, m_beginCap);
    Xfer(ar, m_endCap);
  }
  if (storing || version > 14) Xfer(ar, m_solid);
  if (version > 35) Xfer(ar, m_ccw);
  if (version > 69) Xfer(ar, m_sides);
  if (storing || version > 12) m_grid.Serialize(ar);
  SerializeInPlace(ar, m_profile);
  // SerializeInPlace has made a profile if there was none, so the pointer is not null here. The
  // mode is set on saves as well as loads.
  m_profile->m_axisMode = 1;
  // Only files below version 20 are adjusted: an angle of 0 from version 19 becomes about 0.5236,
  // or pi/6, while the same 0 from version 20 stays 0. The test also covers files of version 7 or
  // below, which hold no angle, if the node's own value is that small.
  if (!storing && version < 20 && m_creaseAngle < 1e-7) m_creaseAngle = 0.5235987755983201;
  SerializeGeoBase(ar, *this);
}

void CKnotData::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    const std::int32_t n = m_knots ? m_knotCount : 0;
    ar << static_cast<int>(m_order) << static_cast<int>(n) << static_cast<int>(m_tessellation);
    WriteValues(ar, m_knots, n);
    return;
  }
  // The header goes into locals, so a file that ends among the knots leaves the old order, count
  // and array together.
  std::int32_t order = 0, n = 0, tessellation = 0;
  ar >> order >> n >> tessellation;
  std::vector<float> knots = ReadValues<float>(ar, CheckedCount(ar, n));
  Replace(m_knots, knots);
  m_order = order;
  m_knotCount = n;
  m_tessellation = tessellation;
  // Replace allocates exactly n values, so the capacity must drop to n even if the old array was
  // larger.
  m_capacity = n;
}

void CNurbsData::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    const std::int32_t count = m_points ? GetPointCount() : 0;
    // Without points both dimensions are stored as 0, so the reader's product is 0 and it expects
    // no point values.
    const std::int32_t u = count ? m_uDimension : 0, w = count ? m_vDimension : 0;
    ar << static_cast<int>(u) << static_cast<int>(w);
    WriteValues(ar, m_points, 3 * count);
    const bool tex = m_texCoords && count > 0, weights = m_weights && count > 0;
    ar << (tex ? 1 : 0);
    if (tex) WriteValues(ar, m_texCoords, 2 * count);
    ar << (weights ? 1 : 0);
    if (weights) WriteValues(ar, m_weights, count);
    m_uKnots.Serialize(ar);
    m_vKnots.Serialize(ar);
    return;
  }
  std::int32_t u = 0, w = 0;
  ar >> u >> w;
  // Both dimensions must be positive, or the count is 0; -2 and -3 would otherwise pass as 6
  // points. The next line checks again with the factor 3: 30,000 by 30,000 is 900,000,000 points
  // and fits, but 2,700,000,000 values are refused.
  const std::int32_t count = u > 0 && w > 0 ? CheckedProduct(ar, u, w) : 0;
  std::vector<float> points = ReadValues<float>(ar, CheckedProduct(ar, count, 3));
  std::int32_t hasTex = 0, hasWeights = 0;
  std::vector<float> tex, weights;
  ar >> hasTex;
  if (hasTex) tex = ReadValues<float>(ar, CheckedProduct(ar, count, 2));
  ar >> hasWeights;
  if (hasWeights) weights = ReadValues<float>(ar, count);
  Replace(m_points, points);
  // When a flag was 0 the vector is empty, and Replace then frees the old array and leaves null,
  // so no texture coordinates or weights of the previous surface remain.
  Replace(m_texCoords, tex);
  Replace(m_weights, weights);
  m_uDimension = u;
  m_vDimension = w;
  m_pointCapacity = count;
  m_uKnots.Serialize(ar);
  m_vKnots.Serialize(ar);
}

void CNurbsSurface::Serialize(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  Xfer(ar, m_solid);
  Xfer(ar, m_ccw);
  // Versions 105 to 110 have two texts where later files have two full node records.
  // SerializeEmbeddedChildren is not used, since it would expect metadata flags in versions 109
  // and 110.
  if (version >= 105 && version <= 110) {
    XferIgnoredText(ar);
    XferIgnoredText(ar);
  }
  if (version > 110) {
    m_coordNode.Serialize(ar);
    m_texCoordNode.Serialize(ar);
  }
  SerializeInPlace(ar, m_nurbs);
  SerializeGeoBase(ar, *this);
}

void CText::Serialize(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  const bool storing = ar.IsStoring();
  if (storing) {
    ar.WriteCount(static_cast<DWORD_PTR>(m_strings.GetCount()));
    for (POSITION pos = m_strings.GetHeadPosition(); pos;) {
      CString text = m_strings.GetNext(pos);
      ar << text;
    }
  } else {
    DWORD_PTR count = ar.ReadCount();
    // The old strings are removed only after the count has been read. From then on the strings are
    // added straight to the member list as they arrive.
    m_strings.RemoveAll();
    while (count--) {
      CString text;
      ar >> text;
      m_strings.AddTail(text);
    }
  }
  Xfer(ar, m_family);
  Xfer(ar, m_horizontal);
  Xfer(ar, m_language);
  Xfer(ar, m_leftToRight);
  Xfer(ar, m_size);
  Xfer(ar, m_spacing);
  Xfer(ar, m_style);
  Xfer(ar, m_topToBottom);
  Xfer(ar, m_maxExtent);
  Xfer(ar, m_solid);
  std::int32_t lengths = m_lengths ? m_lengthCount : 0;
  // The length count appears twice; the second one counts the lengths.
  XferIgnoredInt(ar, lengths);
  XferIgnoredText(ar);
  Xfer(ar, m_justifyMajor);
  Xfer(ar, m_justifyMinor);
  // This count is separated from its array by the version-gated fields below, so the pair cannot
  // go through XferCountedArray. The array must be moved after those fields, with the count kept
  // in the local until then.
  Xfer(ar, lengths);
  if (!storing) CheckedCount(ar, lengths);
  if (version > 97) {
    Xfer(ar, m_screenFontStyle);
    Xfer(ar, m_pointSize);
  }
  if (version > 127) {
    Xfer(ar, m_extrudedFontStyle);
    Xfer(ar, m_front);
    Xfer(ar, m_side);
    Xfer(ar, m_back);
    Xfer(ar, m_depth);
  }
  XferArray(ar, m_lengths, lengths, 1);
  m_lengthCount = lengths;
  SerializeEmbeddedChildren(ar, {&m_fontStyleNode});
  SerializeGeoBase(ar, *this);
}
