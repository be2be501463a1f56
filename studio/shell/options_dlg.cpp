/*
 * Moves settings between dialog controls, dialog members and the objects that use them.
 * DoDataExchange links controls to members; FromValues and ToValues, or FromGrid and ToGrid, link
 * members to a view's display options or a grid. Display options can be applied while the dialog
 * is open, whereas the grid's EditWithDialog runs its whole cycle and writes back only after OK.
 * Colour swatches are painted from the members, so a handler updates those before it invalidates a
 * swatch.
 */
#include "studio/shell/options_dlg.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/commdlg.h"
#include "platform/ui/ddx.h"
#include "studio/scene/grid_data.h"
#include "studio/document/vrml_doc.h"
#include "studio/shell/dialog_drawing.h"
#include "studio/view/vrml_view.h"

// ---- OpenGL options ----

BOOL COpenGLOptionsDlg::OnInitDialog() {
  // The availability flags are read only here, so they must be set before the dialog opens. A
  // missing feature disables its check box but leaves the stored choice as it is.
  CDialog::OnInitDialog();
  if (CWnd* w = GetDlgItem(1385)) w->EnableWindow(m_bTextureObjectsAvailable != 0);
  if (CWnd* w = GetDlgItem(1386)) w->EnableWindow(m_bVertexArraysAvailable != 0);
  if (CWnd* w = GetDlgItem(1387)) w->EnableWindow(m_bCompiledArraysAvailable != 0);
  return TRUE;
}

void COpenGLOptionsDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Check(pDX, 1384, m_bDisplayLists);
  DDX_Check(pDX, 1385, m_bTextureObjects);
  DDX_Check(pDX, 1386, m_bVertexArrays);
  DDX_Check(pDX, 1387, m_bCompiledVertexArrays);
  DDX_Check(pDX, 1388, m_bPerspectiveTextures);
  DDX_Check(pDX, 1389, m_bSmoothTextures);
  DDX_Text(pDX, 1153, m_strExtensions);
}

// ---- display options ----

BEGIN_MESSAGE_MAP(CDisplayOptionsDlg, CDialog)
  ON_BN_CLICKED(1489, OnViewTypeOrColourSource)
  ON_BN_CLICKED(1490, OnViewTypeOrColourSource)
  ON_BN_CLICKED(1058, OnViewTypeOrColourSource)
  ON_EN_KILLFOCUS(1468, OnColourEditLeft)
  ON_EN_KILLFOCUS(1154, OnColourEditLeft)
  ON_EN_KILLFOCUS(1155, OnColourEditLeft)
  ON_BN_CLICKED(1469, OnColourSwatch)
  ON_BN_CLICKED(1146, OnApply)
END_MESSAGE_MAP()

BOOL CDisplayOptionsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  UpdateEnabledStates();
  return TRUE;
}

void CDisplayOptionsDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Check(pDX, 1055, m_bApplyToAll);
  DDX_Text(pDX, 1064, m_dIconScale);
  DDX_Check(pDX, 1060, m_bHeadLight);
  DDX_Check(pDX, 1061, m_bUtilityIcons);
  DDX_Check(pDX, 1062, m_bReferences);
  DDX_Check(pDX, 1063, m_bTextures);
  DDX_Check(pDX, 1054, m_bViewpointLightIcons);
  DDX_Text(pDX, 1065, m_dFieldOfView);
  // The radio value is the zero-based position in the group, or -1 with no button checked. Button
  // 1489 gives 0, which ToValues turns into an orthographic view, and 1490 gives 1.
  DDX_Radio(pDX, 1489, m_nViewType);
  DDX_Check(pDX, 1057, m_bGroundAxis);
  DDX_Check(pDX, 1058, m_bBackgroundNodeColour);
  DDX_Text(pDX, 1154, m_dGreen);
  DDX_Text(pDX, 1155, m_dBlue);
  DDX_Text(pDX, 1468, m_dRed);
  DDX_Radio(pDX, 1588, m_nWireDisplay);
  DDX_Radio(pDX, 1590, m_nGroupIconDisplay);
  DDX_Check(pDX, 1066, m_bProtoInstances);
  DDX_Radio(pDX, 1593, m_nProtoBodyDisplay);
  DDX_Check(pDX, 1067, m_bExternProtos);
}

void CDisplayOptionsDlg::UpdateEnabledStates() {
  // The field of view can be edited only with view type 1 (perspective). Both 0 and -1 disable it.
  if (CWnd* w = GetDlgItem(1065)) w->EnableWindow(m_nViewType >= 1);
  // The three colour fields and the swatch are usable only while the background node does not
  // supply the colour.
  const BOOL colours = m_bBackgroundNodeColour == 0;
  for (int id : {1468, 1154, 1155, 1469})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(colours);
}

void CDisplayOptionsDlg::OnViewTypeOrColourSource() {
  // The members must be refreshed first, because UpdateEnabledStates looks at them and not at the
  // buttons.
  UpdateData(TRUE);
  UpdateEnabledStates();
}

void CDisplayOptionsDlg::OnColourEditLeft() {
  UpdateData(TRUE);
  if (CWnd* swatch = GetDlgItem(1469)) swatch->Invalidate();
}

void CDisplayOptionsDlg::OnColourSwatch() {
  // Typed components are read first, so the chooser opens on the colour now in the edit fields.
  // Cancelling the chooser keeps those typed values.
  UpdateData(TRUE);
  const double rgb[3] = {m_dRed, m_dGreen, m_dBlue};
  CColorDialog chooser(PackColour(rgb), CC_FULLOPEN, this);
  if (chooser.DoModal() != IDOK) return;
  double chosen[3];
  UnpackColour(chooser.GetColor(), chosen);
  m_dRed = chosen[0];
  m_dGreen = chosen[1];
  m_dBlue = chosen[2];
  // Writes the chosen components back to the edit fields. Without this the next UpdateData(TRUE)
  // would read the old numbers over them.
  UpdateData(FALSE);
  if (CWnd* swatch = GetDlgItem(1469)) swatch->Invalidate();
}

void CDisplayOptionsDlg::OnApply() {
  UpdateData(TRUE);
  if (!m_pView) return;
  CDisplayOptionValues values;
  // The view's current options are loaded first because ToValues skips radio groups without a
  // selection; those options then keep the view's setting.
  m_pView->GetDisplayOptions(&values);
  ToValues(values);
  m_pView->ApplyDisplayOptions(values);
}

void CDisplayOptionsDlg::OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* lpDrawItemStruct) {
  if (nIDCtl != 1469) return CDialog::OnDrawItem(nIDCtl, lpDrawItemStruct);
  const double rgb[3] = {m_dRed, m_dGreen, m_dBlue};
  DrawColorSwatch(lpDrawItemStruct, PackColour(rgb));
}

void CDisplayOptionsDlg::FromValues(const CDisplayOptionValues& v) {
  m_bApplyToAll = v.m_bApplyToAll;
  m_dIconScale = v.m_dIconScale;
  m_bHeadLight = v.m_bHeadlight;
  m_bUtilityIcons = v.m_bShowUtilityIcons;
  m_bReferences = v.m_bShowReferences;
  m_bTextures = v.m_bShowTextures;
  m_bViewpointLightIcons = v.m_bShowViewpointLightIcons;
  m_dFieldOfView = v.m_dFieldOfViewDegrees;
  // Two options are stored the opposite way round from their controls: orthographic true becomes
  // button 0, and an own background of 1 clears the background-node check box. ToValues reverses
  // both.
  m_nViewType = v.m_bOrthographic ? 0 : 1;
  m_bGroundAxis = v.m_bShowGroundAxis;
  m_bBackgroundNodeColour = v.m_bOwnBackground ? 0 : 1;
  m_dRed = v.m_backgroundColour[0];
  m_dGreen = v.m_backgroundColour[1];
  m_dBlue = v.m_backgroundColour[2];
  m_nWireDisplay = v.m_bWireframe ? 1 : 0;
  m_nGroupIconDisplay = v.m_nIconRadio;
  m_bProtoInstances = v.m_bShowProtoInstances;
  m_nProtoBodyDisplay = v.m_nProtoBodyMode;
  m_bExternProtos = v.m_bShowExternProtos;
}

void CDisplayOptionsDlg::ToValues(CDisplayOptionValues& v) const {
  v.m_bApplyToAll = m_bApplyToAll;
  v.m_dIconScale = m_dIconScale;
  v.m_bHeadlight = m_bHeadLight;
  v.m_bShowUtilityIcons = m_bUtilityIcons;
  v.m_bShowReferences = m_bReferences;
  v.m_bShowTextures = m_bTextures;
  v.m_bShowViewpointLightIcons = m_bViewpointLightIcons;
  v.m_dFieldOfViewDegrees = m_dFieldOfView;
  // A radio value of -1 means no choice and leaves the target alone. For example, m_nWireDisplay
  // at -1 keeps m_bWireframe as it was, where a plain comparison with 1 would switch it off.
  if (m_nViewType >= 0) v.m_bOrthographic = m_nViewType == 0;
  v.m_bShowGroundAxis = m_bGroundAxis;
  v.m_bOwnBackground = m_bBackgroundNodeColour ? 0 : 1;
  v.m_backgroundColour[0] = m_dRed;
  v.m_backgroundColour[1] = m_dGreen;
  v.m_backgroundColour[2] = m_dBlue;
  if (m_nWireDisplay >= 0) v.m_bWireframe = m_nWireDisplay == 1;
  if (m_nGroupIconDisplay >= 0) v.m_nIconRadio = m_nGroupIconDisplay;
  v.m_bShowProtoInstances = m_bProtoInstances;
  if (m_nProtoBodyDisplay >= 0) v.m_nProtoBodyMode = m_nProtoBodyDisplay;
  v.m_bShowExternProtos = m_bExternProtos;
}

// ---- grid settings ----

BEGIN_MESSAGE_MAP(CGridSettingsDlg, CDialog)
  ON_BN_CLICKED(1498, OnBackPlaneOfView)
  ON_BN_CLICKED(1592, OnOriginColour)
  ON_BN_CLICKED(1591, OnMinorColour)
  ON_BN_CLICKED(1590, OnMajorColour)
END_MESSAGE_MAP()

BOOL CGridSettingsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  UpdateEnabledStates();
  return TRUE;
}

void CGridSettingsDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Check(pDX, 1239, m_bShowGrid);
  DDX_Check(pDX, 1240, m_bSnapToGrid);
  DDX_Text(pDX, 1238, m_nDivisions);
  // The range check has to follow the exchange of its own field, since a failure is reported on
  // the control exchanged last. Entering 12 and pressing OK therefore keeps the dialog open.
  DDV_MinMaxUInt(pDX, m_nDivisions, 1, 10);
  DDX_Text(pDX, 1237, m_dSpacing);
  DDX_Check(pDX, 1494, m_bShowNumbers);
  DDX_Check(pDX, 1496, m_bBackPlaneXY);
  DDX_Check(pDX, 1493, m_bGroundPlaneXZ);
  DDX_Check(pDX, 1495, m_bSidePlaneYZ);
  DDX_Radio(pDX, 1491, m_nGridStyle);
  DDX_Check(pDX, 1498, m_bViewBackPlane);
  DDX_Check(pDX, 1241, m_bApplyToAllViews);
}

void CGridSettingsDlg::UpdateEnabledStates() {
  // For a cross section the plane choices are locked. Returning early also skips the clearing
  // below, so ToGrid writes back the same plane bits that FromGrid read.
  if (m_bCrossSection) {
    for (int id : {1241, 1498, 1491, 1495, 1493, 1496})
      if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
    return;
  }
  // The view's back plane excludes the three fixed planes. Members and check boxes are cleared
  // together because no data exchange runs here, and switching the option off again does not bring
  // the old planes back. A grid that arrives with both kinds set is reduced the same way when the
  // dialog opens.
  if (m_bViewBackPlane && (m_bBackPlaneXY || m_bGroundPlaneXZ || m_bSidePlaneYZ)) {
    m_bBackPlaneXY = m_bGroundPlaneXZ = m_bSidePlaneYZ = 0;
    CheckDlgButton(1496, 0);
    CheckDlgButton(1493, 0);
    CheckDlgButton(1495, 0);
  }
  for (int id : {1496, 1493, 1495})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(m_bViewBackPlane == 0);
  if (CWnd* w = GetDlgItem(1241)) w->EnableWindow(m_bAllViewsChoice != 0);
}

void CGridSettingsDlg::OnBackPlaneOfView() {
  // The controls are read without the range check, so that a half-typed
  // division count does not stop the click.
  m_bViewBackPlane = IsDlgButtonChecked(1498) ? 1 : 0;
  // All three plane members are refreshed as well, since UpdateEnabledStates decides from them
  // whether anything needs clearing.
  m_bBackPlaneXY = IsDlgButtonChecked(1496) ? 1 : 0;
  m_bGroundPlaneXZ = IsDlgButtonChecked(1493) ? 1 : 0;
  m_bSidePlaneYZ = IsDlgButtonChecked(1495) ? 1 : 0;
  UpdateEnabledStates();
}

// Edits the passed member array in place and repaints its button. Cancel changes nothing, and the
// grid itself gets the colour only through ToGrid.
void CGridSettingsDlg::ChooseColour(double colour[3], int nButton) {
  CColorDialog chooser(PackColour(colour), CC_FULLOPEN, this);
  if (chooser.DoModal() != IDOK) return;
  UnpackColour(chooser.GetColor(), colour);
  if (CWnd* button = GetDlgItem(nButton)) button->Invalidate();
}

void CGridSettingsDlg::OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* lpDrawItemStruct) {
  // Maps the button to the colour it shows; a null result marks a control that is not a swatch and
  // goes to the base class.
  const double* colour = nIDCtl == 1592 ? m_originColour
                         : nIDCtl == 1591 ? m_minorColour
                         : nIDCtl == 1590 ? m_majorColour
                                          : nullptr;
  if (!colour) return CDialog::OnDrawItem(nIDCtl, lpDrawItemStruct);
  DrawColorSwatch(lpDrawItemStruct, PackColour(colour));
}

void CGridSettingsDlg::FromGrid(const CGridData& grid) {
  m_bShowGrid = grid.m_bShowGrid;
  m_bSnapToGrid = grid.m_bSnapToGrid;
  // The member is unsigned, so a negative count becomes 0; a bare cast would turn -1 into
  // 4294967295.
  m_nDivisions = grid.m_nDivisions < 0 ? 0u : static_cast<UINT>(grid.m_nDivisions);
  m_dSpacing = grid.m_dSpacing;
  m_bShowNumbers = (grid.m_nOptions & kGridShowNumbers) ? 1 : 0;
  m_bBackPlaneXY = (grid.m_nOptions & kGridPlaneXY) ? 1 : 0;
  m_bGroundPlaneXZ = (grid.m_nOptions & kGridPlaneXZ) ? 1 : 0;
  m_bSidePlaneYZ = (grid.m_nOptions & kGridPlaneYZ) ? 1 : 0;
  m_nGridStyle = (grid.m_nOptions & kGridDrawLines) ? 1 : 0;
  m_bViewBackPlane = (grid.m_nOptions & kGridBackPlaneOfView) ? 1 : 0;
  for (int i = 0; i < 3; ++i) {
    m_minorColour[i] = grid.m_MinorColor[i];
    m_majorColour[i] = grid.m_MajorColor[i];
    m_originColour[i] = grid.m_OriginColor[i];
  }
}

void CGridSettingsDlg::ToGrid(CGridData& grid) const {
  grid.m_bShowGrid = m_bShowGrid;
  grid.m_bSnapToGrid = m_bSnapToGrid;
  grid.m_nDivisions = static_cast<std::int32_t>(m_nDivisions);
  grid.m_dSpacing = m_dSpacing;
  // Changes only the bits in the mask, so options this dialog does not show survive. With options
  // 5, mask 4 and set false, the result is 1.
  auto bit = [&grid](std::uint32_t mask, bool set) {
    grid.m_nOptions = set ? (grid.m_nOptions | mask) : (grid.m_nOptions & ~mask);
  };
  bit(kGridShowNumbers, m_bShowNumbers != 0);
  bit(kGridPlaneXY, m_bBackPlaneXY != 0);
  bit(kGridPlaneXZ, m_bGroundPlaneXZ != 0);
  bit(kGridPlaneYZ, m_bSidePlaneYZ != 0);
  if (m_nGridStyle >= 0) bit(kGridDrawLines, m_nGridStyle == 1);
  bit(kGridBackPlaneOfView, m_bViewBackPlane != 0);
  for (int i = 0; i < 3; ++i) {
    grid.m_MinorColor[i] = m_minorColour[i];
    grid.m_MajorColor[i] = m_majorColour[i];
    grid.m_OriginColor[i] = m_originColour[i];
  }
  // Comes last so that it works from the new division count and spacing.
  grid.UpdateMinorSpacing();
}

bool CGridData::EditWithDialog(CVrmlView* view, bool applyToAll) {
  // A null view is allowed: the dialog then has no parent, counts as no cross section, and no
  // other view is updated.
  const bool crossSection = view && view->m_nViewKind == kViewKindCrossSection;
  CGridSettingsDlg dialog(crossSection ? 1 : 0, view ? view->GetParentFrame() : nullptr);
  dialog.FromGrid(*this);
  // The all-views choice is offered, and then preset, only when asked.
  dialog.m_bAllViewsChoice = applyToAll ? 1 : 0;
  dialog.m_bApplyToAllViews = applyToAll ? 1 : 0;
  // The dialog edits its own copies, so Cancel leaves this grid unchanged.
  if (dialog.DoModal() != IDOK) return false;
  dialog.ToGrid(*this);
  // Normalises what was accepted: the count is held to 1 to 10, and a spacing of -2.5 becomes 2.5.
  // ToGrid already derived the minor spacing from the raw values, so it is derived again
  // afterwards.
  m_nDivisions = std::clamp<std::int32_t>(m_nDivisions, 1, 10);
  m_dSpacing = std::fabs(m_dSpacing);
  UpdateMinorSpacing();
  CVrmlDoc* doc = view ? view->GetDocument() : nullptr;
  // Only an ordinary 3-D view, with neither a cross section nor a texture coordinate editor
  // attached, may pass its grid on to others.
  const bool ordinary = view && view->m_nViewKind == kViewKind3D && !view->m_pCrossSection && !view->m_pTexCoordEditor;
  if (dialog.m_bApplyToAllViews && ordinary && doc) {
    for (CVrmlView* other : ViewsOfDocument(doc)) {
      if (other == view || other->m_nViewKind != kViewKind3D) continue;
      other->m_grid = *this;
      // A view without a window still receives the grid and merely skips the repaint.
      if (other->GetSafeHwnd()) other->Invalidate(FALSE);
    }
    // Reached only when the grid goes to all views. Otherwise nothing is invalidated here, and the
    // true result tells the caller that the grid was accepted.
    doc->m_bBoundsDirty = 1;
    if (view->GetSafeHwnd()) view->Invalidate(FALSE);
  }
  return true;
}

// ---- widget options and help system ----

void CWidgetOptionsDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Check(pDX, 1859, m_bShowWidget);
  DDX_Text(pDX, 1868, m_dWidgetSize);
  // Control 1860 starts the radio group, so m_nOrientation is the zero-based button position, or
  // -1 with none checked.
  DDX_Radio(pDX, 1860, m_nOrientation);
  DDX_Text(pDX, 1034, m_dTransparency);
}

void CHelpSystemDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Check(pDX, 1288, m_bForceAlternative);
}
