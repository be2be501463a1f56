// The writing primitives of the node structure, the fields, the interface
// declarations, lines and ROUTEs. XML: start tags are written open, one
// attribute per line, closed by the first child (">") or by the node end
// ("/>"); the driver joins these lines afterwards. Classic: the type and "{"
// on one line, one field per line, "}" on the last.
#include <cctype>
#include <cstring>

#include "studio/document/vrml_doc.h"
#include "studio/export/scene_writer.h"
#include "studio/scene/appearance.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/node_base.h"
#include "studio/scene/studio_utils.h"

namespace {

bool BeginsUpper(const char* type) { return type && std::isupper(static_cast<unsigned char>(type[0])); }

// A DEF name as it may stand in the file: the node's name made valid.
CString ValidDefName(const char* name) {
  CString text = name ? name : "";
  MakeValidDefName(text);
  return text;
}

// Attribute text of a name the writer makes itself (field and type names).
CString AttributeText(const char* text) { return EscapeXml(ToXmlCharacters(CString(text ? text : ""))); }

}  // namespace

// ---------------------------------------------------------------- node structure

bool CSceneWriter::WriteNodeBegin(const char* typeName, const char* defName, CNode__* node) {
  if (m_nOverrideMode == 6) {
    CString field = m_strFieldNameOverride;
    if (node && node->m_pUseTarget && !field.IsEmpty()) {
      // The USE of a named single-node field names the field (the override
      // stays for it), also one that the catalogue does not know.
      WriteUseNode(node, field);
      m_nOverrideMode = 0;
      return true;
    }
    m_nOverrideMode = 0;
    return WriteFieldNodeBegin(field, typeName, defName, node);
  }
  if (m_nOverrideMode != 0) m_nOverrideMode = 0;
  CString field = m_OpenFieldNames.IsEmpty() ? CString() : m_OpenFieldNames.GetTail();
  if (node && node->m_pUseTarget) {
    CWriterNodeRecord* top = GetTopNodeRecord();
    CGenericNode* topGeneric = top && top->m_pNode ? top->m_pNode->AsGenericNode() : nullptr;
    bool declaredField = false;
    if (topGeneric && !BeginsUpper(topGeneric->m_strNodeType)) {
      field.Empty();
      if (topGeneric->m_strNodeType == "field") {
        node->SetContainerField("value");
        declaredField = true;
      }
    }
    // The node of a declared SFNode or MFNode field follows the field
    // without a containerField, a USE of it too.
    if (node->AsGenericNode() && !declaredField) field = node->m_strContainerField;
    WriteUseNode(node, field);
    return true;
  }
  return WriteHead(field, typeName, defName, node, false);
}

bool CSceneWriter::WriteFieldNodeBegin(const char* fieldName, const char* typeName, const char* defName,
                                       CNode__* node) {
  CString field = fieldName ? fieldName : "";
  if (m_nOverrideMode == 12) {
    m_nOverrideMode = 0;
    return WriteNodeBegin(typeName, defName, node);
  }
  const bool namedValue = m_nOverrideMode == 6;
  if (m_nOverrideMode != 0) {
    m_nOverrideMode = 0;
    field = m_strFieldNameOverride;
  }
  if (node && node->m_pUseTarget) {
    // The USE of a named single-node field names the field, also one that
    // the catalogue does not know (a Material's normalTexture of a later
    // X3D version): a bare USE there would be read as the holding node's.
    if (namedValue && !field.IsEmpty()) {
      m_strFieldNameOverride = field;
      m_nOverrideMode = 6;
    }
    WriteUseNode(node, field);
    if (namedValue) m_nOverrideMode = 0;
    return true;
  }
  return WriteHead(field, typeName, defName, node, true);
}

bool CSceneWriter::WriteUseNode(CNode__* node, const char* fieldName) {
  CNode__* target = node->m_pUseTarget;
  CString def = target->m_strDefName;
  // A generic Material of an Appearance is written under the name of the
  // Appearance's own material node.
  if (CGenericNode* g = target->AsGenericNodeOfType("Material")) {
    CNode__* parent = g->GetParent();
    if (parent && parent->AsAppearance() && parent->GetEmbeddedChildren().Find(g)) {
      auto* appearance = static_cast<CAppearance*>(parent);
      if (appearance->m_pMaterial) def = appearance->m_pMaterial->m_strDefName;
    }
  }
  CString valid = ValidDefName(def);
  bool written = false;
  if (!valid.IsEmpty() && !m_WrittenDefScopes.IsEmpty()) {
    void* holder = nullptr;
    written = static_cast<CMapStringToPtr*>(m_WrittenDefScopes.GetTail())->Lookup(valid, holder);
  }
  if (valid.IsEmpty() || !written) {
    // The target has not been written yet: it is written here, with its DEF
    // name, and its own place later becomes the USE. A target that is itself
    // a USE node is not followed further. A USE is never written before its
    // DEF: when the target cannot be written here (a part of a PROTO
    // declaration, or one that writes nothing), the USE is left out as well
    // and said so.
    auto leftOut = [&] {
      ReportLeftOut(node, "It is a USE of " + (valid.IsEmpty() ? CString("a node") : valid) +
                              ", which is not written before it");
      return true;
    };
    void* busy = nullptr;
    CGenericNode* genericTarget = target->AsGenericNode();
    int role = genericTarget ? genericTarget->GetProtoKind() : 0;
    bool declarationPart = role != 0 && role != 3 && role != 5;
    if (declarationPart || target->m_pUseTarget || target == node || CNode__::IsInSubtreeOf(node, target) ||
        m_TargetsInPlace.Lookup(target, busy))
      return leftOut();
    m_TargetsInPlace.SetAt(target, nullptr);
    CString saved = target->m_strContainerField;
    if (fieldName && *fieldName && !IsListFieldContext(fieldName)) {
      m_strFieldNameOverride = fieldName;
      m_nOverrideMode = 6;
    }
    target->Write(this);
    m_nOverrideMode = 0;
    target->m_strContainerField = saved;
    m_TargetsInPlace.RemoveKey(target);
    if (!valid.IsEmpty() && !IsNameWritten(valid)) return leftOut();
    return true;
  }
  CString type = target->GetWrittenTypeName();
  if (type.IsEmpty()) target->GetTypeName(type, 1);
  WriteUse(fieldName, type, valid);
  return true;
}

bool CSceneWriter::WriteHead(const char* fieldName, const char* typeName, const char* defName, CNode__* node,
                             bool fieldForm) {
  bool sameNode = false;
  CString def = ClaimDefName(ValidDefName(defName), node, sameNode);
  if (sameNode) {
    WriteUse(fieldName, typeName, ValidDefName(defName));
    return true;
  }
  NoteEventUtilityNode(typeName);
  if (node) node->SetWrittenTypeName(typeName);
  const char* field = fieldName ? fieldName : "";
  PushNodeRecord(typeName, fieldForm ? CString(fieldName) : CString(), node);
  if (m_bXml) {
    if (!def.IsEmpty())
      Print("%s<%s DEF='%s'\n", m_IndentText, typeName, def.GetString());
    else
      Print("%s<%s\n", m_IndentText, typeName);
  } else if (fieldForm && *field) {
    if (!def.IsEmpty())
      Print("%s%s DEF %s %s {\n", m_IndentText, field, def.GetString(), typeName);
    else
      Print("%s%s %s {\n", m_IndentText, field, typeName);
  } else {
    if (!def.IsEmpty())
      Print("%sDEF %s %s {\n", m_IndentText, def.GetString(), typeName);
    else
      Print("%s%s {\n", m_IndentText, typeName);
  }
  m_nIndentation += m_nIndentStep;
  MakeIndent();
  if (m_bXml && BeginsUpper(typeName) && *field) {
    bool write = fieldForm || (node && !m_OpenFieldNames.IsEmpty());
    if (write) Print("%scontainerField='%s'\n", m_IndentText, AttributeText(field).GetString());
  }
  return false;
}

void CSceneWriter::WriteNodeEnd() {
  WriteIsConnections();
  WriteNodeMetadata();
  m_nIndentation -= m_nIndentStep;
  MakeIndent();
  CWriterNodeRecord* record = GetTopNodeRecord();
  if (m_bXml) {
    if (record && record->m_bHeadClosed)
      Print("%s</%s>\n", m_IndentText, record->m_strTypeName.GetString());
    else
      Print("%s/>\n", m_IndentText);
  } else {
    Print("%s}\n", m_IndentText);
  }
  PopNodeRecord();
}

void CSceneWriter::CloseOpenHead() {
  if (!m_bXml) return;
  CWriterNodeRecord* top = GetTopNodeRecord();
  if (!top || top->m_bHeadClosed) return;
  m_nIndentation -= m_nIndentStep;
  MakeIndent();
  Print("%s>\n", m_IndentText);
  m_nIndentation += m_nIndentStep;
  MakeIndent();
  top->m_bHeadClosed = 1;
}

void CSceneWriter::WriteUse(const char* fieldName, const char* typeName, const char* defName) {
  CString def = WrittenDefName(ValidDefName(defName));
  // A USE written as the value of a named single field (field-name override
  // 6) names that field in every context.
  CString overridden;
  bool forced = false;
  if (m_nOverrideMode == 6) {
    m_nOverrideMode = 0;
    overridden = m_strFieldNameOverride;
    forced = !overridden.IsEmpty();
    if (forced) fieldName = overridden.GetString();
  }
  const char* field = fieldName ? fieldName : "";
  if (m_bXml) {
    // A USE element is a child: it closes its parent's start tag first.
    CloseOpenHead();
    if (*field) {
      Print("%s<%s\n", m_IndentText, typeName);
      Print("%s containerField='%s'\n", m_IndentText, AttributeText(field).GetString());
      Print("%s USE='%s'/>\n", m_IndentText, def.GetString());
    } else {
      Print("%s<%s USE='%s'/>\n", m_IndentText, typeName, def.GetString());
    }
  } else if (!forced && IsListFieldContext(field)) {
    Print("%sUSE %s\n", m_IndentText, def.GetString());
  } else {
    Print("%s%s USE %s\n", m_IndentText, field, def.GetString());
  }
}

void CSceneWriter::BeginMFField(const char* name, bool holdsNodes) {
  m_OpenFieldMarks.AddTail(holdsNodes ? this : nullptr);
  m_OpenFieldNames.AddTail(name ? name : "");
  if (m_bXml && holdsNodes) return;
  if (m_bXml)
    Print("%s%s='\n", m_IndentText, name);
  else
    Print("%s%s [\n", m_IndentText, name);
  m_nIndentation += m_nIndentStep;
  MakeIndent();
}

void CSceneWriter::EndMFField() {
  if (m_OpenFieldMarks.IsEmpty()) return;
  bool holdsNodes = m_OpenFieldMarks.RemoveTail() != nullptr;
  m_OpenFieldNames.RemoveTail();
  if (m_bXml && holdsNodes) return;
  m_nIndentation -= m_nIndentStep;
  MakeIndent();
  if (m_bXml)
    Print("%s'\n", m_IndentText);
  else
    Print("%s]\n", m_IndentText);
}

// ---------------------------------------------------------------- fields

void CSceneWriter::WriteFloatField(const char* name, double value) {
  if (IsFieldIsConnected(name)) return;
  value = FiniteOrZero(value);
  if (m_bXml)
    Print("%s%s='%4.3f'\n", m_IndentText, name, value);
  else
    Print("%s%s %4.3f\n", m_IndentText, name, value);
}

void CSceneWriter::WriteBoolField(const char* name, bool value) {
  if (IsFieldIsConnected(name)) return;
  if (m_bXml)
    Print("%s%s='%s'\n", m_IndentText, name, value ? "true" : "false");
  else
    Print("%s%s %s\n", m_IndentText, name, value ? "TRUE" : "FALSE");
}

void CSceneWriter::WriteBoolFieldIfChanged(const char* name, bool value, bool defaultValue) {
  if (value != defaultValue) WriteBoolField(name, value);
}

void CSceneWriter::WriteIntField(const char* name, int value) {
  if (IsFieldIsConnected(name)) return;
  if (m_bXml)
    Print("%s%s='%d'\n", m_IndentText, name, value);
  else
    Print("%s%s %d\n", m_IndentText, name, value);
}

void CSceneWriter::WriteValueField(const char* name, const char* text) {
  if (IsFieldIsConnected(name)) return;
  if (m_bXml)
    Print("%s%s='%s'\n", m_IndentText, name, AttributeText(text).GetString());
  else
    Print("%s%s %s\n", m_IndentText, name, text ? text : "");
}

void CSceneWriter::WriteRawField(const char* name, const char* text) {
  if (IsFieldIsConnected(name)) return;
  if (m_bXml)
    Print("%s%s='%s'\n", m_IndentText, name, AttributeText(text).GetString());
  else
    Print("%s%s [%s]\n", m_IndentText, name, text ? text : "");
}

void CSceneWriter::WriteStringField(const char* name, const char* text, bool keepBlanks) {
  WriteStringFieldText(name, CString(text ? text : ""), keepBlanks);
}

void CSceneWriter::WriteStringFieldText(const char* name, const CString& text, bool keepBlanks) {
  if (IsFieldIsConnected(name)) return;
  CString value = text;
  if (!keepBlanks) value.Trim();
  value = EscapeString(value);
  if (value.IsEmpty()) return;
  if (m_bXml)
    Print("%s%s='%s'\n", m_IndentText, name, value.GetString());
  else
    Print("%s%s \"%s\"\n", m_IndentText, name, value.GetString());
}

void CSceneWriter::WriteStringElements(const char* name, const CStringList& elements, bool textLines) {
  INT_PTR count = elements.GetCount();
  if (count == 0) return;
  POSITION pos = elements.GetHeadPosition();
  CString first = EscapeListElement(elements.GetNext(pos));
  if (count == 1) {
    if (m_bXml)
      Print("%s%s='\"%s\"'\n", m_IndentText, name, first.GetString());
    else
      Print("%s%s \"%s\"\n", m_IndentText, name, first.GetString());
    return;
  }
  if (m_bXml)
    Print("%s%s='\"%s\"\n", m_IndentText, name, first.GetString());
  else
    Print("%s%s [\"%s\"\n", m_IndentText, name, first.GetString());
  while (pos) {
    CString element = EscapeListElement(elements.GetNext(pos));
    const char* tail = pos ? "\n" : (m_bXml ? "'\n" : "]\n");
    if (m_bXml && !textLines)
      Print("%s \"%s\"%s", m_IndentText, element.GetString(), tail);
    else
      Print("%s\"%s\"%s", m_IndentText, element.GetString(), tail);
  }
}

void CSceneWriter::WriteStringListField(const char* name, const CStringList& list, bool keepBlanks) {
  if (list.IsEmpty() || IsFieldIsConnected(name)) return;
  CStringList elements;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    CString element = list.GetNext(pos);
    if (!keepBlanks) element.Trim();
    elements.AddTail(element);
  }
  WriteStringElements(name, elements, false);
}

void CSceneWriter::WriteStringArrayField(const char* name, const CStringArray& array) {
  CStringList list;
  for (INT_PTR i = 0; i < array.GetSize(); ++i) list.AddTail(array[i]);
  WriteStringListField(name, list);
}

void CSceneWriter::WriteTextLinesField(const char* name, const CString& text) {
  if (IsFieldIsConnected(name)) return;
  CString prepared = text;
  prepared.Trim();
  CStringList elements;
  CString run;
  for (int i = 0; i <= prepared.GetLength(); ++i) {
    unsigned char c = i < prepared.GetLength() ? static_cast<unsigned char>(prepared[i]) : 0;
    if (c >= 32) {
      run += static_cast<char>(c);
    } else {
      if (!run.IsEmpty()) elements.AddTail(run);
      run.Empty();
    }
  }
  WriteStringElements(name, elements, true);
}

void CSceneWriter::WriteFieldObject(const char* name, CField* field) {
  if (!field) return;
  WriteFieldObjectValue(name, field, field->m_nKind == 5, field->m_nKind > 6);
}

void CSceneWriter::WriteFieldObjectValue(const char* name, CField* field, bool quoted, bool bracketed) {
  if (!field || IsFieldIsConnected(name)) return;
  if (field->m_nKind >= 7 && field->m_nKind <= 9) {
    if (m_bXml) {
      Print("%s%s=%c\n", m_IndentText, name, '\'');
      if (m_pOut) field->WriteValue(m_pOut, m_IndentText);
      Print("%s%c\n", m_IndentText, '\'');
    } else {
      Print("%s%s [\n", m_IndentText, name);
      if (m_pOut) field->WriteValue(m_pOut, m_IndentText);
      Print("%s]\n", m_IndentText);
    }
    return;
  }
  // Texts are escaped here, once, by the rules of the encoding; the other
  // kinds print no text that needs it.
  CString text;
  if (field->m_nKind == 5) {
    text = EscapeString(static_cast<CStringField*>(field)->m_strValue);
  } else if (field->m_nKind == 11) {
    const CStringArray& values = static_cast<CStringArrayField*>(field)->m_Values;
    for (INT_PTR i = 0; i < values.GetSize(); ++i) {
      if (i) text += " ";
      text += "\"" + EscapeListElement(values[i]) + "\"";
    }
  } else {
    field->FormatValue(text, true, m_IndentText);
  }
  WriteFieldValueText(name, text, quoted, bracketed);
}

void CSceneWriter::WriteFieldValueText(const char* name, const CString& value, bool quoted, bool bracketed) {
  if (IsFieldIsConnected(name)) return;
  if (value.IsEmpty() && std::strcmp(name, "value") != 0) return;
  if (std::strcmp(name, "bboxSize") == 0 || std::strcmp(name, "bboxCenter") == 0)
    if (!m_pDocument || !m_pDocument->m_Export.m_bBoundingBoxes) return;
  // The value text is ready: escaped by its maker.
  if (m_bXml) {
    Print("%s%s=%c%s%c\n", m_IndentText, name, '\'', value.GetString(), '\'');
    return;
  }
  if (bracketed)
    Print("%s%s %s%s%s\n", m_IndentText, name, "[", value.GetString(), "]");
  else if (quoted)
    Print("%s%s %s%s%s\n", m_IndentText, name, "\"", value.GetString(), "\"");
  else
    Print("%s%s %s%s%s\n", m_IndentText, name, "", value.GetString(), "");
}

void CSceneWriter::WriteFloatFieldValue(const char* name, double value) {
  value = FiniteOrZero(value);
  if (m_bXml) {
    WriteNodeBegin("fieldValue", nullptr, nullptr);
    WriteStringField("name", name, false);
    Print("%s%s='%4.3f'\n", m_IndentText, "value", value);
    WriteNodeEnd();
  } else {
    Print("%s%s %4.3f\n", m_IndentText, name, value);
  }
}

void CSceneWriter::WriteBoolFieldValue(const char* name, bool value) {
  if (m_bXml) {
    WriteNodeBegin("fieldValue", nullptr, nullptr);
    WriteStringField("name", name, false);
    Print("%s%s='%s'\n", m_IndentText, "value", value ? "true" : "false");
    WriteNodeEnd();
  } else {
    Print("%s%s %s\n", m_IndentText, name, value ? "TRUE" : "FALSE");
  }
}

// ---------------------------------------------------------------- interface declarations

void CSceneWriter::WriteFieldDecl(const char* type, const char* name, const char* value) {
  if (m_bXml)
    Print(" <field type='%s' name='%s' accessType='initializeOnly' value='%s'/>\n", type, name,
          AttributeText(value).GetString());
  else
    Print(" field %s %s %s\n", type, name, value ? value : "");
}

void CSceneWriter::WriteIntFieldDecl(const char* type, const char* name, int value) {
  CString text;
  text.Format("%d", value);
  WriteFieldDecl(type, name, text);
}

void CSceneWriter::BeginMFFieldDeclValue(const char* type, const char* name) {
  if (m_bXml)
    Print(" <field type='%s' name='%s' accessType='initializeOnly' value='\n", type, name);
  else
    Print(" field %s %s [\n", type, name);
}

void CSceneWriter::EndMFFieldDeclValue() {
  if (m_bXml)
    Print(" '/>\n");
  else
    Print(" ]\n");
}

void CSceneWriter::WriteNodeFieldDeclUse(const char* type, const char* name, const char* defName, const char* nodeType) {
  CString def = ValidDefName(defName);
  if (m_bXml) {
    // The field element says which field the node is the value of; a
    // containerField naming it is no value the node types allow.
    Print(" <field type='%s' name='%s' accessType='initializeOnly'>\n", type, name);
    Print("  <%s USE='%s'/>\n", nodeType, def.GetString());
    Print(" </field>\n");
  } else {
    Print(" field %s %s USE %s\n", type, name, def.GetString());
  }
}

void CSceneWriter::WriteEventDecl(const char* type, const char* name, bool output) {
  if (m_bXml)
    Print(" <field type='%s' name='%s' accessType='%s'/>\n", type, name, output ? "outputOnly" : "inputOnly");
  else
    Print(" %s %s %s\n", output ? "eventOut" : "eventIn", type, name);
}

// ---------------------------------------------------------------- lines and ROUTEs

void CSceneWriter::WriteLine(const char* text) { Print("%s%s\n", m_IndentText, text ? text : ""); }

void CSceneWriter::WriteQuotedLine(const char* text) { Print("%s\"%s\"\n", m_IndentText, text ? text : ""); }

void CSceneWriter::WriteRoute(const char* statement) {
  if (!statement) return;
  void* value = nullptr;
  if (m_WrittenRoutes.Lookup(statement, value)) return;
  m_WrittenRoutes.SetAt(statement, nullptr);
  if (!m_bXml) {
    Print("%s\n", statement);
    return;
  }
  // The node is the word before a point (back to a blank or the start), the
  // field the word after it (up to a blank or control character).
  std::string text = statement;
  std::string parts[4];
  size_t from = 0;
  for (int k = 0; k < 2; ++k) {
    size_t dot = text.find('.', from);
    if (dot == std::string::npos) return;
    size_t start = text.rfind(' ', dot);
    start = start == std::string::npos ? 0 : start + 1;
    if (start > dot) start = dot;
    parts[2 * k] = text.substr(start, dot - start);
    size_t end = dot + 1;
    while (end < text.size() && static_cast<unsigned char>(text[end]) >= 33) ++end;
    parts[2 * k + 1] = text.substr(dot + 1, end - dot - 1);
    from = end;
  }
  for (const std::string& p : parts)
    if (p.empty()) return;
  parts[0] = WrittenDefName(parts[0].c_str()).str();
  parts[2] = WrittenDefName(parts[2].c_str()).str();
  CloseOpenHead();
  Print("<ROUTE fromNode='%s' fromField='%s' toNode='%s' toField='%s'/>\n", AttributeText(parts[0].c_str()).GetString(),
        AttributeText(parts[1].c_str()).GetString(), AttributeText(parts[2].c_str()).GetString(),
        AttributeText(parts[3].c_str()).GetString());
}
