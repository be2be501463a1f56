// The classic readers of the mesh geometries: IndexedFaceSet, the eight
// triangle and quad sets and ElevationGrid, with their property nodes
// (Coordinate, TextureCoordinate and its generator and multi forms, Normal,
// Color, FogCoordinate).
#include <cstring>
#include <string>

#include "studio/document/vrml_doc.h"
#include "studio/import/geometry_readers.h"
#include "studio/import/vrml_parse.h"
#include "studio/scene/appearance.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"

using namespace classic;

namespace {

const char kNoClosingBrace[] = "Could not find \"}\"";

bool ReadMeshCommon(CVrmlParse* reader, CNode__* node) {
  return reader->m_pDocument && reader->m_pDocument->ReadCommonField(reader, node);
}

template <typename T>
void Replace(T*& array, std::int32_t& count, T* values, int newCount) {
  delete[] array;
  array = values;
  count = values ? newCount : 0;
}

// A number list of whole items: the values read and how many items of the
// width they make (surplus values ignored).
double* ReadItems(CVrmlParse* reader, int width, int& items) {
  int values = 0;
  double* list = ReadMFDoubleList(values, reader->m_pCursor);
  UpdateParseProgress(reader);
  items = list ? values / width : 0;
  if (list && items == 0) {
    delete[] list;
    list = nullptr;
  }
  return list;
}

void ReadIndexList(CVrmlParse* reader, std::int32_t*& list, std::int32_t& count) {
  int read = 0;
  int* values = ReadMFIntList(read, reader);
  UpdateParseProgress(reader);
  Replace(list, count, values, read);
}

// The list field of a property node's body ("point", "vector", "color",
// "depth"): with or without '[' for "point" and "depth", only with '[' for
// the others. False when the field is not there.
bool MatchListField(const char* name, CVrmlParse* reader) {
  bool bracketOptional = std::strcmp(name, "point") == 0 || std::strcmp(name, "depth") == 0;
  if (bracketOptional) {
    if (!MatchKeyword(name, reader)) return false;
    reader->ConsumeChar('[');
    return true;
  }
  if (!MatchFieldKeyword(name, "[", reader, nullptr)) return false;
  reader->m_strFieldName = name;
  return true;
}

void ExpectClosingBrace(CVrmlParse* reader) {
  if (!reader->ConsumeChar('}')) Fail(kNoClosingBrace);
}

// A node at the cursor (its name and a '{') of a type that no property
// field of the studio's geometry takes, such as a ColorRGBA, a
// CoordinateDouble or a PROTO instance: the node is stepped over and the
// geometry marked unread, so that the Shape is read again as a generic
// node, which keeps it. False, with nothing read, for anything else (a
// property node the studio knows stays an error in a field not its own).
bool SkipUnplacedPropertyNode(CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  const char* p = cursor;
  while (*p && !IsSeparator(*p) && *p != '{' && *p != '[' && *p != '}' && *p != ']') ++p;
  if (p == cursor) return false;
  const std::string name(static_cast<const char*>(cursor), p);
  for (const char* known : {"Coordinate", "Color", "Normal", "TextureCoordinate", "TextureCoordinateGenerator",
                            "MultiTextureCoordinate", "FogCoordinate", "NULL", "DEF", "USE", "IS"})
    if (name == known) return false;
  while (*p && IsSeparator(*p)) ++p;
  if (*p != '{') return false;
  if (!SkipFieldValue(cursor)) Fail(kNoClosingBrace);
  reader->m_bGeometryUnread = true;
  return true;
}

// The result of a mesh geometry's reader: 0 when a property node had no
// place in it (the mark is taken back for the next geometry).
int TakeGeometryUnread(CVrmlParse* reader, int result) {
  if (!reader->m_bGeometryUnread) return result;
  reader->m_bGeometryUnread = false;
  return 0;
}

// Steps over a field of a property node that neither the reader nor the
// catalogue knows (a field of a later X3D version, such as a texture
// coordinate's "mapping"): its name, then a string or string list, a
// bracketed list, or the numbers and truth values that follow. The skip is
// logged.
void SkipPropertyField(CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  char* start = cursor;
  CString word = ReadName(cursor);
  const char c = *cursor;
  const bool hasValue = c == '"' || c == '[' || c == '{' || c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9') ||
                        KeywordAt(cursor, "TRUE") || KeywordAt(cursor, "FALSE");
  if (cursor == start || !hasValue) {
    // A word without a value is no field: the body should have closed.
    cursor = start;
    Fail(kNoClosingBrace);
  }
  reader->m_strLog += CString("Skipping: ") + word + "\n";
  ++reader->m_nLogCount;
  if (*cursor == '"') {
    ReadMFString(cursor, false, nullptr);
    SkipSeparatorsChecked(cursor, false);
  } else if (*cursor == '[' || *cursor == '{') {
    if (!SkipFieldValue(cursor)) Fail(kNoClosingBrace);
  } else {
    while (*cursor && (*cursor == '-' || *cursor == '+' || *cursor == '.' || (*cursor >= '0' && *cursor <= '9') ||
                       KeywordAt(cursor, "TRUE") || KeywordAt(cursor, "FALSE")))
      NextToken(cursor, false);
  }
}

// The body of a property node after its '{', up to and over its '}': the
// list field wherever it stands (the last one given counts), the common and
// catalogue fields, and unknown fields stepped over. The values of the list
// replace the array.
void ReadPropertyBody(CVrmlParse* reader, const char* listField, int width, CGenericNode* child, double*& array,
                      std::int32_t& count, bool* listRead = nullptr) {
  char*& cursor = reader->m_pCursor;
  while (*cursor && *cursor != '}') {
    if (MatchListField(listField, reader)) {
      if (ReadIsConnection(reader, child, nullptr)) continue;
      int items = 0;
      double* values = ReadItems(reader, width, items);
      Replace(array, count, values, items);
      if (listRead) *listRead = true;
      continue;
    }
    if (ReadCommon(reader, child)) continue;
    SkipPropertyField(reader);
  }
  ExpectClosingBrace(reader);
}

// ReadPropertyBody into a list of the caller's own, freed when the body
// fails.
void ReadLocalPropertyBody(CVrmlParse* reader, const char* listField, int width, CGenericNode* child, double*& array,
                           std::int32_t& count) {
  try {
    ReadPropertyBody(reader, listField, width, child, array, count);
  } catch (...) {
    delete[] array;
    array = nullptr;
    count = 0;
    throw;
  }
}

}  // namespace

// Copies the values of the node that a USE of an embedded property child
// names: that node must be an embedded child of the same type bound to the
// arrays of a mesh geometry (face set, triangle set or elevation grid).
void CopyUsedFaceSetArray(CGenericNode* child, double*& array, int& count, const char* /*fieldName*/, int width) {
  array = nullptr;
  count = 0;
  CNode__* target = child ? child->m_pUseTarget : nullptr;
  if (!target) return;
  CGenericNode* source = target->AsGenericNodeOfType(child->m_strNodeType);
  if (!source || !(source->m_nGenericFlags & 8) || !source->GetBoundArray() || !source->GetBoundCount()) return;
  CNode__* owner = source->GetParent();
  if (!owner || (owner->m_nNodeKind != kNodeFaces && owner->m_nNodeKind != kNodeTriSet &&
                 owner->m_nNodeKind != kNodeElevationGrid))
    return;
  const double* values = *static_cast<double**>(source->GetBoundArray());
  int items = *source->GetBoundCount();
  if (!values || items <= 0) return;
  RepeatItems(width, items, values, count, array, 1);
}

void CFaces::GetFieldArray(const char* fieldName, double*& array, int& count) {
  if (std::strcmp(fieldName, "normal") == 0) {
    array = m_normals;
    count = m_normalCount;
  } else if (std::strcmp(fieldName, "color") == 0) {
    array = m_colors;
    count = m_colorCount;
  } else if (std::strcmp(fieldName, "texCoord") == 0) {
    array = m_texCoords;
    count = m_texCoordCount;
  } else {
    array = m_points;
    count = m_pointCount;
  }
}

namespace {
void ReadFirstTextureCoordinate(CVrmlParse* reader, CGenericNode* child, double*& array, std::int32_t& count);
}  // namespace

// Reads the value of a property field of a triangle set or elevation grid.
void ReadGeometryPropertyNode(CVrmlParse* reader, const char* fieldName, int width, const char* nodeName,
                              const char* listField, CNode__* owner, CGenericNode* child, double*& array,
                              std::int32_t& count) {
  if (ReadIsConnection(reader, owner, nullptr)) return;
  CString defName = ReadOptionalDefName(reader);
  if (!defName.IsEmpty()) {
    child->m_strDefName = defName;
    RegisterDefName(defName, child, reader);
  }
  if (ReadUseReference(reader, child)) {
    double* values = nullptr;
    int items = 0;
    CopyUsedFaceSetArray(child, values, items, fieldName, width);
    Replace(array, count, values, items);
    return;
  }
  if (std::strcmp(fieldName, "texCoord") == 0 && MatchNodeOpening("MultiTextureCoordinate", reader)) {
    ReadFirstTextureCoordinate(reader, child, array, count);
    return;
  }
  if (!MatchNodeOpening(nodeName, reader)) {
    if (SkipUnplacedPropertyNode(reader)) return;
    Fail("Unknown parameter");
  }
  ReadPropertyBody(reader, listField, width, child, array, count);
}

namespace {

// The body of a MultiTextureCoordinate after its '{': the points of its
// first TextureCoordinate are kept (the studio shows one coordinate set);
// the other entries are stepped over. A second set of points would be lost:
// the geometry is marked unread, so that its Shape is kept as read.
void ReadFirstTextureCoordinate(CVrmlParse* reader, CGenericNode* child, double*& array, std::int32_t& count) {
  char*& cursor = reader->m_pCursor;
  bool taken = false;
  auto readEntry = [&]() {
    if (MatchKeyword("USE", reader)) {
      ReadName(cursor);
      SkipSeparatorsChecked(cursor, false);
      return;
    }
    if (MatchKeyword("NULL", reader)) return;
    if (MatchKeyword("DEF", reader)) ReadName(cursor);
    if (MatchNodeOpening("TextureCoordinate", reader)) {
      double* values = nullptr;
      std::int32_t items = 0;
      ReadLocalPropertyBody(reader, "point", 2, child, values, items);
      if (!taken && values) {
        Replace(array, count, values, items);
        taken = true;
      } else {
        if (values) reader->m_bGeometryUnread = true;
        delete[] values;
      }
      return;
    }
    // Another coordinate node (a generator): its name and body.
    char* before = cursor;
    ReadName(cursor);
    SkipSeparatorsChecked(cursor, false);
    if (cursor == before || !SkipFieldValue(cursor)) Fail("Unknown TextureCoordinate Node");
  };
  while (*cursor && *cursor != '}') {
    if (MatchKeyword("texCoord", reader)) {
      if (ReadIsConnection(reader, child, nullptr)) continue;
      if (reader->ConsumeChar('[')) {
        while (*cursor && *cursor != ']') {
          char* before = cursor;
          readEntry();
          if (cursor == before) Fail("Unknown TextureCoordinate Node");
        }
        if (!reader->ConsumeChar(']')) Fail(kNoClosingBrace);
      } else {
        readEntry();
      }
      continue;
    }
    if (ReadCommon(reader, child)) continue;
    SkipPropertyField(reader);
  }
  ExpectClosingBrace(reader);
}

}  // namespace

// ---- IndexedFaceSet ----

namespace {

// The coord, normal and color values of a face set.
void ReadFaceProperty(CFaces* faces, CVrmlParse* reader, const char* fieldName, const char* nodeName,
                      const char* listField, bool nullAllowed, CGenericNode* child, double*& array,
                      std::int32_t& count) {
  char*& cursor = reader->m_pCursor;
  CString defName = ReadOptionalDefName(reader);
  if (!defName.IsEmpty()) {
    child->m_strDefName = defName;
    RegisterDefName(defName, child, reader);
  }
  if (ReadUseReference(reader, child)) {
    double* values = nullptr;
    int items = 0;
    CopyUsedFaceSetArray(child, values, items, fieldName, 3);
    Replace(array, count, values, items);
    return;
  }
  char* nameStart = cursor;
  if (!MatchNodeOpening(nodeName, reader)) {
    if (nullAllowed && MatchKeyword("NULL", reader)) return;
    cursor = nameStart;
    if (SkipUnplacedPropertyNode(reader)) return;
    Fail("Unknown parameter in Indexed Face Set");
  }
  bool listRead = false;
  ReadPropertyBody(reader, listField, 3, child, array, count, &listRead);
  // A skinned figure's face set: the points handed over by the skinning
  // script take the place of the file's, which go to the skin rebuild. Only
  // a hand-over of at least as many points is taken, so no point index
  // reaches past the array.
  if (listRead && std::strcmp(fieldName, "coord") == 0 && reader->m_pSkinPoints && defName == "PointList" &&
      reader->m_nSkinPointCount >= faces->m_pointCount) {
    double* fileLoaded = faces->m_points;
    faces->m_points = reader->m_pSkinPoints;
    reader->m_pSkinPoints = fileLoaded;
    reader->m_nSkinPointCount = faces->m_pointCount;
    reader->m_pSkinFaceSet = faces;
  }
}

}  // namespace

void CFaces::ReadTexCoordValue(CVrmlParse* reader, double*& points, int& count, int& generatorMode) {
  points = nullptr;
  count = 0;
  CString defName = ReadOptionalDefName(reader);
  if (!defName.IsEmpty()) {
    m_texCoordNode.m_strDefName = defName;
    RegisterDefName(defName, &m_texCoordNode, reader);
  }
  if (ReadUseReference(reader, &m_texCoordNode)) {
    CopyUsedFaceSetArray(&m_texCoordNode, points, count, "texCoord", 2);
    return;
  }
  if (MatchNodeOpening("TextureCoordinate", reader)) {
    std::int32_t items = 0;
    ReadLocalPropertyBody(reader, "point", 2, &m_texCoordNode, points, items);
    count = points ? items : 0;
    return;
  }
  if (MatchNodeOpening("TextureCoordinateGenerator", reader)) {
    if (MatchKeyword("mode", reader) && !ReadIsConnection(reader, &m_texCoordNode, nullptr)) {
      CString mode = ReadQuotedString(reader->m_pCursor);
      SkipSeparatorsChecked(reader->m_pCursor, false);
      generatorMode = TexGenModeFromName(mode);
    }
    ExpectClosingBrace(reader);
    return;
  }
  // Multi-texture coordinates do not nest: an inner one is refused like
  // any other unknown value, which also bounds the reader's recursion.
  static int multiDepth = 0;
  if (multiDepth == 0 && MatchNodeOpening("MultiTextureCoordinate", reader)) {
    if (!MatchKeyword("texCoord", reader) && !MatchKeyword("coord", reader)) Fail("Unknown TextureCoordinate Node");
    struct Depth {
      Depth() { ++multiDepth; }
      ~Depth() { --multiDepth; }
    } depth;
    char*& cursor = reader->m_pCursor;
    bool bracketed = reader->ConsumeChar('[') != 0;
    int entry = 0;
    try {
      do {
        if (bracketed && reader->ConsumeChar(']')) break;
        double* entryPoints = nullptr;
        int entryCount = 0, entryMode = 0;
        const bool used = std::strncmp(cursor, "USE", 3) == 0 && IsSeparator(cursor[3]);
        CNode__* const useBefore = m_texCoordNode.m_pUseTarget;
        const bool taken = points != nullptr;
        ReadTexCoordValue(reader, entryPoints, entryCount, entryMode);
        // A USE after the set was taken (the studio's layers share one set)
        // leaves the record as it was, not a USE of itself.
        if (used && taken) m_texCoordNode.m_pUseTarget = useBefore;
        if (entryPoints && entryCount > 0 && !points) {
          points = entryPoints;
          count = entryCount;
        } else {
          // The studio keeps one coordinate set: a second set of points of
          // its own would be lost, so the face set is marked unread and its
          // Shape kept as read. A USE of a set repeats it.
          if (entryPoints && entryCount > 0 && !used) reader->m_bGeometryUnread = true;
          delete[] entryPoints;
        }
        if (entryMode != 0 && m_texGenMode <= 0) {
          m_texGenMode = entryMode;
          m_texGenUnit = entry;
        }
        ++entry;
      } while (bracketed && *cursor);
      ExpectClosingBrace(reader);
    } catch (...) {
      delete[] points;
      points = nullptr;
      count = 0;
      throw;
    }
    return;
  }
  if (MatchKeyword("NULL", reader)) return;
  if (SkipUnplacedPropertyNode(reader)) return;
  Fail("Unknown TextureCoordinate Node");
}

void CFaces::ReadTexCoordIndex(CVrmlParse* reader) { ReadIndexList(reader, m_texCoordIndex, m_texCoordIndexCount); }

int CFaces::ReadVrml(CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  reader->m_bGeometryUnread = false;
  while (*cursor) {
    if (*cursor == '}') {
      ++cursor;
      SkipSeparatorsChecked(cursor, false);
      break;
    }
    struct Flag {
      const char* name;
      std::int32_t* target;
    };
    const Flag flags[] = {{"ccw", &m_ccw}, {"colorPerVertex", &m_colorPerVertex},
                          {"normalPerVertex", &m_normalPerVertex}, {"solid", &m_solid}};
    bool taken = false;
    for (const Flag& flag : flags) {
      if (!MatchKeyword(flag.name, reader)) continue;
      if (!ReadIsConnection(reader, this, nullptr)) *flag.target = ReadBool(reader);
      taken = true;
      break;
    }
    if (taken) continue;
    if (MatchKeyword("convex", reader) || MatchKeyword("defaultFlatShaded", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) NextToken(cursor, false);
    } else if (MatchKeyword("creaseAngle", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) m_creaseAngle = ReadNumber(reader);
    } else if (MatchKeyword("coord", reader)) {
      if (!ReadIsConnection(reader, this, nullptr))
        ReadFaceProperty(this, reader, "coord", "Coordinate", "point", false, &m_coordNode, m_points, m_pointCount);
    } else if (MatchFieldKeyword("coordIndex", "[", reader, nullptr)) {
      reader->m_strFieldName = "coordIndex";
      if (!ReadIsConnection(reader, this, nullptr)) ReadIndexList(reader, m_coordIndex, m_coordIndexCount);
    } else if (MatchKeyword("texCoord", reader)) {
      if (ReadIsConnection(reader, this, nullptr)) continue;
      double* points = nullptr;
      int count = 0, mode = 0;
      ReadTexCoordValue(reader, points, count, mode);
      Replace(m_texCoords, m_texCoordCount, points, count);
      if (mode != 0) {
        m_texGenUnit = 0;
        m_texGenMode = mode;
      }
    } else if (MatchFieldKeyword("texCoordIndex", "[", reader, nullptr)) {
      reader->m_strFieldName = "texCoordIndex";
      if (!ReadIsConnection(reader, this, nullptr)) ReadTexCoordIndex(reader);
    } else if (MatchKeyword("normal", reader)) {
      if (!ReadIsConnection(reader, this, nullptr))
        ReadFaceProperty(this, reader, "normal", "Normal", "vector", true, &m_normalNode, m_normals, m_normalCount);
    } else if (MatchFieldKeyword("normalIndex", "[", reader, nullptr)) {
      reader->m_strFieldName = "normalIndex";
      if (!ReadIsConnection(reader, this, nullptr)) ReadIndexList(reader, m_normalIndex, m_normalIndexCount);
    } else if (MatchKeyword("color", reader)) {
      if (!ReadIsConnection(reader, this, nullptr))
        ReadFaceProperty(this, reader, "color", "Color", "color", true, &m_colorNode, m_colors, m_colorCount);
    } else if (MatchFieldKeyword("colorIndex", "[", reader, nullptr)) {
      reader->m_strFieldName = "colorIndex";
      if (!ReadIsConnection(reader, this, nullptr)) ReadIndexList(reader, m_colorIndex, m_colorIndexCount);
    } else if (MatchKeyword("texCoordIndex", reader) || MatchKeyword("colorIndex", reader) ||
               MatchKeyword("normalIndex", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) NextToken(cursor, false);
    } else if (!ReadMeshCommon(reader, this)) {
      Fail("Invalid IndexedFaceSet parameter");
    }
  }
  m_shading = 2;
  if (reader->m_bGeometryUnread) return TakeGeometryUnread(reader, 0);
  return ValidateAndTriangulate();
}

// ---- triangle and quad sets ----

int CTriSet::ReadVrml(CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  reader->m_bGeometryUnread = false;
  while (*cursor) {
    if (*cursor == '}') {
      ++cursor;
      SkipSeparatorsChecked(cursor, false);
      return TakeGeometryUnread(reader, 1);
    }
    struct Flag {
      const char* name;
      std::int32_t* target;
    };
    const Flag flags[] = {{"ccw", &m_ccw}, {"solid", &m_solid}, {"colorPerVertex", &m_colorPerVertex},
                          {"normalPerVertex", &m_normalPerVertex}};
    bool taken = false;
    for (const Flag& flag : flags) {
      if (!MatchKeyword(flag.name, reader)) continue;
      if (!ReadIsConnection(reader, this, nullptr)) *flag.target = ReadBool(reader);
      taken = true;
      break;
    }
    if (taken) continue;
    const char* listNames[] = {"index", "fanCount", "stripCount"};
    for (const char* name : listNames) {
      if (!MatchFieldKeyword(name, "[", reader, nullptr)) continue;
      reader->m_strFieldName = name;
      if (!ReadIsConnection(reader, this, nullptr)) ReadIndexList(reader, m_counts, m_countCount);
      taken = true;
      break;
    }
    if (taken) continue;
    if (MatchKeyword("coord", reader)) {
      ReadGeometryPropertyNode(reader, "coord", 3, "Coordinate", "point", this, &m_coordNode, m_points, m_pointCount);
    } else if (MatchKeyword("texCoord", reader)) {
      ReadGeometryPropertyNode(reader, "texCoord", 2, "TextureCoordinate", "point", this, &m_texCoordNode, m_texCoords,
                               m_texCoordCount);
    } else if (MatchKeyword("normal", reader)) {
      ReadGeometryPropertyNode(reader, "normal", 3, "Normal", "vector", this, &m_normalNode, m_normals, m_normalCount);
    } else if (MatchKeyword("color", reader)) {
      ReadGeometryPropertyNode(reader, "color", 3, "Color", "color", this, &m_colorNode, m_colors, m_colorCount);
    } else if (MatchKeyword("fogCoord", reader)) {
      ReadGeometryPropertyNode(reader, "fogCoord", 1, "FogCoordinate", "depth", this, &m_fogCoordNode, m_fogDepths,
                               m_fogDepthCount);
    } else if (!ReadMeshCommon(reader, this)) {
      Fail("Invalid IndexedFaceSet parameter");
    }
  }
  return TakeGeometryUnread(reader, 1);
}

// ---- ElevationGrid ----

int CElevationGrid::ReadVrml(CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  m_creaseAngle = 0;
  reader->m_bGeometryUnread = false;
  while (*cursor) {
    if (*cursor == '}') {
      ++cursor;
      SkipSeparatorsChecked(cursor, false);
      return TakeGeometryUnread(reader, 1);
    }
    struct Flag {
      const char* name;
      std::int32_t* target;
    };
    const Flag flags[] = {{"ccw", &m_ccw}, {"solid", &m_solid}, {"colorPerVertex", &m_colorPerVertex},
                          {"normalPerVertex", &m_normalPerVertex}};
    bool taken = false;
    for (const Flag& flag : flags) {
      if (!MatchKeyword(flag.name, reader)) continue;
      if (!ReadIsConnection(reader, this, nullptr)) *flag.target = ReadBool(reader);
      taken = true;
      break;
    }
    if (taken) continue;
    if (MatchKeyword("creaseAngle", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) m_creaseAngle = ReadNumber(reader);
    } else if (MatchKeyword("xDimension", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) m_xDimension = ReadInteger(reader);
    } else if (MatchKeyword("zDimension", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) m_zDimension = ReadInteger(reader);
    } else if (MatchKeyword("xSpacing", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) m_xSpacing = ReadNumber(reader);
    } else if (MatchKeyword("zSpacing", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) m_zSpacing = ReadNumber(reader);
    } else if (MatchFieldKeyword("height", "[", reader, nullptr)) {
      reader->m_strFieldName = "height";
      if (ReadIsConnection(reader, this, nullptr)) continue;
      int items = 0;
      double* values = ReadItems(reader, 1, items);
      Replace(m_heights, m_heightCount, values, items);
    } else if (MatchKeyword("texCoord", reader)) {
      ReadGeometryPropertyNode(reader, "texCoord", 2, "TextureCoordinate", "point", this, &m_texCoordNode, m_texCoords,
                               m_texCoordCount);
    } else if (MatchKeyword("normal", reader)) {
      ReadGeometryPropertyNode(reader, "normal", 3, "Normal", "vector", this, &m_normalNode, m_normals, m_normalCount);
    } else if (MatchKeyword("color", reader)) {
      ReadGeometryPropertyNode(reader, "color", 3, "Color", "color", this, &m_colorNode, m_colors, m_colorCount);
    } else if (MatchKeyword("fogCoord", reader)) {
      ReadGeometryPropertyNode(reader, "fogCoord", 1, "FogCoordinate", "depth", this, &m_fogCoordNode, m_fogDepths,
                               m_fogDepthCount);
    } else if (!ReadMeshCommon(reader, this)) {
      Fail("Invalid ElevationGrid parameter");
    }
  }
  return TakeGeometryUnread(reader, 1);
}
