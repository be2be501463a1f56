#include "studio/scene/field_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <unordered_map>
#include <vector>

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

// Skips separators in a text that is only read.
void SkipSeparatorsIn(const char*& cursor) {
  while (*cursor && IsSeparator(*cursor)) ++cursor;
}

// How many characters a conversion at p may look at: at most 50 when the rest
// of the text is long, so each conversion costs the same however long the
// list; else the rest of the text.
size_t ConversionWindow(const char* p) {
  size_t remaining = strnlen(p, 61);
  return remaining > 60 ? 50 : remaining;
}

// Whether the token at p is a plain decimal number (an optional minus, then a
// digit or a point, and no hexadecimal prefix), which std::from_chars reads
// exactly as strtod in the "C" locale does. Anything else (a plus sign, "0x",
// "inf", "nan") is left to strtod.
bool IsPlainDecimalStart(const char* p) {
  const char* q = p + (*p == '-' ? 1 : 0);
  if (*q == '.') return true;
  if (*q < '0' || *q > '9') return false;
  return !(q[0] == '0' && (q[1] == 'x' || q[1] == 'X'));
}

// Copies the window at p into a terminated buffer for the strtod family.
template <size_t N>
const char* CopyWindow(const char* p, size_t window, char (&buffer)[N]) {
  size_t n = window < N - 1 ? window : N - 1;
  std::memcpy(buffer, p, n);
  buffer[n] = '\0';
  return buffer;
}

// Converts one number at p within the window; false when there is none.
// Plain decimals go through std::from_chars (no locale, no copy); values it
// cannot give (out of range) and other spellings go through strtod_l in the
// "C" locale, so every result is the one strtod_l gives.
bool ConvertDouble(const char* p, size_t window, const char** end, double* out) {
  if (IsPlainDecimalStart(p)) {
    double value = 0.0;
    std::from_chars_result r = std::from_chars(p, p + window, value);
    if (r.ec == std::errc()) {
      *out = value;
      *end = r.ptr;
      return true;
    }
    if (r.ec == std::errc::invalid_argument) {
      *out = 0.0;
      *end = p;
      return false;
    }
  }
  char buffer[64];
  const char* text = CopyWindow(p, window, buffer);
  char* stop = nullptr;
  *out = AfxStrToDouble(text, &stop);
  *end = p + (stop - text);
  return stop != text;
}

bool ConvertInt(const char* p, size_t window, const char** end, std::int32_t* out) {
  const char* q = p + (*p == '-' ? 1 : 0);
  if (*q >= '0' && *q <= '9') {
    long value = 0;
    std::from_chars_result r = std::from_chars(p, p + window, value);
    if (r.ec == std::errc()) {
      *out = static_cast<std::int32_t>(value);
      *end = r.ptr;
      return true;
    }
  }
  char buffer[64];
  const char* text = CopyWindow(p, window, buffer);
  char* stop = nullptr;
  long value = std::strtol(text, &stop, 10);
  *out = static_cast<std::int32_t>(value);
  *end = p + (stop - text);
  return stop != text;
}

// Reads numbers at the cursor until one fails; the cursor ends after the last
// number read. The numbers go to a scratch list first (on the stack for short
// lists), so each is converted once and the target is sized once.
template <typename T, typename Array, typename Convert, typename Changed>
int ParseNumberList(Array& target, const char*& cursor, int* changed, Convert convert, Changed differs) {
  constexpr int kInline = 16;
  T inlineValues[kInline];
  std::vector<T> more;
  int count = 0;
  const char* p = cursor;
  const char* last = cursor;
  for (;;) {
    if (*p == '\0') break;
    SkipSeparatorsIn(p);
    if (*p == '\0') break;
    const char* end = p;
    T value{};
    if (!convert(p, ConversionWindow(p), &end, &value)) break;
    if (count < kInline) {
      inlineValues[count] = value;
    } else {
      if (more.empty()) {
        more.reserve(kInline * 4);
        more.assign(inlineValues, inlineValues + kInline);
      }
      more.push_back(value);
    }
    ++count;
    p = end;
    last = end;
  }
  const T* values = count > kInline ? more.data() : inlineValues;
  bool anyChange = false;
  if (target.GetSize() != count) {
    target.SetSize(count);
    anyChange = true;
  }
  for (int i = 0; i < count; ++i) {
    if (differs(target[i], values[i])) anyChange = true;
    target[i] = values[i];
  }
  cursor = last;
  if (anyChange && changed) *changed = 1;
  return count;
}

// A whole text as one number, as strtod_l in the "C" locale reads it (leading
// white space skipped, no window); 0 when it holds none.
double ReadWholeDouble(const char* text) {
  if (!text) return 0.0;
  if (IsPlainDecimalStart(text)) {
    double value = 0.0;
    std::from_chars_result r = std::from_chars(text, text + std::strlen(text), value);
    if (r.ec == std::errc()) return value;
    if (r.ec == std::errc::invalid_argument) return 0.0;
  }
  return AfxAtoF(text);
}

// Into a number list or the components of a vector.
template <typename Array>
int ParseDoublesIn(Array& target, const char*& cursor, int* changed) {
  return ParseNumberList<double>(target, cursor, changed, ConvertDouble,
                                 [](double a, double b) { return DoubleChanged(a, b); });
}

void SerializeDoubles(CArchive& ar, CFieldDoubleArray& values) {
  values.Serialize(ar);
}

}  // namespace

// The readers never write into the text; the cursor is handed back as given.
int ParseDoubleList(CFieldDoubleArray& target, char*& cursor, int* changed) {
  const char* p = cursor;
  int count = ParseDoublesIn(target, p, changed);
  cursor += p - cursor;
  return count;
}

int ParseIntList(CFieldIntArray& target, char*& cursor, int* changed) {
  const char* p = cursor;
  int count = ParseNumberList<std::int32_t>(target, p, changed, ConvertInt,
                                            [](std::int32_t a, std::int32_t b) { return a != b; });
  cursor += p - cursor;
  return count;
}

// ---- CField ----

// ---- CRareText ----

CRareText& CRareText::operator=(const char* text) {
  if (m_pText)
    *m_pText = text;
  else if (text && *text)
    m_pText = std::make_unique<CString>(text);
  return *this;
}

// The kept texts are made on any thread and never freed: a field of any
// thread, and one destroyed as the process ends, may point at them. The
// table is looked up by the kept texts' own characters, which stay where
// they are since the texts are neither changed nor moved. Each thread
// remembers the texts it asked for last in a small table of its own, by a
// hash of the text, so that most fields are made without taking the lock.
const CString& CFieldText::Keep(std::string_view text) {
  static const CString* const empty = new CString;
  if (text.empty()) return *empty;
  struct Recent {
    std::size_t hash = 0;
    const CString* text = nullptr;
  };
  constexpr std::size_t kRecentSlots = 64;
  thread_local Recent recent[kRecentSlots];
  const std::size_t hash = std::hash<std::string_view>()(text);
  Recent& slot = recent[hash % kRecentSlots];
  if (slot.text && slot.hash == hash && slot.text->str() == text) return *slot.text;
  struct KeptTexts {
    std::mutex lock;
    std::deque<CString> texts;
    std::unordered_map<std::string_view, const CString*> byText;
  };
  static KeptTexts* const kept = new KeptTexts;
  std::lock_guard<std::mutex> hold(kept->lock);
  const CString* found = nullptr;
  if (auto entry = kept->byText.find(text); entry != kept->byText.end()) {
    found = entry->second;
  } else {
    const CString& made = kept->texts.emplace_back(std::string(text));
    kept->byText.emplace(std::string_view(made.str()), &made);
    found = &made;
  }
  slot = {hash, found};
  return *found;
}

const CString& CRareText::Get() const {
  static const CString empty;
  return m_pText ? *m_pText : empty;
}

CField::CField(int kind, const char* type, const char* name) : m_nKind(kind), m_strType(type), m_strName(name) {}

CField::CField(const CField& source)
    : CObject(), m_nKind(source.m_nKind), m_nStoredTag(source.m_nStoredTag), m_nAccessType(source.m_nAccessType),
      m_bNotOwner(source.m_bNotOwner), m_nPageMode(source.m_nPageMode), m_nPageFlag(source.m_nPageFlag),
      m_strType(source.m_strType), m_strName(source.m_strName) {}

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
  double v = ReadWholeDouble(text);
  int changed = DoubleChanged(m_dValue, v);
  m_dValue = v;
  if (changed) m_bChanged = 1;
  return changed;
}

// ---- CVectorField ----

void CFieldVectorValues::SetSize(INT_PTR count) {
  if (count < 0) AfxThrowInvalidArgException();
  if (count > m_nCapacity) {
    if (count > INT32_MAX) AfxThrowMemoryException();
    auto* more = new (std::nothrow) double[static_cast<size_t>(count)];
    if (!more) AfxThrowMemoryException();
    std::copy_n(GetData(), m_nSize, more);
    if (m_nCapacity > kInline) delete[] m_pMore;
    m_pMore = more;
    m_nCapacity = static_cast<std::int32_t>(count);
  }
  double* data = GetData();
  for (INT_PTR i = m_nSize; i < count; ++i) data[i] = 0.0;
  m_nSize = static_cast<std::int32_t>(count);
}

void CFieldVectorValues::Copy(const CFieldVectorValues& source) {
  if (this == &source) return;
  // A value that fits in place over one that is in place (every copy of a
  // field read from a file) takes the numbers as they are.
  if (source.m_nSize <= kInline && m_nCapacity <= kInline) {
    std::copy_n(source.GetData(), source.m_nSize, m_Inline);
    m_nSize = source.m_nSize;
    return;
  }
  SetSize(source.m_nSize);
  std::copy_n(source.GetData(), m_nSize, GetData());
}

// The record is the array class's: stored the same way, and read through it
// so that a damaged count fails as it does there.
void CFieldVectorValues::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<DWORD_PTR>(m_nSize));
    SerializeElements<double>(ar, GetData(), m_nSize);
    return;
  }
  CFieldDoubleArray loaded;
  loaded.Serialize(ar);
  SetSize(loaded.GetSize());
  std::copy_n(loaded.GetData(), m_nSize, GetData());
}

CVectorField::CVectorField(const char* type, const char* name, int width) : CField(3, type, name), m_nWidth(width) {
  m_Values.SetSize(width);
}

CVectorField::CVectorField(const CVectorField& source, CNode__*, int) : CField(source), m_nWidth(source.m_nWidth) {
  m_Values.Copy(source.m_Values);
}

void CVectorField::Serialize(CArchive& ar) {
  m_Values.Serialize(ar);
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
  const char* p = cursor;
  int changed = ParseFrom(p);
  cursor += p - cursor;
  return changed;
}

int CVectorField::ParseFrom(const char*& cursor) {
  int changed = 0;
  int count = ParseDoublesIn(m_Values, cursor, &changed);
  SkipSeparatorsIn(cursor);
  if (count != m_nWidth) {
    // A vector with the wrong number of components becomes a zero vector.
    m_Values.SetSize(m_nWidth);
    for (int i = 0; i < m_nWidth; ++i) m_Values[i] = 0.0;
  }
  if (changed) m_bChanged = 1;
  return changed;
}

int CVectorField::SetValueFromString(const char* text) {
  // Read in place: the reader never writes into the text.
  const char* cursor = text ? text : "";
  return ParseFrom(cursor);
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

// Runs a parse over a whole text. A text that ends right
// after its closing bracket is accepted; one that ends right after an opening
// bracket changes nothing.
template <typename F>
int ParseWholeText(const char* text, F parse) {
  // The list readers only read the text, so it is read where it stands.
  char* cursor = const_cast<char*>(text ? text : "");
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

namespace {

// The field class a type name makes: the value kind and, for vectors, the
// width. Names the factory does not know make a string field.
struct FieldClassOfType {
  int kind;
  int width;
};

// Looks the type name up by its length and its part after "SF"/"MF", so a
// name costs a few byte compares instead of a string compare per known type.
FieldClassOfType LookupFieldClass(const char* type) {
  constexpr FieldClassOfType kString{5, 0};
  if ((type[0] != 'S' && type[0] != 'M') || type[1] != 'F') return kString;
  const bool multi = type[0] == 'M';
  const char* rest = type + 2;
  const size_t length = std::strlen(rest);
  auto is = [&](const char* suffix) { return std::memcmp(rest, suffix, length) == 0; };
  auto vector = [&](int width) { return FieldClassOfType{multi ? 9 : 3, width}; };
  switch (length) {
    case 4:
      if (is("Bool")) return {multi ? 10 : 4, 0};
      if (is("Node")) return {multi ? 12 : 6, 0};
      if (is("Time")) return {multi ? 8 : 2, 0};
      break;
    case 5:
      if (is("Vec3f") || is("Color") || is("Vec3d")) return vector(3);
      if (is("Vec2f") || is("Vec2d")) return vector(2);
      if (is("Float")) return {multi ? 8 : 2, 0};
      if (is("Int32")) return {multi ? 7 : 1, 0};
      break;
    case 6:
      if (is("Double")) return {multi ? 8 : 2, 0};
      if (is("String")) return {multi ? 11 : 5, 0};
      break;
    case 8:
      if (is("Rotation")) return vector(4);
      break;
    case 9:
      if (is("ColorRGBA")) return vector(4);
      break;
    default:
      break;
  }
  return kString;
}

}  // namespace

CField* CreateFieldByType(const char* fieldName, const char* typeName, int accessType, const char* valueText) {
  const char* type = typeName ? typeName : "";
  const char* name = fieldName ? fieldName : "";
  const FieldClassOfType found = LookupFieldClass(type);
  CField* field;
  switch (found.kind) {
    case 1: field = new CIntField(type, name); break;
    case 2: field = new CFloatField(type, name); break;
    case 3: field = new CVectorField(type, name, found.width); break;
    case 4: field = new CBoolField(type, name); break;
    case 6: field = new CNodeField(type, name); break;
    case 7: field = new CIntArrayField(type, name); break;
    case 8: field = new CFloatArrayField(type, name); break;
    case 9: field = new CVectorArrayField(type, name, found.width); break;
    case 10: field = new CBoolArrayField(type, name); break;
    case 11: field = new CStringArrayField(type, name); break;
    case 12: field = new CNodeArrayField(type, name); break;
    default: field = new CStringField(type, name); break;
  }
  field->SetValueFromString(valueText ? valueText : "");
  if (accessType >= 0 && accessType <= 3) field->m_nAccessType = static_cast<std::int8_t>(accessType);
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
