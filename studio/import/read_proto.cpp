// Classic readers of PROTO and EXTERNPROTO declarations, their field
// declarations, proto instances and Script nodes. Each is kept as a generic
// node in the X3D XML shape: "ProtoDeclare" with "ProtoInterface" and
// "ProtoBody" children, "field" declarations, "ProtoInstance" with one
// "fieldValue" per given field.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "studio/document/vrml_doc.h"
#include "studio/import/vrml_parse.h"
#include "studio/scene/generic_node.h"

namespace {

[[noreturn]] void FailProto(const CString& message) { throw CImportError(message, 0); }

const char* const kFieldTypes[] = {
    "SFBool",     "MFBool",     "SFColor",     "MFColor",     "SFColorRGBA", "MFColorRGBA", "SFDouble",
    "MFDouble",   "SFFloat",    "MFFloat",     "SFImage",     "MFImage",     "SFInt32",     "MFInt32",
    "SFNode",     "MFNode",     "SFRotation",  "MFRotation",  "SFString",    "MFString",    "SFTime",
    "MFTime",     "SFVec2d",    "MFVec2d",     "SFVec2f",     "MFVec2f",     "SFVec3d",     "MFVec3d",
    "SFVec3f",    "MFVec3f",    "SFMatrix3d",  "MFMatrix3d",  "SFMatrix3f",  "MFMatrix3f",  "SFMatrix4d",
    "MFMatrix4d", "SFMatrix4f", "MFMatrix4f",  "SFVec4d",     "MFVec4d",     "SFVec4f",     "MFVec4f"};

bool IsFieldTypeName(const CString& name) {
  for (const char* type : kFieldTypes)
    if (name == type) return true;
  return false;
}

// A new generic node that is a PROTO part (interface, body, declaration,
// value) below its owner.
CGenericNode* AddPart(CGenericNode* owner, const char* typeName, const char* containerField) {
  auto* part = new CGenericNode(typeName);
  part->m_strContainerField = containerField;
  owner->AddChildNode(part);
  part->SetParent(owner);
  return part;
}

CGenericNode* FindPart(CGenericNode* owner, const char* typeName) { return owner->FindChildOfType(typeName, false); }

// The number of words in one value of a field type (an SFImage counts its
// header only), 0 for strings and nodes.
int WordsPerValue(const CString& type) {
  CString base = type.Mid(2);
  if (base == "Bool" || base == "Int32" || base == "Float" || base == "Double" || base == "Time") return 1;
  if (base == "Vec2f" || base == "Vec2d") return 2;
  if (base == "Vec3f" || base == "Vec3d" || base == "Color" || base == "Image") return 3;
  if (base == "Rotation" || base == "ColorRGBA" || base == "Vec4f" || base == "Vec4d") return 4;
  if (base == "Matrix3f" || base == "Matrix3d") return 9;
  if (base == "Matrix4f" || base == "Matrix4d") return 16;
  return 0;
}

// Steps over one value of a non-string type: its words, and for an SFImage
// the pixels its header announces.
void SkipOneValue(const CString& type, char*& cursor) {
  int words = WordsPerValue(type);
  long long pixels = 0;
  for (int i = 0; i < words && *cursor && *cursor != ']' && *cursor != '}'; ++i) {
    if (type.Mid(2) == "Image" && i < 2) pixels = (i == 0 ? 1 : pixels) * std::atoll(cursor);
    NextToken(cursor, true);
  }
  for (long long i = 0; i < pixels && *cursor && *cursor != ']' && *cursor != '}'; ++i) {
    char* before = cursor;
    NextToken(cursor, true);
    if (cursor == before) break;
  }
}

}  // namespace

// The value of a declared field at the cursor, as the declaration keeps it:
// a string's text, a string list's quoted strings, else the value's words.
CString ReadValueText(const CString& type, CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  if (type == "SFString") return ReadQuotedString(cursor);
  if (type == "MFString") {
    CStringList list;
    ReadMFString(cursor, false, &list);
    CString text;
    // Each string keeps its classic escapes, so that a quote inside it does
    // not end it when the text is read as a list again.
    for (POSITION pos = list.GetHeadPosition(); pos;) {
      if (!text.IsEmpty()) text += " ";
      CString element = list.GetNext(pos);
      element.Replace("\\", "\\\\");
      element.Replace("\"", "\\\"");
      text += "\"" + element + "\"";
    }
    return text;
  }
  char* start = cursor;
  if (type[0] == 'M' && *cursor == '[') {
    ++cursor;
    SkipSeparatorsChecked(cursor, false);
    while (*cursor && *cursor != ']') {
      char* before = cursor;
      SkipOneValue(type, cursor);
      if (cursor == before) FailProto("Invalid field value");
    }
    if (*cursor == ']') ++cursor;
  } else {
    SkipOneValue(type, cursor);
  }
  CString text(start, static_cast<int>(cursor - start));
  SkipSeparatorsChecked(cursor, true);
  text.Trim();
  if (!text.IsEmpty() && text[0] == '[') text = text.Mid(1, text.GetLength() - 2).Trim();
  return text;
}

namespace {

// True when the string that opens at the cursor is closed before the text
// ends (escaped quotes do not close it).
bool HasClosingQuote(const char* cursor) {
  for (const char* p = cursor + 1; *p; ++p) {
    if (*p == '\\' && (p[1] == '"' || p[1] == '\\')) ++p;
    else if (*p == '"') return true;
  }
  return false;
}

bool IsNodeType(const CString& type) { return type == "SFNode" || type == "MFNode"; }

}  // namespace

bool IsFieldAccessKeyword(const char* cursor) {
  static const char* const names[] = {"field",         "eventIn",   "eventOut",   "exposedField",
                                      "initializeOnly", "inputOnly", "outputOnly", "inputOutput"};
  for (const char* name : names)
    if (KeywordAt(cursor, name)) return true;
  return false;
}

bool CGenericNode::ReadFieldDeclaration(CVrmlParse* reader, CGenericNode* interfaceNode, bool externProto) {
  char*& cursor = reader->m_pCursor;
  char* start = cursor;
  CString accessWord = ReadName(cursor);
  if (accessWord.IsEmpty()) return false;
  int access = GetVrmlAccessTypeCode(accessWord, true);
  if (access < 0) FailProto("Illegal Access Type: " + reader->m_strDeclarationLabel + accessWord);
  CString type = ReadName(cursor);
  if (!IsFieldTypeName(type)) FailProto("Illegal Field Type: " + reader->m_strDeclarationLabel + type);
  CString name = ReadName(cursor);
  reader->m_strFieldName = name;
  bool bound = ReadIsConnection(reader, interfaceNode, name);
  CString valueText;
  bool hasValue = (access == 0 || access == 3) && !bound && !externProto;
  if (hasValue && !IsNodeType(type)) valueText = ReadValueText(type, reader);
  auto* declaration = AddPart(interfaceNode, "field", "field");
  declaration->AppendField("SFString", "name", name);
  declaration->AppendField("SFString", "accessType", GetAccessTypeName(access));
  declaration->AppendField("SFString", "type", type);
  declaration->AppendField("SFString", "value", valueText);
  if (hasValue && IsNodeType(type)) ReadNodeList(reader, declaration, "value");
  return cursor != start;
}

void CGenericNode::ReadProtoDeclaration(CVrmlParse* reader, bool externProto) {
  char*& cursor = reader->m_pCursor;
  CString name = ReadName(cursor);
  const char* type = externProto ? "ExternProtoDeclare" : "ProtoDeclare";
  if (m_strNodeType != type) {
    m_strNodeType = type;
    SetModified(1);
  }
  reader->m_strDeclarationLabel = CString(externProto ? "EXTERNPROTO: " : "PROTO: ") + name + ": ";
  AppendField("SFString", "name", name);
  CGenericNode* interfaceNode = AddPart(this, "ProtoInterface", "");
  CGenericNode* body = externProto ? nullptr : AddPart(this, "ProtoBody", "");
  reader->m_ProtoNames[name.GetString()] = this;
  if (*cursor != '[') return;
  ++cursor;
  SkipSeparatorsChecked(cursor, false);
  while (*cursor && *cursor != ']') {
    char* before = cursor;
    ReadFieldDeclaration(reader, interfaceNode, externProto);
    if (cursor == before) break;
  }
  if (*cursor == ']') {
    ++cursor;
    SkipSeparatorsChecked(cursor, false);
  }
  if (!externProto) {
    // The body has its own DEF names; IS is accepted only inside it.
    reader->EnterScope();
    CNode__* outer = reader->m_pProtoBody;
    reader->m_pProtoBody = this;
    struct Restore {
      CVrmlParse* reader;
      CNode__* outer;
      ~Restore() {
        reader->m_pProtoBody = outer;
        reader->LeaveScope();
      }
    } restore{reader, outer};
    if (*cursor == '{') ReadNodeList(reader, body, "");
    return;
  }
  CStringList urls;
  if (*cursor == '"' || *cursor == '[') ReadMFString(cursor, false, &urls);
  CField* url = AppendField("MFString", "url", urls.IsEmpty() ? "" : ("\"" + urls.GetHead() + "\"").GetString());
  if (urls.GetCount() > 1) {
    auto* list = static_cast<CStringArrayField*>(url);
    POSITION pos = urls.GetHeadPosition();
    urls.GetNext(pos);
    while (pos) list->m_Values.Add(urls.GetNext(pos));
  }
}

void CGenericNode::ReadProtoInstance(CVrmlParse* reader, CGenericNode* declaration) {
  char*& cursor = reader->m_pCursor;
  CString protoName = m_strNodeType;
  if (m_strNodeType != "ProtoInstance") {
    m_strNodeType = "ProtoInstance";
    SetModified(1);
  }
  AppendField("SFString", "name", protoName);
  CGenericNode* interfaceNode = declaration ? FindPart(declaration, "ProtoInterface") : nullptr;
  CObList declarations{10};
  if (interfaceNode) interfaceNode->CollectChildren(declarations, true);
  while (*cursor) {
    if (*cursor == '}') {
      ++cursor;
      SkipSeparatorsChecked(cursor, true);
      return;
    }
    if (KeywordAt(cursor, "metadata") || KeywordAt(cursor, "ROUTE")) {
      reader->m_pDocument->ReadCommonField(reader, this);
      continue;
    }
    bool taken = false;
    for (POSITION pos = declarations.GetHeadPosition(); pos && !taken;) {
      CGenericNode* field = static_cast<CNode__*>(declarations.GetNext(pos))->AsGenericNode();
      if (!field || field->m_strNodeType != "field") continue;
      CString name = field->GetFieldValueText("name");
      if (name.IsEmpty() || !MatchKeyword(name, reader)) continue;
      // The name is this loop's own text: the reader keeps a copy.
      reader->m_strFieldName = name;
      taken = true;
      if (ReadIsConnection(reader, this, name)) break;
      CString type = field->GetFieldValueText("type");
      CGenericNode* value = AddPart(this, "fieldValue", "fieldValue");
      value->AppendField("SFString", "name", name);
      if (IsNodeType(type)) {
        value->AppendField("SFString", "value", "");
        ReadNodeList(reader, value, "value");
      } else {
        value->AppendField("SFString", "value", ReadValueText(type, reader));
      }
      SkipSeparatorsChecked(cursor, true);
    }
    if (taken) continue;
    CString word = ReadName(cursor);
    CString message;
    message.Format("Unknown Proto Field: %s: %s: Field: %s", m_strDefName.GetString(), protoName.GetString(),
                   word.GetString());
    FailProto(message);
  }
}

void CGenericNode::ReadScript(CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  AppendField("SFBool", "directOutput", "FALSE");
  AppendField("SFBool", "mustEvaluate", "FALSE");
  reader->m_strDeclarationLabel = CString("Script: ") + m_strDefName + ": ";
  CStringList urls;
  char* previous = nullptr;
  while (*cursor) {
    if (*cursor == '}') {
      ++cursor;
      SkipSeparatorsChecked(cursor, true);
      break;
    }
    if (cursor == previous) break;
    previous = cursor;
    bool direct = KeywordAt(cursor, "directOutput");
    if (direct || KeywordAt(cursor, "mustEvaluate")) {
      CString name = ReadName(cursor);
      if (ReadIsConnection(reader, this, name)) continue;
      char c = *cursor;
      SetFieldValue(name, (c == 'T' || c == 't' || c == '1') ? "TRUE" : "FALSE");
      NextToken(cursor, false);
      continue;
    }
    if (KeywordAt(cursor, "metadata") || KeywordAt(cursor, "ROUTE")) {
      reader->m_pDocument->ReadCommonField(reader, this);
      continue;
    }
    if (MatchKeyword("url", reader)) {
      if (ReadIsConnection(reader, this, "url")) continue;
      bool list = reader->ConsumeChar('[');
      do {
        if (list && reader->ConsumeChar(']')) break;
        if (*cursor != '"') FailProto("Illegal url field in Script");
        // The string is read with the escapes every classic string has, so
        // that a \" inside code does not end it early.
        if (!HasClosingQuote(cursor)) FailProto("Illegal Script");
        CString text = ReadQuotedString(cursor);
        SkipSeparatorsChecked(cursor, false);
        text.TrimLeft();
        int brace = text.ReverseFind('}'), dot = text.ReverseFind('.');
        // Inline source: a script protocol in front, or code that ends in a
        // brace after its last point.
        CString lower = text.Left(16);
        lower.MakeLower();
        bool inlineSource = lower.Find("javascript:") == 0 || lower.Find("ecmascript:") == 0 ||
                            lower.Find("vrmlscript:") == 0 || lower.Find("castlescript:") == 0;
        if (inlineSource || (brace >= 0 && brace > dot)) {
          if (GetText() != text) {
            SetText(text);
            SetModified(1);
          }
        } else if (dot >= 0) {
          urls.AddTail(text);
        }
      } while (list && *cursor);
      continue;
    }
    // An event or field of the script bound again with IS ("name IS other").
    if (reader->m_pProtoBody && !IsFieldAccessKeyword(cursor)) {
      char* probe = cursor;
      CString name = ReadName(probe);
      if (KeywordAt(probe, "IS")) {
        cursor = probe;
        reader->m_strFieldName = name;
        ReadIsConnection(reader, this, name);
        continue;
      }
    }
    ReadFieldDeclaration(reader, this, false);
  }
  if (!urls.IsEmpty()) {
    auto* url = static_cast<CStringArrayField*>(AppendField("MFString", "url", ""));
    url->m_Values.RemoveAll();
    for (POSITION pos = urls.GetHeadPosition(); pos;) url->m_Values.Add(urls.GetNext(pos));
  }
}
