// The element dispatch of the X3D XML import: USE references, the element
// table that picks the studio class, the fallback to generic nodes, the DEF
// scopes with the proto-body stack, and the child-reading routines.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "studio/document/vrml_doc.h"
#include "studio/import/text_cursor.h"
#include "studio/import/xml_parse.h"
#include "studio/scene/appearance.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/studio_app.h"

namespace {

CNode__* MakeGroup(int subtype) {
  auto* group = new CGroup;
  group->m_nSubtype = subtype;
  return group;
}

CNode__* MakeLight(int type) {
  auto* light = new CLight;
  light->m_nLightType = type;
  return light;
}

CNode__* MakeSensor(int type) {
  auto* sensor = new CSensor;
  sensor->m_nSensorType = type;
  return sensor;
}

struct ElementRow {
  const char* name;
  std::function<CNode__*()> make;
};

// The rows before the generic-next test.
const ElementRow kStructureRows[] = {
    {"Group", [] { return MakeGroup(0); }},
    {"Anchor", [] { return MakeGroup(1); }},
    {"Billboard", [] { return MakeGroup(2); }},
    {"Collision", [] { return MakeGroup(8); }},
    {"Switch", [] { return MakeGroup(6); }},
    {"LOD", [] { return MakeGroup(5); }},
    {"LayoutGroup", [] { return MakeGroup(11); }},
    {"Layer2D", [] { return MakeGroup(9); }},
    {"Layer3D", [] { return MakeGroup(10); }},
    {"ScreenGroup", [] { return MakeGroup(12); }},
    {"Transform", [] { return MakeGroup(3); }},
    {"CADAssembly", [] { return MakeGroup(13); }},
    {"CADPart", [] { return MakeGroup(16); }},
    {"CADLayer", [] { return MakeGroup(15); }},
    {"CADFace", [] { return MakeGroup(14); }},
    {"Site", [] { return new CHAnimSite; }},
    {"HAnimSite", [] { return new CHAnimSite; }},
    {"Joint", [] { return new CHAnimJoint; }},
    {"HAnimJoint", [] { return new CHAnimJoint; }},
    {"Segment", [] { return new CHAnimSegment; }},
    {"HAnimSegment", [] { return new CHAnimSegment; }},
    {"Humanoid", [] { return new CHAnimHumanoid; }},
    {"HAnimHumanoid", [] { return new CHAnimHumanoid; }},
    {"Shape", [] { return new CShape; }},
    {"NavigationInfo", [] { return new CNavInfo; }},
    {"Fog", [] { return new CFog; }},
    {"Inline", [] { return new CInLine; }},
    {"PointLight", [] { return MakeLight(kLightPoint); }},
    {"DirectionalLight", [] { return MakeLight(kLightDirectional); }},
    {"SpotLight", [] { return MakeLight(kLightSpot); }},
    {"Background", [] { return new CBackG; }},
    {"Sound", [] { return new CSound; }},
    {"ROUTE", [] { return new CRoute; }},
    {"TouchSensor", [] { return MakeSensor(0); }},
    {"ProximitySensor", [] { return MakeSensor(2); }},
    {"VisibilitySensor", [] { return MakeSensor(1); }},
    {"SphereSensor", [] { return MakeSensor(6); }},
    {"CylinderSensor", [] { return MakeSensor(5); }},
    {"PlaneSensor", [] { return MakeSensor(4); }},
};

// The rows after it.
const ElementRow kLeafRows[] = {
    {"Appearance", [] { return new CAppearance; }},
    {"Material", [] { return new CMaterial; }},
    {"ImageTexture", [] { return new CImageTexture; }},
    {"MovieTexture",
     [] {
       auto* texture = new CImageTexture;
       texture->SetFlag(true, kTextureMovie);
       return texture;
     }},
    {"ComposedCubeMapTexture",
     [] {
       auto* texture = new CImageTexture;
       texture->m_nEnvMapForm = 1;
       return texture;
     }},
    {"GeneratedCubeMapTexture",
     [] {
       auto* texture = new CImageTexture;
       texture->m_nEnvMapForm = 2;
       return texture;
     }},
    {"TextureTransform", [] { return new CTextureTransform; }},
    {"Box", [] { return new CBox; }},
    {"Cylinder", [] { return new CCylinder; }},
    {"Cone", [] { return new CCone; }},
    {"Text", [] { return new CText; }},
    {"Sphere", [] { return new CSphere; }},
    {"IndexedFaceSet", [] { return new CFaces; }},
    {"ElevationGrid", [] { return new CElevationGrid; }},
    {"TriangleSet", [] { return new CTriSet(kTriSetTriangles, 0); }},
    {"QuadSet", [] { return new CTriSet(kTriSetQuads, 0); }},
    {"TriangleFanSet", [] { return new CTriSet(kTriSetFans, 0); }},
    {"TriangleStripSet", [] { return new CTriSet(kTriSetStrips, 0); }},
    {"IndexedTriangleSet", [] { return new CTriSet(kTriSetTriangles, 1); }},
    {"IndexedQuadSet", [] { return new CTriSet(kTriSetQuads, 1); }},
    {"IndexedTriangleFanSet", [] { return new CTriSet(kTriSetFans, 1); }},
    {"IndexedTriangleStripSet", [] { return new CTriSet(kTriSetStrips, 1); }},
    {"Extrusion", [] { return new CSweep; }},
    {"NurbsPatchSurface", [] { return new CNurbsSurface; }},
    {"NurbsSurface", [] { return new CNurbsSurface; }},
};

// The rows of a table by element name, made once per table: a scene of many
// nodes looks every element up.
using ElementIndex = std::unordered_map<std::string_view, const ElementRow*>;

ElementIndex IndexRows(const ElementRow* rows, size_t count) {
  ElementIndex index;
  for (size_t i = 0; i < count; ++i) index.emplace(rows[i].name, &rows[i]);
  return index;
}

CNode__* MakeFromRows(const ElementIndex& index, const CString& name, bool& matched) {
  auto found = index.find(std::string_view(name.GetString(), static_cast<size_t>(name.GetLength())));
  if (found == index.end()) return nullptr;
  matched = true;
  return found->second->make();
}

const ElementIndex& StructureIndex() {
  static const ElementIndex index = IndexRows(kStructureRows, std::size(kStructureRows));
  return index;
}

const ElementIndex& LeafIndex() {
  static const ElementIndex index = IndexRows(kLeafRows, std::size(kLeafRows));
  return index;
}

// Whether the text is the name: the texts compared here are element names
// and attribute values the DOM holds as C strings, so no NUL is inside them
// and comparing the whole texts answers as a C-string compare does, without
// the call and the walk of the compare.
inline bool Is(const CString& text, std::string_view name) { return std::string_view(text.str()) == name; }

bool IsMetadataName(const CString& name) {
  // Other names starting with M (a Material) need none of the compares.
  if (std::strncmp(name.GetString(), "Metadata", 8) != 0) return false;
  return Is(name, "MetadataString") || Is(name, "MetadataDouble") || Is(name, "MetadataFloat") ||
         Is(name, "MetadataInteger") || Is(name, "MetadataSet");
}

// Restores a flag of the context when the scope ends.
struct FlagRestorer {
  std::uint8_t& flag;
  std::uint8_t saved;
  ~FlagRestorer() { flag = saved; }
};

// The containerField an element takes when it names none. The document's
// DTD supplies it for the nodes it declares; the quad sets came after it, so
// the catalogue is asked, and they fall back to the field they always fill.
CString DefaultContainerField(const CString& elementName) {
  CString field;
  if (CStudioApp* app = CStudioApp::Get()) field = app->GetFieldDefault(elementName, "containerField");
  if (field.IsEmpty() && (Is(elementName, "QuadSet") || Is(elementName, "IndexedQuadSet"))) field = "geometry";
  return field;
}

}  // namespace

// ---- DEF scopes ----

CXmlParse::DefScope* CXmlParse::InnermostScope() { return m_DefScopes.empty() ? nullptr : &m_DefScopes.back(); }

void CXmlParse::DefScope::Add(const char* name, CNode__* node) { m_added.emplace_back(name, node); }

CNode__* CXmlParse::DefScope::Find(const char* name) {
  // The names added since the last look-up go into the table in their
  // order, so that a name added again holds its last node.
  for (; m_tabled < m_added.size(); ++m_tabled) {
    const auto& [added, node] = m_added[m_tabled];
    m_table[std::string_view(added)] = node;
  }
  auto found = m_table.find(std::string_view(name));
  return found == m_table.end() ? nullptr : found->second;
}

CNode__* CXmlParse::FindDef(const char* name) {
  DefScope* scope = InnermostScope();
  if (!scope || !name || !*name) return nullptr;
  return scope->Find(name);
}

void CXmlParse::AddDef(const char* name, CNode__* node) {
  DefScope* scope = InnermostScope();
  if (!scope || !name || !*name || !node) return;
  scope->Add(name, node);
}

void CXmlParse::RegisterDef(CNode__* node) {
  if (node) AddDef(node->m_strDefName, node);
}

void CXmlParse::ForgetDefNames() {
  m_DefScopes.clear();
  m_DefScopes.emplace_back();
}

void CXmlParse::PushProtoScope(CGenericNode* body) {
  m_ProtoBodies.AddTail(body);
  m_DefScopes.emplace_back();
}

void CXmlParse::PopProtoScope() {
  if (!m_ProtoBodies.IsEmpty()) m_ProtoBodies.RemoveTail();
  if (m_DefScopes.size() > 1) m_DefScopes.pop_back();
}

bool CXmlParse::IsDeclaredProto(const char* name) {
  CObject* value = nullptr;
  return name && *name && m_DeclaredProtos.Lookup(name, value);
}

CNode__* CXmlParse::LookupUseAttribute(IXMLDOMNamedNodeMap* map) {
  CString use = GetAttributeText(map, "USE");
  return FindDef(use);
}

// ---- element dispatch ----

AttributeMap::AttributeMap(const CXmlParse* context, IXMLDOMNode* element) {
  if (context && element && element == context->m_pDispatchedElement && context->m_pDispatchedAttributes) {
    map = context->m_pDispatchedAttributes;
    borrowed = true;
  } else if (element) {
    element->get_attributes(&map);
  }
}

bool CXmlParse::ReadUseAndContainerField(IXMLDOMNode* element, CString& use, CString& containerField,
                                         const char* elementName) {
  use.Empty();
  containerField.Empty();
  AttributeMap attributes(this, element);
  if (IXMLDOMNamedNodeMap* map = attributes.map) {
    ReadAttributeText(map, "USE", use);
    ReadAttributeText(map, "containerField", containerField);
  }
  if (containerField.IsEmpty()) containerField = DefaultContainerField(elementName);
  return !use.IsEmpty();
}

CNode__* CXmlParse::ResolveUse(const CString& use, CNode__*& found, bool wrappersAllowed) {
  found = FindDef(use);
  if (!found) return nullptr;
  if (found->m_nNodeKind == kNodeMaterial) return m_bInAppearance ? found : nullptr;
  if (dynamic_cast<CGeo*>(found)) {
    auto* reference = new CGeoRef;
    reference->SetUseTarget(found);
    return reference;
  }
  if (wrappersAllowed) return new CRef(found);
  return nullptr;
}

CNode__* CXmlParse::ReadElement(IXMLDOMNode* element, CNode__* parent, bool wrappersAllowed) {
  m_strElementName.Empty();
  m_strContainerField.Empty();
  CString name = GetNodeName(element);
  if (name.IsEmpty()) return nullptr;
  // The walk of the parent's children notes a child that may be metadata.
  if (std::strncmp(name.GetString(), "Meta", 4) == 0) m_bMetaChildSeen = true;
  if (m_nGroupDepth >= kMaxXmlNesting || m_nDepth >= kMaxXmlElementNesting) throw CImportError("Nesting too deep", 0);
  // The children walked from here on are this element's.
  struct WalkGuard {
    CXmlParse* parse;
    IXMLDOMNode* walked;
    bool seen;
    ~WalkGuard() {
      parse->m_pChildrenWalked = walked;
      parse->m_bMetaChildSeen = seen;
    }
  } walkGuard{this, m_pChildrenWalked, m_bMetaChildSeen};
  m_pChildrenWalked = nullptr;
  m_bMetaChildSeen = false;
  struct DepthGuard {
    int& depth;
    ~DepthGuard() { --depth; }
  } depthGuard{++m_nDepth};
  // The element's attribute map serves the dispatch and the reader; the
  // element read around this one has its own again afterwards.
  AttributeMap attributes(element);
  struct DispatchedGuard {
    CXmlParse* parse;
    IXMLDOMNode* element;
    IXMLDOMNamedNodeMap* map;
    ~DispatchedGuard() {
      parse->m_pDispatchedElement = element;
      parse->m_pDispatchedAttributes = map;
    }
  } dispatchedGuard{this, m_pDispatchedElement, m_pDispatchedAttributes};
  m_pDispatchedElement = element;
  m_pDispatchedAttributes = attributes.map;

  CString use, containerField;
  ReadUseAndContainerField(element, use, containerField, name);
  if (!wrappersAllowed && Is(containerField, "children")) wrappersAllowed = true;
  CNode__* found = nullptr;
  if (!use.IsEmpty()) {
    if (CNode__* reference = ResolveUse(use, found, wrappersAllowed)) {
      // A shared Material keeps its own containerField.
      if (reference != found) reference->SetContainerField(containerField);
      return reference;
    }
  }
  m_strElementName = name;
  m_strContainerField = containerField;
  const bool isViewpoint = Is(name, "Viewpoint");

  CNode__* node = nullptr;
  if (m_nFlags & kImportProtosOnly) {
    if (!Is(name, "ProtoDeclare")) return nullptr;
    node = new CGenericNode;
  } else {
    bool matched = false;
    node = MakeFromRows(StructureIndex(), name, matched);
    // The statements and the Viewpoint all begin with one of these letters;
    // other names need none of their compares.
    if (!matched && std::strchr("WVIMEL", name[0])) {
      if (Is(name, "WorldInfo")) {
        ReadWorldInfo(element);
        return nullptr;
      }
      if (isViewpoint) {
        auto* wrapper = static_cast<CGroup*>(MakeGroup(3));
        auto* viewpoint = new CViewPoint;
        viewpoint->SetParent(wrapper);
        wrapper->m_Children.AddTail(viewpoint);
        // The wrapper is the viewpoint's carrier.
        wrapper->m_pLinkedNode = viewpoint;
        node = wrapper;
        matched = true;
      } else if (Is(name, "IS") || IsMetadataName(name)) {
        return nullptr;
      } else if (Is(name, "EXPORT")) {
        ReadExport(element);
        return nullptr;
      } else if (Is(name, "IMPORT")) {
        ReadImport(element);
        return nullptr;
      } else if (Is(name, "Layout")) {
        ReadLayout(element, parent);
        return nullptr;
      }
    }
    if (!matched && m_bGenericNext) {
      node = new CGenericNode;
      matched = true;
    }
    if (!matched) node = MakeFromRows(LeafIndex(), name, matched);
    if (!matched && m_bKeepUnknown) node = new CGenericNode;
  }
  if (!node) return nullptr;
  if (node->GetHAnimName()) m_bReadHAnimNodes = true;

  CGenericNode* generic = node->AsGenericNode();
  FlagRestorer restoreGenericNext{m_bGenericNext, m_bGenericNext};
  m_bGenericNext = 0;
  bool pushed = false;
  if (generic && Is(name, "ProtoBody")) {
    PushProtoScope(generic);
    pushed = true;
  }
  struct ScopeGuard {
    CXmlParse* parse;
    bool pushed;
    ~ScopeGuard() {
      if (pushed) parse->PopProtoScope();
    }
  } scopeGuard{this, pushed};

  // For a Viewpoint the reader is that of the node inside its wrapper.
  CNode__* reader = node;
  if (isViewpoint && !m_bGenericNext && node->AsGroup())
    reader = static_cast<CNode__*>(node->AsGroup()->m_Children.GetHead());
  CNode__* result = nullptr;
  bool ok;
  {
    // The children of a grouping node are one node level further down.
    const bool grouping = reader->m_nNodeKind == kNodeGroup;
    struct GroupDepthGuard {
      int& depth;
      bool counted;
      ~GroupDepthGuard() { depth -= counted ? 1 : 0; }
    } groupDepthGuard{m_nGroupDepth += grouping ? 1 : 0, grouping};
    try {
      ok = reader->ReadXml(this, element);
    } catch (...) {
      delete node;
      throw;
    }
  }
  if (ok) {
    result = node;
  } else {
    delete node;
    node = nullptr;
    if (!generic) {
      m_strElementName = name;
      m_strContainerField = containerField;
      auto replacement = std::make_unique<CGenericNode>();
      if (replacement->ReadXml(this, element)) result = replacement.release();
    }
  }
  if (result && m_nGenericDepth > 0 && result->m_nNodeKind == kNodeGroup) m_bGroupsInGenericNodes = true;
  if (result) {
    // A node that stands in another field than its parent's children keeps
    // that field's name, so that generic parents file it there.
    if (!containerField.IsEmpty() && !Is(containerField, "children") && result->m_strContainerField != containerField)
      result->m_strContainerField = containerField;
    if (found) result->SetUseTarget(found);
    if (!m_ProtoBodies.IsEmpty()) {
      SetIsConnections(result, ReadIsConnections(element));
    }
    CNode__* target = result;
    if (isViewpoint && result->AsGroup() && !result->AsGroup()->m_Children.IsEmpty())
      target = static_cast<CNode__*>(result->AsGroup()->m_Children.GetHead());
    if (m_pChildrenWalked != element || m_bMetaChildSeen) ReadMetadataChildren(element, target, nullptr);
  }
  m_strElementName.Empty();
  m_strContainerField.Empty();
  return result;
}

// ---- child reading ----

IXMLDOMNode* CXmlParse::FindChildElement(IXMLDOMNode* element, const char* key, bool byName, int prefixLength,
                                         CString* nameOut) {
  if (!element || !key) return nullptr;
  IXMLDOMNode* found = nullptr;
  ForEachChild(element, [&](IXMLDOMNode* child, DOMNodeType type) {
    if (type != NODE_ELEMENT) return true;
    bool match;
    if (byName) {
      CString childName = GetNodeName(child);
      match = childName == key ||
              (prefixLength > 0 && std::strncmp(childName.GetString(), key, static_cast<size_t>(prefixLength)) == 0);
      if (match && nameOut) *nameOut = childName;
    } else {
      IXMLDOMNamedNodeMap* map = nullptr;
      child->get_attributes(&map);
      CString field = map ? GetAttributeText(map, "containerField") : CString();
      SafeRelease(map);
      if (field.IsEmpty()) field = DefaultContainerField(GetNodeName(child));
      match = field == key;
    }
    if (!match) return true;
    found = child;
    found->AddRef();
    return false;
  });
  return found;
}

CNode__* CXmlParse::ReadChildByContainerField(IXMLDOMNode* element, const char* key, bool byName) {
  IXMLDOMNode* child = FindChildElement(element, key, byName, 0, nullptr);
  if (!child) return nullptr;
  CNode__* node = nullptr;
  try {
    node = ReadElement(child, nullptr, false);
  } catch (...) {
    child->Release();
    throw;
  }
  child->Release();
  return node;
}

bool CXmlParse::ReadChildNodes(IXMLDOMNode* element, CObList& nodes, bool keepElements, CString* cdataText) {
  FlagRestorer restore{m_bKeepElement, m_bKeepElement};
  m_bKeepElement = keepElements ? 1 : 0;
  ForEachChild(element, [&](IXMLDOMNode* child, DOMNodeType type) {
    if (type == NODE_ELEMENT) {
      if (CNode__* node = ReadElement(child, nullptr, false)) nodes.AddTail(node);
    } else if (type == NODE_CDATA_SECTION && cdataText) {
      std::string text;
      child->get_nodeValue(&text);
      *cdataText = text.c_str();
    }
    return true;
  });
  m_pChildrenWalked = element;
  return true;
}

double* CXmlParse::ReadChildValueArray(IXMLDOMNode* element, const char* containerField, const char* attributeName,
                                       int& count, CNode__* holder, int components, bool byName) {
  IXMLDOMNode* child = FindChildElement(element, containerField, byName, 0, nullptr);
  if (!child) return nullptr;
  IXMLDOMNamedNodeMap* map = nullptr;
  child->get_attributes(&map);
  int tokens = 0;
  double* values = ReadAttributeDoubleArray(map, attributeName, tokens);
  if (values) count = components > 0 ? tokens / components : tokens;
  // The child's name goes to the record also when it holds no values yet (a
  // Coordinate a script fills through a ROUTE), as long as the child is the
  // record's own kind of node.
  CString holderType;
  if (holder) holder->GetTypeName(holderType, 1);
  if (holder && (values || GetNodeName(child) == holderType)) {
    holder->m_strDefName = GetAttributeText(map, "DEF");
    RegisterDef(holder);
  }
  CNode__* used = LookupUseAttribute(map);
  SafeRelease(map);
  if (holder) {
    if (!m_ProtoBodies.IsEmpty()) {
      SetIsConnections(holder, ReadIsConnections(child));
    }
    CNode__* metadata = ReadMetadataChildren(child, nullptr, nullptr);
    if (metadata) {
      delete holder->m_pMetadata;
      holder->m_pMetadata = metadata;
      metadata->SetParent(holder);
    }
    holder->m_pUseTarget = used;
  }
  // A USE of a record embedded in another face set copies that set's values.
  if (!values && used && holder) {
    CGenericNode* record = used->AsGenericNode();
    if (record && (record->m_nGenericFlags & 8) && record->m_strNodeType == holderType) {
      CNode__* owner = record->GetParent();
      auto* faces = dynamic_cast<CFaces*>(owner);
      if (!faces && owner && owner->AsShape()) faces = dynamic_cast<CFaces*>(owner->GetShapeGeometry());
      if (faces) {
        // By name the field is the one the record stands in.
        CString field = byName ? CString(holder->m_strContainerField) : CString(containerField);
        const double* source = faces->m_points;
        int items = faces->m_pointCount;
        if (field == "normal") {
          source = faces->m_normals;
          items = faces->m_normalCount;
        } else if (field == "color") {
          source = faces->m_colors;
          items = faces->m_colorCount;
        } else if (field == "texCoord") {
          source = faces->m_texCoords;
          items = faces->m_texCoordCount;
        }
        if (source && items > 0 && components > 0) {
          values = new double[static_cast<size_t>(items) * static_cast<size_t>(components)];
          std::copy(source, source + static_cast<size_t>(items) * static_cast<size_t>(components), values);
          count = items;
        }
      }
    }
  }
  child->Release();
  return values;
}
