/*
 * Moves values between the property sheet and light, fog, navigation info, viewpoint and sound
 * nodes. The pages follow two patterns. Light, fog and sound copy the node into members in
 * LoadFrom and write it back in ApplyTo, both driven by the two functions at the end, and their
 * handlers call ApplySheet after a change. Navigation info and viewpoint keep a node pointer from
 * SetNode, and their DoDataExchange reads and writes the node directly, so UpdateData(TRUE) on
 * them is already an edit of the scene.
 */
#include "studio/properties/environment_pages.h"

#include <cmath>

#include "platform/ui/commdlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "platform/ui/winmsg.h"
#include "studio/document/vrml_doc.h"
#include "studio/export/dependent_files.h"
#include "studio/properties/nav_type_dlg.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/properties/page_values.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/shell/dialog_data_exchange.h"
#include "studio/shell/dialog_drawing.h"
#include "studio/view/vrml_view.h"

namespace {

// These objects are built during static initialisation, each tying a page kind to a function that
// makes a new page of that kind. A further page needs its own line here.
const NodePageRegistration kLightRegistration(kPageLight, []() -> CNodePage* { return new CLightDlg; });
const NodePageRegistration kFogRegistration(kPageFog, []() -> CNodePage* { return new CFogDlg; });
const NodePageRegistration kNavInfoRegistration(kPageNavInfo, []() -> CNodePage* { return new CNavInfoDlg; });
const NodePageRegistration kViewPointRegistration(kPageViewPoint, []() -> CNodePage* { return new CViewPointDlg; });
const NodePageRegistration kSoundRegistration(kPageSound, []() -> CNodePage* { return new CSoundDlg; });

constexpr double kEnvDegreesPerRadian = page_values::kDegreesPerRadian;
constexpr double kEnvRadiansPerDegree = page_values::kRadiansPerDegree;

void EnvEnable(CWnd* page, int id, bool on) {
  if (CWnd* control = page->GetDlgItem(id)) control->EnableWindow(on ? TRUE : FALSE);
}

void EnvRepaint(CWnd* page, int id) {
  if (CWnd* control = page->GetDlgItem(id)) control->Invalidate();
}

// A full-open colour dialog starting with the colour; true when a colour
// was chosen (cancelled, the colour stays exactly as it was).
bool EnvChooseColour(CWnd* owner, double* rgb) {
  // CC_RGBINIT makes the dialog start from rgbResult. A COLORREF has only 8 bits per channel, so
  // the doubles are overwritten only after OK; a cancelled dialog would otherwise coarsen a finer
  // colour.
  CColorDialog chooser(PackColour(rgb), CC_FULLOPEN | CC_RGBINIT, owner);
  chooser.m_cc.rgbResult = PackColour(rgb);
  if (chooser.DoModal() != IDOK) return false;
  UnpackColour(chooser.GetColor(), rgb);
  return true;
}

// The speeds and their names run in parallel, and the combo box index picks from both, so an entry
// added to one needs its partner at the same place in the other.
const double kSpeedPresets[6] = {0, 1, 2, 5, 25, 250};
const char* const kSpeedPresetNames[6] = {"Turn Only [0 m/s]",   "Slow Walk [1 m/s]",       "Normal Walk [2 m/s]",
                                          "Run  [5 m/s]",        "Car on Highway [25 m/s]", "Jet Aircraft [250 m/s]"};
const char* const kTransitionNames[4] = {"DEFAULT", "TELEPORT", "ANIMATE", "LINEAR"};

void EnvFillCombo(CWnd* page, int id, const char* const* names, int count) {
  auto* box = dynamic_cast<CComboBox*>(page->GetDlgItem(id));
  // The lists are offered on every exchange, in both directions. A box that already has the right
  // number of entries is left alone, because ResetContent would also drop the user's selection
  // before it could be read.
  if (!box || box->GetCount() == count) return;
  box->ResetContent();
  for (int i = 0; i < count; ++i) box->AddString(names[i]);
}

}  // namespace

// ------------------------------------------------------------- light page

IMPLEMENT_DYNAMIC(CLightDlg, CNodePage)

CLightDlg::CLightDlg() : CNodePage(167) {}

const NodePageTip* CLightDlg::Tips(int& count) const {
  // The table is static because the caller gets a pointer to it that outlives this call. The count
  // comes from the array's size, so adding a pair needs no other change.
  static const NodePageTip tips[] = {{1591, 36600}, {1592, 36601}, {1593, 36602}, {1051, 36603}, {1045, 36604},
                                     {1046, 36605}, {1047, 36606}, {1251, 36607}, {1043, 36608}, {1053, 36609},
                                     {1054, 36610}, {1048, 36611}, {1049, 36612}, {1050, 36613}, {1055, 36614},
                                     {1056, 36615}};
  count = static_cast<int>(sizeof tips / sizeof tips[0]);
  return tips;
}

void CLightDlg::InitPage() { UpdateEnabling(); }

void CLightDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  DDX_Check(pDX, 1051, m_bOn);
  DdxDouble(pDX, 1053, m_ambientIntensity);
  DdxDouble(pDX, 1048, m_attenuation[0]);
  DdxDouble(pDX, 1049, m_attenuation[1]);
  DdxDouble(pDX, 1050, m_attenuation[2]);
  DdxDouble(pDX, 1055, m_beamWidth);
  DdxDouble(pDX, 1045, m_color[0]);
  DdxDouble(pDX, 1046, m_color[1]);
  DdxDouble(pDX, 1047, m_color[2]);
  DdxDouble(pDX, 1056, m_cutOffAngle);
  DdxDouble(pDX, 1043, m_intensity);
  DdxDouble(pDX, 1054, m_radius);
  DDX_Check(pDX, 1472, m_bHeadlight);
  DDX_Radio(pDX, 1591, m_nLightType);
  // The swatch has no exchange of its own: it is drawn from m_color, so it must be repainted
  // whenever the members go out to the controls. The enabling depends on the light type in the
  // same way.
  if (!pDX->m_bSaveAndValidate) {
    UpdateEnabling();
    EnvRepaint(this, 1251);
  }
}

void CLightDlg::UpdateEnabling() {
  if (!HasWindow()) return;
  // Attenuation and radius are closed for a directional light, beam width and cut-off angle are
  // open for a spot light alone. With a point light the first group is open and the second closed.
  for (int id : {1048, 1049, 1050, 1054}) EnvEnable(this, id, m_nLightType != kLightDirectional);
  for (int id : {1055, 1056}) EnvEnable(this, id, m_nLightType == kLightSpot);
}

void CLightDlg::LoadFrom(CLight* light) {
  if (!light) return;
  m_bOn = light->m_bOn ? 1 : 0;
  m_nLightType = light->m_nLightType;
  m_ambientIntensity = light->m_dAmbientIntensity;
  // The node holds radians and the page shows degrees with a tiny offset, so a quarter of pi
  // appears as 45.000001. The same number is kept as m_loadedBeam, the baseline that ApplyTo
  // compares the edit with; the offset must therefore be the same wherever a baseline is computed.
  m_beamWidth = m_loadedBeam = light->m_dBeamWidth * kEnvDegreesPerRadian + 1e-6;
  m_cutOffAngle = m_loadedCutOff = light->m_dCutOffAngle * kEnvDegreesPerRadian + 1e-6;
  m_intensity = light->m_dIntensity;
  m_radius = light->m_dRadius;
  for (int i = 0; i < 3; ++i) {
    m_attenuation[i] = light->m_Attenuation[i];
    m_color[i] = light->m_Color[i];
  }
  m_bHeadlight = light->m_bIsHeadlight ? 1 : 0;
}

int CLightDlg::ApplyTo(CLight* light) {
  if (!light) return 0;
  double attenuation[3], color[3];
  for (int i = 0; i < 3; ++i) {
    // Kept receives the page's value and the node's own, so that an unedited control gives the
    // node its exact number back and not one that went through text.
    attenuation[i] = page_values::Kept(m_attenuation[i], light->m_Attenuation[i]);
    color[i] = page_values::Kept(m_color[i], light->m_Color[i]);
  }
  // With no radio button chosen the index is -1, and the light keeps its type.
  const int type = m_nLightType >= 0 ? m_nLightType : light->m_nLightType;
  const int changed =
      light->SetFields(m_bOn, type, page_values::Kept(m_ambientIntensity, light->m_dAmbientIntensity),
                       page_values::KeptAngle(m_beamWidth, m_loadedBeam, light->m_dBeamWidth),
                       page_values::KeptAngle(m_cutOffAngle, m_loadedCutOff, light->m_dCutOffAngle),
                       page_values::Kept(m_intensity, light->m_dIntensity), page_values::Kept(m_radius, light->m_dRadius), attenuation, color);
  const int headlight = light->SetOption(m_bHeadlight);
  // What the node holds now is what the page shows unedited.
  m_loadedBeam = light->m_dBeamWidth * kEnvDegreesPerRadian + 1e-6;
  // Both baselines are taken from the node after the setters have run, not from the edits, so the
  // next ApplyTo measures against what was really stored.
  m_loadedCutOff = light->m_dCutOffAngle * kEnvDegreesPerRadian + 1e-6;
  // Only changes reported by SetFields mark the views for redrawing; the headlight option just
  // adds to the returned count.
  if (changed && m_pSheet && m_pSheet->GetDocument()) m_pSheet->GetDocument()->MarkViewsForFullRedraw(false);
  return changed + headlight;
}

void CLightDlg::EditColor() {
  // Text typed but not yet read is collected first, because the UpdateData(FALSE) below rewrites
  // every control from the members. That second exchange also puts the chosen colour into the
  // edits before ApplySheet runs.
  UpdateData(TRUE);
  if (!EnvChooseColour(this, m_color)) return;
  UpdateData(FALSE);
  ApplySheet();
}

void CLightDlg::OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* item) {
  if (nIDCtl == 1251) DrawColorSwatch(item, PackColour(m_color));
  else CNodePage::OnDrawItem(nIDCtl, item);
}

BOOL CLightDlg::OnCommand(UINT nID, UINT nCode) {
  if (nCode == BN_CLICKED) {
    switch (nID) {
      case 1251:
        EditColor();
        return TRUE;
      case 1591: case 1592: case 1593:
        // The radio buttons must be read before UpdateEnabling, which works from m_nLightType. It
        // runs again after ApplySheet so that the controls match the type the page holds by then.
        UpdateData(TRUE);
        UpdateEnabling();
        ApplySheet();
        UpdateEnabling();
        return TRUE;
      default:
        break;
    }
  }
  return CNodePage::OnCommand(nID, nCode);
}

// ------------------------------------------------------------- fog page

IMPLEMENT_DYNAMIC(CFogDlg, CNodePage)

CFogDlg::CFogDlg() : CNodePage(316) {}

const NodePageTip* CFogDlg::Tips(int& count) const {
  static const NodePageTip tips[] = {{1045, 36620}, {1046, 36621}, {1047, 36622}, {1251, 36623},
                                     {1323, 36624}, {1322, 36625}, {1048, 36626}};
  count = static_cast<int>(sizeof tips / sizeof tips[0]);
  return tips;
}

void CFogDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  DdxDouble(pDX, 1045, m_color[0]);
  DdxDouble(pDX, 1046, m_color[1]);
  DdxDouble(pDX, 1047, m_color[2]);
  // Linear stands first, Exponential second, as the fog type counts them.
  DDX_Radio(pDX, 1323, m_nFogType);
  DdxDouble(pDX, 1048, m_visibilityRange);
  // The swatch is painted from m_color and wouldn't follow a newly loaded colour without this.
  if (!pDX->m_bSaveAndValidate) EnvRepaint(this, 1251);
}

void CFogDlg::LoadFrom(CFog* fog) {
  if (!fog) return;
  for (int i = 0; i < 3; ++i) m_color[i] = fog->m_Color[i];
  // Two radio buttons can show only two types, so a stored type of 2 appears as 0. ApplyTo allows
  // for this: it writes 0 only over a stored 1, and so 2 survives until the second button is
  // chosen.
  m_nFogType = fog->m_nFogType == 1 ? 1 : 0;
  m_visibilityRange = fog->m_dVisibilityRange;
}

int CFogDlg::ApplyTo(CFog* fog) {
  if (!fog) return 0;
  double color[3];
  for (int i = 0; i < 3; ++i) color[i] = page_values::Kept(m_color[i], fog->m_Color[i]);
  int changes = fog->SetColor(color);
  // A type other than the two keeps its value while the radios are untouched.
  if (m_nFogType == 1 || (m_nFogType == 0 && fog->m_nFogType == 1)) changes += fog->SetFogType(m_nFogType);
  changes += fog->SetVisibilityRange(page_values::Kept(m_visibilityRange, fog->m_dVisibilityRange));
  return changes;
}

void CFogDlg::EditColor() {
  // Reading the controls first keeps a visibility range that was typed but not yet collected; the
  // exchange after the dialog would overwrite it with the old member.
  UpdateData(TRUE);
  if (!EnvChooseColour(this, m_color)) return;
  UpdateData(FALSE);
  ApplySheet();
  EnvRepaint(this, 1251);
}

void CFogDlg::OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* item) {
  if (nIDCtl == 1251) DrawColorSwatch(item, PackColour(m_color));
  else CNodePage::OnDrawItem(nIDCtl, item);
}

BOOL CFogDlg::OnCommand(UINT nID, UINT nCode) {
  if (nCode == BN_CLICKED && nID == 1251) {
    EditColor();
    return TRUE;
  }
  return CNodePage::OnCommand(nID, nCode);
}

// ------------------------------------------------------------- navigation info page

IMPLEMENT_DYNAMIC(CNavInfoDlg, CNodePage)

CNavInfoDlg::CNavInfoDlg() : CNodePage(317) {}

const NodePageTip* CNavInfoDlg::Tips(int& count) const {
  static const NodePageTip tips[] = {{1327, 36630}, {1324, 36631}, {1325, 36632}, {1326, 36633}, {1328, 36634},
                                     {1329, 36635}, {1330, 36636}, {1633, 36637}, {1398, 36638}};
  count = static_cast<int>(sizeof tips / sizeof tips[0]);
  return tips;
}

void CNavInfoDlg::InitPage() {}

void CNavInfoDlg::SetNode(CNode__* node, CVrmlDoc* document) {
  // A node of another type leaves m_pNode null, and the methods below then skip their node work.
  m_pNode = dynamic_cast<CNavInfo*>(node);
  m_pDoc = document;
  if (!m_pNode) return;
  m_nSpeedPreset = -1;
  for (int i = 0; i < 6; ++i)
    if (std::fabs(m_pNode->m_dSpeed - kSpeedPresets[i]) <= 0.001) {
      m_nSpeedPreset = i;
      break;
    }
  const CString& transition = m_pNode->m_strTransitionType;
  // Any text other than the three known names, an empty one included, selects entry 0. That alone
  // doesn't change the node, since only TransitionChosen writes the type back.
  m_nTransition = transition == "TELEPORT" ? 1 : transition == "ANIMATE" ? 2 : transition == "LINEAR" ? 3 : 0;
  if (HasWindow()) UpdateData(FALSE);
}

void CNavInfoDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  // The lists are filled before their first exchange.
  EnvFillCombo(this, 1396, kSpeedPresetNames, 6);
  EnvFillCombo(this, 1398, kTransitionNames, 4);
  CNavInfo* node = m_pNode;
  // On the way out the members are refreshed from the node first, so UpdateData(FALSE) discards
  // edits that weren't read before. The handlers below therefore start with UpdateData(TRUE).
  if (!pDX->m_bSaveAndValidate && node) {
    for (int i = 0; i < 3; ++i) m_avatarSize[i] = node->m_AvatarSize[i];
    m_bHeadlight = node->m_bHeadlight ? 1 : 0;
    m_speed = node->m_dSpeed;
    m_visibilityLimit = node->m_dVisibilityLimit;
    m_strNavigationTypes = node->m_strNavigationType;
  }
  DDX_Check(pDX, 1327, m_bHeadlight);
  DdxDouble(pDX, 1324, m_avatarSize[0]);
  DdxDouble(pDX, 1325, m_avatarSize[1]);
  DdxDouble(pDX, 1326, m_avatarSize[2]);
  DdxDouble(pDX, 1328, m_speed);
  DdxDouble(pDX, 1329, m_visibilityLimit);
  DdxString(pDX, 1330, m_strNavigationTypes);
  DDX_CBIndex(pDX, 1398, m_nTransition);
  DDX_CBIndex(pDX, 1396, m_nSpeedPreset);
  // The rest runs only when the controls have been read and there is a node to write to.
  if (!pDX->m_bSaveAndValidate || !node) return;
  // The page writes its node: each value through its setter, the node's own
  // value where the page still shows it unedited.
  double size[3];
  for (int i = 0; i < 3; ++i) size[i] = page_values::Kept(m_avatarSize[i], node->m_AvatarSize[i]);
  node->SetAvatarSize(size);
  // The edit gives its lines back as they were typed; compare line breaks
  // aside.
  CString typed = m_strNavigationTypes;
  // Breaks are first reduced to a single "\n" on both sides, so "A\r\nB" and "A\nB" count as equal
  // and don't mark the node modified. Reducing them also matters for storing: expanding a text
  // that still had "\r\n" would give "\r\r\n".
  typed.Replace("\r\n", "\n");
  CString stored = node->m_strNavigationType;
  stored.Replace("\r\n", "\n");
  if (typed != stored) {
    typed.Replace("\n", "\r\n");
    node->m_strNavigationType = typed;
    // The text is assigned straight to the field with no setter in between, so the node has to be
    // marked by hand.
    node->SetModified(1);
  }
  node->SetVisibilityLimit(page_values::Kept(m_visibilityLimit, node->m_dVisibilityLimit));
  const double speed = page_values::Kept(m_speed, node->m_dSpeed);
  // The setter is called only for a real difference, so leaving another control doesn't set the
  // speed again.
  if (speed != node->m_dSpeed) node->SetSpeed(speed);
  node->SetHeadlight(m_bHeadlight);
}

void CNavInfoDlg::SpeedPresetChosen() {
  // The order counts: this exchange writes the edits to the node, the old speed among them, and
  // only then does the preset replace it. The exchange after that brings the new speed into its
  // edit. Choosing entry 3, for instance, stores 5.
  UpdateData(TRUE);
  if (m_pNode && m_nSpeedPreset >= 0 && m_nSpeedPreset < 6) m_pNode->SetSpeed(kSpeedPresets[m_nSpeedPreset]);
  UpdateData(FALSE);
  if (m_pDoc) m_pDoc->RedrawAllViews(0);
}

void CNavInfoDlg::TransitionChosen() {
  UpdateData(TRUE);
  if (!m_pNode) return;
  // Entry 0 and a missing selection both clear the stored type, which SetNode shows as entry 0
  // again; the word DEFAULT itself is never written by this page.
  const CString text = m_nTransition >= 1 && m_nTransition <= 3 ? CString(kTransitionNames[m_nTransition]) : CString();
  if (text != m_pNode->m_strTransitionType) {
    m_pNode->m_strTransitionType = text;
    m_pNode->SetModified(1);
  }
}

void CNavInfoDlg::Configure() {
  // The exchange stores the typed navigation types in the node, so the dialog opens with the
  // latest text and not with the one last saved.
  UpdateData(TRUE);
  if (!m_pNode) return;
  CNavTypeDlg dialog(this);
  dialog.m_strTypes = m_pNode->m_strNavigationType;
  if (dialog.DoModal() == IDOK && dialog.m_strTypes != m_pNode->m_strNavigationType) {
    m_pNode->m_strNavigationType = dialog.m_strTypes;
    m_pNode->SetModified(1);
  }
  UpdateData(FALSE);
}

BOOL CNavInfoDlg::OnCommand(UINT nID, UINT nCode) {
  if (nID == 1396 && nCode == CBN_SELCHANGE) {
    SpeedPresetChosen();
    return TRUE;
  }
  if (nID == 1398 && nCode == CBN_SELCHANGE) {
    TransitionChosen();
    return TRUE;
  }
  if (nID == 1633 && nCode == BN_CLICKED) {
    Configure();
    return TRUE;
  }
  // Ids 1324 to 1330 are the edits of this page, with check box 1327 among them, which reports by
  // click. Reading the controls already writes the node, so only a redraw is left to do and
  // ApplySheet isn't needed.
  if ((nCode == EN_KILLFOCUS && nID >= 1324 && nID <= 1330) || (nCode == BN_CLICKED && nID == 1327)) {
    UpdateData(TRUE);
    if (m_pDoc) m_pDoc->RedrawAllViews(0);
    return TRUE;
  }
  return CNodePage::OnCommand(nID, nCode);
}

// ------------------------------------------------------------- viewpoint page

IMPLEMENT_DYNAMIC(CViewPointDlg, CNodePage)

CViewPointDlg::CViewPointDlg() : CNodePage(164) {}

const NodePageTip* CViewPointDlg::Tips(int& count) const {
  static const NodePageTip tips[] = {{1035, 36640}, {1036, 36641}, {1038, 36642}, {1037, 36643}, {1584, 36644},
                                     {1127, 36645}, {1128, 36646}, {1129, 36647}};
  count = static_cast<int>(sizeof tips / sizeof tips[0]);
  return tips;
}

void CViewPointDlg::InitPage() {}

void CViewPointDlg::SetNode(CNode__* node, CVrmlDoc* document) {
  // Nothing is shown yet at this point; the node's values reach the controls at the next
  // UpdateData(FALSE).
  m_pNode = dynamic_cast<CViewPoint*>(node);
  m_pDoc = document;
}

int CViewPointDlg::SliderOf(double degrees) {
  // 1000 steps over 0.1 to 179.9 degrees.
  const double position = std::trunc((degrees - 0.1) * 5.561735261401557 + 0.5);
  if (position < 1) return 0;
  return position > 1000 ? 1000 : static_cast<int>(position);
}

void CViewPointDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  CViewPoint* node = m_pNode;
  if (!pDX->m_bSaveAndValidate && node) {
    m_strDescription = node->m_strDescription;
    m_bJump = node->m_bJump ? 1 : 0;
    m_fieldOfView = node->m_dFieldOfView * kEnvDegreesPerRadian;
    m_bBoundInitially = node->m_bBoundInitially ? 1 : 0;
  }
  DdxString(pDX, 1035, m_strDescription);
  DDX_Check(pDX, 1036, m_bJump);
  DdxDouble(pDX, 1037, m_fieldOfView);
  DDX_Check(pDX, 1038, m_bBoundInitially);
  if (!pDX->m_bSaveAndValidate) {
    // While the user drags, the slider is the source of the value, and m_bSliding keeps this
    // exchange from moving the thumb under the mouse.
    if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(1584)); slider && !m_bSliding) {
      int low = 0, high = 0;
      slider->GetRange(low, high);
      if (low != 0 || high != 1000) slider->SetRange(0, 1000);
      slider->SetPos(SliderOf(m_fieldOfView));
    }
    return;
  }
  if (!node) return;
  // The baseline is worked out from the node at the moment of saving, so no loaded copy is needed
  // as on the light page. KeptAngle gets the node's radians too, and an untouched angle thus
  // avoids the trip through degrees.
  const double loaded = node->m_dFieldOfView * kEnvDegreesPerRadian;
  const double radians = page_values::KeptAngle(m_fieldOfView, loaded, node->m_dFieldOfView);
  // The setter tidies a field of view out of range: only an edit calls it.
  int changed = 0;
  if (radians != node->m_dFieldOfView || m_strDescription != node->m_strDescription || m_bJump != node->m_bJump)
    changed = node->SetFields(m_strDescription, m_bJump, radians);
  // The initial binding isn't one of SetFields' arguments, so it is compared, stored and marked
  // separately and then counted with the other changes.
  if (node->m_bBoundInitially != m_bBoundInitially) {
    node->m_bBoundInitially = m_bBoundInitially;
    node->SetModified(1);
    ++changed;
  }
  if (changed && m_pDoc) m_pDoc->RedrawAllViews(0);
}

void CViewPointDlg::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  // Only the two thumb codes carry a position in nPos; for other scroll codes the value means
  // nothing and the node is left alone.
  if ((nSBCode == SB_THUMBTRACK || nSBCode == SB_THUMBPOSITION) && m_pNode) {
    // This is the inverse of SliderOf: step 0 gives 0.1 degrees, step 500 gives 89.9 + 0.1 = 90,
    // and step 1000 gives 179.9.
    const double degrees = static_cast<int>(nPos) * 0.001 * 179.8 + 0.1;
    // The description and the jump flag are the node's own, so that a drag alters the angle alone.
    const int changed = m_pNode->SetFields(m_pNode->m_strDescription, m_pNode->m_bJump, degrees * kEnvRadiansPerDegree);
    m_bSliding = true;
    UpdateData(FALSE);
    m_bSliding = false;
    if (changed && m_pDoc) m_pDoc->RedrawAllViews(0);
  }
  CNodePage::OnHScroll(nSBCode, nPos, pScrollBar);
}

BOOL CViewPointDlg::OnCommand(UINT nID, UINT nCode) {
  if (nCode == BN_CLICKED && (nID == 1127 || nID == 1128 || nID == 1129)) {
    CVrmlView* view = m_pDoc ? m_pDoc->GetActiveVrmlView() : nullptr;
    // Without a view or a node the click still counts as handled and does nothing.
    if (!view || !m_pNode) return TRUE;
    if (nID == 1127) {
      view->ApplyViewpointCamera(m_pNode);
      view->Invalidate();
    } else if (nID == 1128) {
      view->BindViewpoint(m_pNode);
    } else {
      view->SetViewpointFromView(m_pNode);
      // This button writes the node from the view, so the controls are out of date. Without a
      // reload the next UpdateData(TRUE) would find them different from the node and write the old
      // values back.
      if (m_pSheet) m_pSheet->LoadFromNode();
    }
    return TRUE;
  }
  return CNodePage::OnCommand(nID, nCode);
}

// ------------------------------------------------------------- sound page

IMPLEMENT_DYNAMIC(CSoundDlg, CNodePage)

CSoundDlg::CSoundDlg() : CNodePage(165) {}

const NodePageTip* CSoundDlg::Tips(int& count) const {
  static const NodePageTip tips[] = {{1124, 36651}, {1042, 36654}, {1043, 36657}, {1045, 36658},
                                     {1044, 36659}, {1032, 36650}, {1130, 36653}, {1258, 36652},
                                     {1099, 36655}, {1100, 36656}};
  count = static_cast<int>(sizeof tips / sizeof tips[0]);
  return tips;
}

void CSoundDlg::InitPage() { UpdateEnabling(); }

void CSoundDlg::SetNode(CNode__* node, CVrmlDoc* document) {
  m_pNode = dynamic_cast<CSound*>(node);
  m_pDoc = document;
}

void CSoundDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  // Control ids belong to one dialog and return elsewhere with another meaning: 1045 is the pitch
  // here but a colour component on the light and fog pages. Check the page before reusing a
  // number.
  DdxString(pDX, 1130, m_strAdditionalUrl);
  DDX_Check(pDX, 1042, m_bLoop);
  DdxDouble(pDX, 1043, m_intensity);
  DdxDouble(pDX, 1041, m_maxBack);
  DdxDouble(pDX, 1040, m_maxFront);
  DdxDouble(pDX, 1039, m_minBack);
  DdxDouble(pDX, 1038, m_minFront);
  DdxDouble(pDX, 1045, m_pitch);
  DdxDouble(pDX, 1044, m_priority);
  DdxString(pDX, 1032, m_strUrl);
  DDX_Check(pDX, 1258, m_bUseAdditionalUrl);
  DDX_Check(pDX, 1099, m_bAutostart);
  DDX_Check(pDX, 1100, m_bSpatialize);
  if (!pDX->m_bSaveAndValidate) UpdateEnabling();
}

void CSoundDlg::UpdateEnabling() {
  // The additional address can be edited only while its check box is set. InitPage, each load and
  // a click on 1258 all come through here.
  if (HasWindow()) EnvEnable(this, 1130, m_bUseAdditionalUrl != 0);
}

void CSoundDlg::LoadFrom(CSound* sound) {
  if (!sound) return;
  // Only members are filled here; an UpdateData(FALSE) must follow before the window shows them.
  m_strUrl = sound->m_strUrl;
  m_bLoop = sound->m_bLoop ? 1 : 0;
  m_bAutostart = sound->m_bStartWithSimulation ? 1 : 0;
  m_pitch = sound->m_dPitch;
  m_maxBack = sound->m_dMaxBack;
  m_maxFront = sound->m_dMaxFront;
  m_minBack = sound->m_dMinBack;
  m_minFront = sound->m_dMinFront;
  m_priority = sound->m_dPriority;
  m_intensity = sound->m_dIntensity;
  m_bUseAdditionalUrl = sound->m_bUseAdditionalUrl ? 1 : 0;
  m_strAdditionalUrl = sound->m_strUrlEdit;
  m_bSpatialize = sound->m_bSpatialize ? 1 : 0;
}

int CSoundDlg::ApplyTo(CSound* sound) {
  if (!sound) return 0;
  // Numbers pass through Kept, while texts and flags go as the page holds them. The results of the
  // three setters are added up to form the returned count.
  int changes = sound->SetFields(m_strUrl, m_bLoop, m_bAutostart, m_bSpatialize, page_values::Kept(m_pitch, sound->m_dPitch),
                                 page_values::Kept(m_maxBack, sound->m_dMaxBack), page_values::Kept(m_maxFront, sound->m_dMaxFront),
                                 page_values::Kept(m_minBack, sound->m_dMinBack), page_values::Kept(m_minFront, sound->m_dMinFront),
                                 page_values::Kept(m_priority, sound->m_dPriority), page_values::Kept(m_intensity, sound->m_dIntensity));
  changes += sound->SetUrlChoice(m_bUseAdditionalUrl);
  changes += sound->SetUrlEditText(m_strAdditionalUrl);
  return changes;
}

void CSoundDlg::Browse() {
  // Other edits are collected before the dialog, since the UpdateData(FALSE) at the end would
  // otherwise reset them.
  UpdateData(TRUE);
  // With no sound set the dialog starts on a file pattern, otherwise on the file that the stored
  // address resolves to.
  CString start = m_strUrl.IsEmpty() ? CString("*.wav") : CVrmlDoc::ResolveUrl(m_pDoc, m_strUrl);
  CFileDialog dialog(TRUE, "wav", start, OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR,
                     "Wave Sound Files (*.wav)|*.wav|MP3 Sound Files (*.mp3)|*.mp3||", static_cast<CWnd*>(m_pSheet ? static_cast<CWnd*>(m_pSheet) : this));
  if (dialog.DoModal() != IDOK) return;
  CString path = dialog.GetPathName();
  // Backslashes become slashes before the two helpers see the path. Each of them may rewrite it in
  // place, and only the final form is stored; without a document the relative step is left out.
  path.Replace('\\', '/');
  MediaPathToUrn(path, 1);
  if (m_pDoc) m_pDoc->MakeRelativePath(path);
  m_strUrl = path;
  UpdateData(FALSE);
  ApplySheet();
}

BOOL CSoundDlg::OnCommand(UINT nID, UINT nCode) {
  if (nCode == BN_CLICKED && nID == 1124) {
    Browse();
    return TRUE;
  }
  if (nCode == BN_CLICKED && nID == 1258) {
    // The check box is read first because both ApplySheet and UpdateEnabling depend on the member.
    UpdateData(TRUE);
    ApplySheet();
    UpdateEnabling();
    return TRUE;
  }
  if (nCode == EN_KILLFOCUS && nID == 1032) {
    UpdateData(TRUE);
    ApplySheet();
    return TRUE;
  }
  return CNodePage::OnCommand(nID, nCode);
}

// ------------------------------------------------------------- the sheet's side

void LoadEnvironmentPages(CNodePropSheet* sheet, CNode__* node) {
  if (!sheet || !node) return;
  CVrmlDoc* document = sheet->GetDocument();
  // A page the sheet doesn't have gives null and is passed over. Light and fog pages are touched
  // only for a node of their own type and otherwise keep their earlier values.
  if (auto* page = dynamic_cast<CLightDlg*>(sheet->Page(kPageLight)))
    if (auto* light = dynamic_cast<CLight*>(node)) page->LoadFrom(light);
  if (auto* page = dynamic_cast<CFogDlg*>(sheet->Page(kPageFog)))
    if (auto* fog = dynamic_cast<CFog*>(node)) page->LoadFrom(fog);
  // These pages are given the node whatever its type. Their cast turns a foreign node into null,
  // which also drops the pointer to the node shown before.
  if (auto* page = dynamic_cast<CNavInfoDlg*>(sheet->Page(kPageNavInfo))) page->SetNode(node, document);
  if (auto* page = dynamic_cast<CViewPointDlg*>(sheet->Page(kPageViewPoint))) page->SetNode(node, document);
  if (auto* page = dynamic_cast<CSoundDlg*>(sheet->Page(kPageSound))) {
    page->SetNode(node, document);
    if (auto* sound = dynamic_cast<CSound*>(node)) page->LoadFrom(sound);
  }
}

int ApplyEnvironmentPages(CNodePropSheet* sheet, CNode__* node) {
  // Navigation info and viewpoint pages don't appear below because their own exchange writes the
  // node. The result is the sum of what the ApplyTo calls report, and 0 when no page matches.
  if (!sheet || !node) return 0;
  int changes = 0;
  if (auto* page = dynamic_cast<CLightDlg*>(sheet->Page(kPageLight)))
    if (auto* light = dynamic_cast<CLight*>(node)) changes += page->ApplyTo(light);
  if (auto* page = dynamic_cast<CFogDlg*>(sheet->Page(kPageFog)))
    if (auto* fog = dynamic_cast<CFog*>(node)) changes += page->ApplyTo(fog);
  if (auto* page = dynamic_cast<CSoundDlg*>(sheet->Page(kPageSound)))
    if (auto* sound = dynamic_cast<CSound*>(node)) changes += page->ApplyTo(sound);
  return changes;
}
