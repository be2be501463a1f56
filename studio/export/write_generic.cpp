// The writer of generic nodes: every X3D node without a studio class of its
// own, Scripts, and the PROTO machinery (declarations, interfaces, bodies,
// field declarations and instances). X3D XML mirrors the generic tree: one
// element per node, one attribute per field, the nodes of node-valued
// fields as children and a Script's source as CDATA. The classic encodings
// have statements of their own: PROTO and EXTERNPROTO, interface
// declarations, and instances written with the PROTO's name as node type.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "studio/document/vrml_doc.h"
#include "studio/export/scene_writer.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/node_base.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/studio_app.h"

namespace {

enum ProtoRole {
  kRoleNone = 0, kRoleDeclare = 1, kRoleInterface = 2, kRoleInstance = 3, kRoleBody = 4,
  kRoleScript = 5, kRoleField = 6, kRoleExternDeclare = 7, kRoleFieldValue = 8
};

const char* const kAccessNames[4] = {"initializeOnly", "inputOnly", "outputOnly", "inputOutput"};
const char* const kVrmlAccessKeywords[4] = {"field", "eventIn", "eventOut", "exposedField"};

// The access code of an access-type text; an unknown text is inputOutput.
int AccessCode(const CString& text) {
  for (int i = 0; i < 4; ++i)
    if (text == kAccessNames[i]) return i;
  // Files of the classic encodings name them by the VRML97 words.
  for (int i = 0; i < 4; ++i)
    if (text == kVrmlAccessKeywords[i]) return i;
  return 3;
}

bool IsNodeTypeName(const CString& type) { return type.GetLength() > 1 && type.Find("FNode", 1) >= 0; }

bool IsHiddenFromExport(const CNode__* node) { return (node->m_nFlags2 & kNodeFlag2Internal) != 0; }

bool IsXmlNamespaceField(const CString& name) {
  return name.GetLength() > 4 && std::strncmp(name.GetString(), "xml:", 4) == 0;
}

// Whether a value text consists of boolean words only ("TRUE", "false" ...,
// separated by blanks and commas).
bool IsBooleanText(const CString& text) {
  const std::string& s = text.str();
  size_t i = 0;
  bool any = false;
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < s.size() && std::isalpha(static_cast<unsigned char>(s[end]))) ++end;
    std::string word = s.substr(i, end - i);
    for (char& ch : word) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (word != "TRUE" && word != "FALSE") return false;
    any = true;
    i = end;
  }
  return any;
}

// Boolean words in the spelling of the encoding: "TRUE" in the classic
// encodings, "true" in XML.
CString BooleanWords(const CString& text, bool xml) {
  CString out = text;
  if (xml) {
    out.Replace("TRUE", "true");
    out.Replace("FALSE", "false");
  } else {
    out.Replace("true", "TRUE");
    out.Replace("false", "FALSE");
  }
  return out;
}

// The value a classic declaration needs when the node gave none (an
// XML-made initializeOnly field without a value attribute).
CString DefaultValueText(const CString& type) {
  CString base = type.Mid(2);
  if (type.Left(2) == "MF" || type.Left(2) == "mf") return CString();
  if (base == "Bool") return "FALSE";
  if (base == "String") return CString();
  if (base == "Vec2f" || base == "Vec2d") return "0 0";
  if (base == "Vec3f" || base == "Vec3d" || base == "Color") return "0 0 0";
  if (base == "ColorRGBA" || base == "Vec4f" || base == "Vec4d") return "0 0 0 0";
  if (base == "Rotation") return "0 0 1 0";
  if (base == "Image") return "0 0 0";
  if (base == "Matrix3f" || base == "Matrix3d") return "1 0 0 0 1 0 0 0 1";
  if (base == "Matrix4f" || base == "Matrix4d") return "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
  return "0";
}

// A value field's text as it goes into a classic file: a string field's
// own text (not XML-escaped), else the field's printed value.
CString ClassicValueText(CField* field, CSceneWriter* writer) {
  if (!field) return CString();
  if (field->m_nKind == 5) return static_cast<CStringField*>(field)->m_strValue;
  CString text;
  field->FormatValue(text, true, writer->m_IndentText);
  return text;
}

// A classic string value: the classic escapes inside double quotes.
CString QuotedClassicString(const CString& text) {
  CString out = text;
  out.Replace("\r\n", "\n");
  out.Replace("\\", "\\\\");
  out.Replace("\"", "\\\"");
  return "\"" + out + "\"";
}

// The declaration value of a classic interface field from the text kept in
// its "value" field.
CString ClassicDeclarationValue(const CString& kept, const CString& type) {
  CString value = kept;
  value.Trim();
  if (value.IsEmpty()) value = DefaultValueText(type);
  if (type == "SFString") {
    bool quoted = value.GetLength() >= 2 && value[0] == '"' && value[value.GetLength() - 1] == '"';
    if (!quoted) return QuotedClassicString(kept);
    return value;
  }
  if (type.Right(4) == "Bool") value = BooleanWords(value, false);
  return FormatClassicFieldValue(value, type);
}

// Opens and closes the name of a node-valued field for the nodes written in
// it, without printing anything (an SFNode field, or an MFNode field in XML).
struct FieldNameScope {
  CSceneWriter* writer;
  FieldNameScope(CSceneWriter* w, const CString& name) : writer(w) {
    writer->m_OpenFieldMarks.AddTail(writer);
    writer->m_OpenFieldNames.AddTail(name);
  }
  ~FieldNameScope() {
    writer->m_OpenFieldMarks.RemoveTail();
    writer->m_OpenFieldNames.RemoveTail();
  }
};

// Lets a node write itself with the container field, which it keeps as it
// was afterwards. A named single-node field is written as that field's
// value (the classic "name Type { }" form).
void WriteHeldNode(CSceneWriter* writer, CNode__* node, const CString& container, bool asFieldValue) {
  CString saved = node->m_strContainerField;
  node->m_strContainerField = container;
  CString savedOverride = writer->m_strFieldNameOverride;
  int savedMode = writer->m_nOverrideMode;
  if (asFieldValue && !container.IsEmpty()) {
    writer->m_strFieldNameOverride = container;
    writer->m_nOverrideMode = 6;
  }
  node->Write(writer);
  writer->m_nOverrideMode = savedMode;
  writer->m_strFieldNameOverride = savedOverride;
  node->m_strContainerField = saved;
}

// The nodes of a node-valued field that are written (not null, not hidden).
int CountWrittenNodes(CField* field) {
  int count = 0;
  ForEachNodeHeld(field, [&](CNode__* node) {
    if (!IsHiddenFromExport(node)) ++count;
  });
  return count;
}

// The integers of a field's value text (an index list however it was kept).
std::vector<std::int32_t> IntegersOf(CField* field) {
  std::vector<std::int32_t> values;
  if (!field) return values;
  CString text;
  field->FormatValue(text, true, nullptr);
  for (const char* p = text.GetString(); *p;) {
    char* end = nullptr;
    const long value = std::strtol(p, &end, 10);
    if (end == p) {
      ++p;
      continue;
    }
    values.push_back(static_cast<std::int32_t>(value));
    p = end;
  }
  return values;
}

// The number of points of a quad set's Coordinate (its USE target's).
int QuadSetPointCount(CGenericNode* set) {
  CField* coord = set->FindField("coord");
  CNode__* node = coord && coord->m_nKind == 6 ? static_cast<CNodeField*>(coord)->m_pNode : nullptr;
  if (node && node->m_pUseTarget) node = node->m_pUseTarget;
  CGenericNode* generic = node ? node->AsGenericNode() : nullptr;
  CField* point = generic ? generic->FindField("point") : nullptr;
  if (!point) return 0;
  CString text;
  point->FormatValue(text, true, nullptr);
  int numbers = 0;
  for (const char* p = text.GetString(); *p;) {
    char* end = nullptr;
    std::strtod(p, &end);
    if (end == p) {
      ++p;
      continue;
    }
    ++numbers;
    p = end;
  }
  return numbers / 3;
}

// The coordIndex of a quad set written as a face set: a face of every four
// indices (of every four points for a QuadSet); an incomplete last quad is
// left out, as a reader of the quad set leaves it out.
void WriteQuadFaceIndex(CSceneWriter* writer, CGenericNode* set) {
  std::vector<std::int32_t> quads;
  if (set->m_strNodeType == "IndexedQuadSet") {
    quads = IntegersOf(set->FindField("index"));
  } else {
    const int points = QuadSetPointCount(set);
    for (int i = 0; i < points; ++i) quads.push_back(i);
  }
  std::vector<std::int32_t> faces;
  for (size_t i = 0; i + 4 <= quads.size(); i += 4) {
    faces.insert(faces.end(), quads.begin() + static_cast<std::ptrdiff_t>(i),
                 quads.begin() + static_cast<std::ptrdiff_t>(i + 4));
    faces.push_back(-1);
  }
  writer->BeginMFField("coordIndex", false);
  writer->WriteIntValues(static_cast<int>(faces.size()), faces.data(), 4);
  writer->EndMFField();
}

// The elements and attributes the installation's X3D DTD declares, read
// once; an XML export writes no other generic element or attribute, so that
// it stays valid. Without the DTD nothing is filtered.
struct DeclaredX3d {
  bool known = false;
  std::unordered_map<std::string, std::unordered_set<std::string>> attributes;
};

const DeclaredX3d& X3dDeclarations() {
  static const DeclaredX3d table = [] {
    DeclaredX3d made;
    CStudioApp* app = CStudioApp::Get();
    if (!app) return made;
    std::ifstream in(app->MakeProgramPath("x3d-3.0.dtd", "stf").GetString());
    if (!in) return made;
    std::string line, current;
    auto word = [](const std::string& text, size_t from) {
      size_t a = text.find_first_not_of(" \t\r", from);
      if (a == std::string::npos) return std::string();
      size_t b = text.find_first_of(" \t\r>", a);
      return text.substr(a, b == std::string::npos ? std::string::npos : b - a);
    };
    while (std::getline(in, line)) {
      if (line.compare(0, 10, "<!ELEMENT ") == 0) {
        made.attributes[word(line, 10)];
        current.clear();
        continue;
      }
      if (line.compare(0, 10, "<!ATTLIST ") == 0) {
        current = word(line, 10);
        made.attributes[current];
        continue;
      }
      if (!current.empty()) {
        std::string name = word(line, 0);
        if (!name.empty() && name[0] != '<') made.attributes[current].insert(name);
        if (line.find('>') != std::string::npos) current.clear();
      }
    }
    made.known = !made.attributes.empty();
    return made;
  }();
  return table;
}

bool IsDeclaredElement(const CString& type) {
  const DeclaredX3d& table = X3dDeclarations();
  return !table.known || table.attributes.count(type.str()) != 0;
}

bool IsDeclaredAttribute(const CString& type, const CString& name) {
  const DeclaredX3d& table = X3dDeclarations();
  if (!table.known) return true;
  auto found = table.attributes.find(type.str());
  return found == table.attributes.end() || found->second.count(name.str()) != 0;
}

// The catalogue's field type of a node type's field ("" when unknown).
CString CatalogueFieldType(const CString& nodeType, const CString& field) {
  CStudioApp* app = CStudioApp::Get();
  CMapStringToString* catalogue = app ? app->GetFieldCatalog() : nullptr;
  CString type;
  if (!catalogue || !catalogue->Lookup(nodeType + ":" + field, type)) return CString();
  StripAccessSuffix(type);
  return type;
}

}  // namespace

CString FormatClassicFieldValue(const CString& value, const CString& type) {
  if (type.IsEmpty()) return value;
  CString out = value;
  // An empty list stays empty (not a list of one empty string).
  if (type[0] == 'M' && CString(value).Trim().IsEmpty()) return "[ ]";
  if (type.Right(6) == "String") {
    bool quoted = out.GetLength() >= 2 && out[0] == '"' && out[out.GetLength() - 1] == '"';
    if (!quoted) out = "\"" + out + "\"";
  }
  if (type[0] == 'M') out = "[ " + out + " ]";
  return out;
}

CGenericNode* CSceneWriter::FindProtoInterface(const CString& name) {
  if (name.IsEmpty()) return nullptr;
  CGenericNode* external = nullptr;
  for (POSITION pos = m_ProtoDeclarations.GetHeadPosition(); pos;) {
    auto* node = static_cast<CNode__*>(m_ProtoDeclarations.GetNext(pos));
    CGenericNode* declaration = node ? node->AsGenericNode() : nullptr;
    if (!declaration || declaration->GetFieldValueText("name") != name) continue;
    if (declaration->m_strNodeType == "ProtoDeclare") return declaration->FindChildOfType("ProtoInterface", false);
    if (!external) external = declaration;
  }
  if (external) return external->FindChildOfType("ProtoInterface", false);
  // A writer without the driver's list (a node written on its own) asks the
  // document.
  if (m_ProtoDeclarations.IsEmpty() && m_pDocument) {
    CGenericNode probe("ProtoInstance");
    probe.AppendField("SFString", "name", name);
    return m_pDocument->FindProtoDefinition(&probe, nullptr);
  }
  return nullptr;
}

void CSceneWriter::WriteFieldValueNode(const char* fieldName, CNode__* node, bool listEntry) {
  if (!node || IsHiddenFromExport(node)) return;
  CString field = fieldName ? fieldName : "";
  if (listEntry) {
    WriteHeldNode(this, node, field, false);
    return;
  }
  FieldNameScope scope(this, field);
  WriteHeldNode(this, node, field, true);
}

// ---------------------------------------------------------------- the generic writer

int CGenericNode::Write(CSceneWriter* writer) { return WriteNode(writer, false); }

int CGenericNode::WriteNode(CSceneWriter* writer, bool omitValueField) {
  const int role = GetProtoKind();
  const bool xml = writer->m_bXml != 0;
  // 1. Declarations are written in the declaration pass only.
  if ((role == kRoleDeclare || role == kRoleExternDeclare) && writer->m_nProtoPass != 1) return 0;
  // Classic declarations are statements without a node head.
  if (!xml && (role == kRoleDeclare || role == kRoleExternDeclare)) {
    WriteClassicProto(writer, role == kRoleExternDeclare);
    return 0;
  }
  // The type the node is written as.
  CString type = m_strNodeType;
  if (role == kRoleInstance && (!xml || writer->m_nProtoInstanceElements)) {
    type = GetFieldValueText("name");
    // A USE of an instance (made by the import for a reference inside a
    // field) carries no name of its own: its target names the type.
    if (type.IsEmpty() && m_pUseTarget)
      if (CGenericNode* target = m_pUseTarget->AsGenericNode()) type = target->GetFieldValueText("name");
    if (type.IsEmpty()) return 0;
  }
  // The quad sets came after X3D 3.0, whose document type the XML encoding
  // is checked against: there they leave as the face set of their quads, as
  // the studio's own quad sets do.
  const bool quadsAsFaces = xml && role == kRoleNone && (type == "IndexedQuadSet" || type == "QuadSet") &&
                            IsDeclaredElement("IndexedFaceSet");
  if (quadsAsFaces) type = "IndexedFaceSet";
  // An XML export writes only the elements of X3D 3.0 (the classic
  // encodings keep every node).
  if (xml && role == kRoleNone && !IsDeclaredElement(type)) {
    writer->ReportLeftOut(this, "It is not a node of X3D 3.0, which the XML encoding is checked against");
    return 0;
  }
  // 2. A DEF name written before in this scope for a node of the type: USE.
  if (!m_pUseTarget && writer->IsRepeatedDefName(m_strDefName, type)) {
    // The USE stands in the field being written, whatever field the node
    // stands in itself.
    CString field = writer->m_OpenFieldNames.IsEmpty() ? CString() : writer->m_OpenFieldNames.GetTail();
    writer->WriteUse(field, type, m_strDefName);
    return 0;
  }
  // 3. The head.
  bool use = writer->IsListFieldContext(m_strContainerField)
                 ? writer->WriteNodeBegin(type, m_strDefName, this)
                 : writer->WriteFieldNodeBegin(m_strContainerField, type, m_strDefName, this);
  if (use) return 0;
  CNode__* savedBody = writer->m_pProtoBody;
  if (role == kRoleBody) {
    writer->m_pProtoBody = this;
    writer->PushDefScope();
  }
  // 4. The body by role.
  if (!xml && role == kRoleScript) {
    WriteClassicScript(writer);
  } else if (role == kRoleInstance) {
    WriteProtoInstanceValues(writer);
  } else {
    // The value field left out.
    CField* leftOut = nullptr;
    if (role == kRoleField) {
      CString access = GetFieldValueText("accessType");
      CGenericNode* declaration = FindEnclosingProtoDeclare(true);
      CNode__* parent = GetParent();
      bool inScript = parent && parent->AsGenericNodeOfType("Script");
      bool external = declaration && declaration->m_strNodeType == "ExternProtoDeclare" && !inScript;
      if (external || access == "outputOnly" || access == "inputOnly" || IsNodeTypeName(GetFieldValueText("type")))
        leftOut = FindField("value");
    } else if (omitValueField) {
      leftOut = FindField("value");
    }
    // Attributes.
    const bool declaresValue = role == kRoleField || role == kRoleFieldValue;
    for (POSITION pos = m_Fields.GetHeadPosition(); pos;) {
      auto* field = static_cast<CField*>(m_Fields.GetNext(pos));
      if (field->m_nKind == 6 || field->m_nKind == 12 || field == leftOut) continue;
      if (field->m_nAccessType == 1 || field->m_nAccessType == 2) continue;
      if (IsXmlNamespaceField(field->m_strName)) continue;
      if (quadsAsFaces && field->m_strName == "index") continue;  // the coordIndex below
      if (xml && !IsDeclaredAttribute(type, field->m_strName)) {
        writer->ReportLeftOutField(type, field->m_strName);
        continue;
      }
      const char* name = field->m_strName.GetString();
      // A value the classic reader kept as a list whose field is a single
      // value (an SFColor read as numbers) is written as that single value.
      if (!xml && role == kRoleNone && field->m_nKind >= 7 && field->m_nKind <= 9 &&
          CatalogueFieldType(type, field->m_strName).Left(2) == "SF") {
        CString text;
        field->FormatValue(text, true, writer->m_IndentText);
        text.Replace("\n", " ");
        text.Replace(",", " ");
        writer->WriteFieldValueText(name, text, false, false);
        continue;
      }
      const CString& fieldType = field->m_strType.Get();
      if (field->m_nKind == 5 && (fieldType == "SFImage" || fieldType == "MFImage")) {
        // Images are kept as their numbers: written bare, not as a string.
        writer->WriteFieldValueText(name, static_cast<CStringField*>(field)->m_strValue, false,
                                    !xml && fieldType == "MFImage");
      } else if (field->m_nKind == 4) {
        writer->WriteBoolField(name, static_cast<CBoolField*>(field)->m_bValue != 0);
      } else if (field->m_nKind == 10) {
        const CFieldIntArray& values = static_cast<CBoolArrayField*>(field)->m_Values;
        CString text;
        for (INT_PTR i = 0; i < values.GetSize(); ++i) {
          if (i) text += " ";
          text += values[i] ? (xml ? "true" : "TRUE") : (xml ? "false" : "FALSE");
        }
        writer->WriteFieldValueText(name, text, false, !xml);
      } else if (declaresValue && field->m_strName == "value" && field->m_nKind == 5 &&
                 static_cast<CStringField*>(field)->m_strValue.IsEmpty()) {
        // No value given (a field bound with IS, an event).
        continue;
      } else if (declaresValue && field->m_strName == "value" && field->m_nKind == 5 &&
                 IsBooleanText(static_cast<CStringField*>(field)->m_strValue)) {
        writer->WriteFieldValueText(name, BooleanWords(static_cast<CStringField*>(field)->m_strValue, xml), false,
                                    false);
      } else {
        writer->WriteFieldObject(name, field);
      }
    }
    if (quadsAsFaces) WriteQuadFaceIndex(writer, this);
    // Node-valued fields.
    for (POSITION pos = m_Fields.GetHeadPosition(); pos;) {
      auto* field = static_cast<CField*>(m_Fields.GetNext(pos));
      if (field->m_nKind != 6 && field->m_nKind != 12) continue;
      if (CountWrittenNodes(field) == 0) continue;
      CString container = role == kRoleNone ? CString(field->m_strName) : CString();
      // Field declarations of a node that declares fields as a Script does
      // (shaders): interface lines in the classic encodings.
      if (!xml) {
        bool declarations = true;
        ForEachNodeHeld(field, [&](CNode__* node) {
          if (!node->AsGenericNodeOfType("field") || node->m_pUseTarget) declarations = false;
        });
        if (declarations) {
          ForEachNodeHeld(field, [&](CNode__* node) {
            if (!IsHiddenFromExport(node)) node->AsGenericNode()->WriteClassicFieldDecl(writer, false, this);
          });
          continue;
        }
      }
      if (field->m_nKind == 6) {
        CNode__* node = static_cast<CNodeField*>(field)->m_pNode;
        FieldNameScope scope(writer, container);
        WriteHeldNode(writer, node, container, true);
      } else if (xml || !container.IsEmpty()) {
        writer->BeginMFField(container, true);
        ForEachNodeHeld(field, [&](CNode__* node) {
          if (!IsHiddenFromExport(node)) WriteHeldNode(writer, node, container, false);
        });
        writer->EndMFField();
      } else {
        // Nameless lists (the children of PROTO parts) need no brackets.
        FieldNameScope scope(writer, container);
        ForEachNodeHeld(field, [&](CNode__* node) {
          if (!IsHiddenFromExport(node)) WriteHeldNode(writer, node, container, false);
        });
      }
    }
    // The source text (XML): CDATA, split where the text holds "]]>".
    if (xml && !GetText().IsEmpty()) {
      writer->CloseOpenHead();
      CString text = ToXmlCharacters(GetText());
      text.Replace("]]>", "]]]]><![CDATA[>");
      writer->Print("%s<![CDATA[", writer->m_IndentText);
      writer->Print("%s", text.GetString());
      writer->Print("\n%s]]>\n", writer->m_IndentText);
    }
    // The end of a PROTO body's scope.
    if (role == kRoleBody) writer->WriteScopeTail(FindEnclosingProtoDeclare(false));
  }
  writer->WriteNodeEnd();
  writer->m_pProtoBody = savedBody;
  if (role == kRoleBody) writer->PopDefScope();
  return 0;
}

// ---------------------------------------------------------------- classic statements

void CGenericNode::WriteClassicProto(CSceneWriter* writer, bool external) {
  CString name = GetFieldValueText("name");
  if (name.IsEmpty()) return;
  CGenericNode* body = external ? nullptr : FindChildOfType("ProtoBody", false);
  if (!external && !body) return;
  writer->WriteLine((external ? "EXTERNPROTO " : "PROTO ") + name + " [");
  if (CGenericNode* iface = FindChildOfType("ProtoInterface", false)) {
    CObList fields;
    FindGenericNodesBelow(iface, "field", fields, false);
    for (POSITION pos = fields.GetHeadPosition(); pos;)
      static_cast<CNode__*>(fields.GetNext(pos))->AsGenericNode()->WriteClassicFieldDecl(writer, external, nullptr);
  }
  writer->WriteLine("]");
  if (external) {
    CField* url = FindField("url");
    if (url && url->m_nKind == 11) {
      CStringList list;
      const CStringArray& values = static_cast<CStringArrayField*>(url)->m_Values;
      for (INT_PTR i = 0; i < values.GetSize(); ++i) list.AddTail(values[i]);
      // An EXTERNPROTO needs its URL list, even an empty one.
      if (list.IsEmpty())
        writer->WriteLine("[ ]");
      else
        writer->WriteStringListField("", list);
    } else {
      writer->WriteLine("[ ]");
    }
    return;
  }
  writer->WriteLine("{");
  CObList children;
  body->CollectChildren(children, true);
  CNode__* savedBody = writer->m_pProtoBody;
  writer->m_pProtoBody = body;
  writer->PushDefScope();
  writer->m_nIndentation += writer->m_nIndentStep;
  writer->MakeIndent();
  {
    FieldNameScope scope(writer, CString());
    for (POSITION pos = children.GetHeadPosition(); pos;) {
      auto* child = static_cast<CNode__*>(children.GetNext(pos));
      if (!IsHiddenFromExport(child)) WriteHeldNode(writer, child, CString(), false);
    }
  }
  writer->WriteScopeTail(this);
  writer->m_nIndentation -= writer->m_nIndentStep;
  writer->MakeIndent();
  writer->PopDefScope();
  writer->m_pProtoBody = savedBody;
  writer->WriteLine("}");
}

void CGenericNode::WriteClassicScript(CSceneWriter* writer) {
  for (const char* name : {"directOutput", "mustEvaluate"}) {
    CField* field = FindField(name);
    if (field && field->m_nKind == 4 && static_cast<CBoolField*>(field)->m_bValue) writer->WriteBoolField(name, true);
  }
  // The declarations, and the names they bind.
  CStringList declared;
  CObList fields;
  FindGenericNodesBelow(this, "field", fields, false);
  for (POSITION pos = fields.GetHeadPosition(); pos;) {
    CGenericNode* field = static_cast<CNode__*>(fields.GetNext(pos))->AsGenericNode();
    if (IsHiddenFromExport(field)) continue;
    field->WriteClassicFieldDecl(writer, false, this);
    declared.AddTail(field->GetFieldValueText("name"));
  }
  // One url field: the inline source (with the classic escapes, so that a
  // string of the source keeps its quotes and apostrophes) before the urls.
  CStringList urls;
  CField* url = FindField("url");
  if (url && url->m_nKind == 11) {
    const CStringArray& values = static_cast<CStringArrayField*>(url)->m_Values;
    for (INT_PTR i = 0; i < values.GetSize(); ++i) urls.AddTail(values[i]);
  }
  const CString& source = GetText();
  if (!source.IsEmpty() && urls.IsEmpty()) {
    writer->WriteLine("url [ " + QuotedClassicString(source) + " ]");
  } else if (!source.IsEmpty()) {
    writer->WriteLine("url [ " + QuotedClassicString(source));
    for (POSITION pos = urls.GetHeadPosition(); pos;) writer->WriteLine(QuotedClassicString(urls.GetNext(pos)));
    writer->WriteLine("]");
  } else if (!urls.IsEmpty()) {
    writer->WriteStringListField("url", urls);
  }
  // The Script's own fields bound to the PROTO's (url, directOutput ...):
  // the declarations wrote theirs.
  // A declaration carries the last binding of its name; further bindings of
  // the name (an event bound to several) follow as IS lines.
  if (writer->m_pProtoBody && m_pIsList) {
    for (POSITION pos = m_pIsList->GetHeadPosition(); pos;) {
      auto* is = static_cast<CIsConnect*>(m_pIsList->GetNext(pos));
      if (declared.Find(is->m_strNodeField)) {
        bool last = true;
        for (POSITION later = pos; later && last;)
          last = static_cast<CIsConnect*>(m_pIsList->GetNext(later))->m_strNodeField != is->m_strNodeField;
        if (last) continue;
      }
      writer->WriteLine(is->m_strNodeField + " IS " + is->m_strProtoField);
    }
  }
}

void CGenericNode::WriteClassicFieldDecl(CSceneWriter* writer, bool noValue, CNode__* isNode) {
  CString type = GetFieldValueText("type");
  CString name = GetFieldValueText("name");
  if (type.IsEmpty() || name.IsEmpty()) return;
  int access = AccessCode(GetFieldValueText("accessType"));
  CString line = CString(" ") + kVrmlAccessKeywords[access] + " " + type + " " + name;
  CString value;
  CNode__* valueNode = nullptr;
  bool bracket = false;
  CString protoField;
  if (isNode && writer->m_pProtoBody && isNode->LookupIsConnection(name, protoField)) {
    value = "IS " + protoField;
  } else if (!noValue && (access == 0 || access == 3)) {
    if (type == "SFNode" || type == "MFNode") {
      CObList nodes;
      CollectChildren(nodes, true);
      for (POSITION pos = nodes.GetHeadPosition(); pos;) {
        POSITION at = pos;
        if (IsHiddenFromExport(static_cast<CNode__*>(nodes.GetNext(pos)))) nodes.RemoveAt(at);
      }
      if (type == "SFNode") {
        if (nodes.IsEmpty())
          value = "NULL";
        else
          valueNode = static_cast<CNode__*>(nodes.GetTail());
      } else if (nodes.IsEmpty()) {
        value = "[ ]";
      } else {
        value = "[";
        bracket = true;
        writer->WriteLine(line + " " + value);
        FieldNameScope scope(writer, CString());
        for (POSITION pos = nodes.GetHeadPosition(); pos;)
          WriteHeldNode(writer, static_cast<CNode__*>(nodes.GetNext(pos)), CString(), false);
        writer->WriteLine(" ]");
        return;
      }
    } else {
      value = ClassicDeclarationValue(ClassicValueText(FindField("value"), writer), type);
    }
  }
  if (!value.IsEmpty()) line += " " + value;
  writer->WriteLine(line);
  if (valueNode) {
    FieldNameScope scope(writer, CString());
    WriteHeldNode(writer, valueNode, CString(), false);
  }
  if (bracket) writer->WriteLine(" ]");
}

// ---------------------------------------------------------------- PROTO instances

void CGenericNode::WriteProtoInstanceValues(CSceneWriter* writer) {
  CString name = GetFieldValueText("name");
  if (writer->m_bXml && !writer->m_nProtoInstanceElements) writer->WriteStringFieldText("name", name, false);
  CGenericNode* iface = writer->FindProtoInterface(name);
  if (iface) {
    for (int pass = 0; pass < 2; ++pass)
      for (POSITION pos = iface->m_Fields.GetHeadPosition(); pos;)
        ForEachNodeHeld(iface->m_Fields.GetNext(pos), [&](CNode__* node) {
          if (CGenericNode* field = node->AsGenericNodeOfType("field")) WriteProtoInstanceValue(writer, field, pass == 1);
        });
  }
  // Classic: every IS binding of an instance inside a PROTO body, events
  // and node fields included (XML writes them with the node's end).
  if (!writer->m_bXml && writer->m_pProtoBody && m_pIsList)
    for (POSITION pos = m_pIsList->GetHeadPosition(); pos;) {
      auto* is = static_cast<CIsConnect*>(m_pIsList->GetNext(pos));
      writer->WriteLine(is->m_strNodeField + " IS " + is->m_strProtoField);
    }
}

void CGenericNode::WriteProtoInstanceValue(CSceneWriter* writer, CGenericNode* interfaceField, bool nodePass) {
  if (!interfaceField || interfaceField->m_strNodeType != "field") return;
  CString type = interfaceField->GetFieldValueText("type");
  CString access = interfaceField->GetFieldValueText("accessType");
  CString name = interfaceField->GetFieldValueText("name");
  if (access == "outputOnly" || access == "inputOnly" || access == "eventIn" || access == "eventOut") return;
  if (name.IsEmpty()) return;
  CString protoField;
  // A field bound with IS in the classic encodings is written with the
  // instance's IS lines.
  if (!writer->m_bXml && writer->m_pProtoBody && LookupIsConnection(name, protoField)) return;
  const bool nodeType = type == "SFNode" || type == "MFNode";
  if (nodePass) {
    if (!nodeType) return;
    CGenericNode* value = FindFieldValue(name);
    if (!value) return;
    if (writer->m_bXml) {
      value->WriteNode(writer, true);
      return;
    }
    CObList children;
    value->CollectChildren(children, true);
    for (POSITION pos = children.GetHeadPosition(); pos;) {
      POSITION at = pos;
      if (IsHiddenFromExport(static_cast<CNode__*>(children.GetNext(pos)))) children.RemoveAt(at);
    }
    // A value given as no node (an empty list, NULL) is kept as given.
    if (children.IsEmpty()) {
      writer->WriteLine(name + (type == "MFNode" ? " [ ]" : " NULL"));
      return;
    }
    if (type == "MFNode") {
      writer->BeginMFField(name, true);
      for (POSITION pos = children.GetHeadPosition(); pos;)
        WriteHeldNode(writer, static_cast<CNode__*>(children.GetNext(pos)), name, false);
      writer->EndMFField();
    } else {
      FieldNameScope scope(writer, name);
      WriteHeldNode(writer, static_cast<CNode__*>(children.GetHead()), name, true);
    }
    return;
  }
  if (nodeType) return;
  CField* valueField = nullptr;
  CGenericNode* value = FindFieldValue(name, &valueField);
  if (!value || !valueField) return;
  CString text = ClassicValueText(valueField, writer);
  if (text.IsEmpty()) return;
  if (writer->m_bXml) {
    writer->WriteNodeBegin("fieldValue", nullptr, value);
    writer->WriteStringFieldText("name", name, false);
    if (type.Right(4) == "Bool" && valueField->m_nKind == 5)
      writer->WriteFieldValueText("value", BooleanWords(text, true), false, false);
    else
      writer->WriteFieldObjectValue("value", valueField, type == "SFString", type.Left(2) == "MF");
    writer->WriteNodeEnd();
    return;
  }
  writer->WriteLine(name + " " + ClassicDeclarationValue(text, type));
}
