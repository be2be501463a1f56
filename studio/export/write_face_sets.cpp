// The studio's face set on export: an IndexedFaceSet (its points, indices,
// texture coordinates, colours and normals, with the generators of
// environment-mapped layers), an IndexedLineSet for a Shape drawn as a
// wireframe, and the DEF names the written nodes carry.
//
// The index lists are written face by face: a face that names a point,
// texture point, colour or normal outside its list (a hostile file, a mesh
// edit gone wrong) is left out of the output, so that no reader of the
// written world follows an index past its list.
#include <cmath>
#include <memory>
#include <vector>

#include "studio/document/vrml_doc.h"
#include "studio/export/scene_writer.h"
#include "studio/scene/appearance.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"

namespace {

CShape* FaceSetShape(CNode__* geometry) {
  CNode__* parent = geometry ? geometry->GetParent() : nullptr;
  return parent && parent->m_nNodeKind == kNodeShape ? static_cast<CShape*>(parent) : nullptr;
}

bool InRange(int index, int count) { return index >= 0 && index < count; }

// One face of the coordinate index list: [begin, end) without its -1.
struct FaceSpan {
  int begin = 0;
  int end = 0;
  int number = 0;  // the face's position among all faces
};

std::vector<FaceSpan> SplitFaces(const std::int32_t* indices, int count) {
  std::vector<FaceSpan> faces;
  int begin = 0, number = 0;
  for (int k = 0; k <= count; ++k) {
    if (k == count || indices[k] < 0) {
      if (k > begin) faces.push_back({begin, k, number});
      if (k < count) ++number;
      begin = k + 1;
    }
  }
  return faces;
}

// A value index list (colours, normals) and how it goes with the faces.
struct ValueIndex {
  const std::int32_t* indices = nullptr;
  int indexCount = 0;
  int valueCount = 0;
  // True when the list runs beside the coordinate index list, entry for
  // entry; false for one entry a face.
  bool parallel = false;
  bool present = false;
};

ValueIndex DescribeValueIndex(const std::int32_t* indices, int indexCount, int valueCount, int coordIndexCount,
                              int faceCount) {
  ValueIndex v;
  v.valueCount = valueCount;
  if (valueCount <= 0) return v;
  v.present = true;
  if (indices && indexCount > 0) {
    v.indices = indices;
    v.indexCount = indexCount;
    v.parallel = indexCount == coordIndexCount || indexCount != faceCount;
  }
  return v;
}

// Whether a face's values lie inside their list. Without an index list the
// values are taken by the coordinate indices.
bool FaceValuesInRange(const ValueIndex& v, const std::int32_t* coordIndex, const FaceSpan& face) {
  if (!v.present) return true;
  if (!v.indices) {
    for (int k = face.begin; k < face.end; ++k)
      if (!InRange(coordIndex[k], v.valueCount)) return false;
    return true;
  }
  if (v.parallel) {
    for (int k = face.begin; k < face.end; ++k)
      if (k >= v.indexCount || (v.indices[k] >= 0 && !InRange(v.indices[k], v.valueCount))) return false;
    return true;
  }
  return face.number < v.indexCount && InRange(v.indices[face.number], v.valueCount);
}

void WriteIntList(CSceneWriter* writer, const char* field, const std::vector<std::int32_t>& values) {
  writer->BeginMFField(field, false);
  writer->WriteIntValues(static_cast<int>(values.size()), values.data(), 4);
  writer->EndMFField();
}

// The per-face or per-vertex entries of a value index list for the faces
// kept, through the index-line buffer.
void WriteValueIndex(CSceneWriter* writer, const char* field, const ValueIndex& v, const std::vector<FaceSpan>& kept) {
  writer->BeginMFField(field, false);
  writer->BeginIndexLine(0);
  for (const FaceSpan& face : kept) {
    if (v.parallel) {
      for (int k = face.begin; k < face.end; ++k) writer->AddIndex(v.indices[k]);
      writer->AddIndex(-1);
    } else {
      writer->AddIndex(v.indices[face.number]);
    }
  }
  writer->FlushIndexLine();
  writer->EndMFField();
}

void WriteTexturePoints(CSceneWriter* writer, const double* points, int count) {
  writer->BeginMFField("point", false);
  CString text;
  for (int i = 0; points && i < count; ++i) {
    double p[2] = {points[2 * i], points[2 * i + 1]};
    if (writer->m_pTextureMatrix) {
      double mapped[2];
      TransformPoint2D(writer->m_pTextureMatrix, p, mapped);
      p[0] = mapped[0];
      p[1] = mapped[1];
    }
    writer->FormatVec2(text, p, 2);
    writer->WriteLine(text);
  }
  writer->EndMFField();
}

void WriteVectorLines(CSceneWriter* writer, const char* field, const double* values, int count) {
  writer->BeginMFField(field, false);
  CString text;
  for (int i = 0; values && i < count; ++i) {
    writer->FormatVec3(text, values + 3 * i, 0);
    writer->WriteLine(text);
  }
  writer->EndMFField();
}

}  // namespace

CString CFaces::GetCoordinateDefName() {
  if (!m_coordNode.m_strDefName.IsEmpty()) return m_coordNode.m_strDefName;
  CShape* shape = FaceSetShape(this);
  if (shape && !shape->m_strDefName.IsEmpty()) return shape->m_strDefName + "_Coord";
  return CString();
}

int CFaces::Write(CSceneWriter* writer) {
  WriteFaceSet(writer, false, FaceSetShape(this));
  return 0;
}

void CFaces::WritePoints(CSceneWriter* writer, const double* transform, const char* fieldName) {
  writer->BeginMFField(fieldName ? fieldName : "point", false);
  CString text;
  for (int i = 0; m_points && i < m_pointCount; ++i) {
    double p[3] = {m_points[3 * i], m_points[3 * i + 1], m_points[3 * i + 2]};
    if (transform) {
      double mapped[3];
      TransformPoint(transform, p, mapped);
      p[0] = mapped[0], p[1] = mapped[1], p[2] = mapped[2];
    }
    writer->FormatVec3(text, p, 1);
    writer->WriteLine(text);
  }
  writer->EndMFField();
}

void CFaces::WriteFaceSet(CSceneWriter* writer, bool processed, CShape* shape) {
  if (!writer) return;
  CNode__* headNode = writer->m_pFaceSetSource ? writer->m_pFaceSetSource : this;
  writer->m_pFaceSetSource = nullptr;
  if (m_pUseTarget) {
    writer->WriteFieldNodeBegin("geometry", "IndexedFaceSet", "", this);
    return;
  }
  const bool skin = this == writer->m_pSkinFaceSet;
  const bool wireframe = shape && (shape->m_nFlags & kNodeFlagWireframe);
  CVrmlDoc* document = writer->m_pDocument;

  // 1. A subdivided face set leaves as its subdivided mesh, when the studio
  // can build one; else as stored.
  if (m_subdivisionLevel != 0 && !skin) {
    CFaces* mesh = BuildMesh(document);
    if (mesh && mesh != this) {
      mesh->SetFaceOptions(3.0, m_solid, 1);
      writer->m_pFaceSetSource = headNode;
      mesh->WriteFaceSet(writer, false, shape);
      writer->m_pFaceSetSource = nullptr;
      delete mesh;
      return;
    }
  }

  // 2. The face-set triangle option: 1 splits the faces that are not convex
  // into triangles, 2 keeps every face (and says so with convex FALSE).
  // Per-vertex colours are never rebuilt.
  const int triangles = document ? document->m_Export.m_nFaceSetTriangulation : 0;
  if (!skin && !processed && !wireframe && m_colorCount == 0 && triangles != 0 && m_points && m_coordIndex) {
    auto rebuilt = std::make_unique<CFaces>(this, GetParent(), 0);
    if (triangles == 1) rebuilt->Triangulate(1);
    rebuilt->m_creaseAngle = m_subdivisionLevel != 0 ? 1.0471975511966403 : m_creaseAngle;
    rebuilt->m_subdivisionLevel = m_subdivisionLevel;
    rebuilt->m_subdivisionWeight = m_subdivisionWeight;
    writer->m_pFaceSetSource = headNode;
    rebuilt->WriteFaceSet(writer, true, shape);
    writer->m_pFaceSetSource = nullptr;
    return;
  }

  // 3. Texture state.
  const bool textured = shape && shape->HasTexture();
  const bool texPaired = m_texCoords && m_texCoordCount > 0 && m_texCoordIndex && m_texCoordIndexCount == m_coordIndexCount;
  const bool texUsable = textured && texPaired;
  // A face set without a texture the studio shows keeps the texture
  // coordinates it has (a texture of the file that the studio does not type,
  // one a script or a later version supplies): they are its data. Those the
  // studio made from the points when the file gave none are not.
  const bool texMade = (m_texCoordNode.m_nGenericFlags & kGenericValuesMade) != 0;
  const bool texKept = !textured && !texMade && (texPaired || m_texCoordNode.m_pUseTarget);
  // 4. The geometry's DEF name.
  const CString defName = shape ? shape->GetGeometryDefName() : m_strDefName;
  // 5. A wireframe Shape shows its edges.
  if (wireframe) {
    WriteLineSet(writer, shape);
    return;
  }
  // 6. The head.
  if (writer->WriteFieldNodeBegin("geometry", "IndexedFaceSet", defName, headNode)) return;

  // The faces that stay inside every list they name.
  const int coordCount = m_coordIndex ? m_coordIndexCount : 0;
  std::vector<FaceSpan> faces = SplitFaces(m_coordIndex, coordCount);
  const int faceCount = static_cast<int>(faces.size());
  ValueIndex colors = DescribeValueIndex(m_colorIndex, m_colorIndexCount, m_colors ? m_colorCount : 0, coordCount,
                                         faceCount);
  ValueIndex normals = DescribeValueIndex(m_normalIndex, m_normalIndexCount, m_normals ? m_normalCount : 0,
                                          coordCount, faceCount);
  std::vector<FaceSpan> kept;
  kept.reserve(faces.size());
  for (const FaceSpan& face : faces) {
    bool inside = true;
    for (int k = face.begin; k < face.end && inside; ++k) {
      if (!InRange(m_coordIndex[k], m_pointCount)) inside = false;
      if ((texUsable || (texKept && texPaired)) && !InRange(m_texCoordIndex[k], m_texCoordCount)) inside = false;
    }
    if (inside && FaceValuesInRange(colors, m_coordIndex, face) && FaceValuesInRange(normals, m_coordIndex, face))
      kept.push_back(face);
  }
  if (kept.size() != faces.size()) {
    ++writer->m_nWarningCount;
    CString label = document ? document->GetNodeLabel(this) : m_strDefName;
    CString count;
    count.Format("%d", static_cast<int>(faces.size() - kept.size()));
    writer->m_strMessages += "Warning: " + label + "\r\n" + count +
                             " face(s) name a point, texture point, colour or normal that the face set does not "
                             "have\r\nThose faces will be skipped\r\n\r\n";
  }

  // 7. Fields.
  if (!m_solid) writer->WriteBoolField("solid", false);
  if (!m_ccw) writer->WriteBoolField("ccw", false);
  if (processed && triangles == 2) writer->WriteBoolField("convex", false);
  writer->WriteFloatField("creaseAngle", m_shading == 1 ? 0.0 : m_shading == 0 ? 3.0 : m_creaseAngle);
  std::vector<std::int32_t> list;
  for (const FaceSpan& face : kept) {
    list.insert(list.end(), m_coordIndex + face.begin, m_coordIndex + face.end);
    list.push_back(-1);
  }
  WriteIntList(writer, "coordIndex", list);
  if (texUsable || (texKept && texPaired)) {
    list.clear();
    for (const FaceSpan& face : kept) {
      list.insert(list.end(), m_texCoordIndex + face.begin, m_texCoordIndex + face.end);
      list.push_back(-1);
    }
    WriteIntList(writer, "texCoordIndex", list);
  }
  if (colors.indices) WriteValueIndex(writer, "colorIndex", colors, kept);
  if (normals.indices) WriteValueIndex(writer, "normalIndex", normals, kept);

  if (!writer->WriteFieldNodeBegin("coord", "Coordinate", GetCoordinateDefName(), &m_coordNode)) {
    WritePoints(writer, skin ? writer->m_pSkinPointTransform : nullptr, "point");
    writer->WriteNodeEnd();
  }

  // 8. Texture coordinates.
  if (textured) {
    CAppearance* appearance = shape->GetEffectiveAppearance();
    bool environment = false;
    if (appearance)
      for (POSITION pos = appearance->m_Textures.GetHeadPosition(); pos;) {
        auto* texture = static_cast<CImageTexture*>(appearance->m_Textures.GetNext(pos));
        if (texture && texture->m_nTexGenMode > 0) environment = true;
      }
    if (environment && !writer->m_bX3dNodeSet) {
      CString label = document ? document->GetNodeLabel(shape) : shape->m_strDefName;
      writer->m_strMessages += "Warning:  " + label +
                               " Contains an Environment Map\r\nEnvironment Maps are not supported in the VRML Node "
                               "Set\r\nEnvironment Map will be skipped\r\n\r\n";
      ++writer->m_nWarningCount;
      environment = false;
    }
    const double* points = texUsable ? m_texCoords : nullptr;
    const int pointCount = texUsable ? m_texCoordCount : 0;
    if (!environment) {
      if (!writer->WriteFieldNodeBegin("texCoord", "TextureCoordinate", m_texCoordNode.m_strDefName, &m_texCoordNode)) {
        WriteTexturePoints(writer, points, pointCount);
        writer->WriteNodeEnd();
      }
    } else if (!writer->WriteFieldNodeBegin("texCoord", "MultiTextureCoordinate", "", nullptr)) {
      writer->BeginMFField("texCoord", true);
      CString sharedName = m_texCoordNode.m_strDefName;
      if (sharedName.IsEmpty() && !shape->m_strDefName.IsEmpty()) sharedName = shape->m_strDefName + "_TextureCoord";
      bool sharedWritten = false;
      for (POSITION pos = appearance->m_Textures.GetHeadPosition(); pos;) {
        auto* texture = static_cast<CImageTexture*>(appearance->m_Textures.GetNext(pos));
        const int mode = texture ? texture->m_nTexGenMode : 0;
        if (mode >= 1 && mode <= 11) {
          if (!writer->WriteNodeBegin("TextureCoordinateGenerator", "", nullptr)) {
            writer->WriteStringField("mode", kTexCoordGeneratorModeNames[mode], false);
            writer->WriteNodeEnd();
          }
        } else if (!sharedWritten) {
          sharedWritten = true;
          if (!writer->WriteNodeBegin("TextureCoordinate", sharedName, &m_texCoordNode)) {
            WriteTexturePoints(writer, points, pointCount);
            writer->WriteNodeEnd();
          }
        } else if (!sharedName.IsEmpty()) {
          writer->WriteUse("", "TextureCoordinate", sharedName);
        } else {
          // Without a name to share, each layer gets its own copy.
          writer->WriteNodeBegin("TextureCoordinate", "", nullptr);
          WriteTexturePoints(writer, points, pointCount);
          writer->WriteNodeEnd();
        }
      }
      writer->EndMFField();
      writer->WriteNodeEnd();
    }
  }

  if (texKept && !writer->WriteFieldNodeBegin("texCoord", "TextureCoordinate", m_texCoordNode.m_strDefName, &m_texCoordNode)) {
    WriteTexturePoints(writer, texPaired ? m_texCoords : nullptr, texPaired ? m_texCoordCount : 0);
    writer->WriteNodeEnd();
  }

  if (colors.present && !writer->WriteFieldNodeBegin("color", "Color", m_colorNode.m_strDefName, &m_colorNode)) {
    WriteVectorLines(writer, "color", m_colors, m_colorCount);
    writer->WriteNodeEnd();
  }
  if (normals.present && !writer->WriteFieldNodeBegin("normal", "Normal", m_normalNode.m_strDefName, &m_normalNode)) {
    WriteVectorLines(writer, "vector", m_normals, m_normalCount);
    writer->WriteNodeEnd();
  }
  writer->WriteNodeEnd();
}

void CFaces::WriteLineSet(CSceneWriter* writer, CShape*) {
  if (writer->WriteFieldNodeBegin("geometry", "IndexedLineSet", "", this)) return;
  // Every face as a closed polyline; a last face without its -1 stays open.
  const int count = m_coordIndex ? m_coordIndexCount : 0;
  std::vector<std::int32_t> list;
  list.reserve(static_cast<size_t>(count) + static_cast<size_t>(count) / 3 + 2);
  for (const FaceSpan& face : SplitFaces(m_coordIndex, count)) {
    bool inside = true;
    for (int k = face.begin; k < face.end; ++k)
      if (!InRange(m_coordIndex[k], m_pointCount)) inside = false;
    if (!inside) continue;
    list.insert(list.end(), m_coordIndex + face.begin, m_coordIndex + face.end);
    if (face.end < count) {
      list.push_back(m_coordIndex[face.begin]);
      list.push_back(-1);
    }
  }
  WriteIntList(writer, "coordIndex", list);
  if (!writer->WriteFieldNodeBegin("coord", "Coordinate", m_coordNode.m_strDefName, &m_coordNode)) {
    WritePoints(writer, nullptr, "point");
    writer->WriteNodeEnd();
  }
  writer->WriteNodeEnd();
}
