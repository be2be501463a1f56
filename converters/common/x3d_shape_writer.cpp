// A mesh entry written as an X3D Shape with its IndexedFaceSet,
// IndexedLineSet or PointSet. Points are written with the document's Z-up
// axes turned to Y-up: (x, y, z) becomes (x, z, -y).
#include <charconv>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "converters/common/conv_mesh.h"
#include "converters/common/x3d_document.h"

namespace {

// Index lists: "%d " per index, a line break after every 16th index of a list.
void WriteIndexList(FILE* stream, std::span<const int32_t> indices) {
  char text[16];
  for (size_t k = 0; k < indices.size(); ++k) {
    auto end = std::to_chars(text, text + sizeof text - 2, indices[k]).ptr;
    *end++ = ' ';
    if ((k + 1) % 16 == 0) *end++ = '\n';
    std::fwrite(text, 1, static_cast<size_t>(end - text), stream);
  }
}

// "%lf" of each value, separated by spaces, then ",\n". std::to_chars with a
// precision gives exactly the text of printf's conversion, much faster.
void WriteNumbers(FILE* stream, std::initializer_list<double> values) {
  char text[3 * 340];
  char* end = text;
  bool first = true;
  for (double value : values) {
    if (!first) *end++ = ' ';
    first = false;
    end = std::to_chars(end, text + sizeof text - 2, value, std::chars_format::fixed, 6).ptr;
  }
  *end++ = ',';
  *end++ = '\n';
  std::fwrite(text, 1, static_cast<size_t>(end - text), stream);
}

}  // namespace

void CX3DShapeWriter::Write(FILE* stream, int indent, CX3DWriteContext& context) {
  X3DWriteTabs(stream, indent);
  if (written) {
    std::fprintf(stream, "<Shape USE='%s'/>\n", def.c_str());
    return;
  }
  written = true;
  def = context.ids.Define(m_name + "_" + (appearance ? appearance->name : std::string()));
  std::fprintf(stream, "<Shape DEF='%s'>\n", def.c_str());
  if (appearance) appearance->Write(stream, indent + 1, context);
  // Texture coordinates are written for a textured appearance when the entry has some.
  bool textured = appearance && !appearance->samplerName.empty() && !m_texCoords.empty();
  switch (kind) {
    case kConvFaces: WriteFaces(stream, indent, textured); break;
    case kConvLines: WriteLines(stream, indent); break;
    case kConvPoints: WritePoints(stream); break;
    default: break;
  }
  X3DWriteTabs(stream, indent);
  std::fputs("</Shape>\n", stream);
}

void CX3DShapeWriter::WriteCoordinate(FILE* stream, int indent) {
  X3DWriteTabs(stream, indent);
  std::fputs("<Coordinate containerField='coord' point='\n", stream);
  for (const ConvVec3& p : m_points) {
    X3DWriteTabs(stream, indent + 1);
    WriteNumbers(stream, {p.x, p.z, -p.y});
  }
  X3DWriteTabs(stream, indent);
  std::fputs("'/>\n", stream);
}

void CX3DShapeWriter::WriteFaces(FILE* stream, int indent, bool textured) {
  X3DWriteTabs(stream, indent + 1);
  std::fprintf(stream,
               "<IndexedFaceSet  containerField='geometry' creaseAngle='%f' convex='false' solid='%s' ccw='true'\n",
               static_cast<double>(creaseAngle), appearance && appearance->doubleSided ? "false" : "true");
  auto writeLists = [&](const char* attribute, bool texture) {
    X3DWriteTabs(stream, indent + 2);
    std::fprintf(stream, "%s='\n", attribute);
    size_t count = FaceCount();
    for (size_t face = 0; face < count; ++face) {
      X3DWriteTabs(stream, indent + 3);
      WriteIndexList(stream, texture ? TexFace(face) : Face(face));
      std::fputs(face + 1 == count ? "-1'\n" : "-1\n", stream);
    }
    // Without faces the attribute still has to be closed.
    if (count == 0) std::fputs("'\n", stream);
  };
  writeLists("coordIndex", false);
  if (textured) writeLists("texCoordIndex", true);
  X3DWriteTabs(stream, indent + 2);
  std::fputs(">\n", stream);
  WriteCoordinate(stream, indent + 2);
  if (textured) {
    X3DWriteTabs(stream, indent + 2);
    std::fputs("<TextureCoordinate containerField='texCoord' point='\n", stream);
    for (const ConvVec3& t : m_texCoords) {
      X3DWriteTabs(stream, indent + 3);
      WriteNumbers(stream, {t.x, t.y});
    }
    X3DWriteTabs(stream, indent + 2);
    std::fputs("'/>\n", stream);
  }
  X3DWriteTabs(stream, indent + 1);
  std::fputs("</IndexedFaceSet>\n", stream);
}

void CX3DShapeWriter::WriteLines(FILE* stream, int indent) {
  X3DWriteTabs(stream, indent + 1);
  std::fputs("<IndexedLineSet  containerField='geometry'\n", stream);
  X3DWriteTabs(stream, indent + 2);
  std::fputs("coordIndex='\n", stream);
  for (size_t line = 0; line < FaceCount(); ++line) {
    X3DWriteTabs(stream, indent + 2);
    WriteIndexList(stream, Face(line));
    std::fputs("-1\n", stream);
  }
  X3DWriteTabs(stream, indent + 1);
  std::fputs("'>\n", stream);
  WriteCoordinate(stream, indent + 2);
  X3DWriteTabs(stream, indent + 1);
  std::fputs("</IndexedLineSet>\n", stream);
}

// A PointSet has no index field: its points are written in order.
void CX3DShapeWriter::WritePoints(FILE* stream) {
  std::fputs("\t\t\t<PointSet  containerField='geometry'>\n", stream);
  std::fputs("\t\t\t\t<Coordinate containerField='coord' point='\n", stream);
  for (const ConvVec3& p : m_points) {
    std::fputs("\t\t\t\t\t", stream);
    WriteNumbers(stream, {p.x, p.z, -p.y});
  }
  std::fputs("\t\t\t\t'/>\n", stream);
  std::fputs("\t\t\t</PointSet>\n", stream);
}
