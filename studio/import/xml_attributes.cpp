// The attribute value readers of the X3D XML import and the url helpers the
// node readers share. Attribute texts are UTF-8; numbers are read in the C
// locale whatever the user's locale.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "studio/import/text_cursor.h"
#include "studio/import/xml_parse.h"
#include "studio/scene/node_base.h"
#include "studio/scene/studio_utils.h"

namespace {

bool IsSeparatorByte(char c) { return (static_cast<unsigned char>(c) <= 32 && c != 0) || c == ','; }

// The attribute's value as the DOM holds it (ending at a NUL), valid until
// the map is asked again; false when absent or unreadable.
bool AttributeView(IXMLDOMNamedNodeMap* map, const char* name, std::string_view& value) {
  return map && name && FindAttributeValue(map, name, &value) == S_OK;
}

// The attribute's value, copied; false when absent or unreadable.
bool AttributeValue(IXMLDOMNamedNodeMap* map, const char* name, std::string& value) {
  std::string_view view;
  if (!AttributeView(map, name, view)) return false;
  value.assign(view);
  return true;
}

// A number token in the C locale (cut at its end); text that is no number
// and non-finite values give 0. The classic reader's conversion: strtod's
// number, reached directly for plain decimal tokens.
double ToDouble(const char* token) {
  double value = ReadNumberToken(token, token + std::strlen(token));
  return std::isfinite(value) ? value : 0.0;
}

// Integers saturate at the 32-bit limits.
int AttributeToInt(const char* token) {
  long long value = std::strtoll(token, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Calls convert on each token of the text (cut in place), at most limit
// times; returns the number of tokens seen.
template <typename Convert>
size_t EachToken(std::string& text, size_t limit, Convert convert) {
  size_t seen = 0;
  const char* cursor = text.c_str();
  while (seen < limit) {
    SkipSeparators(cursor);
    if (!*cursor) break;
    char* start = text.data() + (cursor - text.c_str());
    char* end = text.data() + (SkipAttributeToken(cursor) - text.c_str());
    char saved = *end;
    *end = '\0';
    convert(start, seen++);
    *end = saved;
  }
  return seen;
}

// Up to n leading tokens into the array; true when exactly n were read.
template <typename T, typename Convert>
bool ReadLeadingTokens(IXMLDOMNamedNodeMap* map, const char* name, T* values, int n, Convert convert) {
  std::string value;
  if (!AttributeValue(map, name, value) || n <= 0) return false;
  size_t read = EachToken(value, static_cast<size_t>(n), [&](const char* token, size_t i) { values[i] = convert(token); });
  return read == static_cast<size_t>(n);
}

// A new array of every token with its count; null and 0 when none.
template <typename T, typename Convert>
T* ReadTokenArray(IXMLDOMNamedNodeMap* map, const char* name, int& count, Convert convert) {
  count = 0;
  std::string value;
  if (!AttributeValue(map, name, value)) return nullptr;
  size_t tokens = EachToken(value, static_cast<size_t>(INT_MAX), [](const char*, size_t) {});
  if (tokens == 0) return nullptr;
  auto* values = new T[tokens];
  EachToken(value, tokens, [&](const char* token, size_t i) { values[i] = convert(token); });
  count = static_cast<int>(tokens);
  return values;
}

// The numbers last read from a text, one text kept per slot. Many elements
// write the same text or take the same default (a Transform's "0 0 1 0"), and
// the numbers of a text and count never change. The slot is picked by the
// attribute name's address (the readers pass literals), so that the names
// read one after the other keep their texts apart; a slot is only used for
// the very same text and count.
struct RememberedNumbers {
  static constexpr int kMost = 4;
  const char* name = nullptr;
  int n = 0;
  size_t read = 0;
  std::string text;
  double values[kMost] = {0, 0, 0, 0};
};

RememberedNumbers& RememberedNumbersFor(const char* name) {
  thread_local RememberedNumbers slots[64];
  const auto address = reinterpret_cast<std::uintptr_t>(name);
  return slots[(address ^ (address >> 6)) % 64];
}

}  // namespace

void SkipSeparators(const char*& cursor) {
  while (*cursor && IsSeparatorByte(*cursor)) ++cursor;
}

const char* SkipAttributeToken(const char*& cursor) {
  while (*cursor && !IsSeparatorByte(*cursor)) ++cursor;
  return cursor;
}

IXMLDOMNode* FindAttributeNode(IXMLDOMNamedNodeMap* map, const char* name) {
  if (!map || !name) return nullptr;
  IXMLDOMNode* node = nullptr;
  if (map->getNamedItem(name, &node) != S_OK || !node) return nullptr;
  DOMNodeType type = NODE_INVALID;
  if (node->get_nodeType(&type) != S_OK || type != NODE_ATTRIBUTE) {
    node->Release();
    return nullptr;
  }
  return node;
}

bool ReadAttributeText(IXMLDOMNamedNodeMap* map, const char* name, CString& text) {
  text.Empty();
  std::string_view value;
  // The DOM builds its texts of C strings, so no NUL is inside: the value
  // is taken whole.
  if (AttributeView(map, name, value)) text = CString(value);
  return !text.IsEmpty();
}

CString GetAttributeText(IXMLDOMNamedNodeMap* map, const char* name) {
  CString text;
  ReadAttributeText(map, name, text);
  return text;
}

bool ReadAttributeBool(IXMLDOMNamedNodeMap* map, const char* name, bool defaultValue) {
  std::string_view value;
  if (!AttributeView(map, name, value)) return defaultValue;
  const char* cursor = value.data();
  SkipSeparators(cursor);
  return *cursor == 't' || *cursor == 'T';
}

bool ReadAttributeNumbers(IXMLDOMNamedNodeMap* map, const char* name, double* values, int n) {
  constexpr int kRemembered = RememberedNumbers::kMost;
  if (n <= 0 || n > kRemembered) return ReadLeadingTokens<double>(map, name, values, n, ToDouble);
  // The text is compared where the DOM holds it, and copied only into a
  // slot that takes it.
  std::string_view value;
  if (!AttributeView(map, name, value)) return false;
  RememberedNumbers& slot = RememberedNumbersFor(name);
  if (slot.name != name || slot.n != n || slot.text != value) {
    slot.name = nullptr;
    slot.text = value;
    double read[kRemembered];
    slot.read =
        EachToken(slot.text, static_cast<size_t>(n), [&](const char* token, size_t i) { read[i] = ToDouble(token); });
    std::copy(read, read + slot.read, slot.values);
    slot.name = name;
    slot.n = n;
  }
  std::copy(slot.values, slot.values + slot.read, values);
  return slot.read == static_cast<size_t>(n);
}

double ReadAttributeDouble(IXMLDOMNamedNodeMap* map, const char* name, double defaultValue) {
  ReadAttributeNumbers(map, name, &defaultValue, 1);
  return defaultValue;
}

bool ReadAttributeInts(IXMLDOMNamedNodeMap* map, const char* name, int* values, int n) {
  return ReadLeadingTokens<int>(map, name, values, n, AttributeToInt);
}

int ReadAttributeInt(IXMLDOMNamedNodeMap* map, const char* name, int defaultValue) {
  ReadAttributeInts(map, name, &defaultValue, 1);
  return defaultValue;
}

double* ReadAttributeDoubleArray(IXMLDOMNamedNodeMap* map, const char* name, int& count) {
  return ReadTokenArray<double>(map, name, count, ToDouble);
}

int* ReadAttributeIntArray(IXMLDOMNamedNodeMap* map, const char* name, int& count) {
  return ReadTokenArray<int>(map, name, count, AttributeToInt);
}

int* ReadAttributeBoolArray(IXMLDOMNamedNodeMap* map, const char* name, int& count) {
  return ReadTokenArray<int>(map, name, count, [](const char* token) { return (*token == 't' || *token == 'T') ? 1 : 0; });
}

bool ReadAttributeStrings(IXMLDOMNamedNodeMap* map, const char* name, CStringList& list) {
  list.RemoveAll();
  std::string_view value;
  if (!AttributeView(map, name, value)) return false;
  bool doubleMode = false, singleMode = false;
  const char* cursor = value.data();
  for (;;) {
    SkipSeparators(cursor);
    if (!*cursor) break;
    if (*cursor == '"') {
      doubleMode = true;
      ++cursor;
    } else if (*cursor == '\'') {
      singleMode = true;
      ++cursor;
    }
    // Inside quotes \" and \\ (and \' between single quotes) stand for the
    // characters themselves (the studio's writer escapes them), so a value
    // ending in a backslash keeps its closing quote; an unquoted value is
    // taken as it stands.
    const bool quoted = doubleMode || singleMode;
    std::string item;
    while (*cursor) {
      if (quoted && *cursor == '\\' && (cursor[1] == '"' || cursor[1] == '\\' || (singleMode && cursor[1] == '\''))) {
        item += cursor[1];
        cursor += 2;
        continue;
      }
      if ((doubleMode && *cursor == '"') || (singleMode && *cursor == '\'')) break;
      item += *cursor;
      ++cursor;
    }
    list.AddTail(CString(item.c_str()));
    if (*cursor) ++cursor;
  }
  return !list.IsEmpty();
}

CString GetNodeName(IXMLDOMNode* node) {
  std::string name;
  if (!node || node->get_nodeName(&name) != S_OK) return CString();
  return CString(std::move(name));
}

void CXmlParse::PickUrls(CStringList& items, CString& localUrl, int& webFlag, CString& webUrl) {
  bool haveLocal = false, haveWeb = false;
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    const CString& item = items.GetNext(pos);
    if (item.IsEmpty()) continue;
    if (std::strncmp(item.GetString(), "http:", 5) == 0) {
      if (!haveWeb) {
        webUrl = item;
        webFlag = 1;
        haveWeb = true;
      }
      continue;
    }
    if (haveLocal) continue;
    haveLocal = true;
    if (!IsAbsolutePath(item) && (m_nFlags & kImportDetached) && !m_strSourceFolder.IsEmpty())
      localUrl = m_strSourceFolder + "/" + item;
    else
      localUrl = item;
  }
}

CString CXmlParse::ReadUrlAttribute(IXMLDOMNamedNodeMap* map, const char* name, int* webFlag, CString* webUrl,
                                    bool firstOnly) {
  CStringList items;
  ReadAttributeStrings(map, name, items);
  if (firstOnly) return items.IsEmpty() ? CString() : items.GetHead();
  CString localUrl, web;
  int flag = 0;
  PickUrls(items, localUrl, flag, web);
  if (webFlag) *webFlag = flag;
  if (webUrl) *webUrl = web;
  return localUrl;
}
