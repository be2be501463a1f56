/*
 * Stores mesh entries and the faces fed to them, either appending each point or reusing an equal
 * one through an open-addressing hash index. The index holds only positions in the entry's point
 * list, so a point must be in the list before it is inserted, and the same list must be passed on
 * each call. AddFaceMerged builds the index on first use, and from then on AddFace keeps it
 * current too, so plain and merged faces can alternate. Entries sit behind unique_ptr, so the raw
 * pointers handed out and kept by name survive growth of the library.
 */
#include "converters/common/conv_mesh.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Degrees to radians as the converters have always multiplied them.
constexpr float kRadiansPerDegree = 0.0174532922f;

// Each step can be undone, so different inputs give different results; the shifts bring high bits
// down to the low ones that the slot mask keeps.
uint64_t Mix(uint64_t v) {
  v ^= v >> 30;
  v *= 0xbf58476d1ce4e5b9ULL;
  v ^= v >> 27;
  v *= 0x94d049bb133111ebULL;
  v ^= v >> 31;
  return v;
}

uint64_t Bits(double v) {
  if (v == 0.0) v = 0.0;  // 0 and -0 compare equal, so they hash alike
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// The nesting makes the order of coordinates count, so that (1,2,0) and (2,1,0) do not collide
// systematically.
uint64_t Hash(const ConvVec3& p) {
  return Mix(Bits(p.x) + 0x9e3779b97f4a7c15ULL * Mix(Bits(p.y) + 0x9e3779b97f4a7c15ULL * Mix(Bits(p.z))));
}

bool Equal(const ConvVec3& a, const ConvVec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

bool HasNaN(const ConvVec3& p) { return std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z); }

}  // namespace

int32_t CConvPointIndex::Find(const std::vector<ConvVec3>& points, const ConvVec3& point) const {
  // An empty table has no valid mask, and a NaN can match nothing.
  if (m_slots.empty() || HasNaN(point)) return -1;
  size_t mask = m_slots.size() - 1;
  for (size_t slot = Hash(point) & mask;; slot = (slot + 1) & mask) {
    int32_t index = m_slots[slot];
    // Insert keeps at least half the slots empty, so the probe reaches a free one and the loop
    // ends.
    if (index < 0) return -1;
    if (Equal(points[static_cast<size_t>(index)], point)) return index;
  }
}

void CConvPointIndex::Grow(const std::vector<ConvVec3>& points) {
  std::vector<int32_t> old;
  old.swap(m_slots);
  // The size starts at 64 and doubles, staying a power of two as the masks require.
  m_slots.assign(old.empty() ? 64 : old.size() * 2, -1);
  size_t mask = m_slots.size() - 1;
  for (int32_t index : old) {
    if (index < 0) continue;
    // Slots depend on the mask, so each index is placed anew. The recorded points are all
    // distinct, which makes an equality test needless.
    size_t slot = Hash(points[static_cast<size_t>(index)]) & mask;
    while (m_slots[slot] >= 0) slot = (slot + 1) & mask;
    m_slots[slot] = index;
  }
}

void CConvPointIndex::Insert(const std::vector<ConvVec3>& points, int32_t index) {
  const ConvVec3& point = points[static_cast<size_t>(index)];
  // A point with a NaN equals no point, not even itself: it is never found.
  if (HasNaN(point)) return;
  // Grows before probing, since growth moves the slots. With 64 slots, 32 points fit; the 33rd
  // gives 66 > 64 and doubles the table. An empty table gets its first slots here as well.
  if ((m_used + 1) * 2 > m_slots.size()) Grow(points);
  size_t mask = m_slots.size() - 1;
  size_t slot = Hash(point) & mask;
  for (; m_slots[slot] >= 0; slot = (slot + 1) & mask) {
    // The earlier index stays, so Find returns the first of equal points.
    if (Equal(points[static_cast<size_t>(m_slots[slot])], point)) return;
  }
  m_slots[slot] = index;
  ++m_used;
}

void CConvPointIndex::Build(const std::vector<ConvVec3>& points) {
  m_slots.clear();
  m_used = 0;
  for (size_t i = 0; i < points.size(); ++i) Insert(points, static_cast<int32_t>(i));
  // Set even for an empty list, so that later additions are recorded.
  m_built = true;
}

CX3DShapeWriter::CX3DShapeWriter(std::string entryName, CX3DAppearanceWriter* entryAppearance, int32_t entryKind,
                                 float creaseDegrees)
    : kind(entryKind),
      appearance(entryAppearance),
      creaseAngle(creaseDegrees * kRadiansPerDegree),
      m_name(std::move(entryName)) {}

CX3DShapeWriter* CConvMesh::AddEntry(const std::string& name, CX3DAppearanceWriter* appearance, int32_t kind,
                                     float creaseDegrees) {
  // The caller gets null here, not the existing entry; both face methods ignore a null entry.
  if (m_oneEntryPerStyle && FindByKindAndAppearance(kind, appearance))
    return nullptr;
  m_entries.push_back(std::make_unique<CX3DShapeWriter>(name, appearance, kind, creaseDegrees));
  CX3DShapeWriter* entry = m_entries.back().get();
  std::vector<CX3DShapeWriter*>& named = m_byName[name];
  // Read before the push, so it is the entry's own position in the list, which lets FindNextByName
  // step on without a search.
  entry->m_nameSlot = named.size();
  named.push_back(entry);
  return entry;
}

CX3DShapeWriter* CConvMesh::FindNextByName(const std::string& name, const CX3DShapeWriter* after) {
  auto found = m_byName.find(name);
  if (found == m_byName.end()) return nullptr;
  const std::vector<CX3DShapeWriter*>& named = found->second;
  // A list is created only together with its first entry, so front() exists.
  if (!after) return named.front();
  if (after->m_name == name) {
    size_t next = after->m_nameSlot + 1;
    return next < named.size() ? named[next] : nullptr;
  }
  // An entry of another name: the first of this name that follows it.
  bool passed = false;
  for (const auto& entry : m_entries) {
    if (passed && entry->m_name == name) return entry.get();
    if (entry.get() == after) passed = true;
  }
  return nullptr;
}

CX3DShapeWriter* CConvMesh::FindByKindAndAppearance(int32_t kind, const CX3DAppearanceWriter* appearance) const {
  for (const auto& entry : m_entries) {
    if (entry->kind == kind && entry->appearance == appearance) return entry.get();
  }
  return nullptr;
}

bool CConvMesh::HasPoints() const {
  for (const auto& entry : m_entries)
    if (!entry->m_points.empty()) return true;
  return false;
}

void CConvMesh::AddFace(CX3DShapeWriter* entry, const CConvFace& face) {
  if (!entry) return;
  for (const ConvVec3& point : face.points) {
    int32_t index = static_cast<int32_t>(entry->m_points.size());
    entry->m_points.push_back(point);
    // Without this, a later merged face would miss the point and store it twice. Until a merged
    // face comes, no hashing is done.
    if (entry->m_pointIndex.Built()) entry->m_pointIndex.Insert(entry->m_points, index);
    entry->m_indices.push_back(index);
  }
  // Records the end of this face, which is also the start of the next. After faces of 3 and 4
  // points the list is 0, 3, 7.
  entry->m_faceStarts.push_back(entry->m_indices.size());
  for (const ConvVec3& texCoord : face.texCoords) {
    int32_t index = static_cast<int32_t>(entry->m_texCoords.size());
    entry->m_texCoords.push_back(texCoord);
    if (entry->m_texIndex.Built()) entry->m_texIndex.Insert(entry->m_texCoords, index);
    entry->m_texIndices.push_back(index);
  }
  // Pushed even when the face has no texture coordinates, so that TexFace(i) is then empty and
  // still belongs to Face(i).
  entry->m_texFaceStarts.push_back(entry->m_texIndices.size());
}

void CConvMesh::AddFaceMerged(CX3DShapeWriter* entry, const CConvFace& face) {
  if (!entry) return;
  if (entry->FaceCount() % 128 == 0) {
    std::fputc('.', stdout);
  }
  if (!entry->m_pointIndex.Built()) entry->m_pointIndex.Build(entry->m_points);
  if (!entry->m_texIndex.Built()) entry->m_texIndex.Build(entry->m_texCoords);
  for (const ConvVec3& point : face.points) {
    // Two triangles sharing an edge give six indices but four points. A point with a NaN is never
    // found and is stored anew each time.
    int32_t index = entry->m_pointIndex.Find(entry->m_points, point);
    if (index < 0) {
      index = static_cast<int32_t>(entry->m_points.size());
      entry->m_points.push_back(point);
      entry->m_pointIndex.Insert(entry->m_points, index);
    }
    entry->m_indices.push_back(index);
  }
  entry->m_faceStarts.push_back(entry->m_indices.size());
  for (const ConvVec3& texCoord : face.texCoords) {
    // Texture coordinates merge apart from the points, so the two index lists of a face may
    // differ.
    int32_t index = entry->m_texIndex.Find(entry->m_texCoords, texCoord);
    if (index < 0) {
      index = static_cast<int32_t>(entry->m_texCoords.size());
      entry->m_texCoords.push_back(texCoord);
      entry->m_texIndex.Insert(entry->m_texCoords, index);
    }
    entry->m_texIndices.push_back(index);
  }
  entry->m_texFaceStarts.push_back(entry->m_texIndices.size());
}
