// The geometry writers that keep their own node on export: Box, Sphere,
// Cone, Cylinder, Text with its font style, ElevationGrid and the triangle
// and quad sets; the one decision that makes any geometry a face set; and
// the index-line buffer of the index lists.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "studio/document/vrml_doc.h"
#include "studio/export/scene_writer.h"
#include "studio/scene/geometry.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"

namespace {

// Gives the Shape that directly holds the geometry. The kind test is what makes the static_cast
// valid, and a null geometry, one without a parent or one under another kind of node gives null,
// which callers must check.
CShape* GeometryShape(CNode__* geometry) {
  CNode__* parent = geometry ? geometry->GetParent() : nullptr;
  return parent && parent->m_nNodeKind == kNodeShape ? static_cast<CShape*>(parent) : nullptr;
}

// The face-set form of a geometry that must be one; false when the geometry
// gives no mesh (it is then written as its own node, so nothing is lost).
bool WroteFaceSetInstead(CSceneWriter* writer, CGeo* geometry, bool ccw, bool solid) {
  // The face set is attempted only when the export demands one. True means the geometry has
  // already been written in full, so the caller must return at once or the field would be written
  // twice.
  return writer->MustExportAsFaceSet(geometry) && geometry->WriteAsFaceSet(writer, ccw, solid);
}

// A value node (Coordinate, TextureCoordinate, Color, Normal, FogCoordinate)
// of an embedded record: written when there are values or the record is a
// USE.
void WriteValueNode(CSceneWriter* writer, const char* field, const char* type, CGenericNode& record,
                    const char* valueField, const double* values, int count, int perLine) {
  // A named node without values stays: a ROUTE or script may fill it.
  if ((!values || count <= 0) && !record.m_pUseTarget && record.m_strDefName.IsEmpty()) return;
  // A true result means the head already completed the node, as for a USE: no fields may follow
  // and WriteNodeEnd must not be called. The writers below rely on the same contract.
  if (writer->WriteFieldNodeBegin(field, type, record.m_strDefName, &record)) return;
  writer->BeginMFField(valueField, false);
  // count is the number of doubles, not of points or colours, so callers multiply by the tuple
  // size first. A named node whose values pointer is null gets a count of zero and therefore an
  // empty field.
  writer->WriteFloatValues(values ? count : 0, values, perLine, 0);
  writer->EndMFField();
  writer->WriteNodeEnd();
}

// The fog depths have no node in the X3D 3.0 document type: the XML
// encoding leaves them out and says so.
void WriteFogNode(CSceneWriter* writer, CNode__* geometry, CGenericNode& record, const double* depths, int count) {
  // Tested before the encoding, so that a geometry with neither depths nor a USE raises no warning
  // in the XML form.
  if ((!depths || count <= 0) && !record.m_pUseTarget) return;
  if (writer->m_bXml) {
    ++writer->m_nWarningCount;
    CString label = writer->m_pDocument ? writer->m_pDocument->GetNodeLabel(geometry) : geometry->m_strDefName;
    writer->m_strMessages += "Warning: " + label +
                             " has fog depths\r\nFogCoordinate is not part of the X3D 3.0 XML encoding\r\nThe fog "
                             "depths will be skipped\r\n\r\n";
    return;
  }
  WriteValueNode(writer, "fogCoord", "FogCoordinate", record, "depth", depths, count, 6);
}

const char* StyleName(int code) {
  switch (code) {
    case 1: return "BOLD";
    case 2: return "ITALIC";
    case 3: return "BOLDITALIC";
    default: return "PLAIN";
  }
}

// Serves both the major and the minor justification. A code outside the three cases falls back to
// BEGIN, so the result is a valid keyword for any input.
const char* JustifyName(int code) {
  switch (code) {
    case kJustifyMiddle: return "MIDDLE";
    case kJustifyEnd: return "END";
    case kJustifyFirst: return "FIRST";
    default: return "BEGIN";
  }
}

}  // namespace

// ---------------------------------------------------------------- writer services

void CSceneWriter::BeginIndexLine(int offset) {
  // The offset stays in force for every index until the next call. Starting a list discards
  // whatever text is still buffered, so an unfinished line has to be flushed before this.
  m_nListLineOffset = offset;
  m_ListLine[0] = '\0';
  m_nListLineCount = 0;
}

// Collects indices into one text line and writes it out when it is full. A list that does not end
// with a negative marker or on a sixth entry leaves text behind, which needs a closing
// FlushIndexLine.
void CSceneWriter::AddIndex(int index) {
  // Negative values are end markers and must not be shifted: with an offset of 100, index 5
  // becomes 105 but -1 stays -1. The sum is made in long long so that a large index plus offset
  // cannot overflow an int.
  const long long value = index < 0 ? index : static_cast<long long>(index) + m_nListLineOffset;
  char text[24];
  std::snprintf(text, sizeof text, "%lld ", value);
  const size_t used = std::strlen(m_ListLine);
  // The comparison includes equality because the terminating zero needs a place too. Flushing
  // first keeps the number whole on the next line; the strncat below would otherwise cut it short.
  if (used + std::strlen(text) >= sizeof m_ListLine) FlushIndexLine();
  std::strncat(m_ListLine, text, sizeof m_ListLine - std::strlen(m_ListLine) - 1);
  ++m_nListLineCount;
  // A seven-sided face 0 to 6 gives a first line with 0 to 5, then a second with 6 and -1. The
  // marker always closes its line, so each face starts on a fresh one.
  if (m_nListLineCount >= 6 || index < 0) FlushIndexLine();
}

// Drops the trailing blank, writes the line and resets text and count together. With nothing
// buffered it writes nothing, so an extra call after a closing marker adds no blank line.
void CSceneWriter::FlushIndexLine() {
  size_t length = std::strlen(m_ListLine);
  while (length > 0 && m_ListLine[length - 1] == ' ') m_ListLine[--length] = '\0';
  if (m_nListLineCount >= 1 && length > 0) WriteLine(m_ListLine);
  m_ListLine[0] = '\0';
  m_nListLineCount = 0;
}

// The wireframe flag and the document option force a face set in any encoding. Generated texture
// coordinates do so only with the X3D node set or the extensions switched on, and only for a
// geometry held by a Shape.
bool CSceneWriter::MustExportAsFaceSet(CNode__* geometry) {
  CShape* shape = GeometryShape(geometry);
  if (shape && (shape->m_nFlags & kNodeFlagWireframe)) return true;
  if (m_pDocument && m_pDocument->m_Export.m_bAllAsFaceSets == 1) return true;
  if ((!m_bX3dNodeSet && m_nExportExtensions != 1) || !shape) return false;
  // Only a face set carries a TextureCoordinateGenerator.
  return shape->HasGeneratedTexCoords();
}

// The geometry's own name wins. Otherwise one is derived from the Shape, so a Shape called Wheel
// gives Wheel_Geo; when both are unnamed the result is empty.
CString CShape::GetGeometryDefName() {
  if (m_pGeometry && !m_pGeometry->m_strDefName.IsEmpty()) return m_pGeometry->m_strDefName;
  if (!m_strDefName.IsEmpty()) return m_strDefName + "_Geo";
  return CString();
}

// ---------------------------------------------------------------- primitives

int CBox::Write(CSceneWriter* writer) {
  // A USE skips the conversion, since it has to stay a reference and not become a second mesh.
  // Primitives have no winding of their own, so counter-clockwise is passed as true.
  if (!m_pUseTarget && WroteFaceSetInstead(writer, this, true, m_solid != 0)) return 0;
  if (writer->WriteFieldNodeBegin("geometry", "Box", m_strDefName, this)) return 0;
  CString text;
  writer->FormatVec3(text, m_size, 0);
  writer->WriteValueField("size", text);
  // VRML97 has no solid field on the primitives, so it is written only for the X3D node set, and
  // only when it differs from the default TRUE.
  if (writer->m_bX3dNodeSet && !m_solid) writer->WriteBoolField("solid", false);
  writer->WriteNodeEnd();
  return 0;
}

int CSphere::Write(CSceneWriter* writer) {
  if (!m_pUseTarget && WroteFaceSetInstead(writer, this, true, m_solid != 0)) return 0;
  if (writer->WriteFieldNodeBegin("geometry", "Sphere", m_strDefName, this)) return 0;
  writer->WriteFloatField("radius", m_radius);
  if (writer->m_bX3dNodeSet && !m_solid) writer->WriteBoolField("solid", false);
  writer->WriteNodeEnd();
  return 0;
}

int CCone::Write(CSceneWriter* writer) {
  if (!m_pUseTarget && WroteFaceSetInstead(writer, this, true, m_solid != 0)) return 0;
  if (writer->WriteFieldNodeBegin("geometry", "Cone", m_strDefName, this)) return 0;
  writer->WriteFloatField("height", m_height);
  writer->WriteFloatField("bottomRadius", m_radius);
  // The part fields default to TRUE, so only a cleared bit is written. A cone with just its side
  // bit set gets bottom FALSE and no side field.
  if (!(m_parts & kGeoPartSide)) writer->WriteBoolField("side", false);
  if (!(m_parts & kGeoPartBottom)) writer->WriteBoolField("bottom", false);
  if (writer->m_bX3dNodeSet && !m_solid) writer->WriteBoolField("solid", false);
  writer->WriteNodeEnd();
  return 0;
}

int CCylinder::Write(CSceneWriter* writer) {
  if (!m_pUseTarget && WroteFaceSetInstead(writer, this, true, m_solid != 0)) return 0;
  if (writer->WriteFieldNodeBegin("geometry", "Cylinder", m_strDefName, this)) return 0;
  writer->WriteFloatField("height", m_height);
  writer->WriteFloatField("radius", m_radius);
  if (!(m_parts & kGeoPartTop)) writer->WriteBoolField("top", false);
  if (!(m_parts & kGeoPartSide)) writer->WriteBoolField("side", false);
  if (!(m_parts & kGeoPartBottom)) writer->WriteBoolField("bottom", false);
  if (writer->m_bX3dNodeSet && !m_solid) writer->WriteBoolField("solid", false);
  writer->WriteNodeEnd();
  return 0;
}

// ---------------------------------------------------------------- Text

const char* CText::GetFontStyleType() const {
  // The screen style takes precedence when both flags are set. CText::Write keeps the same order
  // when it picks pointSize and leaves out the extrusion fields.
  if (m_screenFontStyle) return "ScreenFontStyle";
  if (m_extrudedFontStyle) return "ExtrudedFontStyle";
  return "FontStyle";
}

int CText::Write(CSceneWriter* writer) {
  // Text with a screen font style is never turned into a mesh, even when the document asks for
  // face sets everywhere.
  if (!m_pUseTarget && !m_screenFontStyle && WroteFaceSetInstead(writer, this, true, m_solid != 0)) return 0;
  if (writer->WriteFieldNodeBegin("geometry", "Text", m_strDefName, this)) return 0;
  // The avatar's text is the chat line of its PROTO; an XML start tag
  // cannot hold the IS line, so the XML form keeps the strings.
  if ((writer->m_nExportFlags & 8) && !writer->m_bXml)
    writer->WriteLine("string IS chatText");
  else
    writer->WriteStringListField("string", m_strings, true);
  // Text defaults to solid FALSE, the opposite of the primitives, so here it is the true value
  // that gets written.
  if (writer->m_bX3dNodeSet && m_solid) writer->WriteBoolField("solid", true);
  if (m_lengths && m_lengthCount > 0) {
    writer->BeginMFField("length", false);
    writer->WriteFloatValues(m_lengthCount, m_lengths, 1, 0);
    writer->EndMFField();
  }
  writer->WriteFloatField("maxExtent", m_maxExtent);

  // The screen and extruded font styles are studio extensions that the
  // X3D 3.0 document type does not know: the XML encoding writes their
  // FontStyle part.
  const bool extension = !writer->m_bXml && (m_screenFontStyle || m_extrudedFontStyle);
  const char* type = writer->m_bXml ? "FontStyle" : GetFontStyleType();
  // A USE of the font style skips this whole block including its own node end, while the
  // WriteNodeEnd after it still closes the Text.
  if (!writer->WriteFieldNodeBegin("fontStyle", type, m_fontStyleNode.m_strDefName, &m_fontStyleNode)) {
    if (!m_family.IsEmpty()) {
      CStringList family;
      family.AddTail(m_family);
      writer->WriteStringListField("family", family);
    }
    if (!m_language.IsEmpty()) writer->WriteStringFieldText("language", m_language, false);
    writer->WriteStringField("style", StyleName(m_style), false);
    CStringList justify;
    justify.AddTail(JustifyName(m_justifyMajor));
    // The order matters: the first string is the major direction and the second the minor, and
    // both are written even when they are the defaults.
    justify.AddTail(JustifyName(m_justifyMinor));
    writer->WriteStringListField("justify", justify);
    // In the XML form extension is false, so a screen style is written there as a plain FontStyle
    // with size taken from m_size, and m_pointSize is not used.
    if (extension && m_screenFontStyle)
      writer->WriteFloatField("pointSize", m_pointSize);
    else
      writer->WriteFloatField("size", m_size);
    if (extension && m_extrudedFontStyle && !m_screenFontStyle) {
      writer->WriteFloatField("depth", m_depth);
      if (!m_front) writer->WriteBoolField("front", false);
      if (!m_side) writer->WriteBoolField("side", false);
      if (!m_back) writer->WriteBoolField("back", false);
    }
    writer->WriteFloatField("spacing", m_spacing);
    if (!m_horizontal) writer->WriteBoolField("horizontal", false);
    if (!m_leftToRight) writer->WriteBoolField("leftToRight", false);
    if (!m_topToBottom) writer->WriteBoolField("topToBottom", false);
    writer->WriteNodeEnd();
  }
  writer->WriteNodeEnd();
  return 0;
}

// ---------------------------------------------------------------- ElevationGrid

int CElevationGrid::Write(CSceneWriter* writer) {
  // Unlike the primitives, the grid stores its winding, which must reach the face set or its faces
  // would turn round.
  if (!m_pUseTarget && WroteFaceSetInstead(writer, this, m_ccw != 0, m_solid != 0)) return 0;
  CString type;
  GetTypeName(type, 1);
  if (writer->WriteFieldNodeBegin("geometry", type, m_strDefName, this)) return 0;
  if (!m_solid) writer->WriteBoolField("solid", false);
  if (!m_ccw) writer->WriteBoolField("ccw", false);
  if (!m_colorPerVertex) writer->WriteBoolField("colorPerVertex", false);
  if (!m_normalPerVertex) writer->WriteBoolField("normalPerVertex", false);
  writer->WriteIntField("xDimension", m_xDimension);
  writer->WriteIntField("zDimension", m_zDimension);
  writer->WriteFloatField("xSpacing", m_xSpacing);
  writer->WriteFloatField("zSpacing", m_zSpacing);
  writer->WriteFloatField("creaseAngle", m_creaseAngle);
  // Negative dimensions count as zero, and the product is made in long long: 50000 by 50000 is 2.5
  // billion, more than an int holds.
  long long cells = static_cast<long long>(m_xDimension > 0 ? m_xDimension : 0) * (m_zDimension > 0 ? m_zDimension : 0);
  // Takes the smaller of grid size and stored heights so that the array is not read past its end:
  // a 4 by 3 grid with 10 heights writes 10. The result fits an int because it cannot exceed
  // m_heightCount.
  int heights = m_heights ? static_cast<int>(cells < m_heightCount ? cells : m_heightCount) : 0;
  writer->BeginMFField("height", false);
  writer->WriteFloatValues(heights, m_heights, 6, 0);
  writer->EndMFField();
  // The counts are in tuples and are scaled to doubles here, two for a texture coordinate and
  // three for a colour or normal.
  WriteValueNode(writer, "texCoord", "TextureCoordinate", m_texCoordNode, "point", m_texCoords, 2 * m_texCoordCount, 6);
  WriteValueNode(writer, "color", "Color", m_colorNode, "color", m_colors, 3 * m_colorCount, 3);
  WriteValueNode(writer, "normal", "Normal", m_normalNode, "vector", m_normals, 3 * m_normalCount, 3);
  WriteFogNode(writer, this, m_fogCoordNode, m_fogDepths, m_fogDepthCount);
  writer->WriteNodeEnd();
  return 0;
}

// ---------------------------------------------------------------- triangle and quad sets

int CTriSet::Write(CSceneWriter* writer) {
  // Both conversions are skipped for a USE. If a mesh cannot be made, control falls through and
  // the set is written as its own node.
  if (!m_pUseTarget) {
    if (WroteFaceSetInstead(writer, this, m_ccw != 0, m_solid != 0)) return 0;
    // The quad sets came after X3D 3.0: its XML document type has no node
    // for them, so they leave as face sets there.
    if (writer->m_bXml && m_setKind == kTriSetQuads && WriteAsFaceSet(writer, m_ccw != 0, m_solid != 0)) return 0;
  }
  CString type;
  GetTypeName(type, 1);
  if (writer->WriteFieldNodeBegin("geometry", type, m_strDefName, this)) return 0;
  if (!m_solid) writer->WriteBoolField("solid", false);
  if (!m_ccw) writer->WriteBoolField("ccw", false);
  if (!m_colorPerVertex) writer->WriteBoolField("colorPerVertex", false);
  if (!m_normalPerVertex) writer->WriteBoolField("normalPerVertex", false);
  if (m_counts && m_countCount > 0) {
    // m_counts holds vertex indices for an indexed set and run lengths for fans and strips, so the
    // indexed test must come first. Other sets without indices have no such field, and the null
    // name leaves the array unwritten.
    const char* field = m_indexed                    ? "index"
                        : m_setKind == kTriSetFans   ? "fanCount"
                        : m_setKind == kTriSetStrips ? "stripCount"
                                                     : nullptr;
    if (field) {
      writer->BeginMFField(field, false);
      writer->WriteIntValues(m_countCount, m_counts, 4);
      writer->EndMFField();
    }
  }
  WriteValueNode(writer, "coord", "Coordinate", m_coordNode, "point", m_points, 3 * m_pointCount, 3);
  WriteValueNode(writer, "texCoord", "TextureCoordinate", m_texCoordNode, "point", m_texCoords, 2 * m_texCoordCount, 6);
  WriteValueNode(writer, "color", "Color", m_colorNode, "color", m_colors, 3 * m_colorCount, 3);
  WriteValueNode(writer, "normal", "Normal", m_normalNode, "vector", m_normals, 3 * m_normalCount, 3);
  WriteFogNode(writer, this, m_fogCoordNode, m_fogDepths, m_fogDepthCount);
  writer->WriteNodeEnd();
  return 0;
}
