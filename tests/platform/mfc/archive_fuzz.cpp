// Fuzz target: the first byte chooses what is read from the rest, as an
// archive of the test classes and the library's collections.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive_classes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<BYTE> bytes(data + 1, data + size);
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  ar.SetOwnershipCheck(TRUE);
  try {
    switch (data[0] % 4) {
      case 0: {
        // An owned object graph.
        CObject* root = ar.ReadOwnedObject(RUNTIME_CLASS(CObject));
        try {
          ar.Close();
        } catch (const CException&) {
          delete root;
          throw;
        }
        delete root;
        break;
      }
      case 1: {
        CStringList strings;
        CStringArray texts;
        CDWordArray numbers;
        CMapStringToString map;
        strings.Serialize(ar);
        texts.Serialize(ar);
        numbers.Serialize(ar);
        map.Serialize(ar);
        break;
      }
      case 2: {
        // A list that owns the objects it reads, as the studio's child lists do.
        CObList owned;
        try {
          DWORD_PTR n = ar.ReadCount();
          while (n--) owned.AddTail(ar.ReadOwnedObject(nullptr));
          ar.Close();
        } catch (const CException&) {
          while (!owned.IsEmpty()) delete owned.RemoveHead();
          throw;
        }
        while (!owned.IsEmpty()) delete owned.RemoveHead();
        break;
      }
      default: {
        CString line;
        while (ar.ReadString(line)) {
        }
        WORD w;
        ar >> w;
        break;
      }
    }
  } catch (const CException&) {
    ar.Abort();
  }
  return 0;
}
