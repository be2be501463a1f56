/*
 * Defines the run-time class records of the array classes; the two without a schema assert on
 * serialization in debug builds and otherwise write no elements.
 */
#include "platform/mfc/cobarray.h"

IMPLEMENT_SERIAL(CObArray, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_SERIAL(CDWordArray, CObject, 0)
IMPLEMENT_SERIAL(CWordArray, CObject, 0)
IMPLEMENT_SERIAL(CByteArray, CObject, 0)
IMPLEMENT_DYNAMIC(CUIntArray, CObject)
IMPLEMENT_SERIAL(CStringArray, CObject, 0)

void CPtrArray::Serialize(CArchive& ar) {
  ASSERT(!"CPtrArray cannot be serialized");
  CObject::Serialize(ar);
}

void CUIntArray::Serialize(CArchive& ar) {
  ASSERT(!"CUIntArray cannot be serialized");
  CObject::Serialize(ar);
}
