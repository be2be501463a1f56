/*
 * Writes the scene graph as nested X3D elements, driven by the transforms: each one prints its
 * tag, then the shapes, cameras and library nodes that it finds by name through the context, then
 * its own children. A writer's first Write takes a DEF name from the context and sets its written
 * flag; later ones print a USE of that name. No Write clears the flag, so a writer serves one
 * document. The context also carries the nesting depth, the first failure and the warnings back to
 * the caller.
 */
#include "converters/common/x3d_node_writers.h"

#include <cmath>
#include <cstdio>

#include "converters/common/conv_mesh.h"
#include "converters/common/x3d_document.h"

namespace {

std::string Format(const char* format, double a, double b, double c) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

}  // namespace

void CX3DNodeWriter::GetText(std::string& text) { text.clear(); }

void CX3DNodeWriter::Write(FILE* stream, int indent, CX3DWriteContext&) {
  X3DWriteTabs(stream, indent);
  std::string text;
  GetText(text);
  std::fputs(text.c_str(), stream);
}

void CX3DViewpointWriter::Write(FILE* stream, int indent, CX3DWriteContext& context) {
  X3DWriteTabs(stream, indent);
  if (written) {
    std::fprintf(stream, "<Viewpoint containerField='children' USE='%s'/>\n", def.c_str());
    return;
  }
  written = true;
  def = context.ids.Define(name, "Viewpoint");
  // The camera's angles and clipping distances are not written.
  std::fprintf(stream, "<Viewpoint containerField='children' DEF='%s' description='%s'/>\n", def.c_str(),
               X3DEscape(name).c_str());
}

// Asking for the text counts as writing it: the next call gives the USE form, so call this once
// for each place in the document.
void CX3DImageTextureWriter::GetText(std::string& text) {
  // Without a name from the document's names (written on its own) the id
  // is made a name.
  if (def.empty()) def = X3DNameFrom("IT_" + id);
  if (written) {
    text = "<ImageTexture  containerField='texture' USE='" + def + "' />\n";
    return;
  }
  written = true;
  text = "<ImageTexture containerField='texture' DEF='" + def + "' url='" + X3DEscape(fileName) + "'/>\n";
}

void CX3DImageTextureWriter::Write(FILE* stream, int indent, CX3DWriteContext& context) {
  // Only before the first write: another Define would return a new name, such as "IT_a_2", and the
  // USE would refer to a DEF that was not written.
  if (!written) def = context.ids.Define("IT_" + id);
  CX3DNodeWriter::Write(stream, indent, context);
}

void CX3DAppearanceWriter::Write(FILE* stream, int indent, CX3DWriteContext& context) {
  X3DWriteTabs(stream, indent);
  if (written) {
    std::fprintf(stream, "<Appearance containerField='appearance' USE='%s'/>\n", def.c_str());
    return;
  }
  written = true;
  def = context.ids.Define(name, "Appearance");
  std::fprintf(stream, "<Appearance containerField='appearance' DEF='%s'>\n", def.c_str());
  // A textured appearance gets a Material only if the context asks for it; an untextured one gets
  // it regardless.
  if (context.MaterialsWithTextures() || samplerName.empty()) WriteMaterial(stream, indent + 1, context.ids);
  if (!samplerName.empty()) {
    if (CX3DImageTextureWriter* texture = context.FindTexture(samplerName))
      texture->Write(stream, indent + 1, context);
  }
  X3DWriteTabs(stream, indent);
  std::fputs("</Appearance>\n", stream);
}

void CX3DAppearanceWriter::WriteMaterial(FILE* stream, int indent, CX3DIds& ids) {
  X3DWriteTabs(stream, indent);
  if (materialWritten) {
    std::fprintf(stream, "<Material containerField='material' USE='%s'/>\n", materialDef.c_str());
    return;
  }
  materialWritten = true;
  materialDef = ids.Define("MAT_" + name);
  // The shininess is scaled down by 100, so 50 is written as 0.5. The fourth diffuse component is
  // not written; only the transparency field sets that attribute.
  std::fprintf(stream,
               "<Material containerField='material' DEF='%s' diffuseColor='%lg %lg %lg' emissiveColor='%lg %lg "
               "%lg' transparency='%lg' shininess='%lg'/>\n",
               materialDef.c_str(), static_cast<double>(diffuse[0]), static_cast<double>(diffuse[1]),
               static_cast<double>(diffuse[2]), static_cast<double>(emissive[0]), static_cast<double>(emissive[1]),
               static_cast<double>(emissive[2]), static_cast<double>(transparency), shininess * 0.01);
}

bool CX3DTransformWriter::IsIdentity() const {
  for (int i = 0; i < 16; ++i) {
    double expected = (i % 5 == 0) ? 1.0 : 0.0;
    // The comparison is exact: a matrix that is off by mere rounding gets its attributes written
    // out.
    if (matrix[i] != expected) return false;
  }
  return true;
}

std::string CX3DTransformWriter::ScaleText() const {
  return Format("%lg %lg %lg", matrix[0], matrix[10], matrix[5]);
}

// The offsets sit in the last column: (1, 2, 3) is written as "1 3 -2".
std::string CX3DTransformWriter::TranslationText() const {
  return Format("%lg %lg %lg", matrix[3], matrix[11], -matrix[7]);
}

std::string CX3DTransformWriter::RotationText() const {
  const double* m = matrix;
  double x, y, z, w;
  // Goes through a quaternion, as t is 4 * w * w for a pure rotation. A quarter turn about Z has t
  // = 2, w = z = 0.7071, and comes out as "0 1 -0 1.5708". Near a half turn w nears 0 and cannot
  // be divided by, so the branches below start from the largest diagonal element instead.
  double t = m[0] + m[5] + m[10] + 1;
  if (t > 1e-10) {
    double s = 0.5 / std::sqrt(t);
    w = 0.25 / s;
    x = (m[9] - m[6]) * s;
    y = (m[2] - m[8]) * s;
    z = (m[4] - m[1]) * s;
  } else if (m[0] > m[5] && m[0] > m[10]) {
    double s = 2 * std::sqrt(1 + m[0] - m[5] - m[10]);
    x = s / 4;
    y = (m[4] + m[1]) / s;
    z = (m[8] + m[2]) / s;
    w = (m[6] - m[9]) / s;
  } else if (m[5] > m[10]) {
    double s = 2 * std::sqrt(1 + m[5] - m[0] - m[10]);
    x = (m[4] + m[1]) / s;
    y = s / 4;
    z = (m[9] + m[6]) / s;
    w = (m[2] - m[8]) / s;
  } else {
    double s = 2 * std::sqrt(1 + m[10] - m[0] - m[5]);
    x = (m[8] + m[2]) / s;
    y = (m[9] + m[6]) / s;
    z = s / 4;
    w = (m[1] - m[4]) / s;
  }
  // A scaled matrix can push w above 1, where acos and the square root below have no real result.
  // A uniform scale of 2 gives t = 7 and w = 1.32, normalized to 1.
  if (w > 1) {
    double length = std::sqrt(x * x + y * y + z * z + w * w);
    x /= length;
    y /= length;
    z /= length;
    w /= length;
  }
  double angle = 2 * std::acos(w);
  double r = std::sqrt(1 - w * w);
  // r is the sine of half the angle; near 0, dividing by it would only magnify rounding errors.
  if (r >= 0.001) {
    x /= r;
    y /= r;
    z /= r;
  }
  // X3D needs an axis even for no rotation. A uniform scale of 0.5 also ends here: w is 0.79, but
  // x, y and z are 0.
  if ((x == 0 && y == 0 && z == 0) || angle == 0) {
    z = 1;
    angle = 0;
  }
  char text[256];
  std::snprintf(text, sizeof text, "%lg %lg %lg %lg", x, z, -y, angle);
  return text;
}

void CX3DTransformWriter::Write(FILE* stream, int indent, CX3DWriteContext& context) {
  std::fflush(stream);
  // Must precede the tests of written, which is already true while the node is open.
  if (m_open) {
    // A reference from inside the node itself: a USE there would make the
    // scene graph a cycle, so the reference is left out.
    context.warnings.push_back("the node '" + name + "' is instanced inside itself; that instance is left out");
    return;
  }
  // An unnamed node has no DEF to refer to; it is only reached once.
  if (written && def.empty()) return;
  X3DWriteTabs(stream, indent);
  if (written) {
    std::fprintf(stream, "\t\t\t<Transform containerField='children' USE='%s'/>\n", def.c_str());
    return;
  }
  // The outermost node has depth 0, so kMaxDepth levels are written and the next is refused.
  // Callers carry on with their siblings, hence only the first failure is kept.
  if (context.depth >= CX3DWriteContext::kMaxDepth) {
    // The start of the line is written already; the converter drops the file.
    if (!context.failed) {
      context.failed = true;
      context.failure = "nodes nest deeper than " + std::to_string(CX3DWriteContext::kMaxDepth) + " levels";
    }
    return;
  }
  written = true;
  // Set before the content, so that a reference back to this node is recognized. A return added
  // below must first restore m_open and the depth.
  m_open = true;
  std::fputs("<Transform", stream);
  if (!name.empty()) {
    def = context.ids.Define(name);
    std::fprintf(stream, " DEF='%s'", def.c_str());
  }
  if (!IsIdentity()) {
    // A quarter turn puts zeros on the diagonal; leaving the attribute out then means X3D's
    // default scale of 1 instead of a flattened node.
    if (matrix[0] != 0 && matrix[5] != 0 && matrix[10] != 0)
      std::fprintf(stream, " scale='%s'", ScaleText().c_str());
    std::fprintf(stream, " translation='%s'", TranslationText().c_str());
    std::fprintf(stream, " rotation='%s'", RotationText().c_str());
  }
  std::fputs(" containerField='children'>\n", stream);

  ++context.depth;
  if (CConvMesh* meshes = context.MeshLibrary()) {
    for (const std::string& reference : instanceReferences) {
      for (CX3DShapeWriter* entry = meshes->FindNextByName(reference, nullptr); entry;
           entry = meshes->FindNextByName(reference, entry)) {
        // An entry without points has nothing to show (and no valid geometry).
        if (entry->Points().empty()) continue;
        // Progress marks go to stdout ("*" shape, "^" camera, "+" child), so the document itself
        // must go to another stream.
        std::fputc('*', stdout);
        entry->Write(stream, indent + 1, context);
      }
    }
  }
  // The same list is walked again, since it mixes geometry and camera names; a name that matches
  // neither is passed over.
  for (const std::string& reference : instanceReferences) {
    if (CX3DViewpointWriter* camera = context.FindCamera(reference)) {
      std::fputc('^', stdout);
      camera->Write(stream, indent + 1, context);
    }
  }
  for (const std::string& reference : nodeReferences) {
    if (CX3DTransformWriter* node = context.FindLibraryNode(reference)) node->Write(stream, indent + 1, context);
  }
  for (const auto& child : children) {
    child->Write(stream, indent + 1, context);
    std::fputc('+', stdout);
  }
  --context.depth;
  m_open = false;
  X3DWriteTabs(stream, indent);
  std::fputs("</Transform>\n", stream);
}
