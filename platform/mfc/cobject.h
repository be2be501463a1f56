// Stands in for MFC's CObject and CRuntimeClass: run-time class information,
// dynamic creation by class name, and the serialization schema of a class.
//
// A class names its run-time class with DECLARE_DYNAMIC, DECLARE_DYNCREATE or
// DECLARE_SERIAL in its declaration and the matching IMPLEMENT_ macro in one
// source file. The IMPLEMENT_ macros give the declared base class; IsKindOf
// walks that declared chain, which may differ from the C++ base. Every class
// that is implemented is registered by name when the program starts, so that
// an archive can create it from the name it reads.
//
// Note for static libraries: the registration lives in the object file of the
// IMPLEMENT_ macro; a class whose object file the linker drops (nothing else
// in it is referenced) cannot be created by name.
#pragma once

#include "platform/mfc/wintypes.h"

class CObject;
class CArchive;

// Schemas with this bit set accept older versions on reading; the version read
// is then available from CArchive::GetObjectSchema.
#define VERSIONABLE_SCHEMA (0x80000000)
// The schema of classes that are not serializable.
#define ZORV_NO_SCHEMA 0xFFFF

struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;                      // ZORV_NO_SCHEMA for classes that cannot be serialized
  CObject* (*m_pfnCreateObject)();     // null for classes that cannot be created
  CRuntimeClass* m_pBaseClass;         // the declared base, null for CObject

  // A new object of the class, or null when the class cannot be created.
  CObject* CreateObject() const;
  // True when the class is pBaseClass or has it on its declared base chain.
  BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;

  // The registered class of that name (exact, case-sensitive), or null.
  static CRuntimeClass* FromName(LPCSTR lpszClassName);
  // A new object of the class of that name, or null.
  static CObject* CreateObject(LPCSTR lpszClassName);

  // The class record of an archive: schema (2 bytes), name length (2 bytes), name.
  void Store(CArchive& ar) const;
  // Reads a class record; the registered class of that name, or null when no
  // class of that name is registered. *pwSchemaNum receives the schema read.
  static CRuntimeClass* Load(CArchive& ar, UINT* pwSchemaNum);
};

// Registers a class under its name (done by the IMPLEMENT_ macros).
struct AFX_CLASSINIT {
  explicit AFX_CLASSINIT(CRuntimeClass* pNewClass);
};
void AfxRegisterClass(CRuntimeClass* pClass);

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

class CObject {
 public:
  virtual ~CObject() = default;
  virtual CRuntimeClass* GetRuntimeClass() const;

  BOOL IsKindOf(const CRuntimeClass* pClass) const;
  BOOL IsSerializable() const;

  // Writes or reads the object's own record; CObject's does nothing.
  virtual void Serialize(CArchive& ar);
  virtual void AssertValid() const {}

  static CRuntimeClass classCObject;
  static CRuntimeClass* GetThisClass() { return &classCObject; }

 protected:
  CObject() = default;

 public:
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;
};

// Reads an object reference of the expected class (carchive.cpp); used by the
// extraction operator that DECLARE_SERIAL declares.
CObject* AfxReadObjectOfClass(CArchive& ar, const CRuntimeClass* pClassRefRequested);

#define DECLARE_DYNAMIC(class_name)                                       \
 public:                                                                  \
  static CRuntimeClass class##class_name;                                 \
  static CRuntimeClass* GetThisClass() { return &class##class_name; }     \
  CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define DECLARE_SERIAL(class_name)  \
  DECLARE_DYNCREATE(class_name)     \
  friend CArchive& operator>>(CArchive& ar, class_name*& pOb);

#define ZORV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)                 \
  CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)), \
                                                 (wSchema), (pfnNew), RUNTIME_CLASS(base_class_name)}; \
  CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }          \
  static AFX_CLASSINIT zorv_classinit_##class_name(RUNTIME_CLASS(class_name));

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  ZORV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, ZORV_NO_SCHEMA, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                  \
  CObject* class_name::CreateObject() { return new class_name; }          \
  ZORV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, ZORV_NO_SCHEMA, class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                                   \
  CObject* class_name::CreateObject() { return new class_name; }                                 \
  ZORV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, (wSchema), class_name::CreateObject)  \
  CArchive& operator>>(CArchive& ar, class_name*& pOb) {                                         \
    pOb = static_cast<class_name*>(AfxReadObjectOfClass(ar, RUNTIME_CLASS(class_name)));         \
    return ar;                                                                                   \
  }

// Checked downcast along the declared chain: the object when it is of the
// class, else null (DYNAMIC_DOWNCAST); STATIC_DOWNCAST casts without checking.
CObject* AfxDynamicDownCast(CRuntimeClass* pClass, CObject* pObject);
#define DYNAMIC_DOWNCAST(class_name, object) \
  (static_cast<class_name*>(AfxDynamicDownCast(RUNTIME_CLASS(class_name), (object))))
#define STATIC_DOWNCAST(class_name, object) (static_cast<class_name*>(object))

// Tracing and checking helpers. ASSERT checks in debug builds only; VERIFY
// always evaluates its argument. TRACE writes to stderr in debug builds.
void AfxTrace(LPCTSTR lpszFormat, ...) __attribute__((format(printf, 1, 2)));
#ifdef NDEBUG
#define ASSERT(f) ((void)0)
#define VERIFY(f) ((void)(f))
#define ASSERT_VALID(p) ((void)0)
// Not written, but its format is still checked against the arguments.
#define TRACE(...) (false ? AfxTrace(__VA_ARGS__) : (void)0)
#else
#include <cassert>
#define ASSERT(f) assert(f)
#define VERIFY(f) assert(f)
#define ASSERT_VALID(p) ((p)->AssertValid())
#define TRACE(...) AfxTrace(__VA_ARGS__)
#endif
#define ASSERT_KINDOF(class_name, object) ASSERT((object)->IsKindOf(RUNTIME_CLASS(class_name)))
#define TRACE0(sz) TRACE("%s", sz)
#define TRACE1(sz, p1) TRACE(sz, p1)
#define TRACE2(sz, p1, p2) TRACE(sz, p1, p2)
#define TRACE3(sz, p1, p2, p3) TRACE(sz, p1, p2, p3)
