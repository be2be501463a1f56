// Feeds arbitrary bytes to the world-file reader: the header, then the root
// object graph, with the ownership check on. Any outcome but a crash, a leak
// or an exception other than the archive's is a failure.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/mfc/carchive.h"
#include "platform/mfc/cfile.h"
#include "platform/mfc/framework.h"
#include "studio/document/world_header.h"
#include "studio/scene/node_base.h"

namespace {
struct FuzzDoc : CDocument, CVrmlDocData {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<BYTE> copy(data, data + size);
  CMemFile file(copy.empty() ? nullptr : copy.data(), static_cast<UINT>(copy.size()));
  FuzzDoc doc;
  CArchive ar(&file, CArchive::load);
  ar.m_pDocument = &doc;
  ar.SetOwnershipCheck(TRUE);
  CObject* root = nullptr;
  try {
    if (SerializeWorldHeader(ar, doc, true)) {
      CObList palette(10);
      try {
        DWORD_PTR count = ar.ReadCount();
        while (count--)
          if (CObject* m = ar.ReadOwnedObject(nullptr)) palette.AddTail(m);
        root = ar.ReadOwnedObject(RUNTIME_CLASS(CNode__));
        ar.Close();
      } catch (...) {
        while (!palette.IsEmpty()) delete palette.RemoveTail();
        throw;
      }
      while (!palette.IsEmpty()) delete palette.RemoveTail();
    }
  } catch (CArchiveException&) {
    ar.Abort();
  } catch (CFileException&) {
    ar.Abort();
  }
  delete root;
  return 0;
}
