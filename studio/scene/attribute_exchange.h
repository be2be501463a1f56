// Field exchange by X3D field name: the value-kind tests and the copies
// between a node member and a CField value in both directions, shared by the
// classes' SetFieldFromAttribute. A name matches only with the value kind (and
// vector width) listed for it; the exchange writes or reads the member directly.
#pragma once

#include "platform/mfc/cstring.h"
#include "studio/scene/field_values.h"

// Text enumerations of the Text node.
int ParseTextJustify(const char* text);   // "END" 2, "FIRST" 3, "MIDDLE" 1, else 0
const char* JustifyKeyword(int code);     // any other code: "BEGIN"
int ParseFontStyle(const char* text);     // "BOLD" 1, "ITALIC" 2, "BOLDITALIC" 3, else 0
const char* FontStyleKeyword(int code);   // any other code: "PLAIN"
int ParseFontFamily(const char* text);    // "" and "SERIF" 0, "SANS" 1, "TYPEWRITER" 2, else 3

namespace attribute_exchange {

// Field-value kind codes.
enum : int {
  kInt = 1, kFloat = 2, kVector = 3, kBool = 4, kString = 5, kFloatArray = 8, kVectorArray = 9,
  kStringArray = 11, kNodeArray = 12
};

inline bool IsKind(const CField* value, int kind) { return value && value->m_nKind == kind; }
inline bool IsVector(const CField* value, int width) {
  return IsKind(value, kVector) && static_cast<const CVectorField*>(value)->m_nWidth == width;
}
inline bool IsVectorArray(const CField* value, int width) {
  return IsKind(value, kVectorArray) && static_cast<const CVectorArrayField*>(value)->m_nWidth == width;
}
inline bool Named(const char* name, const char* fieldName) { return CString(name ? name : "") == fieldName; }

// Each returns true (the name is recognised) once the kind matched.
inline bool Vector(CField* value, int width, double* member, bool set) {
  auto* v = static_cast<CVectorField*>(value);
  if (set) {
    for (int i = 0; i < width; ++i) member[i] = i < v->m_Values.GetSize() ? v->m_Values[i] : member[i];
  } else {
    v->m_Values.SetSize(width);
    for (int i = 0; i < width; ++i) v->m_Values[i] = member[i];
  }
  return true;
}

inline bool Double(CField* value, double& member, bool set) {
  auto* v = static_cast<CFloatField*>(value);
  if (set) member = v->m_dValue;
  else v->m_dValue = member;
  return true;
}

template <typename T>
bool Int(CField* value, T& member, bool set) {
  auto* v = static_cast<CIntField*>(value);
  if (set) member = static_cast<T>(v->m_nValue);
  else v->m_nValue = static_cast<std::int32_t>(member);
  return true;
}

template <typename T>
bool Bool(CField* value, T& member, bool set) {
  auto* v = static_cast<CBoolField*>(value);
  if (set) member = static_cast<T>(v->m_bValue ? 1 : 0);
  else v->m_bValue = member ? 1 : 0;
  return true;
}

inline bool Text(CField* value, CString& member, bool set) {
  auto* v = static_cast<CStringField*>(value);
  if (set) member = v->m_strValue;
  else v->m_strValue = member;
  return true;
}

// A single text carried in a string array: set takes the first element (none
// keeps the member), read gives a one-element array.
inline bool TextInArray(CField* value, CString& member, bool set) {
  auto* v = static_cast<CStringArrayField*>(value);
  if (set) {
    if (v->m_Values.GetSize() > 0) member = v->m_Values[0];
  } else {
    v->m_Values.RemoveAll();
    v->m_Values.Add(member);
  }
  return true;
}

// An array member of memberCount doubles: set only when the value holds as
// many (the node's arrays are never resized); read refills the value.
inline bool DoubleArray(CFieldDoubleArray& values, double* member, int memberCount, bool set) {
  if (memberCount < 0 || (memberCount > 0 && !member)) return false;
  if (set) {
    if (values.GetSize() != memberCount) return false;
    for (int i = 0; i < memberCount; ++i) member[i] = values[i];
  } else {
    values.SetSize(memberCount);
    for (int i = 0; i < memberCount; ++i) values[i] = member[i];
  }
  return true;
}

}  // namespace attribute_exchange
