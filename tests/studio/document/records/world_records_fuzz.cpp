// Feeds arbitrary bytes to the world-file reader of a document: the header,
// the palette, the root object graph, reference resolution and the
// normalisation of the root. Any outcome but a crash, a leak or an exception
// other than the archive's is a failure.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/mfc/carchive.h"
#include "platform/mfc/cfile.h"
#include "platform/mfc/framework.h"
#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc_data.h"

namespace {
struct FuzzDoc : CDocument, CVrmlDocData {};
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
  CArchive ar(&file, CArchive::load);
  ar.m_pDocument = &doc;
  try {
    doc.SerializeWorldFile(ar);
    ar.Close();
  } catch (CArchiveException&) {
    ar.Abort();
  } catch (CFileException&) {
    ar.Abort();
  }
  return 0;
}
