// Field values of generic nodes, scripts and PROTOs: one serializable class
// per value shape, each able to print, parse, set from text, write and store
// its value; a factory makes the right class from an X3D field type name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

#include "platform/mfc/cobarray.h"
#include "platform/mfc/cobject.h"
#include "platform/mfc/coblist.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/templ.h"

class CNode__;

using CFieldDoubleArray = CArray<double, double>;
using CFieldIntArray = CArray<std::int32_t, std::int32_t>;

// A text that is nearly always empty, kept in a block of its own only once
// it is set to something; a copy starts empty.
class CRareText {
 public:
  CRareText() = default;
  CRareText(const CRareText&) {}
  CRareText& operator=(const CRareText&) { return *this; }
  CRareText& operator=(const char* text);
  CRareText& operator=(const CString& text) { return *this = text.GetString(); }
  BOOL IsEmpty() const { return !m_pText || m_pText->IsEmpty(); }
  const CString& Get() const;
  operator const CString&() const { return Get(); }

 private:
  std::unique_ptr<CString> m_pText;
};

// A field's name or type. A world holds a field per attribute of every
// generic node, with a few dozen distinct names and types among them: each
// distinct text is kept once, to the end of the process, and a field points
// at it, so a field stays small and copying one copies a pointer. The text
// is never changed in place: assigning points at the kept text of the value.
class CFieldText {
 public:
  CFieldText() : m_pText(&Keep(std::string_view())) {}
  CFieldText(const char* text) : m_pText(&Keep(text ? std::string_view(text) : std::string_view())) {}
  CFieldText(const CString& text) : m_pText(&Keep(text.str())) {}
  CFieldText& operator=(const char* text) { return *this = CFieldText(text); }
  CFieldText& operator=(const CString& text) { return *this = CFieldText(text); }
  CFieldText(const CFieldText&) = default;
  CFieldText& operator=(const CFieldText&) = default;

  const CString& Get() const { return *m_pText; }
  operator const CString&() const { return *m_pText; }
  LPCTSTR GetString() const { return m_pText->GetString(); }
  int GetLength() const { return m_pText->GetLength(); }
  BOOL IsEmpty() const { return m_pText->IsEmpty(); }
  CString Left(int count) const { return m_pText->Left(count); }
  // Equal texts are kept once, so equal fields' texts are the same text.
  bool operator==(const CFieldText& other) const { return m_pText == other.m_pText; }
  bool operator!=(const CFieldText& other) const { return m_pText != other.m_pText; }

 private:
  static const CString& Keep(std::string_view text);
  const CString* m_pText;
};

inline bool operator==(const CFieldText& a, const CString& b) { return a.Get() == b; }
inline bool operator==(const CString& a, const CFieldText& b) { return a == b.Get(); }
inline bool operator==(const CFieldText& a, const char* b) { return a.Get() == b; }
inline bool operator==(const char* a, const CFieldText& b) { return a == b.Get(); }
inline bool operator!=(const CFieldText& a, const CString& b) { return !(a == b); }
inline bool operator!=(const CString& a, const CFieldText& b) { return !(a == b); }
inline bool operator!=(const CFieldText& a, const char* b) { return !(a == b); }
inline bool operator!=(const char* a, const CFieldText& b) { return !(a == b); }

class CField : public CObject {
  DECLARE_DYNAMIC(CField)
 public:
  ~CField() override = default;
  void Serialize(CArchive& ar) override;

  // The value as text; a given indent means the text goes into a scene file.
  virtual void FormatValue(CString& out, bool singleLine, const char* indent) = 0;
  // Reads the value at the cursor and advances it; returns whether it changed.
  virtual int ParseValue(char*& cursor) = 0;
  // Sets the value from a whole text; returns whether it changed.
  virtual int SetValueFromString(const char* text) = 0;
  // Writes the value as indented lines; returns whether it wrote.
  virtual bool WriteValue(FILE* /*out*/, const char* /*indent*/) { return false; }

  void SetName(const char* name) { m_strName = name; }

  // Fields are made and dropped by the hundred thousand as a world is read
  // and copied: their blocks come from free lists per size, cut from large
  // blocks, instead of one heap block each (see field_pool.cpp).
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;

  // The members are ordered so that no padding lies between them: a world
  // holds a field per attribute of every generic node. The access code
  // (0 to 3), the owner flag and the property pages' mode and flag (small
  // codes, copied with the field but never stored) take a byte each; a
  // record still holds the access code as four bytes (see SerializeBase).
  std::int32_t m_nKind = -1;
  std::int32_t m_bChanged = 0;
  std::int32_t m_nStoredTag = 0;
  std::int8_t m_nAccessType = 3;
  std::int8_t m_bNotOwner = 0;
  std::int8_t m_nPageMode = 0;
  std::int8_t m_nPageFlag = 0;
  CFieldText m_strType;
  CFieldText m_strName;
  // Hardly any field has a caption of its own: its text takes a block only
  // once one is set.
  CRareText m_strPageCaption;

 protected:
  CField() = default;
  CField(int kind, const char* type, const char* name);
  CField(const CField& source);
  void SerializeBase(CArchive& ar);
};

class CIntField : public CField {
  DECLARE_SERIAL(CIntField)
 public:
  CIntField() : CField(1, "", "") {}
  CIntField(const char* type, const char* name) : CField(1, type, name) {}
  CIntField(const CIntField& source, CNode__* = nullptr, int = 0) : CField(source), m_nValue(source.m_nValue) {}
  void Serialize(CArchive& ar) override;
  void FormatValue(CString& out, bool singleLine, const char* indent) override;
  int ParseValue(char*& cursor) override;
  int SetValueFromString(const char* text) override;
  std::int32_t m_nValue = 0;
};

class CFloatField : public CField {
  DECLARE_SERIAL(CFloatField)
 public:
  CFloatField() : CField(2, "", "") {}
  CFloatField(const char* type, const char* name) : CField(2, type, name) {}
  CFloatField(const CFloatField& source, CNode__* = nullptr, int = 0) : CField(source), m_dValue(source.m_dValue) {}
  void Serialize(CArchive& ar) override;
  void FormatValue(CString& out, bool singleLine, const char* indent) override;
  int ParseValue(char*& cursor) override;
  int SetValueFromString(const char* text) override;
  double m_dValue = 0.0;
};

// The components of a single vector value (SFVec3f, SFColor, SFRotation
// ...). Up to four are kept in the field itself: a world holds several such
// fields per generic node, and a heap block for each cost more than the
// field. A longer list (a file's odd value, before the field drops it) takes
// a block of its own. The members are those of the array class that the
// field's users call, with its rules: new elements are zero, and a record
// holds the count and then the numbers.
class CFieldVectorValues {
 public:
  CFieldVectorValues() = default;
  CFieldVectorValues(const CFieldVectorValues&) = delete;
  CFieldVectorValues& operator=(const CFieldVectorValues&) = delete;
  ~CFieldVectorValues() {
    if (m_nCapacity > kInline) delete[] m_pMore;
  }

  INT_PTR GetSize() const { return m_nSize; }
  void SetSize(INT_PTR count);
  void RemoveAll() { SetSize(0); }
  double* GetData() { return m_nCapacity > kInline ? m_pMore : m_Inline; }
  const double* GetData() const { return m_nCapacity > kInline ? m_pMore : m_Inline; }
  double& operator[](INT_PTR index) { return GetData()[index]; }
  const double& operator[](INT_PTR index) const { return GetData()[index]; }
  void Copy(const CFieldVectorValues& source);
  void Serialize(CArchive& ar);

 private:
  static constexpr std::int32_t kInline = 4;
  union {
    double m_Inline[kInline] = {};
    double* m_pMore;  // when the capacity is above kInline
  };
  std::int32_t m_nSize = 0;
  std::int32_t m_nCapacity = kInline;
};

class CVectorField : public CField {
  DECLARE_SERIAL(CVectorField)
 public:
  CVectorField() : CField(3, "", "") {}
  CVectorField(const char* type, const char* name, int width);
  CVectorField(const CVectorField& source, CNode__* = nullptr, int = 0);
  void Serialize(CArchive& ar) override;
  void FormatValue(CString& out, bool singleLine, const char* indent) override;
  int ParseValue(char*& cursor) override;
  int SetValueFromString(const char* text) override;
  int SetValues(const double* values);
  int SetComponent(int index, double value);
  CFieldVectorValues m_Values;
  std::int32_t m_nWidth = 0;

 private:
  int ParseFrom(const char*& cursor);
};

class CBoolField : public CField {
  DECLARE_SERIAL(CBoolField)
 public:
  CBoolField() : CField(4, "", "") {}
  CBoolField(const char* type, const char* name) : CField(4, type, name) {}
  CBoolField(const CBoolField& source, CNode__* = nullptr, int = 0) : CField(source), m_bValue(source.m_bValue) {}
  void Serialize(CArchive& ar) override;
  void FormatValue(CString& out, bool singleLine, const char* indent) override;
  int ParseValue(char*& cursor) override;
  int SetValueFromString(const char* text) override;
  std::int32_t m_bValue = 0;
};

class CStringField : public CField {
  DECLARE_SERIAL(CStringField)
 public:
  CStringField() : CField(5, "", "") {}
  CStringField(const char* type, const char* name) : CField(5, type, name) {}
  CStringField(const CStringField& source, CNode__* = nullptr, int = 0) : CField(source), m_strValue(source.m_strValue) {}
  void Serialize(CArchive& ar) override;
  void FormatValue(CString& out, bool singleLine, const char* indent) override;
  int ParseValue(char*& cursor) override;
  int SetValueFromString(const char* text) override;
  CString m_strValue;
};

class CNodeField : public CField {
  DECLARE_SERIAL(CNodeField)
 public:
  CNodeField() : CField(6, "", "") {}
  CNodeField(const char* type, const char* name) : CField(6, type, name) {}
  CNodeField(const CNodeField& source, CNode__* parent, int copyFlags);
  ~CNodeField() override;
  void Serialize(CArchive& ar) override;
  void FormatValue(CString& out, bool, const char*) override { out.Empty(); }
  int ParseValue(char*&) override { return 0; }
  int SetValueFromString(const char*) override { return 0; }
  CNode__* m_pNode = nullptr;
};

class CIntArrayField : public CField {
  DECLARE_SERIAL(CIntArrayField)
 public:
  CIntArrayField() : CField(7, "", "") {}
  CIntArrayField(const char* type, const char* name) : CField(7, type, name) {}
  CIntArrayField(const CIntArrayField& source, CNode__* = nullptr, int = 0) : CField(source) { m_Values.Copy(source.m_Values); }
  void Serialize(CArchive& ar) override;
  void FormatValue(CString& out, bool singleLine, const char* indent) override;
  int ParseValue(char*& cursor) override;
  int SetValueFromString(const char* text) override;
  bool WriteValue(FILE* out, const char* indent) override;
  CFieldIntArray m_Values;

 private:
  int ParseListAt(char*& cursor, bool wholeText);
};

class CFloatArrayField : public CField {
  DECLARE_SERIAL(CFloatArrayField)
 public:
  CFloatArrayField() : CField(8, "", "") {}
  CFloatArrayField(const char* type, const char* name) : CField(8, type, name) {}
  CFloatArrayField(const CFloatArrayField& source, CNode__* = nullptr, int = 0) : CField(source) { m_Values.Copy(source.m_Values); }
  void Serialize(CArchive& ar) override;
  void FormatValue(CString& out, bool singleLine, const char* indent) override;
  int ParseValue(char*& cursor) override;
  int SetValueFromString(const char* text) override;
  bool WriteValue(FILE* out, const char* indent) override;
  CFieldDoubleArray m_Values;

 private:
  int ParseListAt(char*& cursor, bool wholeText);
};

class CVectorArrayField : public CField {
  DECLARE_SERIAL(CVectorArrayField)
 public:
  CVectorArrayField() : CField(9, "", "") {}
  CVectorArrayField(const char* type, const char* name, int width);
  CVectorArrayField(const CVectorArrayField& source, CNode__* = nullptr, int = 0);
  void Serialize(CArchive& ar) override;
  void FormatValue(CString& out, bool singleLine, const char* indent) override;
  int ParseValue(char*& cursor) override;
  int SetValueFromString(const char* text) override;
  bool WriteValue(FILE* out, const char* indent) override;
  CFieldDoubleArray m_Values;
  std::int32_t m_nWidth = 0;

 private:
  int ParseListAt(char*& cursor, bool wholeText);
};

class CBoolArrayField : public CField {
  DECLARE_SERIAL(CBoolArrayField)
 public:
  CBoolArrayField() : CField(10, "", "") {}
  CBoolArrayField(const char* type, const char* name) : CField(10, type, name) {}
  CBoolArrayField(const CBoolArrayField& source, CNode__* = nullptr, int = 0) : CField(source) { m_Values.Copy(source.m_Values); }
  void Serialize(CArchive& ar) override;
  void FormatValue(CString& out, bool, const char*) override { out.Empty(); }
  int ParseValue(char*&) override { return 0; }
  int SetValueFromString(const char*) override { return 0; }
  CFieldIntArray m_Values;
};

class CStringArrayField : public CField {
  DECLARE_SERIAL(CStringArrayField)
 public:
  CStringArrayField() : CField(11, "", "") {}
  CStringArrayField(const char* type, const char* name) : CField(11, type, name) {}
  CStringArrayField(const CStringArrayField& source, CNode__* = nullptr, int = 0) : CField(source) { m_Values.Copy(source.m_Values); }
  void Serialize(CArchive& ar) override;
  void FormatValue(CString& out, bool singleLine, const char* indent) override;
  int ParseValue(char*& cursor) override;
  int SetValueFromString(const char* text) override;
  virtual int SetElement(int index, const char* text);
  CStringArray m_Values;
};

class CNodeArrayField : public CField {
  DECLARE_SERIAL(CNodeArrayField)
 public:
  CNodeArrayField() : CField(12, "", "") {}
  CNodeArrayField(const char* type, const char* name) : CField(12, type, name) {}
  CNodeArrayField(const CNodeArrayField& source, CNode__* parent, int copyFlags);
  ~CNodeArrayField() override;
  void Serialize(CArchive& ar) override;
  void FormatValue(CString& out, bool, const char*) override { out.Empty(); }
  int ParseValue(char*&) override { return 0; }
  int SetValueFromString(const char*) override { return 0; }
  bool RemoveNode(CNode__* node);
  CObArray m_Nodes;
};

// The factory: a new field of the class for the type name, set from the text.
CField* CreateFieldByType(const char* fieldName, const char* typeName, int accessType, const char* valueText);
// A new copy of a field; null for unknown kinds, and for node fields when bit
// 0 of the copy flags is set.
CField* CloneField(const CField* source, CNode__* parent, int copyFlags);

// Number-list readers; return the count read and set *changed to 1 on change.
int ParseDoubleList(CFieldDoubleArray& target, char*& cursor, int* changed);
int ParseIntList(CFieldIntArray& target, char*& cursor, int* changed);

// Name tables of field types and access types.
const char* GetFieldTypeName(int index);
int GetFieldTypeCode(const char* name);
int FieldKindOfTypeIndex(int index, int* width);
const char* GetAccessTypeName(int code);
const char* GetVrmlAccessTypeName(int code);
int GetAccessTypeCode(const char* name, bool strict);
int GetAccessTypeCode(const CString& name, bool strict);
int GetVrmlAccessTypeCode(const char* name, bool strict);
int StripAccessSuffix(CString& name);
