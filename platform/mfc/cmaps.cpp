/*
 * Supplies the runtime class data of the concrete maps. Those with IMPLEMENT_SERIAL can be
 * recreated from an archive and inherit their Serialize; the four holding raw pointers override it
 * to assert.
 */
#include "platform/mfc/cmaps.h"

IMPLEMENT_DYNAMIC(CMapStringToPtr, CObject)
IMPLEMENT_SERIAL(CMapStringToOb, CObject, 0)
IMPLEMENT_SERIAL(CMapStringToString, CObject, 0)
IMPLEMENT_DYNAMIC(CMapPtrToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapPtrToWord, CObject)
IMPLEMENT_DYNAMIC(CMapWordToPtr, CObject)
IMPLEMENT_SERIAL(CMapWordToOb, CObject, 0)

// Raw pointers are not written to archives.
void CMapStringToPtr::Serialize(CArchive& ar) {
  // A string literal is never null, so negating it always fails the assertion and shows the text.
  ASSERT(!"CMapStringToPtr cannot be serialized");
  CObject::Serialize(ar);
}
void CMapPtrToPtr::Serialize(CArchive& ar) {
  ASSERT(!"CMapPtrToPtr cannot be serialized");
  CObject::Serialize(ar);
}
void CMapPtrToWord::Serialize(CArchive& ar) {
  ASSERT(!"CMapPtrToWord cannot be serialized");
  CObject::Serialize(ar);
}
void CMapWordToPtr::Serialize(CArchive& ar) {
  ASSERT(!"CMapWordToPtr cannot be serialized");
  CObject::Serialize(ar);
}
