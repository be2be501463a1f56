// The node and field catalogue of the application object: which fields every
// X3D node has, with type, access type and default, read once from the X3D
// DTD and the node/field list in the installation's "stf" folder; and the
// header text of exported X3D XML files.
#include "studio/shell/field_catalog.h"

#include <cstdio>
#include <cstring>

#include "studio/shell/studio_app.h"

namespace {

// Lines of the support files are read in pieces of at most 299 bytes.
constexpr int kLineBuffer = 300;

// Blanks and control bytes separate DTD tokens; bytes of 0x80 and above are
// name characters (UTF-8), never separators.
bool IsSeparator(unsigned char c) { return c <= 32 || c == ','; }

const char* SkipSeparators(const char* p) {
  while (*p && IsSeparator(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// A token: characters up to a blank, a comma, or an opening bracket that is
// not the token's first character.
const char* ReadToken(const char* p, CString& token) {
  const char* start = p;
  while (*p && static_cast<unsigned char>(*p) > 32 && *p != ',' && !(*p == '(' && p != start)) ++p;
  token = CString(start, static_cast<int>(p - start));
  return p;
}

CString MakeKey(LPCTSTR node, LPCTSTR field) {
  CString key(node);
  key += ":";
  key += field;
  return key;
}

bool StartsWith(const CString& text, const char* prefix) {
  return std::strncmp(text.GetString(), prefix, std::strlen(prefix)) == 0;
}

// The attribute lists of the DTD: one field per attribute whose type is a
// field-type entity reference.
void ReadDtd(std::FILE* file, CNodeFieldMap& nodeFields, CMapStringToString& fieldTypes) {
  char buffer[kLineBuffer];
  CString element;
  while (std::fgets(buffer, kLineBuffer, file)) {
    for (char* c = buffer; *c; ++c)
      if (static_cast<unsigned char>(*c) < 32) *c = ' ';
    if (std::strncmp(buffer, "<!ATTLIST", 9) == 0) {
      CString rest(buffer + 9);
      rest.Trim();
      if (!rest.IsEmpty()) element = rest;
      continue;
    }
    if (element.IsEmpty()) continue;
    CString name, type;
    const char* p = ReadToken(SkipSeparators(buffer), name);
    p = SkipSeparators(p);
    if (*p == '%' && p[1]) ReadToken(p + 1, type);
    if (type.IsEmpty() || type[type.GetLength() - 1] != ';') continue;
    type = type.Left(type.GetLength() - 1);
    if (name.GetLength() < 3 || StartsWith(name, "xml:")) continue;
    if (!StartsWith(type, "MF") && !StartsWith(type, "SF")) type = StartsWith(type, "Mu") ? "MFString" : "SFString";
    CStringList* list = nodeFields.GetOrAddList(element);
    if (list->Find(name)) continue;
    list->AddTail(name);
    fieldTypes.SetAt(MakeKey(element, name), type);
  }
}

// The text after a line prefix, when the line (trailing blanks removed)
// starts with it.
bool TakeAfter(const CString& line, const char* prefix, CString& value) {
  if (!StartsWith(line, prefix)) return false;
  value = line.Mid(static_cast<int>(std::strlen(prefix)));
  return true;
}

// The node/field list: blocks of field records with type, access and default.
void ReadNodeFieldList(std::FILE* file, CNodeFieldMap& nodeFields, CMapStringToString& fieldTypes,
                       CMapStringToString& fieldDefaults) {
  char buffer[kLineBuffer];
  auto readLine = [&](CString& line) {
    if (!std::fgets(buffer, kLineBuffer, file)) return false;
    line = buffer;
    line.TrimRight();
    return true;
  };
  CString line;
  while (readLine(line)) {
    if (!StartsWith(line, "Node:")) continue;
    CString node = line.Mid(6);
    node.Trim();
    const bool abstract = node.GetLength() < 3 || StartsWith(node, "X3D");
    CStringList* list = nodeFields.FindList(node);
    CString skipped;
    if (!readLine(skipped)) break;
    CString name, type, access, value;
    while (readLine(line) && !StartsWith(line, "EndNode")) {
      if (TakeAfter(line, " FIELDNAME: ", name) || TakeAfter(line, " FIELDTYPE: ", type) ||
          TakeAfter(line, " FIELDIO  : ", access) || TakeAfter(line, " FIELDDEF : ", value))
        continue;
      if (!StartsWith(line, " FIELDRANG:")) continue;
      if (!abstract && !name.IsEmpty() && !type.IsEmpty() && !access.IsEmpty() && name != "metadata") {
        const int code = FieldAccessCodeFromText(access);
        if (!list) list = nodeFields.GetOrAddList(node);
        const CString key = MakeKey(node, name);
        CString known;
        if (!fieldTypes.Lookup(key, known) && name != "containerField") list->AddTail(name);
        CString entry;
        entry.Format("%s:%d", type.GetString(), code);
        fieldTypes.SetAt(key, entry);
        if (!value.IsEmpty()) fieldDefaults.SetAt(key, value);
      }
      name.Empty();
      type.Empty();
      access.Empty();
      value.Empty();
    }
  }
}

}  // namespace

CStringList* CNodeFieldMap::FindList(LPCTSTR lpszNode) const {
  CObject* list = nullptr;
  return Lookup(lpszNode, list) ? static_cast<CStringList*>(list) : nullptr;
}

CStringList* CNodeFieldMap::GetOrAddList(LPCTSTR lpszNode) {
  CStringList* list = FindList(lpszNode);
  if (!list) {
    list = new CStringList;
    SetAt(lpszNode, list);
  }
  return list;
}

void CNodeFieldMap::DeleteLists() {
  CString key;
  CObject* list = nullptr;
  for (POSITION pos = GetStartPosition(); pos;) {
    GetNextAssoc(pos, key, list);
    delete list;
  }
  RemoveAll();
}

int FieldAccessCodeFromText(LPCTSTR lpszAccess) {
  if (std::strcmp(lpszAccess, "IN") == 0) return kFieldAccessIn;
  if (std::strcmp(lpszAccess, "OUT") == 0) return kFieldAccessOut;
  if (std::strcmp(lpszAccess, "NONE") == 0) return kFieldAccessNone;
  return kFieldAccessInOut;
}

CMapStringToString* CStudioApp::GetFieldCatalog(CMapStringToOb** ppNodeFields, CMapStringToString** ppDefaults) {
  if (m_fieldTypes.IsEmpty()) {
    if (std::FILE* dtd = std::fopen(MakeProgramPath("x3d-3.0.dtd", "stf"), "rb")) {
      ReadDtd(dtd, m_nodeFields, m_fieldTypes);
      std::fclose(dtd);
    }
    if (std::FILE* list = std::fopen(MakeProgramPath("NodeFieldList.txt", "stf"), "rb")) {
      ReadNodeFieldList(list, m_nodeFields, m_fieldTypes, m_fieldDefaults);
      std::fclose(list);
    }
  }
  if (ppNodeFields) *ppNodeFields = &m_nodeFields;
  if (ppDefaults) *ppDefaults = &m_fieldDefaults;
  return &m_fieldTypes;
}

CString CStudioApp::GetFieldDefault(LPCTSTR lpszNode, LPCTSTR lpszField) {
  GetFieldCatalog();
  CString value;
  m_fieldDefaults.Lookup(MakeKey(lpszNode, lpszField), value);
  return value;
}

CString CStudioApp::GetX3DHeader(BOOL bCrLf, BOOL bBuiltIn) {
  CString header;
  if (!bBuiltIn) header = GetSettingText("Config", "x3dheader", bCrLf);
  if (header.IsEmpty()) {
    header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    header += bCrLf ? "\r\n" : "\n";
    header += "<!DOCTYPE X3D PUBLIC \"ISO//Web3D//DTD X3D 3.0//EN\" "
              "\"http://www.web3d.org/specifications/x3d-3.0.dtd\">";
  }
  header.Trim(" \t\r\n");
  return header;
}
