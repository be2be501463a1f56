// The bump-map dialog and its layer preview.
#include "studio/view/bump_map_dlg.h"

#include <filesystem>
#include <utility>

#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "studio/document/vrml_doc.h"
#include "studio/export/dependent_files.h"
#include "studio/scene/rgb_image.h"
#include "studio/scene/texture_images.h"
#include "studio/shell/dialog_drawing.h"
#include "studio/shell/studio_app.h"
#include "studio/view/image_file_dlg.h"

namespace {

// Runs the dialog that edits a bump-map record one layer at a time. The settings in m_layer are a
// working copy of the layer numbered m_nShown: DoDataExchange moves them between the controls and
// m_layer, SaveLayer puts them into the record and LoadLayer fetches another layer. Layer edits
// therefore reach the record while the dialog is open, whereas the output name and size wait in
// the dialog's own members until a preview is built or OK is pressed. Both of those steps bring
// the record up to date before the map is generated or written.
enum : int {
  kOutputEdit = 1534,
  kOutputBrowse = 1535,
  kWidthEdit = 1540,
  kHeightEdit = 1541,
  kLayerList = 1500,
  kAdd = 1495,
  kDelete = 1496,
  kMoveUp = 1386,
  kMoveDown = 1387,
  kMode = 1542,
  kTextureEdit = 1537,
  kTextureBrowse = 1538,
  kTextureMedia = 1539,
  kGain = 1543,
  kScaleX = 1544,
  kScaleY = 1545,
  kRotation = 1546,
  kRandomGeneration = 1547,
  kRandomRotation = 1548,
  kRandomScale = 1549,
  kRandomScaleMin = 1550,
  kRandomScaleMax = 1552,
  kHorizontalWrap = 1553,
  kVerticalWrap = 1554,
  kAllowOverlap = 1555,
  kUseMask = 1556,
  kMaskEdit = 1557,
  kMaskBrowse = 1126,
  kOffsetX = 1558,
  kOffsetY = 1559,
  kHorizontalLimits = 1560,
  kVerticalLimits = 1561,
  kHorizontalMin = 1562,
  kVerticalMin = 1563,
  kHorizontalMax = 1564,
  kVerticalMax = 1565,
  kCopies = 1566,
  kRandomGain = 1567,
  kRandomGainMin = 1568,
  kRandomGainMax = 1569,
  kDarkerIsDeeper = 1570,
  kRandomDarkerIsDeeper = 1571,
  kStretchToFit = 1572,
  kWidthText = 1573,
  kHeightText = 1574,
  kUpdatePreview = 1551,
  kLayerPreview = 4096,
};

const char kOutputFilter[] = "JPEG Image Files (*.jpg)|*.jpg||";
const char kImageFilter[] =
    "JPEG Image Files (*.jpg)|*.jpg|PNG Image Files (*.png)|*.png|GIF Image Files (*.gif)|*.gif|Bitmap Image Files "
    "(*.bmp)|*.bmp||";
const char* const kModes[] = {"Use Base Texture Color Intensity", "Use Base Texture Red Intensity",
                              "Use Base Texture Green Intensity", "Use Base Texture Blue Intensity",
                              "Base Texture IS a Bumpmap"};

}  // namespace

// ---------------------------------------------------------------- CBumpLayerPreview

void CBumpLayerPreview::SetImage(const CString& path) {
  // The path serves as the cache key, so repeated calls for one layer do not decode the file
  // again. The flag lets the first call through even when the path is empty and equals the initial
  // m_path.
  if (m_bLoaded && path == m_path) return;
  m_bLoaded = true;
  m_path = path;
  m_pBitmap.reset();
  m_nWidth = m_nHeight = 0;
  // An empty path skips loading; like a failed load, it leaves no bitmap and a size of 0 by 0, and
  // OnPaint then fills the area with plain grey.
  std::unique_ptr<RGBImageRec> image(path.IsEmpty() ? nullptr : LoadImageFile(path, TRUE, FALSE));
  if (image && image->m_pData && image->m_nWidth > 0 && image->m_nHeight > 0) {
    // The size reported to the dialog is that of the loaded image; OnPaint asks the bitmap for its
    // own size when scaling.
    m_nWidth = image->m_nWidth;
    m_nHeight = image->m_nHeight;
    m_pBitmap.reset(image->CreatePreviewBitmap(FALSE, 2, 256));
  }
  // SetImage can run before the window exists, in which case there is nothing to repaint.
  if (GetSafeHwnd()) Invalidate(FALSE);
}

void CBumpLayerPreview::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  DrawBevel(&dc, client, FALSE);
  // The two-pixel inset keeps the picture from covering the bevel.
  const CRect inside(client.left + 2, client.top + 2, client.right - 2, client.bottom - 2);
  BITMAP info{};
  if (!m_pBitmap || !m_pBitmap->GetBitmap(&info)) {
    dc.FillSolidRect(&inside, RGB(188, 188, 188));
    return;
  }
  // Stretched into the inset area, a pixel of the bitmap per cell.
  CDC source;
  source.CreateCompatibleDC(&dc);
  CBitmap* old = source.SelectObject(m_pBitmap.get());
  const int w = inside.Width(), h = inside.Height();
  // Nearest-pixel scaling by integer division: with a 64-pixel bitmap in an area 128 wide, x = 127
  // reads column 127 * 64 / 128 = 63, the last one, so the index stays below the bitmap's width.
  // An empty area skips the loops and thus the division.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      dc.SetPixel(inside.left + x, inside.top + y, source.GetPixel(x * info.bmWidth / w, y * info.bmHeight / h));
  // The bitmap must be deselected before the memory DC goes away, because m_pBitmap outlives this
  // call.
  source.SelectObject(old);
}

// ---------------------------------------------------------------- CBumpMapDlg

BEGIN_MESSAGE_MAP(CBumpMapDlg, CDialog)
  ON_BN_CLICKED(1535, OnBrowseOutput)
  ON_BN_CLICKED(1495, OnAddLayer)
  ON_BN_CLICKED(1496, OnDeleteLayer)
  ON_BN_CLICKED(1386, OnMoveUp)
  ON_BN_CLICKED(1387, OnMoveDown)
  ON_BN_CLICKED(1538, OnBrowseTexture)
  ON_BN_CLICKED(1539, OnBrowseMediaTexture)
  ON_BN_CLICKED(1126, OnBrowseMask)
  ON_EN_KILLFOCUS(1537, OnTextureEdited)
  ON_BN_CLICKED(1547, OnControlChanged)
  ON_BN_CLICKED(1548, OnControlChanged)
  ON_BN_CLICKED(1549, OnControlChanged)
  ON_BN_CLICKED(1553, OnControlChanged)
  ON_BN_CLICKED(1554, OnControlChanged)
  ON_BN_CLICKED(1555, OnControlChanged)
  ON_BN_CLICKED(1556, OnControlChanged)
  ON_BN_CLICKED(1560, OnControlChanged)
  ON_BN_CLICKED(1561, OnControlChanged)
  ON_BN_CLICKED(1567, OnControlChanged)
  ON_BN_CLICKED(1570, OnControlChanged)
  ON_BN_CLICKED(1571, OnControlChanged)
  ON_BN_CLICKED(1572, OnControlChanged)
  ON_CBN_SELCHANGE(1542, OnControlChanged)
  ON_LBN_SELCHANGE(1500, OnSelectLayer)
  ON_BN_CLICKED(1551, OnUpdatePreview)
END_MESSAGE_MAP()

CBumpMapDlg::CBumpMapDlg(CBumpMapData* record, CVrmlDoc* document, CWnd* parent)
    : CDialog(415, parent), m_pRecord(record), m_pDocument(document) {
  // The name and size are copied so that typing in the edit boxes does not touch the record yet.
  if (m_pRecord) {
    m_strOutput = m_pRecord->m_strOutputFile;
    m_nWidth = m_pRecord->m_nWidth;
    m_nHeight = m_pRecord->m_nHeight;
  }
}

// Covers the case where the preview window is still there at destruction; after DestroyWindow has
// run, m_pPreview is null and nothing is left to do.
CBumpMapDlg::~CBumpMapDlg() {
  if (m_pPreview) {
    CImagePreviewWnd* preview = m_pPreview;
    m_pPreview = nullptr;
    preview->m_onGone = nullptr;
    preview->DestroyWindow();
  }
}

BOOL CBumpMapDlg::DestroyWindow() {
  if (m_pPreview) {
    CImagePreviewWnd* preview = m_pPreview;
    m_pPreview = nullptr;
    preview->m_onGone = nullptr;
    preview->DestroyWindow();
  }
  // Released after the preview window is destroyed, since that window was handed a raw pointer to
  // this image.
  m_pPreviewImage.reset();
  return CDialog::DestroyWindow();
}

void CBumpMapDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, kOutputEdit, m_strOutput);
  DDX_Text(pDX, kWidthEdit, m_nWidth);
  DDX_Text(pDX, kHeightEdit, m_nHeight);
  // A combo box without a selection yields -1, which becomes 0; anything above 4, the last entry
  // of kModes, becomes 4.
  int mode = m_layer.m_nMode;
  DDX_CBIndex(pDX, kMode, mode);
  m_layer.m_nMode = mode < 0 ? 0 : (mode > 4 ? 4 : mode);
  DDX_Text(pDX, kTextureEdit, m_layer.m_strBaseTexture);
  DDX_Text(pDX, kGain, m_layer.m_dGain);
  DDX_Text(pDX, kScaleX, m_layer.m_dScaleX);
  DDX_Text(pDX, kScaleY, m_layer.m_dScaleY);
  DDX_Text(pDX, kRotation, m_layer.m_dRotation);
  // A rotation out of range makes UpdateData(TRUE) fail, and SaveLayer then leaves the stored
  // layer as it was.
  DDV_MinMaxDouble(pDX, m_layer.m_dRotation, -360.0, 360.0);
  // These two helpers pass a plain int to the DDX calls and copy it back. Starting from the
  // current value makes them work in both directions: it is shown when filling the controls and
  // replaced when reading them.
  auto check = [pDX](int id, std::int32_t& value) {
    int v = value;
    DDX_Check(pDX, id, v);
    value = v;
  };
  auto integer = [pDX](int id, std::int32_t& value) {
    int v = value;
    DDX_Text(pDX, id, v);
    value = v;
  };
  check(kRandomGeneration, m_layer.m_bRandomGeneration);
  check(kRandomRotation, m_layer.m_bRandomRotation);
  check(kRandomScale, m_layer.m_bRandomScale);
  DDX_Text(pDX, kRandomScaleMin, m_layer.m_dRandomScaleMin);
  DDX_Text(pDX, kRandomScaleMax, m_layer.m_dRandomScaleMax);
  check(kHorizontalWrap, m_layer.m_bHorizontalWrap);
  check(kVerticalWrap, m_layer.m_bVerticalWrap);
  check(kAllowOverlap, m_layer.m_bAllowOverlap);
  check(kUseMask, m_layer.m_bUseTextureMask);
  DDX_Text(pDX, kMaskEdit, m_layer.m_strTextureMask);
  integer(kOffsetX, m_layer.m_nOffsetX);
  integer(kOffsetY, m_layer.m_nOffsetY);
  check(kHorizontalLimits, m_layer.m_bHorizontalLimits);
  check(kVerticalLimits, m_layer.m_bVerticalLimits);
  integer(kHorizontalMin, m_layer.m_nHorizontalMin);
  integer(kVerticalMin, m_layer.m_nVerticalMin);
  integer(kHorizontalMax, m_layer.m_nHorizontalMax);
  integer(kVerticalMax, m_layer.m_nVerticalMax);
  integer(kCopies, m_layer.m_nCopies);
  check(kRandomGain, m_layer.m_bRandomGain);
  DDX_Text(pDX, kRandomGainMin, m_layer.m_dRandomGainMin);
  DDX_Text(pDX, kRandomGainMax, m_layer.m_dRandomGainMax);
  check(kDarkerIsDeeper, m_layer.m_bDarkerIsDeeper);
  check(kRandomDarkerIsDeeper, m_layer.m_bRandomDarkerIsDeeper);
  check(kStretchToFit, m_layer.m_bStretchToFit);
}

BOOL CBumpMapDlg::OnInitDialog() {
  // The modes have to be in the combo box before CDialog::OnInitDialog, whose data exchange
  // selects one of them by index.
  if (auto* modes = dynamic_cast<CComboBox*>(GetDlgItem(kMode))) {
    modes->ResetContent();
    for (const char* text : kModes) modes->AddString(text);
  }
  // The dialog edits one layer at a time: a record without layers gets one.
  if (m_pRecord && m_pRecord->GetLayerCount() == 0) m_pRecord->AddLayer();
  // The first layer is copied before the base class call for the same reason: that call fills the
  // controls from m_layer.
  if (m_pRecord && m_pRecord->GetLayerAt(0)) m_layer = *m_pRecord->GetLayerAt(0);
  // An index of -1 means that no layer is selected or shown, which happens when there is no
  // record.
  m_nSelected = m_nShown = m_pRecord && m_pRecord->GetLayerCount() > 0 ? 0 : -1;
  CDialog::OnInitDialog();
  if (m_browseBitmap.LoadBitmap(277))
    for (int id : {kOutputBrowse, kTextureBrowse, kMaskBrowse})
      if (auto* button = dynamic_cast<CButton*>(GetDlgItem(id))) button->SetBitmap(m_browseBitmap);
  // The layer preview at (317, 135) - (381, 199) in dialog units.
  CRect place(317, 135, 381, 199);
  // Converts dialog units to pixels, so the preview keeps its place whatever the dialog font.
  MapDialogRect(&place);
  m_layerPreview.CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, place.left, place.top, place.Width(),
                          place.Height(), this, kLayerPreview);
  FillList();
  ShowLayerImage();
  UpdateControls();
  m_pPreview = new CImagePreviewWnd(this);
  // The callback captures this dialog, so both teardown paths clear it before destroying the
  // window; otherwise it could call into a dialog that is going away.
  m_pPreview->m_onGone = [this] { OnPreviewGone(); };
  return TRUE;
}

// Adds the rows in layer order, because OnSelectLayer takes the row number as the layer index. A
// layer without a texture still gets a row, which keeps the two in step.
void CBumpMapDlg::FillList() {
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(kLayerList));
  if (!list || !m_pRecord) return;
  list->ResetContent();
  for (int i = 0; i < m_pRecord->GetLayerCount(); ++i) {
    const CString& file = m_pRecord->GetLayerAt(i)->m_strBaseTexture;
    list->AddString(file.IsEmpty() ? CString("Empty") : file);
  }
  // ResetContent dropped the selection. Setting it from code sends no selection-change message, so
  // OnSelectLayer is not entered from here.
  if (m_nSelected >= 0) list->SetCurSel(m_nSelected);
}

// Makes a stored layer the one being edited. An index without a layer changes nothing; m_nSelected
// is left to the callers, which set it beforehand.
void CBumpMapDlg::LoadLayer(int index) {
  CBumpMapLayer* layer = m_pRecord ? m_pRecord->GetLayerAt(index) : nullptr;
  if (!layer) return;
  m_layer = *layer;
  m_nShown = index;
  UpdateData(FALSE);
  ShowLayerImage();
}

// Writes to m_nShown, the layer whose values the controls hold, rather than to m_nSelected. The
// exchange also refreshes m_strOutput, m_nWidth and m_nHeight, which StoreOutput relies on.
void CBumpMapDlg::SaveLayer() {
  if (!UpdateData(TRUE)) return;
  // With m_nShown at -1 the lookup gives null and nothing is stored. The cast assigns just the
  // settings base, as assignment of whole layers is deleted.
  if (CBumpMapLayer* layer = m_pRecord ? m_pRecord->GetLayerAt(m_nShown) : nullptr)
    static_cast<CBumpMapLayerSettings&>(*layer) = m_layer;
}

void CBumpMapDlg::ShowLayerImage() {
  // The image must be set first, because the two texts below read their sizes from it.
  m_layerPreview.SetImage(m_layer.m_strBaseTexture);
  CString text;
  text.Format("Width: %d", m_layerPreview.GetImageWidth());
  SetDlgItemText(kWidthText, text);
  text.Format("Height: %d", m_layerPreview.GetImageHeight());
  SetDlgItemText(kHeightText, text);
}

// Derives the enabled state from m_layer and the selection, so it has to run after SaveLayer or
// LoadLayer has brought them up to date.
void CBumpMapDlg::UpdateControls() {
  const CBumpMapLayerSettings& l = m_layer;
  const bool random = l.m_bRandomGeneration != 0;
  const int count = m_pRecord ? m_pRecord->GetLayerCount() : 0;
  auto enable = [this](int id, bool on) {
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(on ? TRUE : FALSE);
  };
  // Deleting needs two layers, so that one remains to be edited.
  enable(kDelete, count >= 2);
  enable(kMoveUp, m_nSelected > 0);
  enable(kMoveDown, m_nSelected >= 0 && m_nSelected < count - 1);
  enable(kMaskEdit, l.m_bUseTextureMask);
  enable(kMaskBrowse, l.m_bUseTextureMask);
  enable(kRandomScaleMin, random && l.m_bRandomScale);
  enable(kRandomScaleMax, random && l.m_bRandomScale);
  // Random placement and fixed placement exclude each other: this group is usable with random
  // generation on, the offsets and stretch to fit with it off.
  for (int id : {kAllowOverlap, kRandomRotation, kRandomScale, kCopies, kRandomGain, kHorizontalLimits, kVerticalLimits})
    enable(id, random);
  for (int id : {kOffsetX, kOffsetY, kStretchToFit}) enable(id, !random);
  // The fixed gain gives way to the random range only when both flags are set. With random
  // generation off, a ticked random gain box has no effect here and the fixed gain stays editable.
  enable(kGain, !(random && l.m_bRandomGain));
  enable(kHorizontalMin, random && l.m_bHorizontalLimits);
  enable(kHorizontalMax, random && l.m_bHorizontalLimits);
  enable(kVerticalMin, random && l.m_bVerticalLimits);
  enable(kVerticalMax, random && l.m_bVerticalLimits);
  enable(kRandomGainMin, random && l.m_bRandomGain);
  enable(kRandomGainMax, random && l.m_bRandomGain);
  // Mode 4 takes the texture as a normal map, so there is no brightness to read as depth and both
  // of these boxes are disabled.
  enable(kDarkerIsDeeper, l.m_nMode != 4 && !(random && l.m_bRandomDarkerIsDeeper));
  enable(kRandomDarkerIsDeeper, random && l.m_nMode != 4);
  enable(kScaleX, !l.m_bStretchToFit);
  enable(kScaleY, !l.m_bStretchToFit);
}

void CBumpMapDlg::OnControlChanged() {
  // Read before SaveLayer overwrites m_layer, as the old value is needed to detect the change from
  // off to on.
  const int wasRandom = m_layer.m_bRandomGeneration;
  SaveLayer();
  // Turning random generation on clears stretch to fit.
  if (m_layer.m_bRandomGeneration && !wasRandom && m_layer.m_bStretchToFit) {
    // SaveLayer has already run, so the flag must be cleared in three places: the working copy,
    // the check box and the stored layer. If the box kept its tick, the next SaveLayer would bring
    // the flag back.
    m_layer.m_bStretchToFit = 0;
    if (auto* box = dynamic_cast<CButton*>(GetDlgItem(kStretchToFit))) box->SetCheck(0);
    if (CBumpMapLayer* layer = m_pRecord ? m_pRecord->GetLayerAt(m_nShown) : nullptr) layer->m_bStretchToFit = 0;
  }
  UpdateControls();
}

void CBumpMapDlg::OnTextureEdited() {
  SaveLayer();
  // The list shows texture names, so a new name needs a refill after it has been stored.
  FillList();
  ShowLayerImage();
}

void CBumpMapDlg::OnSelectLayer() {
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(kLayerList));
  const int index = list ? list->GetCurSel() : -1;
  if (index < 0) return;
  // The outgoing layer is saved while m_nShown still names it; LoadLayer then replaces both the
  // index and the working copy.
  if (m_nShown >= 0) SaveLayer();
  m_nSelected = index;
  LoadLayer(index);
  UpdateControls();
}

void CBumpMapDlg::OnAddLayer() {
  if (!m_pRecord) return;
  if (m_nShown >= 0) SaveLayer();
  m_pRecord->AddLayer();
  // AddLayer appends, so the new layer has the last index.
  m_nSelected = m_pRecord->GetLayerCount() - 1;
  FillList();
  LoadLayer(m_nSelected);
  UpdateControls();
}

void CBumpMapDlg::OnDeleteLayer() {
  if (!m_pRecord || m_pRecord->GetLayerCount() < 2 || m_nSelected < 0) return;
  // The shown settings are not saved first, since they belong to the layer being deleted.
  m_pRecord->RemoveLayerAt(m_nSelected);
  // Deleting index 2 of three layers leaves a count of 2, and the selection falls back to 1.
  // Deleting index 0 keeps 0, which now names the layer that followed.
  if (m_nSelected >= m_pRecord->GetLayerCount()) m_nSelected = m_pRecord->GetLayerCount() - 1;
  // Until LoadLayer runs, the controls still hold the deleted layer's values; -1 keeps SaveLayer
  // from writing them over a neighbour.
  m_nShown = -1;
  FillList();
  LoadLayer(m_nSelected);
  UpdateControls();
}

void CBumpMapDlg::OnMoveUp() {
  if (!m_pRecord || m_nSelected < 1) return;
  // Saved before the swap, while m_nShown still matches the layer's position.
  SaveLayer();
  // The two nodes stay where they are and exchange their pointers, so no layer is copied or
  // deleted and ownership is unchanged.
  POSITION a = m_pRecord->m_Layers.FindIndex(m_nSelected - 1), b = m_pRecord->m_Layers.FindIndex(m_nSelected);
  CObject* upper = m_pRecord->m_Layers.GetAt(a);
  m_pRecord->m_Layers.SetAt(a, m_pRecord->m_Layers.GetAt(b));
  m_pRecord->m_Layers.SetAt(b, upper);
  // The shown index moves along with the layer, so the controls already hold the right values and
  // no reload is needed.
  m_nSelected = m_nShown = m_nSelected - 1;
  FillList();
  UpdateControls();
}

void CBumpMapDlg::OnMoveDown() {
  // The last layer has nothing below it to swap with; with three layers, index 2 is refused.
  if (!m_pRecord || m_nSelected < 0 || m_nSelected >= m_pRecord->GetLayerCount() - 1) return;
  SaveLayer();
  POSITION a = m_pRecord->m_Layers.FindIndex(m_nSelected), b = m_pRecord->m_Layers.FindIndex(m_nSelected + 1);
  CObject* upper = m_pRecord->m_Layers.GetAt(a);
  m_pRecord->m_Layers.SetAt(a, m_pRecord->m_Layers.GetAt(b));
  m_pRecord->m_Layers.SetAt(b, upper);
  m_nSelected = m_nShown = m_nSelected + 1;
  FillList();
  UpdateControls();
}

void CBumpMapDlg::OnBrowseOutput() {
  UpdateData(TRUE);
  CFileDialog dialog(FALSE, "jpg", m_strOutput, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kOutputFilter, this);
  if (dialog.DoModal() != IDOK) return;
  // The full path is kept here; it is made relative later, when it goes into the record.
  m_strOutput = dialog.GetPathName();
  SetDlgItemText(kOutputEdit, m_strOutput);
}

// The path is both the starting point and the result, and it is left unchanged when the user
// cancels.
bool CBumpMapDlg::BrowseImage(CString& path, bool mediaLibrary) {
  CString start;
  if (m_pDocument) m_pDocument->GetTextureBrowsePath(start, mediaLibrary, path, false);
  CImageFileDlg dialog(TRUE, "jpg", start, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kImageFilter, this, FALSE);
  if (dialog.DoModal() != IDOK) return false;
  CString chosen = dialog.GetPathName();
  // A path that MediaPathToUrn accepts is not made relative. Others are made relative to the
  // document if there is one.
  if (!MediaPathToUrn(chosen, 0) && m_pDocument) m_pDocument->MakeRelativePath(chosen);
  path = chosen;
  return true;
}

void CBumpMapDlg::OnBrowseTexture() {
  // Takes in what has been typed so far, so that the browser starts from the current texture name.
  SaveLayer();
  if (!BrowseImage(m_layer.m_strBaseTexture, false)) return;
  // The edit box must receive the new path before the next SaveLayer, which reads the box back
  // into m_layer and would otherwise restore the old name.
  SetDlgItemText(kTextureEdit, m_layer.m_strBaseTexture);
  SaveLayer();
  FillList();
  ShowLayerImage();
}

void CBumpMapDlg::OnBrowseMediaTexture() {
  SaveLayer();
  if (!BrowseImage(m_layer.m_strBaseTexture, true)) return;
  SetDlgItemText(kTextureEdit, m_layer.m_strBaseTexture);
  SaveLayer();
  FillList();
  ShowLayerImage();
}

// Works like the texture browsers but refreshes neither the list nor the layer preview, as both
// show the base texture.
void CBumpMapDlg::OnBrowseMask() {
  SaveLayer();
  if (!BrowseImage(m_layer.m_strTextureMask, false)) return;
  SetDlgItemText(kMaskEdit, m_layer.m_strTextureMask);
  SaveLayer();
}

// Needs a non-null m_pRecord, which its caller checks. The name is made relative on a copy, so
// m_strOutput keeps the name as entered.
void CBumpMapDlg::StoreOutput() {
  CString output = m_strOutput;
  if (m_pDocument && !output.IsEmpty()) m_pDocument->MakeRelativePath(output);
  m_pRecord->m_strOutputFile = output;
  m_pRecord->m_nWidth = m_nWidth;
  m_pRecord->m_nHeight = m_nHeight;
}

void CBumpMapDlg::OnUpdatePreview() {
  if (!m_pRecord) return;
  // BuildBumpMap works from the record alone, so the layer and the output settings must be stored
  // before it is called.
  SaveLayer();
  StoreOutput();
  m_pPreviewImage.reset(BuildBumpMap(m_pRecord));
  // An empty output name is one case that gives no image; the preview window is then not updated.
  if (!m_pPreviewImage) return;
  if (!m_pPreview) {
    m_pPreview = new CImagePreviewWnd(this);
    m_pPreview->m_onGone = [this] { OnPreviewGone(); };
  }
  // The generated image is stored blue first.
  m_pPreview->ShowImage(m_pPreviewImage.get(), m_pRecord->m_strOutputFile, TRUE);
}

void CBumpMapDlg::OnOK() {
  if (!m_pRecord) return;
  SaveLayer();
  // SaveLayer does not report a failed exchange, so it is repeated here: an invalid entry keeps
  // the dialog open and nothing is written.
  if (!UpdateData(TRUE)) return;
  // The file is written where the edit box names it; the record keeps the
  // name relative to the document.
  CString target = m_strOutput;
  RGBImageRec* built = nullptr;
  CBumpMapData* record = m_pRecord;
  // The record temporarily carries the name as entered, because WriteBumpMapOutput takes its
  // target from there.
  record->m_strOutputFile = target;
  record->m_nWidth = m_nWidth;
  record->m_nHeight = m_nHeight;
  // An image from the last preview is written as it is; without one the map is built and returned
  // in built, which this method must delete. It stays null otherwise, and deleting null does
  // nothing.
  WriteBumpMapOutput(record, m_pPreviewImage.get(), &built);
  delete built;
  // Uses the record's name instead of target, since the call above may have changed its extension,
  // or cleared it after a failed build.
  if (m_pDocument && !record->m_strOutputFile.IsEmpty()) m_pDocument->MakeRelativePath(record->m_strOutputFile);
  EndDialog(IDOK);
}
