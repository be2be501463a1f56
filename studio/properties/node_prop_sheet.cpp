// The node property sheet: its life, the choice of pages and tabs for a
// node, and loading the pages from the node.
#include "studio/properties/node_prop_sheet.h"
#include "studio/properties/background_pages.h"
#include "studio/properties/environment_pages.h"
#include "studio/properties/extrusion_pages.h"
#include "studio/properties/group_pages.h"
#include "studio/properties/hanim_pages.h"
#include "studio/properties/layer2d_page.h"
#include "studio/properties/material_page.h"
#include "studio/properties/mesh_pages.h"
#include "studio/properties/multi_texture_page.h"
#include "studio/properties/text_page.h"
#include "studio/properties/texture_page.h"
#include "studio/scene/appearance.h"
#include "studio/scene/leaf_nodes.h"

#include <cmath>

#include "platform/ui/gdi.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/winmsg.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/general_pages.h"
#include "studio/properties/node_page.h"
#include "studio/properties/primitive_pages.h"
#include "studio/properties/behaviour_pages.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/studio_app.h"

IMPLEMENT_DYNAMIC(CNodePropSheet, CPropertySheet)

namespace {

// A static inside the function exists from the first call on, so makers can register even while
// other files' statics are being initialised. A slot nobody registered stays null, and EnsurePage
// then makes no page for it.
NodePageMaker* Makers() {
  static NodePageMaker makers[kPageSlotCount] = {};
  return makers;
}

// Page-set codes whose pages depend on more than the code: always rebuilt.
bool RebuildsAlways(int code) {
  // Equal codes do not mean equal pages here: 11 may be a joint, a LOD or a plain group, and 28 a
  // USE, a field or another generic node.
  return code == 9 || code == 11 || code == 18 || code == 19 || code == 20 || code == 28 || code == 33;
}

// The first page of a two-page kind and its own icon and tip.
struct TwoPageKind {
  int code;
  NodePageSlot first, second;
  int firstIcon, secondIcon;
  UINT firstTip;
};
// KindPagesOf returns the two slots in this order, which is also the order in which BuildPages
// adds their tabs.
constexpr TwoPageKind kTwoPageKinds[] = {
    {9, kPageIFSEdit, kPageFace, 29, 30, 61453},
    {27, kPageIFSEdit, kPageNurbsSurface, 29, 31, 61454},
    {19, kPageTrigger, kPageTProc, 26, 27, 61455},
    {20, kPageBackG, kPageBackG2, 21, 28, 61456},
};

const TwoPageKind* TwoPageKindOf(int code) {
  for (const TwoPageKind& k : kTwoPageKinds)
    if (k.code == code) return &k;
  return nullptr;
}

// A generic node that stands for a USE.
bool IsGenericUse(CGenericNode* generic) {
  // Either sign is enough: a target that is already linked, or a USE field in the node's own data.
  return generic->m_pUseTarget != nullptr || generic->FindField("USE") != nullptr;
}

int GenericIcon(const CString& type) {
  static const struct {
    const char* type;
    int icon;
  } kIcons[] = {{"ProtoDeclare", 43}, {"ExternProtoDeclare", 52}, {"ProtoBody", 44}, {"ProtoInterface", 45},
                {"ProtoInstance", 46}, {"Script", 48},           {"Group", 16},     {"Transform", 16}};
  for (const auto& e : kIcons)
    if (type == e.type) return e.icon;
  return 40;
}

}  // namespace

// An out-of-range slot is ignored. Registering a slot again replaces its maker for later pages; a
// page already made stays as it is.
void RegisterNodePageMaker(NodePageSlot slot, NodePageMaker maker) {
  if (slot >= 0 && slot < kPageSlotCount) Makers()[slot] = maker;
}

// The General page is made here if its maker is registered by now; otherwise BuildPages asks for
// it again when a node is shown.
CNodePropSheet::CNodePropSheet(CWnd* pParentWnd) : CPropertySheet("", pParentWnd) {
  CString caption;
  caption.LoadString(57344);
  m_strCaption = caption;
  EnsurePage(kPageGen);
}

// After PostNcDestroy the slots are already null, so this frees pages only for a sheet that is
// deleted without going through its window's destruction.
CNodePropSheet::~CNodePropSheet() {
  for (CNodePage*& page : m_pages) {
    delete page;
    page = nullptr;
  }
}

// The casts in these accessors are unchecked: the maker registered for a slot must return the
// class named here. An empty slot gives null, which callers have to test.
CGenDlg* CNodePropSheet::GenPage() const { return static_cast<CGenDlg*>(m_pages[kPageGen]); }
CTransformAllDlg* CNodePropSheet::TransformPage() const {
  return static_cast<CTransformAllDlg*>(m_pages[kPageTransformAll]);
}
CBoxDlg* CNodePropSheet::BoxPage() const { return static_cast<CBoxDlg*>(m_pages[kPageBox]); }
CConeDlg* CNodePropSheet::ConePage() const { return static_cast<CConeDlg*>(m_pages[kPageCone]); }
CCylinderDlg* CNodePropSheet::CylinderPage() const { return static_cast<CCylinderDlg*>(m_pages[kPageCylinder]); }
CSphereDlg* CNodePropSheet::SpherePage() const { return static_cast<CSphereDlg*>(m_pages[kPageSphere]); }

// Holds each slot to one page at most. A new page is appended, so the order of the calls decides
// the order of the tabs. The back pointer is set before AddPage, because the page reaches the
// sheet and document through it once it becomes active.
CNodePage* CNodePropSheet::EnsurePage(NodePageSlot slot) {
  if (m_pages[slot]) return m_pages[slot];
  NodePageMaker maker = Makers()[slot];
  if (!maker) return nullptr;
  CNodePage* page = maker();
  if (!page) return nullptr;
  page->m_pSheet = this;
  m_pages[slot] = page;
  AddPage(page);
  return page;
}

// Clears both remembered pointers and takes the page out of the sheet before deleting it.
// Otherwise RestoreActivePage or the page choice in BuildPages could activate a deleted page.
void CNodePropSheet::DropPage(NodePageSlot slot) {
  CNodePage* page = m_pages[slot];
  if (!page) return;
  if (m_pPendingPage == page) m_pPendingPage = nullptr;
  if (m_pCurrentKindPage == page) m_pCurrentKindPage = nullptr;
  RemovePage(page);
  m_pages[slot] = nullptr;
  delete page;
}

// ---------------------------------------------------------------- life

void CNodePropSheet::SetNode(CNode__* node, CVrmlDoc* document) {
  // The document has to be set first, since BuildPages and LoadFromNode both read it. The old
  // m_bUpdating is put back rather than cleared, so a call nested in another update does not end
  // that update early.
  m_pDoc = document;
  const int saved = m_bUpdating;
  m_bUpdating = 1;
  BuildPages(node);
  LoadFromNode();
  m_bUpdating = saved;
}

// The sheet owns itself and must live on the heap. The pages go while the sheet can still remove
// them, and the application's pointer is cleared only if it names this sheet, not a newer one.
// Nothing may touch a member after the final delete.
void CNodePropSheet::PostNcDestroy() {
  for (int slot = 0; slot < kPageSlotCount; ++slot) DropPage(static_cast<NodePageSlot>(slot));
  if (CStudioApp* app = CStudioApp::Get(); app && app->m_pPropSheet == this) app->m_pPropSheet = nullptr;
  CPropertySheet::PostNcDestroy();
  delete this;
}

void CNodePropSheet::OnClose() {
  // Edit Spine ends with the sheet (its page comes with the sweep pages).
  if (m_pDoc) m_pDoc->SetToolMode(0, false);
  DestroyWindow();
}

void CNodePropSheet::OnActivate() {
  if (CStudioApp* app = CStudioApp::Get()) app->RequestIdleFocus(m_pDoc);
}

void CNodePropSheet::OnMouseMove(UINT nFlags, CPoint point) {
  if (m_pDoc) m_pDoc->EndPreview(false);
  CPropertySheet::OnMouseMove(nFlags, point);
}

bool CNodePropSheet::SkinEditorActive() const { return m_pDoc && m_pDoc->IsEnvelopeEditing(); }

// ---------------------------------------------------------------- codes

int CNodePropSheet::PageSetCodeOf(CNode__* node) {
  // Zero stands for no node. A shape is coded by its geometry, so a shape holding a box and one
  // holding a cone get different pages, while a sculpture shares the sweep pages. Other nodes use
  // their own kind.
  if (!node) return 0;
  if (node->m_nNodeKind != kNodeShape) return node->m_nNodeKind;
  const int kind = node->GetShapeGeometryKind();
  return kind == kNodeSculpture ? kNodeSweep : kind;
}

// The code picks the icon, helped by the slot where a code has several pages and by the node where
// one page serves several types. A result of -1 means no picture.
int CNodePropSheet::KindIcon(int code, CNode__* node, NodePageSlot slot) {
  if (const TwoPageKind* two = TwoPageKindOf(code)) return slot == two->first ? two->firstIcon : two->secondIcon;
  switch (code) {
    case 1: return 8;
    case 2: return 11;
    case 3: return 10;
    case 4: return 9;
    case 5: return 12;
    case 6: return 13;
    case 8: return 15;
    case 11:
      // The slot already tells what kind of group this is, because KindPagesOf chose it from the
      // node. The layer page is shared by three types and needs the node again: 49 for a 3D layer,
      // 51 for a layout group, 50 otherwise.
      switch (slot) {
        case kPageJoint: return 33;
        case kPageSegment: return 34;
        case kPageHumanoid: return 32;
        case kPageSite: return 35;
        case kPageLOD: return 17;
        case kPageLayer2D: return node && node->IsLayer3D() ? 49 : node && node->IsLayoutGroup() ? 51 : 50;
        default: return 16;
      }
    case 14: return 20;
    case 15: return 25;
    case 16: return 22;
    case 17: return 19;
    case 18: {
      // The cast relies on code 18 being given to sensors alone. A missing node yields type -1 and
      // so falls through to icon 36.
      const int type = node ? static_cast<CSensor*>(node)->m_nSensorType : -1;
      return type == 0 ? 26 : type == 1 ? 38 : type == 2 ? 39 : type == 3 ? 37 : 36;
    }
    case 23: return 23;
    case 24: return 24;
    case 28:
      if (slot == kPageUse) return 18;
      if (slot == kPageField) return 47;
      return node && node->AsGenericNode() ? GenericIcon(node->AsGenericNode()->m_strNodeType) : 40;
    case 29: return 41;
    case 31: return 42;
    case 32: return 9;
    case 33: {
      // A missing node or a geometry that is not a CTriSet ends at icon 54, the same as a set of
      // any kind other than 1 or 2.
      auto* set = node ? dynamic_cast<CTriSet*>(node->GetShapeGeometry()) : nullptr;
      return set && set->m_setKind == 1 ? 55 : set && set->m_setKind == 2 ? 56 : 54;
    }
    case 34: return 53;
    default: return -1;
  }
}

// Writes up to two slots to out, which must have room for both, and returns how many. The node
// must not be null, as codes 11 and 28 read it. BuildPages calls this once to make the pages and
// again to label their tabs, so the answer must depend on nothing that changes in between.
int CNodePropSheet::KindPagesOf(int code, CNode__* node, NodePageSlot* out) const {
  if (const TwoPageKind* two = TwoPageKindOf(code)) {
    out[0] = two->first;
    out[1] = two->second;
    return 2;
  }
  NodePageSlot slot;
  switch (code) {
    case 1: slot = kPageBox; break;
    case 2: slot = kPageSphere; break;
    case 3: slot = kPageCone; break;
    case 4: slot = kPageCylinder; break;
    case 5: slot = kPageExtrusion; break;
    case 6: slot = kPageSweep; break;
    case 8: slot = kPageRevolution; break;
    case 11: {
      // A grouping node whose parent is the document's root group gets no page of its own.
      if (m_pDoc && node->GetParent() == static_cast<CNode__*>(m_pDoc->m_pRootGroup)) return 0;
      // The first match wins, so the tests run from the special types down to the plain group
      // page, which takes whatever is left.
      if (node->AsHAnimJoint(true)) slot = kPageJoint;
      else if (node->AsHAnimSegment(true)) slot = kPageSegment;
      else if (node->AsHAnimHumanoid(true)) slot = kPageHumanoid;
      else if (node->AsHAnimSite(true)) slot = kPageSite;
      else if (node->IsLODOrSwitch()) slot = kPageLOD;
      else if (node->AsCADLayer()) slot = kPageCADLayer;
      else if (node->IsCADGroup()) slot = kPageCADGroup;
      else if (node->IsLayer2D() || node->IsLayer3D() || node->IsLayoutGroup()) slot = kPageLayer2D;
      else slot = kPageGroup;
      break;
    }
    case 14: slot = kPageViewPoint; break;
    case 15: slot = kPageInLine; break;
    case 16: slot = kPageSound; break;
    case 17: slot = kPageLight; break;
    case 18: slot = kPageSensor; break;
    case 23: slot = kPageFog; break;
    case 24: slot = kPageNavInfo; break;
    case 28: {
      CGenericNode* generic = node->AsGenericNode();
      if (!generic) return 0;
      // The USE test comes before the type test, so a field node that is a USE shows the USE page.
      slot = IsGenericUse(generic) ? kPageUse : generic->m_strNodeType != "field" ? kPageGeneric : kPageField;
      break;
    }
    case 29: slot = kPageTextNode; break;
    case 31: slot = kPageRoute; break;
    case 32: slot = kPageGeoRef; break;
    case 33: slot = kPageTriSet; break;
    case 34: slot = kPageElevationGrid; break;
    default: return 0;
  }
  out[0] = slot;
  return 1;
}

// Kind pages are defined by exclusion: a slot added to the enumeration counts as one, and is
// dropped at each rebuild, unless it is listed here.
bool CNodePropSheet::IsKindSlot(NodePageSlot slot) const {
  return slot != kPageGen && slot != kPageTransformAll && slot != kPageMat && slot != kPageTexture &&
         slot != kPageMultiTexture;
}

void CNodePropSheet::DropKindPages() {
  for (int slot = 0; slot < kPageSlotCount; ++slot)
    if (IsKindSlot(static_cast<NodePageSlot>(slot))) DropPage(static_cast<NodePageSlot>(slot));
}

CNode__* CNodePropSheet::ShapeGeometry() const { return m_pNode ? m_pNode->GetShapeGeometry() : nullptr; }
CNode__* CNodePropSheet::ShapeParent() const { return m_pNode ? m_pNode->GetParent() : nullptr; }

// ---------------------------------------------------------------- building

void CNodePropSheet::BuildPages(CNode__* node) {
  // The icons need the tab control, so loading is tried at each build until that control exists.
  if (!m_bIconsLoaded) m_bIconsLoaded = LoadTabIcons() ? 1 : 0;
  // The old code must be saved before it is overwritten; it decides below whether to rebuild and,
  // at the end, whether to choose a page.
  const int oldCode = m_nPageSetCode;
  m_pNode = node;
  m_nPageSetCode = PageSetCodeOf(node);
  const bool shapeWithGeometry = node && node->AsShape() && node->GetShapeGeometry();
  const bool skin = SkinEditorActive();
  const int code = m_nPageSetCode;

  // Going from one box to another keeps code 1 and therefore the pages and the open tab. Code 0
  // takes the other branch, so that the pages of a vanished node are dropped.
  if (code == oldCode && code != 0 && !RebuildsAlways(code)) {
    // The same page set: the pages stay and take the node again.
    if (CTransformAllDlg* transform = TransformPage()) transform->SetNode(node, m_pDoc);
  } else {
    // 4. Rebuild.
    m_pCurrentKindPage = nullptr;
    const int saved = m_bUpdating;
    m_bUpdating = 1;
    // The category of the open tab is noted before any page is dropped, so that a page of the same
    // category can be shown again for the new node.
    if (GetActivePage()) m_nCategory = GetActivePageCategory();
    // 5. Drop what the node does not need.
    const bool carrier = node && m_pDoc && m_pDoc->HasCarrierTransform(node);
    // Kind pages go even if the same slots are needed again. EnsurePage appends, so making them
    // anew puts them behind the General, transform, material and texture pages.
    DropKindPages();
    if (!shapeWithGeometry || skin) {
      DropPage(kPageMat);
      DropPage(kPageTexture);
      DropPage(kPageMultiTexture);
    }
    if (!carrier) DropPage(kPageTransformAll);
    if (!node || skin) DropPage(kPageGen);
    // 7. The General and transform pages.
    if (code != 0) {
      if (!skin) EnsurePage(kPageGen);
      if (carrier)
        if (auto* transform = static_cast<CTransformAllDlg*>(EnsurePage(kPageTransformAll)))
          transform->SetNode(node, m_pDoc);
    }
    // 8. The material, texture and multi-texture pages.
    if (shapeWithGeometry && !skin) {
      EnsurePage(kPageMat);
      EnsurePage(kPageTexture);
      EnsurePage(kPageMultiTexture);
    }
    // 9. The kind pages.
    if (!skin && node) {
      NodePageSlot slots[2];
      // With two pages the last becomes the current kind page, and the first stands in only if the
      // second cannot be made. For code 9 that is kPageFace, with kPageIFSEdit as the substitute.
      const int count = KindPagesOf(code, node, slots);
      for (int i = 0; i < count; ++i)
        if (CNodePage* page = EnsurePage(slots[i]); page && (i == count - 1 || !m_pCurrentKindPage))
          m_pCurrentKindPage = page;
    }
    m_bUpdating = saved;
  }

  // 6, 7, 8, 10. The tab pictures and tips, each page at its own tab.
  if (m_pToolTip) m_pToolTip.reset();
  // The tips carry tab rectangles and the node's label, both of which can change while the pages
  // stay, so the tool tip control is made afresh on each build.
  m_pToolTip = std::make_unique<CToolTipCtrl>();
  if (GetSafeHwnd()) m_pToolTip->Create(this);
  const CString label = node && m_pDoc ? m_pDoc->GetNodeLabel(node) : CString();
  auto tip = [&](NodePageSlot slot, int icon, UINT stringId, const char* text) {
    CNodePage* page = m_pages[slot];
    if (!page) return;
    // The page is looked up by its real tab index, since surviving pages may stand in another
    // order than the calls below. SetTabTip raises the counter it is given, and this local copy
    // takes that change.
    int counter = GetPageIndex(page);
    if (counter >= 0) SetTabTip(icon, counter, stringId, text);
  };
  tip(kPageGen, 0, 61446, nullptr);
  tip(kPageTransformAll, 1, 61447, nullptr);
  tip(kPageMat, 4, 61450, nullptr);
  tip(kPageTexture, 5, 61451, nullptr);
  tip(kPageMultiTexture, 6, 61452, nullptr);
  if (node) {
    NodePageSlot slots[2];
    const int count = KindPagesOf(code, node, slots);
    const TwoPageKind* two = TwoPageKindOf(code);
    for (int i = 0; i < count; ++i) {
      // The first page of a pair has a fixed tip of its own; the last or only page shows the
      // node's label. For code 27 the first tab gets string 61454 and the second the label.
      const bool firstOfTwo = two && i == 0;
      tip(slots[i], KindIcon(code, node, slots[i]), firstOfTwo ? two->firstTip : 0,
          firstOfTwo ? nullptr : label.GetString());
    }
  }
  if (CTabCtrl* tabs = GetTabControl()) tabs->SetToolTips(m_pToolTip.get());

  // 11. The page to show after a rebuild.
  if (code != oldCode || RebuildsAlways(code)) {
    // The choice falls from the category shown before, to the kind page, to the transform page. If
    // none of them exists, the sheet keeps the page it has.
    CPropertyPage* page = FindPageOfCategory(m_nCategory);
    if (!page) page = m_pCurrentKindPage;
    if (!page) page = TransformPage();
    if (page) ActivatePage(page);
  }
  // 12. Focus and title.
  if (CStudioApp* app = CStudioApp::Get()) app->RequestIdleFocus(m_pDoc);
  SetTitle(code == 0 ? "" : label.GetString());
}

// Gives one tab its picture, an empty caption and a tip. A text, when given, takes precedence over
// the string resource.
void CNodePropSheet::SetTabTip(int icon, int& counter, UINT stringId, const char* text) {
  CTabCtrl* tabs = GetTabControl();
  if (!tabs || !m_pToolTip) return;
  TCITEM item{};
  item.mask = TCIF_TEXT | TCIF_IMAGE;
  char empty[1] = {0};
  item.pszText = empty;
  item.iImage = icon;
  tabs->SetItem(counter, &item);
  RECT rect{};
  // The rectangle is read after the picture is set, because the picture can change the tab's
  // width.
  tabs->GetItemRect(counter, &rect);
  // The tool's id follows the tab, so the tab at index 3 gets 1003 and no two tabs share one.
  const UINT_PTR id = static_cast<UINT_PTR>(1000 + counter);
  if (text)
    m_pToolTip->AddTool(tabs, text, &rect, id);
  else
    m_pToolTip->AddTool(tabs, stringId, &rect, id);
  ++counter;
}

// Returns false only without a tab control, which is what makes BuildPages try again later.
bool CNodePropSheet::LoadTabIcons() {
  CTabCtrl* tabs = GetTabControl();
  if (!tabs) return false;
  CString path;
  CStudioApp* app = CStudioApp::Get();
  path.Format("%sstf/TabIcons.bmp", app ? app->m_installDir.GetString() : "");
  m_tabImages.DeleteImageList();
  // Each picture is 24 pixels wide, so Add cuts the bitmap into strips of that width: icon 29
  // begins at pixel 29 * 24 = 696.
  m_tabImages.Create(24, 24, ILC_COLORDDB, 0, 0);
  if (CMainFrame* frame = CMainFrame::Get())
    if (CBitmap* bitmap = frame->LoadToolBitmap(path, FALSE)) {
      // The image list copies the pixels, so the bitmap can be deleted afterwards. The tab control
      // only borrows the list, which is why it is a member of the sheet.
      m_tabImages.Add(bitmap, RGB(0, 0, 0));
      tabs->SetImageList(&m_tabImages);
      delete bitmap;
    }
  TCITEM item{};
  item.mask = TCIF_IMAGE;
  item.iImage = 0;
  tabs->SetItem(0, &item);
  tabs->SetPadding(CSize(2, 2));
  tabs->SetMinTabWidth(10);
  return true;
}

BOOL CNodePropSheet::ActivatePage(CPropertyPage* page) {
  if (!page) return FALSE;
  // In undo modes 1 and 2 the page is only remembered, and TRUE means accepted, not shown. A later
  // request replaces the earlier one; RestoreActivePage makes the switch.
  if (m_pDoc && (m_pDoc->m_nUndoMode == 1 || m_pDoc->m_nUndoMode == 2)) {
    m_pPendingPage = page;
    return TRUE;
  }
  if (CStudioApp* app = CStudioApp::Get()) app->RequestIdleFocus(m_pDoc);
  return SetActivePage(page);
}

// Carries out a switch that ActivatePage put off. It does not test the undo mode itself, so it
// must be called once the switch is allowed. The pointer is cleared first, so the same request
// cannot run twice.
void CNodePropSheet::RestoreActivePage() {
  if (!m_pPendingPage) return;
  CPropertyPage* page = m_pPendingPage;
  m_pPendingPage = nullptr;
  SetActivePage(page);
  if (CStudioApp* app = CStudioApp::Get()) app->RequestIdleFocus(m_pDoc);
}

// TRUE reads the controls into the page's members, FALSE writes the members to the controls. A
// page without a window has no controls and is passed over.
void CNodePropSheet::SyncActivePage(bool save) {
  CPropertyPage* page = GetActivePage();
  if (page && page->GetSafeHwnd()) page->UpdateData(save ? TRUE : FALSE);
}

// ---------------------------------------------------------------- loading

void CNodePropSheet::LoadTransformPage(CGroup* group) {
  CTransformAllDlg* page = TransformPage();
  if (!page || !group) return;
  // The constraint mask holds three bits per property, x lowest: translation 0 to 2, rotation 3 to
  // 5, scale 6 to 8, centre 9 to 11. A mask of 0x41 has bits 0 and 6 set and so locks x
  // translation and x scale.
  for (int i = 0; i < 3; ++i) {
    page->m_translation[i] = group->m_Translation[i];
    page->m_center[i] = group->m_Center[i];
    page->m_scale[i] = group->m_Scale[i];
    page->m_axis[i] = group->m_Rotation[i];
    page->m_translationLock[i] = (group->m_nConstraintMask >> i) & 1;
    page->m_rotationLock[i] = (group->m_nConstraintMask >> (3 + i)) & 1;
    page->m_scaleLock[i] = (group->m_nConstraintMask >> (6 + i)) & 1;
    page->m_centerLock[i] = (group->m_nConstraintMask >> (9 + i)) & 1;
  }
  // The group keeps radians and the page shows degrees: 1.5708 becomes about 90.
  page->m_angle = group->m_Rotation[3] * 57.29577951308;
  // The uniform check is worked out only when another group is shown, so reloading the same group
  // keeps the user's setting. A scale of 2, 2, 2 differs by 0 and gives 1; 2, 2, 2.5 differs by
  // 0.5 and gives 0.
  if (group != m_pLastTransform) {
    const double* s = group->m_Scale;
    page->m_bUniform = std::fabs(s[2] - s[1]) + std::fabs(s[0] - s[1]) < 1e-7 ? 1 : 0;
    m_pLastTransform = group;
  }
}

void CNodePropSheet::LoadGeneralAndTransform(CNode__* transformNode, CNode__* node) {
  // The node is the one shown; a carrier's own linked node when none is shown.
  if (!node) node = m_pNode ? m_pNode : transformNode ? transformNode->GetLinkedNode() : nullptr;
  if (!transformNode && !node) return;
  // The transform page is filled before the General page is looked at, so it loads even when there
  // is no General page or no node.
  if (transformNode && transformNode->IsTransformGroup()) LoadTransformPage(transformNode->AsGroup());
  CGenDlg* gen = GenPage();
  if (!node || !gen) return;
  // Joints and segments show their name but do not let it be edited, and neither does a generic
  // node with a USE field, whose name is replaced by the name it refers to.
  bool editable = !node->AsHAnimJoint(true) && !node->AsHAnimSegment(true);
  gen->m_strName = node->m_strDefName;
  if (CGenericNode* generic = node->AsGenericNode(); generic && generic->FindField("USE")) {
    gen->m_strName.Format("USE: %s", generic->GetFieldValueText("USE").GetString());
    editable = false;
  }
  // With a carrier, the parent shown is the carrier's parent, so that the helper transform does
  // not appear as the node's parent.
  CNode__* parent = transformNode ? transformNode->GetParent() : node->GetParent();
  gen->m_strParent = parent ? parent->m_strDefName : CString();
  gen->m_bHide = (node->m_nFlags & kNodeFlagHidden) ? 1 : 0;
  gen->m_bWireframe = (node->m_nFlags & kNodeFlagWireframe) ? 1 : 0;
  gen->SetNameEditable(editable);
  // Filling the page is not an edit, so the modified mark is taken off again.
  gen->SetModified(FALSE);
}

void CNodePropSheet::LoadMaterialPage(CNode__* shape, bool refresh) {
  auto* page = dynamic_cast<CMatDlg*>(m_pages[kPageMat]);
  CShape* theShape = shape && shape->AsShape() ? static_cast<CShape*>(shape) : nullptr;
  // The multi-texture page is left alone when there is no shape, while the texture page below is
  // handed the null.
  if (auto* multi = dynamic_cast<CMultiTexture*>(m_pages[kPageMultiTexture]); multi && theShape)
    multi->SetNode(theShape, m_pDoc, true);
  if (auto* texture = dynamic_cast<CTextureDlg*>(m_pages[kPageTexture])) texture->SetNode(theShape, m_pDoc, 0, false);
  if (!page) return;
  if (page->GetShape() != theShape) page->SetNode(m_pDoc, theShape, false);
  const int before = page->m_bNoMaterial;
  // No material is assumed until one is found in the document's library; a material with a
  // negative index counts as none.
  page->m_bNoMaterial = 1;
  if (CMaterial* material = theShape ? theShape->GetMaterial() : nullptr; material && m_pDoc) {
    const int index = m_pDoc->GetMaterialIndex(material);
    if (index >= 0) {
      page->m_nLibraryIndex = index;
      page->m_bNoMaterial = 0;
    }
  }
  page->SetModified(FALSE);
  if (!refresh && before == page->m_bNoMaterial) return;
  page->Refresh();
}

void CNodePropSheet::LoadFromNode() {
  const int saved = m_bUpdating;
  m_bUpdating = 1;
  CNode__* node = m_pNode;
  CNode__* geometry = ShapeGeometry();
  const int code = m_nPageSetCode;
  // Stays true unless a primitive's geometry or page is missing. In that case the General,
  // transform and material pages are not loaded and no control is written, so the sheet does not
  // show a half-filled state.
  bool loaded = true;
  switch (code) {
    case 1:
      if (auto* box = dynamic_cast<CBox*>(geometry); box && BoxPage()) {
        CBoxDlg* page = BoxPage();
        page->m_width = box->m_size[0];
        page->m_height = box->m_size[1];
        page->m_depth = box->m_size[2];
        page->m_solid = box->m_solid;
        page->SetModified(FALSE);
      } else {
        loaded = false;
      }
      break;
    case 2:
      if (auto* sphere = dynamic_cast<CSphere*>(geometry); sphere && SpherePage()) {
        CSphereDlg* page = SpherePage();
        page->m_radius = sphere->m_radius;
        page->m_latitudeSides = sphere->m_latitudeSides;
        page->m_longitudeSides = sphere->m_longitudeSides;
        page->m_solid = sphere->m_solid;
      } else {
        loaded = false;
      }
      break;
    case 3:
      if (auto* cone = dynamic_cast<CCone*>(geometry); cone && ConePage()) {
        CConeDlg* page = ConePage();
        page->m_height = cone->m_height;
        page->m_radius = cone->m_radius;
        page->m_sides = cone->m_sides;
        // The part bits are reduced to 0 or 1, the values a check box takes.
        page->m_showSides = (cone->m_parts & kGeoPartSide) ? 1 : 0;
        page->m_showBottom = (cone->m_parts & kGeoPartBottom) ? 1 : 0;
        page->m_solid = cone->m_solid;
        page->SetModified(FALSE);
      } else {
        loaded = false;
      }
      break;
    case 4:
      if (auto* cylinder = dynamic_cast<CCylinder*>(geometry); cylinder && CylinderPage()) {
        CCylinderDlg* page = CylinderPage();
        page->m_height = cylinder->m_height;
        page->m_radius = cylinder->m_radius;
        page->m_sides = cylinder->m_sides;
        page->m_showSides = (cylinder->m_parts & kGeoPartSide) ? 1 : 0;
        page->m_showTop = (cylinder->m_parts & kGeoPartTop) ? 1 : 0;
        page->m_showBottom = (cylinder->m_parts & kGeoPartBottom) ? 1 : 0;
        page->m_solid = cylinder->m_solid;
        page->SetModified(FALSE);
      } else {
        loaded = false;
      }
      break;
    case 11:
      // Code 11 spans groups, layers and HAnim nodes, so all three loaders run for it.
      LoadGroupingPages(this, node);
      LoadLayerPage(this, node);
      LoadHAnimPages(this, node);
      break;
    case 14: case 16: case 17: case 23: case 24:
      LoadEnvironmentPages(this, node);
      break;
    case 20:
      LoadBackgroundPages(this, node);
      break;
    case 15:
      LoadGroupingPages(this, node);
      break;
    case 29:
      LoadTextPage(this, node);
      break;
    case 5: case 6: case 8:
      LoadExtrusionPages(this, node, geometry);
      break;
    case 9: case 27: case 33: case 34:
      LoadMeshPages(this, geometry);
      break;
    case 18:
      LoadSensorPages(this, node);
      break;
    case 19:
      // An animation has two pages, kPageTrigger and kPageTProc, and this code calls both the
      // animation and the sensor loader.
      LoadAnimationPage(this, node);
      LoadSensorPages(this, node);
      break;
    case 28: case 31:
      LoadBehaviourPages(this, node);
      break;
    default:
      break;
  }
  if (loaded && node) {
    if (node->AsShape()) {
      // Shapes: from the carrier transform, then the material page.
      if (geometry) {
        // The null makes the callee fall back on m_pNode, the shape itself, with its parent as the
        // carrier. A shape without geometry skips this and the material page.
        LoadGeneralAndTransform(ShapeParent(), nullptr);
        LoadMaterialPage(node, false);
      }
    } else if (code != 7 && code != 10 && code != 12 && code != 21 && code != 22 && code != 25 && code != 26 &&
               code != 30) {
      // Every other node that the sheet edits: from its transform group;
      // an animation's from what its page edits, with the animation as node.
      if (code == 19) LoadGeneralAndTransform(AnimationTransformTarget(this, node), node);
      else LoadGeneralAndTransform(node->FindTransform(), nullptr);
    }
    // Comes last, when the loaders have filled the members, and while m_bUpdating is still set.
    // Only the active page is written here.
    SyncActivePage(false);
  }
  m_bUpdating = saved;
}
