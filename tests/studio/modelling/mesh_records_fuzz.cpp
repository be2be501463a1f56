// Feeds arbitrary bytes to the readers of the four mesh records: the first
// byte picks the record, the rest is its stored form (a face as an archived
// object). Any outcome but a crash, a leak or an exception other than the
// archive's is a failure.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/mfc/carchive.h"
#include "platform/mfc/cfile.h"
#include "studio/modelling/mesh_processor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<BYTE> copy(data + 1, data + size);
  CMemFile file(copy.empty() ? nullptr : copy.data(), static_cast<UINT>(copy.size()));
  CArchive ar(&file, CArchive::load);
  try {
    switch (data[0] % 4) {
      case 0: {
        CBoolPoint p;
        p.Serialize(ar);
        break;
      }
      case 1: {
        CBoolEdge e;
        e.Serialize(ar);
        break;
      }
      case 2: {
        CBoolDirEdge d;
        d.Serialize(ar);
        break;
      }
      default: {
        std::unique_ptr<CObject> object(ar.ReadOwnedObject(RUNTIME_CLASS(CBoolFace)));
        if (auto* face = static_cast<CBoolFace*>(object.get())) face->DeleteLoadedEdges();
        break;
      }
    }
    ar.Close();
  } catch (CArchiveException&) {
    ar.Abort();
  } catch (CFileException&) {
    ar.Abort();
  }
  return 0;
}
