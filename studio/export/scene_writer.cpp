// The writer context: construction with the number formats of the document,
// the open-node and DEF-name bookkeeping, IS connections and the field
// catalogue test of the classic encodings.
#include "studio/export/scene_writer.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "studio/document/vrml_doc.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/node_base.h"
#include "studio/shell/studio_app.h"

// The order is part of the mask's meaning: NoteEventUtilityNode sets bit i for entry i, so
// "TimeTrigger" at index 4 sets 16.
const char* const kEventUtilityTypes[6] = {"BooleanFilter", "BooleanToggle", "BooleanTrigger",
                                           "IntegerTrigger", "TimeTrigger", "XTimeSensor"};

namespace {

// A precision the formats can hold: one to twelve decimals.
int ClampPrecision(int precision, int fallback) {
  // A value out of range gives the fallback, not the nearest limit: 15 with fallback 5 becomes 5,
  // not 12.
  if (precision < 1 || precision > 12) return fallback;
  return precision;
}

// Builds a printf format by printing one: three numbers at precision 5 give "%7.5f %7.5f %7.5f".
// The width leaves room for one digit and the point; longer numbers simply take more.
CString MakeFormat(int count, int precision) {
  CString one;
  one.Format("%c%d.%df", '%', precision + 2, precision);
  CString text = one;
  for (int i = 1; i < count; ++i) text += " " + one;
  return text;
}

}  // namespace

// The precisions are read once, here, so a later change in the document does not reach this
// writer. Without a document the defaults 5, 3 and 3 apply.
CSceneWriter::CSceneWriter(CVrmlDoc* document) : m_pDocument(document) {
  int p = 5, t = 3, s = 3;
  if (document) {
    p = ClampPrecision(document->m_Export.m_nCoordinatePrecision, 5);
    t = ClampPrecision(document->m_Export.m_nTexCoordPrecision, 3);
    s = ClampPrecision(document->m_Export.m_nThirdPrecision, 3);
  }
  m_strVec3Format = MakeFormat(3, p);
  m_strVec2Format = MakeFormat(2, p);
  m_strTexCoordFormat = MakeFormat(2, t);
  m_strScalarFormat = MakeFormat(1, s);
  MakeIndent();
}

// The lists hold bare pointers, so removing an entry does not free it; each one is deleted by
// hand.
CSceneWriter::~CSceneWriter() {
  while (!m_OwnedObjects.IsEmpty()) delete m_OwnedObjects.RemoveTail();
  while (!m_OpenNodes.IsEmpty()) delete m_OpenNodes.RemoveTail();
  // The driver pops its own scope; scopes still open here are freed as well,
  // so that no path out of an export leaks them.
  while (!m_DefScopes.IsEmpty()) delete m_DefScopes.RemoveTail();
  while (!m_WrittenDefScopes.IsEmpty()) delete m_WrittenDefScopes.RemoveTail();
  while (!m_DefAliasScopes.IsEmpty()) delete m_DefAliasScopes.RemoveTail();
}

int CSceneWriter::Print(const char* format, ...) {
  if (!m_pOut) return 0;
  va_list args;
  va_start(args, format);
  int n = std::vfprintf(m_pOut, format, args);
  va_end(args);
  return n;
}

CWriterNodeRecord* CSceneWriter::GetTopNodeRecord() const {
  return m_OpenNodes.IsEmpty() ? nullptr : static_cast<CWriterNodeRecord*>(m_OpenNodes.GetTail());
}

// The name is compared, case included, with the node's side of each connection, and only while a
// PROTO body is being written.
bool CSceneWriter::IsFieldIsConnected(const char* fieldName) const {
  if (!m_pProtoBody || !fieldName) return false;
  CWriterNodeRecord* record = GetTopNodeRecord();
  if (!record || !record->m_pNode || !record->m_pNode->m_pIsList) return false;
  for (POSITION pos = record->m_pNode->m_pIsList->GetHeadPosition(); pos;) {
    auto* is = static_cast<CIsConnect*>(record->m_pNode->m_pIsList->GetNext(pos));
    if (is && std::strcmp(is->m_strNodeField.GetString(), fieldName) == 0) return true;
  }
  return false;
}

// The three stacks grow and shrink together, so their tails describe the same scope. A push to
// only one of them would pair names with the wrong scope.
void CSceneWriter::PushDefScope() {
  auto* scope = new CMapStringToPtr;
  m_DefScopes.AddTail(scope);
  m_WrittenDefScopes.AddTail(new CMapStringToPtr);
  m_DefAliasScopes.AddTail(new CMapStringToString);
}

void CSceneWriter::PopDefScope() {
  if (m_DefScopes.IsEmpty()) return;
  delete m_DefScopes.RemoveTail();
  if (!m_WrittenDefScopes.IsEmpty()) delete m_WrittenDefScopes.RemoveTail();
  if (!m_DefAliasScopes.IsEmpty()) delete m_DefAliasScopes.RemoveTail();
}

// Works on m_DefScopes, which is separate from the written names that ClaimDefName keeps. Only the
// key matters here, hence the null value.
bool CSceneWriter::TestAndRecordDefName(const char* name) {
  if (!name || !*name || m_DefScopes.IsEmpty()) return false;
  auto* scope = static_cast<CMapStringToPtr*>(m_DefScopes.GetTail());
  void* value = nullptr;
  if (scope->Lookup(name, value)) return true;
  scope->SetAt(name, nullptr);
  return false;
}

// The name is looked up in the form MakeValidDefName gives it. Finding it is not enough: the
// recorded holder must be this very node, since another node may carry the name.
bool CSceneWriter::IsDefNameWritten(const char* name, CNode__* node) const {
  if (!name || !*name || m_WrittenDefScopes.IsEmpty()) return false;
  CString valid = name;
  MakeValidDefName(valid);
  void* holder = nullptr;
  return static_cast<CMapStringToPtr*>(m_WrittenDefScopes.GetTail())->Lookup(valid, holder) && holder == node;
}

void CSceneWriter::RecordImportedName(const char* name, CNode__* inlineNode) {
  if (!name || !*name || m_WrittenDefScopes.IsEmpty()) return;
  auto* scope = static_cast<CMapStringToPtr*>(m_WrittenDefScopes.GetTail());
  void* holder = nullptr;
  if (!scope->Lookup(name, holder)) scope->SetAt(name, inlineNode);
}

// Three outcomes: a name to write as DEF; empty with written true, where the caller writes a USE;
// empty with written false, where the node goes out unnamed. A null node never becomes a USE here,
// even if the name was recorded with null.
CString CSceneWriter::ClaimDefName(const char* defName, CNode__* node, bool& written) {
  written = false;
  if (!defName || !*defName) return CString();
  if (m_WrittenDefScopes.IsEmpty()) return CString(defName);
  auto* scope = static_cast<CMapStringToPtr*>(m_WrittenDefScopes.GetTail());
  void* holder = nullptr;
  if (scope->Lookup(defName, holder)) {
    // The same node again (a USE reached before its place, or a node reached
    // twice) becomes a USE; another node with the name is written without it.
    if (node && holder == node) written = true;
    return CString();
  }
  // The key is the original DEF name even when the XML form is renamed below, so later look-ups
  // work with the scene's own name.
  scope->SetAt(defName, node);
  if (!m_bXml) return CString(defName);
  std::string id = defName;
  // Renaming is limited to PROTO bodies, because the reserved set holds the scene's own names and
  // would otherwise rename them too. With "Door" taken the body writes "Door_1", or "Door_2" if
  // that is taken as well. The alias is kept for WrittenDefName.
  if (m_pProtoBody && !m_DefAliasScopes.IsEmpty() && (m_ReservedIds.count(id) || m_XmlIds.count(id))) {
    for (int n = 1;; ++n) {
      std::string alias = id + "_" + std::to_string(n);
      if (!m_ReservedIds.count(alias) && !m_XmlIds.count(alias)) {
        id = alias;
        break;
      }
    }
    static_cast<CMapStringToString*>(m_DefAliasScopes.GetTail())->SetAt(defName, id.c_str());
  }
  m_XmlIds.insert(id);
  return CString(id.c_str());
}

CString CSceneWriter::WrittenDefName(const char* name) const {
  CString text = name ? name : "";
  if (!m_bXml || m_DefAliasScopes.IsEmpty() || text.IsEmpty()) return text;
  CString alias;
  if (static_cast<CMapStringToString*>(m_DefAliasScopes.GetTail())->Lookup(text, alias)) return alias;
  return text;
}

// Has to run before the first PROTO body is written, since ClaimDefName consults the reserved
// names at the moment it claims one. The explicit stack avoids deep recursion on nested scenes.
void CSceneWriter::ReserveSceneIds(CNode__* root) {
  if (!root) return;
  std::vector<CNode__*> pending{root};
  std::unordered_set<const CNode__*> seen;
  while (!pending.empty()) {
    CNode__* node = pending.back();
    pending.pop_back();
    // Null entries are dropped here, so the pushes below need no test of their own. The seen set
    // visits a shared node once and ends cycles.
    if (!node || !seen.insert(node).second) continue;
    CGenericNode* generic = node->AsGenericNode();
    // A declaration's names are its own.
    if (generic && (generic->m_strNodeType == "ProtoDeclare" || generic->m_strNodeType == "ExternProtoDeclare")) continue;
    if (!node->m_strDefName.IsEmpty()) {
      CString valid = node->m_strDefName;
      MakeValidDefName(valid);
      m_ReservedIds.insert(valid.str());
    }
    // The name of a USE node is reserved above, but nothing below the node is followed.
    if (node->m_pUseTarget) continue;
    if (node->m_nNodeKind == kNodeGroup) {
      CGroup* group = node->AsGroup();
      for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
        pending.push_back(static_cast<CNode__*>(group->m_Children.GetNext(pos)));
      pending.push_back(group->m_pLinkedNode);
    }
    if (generic)
      for (POSITION pos = generic->m_Fields.GetHeadPosition(); pos;)
        ForEachNodeHeld(generic->m_Fields.GetNext(pos), [&](CNode__* child) { pending.push_back(child); });
    const CObList& embedded = node->GetEmbeddedChildren();
    for (POSITION pos = embedded.GetHeadPosition(); pos;) pending.push_back(static_cast<CNode__*>(embedded.GetNext(pos)));
  }
}

// Only the text is limited to 0 to 390 blanks, which fits the 402-character buffer with its end
// mark. m_nIndentation keeps its real value, so later steps in and out still balance.
void CSceneWriter::MakeIndent() {
  int n = m_nIndentation;
  if (n < 0) n = 0;
  if (n > 390) n = 390;
  std::memset(m_IndentText, ' ', size_t(n));
  m_IndentText[n] = 0;
}

void CSceneWriter::PushNodeRecord(const CString& typeName, const CString& containerField, CNode__* node) {
  if (m_bXml) {
    CWriterNodeRecord* top = GetTopNodeRecord();
    // A parent's start tag stays open for attributes until its first child arrives. The ">" is
    // printed one step further left, then the indentation is restored; the flag keeps a second
    // child from closing the tag again.
    if (top && !top->m_bHeadClosed) {
      m_nIndentation -= m_nIndentStep;
      MakeIndent();
      Print("%s>\n", m_IndentText);
      m_nIndentation += m_nIndentStep;
      MakeIndent();
      top->m_bHeadClosed = 1;
    }
  }
  // The serial is the count before the increment, and PopNodeRecord gives it back, so successive
  // siblings get the same number.
  m_OpenNodes.AddTail(new CWriterNodeRecord(typeName, containerField, m_nNodeSerial, node));
  ++m_nNodeSerial;
}

void CSceneWriter::PopNodeRecord() {
  if (m_OpenNodes.IsEmpty()) return;
  delete m_OpenNodes.RemoveTail();
  --m_nNodeSerial;
}

// Answers true whenever the type cannot be found out. Otherwise the first letter decides: "MFNode"
// is a list, "SFNode" is not.
bool CSceneWriter::IsListFieldContext(const char* fieldName) const {
  if (!fieldName || std::strlen(fieldName) <= 1) return true;
  CWriterNodeRecord* record = GetTopNodeRecord();
  if (!record) return true;
  // A "field" element declares its own type, so the type is read from the node instead of the
  // catalogue.
  if (record->m_strTypeName == "field") {
    CGenericNode* generic = record->m_pNode ? record->m_pNode->AsGenericNode() : nullptr;
    if (!generic) return true;
    CString type = generic->GetFieldValueText("type");
    return type.IsEmpty() || type[0] == 'M';
  }
  CStudioApp* app = CStudioApp::Get();
  if (!app) return true;
  CMapStringToString* catalogue = app->GetFieldCatalog();
  CString type;
  // Catalogue keys join node type and field, as in "Shape:appearance".
  if (!catalogue || !catalogue->Lookup(record->m_strTypeName + ":" + fieldName, type)) return true;
  StripAccessSuffix(type);
  return !type.IsEmpty() && type[0] == 'M';
}

void CSceneWriter::NoteEventUtilityNode(const char* typeName) {
  if (!typeName) return;
  for (int i = 0; i < 6; ++i)
    if (std::strcmp(typeName, kEventUtilityTypes[i]) == 0) m_nEventUtilityMask |= 1 << i;
}

// Writes the connections of the innermost open node, which must still be on top of the stack. The
// node is fetched once at the start, because the XML branch opens further elements.
void CSceneWriter::WriteIsConnections() {
  if (!m_pProtoBody || m_bInIsConnections) return;
  CWriterNodeRecord* record = GetTopNodeRecord();
  CNode__* node = record ? record->m_pNode : nullptr;
  if (!node || !node->m_pIsList || node->m_pIsList->IsEmpty()) return;
  if (!m_bXml) {
    // In the classic encodings nothing is written here for these two node types; in XML they get
    // an IS element like other nodes.
    if (CGenericNode* g = node->AsGenericNode(); g && (g->m_strNodeType == "ProtoInstance" || g->m_strNodeType == "Script"))
      return;
  }
  // The flag makes a nested call return at once while the connections are being written.
  m_bInIsConnections = 1;
  if (m_bXml) {
    WriteNodeBegin("IS", nullptr, nullptr);
    for (POSITION pos = node->m_pIsList->GetHeadPosition(); pos;) {
      auto* is = static_cast<CIsConnect*>(node->m_pIsList->GetNext(pos));
      WriteNodeBegin("connect", nullptr, nullptr);
      WriteStringFieldText("nodeField", is->m_strNodeField, false);
      WriteStringFieldText("protoField", is->m_strProtoField, false);
      WriteNodeEnd();
    }
    WriteNodeEnd();
  } else {
    for (POSITION pos = node->m_pIsList->GetHeadPosition(); pos;) {
      auto* is = static_cast<CIsConnect*>(node->m_pIsList->GetNext(pos));
      WriteLine(is->m_strNodeField + " IS " + is->m_strProtoField);
    }
  }
  m_bInIsConnections = 0;
}

// The metadata node writes itself through this writer, so the call belongs between the opening and
// the closing of its owner.
void CSceneWriter::WriteNodeMetadata() {
  if (!m_bX3dNodeSet) return;
  CWriterNodeRecord* record = GetTopNodeRecord();
  if (record && record->m_pNode && record->m_pNode->m_pMetadata) record->m_pNode->m_pMetadata->Write(this);
}
