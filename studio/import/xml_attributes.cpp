// The attribute value readers of the X3D XML import and the url helpers the
// node readers share. Attribute texts are UTF-8; numbers are read in the C
// locale whatever the user's locale.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/mfc/cnumbers.h"
#include "studio/import/xml_parse.h"
#include "studio/scene/node_base.h"
#include "studio/scene/studio_utils.h"

namespace {

bool IsSeparatorByte(char c) { return (static_cast<unsigned char>(c) <= 32 && c != 0) || c == ','; }

// The attribute's value; false when absent or unreadable.
bool AttributeValue(IXMLDOMNamedNodeMap* map, const char* name, std::string& value) {
  IXMLDOMNode* node = FindAttributeNode(map, name);
  if (!node) return false;
  HRESULT hr = node->get_nodeValue(&value);
  node->Release();
  return hr == S_OK;
}

// The tokens of a value, each as its own text.
std::vector<std::string> Tokens(const std::string& value) {
  std::vector<std::string> tokens;
  const char* cursor = value.c_str();
  for (;;) {
    SkipSeparators(cursor);
    if (!*cursor) break;
    const char* start = cursor;
    SkipAttributeToken(cursor);
    tokens.emplace_back(start, cursor);
  }
  return tokens;
}

// A number token in the C locale; text that is no number and non-finite
// values give 0.
double ToDouble(const std::string& token) {
  double value = AfxAtoF(token.c_str());
  return std::isfinite(value) ? value : 0.0;
}

int ToInt(const std::string& token) {
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(token.c_str(), &end, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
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
  std::string value;
  if (AttributeValue(map, name, value)) text = CString(value.c_str());
  return !text.IsEmpty();
}

CString GetAttributeText(IXMLDOMNamedNodeMap* map, const char* name) {
  CString text;
  ReadAttributeText(map, name, text);
  return text;
}

bool ReadAttributeBool(IXMLDOMNamedNodeMap* map, const char* name, bool defaultValue) {
  std::string value;
  if (!AttributeValue(map, name, value)) return defaultValue;
  const char* cursor = value.c_str();
  SkipSeparators(cursor);
  return *cursor == 't' || *cursor == 'T';
}

bool ReadAttributeNumbers(IXMLDOMNamedNodeMap* map, const char* name, double* values, int n) {
  std::string value;
  if (!AttributeValue(map, name, value)) return false;
  const char* cursor = value.c_str();
  int i = 0;
  for (; i < n; ++i) {
    SkipSeparators(cursor);
    if (!*cursor) break;
    const char* start = cursor;
    SkipAttributeToken(cursor);
    values[i] = ToDouble(std::string(start, cursor));
  }
  return i == n;
}

double ReadAttributeDouble(IXMLDOMNamedNodeMap* map, const char* name, double defaultValue) {
  ReadAttributeNumbers(map, name, &defaultValue, 1);
  return defaultValue;
}

bool ReadAttributeInts(IXMLDOMNamedNodeMap* map, const char* name, int* values, int n) {
  std::string value;
  if (!AttributeValue(map, name, value)) return false;
  const char* cursor = value.c_str();
  int i = 0;
  for (; i < n; ++i) {
    SkipSeparators(cursor);
    if (!*cursor) break;
    const char* start = cursor;
    SkipAttributeToken(cursor);
    values[i] = ToInt(std::string(start, cursor));
  }
  return i == n;
}

int ReadAttributeInt(IXMLDOMNamedNodeMap* map, const char* name, int defaultValue) {
  ReadAttributeInts(map, name, &defaultValue, 1);
  return defaultValue;
}

double* ReadAttributeDoubleArray(IXMLDOMNamedNodeMap* map, const char* name, int& count) {
  count = 0;
  std::string value;
  if (!AttributeValue(map, name, value)) return nullptr;
  std::vector<std::string> tokens = Tokens(value);
  if (tokens.empty() || tokens.size() > static_cast<size_t>(INT_MAX)) return nullptr;
  auto* values = new double[tokens.size()];
  for (size_t i = 0; i < tokens.size(); ++i) values[i] = ToDouble(tokens[i]);
  count = static_cast<int>(tokens.size());
  return values;
}

int* ReadAttributeIntArray(IXMLDOMNamedNodeMap* map, const char* name, int& count) {
  count = 0;
  std::string value;
  if (!AttributeValue(map, name, value)) return nullptr;
  std::vector<std::string> tokens = Tokens(value);
  if (tokens.empty() || tokens.size() > static_cast<size_t>(INT_MAX)) return nullptr;
  auto* values = new int[tokens.size()];
  for (size_t i = 0; i < tokens.size(); ++i) values[i] = ToInt(tokens[i]);
  count = static_cast<int>(tokens.size());
  return values;
}

int* ReadAttributeBoolArray(IXMLDOMNamedNodeMap* map, const char* name, int& count) {
  count = 0;
  std::string value;
  if (!AttributeValue(map, name, value)) return nullptr;
  std::vector<std::string> tokens = Tokens(value);
  if (tokens.empty() || tokens.size() > static_cast<size_t>(INT_MAX)) return nullptr;
  auto* values = new int[tokens.size()];
  for (size_t i = 0; i < tokens.size(); ++i) values[i] = (tokens[i][0] == 't' || tokens[i][0] == 'T') ? 1 : 0;
  count = static_cast<int>(tokens.size());
  return values;
}

bool ReadAttributeStrings(IXMLDOMNamedNodeMap* map, const char* name, CStringList& list) {
  list.RemoveAll();
  std::string value;
  if (!AttributeValue(map, name, value)) return false;
  bool doubleMode = false, singleMode = false;
  const char* cursor = value.c_str();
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
    const char* start = cursor;
    while (*cursor) {
      bool quote = (doubleMode && *cursor == '"') || (singleMode && *cursor == '\'');
      if (quote && !(cursor > start && cursor[-1] == '\\')) break;
      ++cursor;
    }
    list.AddTail(CString(std::string(start, cursor).c_str()));
    if (*cursor) ++cursor;
  }
  return !list.IsEmpty();
}

CString GetNodeName(IXMLDOMNode* node) {
  std::string name;
  if (!node || node->get_nodeName(&name) != S_OK) return CString();
  return CString(name.c_str());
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
