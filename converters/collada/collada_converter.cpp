/*
 * Writes the scene that the reader has collected as one X3D file. The state of an earlier run is
 * cleared and an empty scene refused before the file is opened; then the header, the optional
 * libraries, the scene, the viewpoints and the footer follow in document order. The writers
 * receive the open file and this converter, through which they look up what they refer to, and
 * `ids` hands out the DEF names.
 */
#include "converters/collada/collada_converter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

CColladaConverter::~CColladaConverter() = default;

HRESULT CColladaConverter::WriteDocument() {
  // Closed here and not only in OpenOutput, because a refused document returns before that call.
  if (m_output) {
    std::fclose(m_output);
    m_output = nullptr;
  }
  depth = 0;
  failed = false;
  failure.clear();
  ids.Clear();
  warnings.clear();
  // Entries without points carry no geometry: the document is refused, so
  // that no run reports success without a scene.
  if (!m_meshes || !m_meshes->HasPoints())
    return FailFile(std::string(), "nothing to convert (%s)", NothingToConvertReason().c_str());
  for (const CConvSkipped::SEntry& skipped : Skipped().Entries()) warnings.push_back(CConvSkipped::Phrase(skipped));
  if (FAILED(OpenOutput(outputName)))
    return FailFile(outputName, "cannot open the file for writing: %s", std::strerror(errno));
  FILE* out = m_output;

  X3DWriteHeader(out);
  if (options.autoBackground) X3DWriteBackground(out, ids);
  if (options.protoLibraries) {
    std::fputs("\t\t<ProtoDeclare name='Library'>\n", out);
    std::fputs("\t\t\t<ProtoInterface>\n", out);
    std::fputs("\t\t\t\t<field name='contents' type='MFNode' accessType='inputOutput'/>\n", out);
    std::fputs("\t\t\t</ProtoInterface>\n", out);
    std::fputs("\t\t</ProtoDeclare>\n", out);
    if (!m_images.empty()) {
      std::fprintf(out, "\t\t<ProtoInstance name='Library' DEF='%s'>\n", ids.Define("ImageLibrary").c_str());
      for (const auto& image : m_images)
        if (!image->fileName.empty()) image->Write(out, 0, *this);
      std::fputs("\t\t</ProtoInstance>\n", out);
    }
    std::fprintf(out, "\t\t<ProtoInstance name='Library' DEF='%s'>\n", ids.Define("AppearanceLibrary").c_str());
    for (const auto& appearance : m_appearances) appearance->Write(out, 0, *this);
    std::fputs("\t\t</ProtoInstance>\n\n", out);
    std::fprintf(out, "\t\t<ProtoInstance name='Library' DEF='%s'>\n", ids.Define("MeshLibrary").c_str());
    for (size_t i = 0; i < m_meshes->Count(); ++i) {
      CX3DShapeWriter* entry = m_meshes->Entry(i);
      // Entries without points get no place in the library.
      if (entry->Points().empty()) continue;
      // The mark goes to the console, one for each mesh written, and not into the document.
      std::fputc('!', stdout);
      entry->Write(out, 0, *this);
    }
    std::fputs("\t\t</ProtoInstance>\n\n", out);
    std::fflush(out);
    m_libraryRoot->Write(out, 4, *this);
  }
  std::fflush(out);
  m_sceneRoot->Write(out, 2, *this);
  if (options.autoViewpoints) X3DWriteAutoViewpoints(out, m_bounds, outputName, ids);
  X3DWriteNavigationInfo(out, options, m_bounds, ids);
  X3DWriteFooter(out);

  // The error number is saved before fclose, which may change it. Closing writes out the last
  // buffered bytes and so can fail by itself, for instance on a full disk.
  bool writeError = std::ferror(out) != 0;
  int writeErrno = errno;
  if (std::fclose(out) != 0) {
    writeError = true;
    writeErrno = errno;
  }
  m_output = nullptr;
  // A failure noted in `failed` takes precedence over a write error. In both cases the file is
  // already closed when it is removed.
  if (failed) {
    std::remove(outputName.c_str());
    return Fail("%s", failure.c_str());
  }
  if (writeError) {
    std::remove(outputName.c_str());
    return FailFile(outputName, "cannot write the file: %s", std::strerror(writeErrno));
  }
  return S_OK;
}
