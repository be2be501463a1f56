// Small serializable classes for the archive tests and the archive fuzz target.
#pragma once

#include "platform/mfc/afx.h"

// A leaf: a number, a text and a reference (not owned) to another item.
class CTestItem : public CObject {
  DECLARE_SERIAL(CTestItem)
 public:
  CTestItem() = default;
  CTestItem(int value, LPCTSTR name) : m_value(value), m_name(name) {}
  void Serialize(CArchive& ar) override;

  LONG m_value = 0;
  CString m_name;
  CTestItem* m_pRef = nullptr;
};

// A group that owns its children (items or groups).
class CTestGroup : public CObject {
  DECLARE_SERIAL(CTestGroup)
 public:
  CTestGroup() = default;
  ~CTestGroup() override;
  void Serialize(CArchive& ar) override;

  CString m_name;
  CObList m_children;
};

// Its C++ base is CTestItem, but it declares CTestGroup as its base: an
// archive asked for a CTestItem must refuse it, one asked for a CTestGroup
// accepts it.
class CTestOddItem : public CTestItem {
  DECLARE_SERIAL(CTestOddItem)
};

// Schema 1 with VERSIONABLE_SCHEMA: older schemas are read too.
class CTestVersioned : public CObject {
  DECLARE_SERIAL(CTestVersioned)
 public:
  void Serialize(CArchive& ar) override;
  UINT m_schemaRead = 0;
  LONG m_value = 0;
};

// A class that is known by name but cannot be created (DYNAMIC only).
class CTestAbstract : public CObject {
  DECLARE_DYNAMIC(CTestAbstract)
};
