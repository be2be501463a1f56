/*
 * Stores and loads the small object types used by the archive tests. The stream holds no field
 * names, so each Serialize has to read its fields in the order it writes them.
 */
#include "archive_classes.h"

IMPLEMENT_SERIAL(CTestItem, CObject, 1)
IMPLEMENT_SERIAL(CTestGroup, CObject, 1)
IMPLEMENT_SERIAL(CTestOddItem, CTestGroup, 1)
IMPLEMENT_SERIAL(CTestVersioned, CObject, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_DYNAMIC(CTestAbstract, CObject)

void CTestItem::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_value << m_name;
    ar << m_pRef;
  } else {
    ar >> m_value >> m_name;
    m_pRef = static_cast<CTestItem*>(ar.ReadObject(RUNTIME_CLASS(CTestItem)));
  }
}

CTestGroup::~CTestGroup() {
  while (!m_children.IsEmpty()) delete m_children.RemoveHead();
}

void CTestGroup::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_name;
    // Writes the count and then each child, the layout that the loading branch reads by hand.
    m_children.Serialize(ar);
    return;
  }
  ar >> m_name;
  // Owned children: each read as an owning reference, attached once read.
  DWORD_PTR n = ar.ReadCount();
  while (n--) m_children.AddTail(ar.ReadOwnedObject(nullptr));
}

void CTestVersioned::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_value;
  } else {
    // Kept so that a test can compare it with the schema in the stream.
    m_schemaRead = ar.GetObjectSchema();
    ar >> m_value;
  }
}
