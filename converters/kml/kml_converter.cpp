/*
 * Writes the geometry gathered during a parse as an X3D scene file. The inherited endDocument
 * calls WriteDocument after the last element; outputName and options must be set by then. The mesh
 * entries become Shapes between the scene's header and its navigation info and footer, and one
 * CX3DIds object runs through the whole scene to keep node names apart. A failure is reported
 * through FailFile, whose result endDocument hands back to the parser.
 */
#include "converters/kml/kml_converter.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

// Breaks the line after each sixteenth index: a face of 20 gets 16 on one line and 4 on the next,
// where the caller then adds the -1.
void WriteIndices(FILE* out, std::span<const int32_t> indices) {
  for (size_t k = 0; k < indices.size(); ++k) {
    std::fprintf(out, "%d ", indices[k]);
    if ((k + 1) % 16 == 0) std::fputc('\n', out);
  }
}

// Points are written as (x, z, y): the altitude becomes the height.
void WriteCoordinate(FILE* out, const CX3DShapeWriter& entry) {
  std::fputs("\t\t\t\t<Coordinate containerField='coord' point='\n", out);
  for (const ConvVec3& p : entry.Points()) std::fprintf(out, "\t\t\t\t\t%lf %lf %lf,\n", p.x, p.z, p.y);
  std::fputs("\t\t\t\t'/>\n", out);
}

}  // namespace

CKmlConverter::~CKmlConverter() = default;

HRESULT CKmlConverter::OpenOutput(const std::string& name) {
  // Closes a stream left from an earlier call, which would otherwise leak; after a failed open
  // m_output is null.
  if (m_output) std::fclose(m_output);
  m_output = std::fopen(name.c_str(), "w");
  return m_output ? S_OK : E_FAIL;
}

HRESULT CKmlConverter::WriteDocument() {
  if (m_output) {
    std::fclose(m_output);
    m_output = nullptr;
  }
  // A document that gives no Shape is refused, so that no run reports
  // success without a scene.
  if (!m_meshes || !m_meshes->HasPoints())
    return FailFile(std::string(), "nothing to convert (%s)", NothingToConvertReason().c_str());
  // Opening truncates the file, so it waits until there is something to write; an earlier result
  // survives a document without points.
  if (FAILED(OpenOutput(outputName)))
    return FailFile(outputName, "cannot open the file for writing: %s", std::strerror(errno));
  FILE* out = m_output;

  X3DWriteHeader(out);
  CX3DIds ids;
  if (options.autoBackground) X3DWriteBackground(out, ids);
  // Every Material is named after its style; a style used by several kinds
  // (or a style id given twice) gets a numbered name, so that no DEF repeats.
  for (size_t i = 0; i < m_meshes->Count(); ++i) {
    const CX3DShapeWriter& entry = *m_meshes->Entry(i);
    // Entries are requested when a geometry element opens, before its coordinates are known, so
    // one may have stayed empty.
    if (entry.Points().empty()) continue;
    const CX3DAppearanceWriter* style = entry.appearance;
    // Lines and points share the line colour. The fourth component is already a transparency, not
    // KML's opacity.
    const float* color = entry.kind == kConvFaces ? style->diffuse : style->lineColor;
    const std::string def = ids.Define(style->name, "Style");
    std::fputs("\t\t<Shape>\n", out);
    std::fputs("\t\t\t<Appearance containerField='appearance'>\n", out);
    std::fprintf(out,
                 "\t\t\t\t<Material DEF='%s' containerField='material' diffuseColor='%f %f %f' "
                 "transparency='%f'/>\n",
                 def.c_str(), static_cast<double>(color[0]), static_cast<double>(color[1]),
                 static_cast<double>(color[2]), static_cast<double>(color[3]));
    std::fputs("\t\t\t</Appearance>\n", out);
    const char* end = "\t\t\t</PointSet>\n";
    if (entry.kind == kConvFaces) {
      std::fprintf(out,
                   "\t\t\t<IndexedFaceSet  containerField='geometry' creaseAngle='%f' convex='false' "
                   "solid='true'\n",
                   static_cast<double>(entry.creaseAngle));
      end = "\t\t\t</IndexedFaceSet>\n";
    } else if (entry.kind == kConvLines) {
      std::fputs("\t\t\t<IndexedLineSet  containerField='geometry'\n", out);
      end = "\t\t\t</IndexedLineSet>\n";
    } else {
      std::fputs("\t\t\t<PointSet  containerField='geometry'\n", out);
    }
    // A PointSet has no index field.
    if (entry.kind != kConvPoints) {
      // Each face ends with -1, the X3D end marker: a triangle reads "0 1 2 -1".
      std::fputs("\t\t\t\tcoordIndex='\n", out);
      for (size_t face = 0; face < entry.FaceCount(); ++face) {
        std::fputs("\t\t\t\t\t", out);
        WriteIndices(out, entry.Face(face));
        std::fputs("-1\n", out);
      }
      std::fputs("\t\t\t\t'", out);
    } else {
      std::fputs("\t\t\t\t", out);
    }
    std::fputs(">\n", out);
    WriteCoordinate(out, entry);
    std::fputs(end, out);
    std::fputs("\t\t</Shape>\n", out);
  }
  if (options.autoViewpoints) X3DWriteAutoViewpoints(out, m_bounds, outputName, ids);
  X3DWriteNavigationInfo(out, options, m_bounds, ids);
  X3DWriteFooter(out);

  // The error flag must be read before fclose ends the stream. fclose flushes the last buffer, so
  // it can fail even when the earlier writes succeeded.
  bool writeError = std::ferror(out) != 0;
  int writeErrno = errno;
  if (std::fclose(out) != 0) {
    writeError = true;
    writeErrno = errno;
  }
  // Cleared so that the destructor does not close the stream a second time.
  m_output = nullptr;
  if (writeError) {
    std::remove(outputName.c_str());
    return FailFile(outputName, "cannot write the file: %s", std::strerror(writeErrno));
  }
  return S_OK;
}
