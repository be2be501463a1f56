// Moving the selection to a first child or a sibling, the scene-tree
// commands, the transform clipboard, the order of the document's 3-D views,
// the first Fog, Viewpoint and NavigationInfo, the Animation Time Factor,
// the help page of a node and the font record of 3-D text.
#include <cstdlib>
#include <cstring>

#include "platform/mfc/cnumbers.h"
#include "studio/document/document_panels.h"
#include "studio/document/scene_walker.h"
#include "studio/document/selection_helpers.h"
#include "studio/document/selection_services.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"
#include "studio/scene/studio_utils.h"

// Carries out navigation, tree, clipboard, view, help and font commands for the current node. The
// one SelectionServices object, made on first use and shared by all documents, holds the hooks to
// windows and dialogs; code here tests a hook before calling it, and an unset one skips that step
// or gives a default. Navigation has two paths: while animation keys are edited it moves the
// sheet's current entry, otherwise it moves the selection if CanSelectNode agrees. View commands
// collect the open views afresh through listViews on each call.
SelectionServices& GetSelectionServices() {
  static SelectionServices services;
  return services;
}

namespace {

// The transform clipboard, shared by every document; empty (all zero) at
// start.
CKeyData& TransformClipboard() {
  // The function-local static runs the lambda once, on the first call. The key is not deleted, so
  // the reference stays valid until the program ends.
  static CKeyData* clipboard = [] {
    auto* key = new CKeyData;
    const double zero[4] = {0, 0, 0, 0};
    key->SetTransform(zero, zero, nullptr);
    return key;
  }();
  return *clipboard;
}

bool InBrowserSimulation() { return g_nSimulationState != 0; }

}  // namespace

// ---- first child and siblings ----

CNode__* CVrmlDoc::GetChildLinkedNode(CNode__* group, int index) {
  // A node of another kind gives null, which makes the first-child command do nothing on a leaf.
  if (!group || group->m_nNodeKind != kNodeGroup) return nullptr;
  CNode__* child = ListGetAtIndex(group->AsGroup()->m_Children, index);
  return child ? child->GetLinkedNode() : nullptr;
}

// While the sheet's animation page edits keys, the navigation commands move
// among its animated-node entries instead of the selection: the animated
// node of the current entry, or null.
CNode__* CVrmlDoc::KeyEditEntryNode() {
  // The panels are reached only after an animation has been found, so this test must stay first.
  if (!GetKeyEditAnimation()) return nullptr;
  CNodeKeyData* entry = m_pPanels->SheetKeyEditEntry();
  return entry ? entry->m_pNode : nullptr;
}

void CVrmlDoc::OnSelectFirstChild() {
  if (CNode__* animation = GetKeyEditAnimation()) {
    // The first child of the animated group that this animation animates
    // becomes the page's current entry.
    auto* tproc = static_cast<CTProc*>(animation);
    CNode__* animated = KeyEditEntryNode();
    if (animated && animated->m_nNodeKind == kNodeGroup) {
      // Children that the animation does not animate are passed over here, whereas the plain
      // selection below tries only the child at index 0. Without a match the current entry stays.
      for (POSITION pos = animated->AsGroup()->m_Children.GetHeadPosition(); pos;) {
        auto* child = static_cast<CNode__*>(animated->AsGroup()->m_Children.GetNext(pos));
        CNode__* linked = child ? child->GetLinkedNode() : nullptr;
        if (linked && tproc->AnimatesNode(linked)) {
          m_pPanels->SheetSelectAnimatedNode(linked);
          break;
        }
      }
    }
    return;
  }
  CNode__* node = m_pCurrentNode;
  if (!node) return;
  // For an LOD or Switch the step goes into its chosen child, so the result is that child's first
  // child. Without a choice the node becomes null and the command ends quietly.
  if (CGroup* choice = node->AsLODOrSwitch()) {
    CNode__* chosen = choice->GetChoiceNode(-1);
    node = chosen ? chosen->ResolveLinkedNode() : nullptr;
  }
  CNode__* child = GetChildLinkedNode(node, 0);
  if (child && CanSelectNode(child)) SetCurrentNode(child);
}

// The position of the node's Transform group among the owner's children;
// the count when it is not there.
static int CarrierIndex(CGroup* owner, CNode__* node) {
  // Callers check that FindTransform is not null before they come here, since a null carrier would
  // match a null list entry. An absent carrier among 3 children gives 3, which callers detect as
  // index >= count.
  CGroup* carrier = node->FindTransform();
  int index = 0;
  for (POSITION pos = owner->m_Children.GetHeadPosition(); pos; ++index)
    if (owner->m_Children.GetNext(pos) == carrier) break;
  return index;
}

// The sign of step gives the direction. Both paths need the node to have an owner group and a
// Transform that is found among the owner's children.
void CVrmlDoc::SelectSibling(int step) {
  if (CNode__* animation = GetKeyEditAnimation()) {
    // Among the animated node's siblings, the next one (with wrapping) that
    // this animation animates becomes the page's current entry.
    auto* tproc = static_cast<CTProc*>(animation);
    CNode__* animated = KeyEditEntryNode();
    CGroup* owner = animated ? animated->GetOwnerGroup() : nullptr;
    if (!owner || !animated->FindTransform()) return;
    const int count = static_cast<int>(owner->m_Children.GetCount());
    int index = CarrierIndex(owner, animated);
    if (index >= count) return;
    // With count - 1 tries each other sibling is visited once and the start is not. For 4
    // children, start 2 and step 1 the order is 3, 0, 1.
    for (int tries = 0; tries < count - 1; ++tries) {
      index += step;
      // Passing an end jumps to the opposite end and is not a modulo, so the walk is complete only
      // for steps of 1 or -1.
      if (index >= count) index = 0;
      if (index < 0) index = count - 1;
      CNode__* sibling = GetChildLinkedNode(owner, index);
      if (sibling && tproc->AnimatesNode(sibling)) {
        m_pPanels->SheetSelectAnimatedNode(sibling);
        return;
      }
    }
    return;
  }
  CNode__* node = m_pCurrentNode;
  if (!node) return;
  CGroup* owner = node->GetOwnerGroup();
  if (!owner || !node->FindTransform()) return;
  const int count = static_cast<int>(owner->m_Children.GetCount());
  int index = CarrierIndex(owner, node);
  // An only child would wrap round to itself, so fewer than two children end the command.
  if (index >= count || count < 2) return;
  index += step;
  if (index >= count) index = 0;
  // Example: index 0 with step -1 among 5 children becomes 4.
  if (index < 0) index = count - 1;
  // One step only: an unselectable neighbour ends the command.
  CNode__* sibling = GetChildLinkedNode(owner, index);
  if (sibling && CanSelectNode(sibling)) SetCurrentNode(sibling);
}

void CVrmlDoc::OnUpdateSelectFirstChild(CCmdUI* pCmdUI) {
  pCmdUI->SetCheck(0);
  if (InBrowserSimulation() || GetSpineEditSweep() || IsEnvelopeEditing()) {
    pCmdUI->Enable(FALSE);
    return;
  }
  // Key editing enables the command even when the current node is not a group, because the handler
  // then works on the animated node of the sheet's entry.
  pCmdUI->Enable((m_pCurrentNode && m_pCurrentNode->m_nNodeKind == kNodeGroup) || IsKeyEditing());
}

void CVrmlDoc::OnUpdateSelectSibling(CCmdUI* pCmdUI) {
  pCmdUI->SetCheck(0);
  if (InBrowserSimulation() || GetSpineEditSweep() || IsEnvelopeEditing()) {
    pCmdUI->Enable(FALSE);
    return;
  }
  pCmdUI->Enable(m_pCurrentNode != nullptr);
}

// ---- the scene tree ----

void CVrmlDoc::OnTreeExpandCollapse(UINT id) {
  if (!m_pPanels || !m_pPanels->HasSceneTree()) return;
  // 33049 Expand All, 33050 Collapse All, 33051 Expand Selected, 33052
  // Collapse Selected: the tree window does the recursive walk.
  const bool selected = id == 33051 || id == 33052;
  const bool expand = id == 33049 || id == 33051;
  if (GetSelectionServices().treeExpand) GetSelectionServices().treeExpand(this, expand, selected);
}

// With itemOnly and a node, only that item is refreshed, without a walk. A null node refreshes the
// whole scene even when itemOnly is set.
void CVrmlDoc::RefreshTreeItems(CNode__* node, bool itemOnly) {
  if (!m_pPanels || !m_pPanels->HasSceneTree()) return;
  if (itemOnly && node) {
    m_pPanels->TreeRefreshItems(node, 1);
    return;
  }
  CSceneWalker walker(this, SceneWalkOp::RefreshTreeItem, 0);
  walker.Walk(node);
  // After a full refresh the tree's selection is set again; in a picking tool mode it is cleared
  // instead.
  if (!node) m_pPanels->TreeSelectNode(IsPickingToolMode(ToolMode) ? nullptr : m_pCurrentNode);
}

void CVrmlDoc::RebuildTreeItems(CNode__* node) {
  if (!m_pPanels || !m_pPanels->HasSceneTree()) return;
  CNode__* start = node ? node : reinterpret_cast<CNode__*>(m_pRootGroup);
  // The items must be removed before they are added again, or the subtree would be entered while
  // its old items are still there. A null node rebuilds from the root group.
  m_pPanels->TreeRemoveNode(start);
  m_pPanels->TreeAddSubtree(start);
}

// ---- transform clipboard ----

void CVrmlDoc::CopyTransform() {
  // Without a transform target the clipboard keeps its earlier content.
  CNode__* target = GetTransformTarget(m_pCurrentNode);
  if (target) TransformClipboard().SetFromNode(target);
}

// Bit 1 pastes the position, bit 2 the rotation and bit 4 the scale, so mask 3 pastes position and
// rotation. A negative mask, or one with all three bits, applies the whole key. Only a group can
// take a paste; other targets are left alone.
void CVrmlDoc::PasteTransform(int mask) {
  CNode__* target = GetTransformTarget(m_pCurrentNode);
  CGroup* group = target && target->m_nNodeKind == kNodeGroup ? target->AsGroup() : nullptr;
  if (!group) return;
  CKeyData& clip = TransformClipboard();
  // With Spine Fusion on, the vertebrae after the current one follow it.
  CNode__* fusedSweep = GetSpineFusionMode(this) != 0 ? GetSpineEditSweep() : nullptr;
  // The spine transforms must be saved before the group's matrix changes, because the fusion step
  // further down runs with the new matrix.
  if (fusedSweep) SaveSpineTransforms(fusedSweep, 1);
  int changed = 0;
  if (mask < 0 || (mask & 7) == 7) {
    changed = group->ApplyKey(&clip);
  } else {
    // A part whose bit is not set goes in as null. Clipboard parts are numbered 0 position, 1
    // rotation, 2 scale, unlike the mask bits 1, 2, 4.
    changed = group->SetNodeTransform((mask & 1) ? clip.GetTransformPart(0) : nullptr,
                                      (mask & 2) ? clip.GetTransformPart(1) : nullptr, nullptr,
                                      (mask & 4) ? clip.GetTransformPart(2) : nullptr, 0, 0);
  }
  // A paste that changes nothing causes no fusion, redraw or sheet refresh.
  if (changed) {
    if (fusedSweep) FuseSpineTransforms(fusedSweep, group->m_Matrix, 1);
    RedrawAllViews(0);
    RefreshPropertySheet();
  }
}

void CVrmlDoc::OnPasteTransformCommand(UINT id) {
  // 32911 Copy Transform, 32912 Paste Transform; 33214 to 33216 Paste
  // Position, Rotation and Scale.
  switch (id) {
    case 32911: CopyTransform(); break;
    case 32912: PasteTransform(7); break;
    case 33214: PasteTransform(1); break;
    case 33215: PasteTransform(2); break;
    case 33216: PasteTransform(4); break;
    default: break;
  }
}

// ---- views ----

int CVrmlDoc::GetViewsInOrder(CPtrList* list) {
  std::vector<ViewPlace> views;
  if (GetSelectionServices().listViews) GetSelectionServices().listViews(this, views);
  std::vector<ViewPlace> ordinary;
  for (const ViewPlace& place : views)
    if (place.ordinary) ordinary.push_back(place);
  if (!list) return static_cast<int>(ordinary.size());
  // Screen order: the smallest key 10000 x left + top first; ties keep the
  // first found.
  std::vector<void*> screen;
  std::vector<bool> picked(ordinary.size(), false);
  for (size_t n = 0; n < ordinary.size(); ++n) {
    int best = -1;
    long long bestKey = 0;
    for (size_t i = 0; i < ordinary.size(); ++i) {
      if (picked[i]) continue;
      // The left edge outweighs the top as long as tops differ by less than 10000. A view at left
      // 0, top 500 has key 500 and precedes one at left 1, top 0 with key 10000. The product is
      // formed in 64 bits so that it cannot overflow.
      const long long key = 10000LL * ordinary[i].rect.left + ordinary[i].rect.top;
      // The strict comparison makes equal keys keep the order in which listViews gave them.
      if (best < 0 || key < bestKey) {
        best = static_cast<int>(i);
        bestKey = key;
      }
    }
    picked[best] = true;
    screen.push_back(ordinary[best].view);
  }
  // The list is emptied before m_ViewOrder is read, so a caller must not pass m_ViewOrder itself.
  list->RemoveAll();
  // Remembered views that are no longer open match nothing on screen and drop out. Pointers are
  // only compared, so a stale one is not followed. With remembered B, X, A and open A, B, C the
  // result is B, A, C.
  for (POSITION pos = m_ViewOrder.GetHeadPosition(); pos;) {
    void* view = m_ViewOrder.GetNext(pos);
    for (void* v : screen)
      if (v == view && !list->Find(view)) list->AddTail(view);
  }
  for (void* v : screen)
    if (!list->Find(v)) list->AddTail(v);
  // The merged order is stored for the next call, which also forgets the closed views.
  m_ViewOrder.RemoveAll();
  for (POSITION pos = list->GetHeadPosition(); pos;) m_ViewOrder.AddTail(list->GetNext(pos));
  return static_cast<int>(list->GetCount());
}

void CVrmlDoc::ZoomAllViews(CNode__* node) {
  if (!GetSelectionServices().listViews || !GetSelectionServices().zoomViewToFit) return;
  std::vector<ViewPlace> views;
  GetSelectionServices().listViews(this, views);
  // A null node fits the root group, that is the whole scene, into the ordinary views.
  for (const ViewPlace& place : views)
    if (place.ordinary) GetSelectionServices().zoomViewToFit(place.view, node ? node : m_pRootGroup);
}

void CVrmlDoc::OnZoomAllViews() { ZoomAllViews(m_pRootGroup); }

// ---- scene queries ----

CNode__* CVrmlDoc::FindFirstFog() {
  // A walk from null covers the scene, and the answer is read from m_found. The two searches below
  // differ only in the walk operation.
  CSceneWalker walker(this, SceneWalkOp::FindFog, 0);
  walker.Walk(nullptr);
  return walker.m_found;
}

CNode__* CVrmlDoc::FindFirstViewpoint() {
  CSceneWalker walker(this, SceneWalkOp::FindViewpoint, 0);
  walker.Walk(nullptr);
  return walker.m_found;
}

CNode__* CVrmlDoc::FindFirstNavigationInfo() {
  CSceneWalker walker(this, SceneWalkOp::FindNavigationInfo, 0);
  walker.Walk(nullptr);
  return walker.m_found;
}

// ---- dialogs ----

void CVrmlDoc::OnAnimationTimeFactor() {
  double factor = m_dAnimationTimeFactor;
  // The hook gets a local copy by reference, so a cancelled dialog leaves the document's factor as
  // it was.
  if (!GetSelectionServices().askTimeFactor || !GetSelectionServices().askTimeFactor(factor)) return;
  // A factor of 0 or below would stop time and divide by zero in the
  // export: such a value is not taken.
  if (!(factor > 0.0)) return;
  m_dAnimationTimeFactor = factor;
}

// No result is taken from the dialog, so the node is marked as modified and its tree item and
// sheet are refreshed after each call with a node.
void CVrmlDoc::EditNodeNames(CNode__* node) {
  if (!node) return;
  if (GetSelectionServices().editNodeNames) GetSelectionServices().editNodeNames(this, node);
  node->SetModified(1);
  RefreshTreeItems(node, true);
  RefreshPropertySheet();
}

void CVrmlDoc::EditNodeMetadata(CNode__* node) {
  if (node && GetSelectionServices().editNodeMetadata) GetSelectionServices().editNodeMetadata(this, node);
}

// ---- the Tools commands ----

void CVrmlDoc::OnEditComponentLevels() {
  // The same hook edits both header lists; the second argument is 1 here and 0 for the metadata.
  if (GetSelectionServices().editHeaderPairs) GetSelectionServices().editHeaderPairs(&m_ComponentLevels, 1);
}

void CVrmlDoc::OnEditHeaderMetadata() {
  if (GetSelectionServices().editHeaderPairs) GetSelectionServices().editHeaderPairs(&m_HeaderMetadata, 0);
}

void CVrmlDoc::OnEditNodeNames() {
  if (m_pCurrentNode) EditNodeNames(m_pCurrentNode);
}

void CVrmlDoc::OnEditExportedNodes() {
  if (m_pCurrentNode && GetSelectionServices().editExportedNodes)
    GetSelectionServices().editExportedNodes(this, m_pCurrentNode);
}

void CVrmlDoc::OnEditNodeMetadata() {
  if (m_pCurrentNode) EditNodeMetadata(m_pCurrentNode);
}

void CVrmlDoc::OnUpdateCurrentNodeTool(CCmdUI* pCmdUI) {
  // The tool handlers themselves test only for a current node. The checks for envelope editing and
  // simulation are made here, by disabling the command.
  pCmdUI->Enable(m_pCurrentNode != nullptr && !IsEnvelopeEditing() && g_nSimulationState == 0);
}

void CVrmlDoc::OnLayoutDrop(int index) {
  if (g_nSimulationState != 0) return;
  if (index >= 0 && index <= 3) SetStandardLayout(index);
}

void CVrmlDoc::OnViewDrop(int index) {
  if (g_nSimulationState != 0 || index < 0 || index > 5) return;
  SelectionServices& services = GetSelectionServices();
  void* active = services.frameActiveView ? services.frameActiveView() : nullptr;
  if (!active || !services.listViews || !services.setStandardView) return;
  // Only a view of this document.
  std::vector<ViewPlace> views;
  services.listViews(this, views);
  // The frame's active view may belong to another document, so it must be found in this document's
  // list before it is changed.
  for (const ViewPlace& place : views)
    if (place.view == active) {
      services.setStandardView(active, index);
      return;
    }
}

// ---- help ----

namespace {

// An unlisted page code gives null, so the caller goes on to the current node; PageOfCode gives an
// empty text instead. Some names end in a blank and are handed on unchanged.
const char* PageOfActiveSheetPage(int code) {
  switch (code) {
    case 1: return "ScaleNodePropPage.htm ";
    case 2:
    case 22: return "TranslateNodePropPage.htm ";
    case 3: return "RotateNodePropPage.htm";
    case 6: return "TextureNodePropPage.htm ";
    case 16: return "GeneralNodePropPage.htm ";
    case 17: return "MaterialNodePropPage.htm ";
    case 18: return "AnimationTriggers.htm";
    case 21: return "Multitexture_Property_Page.htm ";
    default: return nullptr;
  }
}

// Receives either a node kind or, for a Shape with geometry, the geometry kind, so both are looked
// up in this one numbering.
const char* PageOfCode(int code) {
  switch (code) {
    case 1: return "Box.htm";
    case 2: return "Sphere.htm ";
    case 3: return "Cone.htm";
    case 4: return "Cylinder.htm ";
    case 5: return "Extrusion.htm";
    case 6: return "SweptSurface.htm ";
    case 7: return "SculptedSurface.htm";
    case 8: return "Revolution.htm ";
    case 9: return "IndexedFaceSetEditor.htm";
    case 10: return "ShapeNodes.htm ";
    case 11: return "GroupNodes.htm";
    case 12: return "EditMaterialsEditCmd.htm ";
    case 13: return "ReferenceNode.htm";
    case 14: return "ViewpointNode.htm ";
    case 15: return "InlineNode.htm";
    case 16: return "SoundNode.htm ";
    case 17: return "LightNode.htm";
    case 18: return "SensorNode.htm ";
    case 19: return "AnimationNode.htm";
    case 20: return "BackgroundNode.htm";
    case 23: return "fogGroupNode.htm";
    case 24: return "navigationInfoGroupNode.htm";
    case 29: return "Text_Node.htm";
    case 31: return "Route.htm";
    case 32: return "GeometryRef.htm";
    default: return "";
  }
}

CString PageOfGenericNode(CGenericNode* generic) {
  const CString& type = generic->m_strNodeType;
  if (type == "ExternProtoDeclare") return "External_Proto_Declaration.htm";
  if (type == "ProtoDeclare" || type == "ProtoBody" || type == "ProtoInterface") return "Proto_Declaration.htm";
  if (type == "ProtoInstance" || type == "fieldValue") return "Proto_Instance.htm";
  if (type == "Script") return "ScriptNode.htm";
  // A field is explained with its owner: below a Script it gets the Script page, elsewhere or
  // without a parent the prototype page.
  if (type == "field") {
    CNode__* parent = generic->GetParent();
    return parent && parent->AsGenericNodeOfType("Script") ? "ScriptNode.htm" : "ProtoDeclare.htm";
  }
  return "Other.htm";
}

}  // namespace

// The first source that answers wins: the given name, the active sheet page, then the current
// node. A sheet page can therefore answer even when nothing is selected.
CString CVrmlDoc::GetHelpPageForNode(const char* pageName) {
  if (pageName) return pageName;
  if (m_pPanels && m_pPanels->HasPropertySheet())
    if (const char* page = PageOfActiveSheetPage(m_pPanels->SheetActivePageCode())) return page;
  CNode__* node = m_pCurrentNode;
  if (!node) return CString();
  // Tested before the node kind, which would otherwise choose the page for an LOD or Switch.
  if (node->IsLODOrSwitch()) return "LODNode.htm";
  if (CGenericNode* generic = node->AsGenericNode()) return PageOfGenericNode(generic);
  int code = node->m_nNodeKind;
  // A Shape without geometry keeps its node kind and gets the page for that.
  if (node->m_nNodeKind == kNodeShape && node->GetShapeGeometry()) code = node->GetShapeGeometryKind();
  return PageOfCode(code);
}

void CVrmlDoc::ShowHelpForNode(const char* pageName) {
  const CString page = GetHelpPageForNode(pageName);
  OpenHelpPage(page.GetString());
}

void CVrmlDoc::OpenHelpPage(const char* pageName) {
  if (GetSelectionServices().openHelpPage) GetSelectionServices().openHelpPage(pageName);
}

// ---- the font of 3-D text ----

bool CVrmlDoc::FontStyleToLogFont(LOGFONT* font, const char* family, int style, double size) {
  if (!font) return false;
  bool defaultSize = false;
  if (size <= 0.0) {
    size = 72.0;
    defaultSize = true;
  }
  std::memset(font, 0, sizeof *font);
  const int dpi = GetSelectionServices().screenPixelsPerInchY ? GetSelectionServices().screenPixelsPerInchY() : 96;
  // MulDiv rounds the product to the nearest whole number.
  const double exact = size * dpi / 72.0;
  // A negative lfHeight asks Windows for the character height rather than the cell height. The
  // cast truncates, so adding 0.5 first rounds: size 10 at 96 dpi is 13.33 and gives -13, and the
  // default size 72 gives -96.
  font->lfHeight = -static_cast<LONG>(exact < 0 ? exact - 0.5 : exact + 0.5);
  font->lfOutPrecision = 0;
  font->lfQuality = 4;
  // Besides the height, this is the one field that depends on whether the size was replaced.
  font->lfClipPrecision = defaultSize ? 7 : 4;
  const CString name(family ? family : "");
  // The three VRML families leave the face name empty and set only pitch and family; a missing
  // name counts as SERIF. The comparison is case-sensitive, so "Sans" is taken as a face name.
  if (name.IsEmpty() || name == "SERIF") {
    font->lfPitchAndFamily = 0x12;
  } else if (name == "SANS") {
    font->lfPitchAndFamily = 0x22;
  } else if (name == "TYPEWRITER") {
    font->lfPitchAndFamily = 0x31;
  } else {
    font->lfPitchAndFamily = 0;
    // Copies at most LF_FACESIZE - 1 characters; the memset above supplies the terminating zero
    // for a longer name.
    std::strncpy(font->lfFaceName, name.GetString(), LF_FACESIZE - 1);
  }
  // Style 1 is bold, 2 italic and 3 both; any other value gives a plain face.
  font->lfWeight = (style == 1 || style == 3) ? 700 : 400;
  font->lfItalic = (style == 2 || style == 3) ? 1 : 0;
  return true;
}

// ---- text helpers ----

CString NormalizeNumberText(int kind, const char* text) {
  CString out(text ? text : "");
  if (kind == 1) {
    // strtol stops at the first character that does not fit: "12abc" gives 12, and "abc" or a null
    // text gives 0.
    out.Format("%d", static_cast<int>(std::strtol(text ? text : "", nullptr, 10)));
  } else if (kind == 2) {
    double value = AfxAtoF(text);
    RoundForDisplay(value);
    out.Format("%f", value);
  } else {
    // Returns before the trimming, so a text that is not a number keeps its zeros.
    return out;
  }
  TrimNumberText(out);
  return out;
}

CString FileNameFromPathString(const char* path) {
  const CString text(path ? path : "");
  const int slash = text.ReverseFind('/');
  const int backslash = text.ReverseFind('\\');
  // The later separator wins, and a missing one counts as -1. In "a/b\c.wrl" they stand at 1 and
  // 3, so the result is "c.wrl". A separator at 0 does not count, so "/c.wrl" comes back whole,
  // and a text that ends in a later separator gives an empty name.
  const int at = slash > backslash ? slash : backslash;
  return at > 0 ? text.Mid(at + 1) : text;
}
