// Reads a geometry record from arbitrary bytes as a world file holds it and
// builds its mesh: the mesh must index only what it holds, whatever the
// fields say. Bad records end in the archive exception.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/mfc/carchive.h"
#include "platform/mfc/cfile.h"
#include "platform/mfc/framework.h"
#include "platform/mfc/msgbox.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc_data.h"
#include "studio/scene/geometry.h"
#include "studio/scene/mesh_geometry.h"

namespace {
struct FuzzDoc : CDocument, CVrmlDocData {};

void Check(const CFaces* mesh) {
  for (int k = 0; k < mesh->m_coordIndexCount; ++k)
    if (mesh->m_coordIndex[k] < -1 || mesh->m_coordIndex[k] >= mesh->m_pointCount) std::abort();
  if (mesh->m_texCoordIndex)
    for (int k = 0; k < mesh->m_texCoordIndexCount; ++k)
      if (mesh->m_texCoordIndex[k] < -1 || mesh->m_texCoordIndex[k] >= mesh->m_texCoordCount) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    AfxSetMessageBoxHandler([](LPCTSTR, UINT, UINT) { return IDOK; });
    return true;
  }();
  (void)quiet;
  std::vector<BYTE> copy(data, data + size);
  CMemFile file(copy.empty() ? nullptr : copy.data(), static_cast<UINT>(copy.size()));
  FuzzDoc doc;
  doc.m_nFileVersion = 131;
  CArchive ar(&file, CArchive::load);
  ar.m_pDocument = &doc;
  std::unique_ptr<CObject> object;
  try {
    object.reset(ar.ReadOwnedObject(RUNTIME_CLASS(CGeo)));
    ar.Close();
  } catch (CArchiveException&) {
    ar.Abort();
    return 0;
  } catch (CFileException&) {
    ar.Abort();
    return 0;
  }
  if (auto* geometry = static_cast<CGeo*>(object.get())) {
    // A world file's references are numbers until the walk after loading
    // turns them into nodes, which runs before anything builds a mesh; the
    // numbers of a lone record find no node but itself.
    CSceneWalker(&doc, SceneWalkOp::NumbersToPointersAfterLoad, 0).Walk(geometry);
    CFaces* mesh = geometry->BuildMesh(nullptr);
    if (mesh) Check(mesh);
    ReleaseBuiltMesh(geometry, mesh);
  }
  return 0;
}
