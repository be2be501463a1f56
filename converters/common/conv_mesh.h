// The converters' mesh model: a library of mesh entries, each one future X3D
// Shape with one primitive kind and one appearance, fed face by face, plainly
// or with exact vertex merging.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "converters/common/x3d_node_writers.h"

struct ConvVec3 {
  double x = 0;
  double y = 0;
  double z = 0;
};

enum EConvKind : int32_t { kConvFaces = 0, kConvLines = 1, kConvPoints = 2 };

// One face, polyline or point list as a reader hands it over.
class CConvFace {
 public:
  void AddPoint(double x, double y, double z) { points.push_back({x, y, z}); }
  void AddTexCoord(double u, double v) { texCoords.push_back({u, v, 0}); }
  void Clear() {
    points.clear();
    texCoords.clear();
  }

  std::vector<ConvVec3> points;
  std::vector<ConvVec3> texCoords;
};

// Finds the first of a list of points that equals a point exactly, in
// constant time: the same answer as a search from the first to the last.
// Coordinates compare with ==, so 0 and -0 are equal and NaN equals nothing.
class CConvPointIndex {
 public:
  // Index of the first point equal to `point`, or -1.
  int32_t Find(const std::vector<ConvVec3>& points, const ConvVec3& point) const;
  // Records points[index], unless an equal point is already recorded.
  void Insert(const std::vector<ConvVec3>& points, int32_t index);
  // Records every point of the list, keeping the first of equal ones.
  void Build(const std::vector<ConvVec3>& points);
  bool Built() const { return m_built; }

 private:
  void Grow(const std::vector<ConvVec3>& points);

  std::vector<int32_t> m_slots;  // indices into the point list, -1 empty
  size_t m_used = 0;
  bool m_built = false;
};

// A mesh entry; in the COLLADA converter it writes itself as a Shape.
class CX3DShapeWriter : public CX3DNodeWriter {
 public:
  CX3DShapeWriter(std::string entryName, CX3DAppearanceWriter* entryAppearance, int32_t entryKind,
                  float creaseDegrees);

  void Write(FILE* stream, int indent, CX3DWriteContext& context) override;

  const std::string& Name() const { return m_name; }
  const std::vector<ConvVec3>& Points() const { return m_points; }
  const std::vector<ConvVec3>& TexCoords() const { return m_texCoords; }
  size_t FaceCount() const { return m_faceStarts.size() - 1; }
  std::span<const int32_t> Face(size_t face) const {
    return {m_indices.data() + m_faceStarts[face], m_faceStarts[face + 1] - m_faceStarts[face]};
  }
  std::span<const int32_t> TexFace(size_t face) const {
    return {m_texIndices.data() + m_texFaceStarts[face], m_texFaceStarts[face + 1] - m_texFaceStarts[face]};
  }

  int32_t kind;
  CX3DAppearanceWriter* appearance;  // owned by the converter's appearance library
  float creaseAngle;                 // radians
  std::string vertexSource;
  std::string normalSource;
  std::string texCoordSource;

 private:
  friend class CConvMesh;
  void WriteFaces(FILE* stream, int indent, bool textured);
  void WriteLines(FILE* stream, int indent);
  void WritePoints(FILE* stream);
  void WriteCoordinate(FILE* stream, int indent);

  std::string m_name;
  std::vector<ConvVec3> m_points;
  std::vector<ConvVec3> m_texCoords;
  // The index lists, one after the other; list i is [starts[i], starts[i+1]).
  std::vector<int32_t> m_indices;
  std::vector<size_t> m_faceStarts{0};
  std::vector<int32_t> m_texIndices;
  std::vector<size_t> m_texFaceStarts{0};
  CConvPointIndex m_pointIndex;
  CConvPointIndex m_texIndex;
  size_t m_nameSlot = 0;  // position among the entries of the same name
};

class CConvMesh {
 public:
  // With `oneEntryPerStyle` (the KML converter) an entry is added only when
  // none of the same kind and appearance exists yet.
  explicit CConvMesh(bool oneEntryPerStyle = false) : m_oneEntryPerStyle(oneEntryPerStyle) {}

  // Makes and appends an entry; null when one entry per style is kept and
  // an entry of that kind and style exists.
  CX3DShapeWriter* AddEntry(const std::string& name, CX3DAppearanceWriter* appearance, int32_t kind,
                            float creaseDegrees);
  CX3DShapeWriter* Newest() const { return m_entries.empty() ? nullptr : m_entries.back().get(); }
  // The first entry of that name after `after` (from the start when null).
  CX3DShapeWriter* FindNextByName(const std::string& name, const CX3DShapeWriter* after);
  // The first entry of that kind with that appearance. Appearances compare
  // as objects: two styles of one name are still two styles.
  CX3DShapeWriter* FindByKindAndAppearance(int32_t kind, const CX3DAppearanceWriter* appearance) const;

  // Appends the face's points and texture coordinates as new ones.
  void AddFace(CX3DShapeWriter* entry, const CConvFace& face);
  // As AddFace, but a point (or texture coordinate) equal to one the entry
  // holds uses that one. Prints "." before every 128th face of the entry.
  void AddFaceMerged(CX3DShapeWriter* entry, const CConvFace& face);

  size_t Count() const { return m_entries.size(); }
  CX3DShapeWriter* Entry(size_t index) const { return m_entries[index].get(); }
  // True when some entry holds at least one point.
  bool HasPoints() const;

 private:
  bool m_oneEntryPerStyle;
  std::vector<std::unique_ptr<CX3DShapeWriter>> m_entries;
  std::unordered_map<std::string, std::vector<CX3DShapeWriter*>> m_byName;
};
