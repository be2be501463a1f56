/*
 * Keeps a table of run-time classes by name and answers type questions by following their base
 * pointers. The static AFX_CLASSINIT objects made by the IMPLEMENT_ macros fill the table through
 * AfxRegisterClass; FromName reads it under the same mutex. IsKindOf and AfxDynamicDownCast start
 * from the record that the object's virtual GetRuntimeClass returns, not from C++ RTTI.
 */
#include "platform/mfc/cobject.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace {

struct ClassRegistry {
  std::mutex mutex;
  // The keys are views of each class's name, not copies, so the name text must outlive the table;
  // the macros supply string literals, which do.
  std::unordered_map<std::string_view, CRuntimeClass*> byName;
};

ClassRegistry& Registry() {
  // Built on the first call, because registrations run from static initializers in different
  // source files, whose relative order is not fixed.
  static ClassRegistry registry;
  return registry;
}

}  // namespace

CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), ZORV_NO_SCHEMA, nullptr,
                                       nullptr};
static AFX_CLASSINIT zorv_classinit_CObject(RUNTIME_CLASS(CObject));

CRuntimeClass* CObject::GetRuntimeClass() const { return RUNTIME_CLASS(CObject); }

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const {
  return GetRuntimeClass()->IsDerivedFrom(pClass);
}

BOOL CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != ZORV_NO_SCHEMA; }

void CObject::Serialize(CArchive&) {}

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
  if (!pBaseClass) return FALSE;
  // The declared chain is finite by construction (each class names a base
  // implemented before it can be referenced); the step limit only guards
  // against a class that names itself.
  int steps = 0;
  for (const CRuntimeClass* c = this; c && steps < 10000; c = c->m_pBaseClass, ++steps)
    if (c == pBaseClass) return TRUE;
  return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR lpszClassName) {
  if (!lpszClassName) return nullptr;
  ClassRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  auto it = r.byName.find(std::string_view(lpszClassName));
  return it == r.byName.end() ? nullptr : it->second;
}

CObject* CRuntimeClass::CreateObject(LPCSTR lpszClassName) {
  CRuntimeClass* c = FromName(lpszClassName);
  // FromName has released the mutex by now, so the constructor that runs here may itself look up
  // classes.
  return c ? c->CreateObject() : nullptr;
}

void AfxRegisterClass(CRuntimeClass* pClass) {
  if (!pClass || !pClass->m_lpszClassName) return;
  ClassRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  // The first class registered under a name keeps it.
  r.byName.emplace(std::string_view(pClass->m_lpszClassName), pClass);
}

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* pNewClass) { AfxRegisterClass(pNewClass); }

CObject* AfxDynamicDownCast(CRuntimeClass* pClass, CObject* pObject) {
  return (pObject && pObject->IsKindOf(pClass)) ? pObject : nullptr;
}

void AfxTrace(LPCTSTR lpszFormat, ...) {
  va_list args;
  va_start(args, lpszFormat);
  std::vfprintf(stderr, lpszFormat, args);
  va_end(args);
}
