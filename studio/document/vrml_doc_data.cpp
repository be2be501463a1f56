/*
 * Sets up and tears down the state a document owns, finds nodes and palette materials, and builds
 * the label text of a node. Searches by serial number or joint name are handed to a scene walker,
 * which is given the value before the walk and holds the result after it. Palette lookups count
 * positions from 0 along the material list. Labels are chosen by node kind, with references,
 * routes and generic nodes handled before the plain "type:  name" form.
 */
#include "studio/document/vrml_doc_data.h"

#include "studio/document/scene_walker.h"
#include "studio/export/publish_options.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"

namespace {

// The base of default DEF names, by node kind (kinds 21, 30 and 32 have none).
const char* const kDefaultNamePrefixes[kNodeKindCount] = {
    "",           "Box",           "Sphere",       "Cone",           "Cylinder",         "Extrusion",
    "SweptSurface", "SculptedSurface", "Revolution", "IndexedFaceSet", "Shape",          "Group",
    "Material",   "Reference",     "Viewpoint",    "InLine",         "Sound",            "Light",
    "Sensor",     "TimeSensor",    "Background",   "",               "Appearance",       "Fog",
    "NavigationInfo", "ImageTexture", "TextureTransform", "NurbsPatchSurface", "Generic", "Text",
    "",           "ROUTE",         "",             "TriSet",         "ElevationGrid"};

}  // namespace

const char* const kBackgroundUrlFields[6] = {"frontUrl", "backUrl", "rightUrl", "leftUrl", "topUrl", "bottomUrl"};
const char* const kTransformFieldNames[4] = {"translation", "rotation", "scale", "center"};

CVrmlDocData::CVrmlDocData() : m_pPublishOptions(new CPublishOptionsData) {
  // The prefixes come from the string table; the built-in texts serve when
  // it is not loaded (a tool without the support folder).
  for (int kind = 0; kind < kNodeKindCount; ++kind) {
    CString text;
    // Kind 0 never asks the string table and keeps its empty prefix. Kind 11 asks for string 36111
    // and falls back to "Group" when that string is missing or empty.
    if (kind > 0 && text.LoadString(kIdsNamePrefixBase + kind) && !text.IsEmpty())
      m_NamePrefixes[kind] = text;
    else
      m_NamePrefixes[kind] = kDefaultNamePrefixes[kind];
  }
}

// Only the owning pointers and lists are released. m_pCurrentMaterial, for one, can be the
// palette's first material, so deleting it as well would free that node twice.
CVrmlDocData::~CVrmlDocData() {
  delete m_pRootGroup;
  m_pRootGroup = nullptr;
  delete m_pUtilityGroup;
  m_pUtilityGroup = nullptr;
  while (!m_Materials.IsEmpty()) delete m_Materials.RemoveTail();
  while (!m_UtilityMaterials.IsEmpty()) delete m_UtilityMaterials.RemoveTail();
  delete m_pPublishOptions;
  for (CLayoutData& layout : m_Layouts) layout.ClearViews();
}

CNode__* CVrmlDocData::FindNodeBySerial(CNode__* start, std::int32_t serial) {
  CSceneWalker walker(this, SceneWalkOp::FindBySerial, 0);
  walker.m_value = serial;
  walker.Walk(start);
  return walker.m_found;
}

CNode__* CVrmlDocData::FindHAnimJointByName(const char* name, CNode__* start) {
  CSceneWalker walker(this, SceneWalkOp::FindJointByName, 0);
  walker.m_text = name;
  walker.Walk(start);
  return walker.m_found;
}

// The index advances only after a failed comparison, so the third material gives 2.
std::int32_t CVrmlDocData::GetMaterialIndex(const CNode__* material) const {
  if (!material) return -1;
  std::int32_t index = 0;
  for (POSITION pos = m_Materials.GetHeadPosition(); pos; ++index)
    if (m_Materials.GetNext(pos) == material) return index;
  return -1;
}

// The empty list is ruled out first because GetTail needs an element. With three materials, 7 and
// -1 both give the third, so a -1 from GetMaterialIndex yields a material here, not null;
// IsMaterialPosition tells the cases apart.
CNode__* CVrmlDocData::GetMaterialAt(std::int32_t index) const {
  if (m_Materials.IsEmpty()) return nullptr;
  POSITION pos = index >= 0 ? m_Materials.FindIndex(index) : nullptr;
  return static_cast<CNode__*>(pos ? m_Materials.GetAt(pos) : m_Materials.GetTail());
}

bool CVrmlDocData::IsMaterialPosition(std::int32_t index) const {
  return index >= 0 && index < static_cast<std::int32_t>(m_Materials.GetCount());
}

namespace {

// The type name shown to the user (not the X3D element name).
CString DisplayTypeName(CNode__* node) {
  CString text;
  return node->GetTypeName(text, 0);
}

}  // namespace

CString CVrmlDocData::GetNodeLabel(CNode__* node) const {
  CString label;
  if (!node) return label;
  if (node->m_nNodeKind == kNodeRef && node->IsKindOf(RUNTIME_CLASS(CRef))) {
    // The target's name is read only after IsSerialRef has ruled out an unresolved serial number;
    // otherwise the name stays blank.
    CNode__* target = static_cast<CRef*>(node)->m_pTarget;
    label.Format("%s of %s:  %s", DisplayTypeName(node).GetString(),
                 target && !IsSerialRef(target) ? target->m_strDefName.GetString() : "", node->m_strDefName.GetString());
    return label;
  }
  if (node->m_nNodeKind == kNodeRoute && node->IsKindOf(RUNTIME_CLASS(CRoute))) {
    auto* route = static_cast<CRoute*>(node);
    // A route with just one end still takes the full form below.
    if (!route->m_pFromNode && !route->m_pToNode) return "ROUTE";
    label.Format("ROUTE %s.%s TO %s.%s", route->GetEndName(false).GetString(), route->m_strFromField.GetString(),
                 route->GetEndName(true).GetString(), route->m_strToField.GetString());
    return label;
  }
  if (CGenericNode* generic = node->AsGenericNode()) {
    const char* type = generic->m_strNodeType.GetString();
    // A USE field decides the label even when its text is empty.
    if (generic->FindField("USE")) {
      label.Format("%s:  USE: %s", type, generic->GetFieldValueText("USE").GetString());
      return label;
    }
    // The type shown here is the target's, not this node's own.
    if (generic->m_pUseTarget && !IsSerialRef(generic->m_pUseTarget)) {
      label.Format("%s:  USE: %s", DisplayTypeName(generic->m_pUseTarget).GetString(),
                   generic->m_pUseTarget->m_strDefName.GetString());
      return label;
    }
    CString name = generic->GetFieldValueText("name");
    if (name.IsEmpty()) name = generic->GetFieldValueText("Name");
    // Only the direct parent is asked. A "ProtoBody" named Body1 without a name, under a Proto
    // node named Door, reads "ProtoBody {Door}:  Body1".
    if (name.IsEmpty() && generic->m_strNodeType.Left(5) == "Proto")
      if (CGenericNode* parent = generic->GetParent() ? generic->GetParent()->AsGenericNode() : nullptr)
        if (parent->m_strNodeType.Left(5) == "Proto") name = parent->GetFieldValueText("name");
    if (!name.IsEmpty())
      label.Format("%s {%s}:  %s", type, name.GetString(), node->m_strDefName.GetString());
    else
      label.Format("%s:  %s", type, node->m_strDefName.GetString());
    return label;
  }
  CNode__* named = node;
  if (node->IsTransformGroup()) {
    // A transform linked to a humanoid or joint is labelled with the linked node's type and name.
    CNode__* linked = node->GetLinkedNode();
    if (linked && (linked->AsHAnimHumanoid(true) || linked->AsHAnimJoint(true))) named = linked;
  }
  // The upper bound is kNodeKindCount - 1; a kind outside the range gives an empty label.
  if (named->m_nNodeKind >= 1 && named->m_nNodeKind <= 34)
    label.Format("%s:  %s", DisplayTypeName(named).GetString(), named->m_strDefName.GetString());
  return label;
}

void CVrmlDocData::RecordNodeEdit(CNode__*, CNode__*) {}
