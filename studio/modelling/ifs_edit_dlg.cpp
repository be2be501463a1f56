/*
 * Implements a property page that edits the mesh of a geometry node, plus the small fall-off
 * preview it hosts and the call table through which the texture-coordinate window reaches the
 * page's mesh processor. The page's fields mirror its controls: SaveValues copies controls to
 * fields, PutValues copies fields to controls, so a field set in code must be put out before the
 * next save overwrites it. Most clicks end in OptionUpdate, which reads the controls, starts or
 * ends the session, clears switches that exclude each other, passes the result to the processor
 * and refreshes the reference shape and the enabling. SetNode comes first, because the processor
 * is found through the geometry and its absence means that no session runs.
 */
#include "studio/modelling/ifs_edit_dlg.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/mfc/carchive.h"
#include "platform/mfc/msgbox.h"
#include "platform/ui/ddx.h"
#include "studio/document/document_panels.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/mesh_editing_mode.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/modelling/tex_coord_mapping.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/scene/appearance.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"
#include "studio/view/tex_coord_editor.h"

namespace {

constexpr UINT kFalloffPreviewId = 4096;

const NodePageRegistration kIfsEditRegistration(kPageIFSEdit, []() -> CNodePage* { return new CIFSEditDlg; });

// Null unless the geometry is a direct child of a shape node; the kind tag is tested before the
// static_cast because the cast itself checks nothing.
CShape* IfsPageShape(CNode__* geometry) {
  CNode__* parent = geometry ? geometry->GetParent() : nullptr;
  return parent && parent->m_nNodeKind == kNodeShape ? static_cast<CShape*>(parent) : nullptr;
}

// The mesh editor's texture-coordinate editor window among the document's.
constexpr int kMeshTexEditorId = 1;

// True when the shape's effective appearance has a plain texture with an image loaded. The texture
// window is opened on this condition, and the texture controls are enabled by it.
bool IfsPageTextured(CShape* shape) {
  CAppearance* appearance = shape ? shape->GetEffectiveAppearance() : nullptr;
  CImageTexture* texture = appearance ? appearance->GetFirstPlainTexture() : nullptr;
  return texture && texture->m_pImage;
}

}  // namespace

// ---------------------------------------------------------------- fall-off preview

void CFalloffPreview::SetValue(int value) {
  // Values outside 0 to 100 are pulled to the nearer end. Invalidate passes FALSE because Paint
  // fills the whole client area, so erasing first would just flicker.
  m_value = std::clamp(value, 0, 100);
  if (GetSafeHwnd()) Invalidate(FALSE);
}

void CFalloffPreview::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  Paint(&dc, client.Width(), client.Height(), m_value);
}

// Draws a two-pixel bevel and then the fall-off curve as two mirrored halves that start at the top
// centre. Everything is derived from w and h, with a margin of 5 pixels around the curve.
void CFalloffPreview::Paint(CDC* dc, int w, int h, int value) {
  // The pens are made at first use and kept.
  static CPen white(PS_SOLID, 1, RGB(255, 255, 255));
  static CPen light(PS_SOLID, 1, RGB(0xA5, 0xA5, 0xA5));
  static CPen black(PS_SOLID, 1, RGB(0, 0, 0));
  static CPen dark(PS_SOLID, 1, RGB(0x58, 0x58, 0x58));
  static CPen curve(PS_SOLID, 1, RGB(0, 0, 0));
  dc->FillSolidRect(0, 0, w, h, RGB(0xBC, 0xBC, 0xBC));
  const int l = 0, t = 0, r = w - 1, b = h - 1;
  CPen* former = dc->SelectObject(&white);
  dc->MoveTo(l, b);
  dc->LineTo(l, t);
  dc->LineTo(r, t);
  dc->SelectObject(&light);
  dc->MoveTo(l + 1, b - 1);
  dc->LineTo(l + 1, t + 1);
  dc->LineTo(r - 1, t + 1);
  // The black and dark edges follow the white and light ones and start at the same bottom-left
  // pixels, so the darker colour wins there.
  dc->SelectObject(&black);
  dc->MoveTo(l, b);
  dc->LineTo(r, b);
  dc->LineTo(r, t);
  dc->SelectObject(&dark);
  dc->MoveTo(l + 1, b - 1);
  dc->LineTo(r - 1, b - 1);
  dc->LineTo(r - 1, t + 1);
  dc->SelectObject(&curve);
  const int m = w / 2;
  // Height of the curve j pixels from the centre. The distance runs from 0 at the centre to 1 at
  // the margin: with w = 44, m is 22 and j = 17 gives 1. With h = 40 a fall-off of 0.5 gives y =
  // 35 - 15 = 20. The loops call this for m of 7 or more, so the divisor is never zero.
  auto yAt = [&](int j) {
    const double d = static_cast<double>(j) / (m - 5);
    return h - 5 - static_cast<int>(InfluenceFalloff(d, value) * (h - 10));
  };
  dc->MoveTo(m, 5);
  for (int j = 1; j <= m - 6; ++j) dc->LineTo(m - j, yAt(j));
  // The loop stops one pixel short of the margin and this line closes the curve on the base line,
  // whatever the fall-off function returns near 1.
  dc->LineTo(5, h - 5);
  dc->MoveTo(m, 5);
  // Measured from the right edge with w - m, so for an odd width this half still ends exactly 5
  // pixels from the border.
  for (int j = 1; j <= m - 6; ++j) dc->LineTo(w - m + j, yAt(j));
  dc->LineTo(w - 5, h - 5);
  // The pens are static and outlive the device context, so the former pen goes back before the
  // context is released.
  dc->SelectObject(former);
}

// ---------------------------------------------------------------- the page

IMPLEMENT_DYNAMIC(CIFSEditDlg, CNodePage)

BEGIN_MESSAGE_MAP(CIFSEditDlg, CNodePage)
  ON_NOTIFY(NM_CLICK, 1570, OnRowClicked)
END_MESSAGE_MAP()

void CIFSEditDlg::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  // The slider is read before the base class sees the message, whichever scroll code arrived, so
  // the preview follows the thumb while it is being dragged.
  OnSliderMoved();
  CNodePage::OnHScroll(nSBCode, nPos, pScrollBar);
}

void CIFSEditDlg::OnRowClicked(NMHDR*, LRESULT* pResult) {
  if (pResult) *pResult = 0;
  // The row comes from the list's selection, not from the notification. A click that leaves
  // nothing selected yields -1 and the current row stays as it was.
  const int row = m_rowList.GetNextItem(-1, LVNI_SELECTED);
  if (row >= 0 && row < m_rows.GetSize()) m_currentRow = row;
}

CIFSEditDlg::CIFSEditDlg() : CNodePage(331) {
  // Three rows are the minimum that the page maintains: OnDeleteRow refuses to go below it and
  // SerializeRows fills up to it.
  for (int k = 0; k < 3; ++k) m_rows.Add(new CTexCoordMappingData);
}

CIFSEditDlg::~CIFSEditDlg() {
  // The session ends before the page goes away, because the processor keeps a pointer to this page
  // in m_pPage. If OnDestroy has already ended it, this call finds no processor and changes
  // nothing.
  StopEditing();
  FreeRows();
}

// The array holds plain pointers that the page owns; RemoveAll alone would leak the objects.
void CIFSEditDlg::FreeRows() {
  for (INT_PTR k = 0; k < m_rows.GetSize(); ++k) delete m_rows.GetAt(k);
  m_rows.RemoveAll();
}

const NodePageTip* CIFSEditDlg::Tips(int& count) const {
  static const NodePageTip tips[] = {
      {1351, 36800}, {1353, 36801}, {1361, 36802}, {1358, 36803}, {1090, 36804}, {1382, 36805}, {1362, 36806},
      {1363, 36807}, {1154, 36808}, {1208, 36809}, {1357, 36810}, {1364, 36811}, {1365, 36812}, {1360, 36813},
      {1506, 36814}, {1513, 36815}, {1515, 36816}, {1507, 36817}, {1508, 36818}, {1509, 36819}, {1510, 36820},
      {1511, 36821}};
  count = static_cast<int>(sizeof tips / sizeof tips[0]);
  return tips;
}

void CIFSEditDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  DDX_Check(pDX, 1351, m_bEditMesh);
  DDX_Check(pDX, 1353, m_bSphere);
  DDX_Radio(pDX, 1358, m_nModifySphere);
  DDX_Check(pDX, 1208, m_bSolid);
  DDX_Check(pDX, 1357, m_bWireframe);
  DDX_Check(pDX, 1361, m_bLockOn);
  DDX_Check(pDX, 1362, m_bTexCoordEditor);
  DDX_Text(pDX, 1363, m_u);
  DDX_Text(pDX, 1154, m_v);
  DDX_Slider(pDX, 1382, m_sphereShape);
  DDX_Check(pDX, 1360, m_bBaseMesh);
  DDX_Check(pDX, 1506, m_bGeneration);
  // The radio index 0 to 4 has to agree with the control order 1508 to 1512, since OnMappingType
  // derives the same index from the control id.
  DDX_Radio(pDX, 1508, m_mappingType);
  DDX_Check(pDX, 1364, m_bTexture);
  DDX_Check(pDX, 1365, m_bTransparent);
  DDX_Control(pDX, 1570, m_rowList);
  DDX_Control(pDX, 1382, m_slider);
}

void CIFSEditDlg::InitPage() {
  m_slider.SetRange(0, 100);
  // A fallback position in dialog units, converted by MapDialogRect. If the placeholder control
  // exists, its screen rectangle replaces it and needs just the shift to client coordinates.
  CRect area(78, 50, 121, 63);
  if (CWnd* place = GetDlgItem(1582)) {
    place->GetWindowRect(&area);
    ScreenToClient(&area);
  } else {
    MapDialogRect(&area);
  }
  m_preview.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, area.left, area.top, area.Width(), area.Height(), this,
                     kFalloffPreviewId);
  m_preview.SetValue(m_sphereShape);
  if (m_rowList.GetSafeHwnd()) {
    if (m_rowImages.Create(422, 16, 0, RGB(255, 255, 255))) m_rowList.SetImageList(&m_rowImages, LVSIL_SMALL);
    m_rowList.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    m_rowList.InsertColumn(0, "", LVCFMT_LEFT, 16);
    m_rowList.InsertColumn(1, "U", LVCFMT_LEFT, 36);
    m_rowList.InsertColumn(2, "V", LVCFMT_LEFT, 36);
    m_rowList.InsertColumn(3, "Vertex", LVCFMT_LEFT, 48);
    // The rows exist since the constructor or a load, so the list is filled from them here. An
    // item must be inserted before WriteRow can set its other columns. The images repeat after six
    // rows: row 7 shows image 1.
    for (INT_PTR k = 0; k < m_rows.GetSize(); ++k) {
      m_rowList.InsertItem(static_cast<int>(k), "", static_cast<int>(k % 6));
      WriteRow(static_cast<int>(k));
    }
  }
  UpdateEnabling();
}

BOOL CIFSEditDlg::OnSetActive() {
  UpdateEnabling();
  return CNodePage::OnSetActive();
}

void CIFSEditDlg::OnDestroy() {
  // Ends the session along with the window, so mesh editing does not continue without its
  // controls.
  StopEditing();
  CNodePage::OnDestroy();
}

// ---------------------------------------------------------------- accessors

CMeshProcessor* CIFSEditDlg::Processor() const { return m_pGeometry ? m_pGeometry->m_meshProcessor : nullptr; }

CNode__* CIFSEditDlg::GetEditedNode() { return m_pMarker ? m_pGeometry : nullptr; }

// Returns 0 without a session, 1 for plain editing, 2 for the sphere, 3 while the sphere itself is
// modified and 4 for coordinate generation. The sphere is tested first, so it wins if both
// switches are set.
int CIFSEditDlg::GetEditMode() {
  if (!m_bEditMesh || !m_pMarker) return 0;
  if (m_bSphere) return m_nModifySphere ? 3 : 2;
  return m_bGeneration ? 4 : 1;
}

// A bit set: 1 for wireframe, 2 for solid, 3 for both, and 0 outside a session whatever the
// switches say.
int CIFSEditDlg::GetDisplayFlags() {
  if (!m_bEditMesh || !m_pMarker) return 0;
  return (m_bWireframe ? 1 : 0) | (m_bSolid ? 2 : 0);
}

// During a session this is the marker group; otherwise it is the transform above the geometry, or
// null without one.
CGroup* CIFSEditDlg::GetSphereNode() {
  if (m_pMarker) return m_pMarker;
  return m_pGeometry ? m_pGeometry->FindTransform() : nullptr;
}

// Translates the radio index into the negative code handed to the texture window; 2 stands for no
// generation. The codes do not follow the radio order (index 1 gives -5, index 4 gives -3), so
// they cannot be computed from the index.
int CIFSEditDlg::GetTexGenMode() {
  if (!m_bGeneration) return 2;
  switch (m_mappingType) {
    case 0: return -2;
    case 1: return -5;
    case 2: return -4;
    case 3: return -1;
    case 4: return -3;
    default: return 2;
  }
}

// Loaded at first use and owned by the page, so callers must not delete it. A failed load clears
// the pointer, which returns null now and makes the next call try again.
CBitmap* CIFSEditDlg::GetRowMarkerBitmap() {
  if (!m_markerStrip) {
    m_markerStrip = std::make_unique<CBitmap>();
    if (!m_markerStrip->LoadBitmap(423)) m_markerStrip.reset();
  }
  return m_markerStrip.get();
}

// Fills 12 slots, of which slot 0 is constantly zero. SetStateRecord reads the same positions, so
// the two must change together; the edit switch itself is not part of the record.
void CIFSEditDlg::GetStateRecord(std::int32_t* r) {
  const std::int32_t values[12] = {0,           m_bSphere,         m_nModifySphere, m_bLockOn,
                                   m_sphereShape, m_bSolid,        m_bWireframe,    m_bTexCoordEditor,
                                   m_bGeneration, m_mappingType,   m_bTexture,      m_bTransparent};
  std::copy(values, values + 12, r);
}

// Returns 1 when a field really changed. The fields are read back after clamping, so a slider
// value of 120 in the record counts as no change if the slider already stands at 100. Slot 0 is
// left out of the comparison.
int CIFSEditDlg::SetStateRecord(const std::int32_t* r) {
  std::int32_t before[12];
  GetStateRecord(before);
  m_bSphere = r[1], m_nModifySphere = r[2], m_bLockOn = r[3], m_sphereShape = std::clamp<int>(r[4], 0, 100);
  m_bSolid = r[5], m_bWireframe = r[6], m_bTexCoordEditor = r[7], m_bGeneration = r[8];
  m_mappingType = std::clamp<int>(r[9], 0, 4), m_bTexture = r[10], m_bTransparent = r[11];
  std::int32_t after[12];
  GetStateRecord(after);
  return !std::equal(before + 1, before + 12, after + 1);
}

// Seven doubles: translation, rotation in degrees, scale and centre. SetGenerationTransform
// expects the same order.
void CIFSEditDlg::GetGenerationTransform(double* v) {
  const double values[7] = {m_translation[0], m_translation[1], m_rotation, m_scale[0], m_scale[1],
                            m_center[0],      m_center[1]};
  std::copy(values, values + 7, v);
}

int CIFSEditDlg::SetGenerationTransform(const double* v) {
  double before[7];
  GetGenerationTransform(before);
  m_translation[0] = v[0], m_translation[1] = v[1], m_rotation = v[2], m_scale[0] = v[3], m_scale[1] = v[4];
  m_center[0] = v[5], m_center[1] = v[6];
  return !std::equal(before, before + 7, v);
}

void CIFSEditDlg::GetGenerationMatrix(double* matrix) const {
  // The rotation is kept in degrees and turned into radians here. OnFlipRotate uses the same
  // factor, so the matrices of both agree.
  MakeTextureMatrix(m_scale, m_rotation * 0.017453292519944003, m_translation, m_center, matrix);
}

CString CIFSEditDlg::RowValueText(double value) {
  CString text;
  if (std::fabs(value) >= 10) {
    text.Format("%4.1f", value);
  } else if (std::fabs(value) >= 1) {
    text.Format("%4.2f", value);
  } else {
    text.Format("%4.3f", value);
    // The zero before the decimal point goes: .250, -.250.
    std::string s = text.GetString();
    if (const size_t zero = s.find("0."); zero != std::string::npos && (zero == 0 || s[zero - 1] == '-' || s[zero - 1] == ' '))
      s.erase(zero, 1);
    text = s.c_str();
  }
  return text;
}

// Does nothing without a list window or for a row out of range, so callers may change the rows
// before the page has been created.
void CIFSEditDlg::WriteRow(int row) {
  if (!m_rowList.GetSafeHwnd() || row < 0 || row >= m_rows.GetSize()) return;
  auto* data = static_cast<CTexCoordMappingData*>(m_rows.GetAt(row));
  CString vertex;
  vertex.Format("%d", static_cast<int>(data->m_pointIndex));
  m_rowList.SetItemText(row, 1, RowValueText(data->m_u));
  m_rowList.SetItemText(row, 2, RowValueText(data->m_v));
  m_rowList.SetItemText(row, 3, vertex);
}

void CIFSEditDlg::SerializePageData(CArchive& ar, bool apply) { SerializeRows(ar); (void)apply; }

// The stream holds the current row index followed by the array, in the same order for storing and
// loading.
void CIFSEditDlg::SerializeRows(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<int>(m_currentRow);
    m_rows.Serialize(ar);
    return;
  }
  int current = 0;
  ar >> current;
  // Loading goes into a local array, so an exception leaves the page's rows untouched. The objects
  // read so far are deleted before the exception is passed on.
  CObArray read;
  try {
    read.Serialize(ar);
  } catch (...) {
    for (INT_PTR k = 0; k < read.GetSize(); ++k) delete read.GetAt(k);
    throw;
  }
  FreeRows();
  // Objects of the wrong class and null entries are dropped. Ownership of the others moves to
  // m_rows, and the local array then goes out of scope without deleting them.
  for (INT_PTR k = 0; k < read.GetSize(); ++k)
    if (dynamic_cast<CTexCoordMappingData*>(read.GetAt(k))) m_rows.Add(read.GetAt(k));
    else delete read.GetAt(k);
  while (m_rows.GetSize() < 3) m_rows.Add(new CTexCoordMappingData);
  // At least three rows exist at this point, so the upper bound of the clamp is never below the
  // lower one.
  m_currentRow = std::clamp(current, 0, static_cast<int>(m_rows.GetSize()) - 1);
  if (m_rowList.GetSafeHwnd()) {
    while (m_rowList.GetItemCount() > m_rows.GetSize()) m_rowList.DeleteItem(m_rowList.GetItemCount() - 1);
    while (m_rowList.GetItemCount() < m_rows.GetSize())
      m_rowList.InsertItem(m_rowList.GetItemCount(), "", m_rowList.GetItemCount() % 6);
    for (int k = 0; k < m_rows.GetSize(); ++k) WriteRow(k);
  }
}

// ---------------------------------------------------------------- editing

void CIFSEditDlg::SetNode(CNode__* geometry, CVrmlDoc* document) {
  // Anything that is not a CGeo becomes null, and StartEditing then does no more than set the
  // switch. As the session is looked up through this pointer, it belongs to the node that was set
  // when it started.
  m_pGeometry = dynamic_cast<CGeo*>(geometry);
  m_pDoc = document;
}

void CIFSEditDlg::PutValues() {
  if (HasWindow()) {
    // Writing to the controls can send notifications back to the page. While this flag is set
    // OnCommand swallows them, so they are not taken for user input.
    m_bUpdating = true;
    UpdateData(FALSE);
    m_preview.SetValue(m_sphereShape);
    m_bUpdating = false;
  }
}

void CIFSEditDlg::SaveValues() {
  if (HasWindow()) UpdateData(TRUE);
}

void CIFSEditDlg::RecordState() {
  if (CMeshProcessor* processor = Processor()) processor->RecordStateUndo(nullptr, 0);
}

// Sets the switch first, then opens a session if the geometry has no processor yet; with a session
// already running it records a full undo step instead. m_pMarker stays null if the session could
// not start, which SyncEditing uses to detect the failure.
void CIFSEditDlg::StartEditing() {
  m_bEditMesh = 1;
  PutValues();
  if (!m_pGeometry || !m_pDoc) return;
  if (!Processor()) {
    m_pReferenceGeometry = nullptr;
    m_pReferenceSwitch = nullptr;
    if (StartMeshEditing(m_pGeometry, m_pDoc, 0, 0)) {
      CShape* shape = IfsPageShape(m_pGeometry);
      // The marker is searched in the group that holds the shape's transform, one level above the
      // transform itself.
      CGroup* carrier = shape ? shape->FindTransform() : nullptr;
      CNode__* holder = carrier ? carrier->GetParent() : nullptr;
      m_pMarker = FindMeshEditMarker(holder ? holder->AsGroup() : nullptr);
      if (CMeshProcessor* processor = Processor()) {
        // The back pointer lets the calls of the texture window find this page from the processor.
        processor->m_pPage = this;
        processor->PrepareFaces(processor->m_faces1);
      }
      UpdateReferenceShape(true);
    }
  } else {
    Processor()->RecordFullUndo();
  }
  PutValues();
  UpdateEnabling();
}

void CIFSEditDlg::StopEditing() {
  m_bEditMesh = 0;
  SyncEditing();
}

// Compares the switch with the presence of a processor and acts where they disagree: it starts or
// ends a session and then refreshes the page, the property sheet and the views. If they agree it
// returns at once, so it can be called after any option change.
void CIFSEditDlg::SyncEditing() {
  if (m_bEditMesh && !Processor()) {
    StartEditing();
    if (!m_pMarker) m_bEditMesh = 0;
  } else if (!m_bEditMesh && Processor()) {
    EndMeshEditing(m_pGeometry, m_pDoc);
    // These pointers were set for the session that has just ended and must not be used after it.
    m_pMarker = nullptr;
    m_pReferenceSwitch = nullptr;
    m_pReferenceGeometry = nullptr;
  } else {
    return;
  }
  if (HasWindow()) {
    PutValues();
    UpdateEnabling();
    if (m_pDoc) {
      m_pDoc->RefreshPropertySheet();
      m_pDoc->RedrawAllViews(0);
    }
  }
}

void CIFSEditDlg::OptionUpdate() {
  SaveValues();
  SyncEditing();
  bool cleared = false;
  // Fetched after SyncEditing, which may have just created or ended the session.
  CMeshProcessor* processor = Processor();
  if (processor) {
    // The lock depends on the sphere. If the sphere is switched off with the lock on, the lock
    // drops to 0 before the processor is told, and cleared makes the check box follow at the end.
    if ((!m_bEditMesh || !m_bSphere) && m_bLockOn) m_bLockOn = 0, cleared = true;
    if (!m_bEditMesh && m_bGeneration) m_bGeneration = 0, cleared = true;
    processor->SetSphereLock(m_bLockOn);
    processor->SetGenerationActive(m_bGeneration);
    RefreshReferenceTexture();
    // A locked sphere cannot be modified at the same time; the lock wins.
    if (m_bLockOn && m_nModifySphere) m_nModifySphere = 0, cleared = true;
  }
  // The texture-coordinate editor window: closed with the switch and
  // generation off; opened for plain editing with the switch on, or for
  // generation, which starts on the selected triangles or the whole mesh.
  CShape* shape = IfsPageShape(m_pGeometry);
  auto* faces = m_pGeometry && m_pGeometry->m_nNodeKind == kNodeFaces ? static_cast<CFaces*>(m_pGeometry) : nullptr;
  CDocumentPanels* panels = m_pDoc ? m_pDoc->m_pPanels : nullptr;
  if (processor && !m_bTexCoordEditor && !m_bGeneration) {
    if (processor->m_pTexView) {
      processor->CloseTexCoordWindow();
      if (panels) panels->ShowMeshEditBar(true);
    }
  } else if (processor && m_bTexCoordEditor) {
    if (!processor->m_pTexView && IfsPageTextured(shape) && m_pDoc && faces) {
      m_pDoc->OpenTexCoordEditor(faces, kMeshTexEditorId, 0, processor, 0);
      // No vertex has been chosen in the new window yet, so both coordinate fields start blank and
      // disabled.
      ShowTexCoord(nullptr);
    }
  } else if (processor && m_bGeneration && !processor->m_pTexView && IfsPageTextured(shape)) {
    // While an undo step is being carried out, neither the message nor the selection of the whole
    // mesh may happen, as both would interfere with the state being restored.
    if (processor->m_selection.IsEmpty() && !(m_pDoc && m_pDoc->m_bUndoBusy)) {
      CString note;
      if (!note.LoadString(61457))
        note = "Note: The Texture Coordinate Generation Tool typically operates on pre-selected Triangles.\nSince no "
               "Triangles were selected, the entire mesh has been selected for you.";
      AfxMessageBox(note, MB_OK);
      processor->SelectAll(1);
    }
    if (m_pDoc && faces) {
      m_pDoc->OpenTexCoordEditor(faces, kMeshTexEditorId, 0, processor, 1);
      // The edit bar is hidden when the window did open, and comes back in the branch above that
      // closes it.
      if (processor->m_pTexView && panels) panels->ShowMeshEditBar(false);
    }
  }
  if (processor) processor->SetShowBaseMesh(m_bBaseMesh != 0);
  if (!m_bEditMesh) {
    for (int* flag : {&m_bGeneration, &m_bLockOn, &m_bSphere, &m_nModifySphere, &m_bTexCoordEditor})
      if (*flag) *flag = 0, cleared = true;
  }
  // Comes after the corrections above, because the reference shape is chosen from the same
  // switches.
  UpdateReferenceShape(false);
  if (processor && m_bEditMesh && m_bSphere) processor->KeepLastSelected();
  if (cleared) PutValues();
  UpdateEnabling();
}

// Chooses the child of the reference switch: mapping type + 1 while generating (type 2 shows child
// 3), 0 for the sphere, and -1, which shows none, for plain editing and for pixel mapping. An
// unchanged choice ends the call early unless forced.
void CIFSEditDlg::UpdateReferenceShape(bool forced) {
  if (!m_pMarker || !m_pReferenceSwitch) return;
  int choice = m_bGeneration ? m_mappingType + 1 : 0;
  if (GetEditMode() == 1 || (m_bGeneration && m_mappingType == 4)) choice = -1;
  if (!forced && m_pReferenceSwitch->m_nWhichChoice == choice) return;
  m_pReferenceSwitch->SetWhichChoice(choice);
  CMeshProcessor* processor = Processor();
  // The shape is fitted to the selection when a new mapping shape appears, but not during undo,
  // where the restored placement has to stay.
  if (GetEditMode() == 4 && m_mappingType != 4 && processor && !(m_pDoc && m_pDoc->m_bUndoBusy))
    processor->FitSphereToSelection(choice);
  RefreshReferenceTexture();
  if (m_pDoc) m_pDoc->RedrawAllViews(0);
}

// Combines the edited shape's own texture transform with the generation matrix and gives the
// product to the reference shape, so that it shows the texture as generation would lay it. Needs
// both shapes, both transforms and the generation switch.
void CIFSEditDlg::RefreshReferenceTexture() {
  CShape* edited = IfsPageShape(m_pGeometry);
  CShape* reference = IfsPageShape(m_pReferenceGeometry);
  if (!edited || !reference) return;
  CTextureTransform* referenceTransform = reference->GetShapeTextureTransform();
  CTextureTransform* editedTransform = edited->GetShapeTextureTransform();
  if (m_bGeneration && referenceTransform && editedTransform) {
    double l[6], m[6];
    GetGenerationMatrix(l);
    MultiplyMatrices2D(editedTransform->m_Matrix, l, m);
    referenceTransform->SetMatrix(m);
  }
}

void CIFSEditDlg::RefreshControls() {
  if (HasWindow()) UpdateEnabling();
}

void CIFSEditDlg::UpdateEnabling() {
  if (!HasWindow() || !m_pGeometry) return;
  // The switch alone is not enough: it may be set before a session has started, so the marker is
  // required too.
  const bool editing = m_bEditMesh && m_pMarker;
  const bool sphere = m_bSphere && editing;
  CShape* shape = IfsPageShape(m_pGeometry);
  const bool textured = editing && IfsPageTextured(shape);
  const bool faceSet = textured && m_pGeometry->m_nNodeKind == kNodeFaces;
  const bool pixelMode = m_bGeneration && m_mappingType == 4;
  auto enable = [this](int id, bool on) {
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on ? TRUE : FALSE);
  };
  enable(1353, editing && !m_bGeneration);
  enable(1208, editing);
  enable(1357, editing);
  auto* faces = m_pGeometry->m_nNodeKind == kNodeFaces ? static_cast<CFaces*>(m_pGeometry) : nullptr;
  // The base mesh differs from the displayed one just for subdivided face sets, so the option is
  // offered for those.
  enable(1360, editing && faces && faces->m_subdivisionLevel != 0);
  enable(1364, textured && m_bSolid);
  enable(1365, editing && m_bSolid);
  enable(1362, faceSet && !m_bGeneration);
  for (int id : {1358, 1090, 1382}) enable(id, sphere && !m_bLockOn);
  enable(1361, sphere);
  enable(1363, m_bFieldsEnabled);
  enable(1154, m_bFieldsEnabled);
  // Generation excludes the sphere and the plain texture editor. The result is kept in a field
  // because ToggleTexGen, which bypasses the button, has to obey the same rule.
  m_bGenerationAllowed = editing && faceSet && !sphere && !m_bTexCoordEditor;
  enable(1506, m_bGenerationAllowed);
  const bool generating = m_bGeneration && editing;
  for (int id = 1507; id <= 1512; ++id) enable(id, generating);
  // The flip and turn buttons act on the generation matrix, while the row list with its add and
  // delete buttons serves pixel mapping; one of the two sets is enabled at a time.
  for (int id : {1513, 1514, 1515, 1516}) enable(id, generating && !pixelMode);
  for (int id : {1570, 1517, 1518}) enable(id, generating && pixelMode);
}

// ---------------------------------------------------------------- the user's actions

BOOL CIFSEditDlg::OnCommand(UINT nID, UINT nCode) {
  if (m_bUpdating) return TRUE;
  if (nCode == BN_CLICKED) {
    switch (nID) {
      case 1351: case 1353: case 1358: case 1090: case 1361: case 1362: case 1506:
      case 1208: case 1357: case 1360: case 1364: case 1365:
        OnOptionChanged(nID);
        return TRUE;
      case 1513: case 1514: case 1515: case 1516: OnFlipRotate(nID); return TRUE;
      case 1507: OnApplyGeneration(); return TRUE;
      case 1508: case 1509: case 1510: case 1511: case 1512: OnMappingType(static_cast<int>(nID) - 1508); return TRUE;
      case 1517: OnAddRow(); return TRUE;
      case 1518: OnDeleteRow(); return TRUE;
      default: break;
    }
  }
  // Typed coordinates take effect when the field loses the focus, not at each keystroke.
  if (nCode == EN_KILLFOCUS && (nID == 1363 || nID == 1154)) {
    OnTexCoordEdited();
    return TRUE;
  }
  return CNodePage::OnCommand(nID, nCode);
}

void CIFSEditDlg::OnOptionChanged(UINT id) {
  CMeshProcessor* processor = Processor();
  switch (id) {
    case 1353: case 1362: case 1506:
      if (processor) {
        // Recorded before OptionUpdate, because the fields keep their old values until it reads
        // the controls.
        RecordState();
        OptionUpdate();
      }
      return;
    case 1208: case 1357: case 1360: case 1364: case 1365:
      RecordState();
      OptionUpdate();
      if (m_pDoc) m_pDoc->RedrawAllViews(0);
      return;
    default: OptionUpdate(); return;
  }
}

// Changes the scale and angle, then solves for a translation that keeps the texture in place.
// Scales near zero are refused, as the matrix could not be inverted. Example for Flip X from the
// identity: the unit point (1, 0) maps to itself, the scale becomes (-1, 1) and the translation
// (-1, 0), so u = 0 now gives 1 and u = 1 gives 0.
void CIFSEditDlg::OnFlipRotate(UINT id) {
  if (!m_bGeneration || !Processor() || std::fabs(m_scale[0]) < 1e-7 || std::fabs(m_scale[1]) < 1e-7) return;
  RecordState();
  double p[2] = {1, 0}, angle = 0, c = 1, su = 1, sv = 1;
  switch (id) {
    case 1513: c = -1, su = -1; break;                    // Flip X
    case 1515: p[0] = 0, p[1] = 1, c = -1, sv = -1; break;  // Flip Y
    case 1516: angle = 90; break;                         // Rot cw
    case 1514: p[0] = 0, p[1] = 1, angle = -90; break;    // Rot ccw
    default: return;
  }
  double m[6], q[2];
  GetGenerationMatrix(m);
  TransformPoint2D(m, p, q);
  // Mirroring reverses the sense of rotation, so a flip negates the angle along with one scale; a
  // quarter turn keeps its sign and adds or subtracts 90.
  m_rotation = c * m_rotation + angle;
  // The old centre is already contained in q, computed above, so it can be dropped and its effect
  // moves into the translation.
  m_center[0] = m_center[1] = 0;
  m_scale[0] *= su;
  m_scale[1] *= sv;
  // The translation that puts the unit point back where it was.
  const double zero[2] = {0, 0};
  double n[6], inverse[6];
  MakeTextureMatrix(m_scale, m_rotation * 0.017453292519944003, zero, zero, n);
  // Entries 4 and 5 hold the translation; they are cleared so that just the linear part is
  // inverted.
  n[4] = n[5] = 0;
  InvertMatrix2D(n, inverse);
  inverse[4] = inverse[5] = 0;
  TransformPoint2D(inverse, q, m_translation);
  RefreshReferenceTexture();
  PutValues();
}

void CIFSEditDlg::OnApplyGeneration() {
  CMeshProcessor* processor = Processor();
  if (!processor) return;
  // The full undo record has to precede GenerateTexCoords, which changes the mesh data rather than
  // the page's settings.
  processor->RecordFullUndo();
  if (m_bGeneration) {
    double g[6];
    GetGenerationMatrix(g);
    processor->GenerateTexCoords(m_mappingType, g, &m_rows);
    if (m_pGeometry) m_pGeometry->SetModified(1);
  }
}

void CIFSEditDlg::OnMappingType(int type) {
  const int old = m_mappingType;
  SaveValues();
  if (type == old) return;
  // SaveValues has already taken the new type from the radio buttons. The old one is put back for
  // a moment so that the undo step records the state before the click.
  m_mappingType = old;
  RecordState();
  m_mappingType = type;
  UpdateReferenceShape(false);
  UpdateEnabling();
  PutValues();
}

// The new row is appended, selected in the list and made current, so the next picked point or
// pixel goes into it.
void CIFSEditDlg::OnAddRow() {
  RecordState();
  const int row = static_cast<int>(m_rows.GetSize());
  m_rows.Add(new CTexCoordMappingData);
  if (m_rowList.GetSafeHwnd()) {
    m_rowList.InsertItem(row, "", row % 6);
    WriteRow(row);
    m_rowList.EnsureVisible(row, FALSE);
    m_rowList.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  m_currentRow = row;
  UpdateEnabling();
}

void CIFSEditDlg::OnDeleteRow() {
  // With three rows left nothing is deleted, which keeps the minimum set by the constructor.
  if (m_rows.GetSize() < 4 || m_currentRow < 0 || m_currentRow >= m_rows.GetSize()) return;
  RecordState();
  CMeshProcessor* processor = Processor();
  if (processor) processor->UpdateViews(0x800000);
  delete m_rows.GetAt(m_currentRow);
  m_rows.RemoveAt(m_currentRow);
  if (m_rowList.GetSafeHwnd()) m_rowList.DeleteItem(m_currentRow);
  // The index stays put and so refers to the following row; if the last one went, it steps back:
  // deleting row 4 of 0 to 4 leaves row 3 current.
  if (m_currentRow >= m_rows.GetSize()) m_currentRow = static_cast<int>(m_rows.GetSize()) - 1;
  if (processor) processor->UpdateViews(0x800000);
  UpdateEnabling();
}

void CIFSEditDlg::SetMappingPixel(double u, double v) {
  // A pixel is accepted in pixel mapping alone, and needs a valid current row to receive it.
  if (!m_bGeneration || m_mappingType != 4 || m_currentRow < 0 || m_currentRow >= m_rows.GetSize()) return;
  RecordState();
  auto* row = static_cast<CTexCoordMappingData*>(m_rows.GetAt(m_currentRow));
  row->m_u = u;
  row->m_v = v;
  WriteRow(m_currentRow);
}

void CIFSEditDlg::SetGenerationRect(double scaleU, double scaleV, double translationU, double translationV) {
  if (!m_bGeneration) return;
  RecordState();
  // Picks up what the controls show before PutValues writes all of them back at the end.
  // Translation, rotation and scale have no controls, so saving does not disturb them.
  SaveValues();
  m_center[0] = m_center[1] = 0;
  m_rotation = 0;
  m_scale[0] = scaleU, m_scale[1] = scaleV;
  m_translation[0] = translationU, m_translation[1] = translationV;
  RefreshReferenceTexture();
  PutValues();
}

void CIFSEditDlg::OnSliderMoved() {
  SaveValues();
  m_preview.SetValue(m_sphereShape);
  PutValues();
}

void CIFSEditDlg::OnTexCoordEdited() {
  SaveValues();
  if (CMeshProcessor* processor = Processor(); processor && m_pMarker) processor->SetSelectedTexCoord(m_u, m_v);
}

// Three uses of a pick: tying a point to the current mapping row during generation, moving the
// hover highlight, or setting the selection. items may be null, and its three entries may be
// partly null.
void CIFSEditDlg::OnMeshPick(CBoolPoint* const* items, int flags, int hover, int keys) {
  CMeshProcessor* processor = Processor();
  if (!processor || !m_pMarker) return;
  CShape* shape = IfsPageShape(m_pGeometry);
  if (m_bGeneration) {
    // Only "Map Pixel to Vert" takes picks: the point is tied to the current row.
    if (hover || m_mappingType != 4 || !items || !items[0] || m_currentRow < 0 || m_currentRow >= m_rows.GetSize())
      return;
    RecordState();
    processor->UpdateViews(0x800000);
    // The row keeps the point's index, not its pointer; the views are updated before and after the
    // change, as in OnDeleteRow.
    static_cast<CTexCoordMappingData*>(m_rows.GetAt(m_currentRow))->m_pointIndex = items[0]->m_index;
    WriteRow(m_currentRow);
    processor->UpdateViews(0x800000);
    return;
  }
  if (hover) {
    // Mouse moves over the same element return early and cause no redraw. No items counts as the
    // same if nothing was highlighted before.
    const bool same = items ? processor->m_hover[0] == items[0] && processor->m_hover[1] == items[1] &&
                                  processor->m_hover[2] == items[2]
                            : !processor->m_hover[0];
    if (same) return;
    if (processor->m_hover[0]) {
      // The views are notified once while the old highlight is still set and again after the new
      // one is set, so both places are refreshed.
      if (m_pDoc) m_pDoc->UpdateViewsForNode(shape, 65554);
      processor->SetHover(nullptr);
    }
    if (items && items[0]) {
      processor->SetHover(items);
      if (m_pDoc) m_pDoc->UpdateViewsForNode(shape, 65554);
    }
    return;
  }
  // A pick on nothing passes an empty list, leaving it to the processor and the flags what becomes
  // of the old selection.
  std::vector<CBoolPoint*> points;
  for (int k = 0; k < 3 && items; ++k)
    if (items[k]) points.push_back(items[k]);
  processor->SetSelection(points, flags, nullptr);
  (void)keys;
}

void CIFSEditDlg::OnManipulatorDrag(int phase, const double* current, const double* start) {
  CMeshProcessor* processor = Processor();
  // Drags are ignored while the document is in a texture drag mode, so the same movement does not
  // shift vertices too.
  if (!processor || (m_pDoc && m_pDoc->GetTextureDragMode() != 0)) return;
  processor->OnVertexDrag(current, start, phase, nullptr);
}

// Null means there is no coordinate to show. The fields are then blanked by hand, since PutValues
// would display zeros, and UpdateEnabling disables them.
void CIFSEditDlg::ShowTexCoord(const double* uv) {
  m_u = uv ? uv[0] : 0;
  m_v = uv ? uv[1] : 0;
  m_bFieldsEnabled = uv != nullptr;
  if (!HasWindow()) return;
  if (uv) {
    PutValues();
  } else {
    SetDlgItemText(1363, "");
    SetDlgItemText(1154, "");
  }
  UpdateEnabling();
}

// Sets the switch without calling OptionUpdate, so no window is opened or closed from here.
void CIFSEditDlg::SetTexCoordEditorOn(int on) {
  if (!m_pMarker) return;
  m_bTexCoordEditor = on ? 1 : 0;
  if (!on) ShowTexCoord(nullptr);
  PutValues();
}

void CIFSEditDlg::ToggleSphereOfInfluence() {
  if (m_bGeneration) return;
  m_bSphere = !m_bSphere;
  // Must precede OptionUpdate, which starts by reading the controls and would otherwise restore
  // the old switch.
  PutValues();
  RecordState();
  OptionUpdate();
}

void CIFSEditDlg::ToggleTexCoordEditor() {
  if (m_bGeneration) return;
  m_bTexCoordEditor = !m_bTexCoordEditor;
  PutValues();
  OptionUpdate();
}

void CIFSEditDlg::ToggleTexGen() {
  if (!HasWindow() || !m_bGenerationAllowed) return;
  m_bGeneration = !m_bGeneration;
  PutValues();
  OptionUpdate();
}

// With both switches off OptionUpdate takes the branch that closes the texture window and shows
// the edit bar again.
void CIFSEditDlg::EndTexCoordEditing() {
  m_bGeneration = 0;
  m_bTexCoordEditor = 0;
  PutValues();
  OptionUpdate();
}

// Direction 0 copies the page's state out; any other value restores it. Either pointer may be null
// to leave that part alone.
void CIFSEditDlg::ExchangeState(std::int32_t* record, double* transform, int direction) {
  if (direction == 0) {
    if (record) GetStateRecord(record);
    if (transform) GetGenerationTransform(transform);
    return;
  }
  m_bEditMesh = 1;
  if (record) SetStateRecord(record);
  if (transform) SetGenerationTransform(transform);
  // Restoring goes through the controls, so the page is activated to get a window. If there is
  // still none, the fields keep the restored values and nothing is passed on.
  if (!HasWindow() && m_pSheet) m_pSheet->ActivatePage(this);
  if (!HasWindow()) return;
  PutValues();
  OptionUpdate();
}

namespace {

// The texture-coordinate editor window reaches the mesh editor through these
// calls: its extent, overlay, drags, picks and the pixel-to-vertex mapping.
const bool kTexCoordCallsInstalled = [] {
  // The table is filled once during static initialisation. Most entries accept a null processor
  // and then do nothing or return false or null.
  TexCoordMeshCalls& calls = GetTexCoordMeshCalls();
  calls.texCoordExtent = [](CMeshProcessor* p, double* extent) { return p && p->GetTexCoordExtent(extent); };
  calls.drawOverlay = [](CMeshProcessor* p, CDC* dc, int flags) {
    if (p && dc) p->DrawTexCoordOverlay(dc, flags);
  };
  calls.dragTexCoords = [](CMeshProcessor* p, const double* offset, bool begin, bool end) {
    if (p) p->OnTexCoordDrag(offset, begin ? 1 : 0, end ? 1 : 0);
  };
  calls.pickTexVertex = [](CMeshProcessor* p, const double* point, UINT keyFlags) {
    // Ctrl keeps the earlier selection.
    if (p) p->PickTexCoord(point, (keyFlags & MK_CONTROL) ? 8 : 0);
  };
  calls.mappingCode = [](CMeshProcessor* p) {
    auto* page = p ? dynamic_cast<CIFSEditDlg*>(p->m_pPage) : nullptr;
    // 2 is also what GetTexGenMode returns without generation, so a missing page looks to the
    // window like plain editing.
    return page ? page->GetTexGenMode() : 2;
  };
  calls.setMappingPixel = [](CMeshProcessor* p, double u, double v) {
    if (auto* page = p ? dynamic_cast<CIFSEditDlg*>(p->m_pPage) : nullptr) page->SetMappingPixel(u, v);
  };
  calls.editedShape = [](CMeshProcessor* p) -> CNode__* { return p ? p->m_pEditNode : nullptr; };
  calls.setTextureArea = [](CMeshProcessor* p, int x0, int y0, int x1, int y1, UINT) {
    if (p) p->SetGenerationRectangle(x0, y0, x1, y1);
  };
  return true;
}();

}  // namespace
