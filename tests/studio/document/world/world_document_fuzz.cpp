// Feeds arbitrary bytes to a document's whole world-file reader, as opening a
// file runs it: header, palette, root graph, reference resolution, the
// normalisation of the root, renumbering and the name counters. Any outcome
// but a crash, a leak or an exception other than the archive's or the file's
// is a failure; a document that opened must hold a well-formed scene.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/mfc/carchive.h"
#include "platform/mfc/cfile.h"
#include "platform/mfc/framework.h"
#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"

namespace {
const bool kQuiet = [] {
  AfxSetMessageBoxHandler([](LPCTSTR, UINT, UINT) { return IDOK; });
  return true;
}();
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)kQuiet;
  std::vector<BYTE> copy(data, data + size);
  CMemFile file(copy.empty() ? nullptr : copy.data(), static_cast<UINT>(copy.size()));
  CVrmlDoc doc;
  CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete);
  ar.m_pDocument = &doc;
  try {
    doc.Serialize(ar);
    ar.Close();
  } catch (CArchiveException&) {
    ar.Abort();
    return 0;
  } catch (CFileException&) {
    ar.Abort();
    return 0;
  }
  // An opened document has a root whose linked node is its only ground.
  CGroup* ground = doc.GetGroundGroup();
  if (!doc.m_pRootGroup || !ground || ground->GetParent() != doc.m_pRootGroup) std::abort();
  return 0;
}
