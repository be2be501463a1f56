/*
 * Defines the list classes' run-time records; CPtrList asserts on serialization in debug builds.
 */
#include "platform/mfc/coblist.h"

IMPLEMENT_SERIAL(CObList, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrList, CObject)
IMPLEMENT_SERIAL(CStringList, CObject, 0)

void CPtrList::Serialize(CArchive& ar) {
  ASSERT(!"CPtrList cannot be serialized");
  CObject::Serialize(ar);
}
