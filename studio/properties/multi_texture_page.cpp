/*
 * Edits the stack of texture layers of a shape's appearance. The page keeps the index of the
 * current layer, and a layer's type is not stored but worked out from its mode, source, function
 * and generator fields. Actions mostly run in one order: Save brings typed text into the layer,
 * the stack or its fields are changed, FillList rebuilds the list box, UpdateData(FALSE) selects
 * and shows the current layer, and the views are redrawn. The wizard and the advanced dialog work
 * on copies, which are written to the layers only after OK.
 */
#include "studio/properties/multi_texture_page.h"

#include <algorithm>

#include "platform/ui/commdlg.h"
#include "studio/view/image_file_dlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "studio/document/vrml_doc.h"
#include "studio/export/dependent_files.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/scene/appearance.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/shell/dialog_data_exchange.h"
#include "studio/shell/dialog_drawing.h"
#include "studio/shell/studio_app.h"
#include "studio/scene/rgb_image.h"
#include "studio/view/bump_map.h"
#include "studio/view/bump_map_dlg.h"

namespace {

// The appearance asks the sheet's multi-texture page which layer it shows.
int ShownTextureLayer(CNode__* shape) {
  // Gives -1 when no property sheet exists, the same answer the page gives for a shape it does not
  // show.
  CStudioApp* app = CStudioApp::Get();
  return app && app->m_pPropSheet ? app->m_pPropSheet->GetTextureLayer(shape) : -1;
}

// The query is installed when the factory runs, so making the page also connects the appearance
// code to it. A further run sets the same function again.
const NodePageRegistration kMultiRegistration(kPageMultiTexture, []() -> CNodePage* {
  SetTextureLayerQuery(ShownTextureLayer);
  return new CMultiTexture;
});

constexpr int kModeModulate = 0;
constexpr int kModeAdd = 4;
constexpr int kGeneratorSphere = 1;
constexpr int kGeneratorCameraSpaceReflection = 4;
const char* const kImageFilter =
    "JPEG Image Files (*.jpg)|*.jpg|PNG Image Files (*.png)|*.png|GIF Image Files (*.gif)|*.gif|Bitmap Image Files "
    "(*.bmp)|*.bmp||";

// A null result stands for both a missing appearance and an index outside the stack, so callers
// need only one test. The cast is unchecked and relies on m_Textures holding image textures.
CImageTexture* LayerAt(CAppearance* appearance, int index) {
  if (!appearance || index < 0 || index >= appearance->m_Textures.GetCount()) return nullptr;
  return static_cast<CImageTexture*>(ListGetAtIndex(appearance->m_Textures, index));
}

// Marks the layer modified only when the value differs, so confirming a dialog without edits does
// not mark it through these fields.
int StoreInt(CImageTexture* layer, std::int32_t& field, int value) {
  if (field == value) return 0;
  field = value;
  layer->SetModified(1);
  return 1;
}

// Source and function are cleared along with the new mode; left non-zero, they would make
// TextureLayerType report the layer as advanced (4).
void SetLayerFields(CImageTexture* layer, int mode, int generator) {
  StoreInt(layer, layer->m_nLayerMode, mode);
  StoreInt(layer, layer->m_nLayerSource, 0);
  StoreInt(layer, layer->m_nLayerFunction, 0);
  StoreInt(layer, layer->m_nTexGenMode, generator);
}

// The file chosen in an image dialog, in the form the world stores it.
CString StoredPath(CVrmlDoc* doc, CString path) {
  // Slashes are made uniform before the two later conversions, which then meet only one kind of
  // separator. The path came by value, so the caller's string keeps its form.
  path.Replace('\\', '/');
  MediaPathToUrn(path, 0);
  if (doc) doc->MakeRelativePath(path);
  return path;
}

// The image file dialog with its previews; the stored form of the chosen
// file, or empty.
CString BrowseImage(CVrmlDoc* doc, CWnd* parent, const CString& current, bool mediaLibrary, bool movie) {
  CString start;
  if (doc) doc->GetTextureBrowsePath(start, mediaLibrary, current, movie);
  // OFN_NOCHANGEDIR keeps browsing from moving the process's current directory, on which relative
  // file names depend.
  CImageFileDlg dialog(TRUE, "jpg", nullptr, OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR, kImageFilter, parent);
  // The dialog structure gets a pointer into start, so that string has to live until DoModal
  // returns.
  if (!start.IsEmpty()) dialog.m_ofn.lpstrInitialDir = start;
  if (dialog.DoModal() != IDOK) return CString();
  return StoredPath(doc, dialog.GetPathName());
}

}  // namespace

// The result doubles as the row in the page's type box: 0 diffuse, 1 bump map, 2 light map, 3
// environment map, 4 advanced. The generator is tested first, so a layer with mode 4 and generator
// 1 is an environment map and not a light map. A null layer counts as diffuse.
int TextureLayerType(const CImageTexture* layer) {
  if (!layer) return 0;
  if (layer->m_nTexGenMode != 0) return 3;
  if (layer->m_nLayerSource != 0 || layer->m_nLayerFunction != 0) return 4;
  switch (layer->m_nLayerMode) {
    case kModeModulate: return 0;
    case kBumpMapLayerMode: return 1;
    case kModeAdd: return 2;
    default: return 4;
  }
}

CString TextureLayerLine(const CImageTexture* layer, int index) {
  CString url = layer ? std::as_const(layer->m_strUrls)[0] : CString();
  // ReverseFind gives -1 where a separator is absent, so the larger result is the last separator
  // of either kind. In "maps/brick.jpg" it is 4 and Mid(5) gives "brick.jpg"; with no separator,
  // Mid(0) keeps the whole name.
  const int slash = std::max(url.ReverseFind('/'), url.ReverseFind('\\'));
  CString file = url.Mid(slash + 1);
  CString type;
  if (file.IsEmpty()) {
    file = "Empty";
  } else {
    static const char* const kTypeTexts[4] = {"Diffuse", "BumpMap", "LightMap", "EnvMap"};
    const int simple = TextureLayerType(layer);
    // Advanced layers show the name of their mode. A mode outside 0 to 19 has no entry in the
    // table and leaves the type text blank.
    if (simple < 4) type = kTypeTexts[simple];
    else if (layer->m_nLayerMode >= 0 && layer->m_nLayerMode < 20) type = kMultiTextureModeNames[layer->m_nLayerMode];
  }
  CString line;
  // The number shown counts from 1: layer 0 with the file above reads " 1: brick.jpg;  Diffuse".
  line.Format("%2d: %s;  %s", index + 1, file.GetString(), type.GetString());
  return line;
}

// ------------------------------------------------------- advanced dialog

IMPLEMENT_DYNAMIC(CTextureLayerDlg, CDialog)

CTextureLayerDlg::CTextureLayerDlg(CVrmlDoc* document, CWnd* parent) : CDialog(417, parent), m_pDoc(document) {}

BOOL CTextureLayerDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The bitmap is a member because the buttons go on drawing with it after this method returns.
  if (m_browseBitmap.LoadBitmap(277))
    for (int id : {1124, 1857, 1126, 1127, 1128, 1129, 1130})
      if (auto* b = dynamic_cast<CButton*>(GetDlgItem(id))) b->SetBitmap(m_browseBitmap);
  auto fill = [this](int id, const char* const* names, int count) {
    if (auto* box = dynamic_cast<CComboBox*>(GetDlgItem(id)))
      for (int i = 0; i < count; ++i) box->AddString(names[i]);
  };
  fill(1396, kMultiTextureModeNames, 20);
  fill(1397, kMultiTextureSourceNames, 4);
  fill(1398, kMultiTextureFunctionNames, 3);
  // The first generator name is skipped, so a row in this box is the layer's generator minus one.
  // RunAdvanced shifts the value on the way in and out.
  fill(1399, kTexCoordGeneratorModeNames + 1, 11);
  // Comes after the boxes are filled, since a selection can be set only on rows that exist.
  UpdateData(FALSE);
  UpdateEnabling();
  return TRUE;
}

void CTextureLayerDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_CBIndex(pDX, 1396, m_nMode);
  DDX_CBIndex(pDX, 1397, m_nSource);
  DDX_CBIndex(pDX, 1398, m_nFunction);
  DDX_CBIndex(pDX, 1399, m_nGenerator);
  DdxString(pDX, 1024, m_strUrl);
  DDX_Radio(pDX, 1426, m_nCubical);
  DDX_Check(pDX, 1856, m_bEnvironmentMap);
  for (int i = 0; i < 6; ++i) DdxString(pDX, 1025 + i, m_faces[i]);
}

void CTextureLayerDlg::UpdateEnabling() {
  // Six face files are used only for an environment map with the second radio button set. In every
  // other case the single url is the one that counts, and the two groups of controls are enabled
  // in opposition.
  const bool cube = m_bEnvironmentMap && m_nCubical == 1;
  auto enable = [this](int id, bool on) {
    if (CWnd* c = GetDlgItem(id)) c->EnableWindow(on ? TRUE : FALSE);
  };
  enable(1024, !cube);
  enable(1124, !cube);
  for (int id : {1025, 1026, 1027, 1028, 1029, 1030, 1857, 1126, 1127, 1128, 1129, 1130}) enable(id, cube);
  for (int id : {1399, 1426, 1427}) enable(id, m_bEnvironmentMap != 0);
}

// The edit's control id says which text is meant: 1024 is the single url, and 1025 to 1030 are
// faces 0 to 5, so 1027 selects m_faces[2].
void CTextureLayerDlg::Browse(int edit, bool mediaLibrary) {
  // Everything typed so far is read first; otherwise UpdateData(FALSE) at the end would put the
  // old texts back over it.
  UpdateData(TRUE);
  CString& text = edit == 1024 ? m_strUrl : m_faces[edit - 1025];
  const CString chosen = BrowseImage(m_pDoc, this, text, mediaLibrary, false);
  if (chosen.IsEmpty()) return;
  text = chosen;
  UpdateData(FALSE);
}

BOOL CTextureLayerDlg::OnCommand(UINT nID, UINT nCode) {
  if (nCode == CBN_SELCHANGE && nID >= 1396 && nID <= 1399) {
    UpdateData(TRUE);
    UpdateEnabling();
    return TRUE;
  }
  if (nCode == BN_CLICKED) {
    switch (nID) {
      case 1426: case 1427: case 1856:
        UpdateData(TRUE);
        UpdateEnabling();
        return TRUE;
      case 1124: Browse(1024, false); return TRUE;
      case 1365: Browse(1024, true); return TRUE;
      // The first face's button lies outside the run of ids used by the other five, so it is
      // mapped by hand. For the rest, button 1126 leads to edit 1026, which is face 1.
      case 1857: Browse(1025, false); return TRUE;
      case 1126: case 1127: case 1128: case 1129: case 1130:
        Browse(static_cast<int>(nID) - 1126 + 1026, false);
        return TRUE;
      default: break;
    }
  }
  return CDialog::OnCommand(nID, nCode);
}

// ------------------------------------------------------- initialisation wizard

namespace {

// The controls of the wizard per kind: check, file edit, "..." and "UM".
constexpr int kInitControls[4][4] = {
    {1562, 1563, 1564, 1565}, {1566, 1567, 1569, 1568}, {1570, 1571, 1125, 1572}, {1574, 1575, 1577, 1576}};

// The simple kind a layer counts as for the wizard: 0 diffuse, 1 bump map,
// 2 light map, 3 environment map, -1 none of them.
int InitKindOf(const CImageTexture* layer) {
  // Differs from TextureLayerType in the order of its tests: mode comes before generator, so mode
  // 4 with generator 1 is a light map here. Layers that give -1 are neither shown nor changed by
  // the wizard.
  if (!layer) return -1;
  if (layer->m_nLayerMode == kModeModulate && layer->m_nLayerSource == 0 && layer->m_nLayerFunction == 0 &&
      layer->m_nTexGenMode == 0)
    return 0;
  if (layer->m_nLayerMode == kBumpMapLayerMode) return 1;
  if (layer->m_nLayerMode == kModeAdd) return 2;
  if (layer->m_nTexGenMode != 0) return 3;
  return -1;
}

}  // namespace

IMPLEMENT_DYNAMIC(CMultiTextureInitDlg, CDialog)

CMultiTextureInitDlg::CMultiTextureInitDlg(CVrmlDoc* document, CWnd* parent) : CDialog(419, parent), m_pDoc(document) {}

BOOL CMultiTextureInitDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_browseBitmap.LoadBitmap(277))
    for (const auto& row : kInitControls)
      if (auto* b = dynamic_cast<CButton*>(GetDlgItem(row[2]))) b->SetBitmap(m_browseBitmap);
  UpdateData(FALSE);
  UpdateEnabling();
  return TRUE;
}

void CMultiTextureInitDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  for (int kind = 0; kind < 4; ++kind) {
    DDX_Check(pDX, kInitControls[kind][0], m_bEnabled[kind]);
    DdxString(pDX, kInitControls[kind][1], m_files[kind]);
  }
}

void CMultiTextureInitDlg::UpdateEnabling() {
  // Column 0 is the check box itself and stays enabled; the other three columns follow its state.
  for (int kind = 0; kind < 4; ++kind)
    for (int column = 1; column < 4; ++column)
      if (CWnd* c = GetDlgItem(kInitControls[kind][column])) c->EnableWindow(m_bEnabled[kind] ? TRUE : FALSE);
}

void CMultiTextureInitDlg::Browse(int kind, bool mediaLibrary) {
  UpdateData(TRUE);
  const CString chosen = BrowseImage(m_pDoc, this, m_files[kind], mediaLibrary, false);
  if (chosen.IsEmpty()) return;
  m_files[kind] = chosen;
  UpdateData(FALSE);
}

BOOL CMultiTextureInitDlg::OnCommand(UINT nID, UINT nCode) {
  if (nCode == BN_CLICKED) {
    // The table drives the dispatch: a click in column 0 switches its row on or off, and columns 2
    // and 3 browse for that row's file, column 3 in the media library.
    for (int kind = 0; kind < 4; ++kind) {
      const int id = static_cast<int>(nID);
      if (id == kInitControls[kind][0]) {
        UpdateData(TRUE);
        UpdateEnabling();
        return TRUE;
      }
      if (id == kInitControls[kind][2] || id == kInitControls[kind][3]) {
        Browse(kind, id == kInitControls[kind][3]);
        return TRUE;
      }
    }
  }
  return CDialog::OnCommand(nID, nCode);
}

// ------------------------------------------------------- the page

IMPLEMENT_DYNAMIC(CMultiTexture, CNodePage)

CMultiTexture::CMultiTexture() : CNodePage(412) {}

const NodePageTip* CMultiTexture::Tips(int& count) const {
  static const NodePageTip tips[] = {{1024, 35310}, {1494, 35340}, {1251, 35341}, {1045, 35342}, {1046, 35343},
                                     {1047, 35344}, {1048, 35345}, {1495, 35346}, {1496, 35347}, {1387, 35348},
                                     {1386, 35349}, {1498, 35350}, {1365, 35326}, {1124, 35323}, {1500, 35351},
                                     {1499, 36052}, {1553, 36053}, {1497, 36054}};
  count = static_cast<int>(sizeof tips / sizeof tips[0]);
  return tips;
}

int CMultiTexture::LayerCount() const {
  return m_pAppearance ? static_cast<int>(m_pAppearance->m_Textures.GetCount()) : 0;
}

// Falls back to the appearance's own current texture when the index is outside the stack, so the
// result may be null or a layer that m_nLayer does not point at.
CImageTexture* CMultiTexture::GetCurrentLayer() const {
  if (CImageTexture* layer = LayerAt(m_pAppearance, m_nLayer)) return layer;
  return m_pAppearance ? m_pAppearance->GetCurrentTexture() : nullptr;
}

void CMultiTexture::SetNode(CShape* shape, CVrmlDoc* document, bool refresh) {
  // The same shape again returns early, which keeps the layer the user has selected. A null shape
  // or document leaves the page on its earlier shape.
  if (!shape || !document || shape == m_pShape) return;
  m_pDoc = document;
  m_pShape = shape;
  m_pAppearance = shape->GetEffectiveAppearance();
  m_nLayer = 0;
  // Starts on the first layer with the modulate mode and no generator, or on layer 0 if there is
  // none.
  for (int i = 0; i < LayerCount(); ++i) {
    CImageTexture* layer = LayerAt(m_pAppearance, i);
    if (layer->m_nLayerMode == kModeModulate && layer->m_nTexGenMode == 0) {
      m_nLayer = i;
      break;
    }
  }
  m_nPreviousLayer = m_nLayer;
  if (!refresh || !HasWindow()) return;
  FillList();
  if (m_nLayer >= LayerCount()) m_nLayer = 0;
  LoadColor();
  if (CWnd* button = GetDlgItem(1251)) button->Invalidate();
  UpdateData(FALSE);
  UpdateEnabling();
}

// A null node asks for the page's layer whatever the shape; a shape other than the page's gets -1.
int CMultiTexture::GetTextureLayer(CNode__* node) const {
  return !node || node == m_pShape ? m_nLayer : -1;
}

void CMultiTexture::SetLayer(CNode__* node, int index) {
  if (node && node != m_pShape) return;
  if (index < 0 || index >= LayerCount()) return;
  // Both indices move together. If the previous one stayed behind, the next save would write the
  // url edit into the layer that was left.
  m_nLayer = m_nPreviousLayer = index;
  if (HasWindow()) UpdateData(FALSE);
}

void CMultiTexture::StepLayer(int step) {
  const int count = LayerCount();
  if (count < 2) return;
  int layer = m_nLayer + step;
  // Steps wrap around: with three layers, one step on from 2 gives 0 and one step back from 0
  // gives 2.
  if (layer < 0) layer = count - 1;
  if (layer >= count) layer = 0;
  m_nLayer = m_nPreviousLayer = layer;
  if (HasWindow()) UpdateData(FALSE);
  if (m_pDoc) m_pDoc->RedrawAllViews(0);
}

void CMultiTexture::InitPage() {
  if (m_browseBitmap.LoadBitmap(277))
    if (auto* b = dynamic_cast<CButton*>(GetDlgItem(1124))) b->SetBitmap(m_browseBitmap);
  if (m_upBitmap.LoadBitmap(424))
    if (auto* b = dynamic_cast<CButton*>(GetDlgItem(1386))) b->SetBitmap(m_upBitmap);
  if (m_downBitmap.LoadBitmap(423))
    if (auto* b = dynamic_cast<CButton*>(GetDlgItem(1387))) b->SetBitmap(m_downBitmap);
  if (auto* types = dynamic_cast<CComboBox*>(GetDlgItem(1553)))
    for (const char* name : {"Diffuse", "Bump Map", "Light Map", "Environment Map", "Advanced"}) types->AddString(name);
  FillList();
  LoadColor();
  UpdateData(FALSE);
  UpdateEnabling();
}

// Emptying the list box also drops its selection, so every caller follows with UpdateData(FALSE),
// which selects m_nLayer again.
void CMultiTexture::FillList() {
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(1494));
  if (!list) return;
  list->ResetContent();
  for (int i = 0; i < LayerCount(); ++i) list->AddString(TextureLayerLine(LayerAt(m_pAppearance, i), i));
}

void CMultiTexture::LoadColor() {
  if (!m_pAppearance) return;
  std::copy(m_pAppearance->m_MultiTextureColor, m_pAppearance->m_MultiTextureColor + 3, m_color);
  m_alpha = m_pAppearance->m_dMultiTextureAlpha;
}

void CMultiTexture::ApplyColor() {
  if (!m_pAppearance) return;
  const double colorAlpha[4] = {m_color[0], m_color[1], m_color[2], m_alpha};
  if (m_pAppearance->SetMultiTextureColorAlpha(colorAlpha) && m_pDoc) m_pDoc->RedrawAllViews(0);
  // Read back after the store, so that the members and the swatch show the colour the appearance
  // holds.
  LoadColor();
  if (CWnd* button = GetDlgItem(1251)) button->Invalidate();
}

void CMultiTexture::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  // When loading, type and url are derived afresh from the current layer, which discards whatever
  // the controls held. That is why edits have to be saved first.
  if (!pDX->m_bSaveAndValidate) {
    CImageTexture* layer = GetCurrentLayer();
    m_nType = TextureLayerType(layer);
    m_strUrl = layer ? std::as_const(layer->m_strUrls)[0] : CString();
    m_nPreviousLayer = m_nLayer;
  }
  DdxDouble(pDX, 1045, m_color[0]);
  DdxDouble(pDX, 1046, m_color[1]);
  DdxDouble(pDX, 1047, m_color[2]);
  DdxDouble(pDX, 1048, m_alpha);
  // On a save this already takes the newly clicked row, while the url edit still shows the text of
  // the row before. If row 2 is clicked after row 0, m_nLayer becomes 2 and the url goes to layer
  // 0 through m_nPreviousLayer.
  DDX_LBIndex(pDX, 1494, m_nLayer);
  DDX_CBIndex(pDX, 1553, m_nType);
  DdxString(pDX, 1024, m_strUrl);
  if (!pDX->m_bSaveAndValidate) return;
  // With no row selected the index falls back to 0, and the url is not stored because its layer is
  // uncertain.
  if (m_nLayer < 0) {
    m_nLayer = 0;
    return;
  }
  // A url typed lands on the layer it was typed for, and only while the
  // page is in view.
  if (m_pSheet && m_pSheet->GetActivePage() == this)
    if (CImageTexture* previous = LayerAt(m_pAppearance, m_nPreviousLayer)) previous->SetUrl(m_strUrl, nullptr, 0);
  m_nPreviousLayer = m_nLayer;
}

void CMultiTexture::Save() {
  if (HasWindow()) UpdateData(TRUE);
}

void CMultiTexture::UpdateEnabling() {
  if (!HasWindow()) return;
  const int count = LayerCount();
  if (CWnd* c = GetDlgItem(1496)) c->EnableWindow(count >= 2);
  if (CWnd* c = GetDlgItem(1387)) c->EnableWindow(m_nLayer < count - 1);
  if (CWnd* c = GetDlgItem(1386)) c->EnableWindow(m_nLayer > 0);
}

void CMultiTexture::Changed() {
  if (m_pShape) m_pShape->SetModified(1);
  if (m_pDoc) m_pDoc->RedrawAllViews(0);
}

void CMultiTexture::Add() {
  // A url still in the edit reaches the layer before it is duplicated, so the copy has it too.
  Save();
  if (!m_pAppearance) return;
  const int made = m_pAppearance->DuplicateTexture(m_nLayer, false);
  if (made <= 0) return;
  m_nLayer = made;
  FillList();
  UpdateData(FALSE);
  UpdateEnabling();
  Changed();
}

void CMultiTexture::Delete() {
  // The last layer cannot be deleted, and two or more layers also mean that the appearance exists.
  if (LayerCount() < 2) return;
  Save();
  if (!m_pAppearance->RemoveTexture(m_nLayer)) return;
  // The index now stands for the layer that followed the deleted one. If the last was deleted, the
  // selection goes to layer 0.
  if (m_nLayer >= LayerCount()) m_nLayer = 0;
  FillList();
  UpdateData(FALSE);
  Changed();
  UpdateEnabling();
}

// When several layers are of one kind, the file of the last one is what the wizard shows.
void CMultiTexture::PrefillInit(CMultiTextureInitDlg& dialog) {
  for (int i = 0; i < LayerCount(); ++i) {
    CImageTexture* layer = LayerAt(m_pAppearance, i);
    const int kind = InitKindOf(layer);
    if (kind < 0) continue;
    dialog.m_bEnabled[kind] = 1;
    dialog.m_files[kind] = std::as_const(layer->m_strUrls)[0];
  }
}

void CMultiTexture::ApplyInit(const CMultiTextureInitDlg& dialog) {
  if (!m_pAppearance || LayerCount() == 0) return;
  bool matched[4] = {false, false, false, false};
  // The index advances only at the end of the body. After a removal the next layer has moved into
  // the same place, and stepping on would pass over it.
  for (int i = 0; i < LayerCount();) {
    CImageTexture* layer = LayerAt(m_pAppearance, i);
    const int kind = InitKindOf(layer);
    if (kind >= 0 && dialog.m_bEnabled[kind]) {
      layer->SetUrl(dialog.m_files[kind], nullptr, 0);
      matched[kind] = true;
    } else if (kind >= 0) {
      // A layer of an unticked kind is removed, but the stack must not become empty, so a sole
      // remaining layer just loses its file.
      if (LayerCount() > 1 && m_pAppearance->RemoveTexture(i)) continue;
      layer->SetUrl("", nullptr, 0);
    }
    ++i;
  }
  // Kinds no layer had: copies of layer 0, in this order.
  static const int kOrder[4] = {0, 3, 1, 2};
  // With one diffuse layer and all four kinds ticked, the environment map is appended first, then
  // the bump map and the light map.
  for (int kind : kOrder) {
    if (!dialog.m_bEnabled[kind] || matched[kind]) continue;
    const int made = m_pAppearance->DuplicateTexture(0, false);
    CImageTexture* layer = made > 0 ? LayerAt(m_pAppearance, LayerCount() - 1) : nullptr;
    if (!layer) continue;
    layer->SetUrl(dialog.m_files[kind], nullptr, 0);
    static const int kModes[4] = {kModeModulate, kBumpMapLayerMode, kModeAdd, kModeModulate};
    StoreInt(layer, layer->m_nLayerMode, kModes[kind]);
    StoreInt(layer, layer->m_nLayerSource, 0);
    StoreInt(layer, layer->m_nLayerFunction, 0);
    StoreInt(layer, layer->m_nTexGenMode, kind == 3 ? kGeneratorSphere : 0);
  }
  if (m_nLayer >= LayerCount()) m_nLayer = 0;
  FillList();
  UpdateData(FALSE);
  UpdateEnabling();
  Changed();
}

void CMultiTexture::RunInit() {
  Save();
  if (!m_pAppearance) return;
  CMultiTextureInitDlg dialog(m_pDoc, this);
  PrefillInit(dialog);
  // Cancel leaves the stack as it was, since the dialog only received copies of the file names.
  if (dialog.DoModal() != IDOK) return;
  ApplyInit(dialog);
}

void CMultiTexture::GenerateEnvironmentMapLayer() {
  Save();
  if (!m_pDoc || !m_pShape || !GetCurrentLayer()) return;
  CString names[6];
  bool cubic = false;
  if (!m_pDoc->GenerateEnvironmentMap(m_pShape, names, &cubic)) return;
  const int generator = cubic ? kGeneratorCameraSpaceReflection : kGeneratorSphere;
  // A cubic map gets generator 4 and form 1, a single image generator 1 and form 0.
  auto makeEnvironmentLayer = [&](CImageTexture* layer) {
    StoreInt(layer, layer->m_nTexGenMode, generator);
    StoreInt(layer, layer->m_nEnvMapForm, cubic ? 1 : 0);
  };
  if (GetCurrentLayer()->m_nTexGenMode == 0) {
    // The stack's environment layers take the map (the last stays current);
    // without one a copy of the current layer is appended for it.
    bool found = false;
    for (int i = 0; i < LayerCount(); ++i) {
      CImageTexture* layer = LayerAt(m_pAppearance, i);
      if (!layer || layer->m_nTexGenMode == 0) continue;
      m_nLayer = i;
      makeEnvironmentLayer(layer);
      found = true;
    }
    if (!found) {
      const int made = m_pAppearance->DuplicateTexture(m_nLayer, false);
      if (made <= 0) return;
      m_nLayer = made;
      makeEnvironmentLayer(GetCurrentLayer());
    }
  }
  CImageTexture* layer = GetCurrentLayer();
  if (!layer) return;
  // All six slots are passed on, including those the generated map left empty.
  for (int i = 0; i < 6; ++i) layer->SetUrl(names[i], nullptr, i);
  FillList();
  if (layer->m_pImage) m_pDoc->ReleaseTextureImages(layer->m_pImage);
  UpdateData(FALSE);
  UpdateEnabling();
  Changed();
}

void CMultiTexture::GenerateBumpMapLayer() {
  Save();
  if (!m_pAppearance) return;
  // The source: the first plain layer, else the current one.
  CImageTexture* source = nullptr;
  for (int i = 0; i < LayerCount() && !source; ++i) {
    CImageTexture* layer = LayerAt(m_pAppearance, i);
    if (layer && layer->m_nLayerMode == kModeModulate && layer->m_nTexGenMode == 0) source = layer;
  }
  if (!source) source = GetCurrentLayer();
  if (!source) return;
  // A bump map is not used as the base for another one. Without a base image the new settings
  // start at 128 by 128 with a generic file name.
  const RGBImageRec* base = source->m_nLayerMode == kBumpMapLayerMode ? nullptr : source->m_pImage;
  CBumpMapData* settings = nullptr;
  if (auto* stored = dynamic_cast<CBumpMapData*>(m_pAppearance->m_pBumpMap)) {
    // The dialog edits a copy, so Cancel can throw it away while the stored settings stay as they
    // were.
    settings = new CBumpMapData(*stored);
  } else {
    settings = new CBumpMapData;
    CString name = base ? base->m_path : CString();
    name.Replace('\\', '/');
    name = name.Mid(name.ReverseFind('/') + 1);
    const int dot = name.ReverseFind('.');
    // A base "maps/brick.png" gives "brick_bumpmap.jpg". The dot must be past position 0, so a
    // name without a dot or with only a leading one becomes "bumpmap.jpg".
    settings->m_strOutputFile = base && dot > 0 ? name.Left(dot) + "_bumpmap.jpg" : CString("bumpmap.jpg");
    settings->m_nWidth = base ? base->m_nSourceWidth : 128;
    settings->m_nHeight = base ? base->m_nSourceHeight : 128;
    CBumpMapLayer* layer = settings->AddLayer();
    if (base) layer->m_strBaseTexture = StoredPath(m_pDoc, base->m_path);
  }
  CBumpMapDlg dialog(settings, m_pDoc, m_pSheet ? static_cast<CWnd*>(m_pSheet) : this);
  if (dialog.DoModal() != IDOK) {
    delete settings;
    return;
  }
  // From here the appearance owns the new settings. The old object is deleted only after OK, and
  // the copy was made from it earlier, so the two share no lifetime.
  delete m_pAppearance->m_pBumpMap;
  m_pAppearance->m_pBumpMap = settings;
  const CString output = settings->m_strOutputFile;
  // A name of three characters or fewer changes no layer, though the settings are already stored
  // with the appearance.
  if (output.GetLength() <= 3) return;
  int bumpLayer = -1;
  for (int i = 0; i < LayerCount() && bumpLayer < 0; ++i)
    if (CImageTexture* layer = LayerAt(m_pAppearance, i); layer && layer->m_nLayerMode == kBumpMapLayerMode)
      bumpLayer = i;
  if (bumpLayer >= 0) {
    CImageTexture* layer = LayerAt(m_pAppearance, bumpLayer);
    layer->SetUrl(output, nullptr, 0);
    m_nLayer = bumpLayer;
    if (layer->m_pImage && m_pDoc) m_pDoc->ReleaseTextureImages(layer->m_pImage);
  } else {
    // Success is judged by the size of the stack, because the new layer is taken from index 0 and
    // a test for a positive index would reject it.
    const int before = LayerCount();
    m_pAppearance->DuplicateTexture(m_nLayer, true);
    CImageTexture* layer = LayerCount() > before ? LayerAt(m_pAppearance, 0) : nullptr;
    if (!layer) return;
    // The new layer is a copy of the current one, so a generator taken over from an environment
    // map has to be cleared along with the mode.
    SetLayerFields(layer, kBumpMapLayerMode, 0);
    layer->SetUrl(output, nullptr, 0);
    m_nLayer = 0;
  }
  Changed();
  FillList();
  UpdateData(FALSE);
  UpdateEnabling();
}

void CMultiTexture::Move(int step) {
  const int other = m_nLayer + step;
  if (!m_pAppearance || m_nLayer < 0 || other < 0 || other >= LayerCount()) return;
  // The typed url is stored while the indices still match the layers; after the swap it would land
  // on the neighbour.
  Save();
  // Textures and their transforms sit in parallel lists, so both are swapped to keep each
  // transform with its texture. A list with no node at one of the two places is left as it is.
  for (CObList* list : {&m_pAppearance->m_Textures, &m_pAppearance->m_TextureTransforms}) {
    POSITION a = nullptr, b = nullptr;
    CNode__* first = ListGetAtIndex(*list, m_nLayer, &a);
    CNode__* second = ListGetAtIndex(*list, other, &b);
    if (!first || !second) continue;
    list->SetAt(a, second);
    list->SetAt(b, first);
  }
  // The selection follows the moved layer, so repeated clicks carry the same one through the
  // stack.
  m_nLayer = other;
  FillList();
  UpdateData(FALSE);
  UpdateEnabling();
  Changed();
}

void CMultiTexture::ChangeType() {
  // Read from the layer before Save takes the new row from the type box. Choosing the type the
  // layer already has changes nothing.
  const int before = TextureLayerType(GetCurrentLayer());
  Save();
  CImageTexture* layer = GetCurrentLayer();
  if (!layer || m_nType == before) return;
  // Must branch off before the mode table, which has entries for types 0 to 3 only.
  if (m_nType == 4) {
    RunAdvanced();
    return;
  }
  static const int kModes[4] = {kModeModulate, kBumpMapLayerMode, kModeAdd, kModeModulate};
  SetLayerFields(layer, kModes[m_nType], m_nType == 3 ? kGeneratorSphere : 0);
  FillList();
  UpdateData(FALSE);
  if (m_pDoc) m_pDoc->RedrawAllViews(0);
}

void CMultiTexture::RunAdvanced() {
  CImageTexture* layer = GetCurrentLayer();
  if (!layer) return;
  CTextureLayerDlg dialog(m_pDoc, this);
  dialog.m_nMode = layer->m_nLayerMode;
  dialog.m_nSource = layer->m_nLayerSource;
  dialog.m_nFunction = layer->m_nLayerFunction;
  dialog.m_bEnvironmentMap = layer->m_nTexGenMode ? 1 : 0;
  // The box starts at generator 1, so generator 4 is row 3. A layer without a generator shows row
  // 0, and the unticked check box tells the two cases apart.
  dialog.m_nGenerator = layer->m_nTexGenMode ? layer->m_nTexGenMode - 1 : 0;
  dialog.m_nCubical = layer->m_nEnvMapForm;
  const bool cube = layer->m_nEnvMapForm && layer->m_nTexGenMode;
  if (cube)
    for (int i = 0; i < 6; ++i) dialog.m_faces[i] = std::as_const(layer->m_strUrls)[i];
  else
    dialog.m_strUrl = std::as_const(layer->m_strUrls)[0];
  if (dialog.DoModal() == IDOK) {
    StoreInt(layer, layer->m_nLayerMode, dialog.m_nMode);
    StoreInt(layer, layer->m_nLayerSource, dialog.m_nSource);
    StoreInt(layer, layer->m_nLayerFunction, dialog.m_nFunction);
    const bool env = dialog.m_bEnvironmentMap != 0;
    // Unticking the environment map clears both generator and form, whatever the disabled boxes
    // still show.
    StoreInt(layer, layer->m_nTexGenMode, env ? dialog.m_nGenerator + 1 : 0);
    StoreInt(layer, layer->m_nEnvMapForm, env ? (dialog.m_nCubical == 1 ? 1 : 0) : 0);
    if (env && dialog.m_nCubical == 1)
      for (int i = 0; i < 6; ++i) layer->SetUrl(dialog.m_faces[i], nullptr, i);
    else
      layer->SetUrl(dialog.m_strUrl, nullptr, 0);
    if (m_pDoc) m_pDoc->RedrawAllViews(0);
  }
  // Runs after Cancel too: when ChangeType opened the dialog, the type box shows "Advanced" and
  // has to return to the layer's actual type.
  FillList();
  UpdateData(FALSE);
}

void CMultiTexture::TakeBrowsedFile(CString path) {
  path = StoredPath(m_pDoc, path);
  m_strUrl = path;
  // The layer needs the path before UpdateData(FALSE), which reads the url back from the layer and
  // not from m_strUrl.
  if (CImageTexture* layer = GetCurrentLayer()) layer->SetUrl(path, nullptr, 0);
  FillList();
  UpdateData(FALSE);
  if (m_pDoc) m_pDoc->RedrawAllViews(0);
}

void CMultiTexture::Browse(bool mediaLibrary) {
  Save();
  CImageTexture* layer = GetCurrentLayer();
  CString chosen = BrowseImage(m_pDoc, m_pSheet ? static_cast<CWnd*>(m_pSheet) : this, m_strUrl, mediaLibrary,
                               layer && layer->IsMovie());
  if (!chosen.IsEmpty()) TakeBrowsedFile(chosen);
}

void CMultiTexture::EditColor() {
  Save();
  CColorDialog chooser(0, CC_FULLOPEN | CC_RGBINIT, this);
  // CC_RGBINIT makes the chooser open on this colour. Alpha has no place in the chooser and keeps
  // its value.
  chooser.m_cc.rgbResult = PackColour(m_color);
  if (chooser.DoModal() != IDOK) return;
  UnpackColour(chooser.GetColor(), m_color);
  // Puts the chosen colour into the edits, which ApplyColor does not fill itself.
  UpdateData(FALSE);
  ApplyColor();
}

void CMultiTexture::OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* item) {
  if (nIDCtl == 1251) DrawColorSwatch(item, PackColour(m_color));
  else CNodePage::OnDrawItem(nIDCtl, item);
}

BOOL CMultiTexture::OnSetActive() {
  FillList();
  // The stack may have shrunk while another page was in view, so the index is checked before the
  // exchange uses it.
  if (m_nLayer < 0 || m_nLayer >= LayerCount()) m_nLayer = 0;
  UpdateData(FALSE);
  UpdateEnabling();
  return CNodePage::OnSetActive();
}

BOOL CMultiTexture::OnCommand(UINT nID, UINT nCode) {
  switch (nID) {
    case 1494:
      if (nCode != LBN_SELCHANGE) break;
      // Save stores the url on the layer being left and takes the new row; the load after it then
      // shows that row's url and type. In the opposite order the load would select the old row
      // again.
      Save();
      UpdateData(FALSE);
      if (m_pDoc) m_pDoc->RedrawAllViews(0);
      UpdateEnabling();
      return TRUE;
    case 1024:
      if (nCode != EN_KILLFOCUS) break;
      Save();
      FillList();
      UpdateData(FALSE);
      return TRUE;
    case 1045: case 1046: case 1047: case 1048:
      if (nCode != EN_KILLFOCUS) break;
      Save();
      ApplyColor();
      return TRUE;
    case 1553:
      if (nCode != CBN_SELCHANGE) break;
      ChangeType();
      return TRUE;
    default:
      if (nCode != BN_CLICKED) break;
      switch (nID) {
        case 1251: EditColor(); return TRUE;
        case 1495: Add(); return TRUE;
        case 1496: Delete(); return TRUE;
        case 1386: Move(-1); return TRUE;
        case 1387: Move(1); return TRUE;
        // Saves here because RunAdvanced does not; when ChangeType calls it, the controls have
        // already been read.
        case 1497: Save(); RunAdvanced(); return TRUE;
        case 1500: RunInit(); return TRUE;
        case 1498: GenerateEnvironmentMapLayer(); return TRUE;
        case 1499: GenerateBumpMapLayer(); return TRUE;
        case 1124: Browse(false); return TRUE;
        case 1365: Browse(true); return TRUE;
        default: break;
      }
      break;
  }
  return CNodePage::OnCommand(nID, nCode);
}
