// The node statement reader (DEF/USE, dispatch by node name, ROUTE, IMPORT,
// EXPORT, NULL), node lists, the grouping and H-Anim readers, WorldInfo and
// Layout, and the least generic-node reader.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "studio/document/vrml_doc.h"
#include "studio/import/geometry_readers.h"
#include "studio/import/vrml_parse.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/studio_app.h"

namespace {

[[noreturn]] void FailNode(const char* message) { throw CImportError(message, 0); }

void Attach(CNode__* node, CNode__* parent) {
  if (!parent) return;
  if (CGroup* group = parent->AsGroup()) {
    group->AddChild(node);
  } else if (CGenericNode* generic = parent->AsGenericNode()) {
    generic->AddChildNode(node);
    node->SetParent(generic);
  }
}

// Skips one bracketed group starting at the cursor ('[' or '{').
void SkipGroup(char*& cursor) {
  if (*cursor != '[' && *cursor != '{') return;
  char open = *cursor, close = open == '[' ? ']' : '}';
  int depth = 0;
  bool inString = false;
  char previous = ' ';
  do {
    char c = *cursor;
    if (c == '"' && previous != '\\') inString = !inString;
    else if (!inString && c == open) ++depth;
    else if (!inString && c == close) --depth;
    previous = (previous == '\\' && c == '\\') ? ' ' : c;
    ++cursor;
  } while (*cursor && depth > 0);
  SkipSeparatorsChecked(cursor, false);
}

bool IsNumberStart(char c) { return c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9'); }

// Whether the node lies in the subtree of one of the nodes.
bool IsInAnySubtree(CNode__* node, const std::vector<CNode__*>& tops) {
  for (CNode__* top : tops)
    if (CNode__::IsInSubtreeOf(node, top)) return true;
  return false;
}

// Disposes of the value of a field that the file gives again. A value that
// holds nodes is not deleted while the file is read: other nodes may already
// USE or route to them. Its nodes leave the reader's tables (no later USE,
// ROUTE or PROTO instance finds them) and the value waits in the reader's
// set-aside list until the import has dropped the references to them.
void SetAsideReplacedValue(CField* old, CVrmlParse* reader) {
  std::vector<CNode__*> nodes;
  ForEachNodeHeld(old, [&nodes](CNode__* node) { nodes.push_back(node); });
  if (nodes.empty()) {
    delete old;
    return;
  }
  for (CNode__* top : nodes) classic::ForgetDefNames(top, reader);
  for (auto it = reader->m_ProtoNames.begin(); it != reader->m_ProtoNames.end();) {
    if (it->second && IsInAnySubtree(it->second, nodes))
      it = reader->m_ProtoNames.erase(it);
    else
      ++it;
  }
  for (POSITION pos = reader->m_Routes.GetHeadPosition(); pos;) {
    POSITION at = pos;
    auto* route = static_cast<CNode__*>(reader->m_Routes.GetNext(pos));
    if (route && IsInAnySubtree(route, nodes)) reader->m_Routes.RemoveAt(at);
  }
  reader->m_SetAside.AddTail(old);
}

// The catalogue's field type of a field of a node type ("SFVec3f" ...);
// empty when the catalogue does not list the field for the type.
CString CatalogueFieldType(const CString& nodeType, const CString& field) {
  CStudioApp* app = CStudioApp::Get();
  CMapStringToString* types = app ? app->GetFieldCatalog() : nullptr;
  CString entry;
  if (!types || !types->Lookup(nodeType + ":" + field, entry)) return CString();
  int colon = entry.Find(':');
  return colon >= 0 ? entry.Left(colon) : entry;
}

// Reads a non-node value of a generic node's field and keeps it with the
// catalogue's type for the node's field, or, where the catalogue has none
// (or the value is not of that type), a type told from its text.
void ReadGenericValue(CGenericNode* node, const CString& field, CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  CString type = CatalogueFieldType(node->m_strNodeType, field), text;
  if (!type.IsEmpty() && type != "SFNode" && type != "MFNode") {
    char* start = cursor;
    try {
      text = ReadValueText(type, reader);
    } catch (CImportError&) {
      cursor = start;
      type.Empty();
    }
    // A value that is none of the type's (a bare word) is read by its form.
    if (cursor == start) type.Empty();
  } else {
    type.Empty();
  }
  if (!type.IsEmpty()) {
    // Read by the catalogue's type.
  } else if (*cursor == '"') {
    type = "SFString";
    text = ReadQuotedString(cursor);
    SkipSeparatorsChecked(cursor, false);
  } else if (*cursor == '[') {
    char* start = cursor;
    SkipGroup(cursor);
    char* inner = start + 1;
    while (*inner && IsSeparator(*inner)) ++inner;
    type = *inner == '"' ? "MFString" : "MFFloat";
    text = CString(start, static_cast<int>(cursor - start));
    text.TrimRight();
    if (type == "MFString") {
      // Keep the strings themselves: the field's own reader takes the list.
      char* p = start;
      CStringList list;
      ReadMFString(p, false, &list);
      text.Empty();
      for (POSITION pos = list.GetHeadPosition(); pos;) {
        CString s = list.GetNext(pos);
        s.Replace("\\", "\\\\");
        s.Replace("\"", "\\\"");
        text += "\"" + s + "\" ";
      }
      text.TrimRight();
    } else {
      text = text.Mid(1, text.GetLength() - 2);
      text.Trim();
    }
  } else if (KeywordAt(cursor, "TRUE") || KeywordAt(cursor, "FALSE")) {
    type = "SFBool";
    text = ReadName(cursor);
  } else {
    int count = 0;
    char* start = cursor;
    char* end = cursor;
    while (*cursor && IsNumberStart(*cursor)) {
      NextToken(cursor, false);
      end = cursor;
      ++count;
    }
    if (count == 0) {
      // A name or keyword value (an enumeration written bare).
      type = "SFString";
      text = ReadName(cursor);
    } else {
      type = count == 1 ? "SFFloat" : "MFFloat";
      text = CString(start, static_cast<int>(end - start));
      text.Trim();
    }
  }
  // A field given twice keeps the last value.
  if (CField* old = node->FindField(field)) {
    if (POSITION pos = node->m_Fields.Find(old)) node->m_Fields.RemoveAt(pos);
    SetAsideReplacedValue(old, reader);
  }
  node->AppendField(type, field, text);
}

bool LooksLikeNodeValue(const char* cursor) {
  const char* p = cursor;
  if (*p == '[') {
    ++p;
    while (*p && IsSeparator(*p)) ++p;
    if (*p == ']') return false;
  }
  if (KeywordAt(p, "DEF") || KeywordAt(p, "USE") || KeywordAt(p, "NULL")) return true;
  if (*p == '"' || *p == '[' || *p == ']' || *p == '{' || *p == '}' || *p == '-' || *p == '+' || *p == '.' ||
      (*p >= '0' && *p <= '9'))
    return false;
  if (KeywordAt(p, "TRUE") || KeywordAt(p, "FALSE")) return false;
  while (*p && !IsSeparator(*p) && *p != '{' && *p != '[' && *p != '}' && *p != ']') ++p;
  while (*p && IsSeparator(*p)) ++p;
  return *p == '{';
}

const char kCreditLine[] = "This Web3D World was created with Zorv Studio, a Web3D authoring tool";

// Removes the credit line that the studio's export puts first in the info,
// and the maker's address line it writes right after it, so that a world
// exported and imported again does not collect them.
void RemoveCreditLines(CString& info) {
  CString address = "http://www.ostrela.com/zorv";
  if (CWinApp* app = AfxGetApp()) address = app->GetProfileString("Config", "WebAddress", address);
  info.Replace(CString(kCreditLine) + "\r\n" + address + "\r\n", "");
  if (info == CString(kCreditLine) + "\r\n" + address) info.Empty();
  info.Replace(CString(kCreditLine) + "\r\n", "");
  info.Replace(kCreditLine, "");
}

// ---- Transform and H-Anim fields ----

int ReadTransformField(CGroup* group, CVrmlParse* reader) {
  struct Row { const char* name; double* target; int count; };
  Row rows[] = {{"center", group->m_Center, 3}, {"rotation", group->m_Rotation, 4},
                {"scale", group->m_Scale, 3}, {"scaleOrientation", group->m_ScaleOrientation, 4},
                {"translation", group->m_Translation, 3}};
  for (const Row& row : rows) {
    if (!MatchKeyword(row.name, reader)) continue;
    if (ReadIsConnection(reader, group, nullptr)) return 1;
    ReadDoubles(row.count, row.target, reader->m_pCursor);
    if (row.target == group->m_Scale) {
      for (double& s : group->m_Scale) {
        s = std::fabs(s);
        if (s < 1e-7) s = 0.0001;
      }
    }
    return 1;
  }
  return 0;
}

void ReadBracketedDoubles(double* target, int most, CVrmlParse* reader) {
  if (reader->ConsumeChar('[')) {
    for (int i = 0; i < most; ++i) {
      if (reader->ConsumeChar(']')) return;
      ReadDoubles(1, target + i, reader->m_pCursor);
    }
    reader->ConsumeChar(']');
  } else {
    ReadDoubles(1, target, reader->m_pCursor);
  }
}

int ReadJointField(CHAnimJoint* joint, CVrmlParse* reader) {
  if (MatchKeyword("name", reader)) {
    if (ReadIsConnection(reader, joint, nullptr)) return 1;
    joint->m_strHAnimName = ReadMFString(reader->m_pCursor, false, nullptr);
    if (joint->m_strHAnimName == "HumanoidRoot") joint->m_nConstraintMask = 448;
    else joint->SetConstraintMask(455, true);
    return 1;
  }
  if (MatchKeyword("limitOrientation", reader)) {
    if (!ReadIsConnection(reader, joint, nullptr)) ReadDoubles(4, joint->m_LimitOrientation, reader->m_pCursor);
    return 1;
  }
  if (MatchKeyword("stiffness", reader)) {
    if (!ReadIsConnection(reader, joint, nullptr)) ReadDoubles(3, joint->m_Stiffness, reader->m_pCursor);
    return 1;
  }
  if (MatchKeyword("llimit", reader)) {
    if (!ReadIsConnection(reader, joint, nullptr)) ReadBracketedDoubles(joint->m_LLimit, 3, reader);
    return 1;
  }
  if (MatchKeyword("ulimit", reader)) {
    if (!ReadIsConnection(reader, joint, nullptr)) ReadBracketedDoubles(joint->m_ULimit, 3, reader);
    return 1;
  }
  const char* lists[] = {"skinCoordWeight", "skinCoordIndex", "skinNormalWeight", "skinNormalIndex"};
  for (int i = 0; i < 4; ++i) {
    if (!MatchFieldKeyword(lists[i], "[", reader, nullptr)) continue;
    reader->m_strFieldName = lists[i];
    if (ReadIsConnection(reader, joint, nullptr)) return 1;
    int count = 0;
    if (i % 2 == 0) {
      double* values = ReadMFDoubleList(count, reader->m_pCursor);
      UpdateParseProgress(reader);
      delete[] values;  // the joint's skin lists belong to the skin rebuild
    } else {
      delete[] ReadMFIntList(count, reader);
    }
    return 1;
  }
  return 0;
}

int ReadHumanoidField(CHAnimHumanoid* humanoid, CVrmlParse* reader) {
  if (MatchKeyword("name", reader)) {
    humanoid->m_strHAnimName = ReadMFString(reader->m_pCursor, false, nullptr);
    return 1;
  }
  if (MatchKeyword("info", reader)) {
    if (!ReadIsConnection(reader, humanoid, nullptr)) humanoid->m_strInfo = ReadMFString(reader->m_pCursor, true, nullptr);
    return 1;
  }
  if (MatchKeyword("version", reader)) {
    if (!ReadIsConnection(reader, humanoid, nullptr)) humanoid->m_strVersion = ReadMFString(reader->m_pCursor, false, nullptr);
    return 1;
  }
  if (MatchKeyword("joints", reader) || MatchKeyword("segments", reader) || MatchKeyword("sites", reader)) {
    if (!ReadIsConnection(reader, humanoid, nullptr)) SkipFieldValue(reader->m_pCursor);
    return 1;
  }
  return 0;
}

int ReadSegmentField(CHAnimSegment* segment, CVrmlParse* reader) {
  if (MatchKeyword("name", reader)) {
    if (!ReadIsConnection(reader, segment, nullptr)) segment->m_strHAnimName = ReadMFString(reader->m_pCursor, false, nullptr);
    return 1;
  }
  if (MatchKeyword("centerOfMass", reader)) {
    if (!ReadIsConnection(reader, segment, nullptr)) ReadDoubles(3, segment->m_CenterOfMass, reader->m_pCursor);
    return 1;
  }
  if (MatchKeyword("mass", reader)) {
    if (!ReadIsConnection(reader, segment, nullptr)) ReadDoubles(1, &segment->m_dMass, reader->m_pCursor);
    return 1;
  }
  if (MatchKeyword("momentsOfInertia", reader)) {
    if (!ReadIsConnection(reader, segment, nullptr)) ReadBracketedDoubles(segment->m_MomentsOfInertia, 9, reader);
    return 1;
  }
  return 0;
}

int ReadSiteField(CHAnimSite* site, CVrmlParse* reader) {
  if (MatchKeyword("name", reader)) {
    if (!ReadIsConnection(reader, site, nullptr)) site->m_strHAnimName = ReadMFString(reader->m_pCursor, false, nullptr);
    return 1;
  }
  struct Row { const char* name; double* target; int count; };
  Row rows[] = {{"rotation", site->m_SiteRotation, 4}, {"translation", site->m_SiteTranslation, 3},
                {"center", site->m_SiteCenter, 3}, {"scale", site->m_SiteScale, 3},
                {"scaleOrientation", site->m_SiteScaleOrientation, 4}};
  for (const Row& row : rows) {
    if (!MatchKeyword(row.name, reader)) continue;
    if (!ReadIsConnection(reader, site, nullptr)) ReadDoubles(row.count, row.target, reader->m_pCursor);
    return 1;
  }
  return 0;
}

void ReadLayoutFields(CVrmlParse* reader, CGroup* group) {
  char*& cursor = reader->m_pCursor;
  while (*cursor) {
    if (*cursor == '}') {
      ++cursor;
      SkipSeparatorsChecked(cursor, false);
      return;
    }
    struct Row { const char* name; std::int32_t* target; int (*code)(const CString&); };
    Row rows[] = {{"align", group->Extra().m_Align, ParseLayoutAlign},
                  {"scaleMode", group->Extra().m_ScaleMode, ParseLayoutScaleMode},
                  {"offsetUnits", group->Extra().m_OffsetUnits, ParseLayoutUnits},
                  {"sizeUnits", group->Extra().m_SizeUnits, ParseLayoutUnits}};
    bool taken = false;
    for (const Row& row : rows) {
      if (!MatchKeyword(row.name, reader)) continue;
      taken = true;
      if (ReadIsConnection(reader, &group->m_LayoutNode, nullptr)) break;
      CStringList list;
      ReadMFString(cursor, false, &list);
      int index = 0;
      for (POSITION pos = list.GetHeadPosition(); pos && index < 2; ++index) {
        int code = row.code(list.GetNext(pos));
        if (code != row.target[index]) {
          row.target[index] = code;
          group->SetModified(1);
        }
      }
      break;
    }
    if (taken) continue;
    double* pairs[] = {group->Extra().m_Size, group->Extra().m_Offset};
    const char* names[] = {"size", "offset"};
    for (int i = 0; i < 2 && !taken; ++i) {
      if (!MatchKeyword(names[i], reader)) continue;
      taken = true;
      if (ReadIsConnection(reader, group, nullptr)) break;
      double values[2] = {i == 0 ? 1.0 : 0.0, i == 0 ? 1.0 : 0.0};
      // X3D writes the two numbers as an MFFloat, in brackets.
      if (*cursor == '[')
        ReadBracketedDoubles(values, 2, reader);
      else
        ReadDoubles(2, values, cursor);
      for (int k = 0; k < 2; ++k) {
        if (std::fabs(values[k] - pairs[i][k]) > 1e-7) {
          pairs[i][k] = values[k];
          group->SetModified(1);
        }
      }
    }
    if (!taken) FailNode("Unknown parameter in Layout");
  }
}

void ReadLayoutStatement(CVrmlParse* reader, CGroup* group, bool byFieldKeyword) {
  char*& cursor = reader->m_pCursor;
  if (MatchKeyword("DEF", reader)) {
    reader->m_strFieldName = "DEF";
    CString name = ReadName(cursor);
    group->m_LayoutNode.m_strDefName = name;
    RegisterDefName(name, &group->m_LayoutNode, reader);
  }
  if (ReadUseReference(reader, &group->m_LayoutNode)) return;
  if (byFieldKeyword) {
    if (MatchFieldKeyword("Layout", "{", reader, nullptr)) ReadLayoutFields(reader, group);
  } else if (KeywordAt(cursor, "Layout")) {
    char* start = cursor;
    cursor += 6;
    SkipSeparatorsChecked(cursor, false);
    if (*cursor == '{') {
      ++cursor;
      SkipSeparatorsChecked(cursor, false);
      ReadLayoutFields(reader, group);
    } else {
      cursor = start;
    }
  }
}

// Steps over a node value given as "USE name"; false when the value is none.
bool SkipUseValue(CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  if (!KeywordAt(cursor, "USE")) return false;
  cursor += 3;
  SkipSeparatorsChecked(cursor, false);
  ReadName(cursor);
  SkipSeparatorsChecked(cursor, true);
  return true;
}

// Steps over a node value: "USE name", "NULL", or a node statement or a
// bracketed list of them (brackets and braces inside strings do not count).
void SkipNodeValue(CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  if (KeywordAt(cursor, "USE")) {
    NextToken(cursor, false);
    NextToken(cursor, true);
    return;
  }
  if (KeywordAt(cursor, "NULL")) {
    NextToken(cursor, true);
    return;
  }
  if (!SkipFieldValue(cursor)) Fail("Unexpected End of File");
}

// A field that the node catalogue lists for the node's type but that the
// node's own reader does not keep (a bounding box, a field of a later X3D
// version the catalogue knows): its value is read by its type and dropped.
bool ReadCatalogueField(CVrmlParse* reader, CNode__* node) {
  CStudioApp* app = CStudioApp::Get();
  if (!app || !node) return false;
  CMapStringToOb* nodeFields = nullptr;
  CMapStringToString* types = app->GetFieldCatalog(&nodeFields);
  if (!types || !nodeFields) return false;
  CString typeName;
  node->GetTypeName(typeName, 1);
  CObject* listObject = nullptr;
  if (typeName.IsEmpty() || !nodeFields->Lookup(typeName, listObject) || !listObject) return false;
  auto* names = static_cast<CStringList*>(listObject);
  for (POSITION pos = names->GetHeadPosition(); pos;) {
    const CString& name = names->GetNext(pos);
    if (name.IsEmpty() || !MatchKeyword(name, reader)) continue;
    reader->m_strFieldName = name;
    if (ReadIsConnection(reader, node, nullptr)) return true;
    CString entry;
    types->Lookup(typeName + ":" + name, entry);
    int colon = entry.Find(':');
    CString type = colon >= 0 ? entry.Left(colon) : entry;
    if (type == "SFNode" || type == "MFNode") {
      SkipNodeValue(reader);
    } else {
      char* before = reader->m_pCursor;
      ReadValueText(type.IsEmpty() ? CString("SFString") : type, reader);
      SkipSeparatorsChecked(reader->m_pCursor, true);
      // A value that is no value of its type (a bare word) is stepped over
      // as one token, so the node's reader always moves on.
      if (reader->m_pCursor == before) NextToken(reader->m_pCursor, true);
    }
    return true;
  }
  return false;
}

// The fields that every node reader falls back on: metadata, ROUTE, PROTO
// statements and the catalogue's other fields of the node's type.
bool ReadCommonFieldImpl(CVrmlParse* reader, CNode__* node) {
  if (MatchKeyword("metadata", reader)) {
    if (!ReadIsConnection(reader, node, nullptr)) ReadMetadataNode(reader, node, nullptr);
    return true;
  }
  if (MatchKeyword("ROUTE", reader)) {
    auto* route = new CRoute();
    route->ReadVrml(reader);
    if (CGroup* group = node->AsGroup()) group->AddChild(route);
    else reader->m_Deferred.AddTail(route);
    return true;
  }
  // VRML97 lets a PROTO or EXTERNPROTO statement stand among a node's
  // fields; it is kept like a ROUTE there.
  if (KeywordAt(reader->m_pCursor, "PROTO") || KeywordAt(reader->m_pCursor, "EXTERNPROTO")) {
    CNode__* declaration = reader->m_pDocument->ReadNode(reader);
    if (CGroup* group = node->AsGroup()) group->AddChild(declaration);
    else reader->m_Deferred.AddTail(declaration);
    return true;
  }
  return ReadCatalogueField(reader, node);
}

}  // namespace

bool CVrmlDoc::ReadCommonField(CVrmlParse* reader, CNode__* node) { return ReadCommonFieldImpl(reader, node); }

// ---- node lists ----

void ReadNodeList(CVrmlParse* reader, CNode__* parent, const char* containerField) {
  char*& cursor = reader->m_pCursor;
  if (++reader->m_nDepth > CVrmlParse::kMaxDepth) {
    --reader->m_nDepth;
    FailNode("Nesting too deep");
  }
  struct DepthGuard {
    int& depth;
    ~DepthGuard() { --depth; }
  } guard{reader->m_nDepth};
  char close = 0;
  if (*cursor == '[' || *cursor == '{') {
    close = *cursor == '[' ? ']' : '}';
    ++cursor;
    SkipSeparatorsChecked(cursor, false);
  }
  char* previous = nullptr;
  do {
    if (close && *cursor == close) break;
    if (cursor == previous) FailNode("Unknown Error");
    previous = cursor;
    CNode__* node = reader->m_pDocument->ReadNode(reader);
    if (node) {
      // Most nodes were made with the name already (a group's "children").
      const char* field = containerField ? containerField : "";
      if (std::strcmp(node->m_strContainerField.GetString(), field) != 0) node->m_strContainerField = field;
      if (parent) Attach(node, parent);
      else reader->m_Deferred.AddTail(node);
    }
  } while (close && *cursor);
  if (close && *cursor == close) {
    ++cursor;
    SkipSeparatorsChecked(cursor, false);
  }
}

// ---- the node statement ----

CNode__* CVrmlDoc::ReadNode(CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  reader->m_nLightType = reader->m_nSensorType = reader->m_nGroupSubtype = -1;
  CString defName;
  if (MatchKeyword("DEF", reader)) {
    defName = ReadName(cursor);
  }
  char* nameStart = cursor;
  if (MatchKeyword("USE", reader)) {
    CString name = ReadName(cursor);
    CNode__* target = LookupDefName(name, reader);
    return target ? new CRef(target) : nullptr;
  }

  // Declarations are generic nodes read by their own readers.
  bool externProto = KeywordAt(cursor, "EXTERNPROTO");
  if (externProto || KeywordAt(cursor, "PROTO")) {
    ReadName(cursor);
    auto declaration = std::make_unique<CGenericNode>(externProto ? "EXTERNPROTO" : "PROTO");
    declaration->ReadVrml(reader);
    return declaration.release();
  }

  std::unique_ptr<CNode__> node;
  CGroup* wrapper = nullptr;
  std::unique_ptr<CGroup> wrapperOwner;
  CString peeked = PeekName(cursor);
  bool generic = reader->m_bGenericMode ||
                 (!reader->m_ProtoNames.empty() && reader->m_ProtoNames.count(peeked.GetString()) > 0) ||
                 peeked == "Script";
  int kind = 0;  // 1 group, 2 joint, 3 segment, 4 humanoid, 5 site, 9 other native node
  if (!generic) {
    struct First { const char* name; int subtype; };
    static const First groups[] = {{"Group", 0}, {"Anchor", 1}, {"Billboard", 2}, {"Collision", 8},
                                   {"LayoutGroup", 11}, {"Layer2D", 9}, {"Layer3D", 10}};
    static const char* natives[] = {"Shape", "Viewpoint", "Inline", "Sound", "PointLight", "SpotLight",
                                    "DirectionalLight", "TouchSensor", "PlaneSensor", "CylinderSensor",
                                    "SphereSensor", "KeyboardSensor", "VisibilitySensor", "ProximitySensor",
                                    "Background", "Fog", "NavigationInfo", "WorldInfo"};
    auto matchFirst = [&](const char* name) {
      UpdateParseProgress(reader);
      if (!KeywordAt(cursor, name) || cursor[std::strlen(name)] == '[') return false;
      char* start = cursor;
      cursor += std::strlen(name);
      SkipSeparatorsChecked(cursor, false);
      if (*cursor == '{') {
        ++cursor;
        SkipSeparatorsChecked(cursor, false);
        return true;
      }
      cursor = start;
      return false;
    };
    // A keyword matches only where it is the whole name at the cursor, so
    // the other rows are passed over without a look at the text; the
    // progress is updated as the first try would have.
    UpdateParseProgress(reader);
    // The name read ahead against each row: most rows differ at the first
    // character, which is looked at before the whole names are compared.
    const char* peekedText = peeked.GetString();
    const auto isPeeked = [peekedText](const char* name) {
      return peekedText[0] == name[0] && std::strcmp(peekedText, name) == 0;
    };
    for (const char* name : natives) {
      if (!isPeeked(name) || !matchFirst(name)) continue;
      if (std::strcmp(name, "WorldInfo") == 0) {
        ReadWorldInfo(reader);
        return nullptr;
      }
      kind = 9;
      struct Typed { const char* name; int type; };
      static const Typed lights[] = {{"PointLight", kLightPoint}, {"SpotLight", kLightSpot},
                                     {"DirectionalLight", kLightDirectional}};
      static const Typed sensors[] = {{"TouchSensor", 0},    {"PlaneSensor", 4},      {"CylinderSensor", 5},
                                      {"SphereSensor", 6},   {"KeyboardSensor", 3},   {"VisibilitySensor", 1},
                                      {"ProximitySensor", 2}};
      if (std::strcmp(name, "Shape") == 0) {
        node.reset(new CShape());
      } else if (std::strcmp(name, "Viewpoint") == 0) {
        wrapperOwner.reset(new CGroup());
        wrapperOwner->m_nSubtype = kGroupTransform;
        node.reset(new CViewPoint());
      } else if (std::strcmp(name, "Inline") == 0) {
        node.reset(new CInLine());
      } else if (std::strcmp(name, "Sound") == 0) {
        node.reset(new CSound());
      } else if (std::strcmp(name, "Background") == 0) {
        node.reset(new CBackG());
      } else if (std::strcmp(name, "Fog") == 0) {
        node.reset(new CFog());
      } else if (std::strcmp(name, "NavigationInfo") == 0) {
        node.reset(new CNavInfo());
      } else {
        for (const Typed& row : lights)
          if (std::strcmp(name, row.name) == 0) {
            reader->m_nLightType = row.type;
            node.reset(new CLight());
          }
        for (const Typed& row : sensors)
          if (std::strcmp(name, row.name) == 0) {
            reader->m_nSensorType = row.type;
            node.reset(new CSensor());
          }
      }
      break;
    }
    if (!kind) {
      for (const First& row : groups) {
        if (isPeeked(row.name) && matchFirst(row.name)) {
          reader->m_nGroupSubtype = row.subtype;
          kind = 1;
          break;
        }
      }
    }
    if (!kind) {
      struct Second { const char* name; int subtype; int cls; };
      static const Second rows[] = {
          {"ScreenGroup", 12, 1}, {"Switch", 6, 1}, {"LOD", 5, 1}, {"Transform", 3, 1}, {"CADAssembly", 13, 1},
          {"CADPart", 16, 1}, {"CADLayer", 15, 1}, {"CADFace", 14, 1}, {"Joint", 3, 2}, {"HAnimJoint", 3, 2},
          {"Segment", 0, 3}, {"HAnimSegment", 0, 3}, {"Humanoid", 3, 4}, {"HAnimHumanoid", 3, 4},
          {"Site", 0, 5}, {"HAnimSite", 0, 5}};
      for (const Second& row : rows) {
        if (isPeeked(row.name) && MatchFieldKeyword(row.name, "{", reader, nullptr)) {
          reader->m_nGroupSubtype = row.subtype;
          kind = row.cls;
          break;
        }
      }
    }
  }
  if (kind >= 1 && kind <= 5) {
    switch (kind) {
      case 2: node.reset(new CHAnimJoint()); break;
      case 3: node.reset(new CHAnimSegment()); break;
      case 4: node.reset(new CHAnimHumanoid()); break;
      case 5: node.reset(new CHAnimSite()); break;
      default: node.reset(new CGroup()); break;
    }
  }
  if (!kind) {
    if (MatchKeyword("ROUTE", reader)) {
      auto* route = new CRoute();
      std::unique_ptr<CNode__> owner(route);
      if (!route->ReadVrml(reader)) return nullptr;
      return owner.release();
    }
    if (MatchKeyword("EXPORT", reader)) {
      ReadExport(reader);
      return nullptr;
    }
    if (MatchKeyword("IMPORT", reader)) {
      ReadImport(reader);
      return nullptr;
    }
    if (MatchKeyword("NULL", reader)) return nullptr;
    CString name = ReadName(cursor);
    if (name.IsEmpty()) return nullptr;
    if (*cursor == '{') {
      ++cursor;
      SkipSeparatorsChecked(cursor, false);
    }
    node.reset(new CGenericNode(name));
  }
  (void)nameStart;
  CString validDefName = defName;
  MakeValidDefName(validDefName);
  node->SetDefName(validDefName);
  if (node->AsShape()) {
    const INT_PTR materialsBefore = reader->m_Materials.GetCount();
    if (!node->ReadVrml(reader) || !node->GetShapeGeometry()) {
      // A Shape whose geometry the studio does not read is read again, with
      // everything inside it, as a generic node; the materials made for it
      // go with it.
      classic::ForgetDefNames(node.get(), reader);
      node.reset();
      while (reader->m_Materials.GetCount() > materialsBefore) {
        auto* material = static_cast<CNode__*>(reader->m_Materials.RemoveTail());
        classic::ForgetDefNames(material, reader);
        delete material;
      }
      cursor = nameStart;
      bool wasGeneric = reader->m_bGenericMode;
      reader->m_bGenericMode = true;
      struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
      } restore{reader->m_bGenericMode, wasGeneric};
      CString typeName = ReadName(cursor);
      reader->ConsumeChar('{');
      node.reset(new CGenericNode(typeName));
      node->SetDefName(validDefName);
      node->ReadVrml(reader);
    }
  } else if (wrapperOwner) {
    // The carrier places the Viewpoint: its reader sets the carrier's
    // transform, so the link is made before the body is read.
    node->SetParent(wrapperOwner.get());
    node->ReadVrml(reader);
  } else {
    node->ReadVrml(reader);
  }
  // The body may have renamed the node; the name read before it is given
  // again then (setting an unchanged name changes nothing).
  if (node->m_strDefName != validDefName) node->SetDefName(validDefName);
  RegisterDefName(defName, node.get(), reader);
  if (kind >= 2 && kind <= 5) reader->m_bHAnimRead = true;
  if (node->m_nNodeKind == kNodeGroup && !node->IsTransformGroup()) reader->m_bPlainGroupRead = true;
  // TimeSensors outside declarations are kept by name for the skin rebuild.
  if (CGenericNode* generic = node->AsGenericNode();
      generic && !reader->m_pProtoBody && !defName.IsEmpty() && generic->m_strNodeType == "TimeSensor")
    reader->m_TimeSensors[defName.GetString()] = generic;
  if (wrapperOwner) {
    // The wrapper is the node's carrier: it places the node, and the
    // export writes the node in its place.
    wrapper = wrapperOwner.release();
    wrapper->m_pLinkedNode = node.get();
    wrapper->AddChild(node.release());
    return wrapper;
  }
  return node.release();
}

void CVrmlDoc::ReadImport(CVrmlParse* reader) {
  CString name = ReadName(reader->m_pCursor);
  CString alias;
  if (MatchKeyword("AS", reader)) alias = ReadName(reader->m_pCursor);
  int dot = name.Find('.');
  if (dot < 2 || dot >= name.GetLength() - 1) return;
  CNode__* node = LookupDefName(name.Left(dot), reader);
  if (!node || !node->AsInline()) return;
  auto* inlineNode = static_cast<CInLine*>(node);
  inlineNode->m_Imports.AddTail(CString());
  inlineNode->m_Imports.AddTail(name.Mid(dot + 1));
  inlineNode->m_Imports.AddTail(alias);
}

void CVrmlDoc::ReadExport(CVrmlParse* reader) {
  CString name = ReadName(reader->m_pCursor);
  CString alias;
  if (MatchKeyword("AS", reader)) alias = ReadName(reader->m_pCursor);
  CNode__* node = LookupDefName(name, reader);
  if (!node) return;
  if (node->SetFlagBits(node->m_nFlags2, kNodeFlag2Exported, true)) node->SetModified(1);
  if (!alias.IsEmpty() && alias != node->GetExportName()) {
    node->SetExportName(alias);
    node->SetModified(1);
  }
}

void CVrmlDoc::ReadWorldInfo(CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  while (*cursor) {
    if (*cursor == '}') {
      ++cursor;
      SkipSeparatorsChecked(cursor, false);
      return;
    }
    if (MatchKeyword("info", reader)) {
      if (ReadIsConnection(reader, nullptr, nullptr)) continue;
      if (!m_strWorldInfo.IsEmpty()) m_strWorldInfo += "\r\n";
      m_strWorldInfo += ReadMFString(cursor, true, nullptr);
      RemoveCreditLines(m_strWorldInfo);
      continue;
    }
    if (MatchKeyword("title", reader)) {
      if (ReadIsConnection(reader, nullptr, nullptr)) continue;
      m_strWorldTitle = ReadQuotedString(cursor);
      SkipSeparatorsChecked(cursor, false);
      continue;
    }
    FailNode("Unknown parameter in World Info");
  }
}

// ---- the grouping reader ----

int CGroup::ReadVrml(CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  if (reader->m_nGroupSubtype >= 0) {
    m_nSubtype = reader->m_nGroupSubtype;
    // The X3D defaults of fields a body may leave out: a Collision
    // collides, a Billboard turns about the y axis.
    if (m_nSubtype == kGroupCollision) m_nCollide = 1;
    if (m_nSubtype == kGroupBillboard) {
      const double yAxis[3] = {0, 1, 0};
      for (int i = 0; i < 3; ++i) Extra().m_AxisOfRotation[i] = yAxis[i];
    }
  }
  static const char* lists[] = {"children", "level", "humanoidBody", "humanoidRoot",
                                "skeleton", "viewpoints", "shape", "choice"};
  while (*cursor) {
    CheckNameAhead(cursor);
    if (*cursor == '}') {
      ++cursor;
      SkipSeparatorsChecked(cursor, false);
      // The matrix of the parts read (a quiet transform setting without
      // parts would only build the same matrix first).
      RebuildMatrix();
      if (CHAnimJoint* joint = AsHAnimJoint(true)) {
        CWinApp* app = AfxGetApp();
        if (app && app->GetProfileInt("Config", "ReverseJointLimits", 0)) {
          double u[3] = {joint->m_ULimit[2], joint->m_ULimit[1], joint->m_ULimit[0]};
          double l[3] = {joint->m_LLimit[2], joint->m_LLimit[1], joint->m_LLimit[0]};
          joint->SetUlimit(u);
          joint->SetLlimit(l);
        }
      }
      return 0;
    }
    bool taken = false;
    for (const char* name : lists) {
      if (!MatchKeyword(name, reader)) continue;
      taken = true;
      // The keyword matched is the whole name at the cursor: the field's name.
      // VRML97's "choice" of a Switch and "level" of a LOD are X3D's
      // "children": the nodes stand in the group's children either way.
      const bool children = std::strcmp(name, "choice") == 0 || std::strcmp(name, "level") == 0;
      if (!ReadIsConnection(reader, this, nullptr)) ReadNodeList(reader, this, children ? "children" : name);
      break;
    }
    if (taken) continue;
    if (MatchKeyword("bboxCenter", reader) || MatchKeyword("bboxSize", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) ReadDoubles(3, nullptr, cursor);
      continue;
    }
    const char* message = "Invalid Group parameter";
    bool cad = false;
    switch (m_nSubtype) {
      case kGroupAnchor:
        message = "Invalid Anchor parameter";
        for (CString* target : {&Extra().m_strParameter, &m_strDescription, &m_strUrl}) {
          const char* name = target == &Extra().m_strParameter ? "parameter" : target == &m_strDescription ? "description" : "url";
          if (!MatchKeyword(name, reader)) continue;
          taken = true;
          if (!ReadIsConnection(reader, this, nullptr)) *target = ReadMFString(cursor, false, nullptr);
          break;
        }
        break;
      case kGroupBillboard:
        message = "Invalid Billboard parameter";
        if (MatchKeyword("axisOfRotation", reader)) {
          taken = true;
          if (!ReadIsConnection(reader, this, nullptr)) ReadDoubles(3, Extra().m_AxisOfRotation, cursor);
        }
        break;
      case kGroupTransform:
        message = "Invalid Transform parameter";
        taken = ReadTransformField(this, reader);
        if (!taken && AsHAnimJoint(true)) taken = ReadJointField(AsHAnimJoint(true), reader);
        if (!taken && AsHAnimHumanoid(true)) taken = ReadHumanoidField(AsHAnimHumanoid(true), reader);
        break;
      case kGroupLOD:
        message = "Invalid LOD parameter";
        if (MatchKeyword("center", reader)) {
          taken = true;
          if (!ReadIsConnection(reader, this, nullptr)) ReadDoubles(3, nullptr, cursor);
        } else if (KeywordAt(cursor, "range")) {
          char* start = cursor;
          cursor += 5;
          SkipSeparatorsChecked(cursor, false);
          if (*cursor == '[') {
            ++cursor;
            SkipSeparatorsChecked(cursor, false);
            int count = 0;
            double* values = ReadMFDoubleList(count, cursor);
            // The list waits for the levels: the import's fix-up gives each
            // level after the first its range. A later list replaces it.
            delete[] m_pPendingRanges;
            m_pPendingRanges = values;
            m_nPendingRangeCount = values ? count : 0;
            UpdateParseProgress(reader);
            taken = true;
          } else {
            // The ranges are a list: a bare number is refused here rather
            // than dropped by the catalogue's reader.
            cursor = start;
            Fail(message);
          }
        }
        break;
      case kGroupSwitch:
        message = "Invalid Switch parameter";
        if (MatchKeyword("whichChoice", reader)) {
          taken = true;
          if (!ReadIsConnection(reader, this, nullptr)) ReadInts(1, &m_nWhichChoice, reader);
        }
        break;
      case kGroupCollision:
        message = "Invalid Collision parameter";
        // VRML97 calls the switch "collide", X3D "enabled".
        if (MatchKeyword("collide", reader) || MatchKeyword("enabled", reader)) {
          taken = true;
          if (!ReadIsConnection(reader, this, nullptr)) m_nCollide = ReadBool(reader);
        } else if (MatchKeyword("proxy", reader)) {
          taken = true;
          // The proxy is not kept; a USE of one is a name, not a body.
          if (!ReadIsConnection(reader, this, nullptr) && !SkipUseValue(reader)) SkipUnknownField(reader);
        }
        break;
      case kGroupLayer2D:
      case kGroupLayer3D:
        message = m_nSubtype == kGroupLayer2D ? "Invalid Layer2D parameter" : "Invalid Layer3D parameter";
        if (MatchKeyword("transparency", reader)) {
          taken = true;
          if (!ReadIsConnection(reader, this, nullptr)) ReadDoubles(1, &Extra().m_dTransparency, cursor);
        } else if (MatchKeyword("type", reader)) {
          taken = true;
          if (!ReadIsConnection(reader, this, nullptr)) {
            CString type = ReadQuotedString(cursor);
            SkipSeparatorsChecked(cursor, false);
            Extra().m_nLayerType = ParseLayerType(type);
          }
        } else if (m_nSubtype == kGroupLayer3D && MatchKeyword("autoOrient", reader)) {
          taken = true;
          if (!ReadIsConnection(reader, this, nullptr)) Extra().m_nAutoOrient = ReadBool(reader);
        } else if (m_nSubtype == kGroupLayer2D && MatchKeyword("layout", reader)) {
          taken = true;
          if (!ReadIsConnection(reader, this, nullptr)) ReadLayoutStatement(reader, this, true);
        }
        break;
      case kGroupLayoutGroup:
        message = "Invalid LayoutGroup parameter";
        if (MatchKeyword("layout", reader)) {
          taken = true;
          if (!ReadIsConnection(reader, this, nullptr)) ReadLayoutStatement(reader, this, false);
        }
        break;
      case kGroupCADAssembly:
      case kGroupCADFace:
      case kGroupCADLayer:
      case kGroupCADPart:
        message = "Invalid CAD parameter";
        cad = true;
        if (m_nSubtype == kGroupCADPart) taken = ReadTransformField(this, reader);
        if (!taken && MatchKeyword("name", reader)) {
          taken = true;
          if (!ReadIsConnection(reader, this, nullptr)) {
            Extra().m_strCADName = ReadQuotedString(cursor);
            SkipSeparatorsChecked(cursor, false);
          }
        }
        if (!taken && KeywordAt(cursor, "visible")) {
          taken = true;
          MatchKeyword("visible", reader);
          MatchKeyword("[", reader);
          if (!ReadIsConnection(reader, this, nullptr)) {
            delete[] m_pVisible;
            m_pVisible = ReadMFBoolList(m_nVisibleCount, reader);
          }
        }
        break;
      default:
        if (CGroup* segment = AsHAnimSegment(true)) taken = ReadSegmentField(static_cast<CHAnimSegment*>(segment), reader);
        else if (CGroup* site = AsHAnimSite(true)) taken = ReadSiteField(static_cast<CHAnimSite*>(site), reader);
        break;
    }
    if (!taken && !cad) taken = ReadCommonFieldImpl(reader, this);
    // Inside a PROTO body any event of the group (set_children,
    // addChildren, children_changed ...) may be bound with IS.
    if (!taken && reader->m_pProtoBody) {
      char* probe = cursor;
      CString name = ReadName(probe);
      if (!name.IsEmpty() && KeywordAt(probe, "IS")) {
        cursor = probe;
        reader->m_strFieldName = name;
        taken = ReadIsConnection(reader, this, name);
      }
    }
    if (!taken) FailNode(message);
  }
  return 1;
}

// ---- generic nodes and ROUTE ----

int CGenericNode::ReadVrml(CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  if (m_strNodeType == "PROTO" || m_strNodeType == "EXTERNPROTO") {
    ReadProtoDeclaration(reader, m_strNodeType == "EXTERNPROTO");
    return 0;
  }
  if (m_strNodeType == "Script") {
    ReadScript(reader);
    return 0;
  }
  auto proto = reader->m_ProtoNames.find(m_strNodeType.GetString());
  if (proto != reader->m_ProtoNames.end()) {
    ReadProtoInstance(reader, proto->second ? proto->second->AsGenericNode() : nullptr);
    return 0;
  }
  bool wasGeneric = reader->m_bGenericMode;
  reader->m_bGenericMode = true;
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{reader->m_bGenericMode, wasGeneric};
  while (*cursor) {
    if (*cursor == '}') {
      ++cursor;
      SkipSeparatorsChecked(cursor, false);
      return 0;
    }
    if (KeywordAt(cursor, "metadata") || KeywordAt(cursor, "ROUTE") || KeywordAt(cursor, "PROTO") ||
        KeywordAt(cursor, "EXTERNPROTO")) {
      ReadCommonFieldImpl(reader, this);
      continue;
    }
    // Shader and other scriptable nodes declare fields as a Script does.
    if (IsFieldAccessKeyword(cursor)) {
      ReadFieldDeclaration(reader, this, false);
      continue;
    }
    char* before = cursor;
    CString field = ReadName(cursor);
    if (field.IsEmpty() || cursor == before) {
      CString message;
      message.Format("Unknown Field: %s:%s", m_strNodeType.GetString(), field.GetString());
      FailNode(message);
    }
    reader->m_strFieldName = field;
    if (ReadIsConnection(reader, this, nullptr)) continue;
    if (LooksLikeNodeValue(cursor)) ReadNodeList(reader, this, field);
    else ReadGenericValue(this, field, reader);
  }
  return 1;
}

int CRoute::ReadVrml(CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  auto takeUntil = [&](auto stop) {
    char* start = cursor;
    while (*cursor && !stop(*cursor)) ++cursor;
    return CString(start, static_cast<int>(cursor - start));
  };
  CString fromNode = takeUntil([](char c) { return c == '.'; });
  if (*cursor != '.') return 0;
  ++cursor;
  // The from field ends at any separator: a tab before "TO" is as good as a
  // space.
  CString fromField = takeUntil([](char c) { return IsSeparator(c); });
  if (*cursor == '\0') return 0;
  SkipSeparatorsChecked(cursor, true);
  SkipToken(cursor);  // TO
  SkipSeparatorsChecked(cursor, true);
  CString toNode = takeUntil([](char c) { return c == '.'; });
  if (*cursor != '.') return 0;
  ++cursor;
  CString toField = takeUntil([](char c) { return static_cast<unsigned char>(c) < 33; });
  if (fromNode.IsEmpty() || fromField.IsEmpty() || toNode.IsEmpty() || toField.IsEmpty()) return 0;
  if (*cursor) ++cursor;
  SkipSeparatorsChecked(cursor, true);
  if (fromNode == "Walker" && fromField == "walkFrac") {
    fromNode = "TsWalk";
    fromField = "fraction_changed";
  }
  m_strFromField = fromField;
  m_strToField = toField;
  if (CNode__* from = LookupDefName(fromNode, reader)) m_pFromNode = from;
  else m_strFromNodeName = fromNode;
  if (CNode__* to = LookupDefName(toNode, reader)) m_pToNode = to;
  else m_strToNodeName = toNode;
  reader->m_Routes.AddTail(this);
  return 1;
}
