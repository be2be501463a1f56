#include "studio/scene/field_values.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/mfc/carchive.h"
#include "platform/mfc/cnumbers.h"
#include "studio/import/text_cursor.h"
#include "studio/scene/node_base.h"
#include "studio/scene/studio_utils.h"

IMPLEMENT_DYNAMIC(CField, CObject)
IMPLEMENT_SERIAL(CIntField, CField, 1)
IMPLEMENT_SERIAL(CFloatField, CField, 1)
IMPLEMENT_SERIAL(CVectorField, CField, 1)
IMPLEMENT_SERIAL(CBoolField, CField, 1)
IMPLEMENT_SERIAL(CStringField, CField, 1)
IMPLEMENT_SERIAL(CNodeField, CField, 1)
IMPLEMENT_SERIAL(CIntArrayField, CField, 1)
IMPLEMENT_SERIAL(CFloatArrayField, CField, 1)
IMPLEMENT_SERIAL(CVectorArrayField, CField, 1)
IMPLEMENT_SERIAL(CBoolArrayField, CField, 1)
IMPLEMENT_SERIAL(CStringArrayField, CField, 1)
IMPLEMENT_SERIAL(CNodeArrayField, CField, 1)

namespace {

constexpr double kValueTolerance = 0.001;

bool DoubleChanged(double oldValue, double newValue) { return std::fabs(oldValue - newValue) > kValueTolerance; }

// Skips separators (whitespace, control bytes, bytes of 0x80 and above, commas)
// without ever failing at the end of the text.
void SkipSeparators(char*& cursor) { SkipSeparatorsChecked(cursor, true); }

// A number printed with "%f" and shortened.
CString FormatNumber(double value) {
  CString text;
  text.Format("%f", value);
  TrimNumberText(text);
  return text;
}

// The separator after element i of a list: a line break after every group.
void AppendListSeparator(CString& out, INT_PTR i, int group, bool singleLine, const char* indent) {
  if (i % group == group - 1) {
    if (indent) {
      out += "\n";
      out += indent;
    } else if (singleLine) {
      out += ", ";
    } else {
      out += "\r\n";
    }
  } else {
    out += " ";
  }
}

// Converts one number at p, looking at most 50 characters ahead when the rest
// of the text is long, so each conversion costs the same however long the list.
template <typename Convert>
bool ConvertWindowed(char* p, char** end, Convert convert) {
  size_t remaining = strnlen(p, 61);
  if (remaining > 60) {
    char saved = p[50];
    p[50] = '\0';
    bool ok = convert(p, end);
    p[50] = saved;
    return ok;
  }
  return convert(p, end);
}

template <typename T, typename Array, typename Convert, typename Changed>
int ParseNumberList(Array& target, char*& cursor, int* changed, Convert convert, Changed differs) {
  int count = 0;
  char* p = cursor;
  T value{};
  auto convertOne = [&](char* s, char** e) { return convert(s, e, &value); };
  for (;;) {
    if (*p == '\0') break;
    SkipSeparators(p);
    if (*p == '\0') break;
    char* end = p;
    if (!ConvertWindowed(p, &end, convertOne)) break;
    ++count;
    p = end;
  }
  bool anyChange = false;
  if (target.GetSize() != count) {
    target.SetSize(count);
    anyChange = true;
  }
  p = cursor;
  for (int i = 0; i < count; ++i) {
    if (*p == '\0') break;
    SkipSeparators(p);
    char* end = p;
    value = T{};
    ConvertWindowed(p, &end, convertOne);
    if (differs(target[i], value)) anyChange = true;
    target[i] = value;
    p = end;
  }
  cursor = p;
  if (anyChange && changed) *changed = 1;
  return count;
}

bool ConvertDouble(char* s, char** end, double* out) {
  *out = AfxStrToDouble(s, end);
  return *end != s;
}

bool ConvertInt(char* s, char** end, std::int32_t* out) {
  long v = std::strtol(s, end, 10);
  *out = static_cast<std::int32_t>(v);
  return *end != s;
}

void SerializeDoubles(CArchive& ar, CFieldDoubleArray& values) {
  values.Serialize(ar);
}

}  // namespace

int ParseDoubleList(CFieldDoubleArray& target, char*& cursor, int* changed) {
  return ParseNumberList<double>(target, cursor, changed, ConvertDouble,
                                 [](double a, double b) { return DoubleChanged(a, b); });
}

int ParseIntList(CFieldIntArray& target, char*& cursor, int* changed) {
  return ParseNumberList<std::int32_t>(target, cursor, changed, ConvertInt,
                                       [](std::int32_t a, std::int32_t b) { return a != b; });
}

// ---- CField ----

CField::CField(int kind, const char* type, const char* name) : m_nKind(kind), m_strType(type), m_strName(name) {}

CField::CField(const CField& source)
    : CObject(), m_nKind(source.m_nKind), m_strType(source.m_strType), m_strName(source.m_strName),
      m_nAccessType(source.m_nAccessType), m_nPageMode(source.m_nPageMode), m_nStoredTag(source.m_nStoredTag),
      m_bNotOwner(source.m_bNotOwner), m_nPageFlag(source.m_nPageFlag) {}

void CField::Serialize(CArchive& ar) { SerializeBase(ar); }

// ---- CIntField ----

void CIntField::Serialize(CArchive& ar) {
  if (ar.IsStoring()) ar << static_cast<int>(m_nValue);
  else { int v = 0; ar >> v; m_nValue = v; }
  SerializeBase(ar);
}

void CIntField::FormatValue(CString& out, bool, const char*) { out.Format("%d", m_nValue); }

int CIntField::ParseValue(char*& cursor) {
  std::int32_t v = std::atoi(cursor);
  SkipToken(cursor);
  SkipSeparators(cursor);
  int changed = v != m_nValue;
  m_nValue = v;
  if (changed) m_bChanged = 1;
  return changed;
}

int CIntField::SetValueFromString(const char* text) {
  std::int32_t v = std::atoi(text ? text : "");
  int changed = v != m_nValue;
  m_nValue = v;
  if (changed) m_bChanged = 1;
  return changed;
}

// ---- CFloatField ----

void CFloatField::Serialize(CArchive& ar) {
  if (ar.IsStoring()) ar << m_dValue;
  else ar >> m_dValue;
  SerializeBase(ar);
}

void CFloatField::FormatValue(CString& out, bool, const char*) { out = FormatNumber(m_dValue); }

int CFloatField::ParseValue(char*& cursor) {
  CFieldDoubleArray list;
  int dummy = 0;
  int count = ParseDoubleList(list, cursor, &dummy);
  SkipSeparators(cursor);
  if (count == 1) {
    int changed = DoubleChanged(m_dValue, list[0]);
    m_dValue = list[0];
    if (changed) m_bChanged = 1;
    return changed;
  }
  if (count >= 2) {
    m_bChanged = 1;
    return 1;
  }
  return 0;
}

int CFloatField::SetValueFromString(const char* text) {
  double v = AfxAtoF(text);
  int changed = DoubleChanged(m_dValue, v);
  m_dValue = v;
  if (changed) m_bChanged = 1;
  return changed;
}

// ---- CVectorField ----

CVectorField::CVectorField(const char* type, const char* name, int width) : CField(3, type, name), m_nWidth(width) {
  m_Values.SetSize(width);
}

CVectorField::CVectorField(const CVectorField& source, CNode__*, int) : CField(source), m_nWidth(source.m_nWidth) {
  m_Values.Copy(source.m_Values);
}

void CVectorField::Serialize(CArchive& ar) {
  SerializeDoubles(ar, m_Values);
  if (ar.IsStoring()) ar << static_cast<int>(m_nWidth);
  else { int w = 0; ar >> w; m_nWidth = w; }
  SerializeBase(ar);
}

void CVectorField::FormatValue(CString& out, bool, const char*) {
  out.Empty();
  INT_PTR n = std::min<INT_PTR>(m_Values.GetSize(), m_nWidth);
  for (INT_PTR i = 0; i < n; ++i) {
    if (i) out += " ";
    out += FormatNumber(m_Values[i]);
  }
}

int CVectorField::ParseValue(char*& cursor) {
  int changed = 0;
  int count = ParseDoubleList(m_Values, cursor, &changed);
  SkipSeparators(cursor);
  if (count != m_nWidth) {
    // A vector with the wrong number of components becomes a zero vector.
    m_Values.SetSize(m_nWidth);
    for (int i = 0; i < m_nWidth; ++i) m_Values[i] = 0.0;
  }
  if (changed) m_bChanged = 1;
  return changed;
}

int CVectorField::SetValueFromString(const char* text) {
  CString copy(text ? text : "");
  std::string buffer = copy.str();
  char* cursor = buffer.data();
  return ParseValue(cursor);
}

int CVectorField::SetValues(const double* values) {
  if (m_Values.GetSize() < m_nWidth) m_Values.SetSize(m_nWidth);
  int count = 0;
  for (int i = 0; i < m_nWidth; ++i) {
    if (DoubleChanged(m_Values[i], values[i])) ++count;
    m_Values[i] = values[i];
  }
  if (count) m_bChanged = 1;
  return count;
}

int CVectorField::SetComponent(int index, double value) {
  if (index < 0 || index >= m_nWidth) return 0;
  if (m_Values.GetSize() < m_nWidth) m_Values.SetSize(m_nWidth);
  int changed = DoubleChanged(m_Values[index], value);
  m_Values[index] = value;
  if (changed) m_bChanged = 1;
  return changed;
}

// ---- CBoolField ----

void CBoolField::Serialize(CArchive& ar) {
  if (ar.IsStoring()) ar << static_cast<int>(m_bValue);
  else { int v = 0; ar >> v; m_bValue = v; }
  SerializeBase(ar);
}

void CBoolField::FormatValue(CString& out, bool, const char*) { out = m_bValue ? "TRUE" : "FALSE"; }

int CBoolField::ParseValue(char*& cursor) {
  std::int32_t v = (*cursor == 'T' || *cursor == 't') ? 1 : 0;
  SkipToken(cursor);
  SkipSeparators(cursor);
  int changed = v != m_bValue;
  m_bValue = v;
  if (changed) m_bChanged = 1;
  return changed;
}

int CBoolField::SetValueFromString(const char* text) {
  std::string buffer(text ? text : "");
  char* cursor = buffer.data();
  return ParseValue(cursor);
}

// ---- CStringField ----

void CStringField::Serialize(CArchive& ar) {
  if (ar.IsStoring()) ar << m_strValue;
  else ar >> m_strValue;
  SerializeBase(ar);
}

void CStringField::FormatValue(CString& out, bool, const char* indent) {
  out = indent ? EscapeXml(m_strValue) : m_strValue;
}

int CStringField::ParseValue(char*& cursor) {
  char quote = *cursor;
  if (quote != '"' && quote != '\'') return 0;
  const char* close = std::strchr(cursor + 1, quote);
  if (!close) return 0;
  CString value(cursor + 1, static_cast<int>(close - cursor - 1));
  cursor = const_cast<char*>(close) + 1;
  SkipSeparators(cursor);
  int changed = value != m_strValue;
  m_strValue = value;
  if (changed) m_bChanged = 1;
  return changed;
}

int CStringField::SetValueFromString(const char* text) {
  CString value(text ? text : "");
  int changed = value != m_strValue;
  m_strValue = value;
  if (changed) m_bChanged = 1;
  return changed;
}

// ---- CNodeField ----

CNodeField::CNodeField(const CNodeField& source, CNode__* parent, int copyFlags) : CField(source) {
  if (source.m_pNode) m_pNode = CloneNode(source.m_pNode, parent, copyFlags);
}

CNodeField::~CNodeField() {
  if (!m_bNotOwner) delete m_pNode;
}

// ---- integer, float and vector lists ----

namespace {

template <typename Array, typename Format>
void FormatList(CString& out, const Array& values, int group, bool singleLine, const char* indent, Format format) {
  out.Empty();
  INT_PTR n = values.GetSize();
  for (INT_PTR i = 0; i < n; ++i) {
    out += format(values[i]);
    if (i + 1 < n) AppendListSeparator(out, i, group, singleLine, indent);
  }
}

template <typename Array, typename Format>
bool WriteList(FILE* file, const Array& values, int group, const char* indent, Format format) {
  CString line;
  INT_PTR n = values.GetSize();
  for (INT_PTR i = 0; i < n; ++i) {
    if (!line.IsEmpty()) line += " ";
    line += format(values[i]);
    if (i % group == group - 1) {
      std::fprintf(file, "%s%s\n", indent ? indent : "", line.GetString());
      line.Empty();
    }
  }
  if (!line.IsEmpty()) std::fprintf(file, "%s%s\n", indent ? indent : "", line.GetString());
  return true;
}

CString FormatInt(std::int32_t v) {
  CString text;
  text.Format("%d", v);
  return text;
}

// Parses an optionally bracketed list; the closing bracket is stepped over
// only when the opening one was there.
template <typename Array, typename Parse>
int ParseBracketedList(Array& values, char*& cursor, Parse parse, bool wholeText) {
  int changed = 0;
  int opened = ConsumeChar('[', cursor);
  parse(values, cursor, &changed);
  SkipSeparators(cursor);
  if (opened && *cursor == ']') {
    // Inside a file the value goes on; a whole text may end after it.
    if (wholeText) {
      ++cursor;
      SkipSeparators(cursor);
    } else {
      ConsumeChar(']', cursor);
    }
  }
  return changed;
}

// Runs a parse over a private copy of a whole text. A text that ends right
// after its closing bracket is accepted; one that ends right after an opening
// bracket changes nothing.
template <typename F>
int ParseWholeText(const char* text, F parse) {
  std::string buffer(text ? text : "");
  char* cursor = buffer.data();
  try {
    return parse(cursor);
  } catch (CImportError&) {
    return 0;
  }
}

}  // namespace

void CIntArrayField::Serialize(CArchive& ar) {
  m_Values.Serialize(ar);
  SerializeBase(ar);
}

void CIntArrayField::FormatValue(CString& out, bool singleLine, const char* indent) {
  FormatList(out, m_Values, 6, singleLine, indent, FormatInt);
}

int CIntArrayField::ParseListAt(char*& cursor, bool wholeText) {
  int changed = ParseBracketedList(m_Values, cursor, ParseIntList, wholeText);
  if (changed) m_bChanged = 1;
  return changed;
}

int CIntArrayField::ParseValue(char*& cursor) { return ParseListAt(cursor, false); }

int CIntArrayField::SetValueFromString(const char* text) {
  return ParseWholeText(text, [this](char*& c) { return ParseListAt(c, true); });
}

bool CIntArrayField::WriteValue(FILE* out, const char* indent) { return WriteList(out, m_Values, 6, indent, FormatInt); }

void CFloatArrayField::Serialize(CArchive& ar) {
  SerializeDoubles(ar, m_Values);
  SerializeBase(ar);
}

void CFloatArrayField::FormatValue(CString& out, bool singleLine, const char* indent) {
  FormatList(out, m_Values, 6, singleLine, indent, FormatNumber);
}

int CFloatArrayField::ParseListAt(char*& cursor, bool wholeText) {
  int changed = ParseBracketedList(m_Values, cursor, ParseDoubleList, wholeText);
  if (changed) m_bChanged = 1;
  return changed;
}

int CFloatArrayField::ParseValue(char*& cursor) { return ParseListAt(cursor, false); }

int CFloatArrayField::SetValueFromString(const char* text) {
  return ParseWholeText(text, [this](char*& c) { return ParseListAt(c, true); });
}

bool CFloatArrayField::WriteValue(FILE* out, const char* indent) { return WriteList(out, m_Values, 6, indent, FormatNumber); }

CVectorArrayField::CVectorArrayField(const char* type, const char* name, int width)
    : CField(9, type, name), m_nWidth(width) {}

CVectorArrayField::CVectorArrayField(const CVectorArrayField& source, CNode__*, int)
    : CField(source), m_nWidth(source.m_nWidth) {
  m_Values.Copy(source.m_Values);
}

void CVectorArrayField::Serialize(CArchive& ar) {
  SerializeDoubles(ar, m_Values);
  if (ar.IsStoring()) ar << static_cast<int>(m_nWidth);
  else { int w = 0; ar >> w; m_nWidth = w; }
  SerializeBase(ar);
}

void CVectorArrayField::FormatValue(CString& out, bool singleLine, const char* indent) {
  FormatList(out, m_Values, m_nWidth > 0 ? m_nWidth : 1, singleLine, indent, FormatNumber);
}

int CVectorArrayField::ParseValue(char*& cursor) { return ParseListAt(cursor, false); }

int CVectorArrayField::ParseListAt(char*& cursor, bool wholeText) {
  int changed = ParseBracketedList(m_Values, cursor, ParseDoubleList, wholeText);
  if (m_nWidth > 0 && m_Values.GetSize() % m_nWidth != 0) {
    // An incomplete last tuple is dropped.
    m_Values.SetSize(m_Values.GetSize() - m_Values.GetSize() % m_nWidth);
    changed = 1;
  }
  if (changed) m_bChanged = 1;
  return changed;
}

int CVectorArrayField::SetValueFromString(const char* text) {
  return ParseWholeText(text, [this](char*& c) { return ParseListAt(c, true); });
}

bool CVectorArrayField::WriteValue(FILE* out, const char* indent) {
  return WriteList(out, m_Values, m_nWidth > 0 ? m_nWidth : 1, indent, FormatNumber);
}

void CBoolArrayField::Serialize(CArchive& ar) {
  m_Values.Serialize(ar);
  SerializeBase(ar);
}

// ---- CStringArrayField ----

void CStringArrayField::Serialize(CArchive& ar) {
  m_Values.Serialize(ar);
  SerializeBase(ar);
}

void CStringArrayField::FormatValue(CString& out, bool singleLine, const char* indent) {
  out.Empty();
  INT_PTR n = m_Values.GetSize();
  for (INT_PTR i = 0; i < n; ++i) {
    out += "\"";
    out += indent ? EscapeXml(m_Values[i]) : m_Values[i];
    out += "\"";
    if (i + 1 < n) {
      if (indent) {
        out += "\n";
        out += indent;
      } else {
        out += singleLine ? ", " : "\r\n";
      }
    }
  }
}

int CStringArrayField::ParseValue(char*& cursor) {
  CStringList list;
  ReadMFString(cursor, false, &list);
  m_Values.RemoveAll();
  for (POSITION pos = list.GetHeadPosition(); pos;) m_Values.Add(list.GetNext(pos));
  return 1;
}

int CStringArrayField::SetValueFromString(const char* text) {
  CStringArray old;
  old.Copy(m_Values);
  m_Values.RemoveAll();
  const char* p = text ? text : "";
  if (*p) {
    while (*p && IsSeparator(*p)) ++p;
    if (*p != '"') {
      CString rest(p);
      int len = rest.GetLength();
      if (len > 2 && rest[0] == '\'' && rest[len - 1] == '\'') rest = rest.Mid(1, len - 2);
      m_Values.Add(rest);
    } else {
      while (*p == '"') {
        const char* close = std::strchr(p + 1, '"');
        if (!close) break;
        m_Values.Add(CString(p + 1, static_cast<int>(close - p - 1)));
        p = close + 1;
        while (*p && IsSeparator(*p)) ++p;
      }
    }
  }
  int changed = old.GetSize() != m_Values.GetSize();
  for (INT_PTR i = 0; !changed && i < m_Values.GetSize(); ++i) changed = old[i] != m_Values[i];
  if (changed) m_bChanged = 1;
  return changed;
}

int CStringArrayField::SetElement(int index, const char* text) {
  if (index < 0 || index >= m_Values.GetSize()) return 0;
  CString value(text ? text : "");
  int changed = value != m_Values[index];
  m_Values[index] = value;
  return changed;
}

// ---- CNodeArrayField ----

CNodeArrayField::CNodeArrayField(const CNodeArrayField& source, CNode__* parent, int copyFlags) : CField(source) {
  for (INT_PTR i = 0; i < source.m_Nodes.GetSize(); ++i) {
    auto* node = static_cast<CNode__*>(source.m_Nodes[i]);
    if (!node) continue;
    if (CNode__* copy = CloneNode(node, parent, copyFlags)) m_Nodes.Add(copy);
  }
}

CNodeArrayField::~CNodeArrayField() {
  if (!m_bNotOwner)
    for (INT_PTR i = 0; i < m_Nodes.GetSize(); ++i) delete m_Nodes[i];
}

bool CNodeArrayField::RemoveNode(CNode__* node) {
  for (INT_PTR i = 0; i < m_Nodes.GetSize(); ++i) {
    if (m_Nodes[i] == node) {
      node->SetParent(nullptr);
      m_Nodes.RemoveAt(i);
      return true;
    }
  }
  return false;
}

// ---- factory and copies ----

CField* CreateFieldByType(const char* fieldName, const char* typeName, int accessType, const char* valueText) {
  CString t(typeName ? typeName : "");
  const char* type = t.GetString();
  const char* name = fieldName ? fieldName : "";
  auto is = [&](std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (t == n) return true;
    return false;
  };
  CField* field;
  if (is({"MFVec3f", "MFColor", "MFVec3d"})) field = new CVectorArrayField(type, name, 3);
  else if (is({"MFColorRGBA", "MFRotation"})) field = new CVectorArrayField(type, name, 4);
  else if (is({"MFVec2f", "MFVec2d"})) field = new CVectorArrayField(type, name, 2);
  else if (is({"MFDouble", "MFFloat", "MFTime"})) field = new CFloatArrayField(type, name);
  else if (is({"SFVec3f", "SFColor", "SFVec3d"})) field = new CVectorField(type, name, 3);
  else if (is({"SFColorRGBA", "SFRotation"})) field = new CVectorField(type, name, 4);
  else if (is({"SFVec2f", "SFVec2d"})) field = new CVectorField(type, name, 2);
  else if (is({"SFDouble", "SFFloat", "SFTime"})) field = new CFloatField(type, name);
  else if (t == "SFBool") field = new CBoolField(type, name);
  else if (t == "MFBool") field = new CBoolArrayField(type, name);
  else if (t == "SFNode") field = new CNodeField(type, name);
  else if (t == "MFNode") field = new CNodeArrayField(type, name);
  else if (t == "SFInt32") field = new CIntField(type, name);
  else if (t == "MFInt32") field = new CIntArrayField(type, name);
  else if (t == "MFString") field = new CStringArrayField(type, name);
  else field = new CStringField(type, name);
  field->SetValueFromString(valueText ? valueText : "");
  if (accessType >= 0 && accessType <= 3) field->m_nAccessType = accessType;
  return field;
}

CField* CloneField(const CField* source, CNode__* parent, int copyFlags) {
  if (!source) return nullptr;
  switch (source->m_nKind) {
    case 1: return new CIntField(*static_cast<const CIntField*>(source));
    case 2: return new CFloatField(*static_cast<const CFloatField*>(source));
    case 3: return new CVectorField(*static_cast<const CVectorField*>(source));
    case 4: return new CBoolField(*static_cast<const CBoolField*>(source));
    case 5: return new CStringField(*static_cast<const CStringField*>(source));
    case 6: return (copyFlags & 1) ? nullptr : new CNodeField(*static_cast<const CNodeField*>(source), parent, copyFlags);
    case 7: return new CIntArrayField(*static_cast<const CIntArrayField*>(source));
    case 8: return new CFloatArrayField(*static_cast<const CFloatArrayField*>(source));
    case 9: return new CVectorArrayField(*static_cast<const CVectorArrayField*>(source));
    case 10: return new CBoolArrayField(*static_cast<const CBoolArrayField*>(source));
    case 11: return new CStringArrayField(*static_cast<const CStringArrayField*>(source));
    case 12:
      return (copyFlags & 1) ? nullptr : new CNodeArrayField(*static_cast<const CNodeArrayField*>(source), parent, copyFlags);
    default: return nullptr;
  }
}

// ---- name tables ----

namespace {
const char* const kFieldTypeNames[30] = {
    "SFBool", "MFBool", "SFColor", "MFColor", "SFColorRGBA", "MFColorRGBA", "SFDouble", "MFDouble",
    "SFFloat", "MFFloat", "SFImage", "MFImage", "SFInt32", "MFInt32", "SFNode", "MFNode",
    "SFRotation", "MFRotation", "SFString", "MFString", "SFTime", "MFTime", "SFVec2f", "MFVec2f",
    "SFVec3f", "MFVec3f", "SFVec2d", "MFVec2d", "SFVec3d", "MFVec3d"};
const char* const kAccessNames[4] = {"initializeOnly", "inputOnly", "outputOnly", "inputOutput"};
const char* const kVrmlAccessNames[4] = {"field", "eventIn", "eventOut", "exposedField"};
}  // namespace

const char* GetFieldTypeName(int index) { return (index >= 0 && index < 30) ? kFieldTypeNames[index] : "NULL"; }

int GetFieldTypeCode(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < 30; ++i)
    if (std::strcmp(name, kFieldTypeNames[i]) == 0) return i;
  return -1;
}

int FieldKindOfTypeIndex(int index, int* width) {
  auto vec = [&](int kind, int w) {
    if (width) *width = w;
    return kind;
  };
  switch (index) {
    case 0: return 4;
    case 1: return 10;
    case 2: case 24: case 28: return vec(3, 3);
    case 3: case 25: case 29: return vec(9, 3);
    case 4: case 16: return vec(3, 4);
    case 5: case 17: return vec(9, 4);
    case 22: case 26: return vec(3, 2);
    case 23: case 27: return vec(9, 2);
    case 6: case 8: case 20: return 2;
    case 7: case 9: case 21: return 8;
    case 12: return 1;
    case 13: return 7;
    case 14: return 6;
    case 15: return 12;
    case 19: return 11;
    default: return 5;
  }
}

const char* GetAccessTypeName(int code) { return (code >= 0 && code < 4) ? kAccessNames[code] : "inputOutput"; }
const char* GetVrmlAccessTypeName(int code) { return (code >= 0 && code < 4) ? kVrmlAccessNames[code] : "inputOutput"; }

int GetAccessTypeCode(const char* name, bool strict) {
  for (int i = 0; name && i < 4; ++i)
    if (std::strcmp(name, kAccessNames[i]) == 0) return i;
  return strict ? -1 : 3;
}

int GetAccessTypeCode(const CString& name, bool strict) { return GetAccessTypeCode(name.GetString(), strict); }

int GetVrmlAccessTypeCode(const char* name, bool strict) {
  for (int i = 0; name && i < 4; ++i)
    if (std::strcmp(name, kVrmlAccessNames[i]) == 0) return i;
  if (!strict) return 3;
  return GetAccessTypeCode(name, true);
}

int StripAccessSuffix(CString& name) {
  int len = name.GetLength();
  if (len > 2 && name[len - 2] == ':') {
    char last = name[len - 1];
    name.Truncate(len - 2);
    return (last >= '0' && last <= '3') ? last - '0' : 3;
  }
  return 3;
}
