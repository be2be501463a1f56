// Creating nodes at a clicked point: primitives, extrusion-family surfaces,
// text, grouping nodes, Switch choices, H-Anim nodes, lights, sounds,
// inlines, viewpoints, sensors, fog, navigation info, backgrounds and
// animations, each in a Transform group of its own; wrapping a geometry into
// Transform, Shape and Appearance; references with the refusal of a
// reference into its own subtree; pasting.
#include "platform/mfc/msgbox.h"
#include "studio/document/node_places.h"
#include "studio/document/scene_walker.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/cross_section.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/scene/nurbs_text.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/studio_app.h"

namespace {

// An identity transform whose translation is the world point in the
// parent's frame (zero without a point).
void PlacementMatrix(CNode__* parent, const double* point, double* matrix) {
  // Elements 9 to 11 of the twelve hold the translation. A point whose local position is (2, 0, 5)
  // leaves the identity in place and sets matrix[9] = 2, matrix[10] = 0 and matrix[11] = 5.
  SetIdentityMatrix(matrix);
  if (!point) return;
  double local[3];
  WorldToNodeLocal(parent, point, local);
  for (int i = 0; i < 3; ++i) matrix[9 + i] = local[i];
}

}  // namespace

// The common steps of placing a node: the carrier under the parent at the
// point, the default name and, unless quiet, selection and redraw.
static CGroup* PlaceNode(CVrmlDoc* doc, CNode__* node, const double* point, CNode__* parent, bool quiet) {
  if (!node) return nullptr;
  // The default parent has to be settled before PlacementMatrix runs, because the same world point
  // gives different local values under different parents.
  if (!parent) parent = doc->m_pWorkingGroup;
  double matrix[12];
  PlacementMatrix(parent, point, matrix);
  // Clearing an empty current node would only redraw, which a quiet
  // creation does not.
  if (!quiet || doc->m_pCurrentNode) doc->SetCurrentNode(nullptr);
  auto* carrier = new CGroup(matrix, parent, node);
  doc->AssignDefaultName(node);
  if (!quiet) {
    doc->SelectNode(node, true);
    doc->UpdateViewsForNode(node, 16);
    doc->SetCurrentNode(node);
  }
  return carrier;
}

// Builds from the inside out: geometry and a new appearance go into a shape, and the shape goes
// into a carrier group under the parent. Callers get the carrier and reach the shape through
// GetLinkedNode. Selection and redraw are left to them, so this also serves quiet creation.
CGroup* CVrmlDoc::WrapGeometry(CNode__* parent, const double* transform, CNode__* geometry) {
  if (!geometry) return nullptr;
  double identity[12];
  SetIdentityMatrix(identity);
  // The downcast gives null when there is no current material or it is not a CMaterial, and the
  // appearance is then built with null.
  auto* appearance = new CAppearance(DYNAMIC_DOWNCAST(CMaterial, m_pCurrentMaterial));
  auto* shape = new CShape(geometry, appearance);
  auto* carrier = new CGroup(transform ? transform : identity, parent, shape);
  AssignDefaultName(shape);
  // The geometry's name derives from the shape's, so the shape must be named first: a shape called
  // Box1 gives GeoBox1.
  geometry->m_strDefName = "Geo" + shape->m_strDefName;
  return carrier;
}

CGroup* CVrmlDoc::CreateBox(const double* size, CNode__* parent, const double* transform) {
  static const double kUnit[3] = {1, 1, 1};
  // A size, when given, must point to three values; null stands for a box of 1 by 1 by 1.
  const double* s = size ? size : kUnit;
  return WrapGeometry(parent, transform, new CBox(s[0], s[1], s[2], nullptr));
}

CGroup* CVrmlDoc::CreateSphere(double radius, CNode__* parent, const double* transform) {
  return WrapGeometry(parent, transform, new CSphere(radius, nullptr));
}

CGroup* CVrmlDoc::CreateCone(double radius, double height, CNode__* parent, const double* transform) {
  return WrapGeometry(parent, transform, new CCone(radius, height, nullptr));
}

CGroup* CVrmlDoc::CreateCylinder(double radius, double height, CNode__* parent, const double* transform) {
  return WrapGeometry(parent, transform, new CCylinder(radius, height, nullptr));
}

CGroup* CVrmlDoc::CreateText(CNode__* parent, const double* transform) {
  auto* text = new CText();
  text->SetParent(parent);
  return WrapGeometry(parent, transform, text);
}

CGroup* CVrmlDoc::CreateExtrusion(double depth, CNode__* parent, const double* transform) {
  auto* extrusion = new CExtrusion();
  // The depth is set before the wrapping, so the extrusion already has its final size when it
  // enters the scene.
  extrusion->m_depth = depth;
  return WrapGeometry(parent, transform, extrusion);
}

CGroup* CVrmlDoc::CreateRevolution(double startAngle, double sweepAngle, CNode__* parent, const double* transform) {
  return WrapGeometry(parent, transform, new CRevolution(startAngle, sweepAngle, nullptr));
}

CGroup* CVrmlDoc::CreateSweep(CNode__* parent, const double* transform) {
  auto* sweep = new CSweep();
  double matrix[12];
  SetIdentityMatrix(matrix);
  sweep->AppendVertebra(matrix, 0);
  matrix[10] = 1.0;  // the second vertebra 1.0 above the first
  sweep->AppendVertebra(matrix, 0);
  return WrapGeometry(parent, transform, sweep);
}

CGroup* CVrmlDoc::CreateSculpture(CNode__* parent, const double* transform) {
  auto* sculpture = new CSculpture();
  double matrix[12];
  SetIdentityMatrix(matrix);
  // The loop index serves as the height, so the two vertebrae stand at 0 and 1 along the second
  // axis.
  for (int i = 0; i < 2; ++i) {
    matrix[10] = i;
    CGroup* vertebra = sculpture->AppendVertebra(matrix, 0);
    // A vertebra that comes without a cross section gets an empty one here, so both vertebrae have
    // one when the loop below marks them.
    if (!vertebra->m_pCrossSection) vertebra->m_pCrossSection = new C2DData();
  }
  for (int i = 0; i < sculpture->GetVertebraCount(); ++i)
    if (C2DData* section = sculpture->GetVertebraCrossSection(i)) section->m_keepOrientation = 1;
  return WrapGeometry(parent, transform, sculpture);
}

// Makes one of five kinds with fixed default sizes, then selects and shows the shape inside the
// carrier. The kind is checked before anything else, so an unknown number leaves the current node
// as it was.
CGroup* CVrmlDoc::CreatePrimitiveAt(int kind, const double* point) {
  if (kind != 1 && kind != 2 && kind != 3 && kind != 4 && kind != 29) return nullptr;
  CNode__* parent = m_pWorkingGroup;
  double matrix[12];
  PlacementMatrix(parent, point, matrix);
  SetCurrentNode(nullptr);
  CGroup* carrier = nullptr;
  switch (kind) {
    case 1: carrier = CreateBox(nullptr, parent, matrix); break;
    case 2: carrier = CreateSphere(1.0, parent, matrix); break;
    case 3: carrier = CreateCone(1.0, 2.0, parent, matrix); break;
    case 4: carrier = CreateCylinder(1.0, 2.0, parent, matrix); break;
    // Only 29 can arrive here, since the check at the top has turned away the other numbers. A new
    // kind needs both an entry in that check and a case of its own, or it would become text.
    default: carrier = CreateText(parent, matrix); break;
  }
  CNode__* shape = carrier ? carrier->GetLinkedNode() : nullptr;
  if (!shape) return carrier;
  // The shape was named by the wrapping already; a second name would skip
  // a number (the first box would be Box2 with geometry GeoBox1).
  SelectNode(shape, true);
  UpdateViewsForNode(shape, 16);
  SetCurrentNode(shape);
  return carrier;
}

CGroup* CVrmlDoc::CreateGroup(const double* point, CNode__* parent, bool quiet, int subtype) {
  if (!parent) parent = m_pWorkingGroup;
  double matrix[12];
  PlacementMatrix(parent, point, matrix);
  SetCurrentNode(nullptr);
  CGroup* carrier = nullptr;
  // Only the translation part of the matrix is handed over. The call returns the inner group,
  // which takes the subtype, the name and the selection, while the carrier comes back through the
  // last argument and is what the caller receives.
  CGroup* inner = NewCarrierWithGroup(parent, matrix + 9, &carrier);
  inner->m_nSubtype = subtype;
  AssignDefaultName(inner);
  if (!quiet) {
    SelectNode(inner, true);
    UpdateViewsForNode(inner, 16);
    SetCurrentNode(inner);
  }
  return carrier;
}

CGroup* CVrmlDoc::CreateSwitch(const double* point) {
  auto* group = new CGroup();
  group->m_nSubtype = kGroupSwitch;
  // Placed quietly because the group has no choice yet. Selection and redraw follow once the first
  // choice exists, so the views are updated for the complete Switch.
  CGroup* carrier = PlaceNode(this, group, point, nullptr, true);
  CGroup* choice = group->AddChoice();
  SelectNode(group, true);
  SelectNode(choice, true);
  UpdateViewsForNode(group, 16);
  SetCurrentNode(group);
  return carrier;
}

// Joints (1) and humanoids (4) take the placement matrix themselves and hold a plain identity
// group, while segments (2) and sites (3) are put into an ordinary carrier by PlaceNode. Both ways
// end in the same selection and redraw of the node kept in named.
CGroup* CVrmlDoc::CreateHAnimNode(int kind, const double* point) {
  CNode__* parent = m_pWorkingGroup;
  double matrix[12];
  PlacementMatrix(parent, point, matrix);
  CNode__* named = nullptr;
  CGroup* result = nullptr;
  if (kind == 1 || kind == 4) {
    SetCurrentNode(nullptr);
    double identity[12];
    SetIdentityMatrix(identity);
    auto* plain = new CGroup(identity, nullptr, nullptr);
    if (kind == 1)
      result = new CHAnimJoint(matrix, parent, plain);
    else
      result = new CHAnimHumanoid(matrix, parent, plain);
    // The inner plain group is what gets named, selected and made current; the joint or humanoid
    // around it is what the caller gets back.
    named = plain;
    AssignDefaultName(named);
  } else if (kind == 2 || kind == 3) {
    CGroup* node = kind == 2 ? static_cast<CGroup*>(new CHAnimSegment()) : new CHAnimSite();
    // Quiet, because the shared lines at the end do the selection and redraw. PlaceNode also
    // assigns the default name, which is why this branch does not.
    result = PlaceNode(this, node, point, parent, true);
    named = node;
  } else {
    // Nothing has been created or deselected by this time, so an unknown kind changes nothing in
    // the document.
    return nullptr;
  }
  SelectNode(named, true);
  UpdateViewsForNode(named, 16);
  SetCurrentNode(named);
  return result;
}

CGroup* CVrmlDoc::CreateSound(const double* point) { return PlaceNode(this, new CSound(), point, nullptr, false); }

CGroup* CVrmlDoc::CreateLight(const double* point, CNode__* parent, bool quiet) {
  auto* light = new CLight();
  // Placed quietly even for an interactive call, so that the block below can ask for a full redraw
  // in place of PlaceNode's update for a single node.
  CGroup* carrier = PlaceNode(this, light, point, parent, true);
  if (!quiet) {
    SelectNode(light, true);
    SetCurrentNode(light);
    // A light changes every view's lighting.
    MarkViewsForFullRedraw(true);
  }
  return carrier;
}

CGroup* CVrmlDoc::CreateInline(const double* point) { return PlaceNode(this, new CInLine(), point, nullptr, false); }

CGroup* CVrmlDoc::CreateFog(const double* point) { return PlaceNode(this, new CFog(), point, nullptr, false); }

CGroup* CVrmlDoc::CreateNavigationInfo(const double* point) {
  return PlaceNode(this, new CNavInfo(), point, nullptr, false);
}

CGroup* CVrmlDoc::CreateViewpoint(const double* point, CNode__* parent, bool quiet) {
  return PlaceNode(this, new CViewPoint(), point, parent, quiet);
}

CGroup* CVrmlDoc::CreateSensor(const double* point, CNode__* parent, bool quiet, int sensorType) {
  auto* sensor = new CSensor();
  // The type is set before PlaceNode, so naming, selection and redraw already meet a sensor of the
  // requested type.
  sensor->SetSensorType(sensorType);
  return PlaceNode(this, sensor, point, parent, quiet);
}

CGroup* CVrmlDoc::CreateBackground(const double* point) {
  auto* background = new CBackG();
  // Each colour list starts with one default entry, so neither the sky nor the ground of a new
  // background has an empty list.
  background->m_SkyColors.AddTail(new CBackGData());
  background->m_GroundColors.AddTail(new CBackGData());
  return PlaceNode(this, background, point, nullptr, false);
}

CGroup* CVrmlDoc::CreateAnimationNode(const double* point, CNode__* parent, bool quiet) {
  return PlaceNode(this, new CTProc(), point, parent, quiet);
}

namespace {

// Whether the parent lies inside the node's subtree, references followed.
bool LiesInside(CVrmlDoc* doc, CNode__* parent, CNode__* node) {
  if (!parent || !node) return false;
  CSceneWalker walker(doc, SceneWalkOp::FindNode, reinterpret_cast<std::intptr_t>(parent));
  // A loop can also close through a reference. If A holds a reference to B, then placing a
  // reference to A under B must be refused, and the walk from A finds B only by following that
  // reference.
  walker.m_followRefs = 1;
  walker.m_result = 0;
  return walker.Walk(node) != 0;
}

}  // namespace

// Makes either a CRef to the whole node or, with geometryRef, a new Shape whose geometry is a use
// of the referenced Shape's geometry. The refusals come before SetCurrentNode, so a refused call
// leaves the current node alone.
CGroup* CVrmlDoc::CreateReference(const double* point, CNode__* referenced, CNode__* parent, bool quiet,
                                   bool geometryRef) {
  if (!referenced) return nullptr;
  CNode__* geometry = nullptr;
  if (geometryRef) {
    geometry = referenced->m_nNodeKind == kNodeShape ? referenced->GetShapeGeometry() : nullptr;
    // Geometry that is itself a use is refused, so the use target set below is a real geometry and
    // uses do not form chains.
    if (!geometry || geometry->m_nNodeKind == kNodeGeoRef) return nullptr;
  }
  if (!parent) parent = m_pWorkingGroup;
  if (LiesInside(this, parent, referenced)) {
    AfxMessageBox("That reference would create incest:\nTry a differnt Parent");
    return nullptr;
  }
  SetCurrentNode(nullptr);
  double matrix[12];
  PlacementMatrix(parent, point, matrix);
  CGroup* carrier = nullptr;
  CNode__* made = nullptr;
  if (geometryRef) {
    auto* use = new CGeoRef();
    use->m_pUseTarget = geometry;
    carrier = WrapGeometry(parent, matrix, use);
    // WrapGeometry has already named this shape. The other branch builds its carrier directly and
    // so must name the reference itself.
    made = carrier->GetLinkedNode();
  } else {
    made = new CRef(referenced);
    carrier = new CGroup(matrix, parent, made);
    AssignDefaultName(made);
  }
  if (quiet) return carrier;
  // An interactive reference takes over the translation and rotation of the referenced node's own
  // transform. Quiet callers have returned above and keep the given point, and so does a reference
  // to a group that is its own transform.
  if (CGroup* source = referenced->FindTransform(); source && source != referenced)
    carrier->SetNodeTransform(source->m_Translation, source->m_Rotation, nullptr, nullptr, 1, 1);
  SelectNode(made, true);
  UpdateViewsForNode(made, 16);
  SetCurrentNode(made);
  return carrier;
}

// Fixes geometryRef to true, so it succeeds only for a Shape with geometry of its own; other nodes
// give null. References to whole nodes go through CreateReference.
CGroup* CVrmlDoc::CreateRef(const double* point, CNode__* referenced, CNode__* parent, bool quiet) {
  return CreateReference(point, referenced, parent, quiet, true);
}

// Pastes in one of three ways: a duplicate of the node in memory, the clipboard file merged into
// the world, or an extern declaration built from that file. Without a node in memory a plain paste
// falls back to the file. An explicit transform takes precedence over the point.
CNode__* CVrmlDoc::PasteAt(const double* point, CNode__* source, CNode__* parent, bool fromFile, bool asExternProto,
                           const double* transform) {
  if (!CheckNodeClipboard(nullptr, nullptr, nullptr) && !(fromFile || asExternProto)) return nullptr;
  if (!source) source = m_pCopySource;
  if (!parent) parent = m_pWorkingGroup;
  SetToolMode(0, false);
  double matrix[12];
  if (transform) {
    for (int i = 0; i < 12; ++i) matrix[i] = transform[i];
  } else {
    PlacementMatrix(parent, point, matrix);
  }
  CNode__* pasted = nullptr;
  if (!fromFile && !asExternProto && source) {
    // Checked before duplicating, so a refused paste has no copy to clean up.
    if (LiesInside(this, parent, source)) {
      AfxMessageBox("That reference would create incest:\nTry a differnt Parent");
      return nullptr;
    }
    pasted = DuplicateNode(source, parent, false);
    if (!pasted) return nullptr;
    if (CGroup* carrier = pasted->IsTransformGroup() ? pasted->AsGroup() : pasted->FindTransform()) {
      const double* rotation = nullptr;
      // The copy keeps the orientation of the original's transform but stands at the new place;
      // without such a transform null is passed for the rotation.
      if (CGroup* original = source->ResolveLinkedNode()->FindTransform()) rotation = original->m_Rotation;
      carrier->SetNodeTransform(matrix + 9, rotation, nullptr, nullptr, 1, 1);
    }
    MakeDefNamesUnique(pasted);
    SelectNode(pasted, true);
  } else {
    const CString file = GetClipboardTempFile(0);
    if (asExternProto) {
      // The clipboard file holds the copy in its top group: the declaration
      // is the content that the group carries.
      CNode__* merged = MergeWorldFile(file.GetString(), 0x200);
      CNode__* content = merged;
      // Goes down the links to the innermost content, at most four steps. A group that carries a
      // group that carries the declaration takes two steps.
      for (int depth = 0; content && content->GetLinkedNode() && depth < 4; ++depth) content = content->GetLinkedNode();
      CGenericNode* declaration = content ? content->AsGenericNodeOfType("ProtoDeclare") : nullptr;
      if (!declaration) {
        delete merged;
        AfxMessageBox("You must first Copy a Proto Declaration before you Paste an Extern Proto Declaration");
        return nullptr;
      }
      // The declaration belongs to the merged tree, so that tree may be deleted only after the new
      // node has been built from clones of its fields.
      pasted = BuildExternProtoDeclaration(declaration, parent);
      delete merged;
      if (!pasted) return nullptr;
      SelectNode(pasted, true);
    } else {
      pasted = MergeWorldFile(file.GetString(), 0);
      if (!pasted) return nullptr;
      if (CGroup* group = pasted->m_nNodeKind == kNodeGroup ? pasted->AsGroup() : nullptr) group->ResetTransformQuiet();
    }
  }
  MarkViewsForFullRedraw(true);
  // The content becomes current, not the carrier around it, while the caller still receives the
  // pasted node itself.
  SetCurrentNode(pasted->ResolveLinkedNode());
  return pasted;
}

void CVrmlDoc::AddSwitchChoice(CGroup* group) {
  if (!group || !group->IsLODOrSwitch()) return;
  CNode__* current = m_pCurrentNode;
  // RecordNodeEdit closes the edit of its first argument and opens one for its second. The current
  // node's edit is closed before the choice is added and opened again afterwards, which keeps the
  // two changes apart.
  RecordNodeEdit(current, nullptr, false);
  CGroup* choice = group->AddChoice();
  SelectNode(choice, true);
  RecordNodeEdit(nullptr, current, false);
  // The new choice becomes the active one by its index: with three children after the addition,
  // index 2 is set.
  group->SetWhichChoice(static_cast<int>(group->m_Children.GetCount()) - 1);
}

void CVrmlDoc::RemoveSwitchChoice(CGroup* group) {
  if (!group || !group->IsLODOrSwitch()) return;
  const int active = group->m_nWhichChoice;
  CNode__* choice = group->GetChoiceNode(active);
  if (!choice) return;
  CNode__* current = m_pCurrentNode;
  RecordNodeEdit(current, nullptr, false);
  // Deletes without a question or a redraw. Flags 15 combine resolving the link, removing the tree
  // entry, forgetting the document's pointers and recording the deletion.
  DeleteNode(choice, true, true, 15);
  RecordNodeEdit(nullptr, current, false);
  const int last = static_cast<int>(group->m_Children.GetCount()) - 1;
  // Keeps the index within the remaining choices. Removing active choice 2 of three leaves last =
  // 1, so 1 becomes active; removing choice 0 keeps 0, now the next choice. With none left, last
  // is -1 and that is set.
  group->SetWhichChoice(active > last ? last : active);
}

// Takes over the declaration's name, adds an empty url and clones the interface's fields. The
// declaration is only read, and one without an interface gives a node with just those two fields.
// Without a parent the result stays unattached and the caller must keep it.
CNode__* CVrmlDoc::BuildExternProtoDeclaration(CGenericNode* declaration, CNode__* parent) {
  if (!declaration) return nullptr;
  auto* made = new CGenericNode("ExternProtoDeclare");
  made->SetOrAddField("name", declaration->GetFieldValueText("name").GetString(), "SFString");
  made->AppendField("MFString", "url", "");
  if (CGenericNode* iface = declaration->FindChildOfType("ProtoInterface", false)) {
    // The interface's field declarations with their values and node fields.
    CObList fields(10);
    iface->CollectChildren(fields, true);
    for (POSITION pos = fields.GetHeadPosition(); pos;)
      if (CNode__* copy = CloneNode(static_cast<CNode__*>(fields.GetNext(pos)), made, 0)) made->AddChildNode(copy);
  }
  AssignDefaultName(made);
  if (parent) made->AttachToParent(parent);
  return made;
}

CGenericNode* CVrmlDoc::NewGenericNodeWithDefaults(const char* typeName) {
  auto* node = new CGenericNode(typeName ? typeName : "");
  FillGenericFieldsFromCatalog(node, true);
  return node;
}

// Works in two passes: first the fields already present get their access codes, then the fields
// listed for the node type are added. With alwaysAdd false, fields already present are skipped and
// keep their values.
void CVrmlDoc::FillGenericFieldsFromCatalog(CNode__* node, bool alwaysAdd) {
  CGenericNode* generic = node ? node->AsGenericNode() : nullptr;
  CStudioApp* app = CStudioApp::Get();
  if (!generic || !app) return;
  CMapStringToOb* nodeFields = nullptr;
  CMapStringToString* defaults = nullptr;
  CMapStringToString* types = app->GetFieldCatalog(&nodeFields, &defaults);
  if (!types) return;
  // Catalogue keys join node type and field name, so the field size of a Box is looked up as
  // Box:size.
  const CString prefix = generic->m_strNodeType + ":";
  // The fields the node has take the catalogue's access code.
  for (POSITION pos = generic->m_Fields.GetHeadPosition(); pos;) {
    auto* field = static_cast<CField*>(generic->m_Fields.GetNext(pos));
    CString type;
    if (!types->Lookup(prefix + field->m_strName, type)) continue;
    const int access = StripAccessSuffix(type);
    // Codes outside 0 to 3 are ignored and the field keeps the access type it had.
    if (access >= 0 && access <= 3) field->m_nAccessType = static_cast<std::int8_t>(access);
  }
  CObject* listObject = nullptr;
  // A node type without a field list ends here, with the access codes of the first pass already
  // applied.
  if (!nodeFields || !nodeFields->Lookup(generic->m_strNodeType, listObject) || !listObject) return;
  auto* names = static_cast<CStringList*>(listObject);
  for (POSITION pos = names->GetHeadPosition(); pos;) {
    const CString name = names->GetNext(pos);
    if (!alwaysAdd && generic->FindField(name)) continue;
    CString type;
    if (!types->Lookup(prefix + name, type)) continue;
    // Names such as xml:lang are left out, though they may stand in the type's list.
    if (name.GetLength() > 4 && name.Left(4) == "xml:") continue;
    const int access = StripAccessSuffix(type);
    CString value;
    // A field without a catalogued default is created from an empty value.
    if (defaults) defaults->Lookup(prefix + name, value);
    if (CField* field = CreateFieldByType(name, type, access, value)) generic->m_Fields.AddTail(field);
  }
}

// Attaches the new node according to its parent: a generic parent takes it as a child, a group
// gets an identity carrier around it. Under other kinds, or without a parent, it is returned
// unattached.
CNode__* CVrmlDoc::NewGenericNode(CNode__* parent, const char* typeName, bool defaultFields) {
  BeginWaitCursor();
  CGenericNode* node = defaultFields ? NewGenericNodeWithDefaults(typeName) : nullptr;
  if (!node) {
    node = new CGenericNode;
    if (typeName && *typeName) {
      node->m_strNodeType = typeName;
      node->SetModified(1);
    }
  }
  if (parent) {
    if (CGenericNode* generic = parent->AsGenericNode()) {
      generic->AddChildNode(node);
    } else if (parent->m_nNodeKind == kNodeGroup) {
      double identity[12];
      SetIdentityMatrix(identity);
      // The carrier is not returned; a caller that wants to move the node reaches it through
      // FindTransform, as CreateOtherNodeAt does.
      new CGroup(identity, parent, node);
    }
  }
  EndWaitCursor();
  return node;
}

CNode__* CVrmlDoc::CreateOtherNodeAt(const double* point) {
  double local[3] = {0, 0, 0};
  if (point) WorldToNodeLocal(m_pWorkingGroup, point, local);
  SetCurrentNode(nullptr);
  BeginWaitCursor();
  // Needs both a pending type name and a working group; otherwise nothing is made, though the
  // current node has already been cleared.
  CNode__* node = m_strPendingNodeType.IsEmpty() || !m_pWorkingGroup
                      ? nullptr
                      : NewGenericNode(m_pWorkingGroup, m_strPendingNodeType.GetString(), true);
  EndWaitCursor();
  if (!node) return nullptr;
  // Like every node a Create command makes, the new node gets its default name.
  AssignDefaultName(node);
  // The node was attached with an identity carrier, so the clicked position is applied only now.
  // Without a point, local is still zero.
  if (CGroup* carrier = node->FindTransform()) carrier->SetNodeTransform(local, nullptr, nullptr, nullptr, 1, 1);
  SelectNode(node, true);
  SetCurrentNode(node);
  return node;
}
