// Animate Selected Node and Generate Animated Camera: the wizard pages, the
// camera dialog, and the document commands that build the scene from them.
#include "studio/animation/animation_wizards.h"

#include <cmath>

#include "platform/mfc/msgbox.h"
#include "platform/ui/ddx.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"
#include "studio/scene/studio_utils.h"

// Turns the answers from two modal wizards into scene nodes. The pages and the camera dialog
// exchange their controls with plain members, which are copied into a remembered struct only after
// Finish or OK, and the document commands build from that struct. The animate command puts the
// selected node in a new group that takes over its placement, then writes five evenly spaced keys
// on it. The camera command nests three groups so that sideways turn and tilt are keyed
// separately, with the viewpoint beneath both. Each creation call returns a carrier whose linked
// node is checked for kind before it is cast.
IMPLEMENT_DYNAMIC(CAnimWizOpts, CPropertyPage)
IMPLEMENT_DYNAMIC(CAnimWizRot, CPropertyPage)
IMPLEMENT_DYNAMIC(CAnimWizTran, CPropertyPage)
IMPLEMENT_DYNAMIC(CAnimWizScale, CPropertyPage)
IMPLEMENT_DYNAMIC(CAnimWizLast, CPropertyPage)
IMPLEMENT_DYNAMIC(CAnimationWizSheet, CPropertySheet)
IMPLEMENT_DYNAMIC(CCameraWizardDlg, CDialog)

namespace {

constexpr double kWzFullTurn = 6.28318530718;
constexpr double kWzQuarterTurn = 1.570796326795;
// Pi / 180. The camera choices hold degrees while transforms and keys are given radians, so a 60
// degree sweep becomes about 1.0472.
constexpr double kWzRadiansPerDegree = 0.017453292519944003;

// Control ids of the wizard templates (studio/res/stf/animation_wizards.dlg).
enum {
  // The axis radio buttons need consecutive ids: 1011 to 1016, 1021 to 1026 and 1031 to 1034.
  // UpdateControls reaches them by adding an index to the first one, so renumbering must keep
  // these runs unbroken and in step with the template.
  kWzOptsLabel = 1001, kWzOptsPeriod = 1002, kWzOptsLoop = 1003, kWzOptsAutostart = 1004,
  kWzRotCheck = 1010, kWzRotFirstAxis = 1011,
  kWzTranCheck = 1020, kWzTranFirstAxis = 1021, kWzTranBackForth = 1027, kWzTranOneWay = 1028, kWzTranDistance = 1029,
  kWzScaleCheck = 1030, kWzScaleFirstAxis = 1031, kWzScaleValue = 1035, kWzScaleBackForth = 1036, kWzScaleOneWay = 1037,
  kWzSummary = 1040,
  kWzCamDescription = 1050, kWzCamDistance = 1051, kWzCamSideways = 1052, kWzCamLateralPeriod = 1053,
  kWzCamFullCircle = 1054, kWzCamBackForth = 1055, kWzCamLateralSweep = 1056, kWzCamUpDown = 1057,
  kWzCamTiltPeriod = 1058, kWzCamNominal = 1059, kWzCamTiltSweep = 1060,
};

void WzEnableItem(CWnd* window, int id, bool on) {
  if (CWnd* item = window->GetDlgItem(id)) item->EnableWindow(on ? TRUE : FALSE);
}

// DDX_Radio stores -1 when no button of the group is set; that becomes 0 here, and anything above
// top becomes top. With top 5, -1 gives 0 and 7 gives 5.
int WzClampAxis(int axis, int top) { return axis <= 0 ? 0 : axis > top ? top : axis; }

// Axis 4 stands for -Y: 4 % 3 is 1, which gives 'Y'. The clamp keeps an unset -1 from producing a
// letter before 'X'.
char WzAxisLetter(int axis) {
  // Negative axes show the letter of their positive counterpart.
  return static_cast<char>('X' + WzClampAxis(axis, 5) % 3);
}

// The Transform group that a creation made and the node it carries.
CNode__* WzCarried(CGroup* carrier) { return carrier ? carrier->GetLinkedNode() : nullptr; }

// Five keys on the animation's first animated node, at 0, 0.25 ... 1.
void WzGiveFiveKeys(CTProc* animation, CNode__* node) {
  animation->AddAnimatedNode(node, false, 5);
  // Keys are added until there are five. A refused insertion ends the loop instead of spinning for
  // ever, so fewer than five keys may result; that is why the callers test each GetKey result.
  // They also set the fractions themselves.
  while (animation->GetKeyCount() > 0 && animation->GetKeyCount() < 5)
    if (!animation->InsertKeyAfter(-1)) break;
}

}  // namespace

// One object serves the whole run, built from the struct's defaults on the first call. The result
// is a reference, so a write through it changes what the next wizard opens with.
AnimationWizardChoices& RememberedAnimationChoices() {
  static AnimationWizardChoices choices;
  return choices;
}

CameraWizardChoices& RememberedCameraChoices() {
  static CameraWizardChoices choices;
  return choices;
}

// ------------------------------------------------------------ the pages

void CAnimWizOpts::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  // The same lines work in both directions, chosen by pDX: members to controls when the page
  // opens, controls to members on UpdateData(TRUE).
  DDX_Text(pDX, kWzOptsPeriod, m_period);
  DDX_Check(pDX, kWzOptsLoop, m_loop);
  // The member receives the zero-based position of the chosen button in the group that starts at
  // this id. The button order in the template therefore defines the trigger values 0, 1 and 2.
  DDX_Radio(pDX, kWzOptsAutostart, m_trigger);
}

BOOL CAnimWizOpts::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // The label is only shown, never read back, so it bypasses the data exchange. m_strNodeLabel has
  // to be set before the sheet runs.
  SetDlgItemText(kWzOptsLabel, "Animated node: " + m_strNodeLabel);
  return TRUE;
}

BOOL CAnimWizOpts::OnSetActive() {
  // The two flags mark the ends of the wizard: TRUE, FALSE here, FALSE, TRUE on the summary page,
  // and FALSE, FALSE on the rotation and scale pages.
  ShowWizardButtons(TRUE, FALSE, GetSheet());
  return CPropertyPage::OnSetActive();
}

void CAnimWizRot::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Check(pDX, kWzRotCheck, m_rotate);
  DDX_Radio(pDX, kWzRotFirstAxis, m_axis);
}

BOOL CAnimWizRot::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // The base call has already filled the controls from the members, so the greying follows the
  // m_rotate that LoadChoices put there.
  UpdateControls();
  return TRUE;
}

BOOL CAnimWizRot::OnSetActive() {
  ShowWizardButtons(FALSE, FALSE, GetSheet());
  return CPropertyPage::OnSetActive();
}

BOOL CAnimWizRot::OnCommand(UINT nID, UINT nCode) {
  if (nID == kWzRotCheck && nCode == BN_CLICKED) {
    // UpdateControls looks at m_rotate, not at the check box, so the click must be read into the
    // member first. In the other order the axis buttons would show the state before the click.
    UpdateData(TRUE);
    UpdateControls();
    return TRUE;
  }
  return CPropertyPage::OnCommand(nID, nCode);
}

void CAnimWizRot::UpdateControls() {
  // Greying leaves m_axis alone, so the axis survives switching rotation off and on again.
  for (int i = 0; i < 6; ++i) WzEnableItem(this, kWzRotFirstAxis + i, m_rotate != 0);
}

void CAnimWizTran::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Check(pDX, kWzTranCheck, m_translate);
  DDX_Radio(pDX, kWzTranFirstAxis, m_axis);
  DDX_Radio(pDX, kWzTranBackForth, m_motion);
  DDX_Text(pDX, kWzTranDistance, m_distance);
}

BOOL CAnimWizTran::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  UpdateControls();
  return TRUE;
}

BOOL CAnimWizTran::OnCommand(UINT nID, UINT nCode) {
  if (nID == kWzTranCheck && nCode == BN_CLICKED) {
    UpdateData(TRUE);
    UpdateControls();
    return TRUE;
  }
  return CPropertyPage::OnCommand(nID, nCode);
}

void CAnimWizTran::UpdateControls() {
  const bool on = m_translate != 0;
  for (int i = 0; i < 6; ++i) WzEnableItem(this, kWzTranFirstAxis + i, on);
  for (int id : {kWzTranBackForth, kWzTranOneWay, kWzTranDistance}) WzEnableItem(this, id, on);
}

void CAnimWizScale::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Check(pDX, kWzScaleCheck, m_scale);
  DDX_Radio(pDX, kWzScaleFirstAxis, m_axis);
  DDX_Text(pDX, kWzScaleValue, m_value);
  DDX_Radio(pDX, kWzScaleBackForth, m_motion);
}

BOOL CAnimWizScale::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  UpdateControls();
  return TRUE;
}

BOOL CAnimWizScale::OnSetActive() {
  ShowWizardButtons(FALSE, FALSE, GetSheet());
  return CPropertyPage::OnSetActive();
}

BOOL CAnimWizScale::OnCommand(UINT nID, UINT nCode) {
  if (nID == kWzScaleCheck && nCode == BN_CLICKED) {
    UpdateData(TRUE);
    UpdateControls();
    return TRUE;
  }
  return CPropertyPage::OnCommand(nID, nCode);
}

void CAnimWizScale::UpdateControls() {
  const bool on = m_scale != 0;
  // Scale has four buttons, X, Y, Z and Uniform, so the run ends at 1034; the next id, 1035, is
  // the value box.
  for (int i = 0; i < 4; ++i) WzEnableItem(this, kWzScaleFirstAxis + i, on);
  for (int id : {kWzScaleBackForth, kWzScaleOneWay, kWzScaleValue}) WzEnableItem(this, id, on);
}

void CAnimWizLast::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Text(pDX, kWzSummary, m_strSummary);
}

BOOL CAnimWizLast::OnSetActive() {
  // The text is built anew on each activation, because the user can go back, change a page and
  // return here.
  m_strSummary = BuildSummary();
  // The control is written directly since the page's opening exchange may already be over. Without
  // a window yet, the member alone keeps the text for that exchange.
  if (GetSafeHwnd()) SetDlgItemText(kWzSummary, m_strSummary);
  ShowWizardButtons(FALSE, TRUE, GetSheet());
  return CPropertyPage::OnSetActive();
}

CString CAnimWizLast::BuildSummary() {
  CString text = "Animation Wizard Summary:\n";
  // A page not attached to a sheet yields just the title line. Otherwise the values come from the
  // other pages' members, not from their controls.
  if (!m_pWizard) return text;
  const CAnimationWizSheet& w = *m_pWizard;
  auto enabled = [](int on) { return on ? "Enabled" : "Disabled"; };
  auto motion = [](int m) { return m == 1 ? "One Way" : "Back and Fourth"; };
  CString line;
  line.Format("   Animated Node: %s\n", w.m_opts.m_strNodeLabel.GetString());
  text += line;
  text += "   Animation Parameters:\n";
  line.Format("      Loop: %s\n", w.m_opts.m_loop ? "On" : "Off");
  text += line;
  line.Format("      Period: %6.2f sec.\n", w.m_opts.m_period);
  text += line;
  // Values other than 0 and 1 read as "None", meaning the user starts the animation himself.
  line.Format("      Trigger: %s\n", w.m_opts.m_trigger == 0   ? "Autostart"
                                    : w.m_opts.m_trigger == 1 ? "Touch Sensor"
                                                               : "None");
  text += line;
  line.Format("   Rotation: %s\n", enabled(w.m_rot.m_rotate));
  text += line;
  if (w.m_rot.m_rotate) {
    line.Format("      Axis of Rotation: %c\n", WzAxisLetter(w.m_rot.m_axis));
    text += line;
  }
  line.Format("   Translation: %s\n", enabled(w.m_tran.m_translate));
  text += line;
  if (w.m_tran.m_translate) {
    line.Format("      Axis of Translation: %c;   Translation Distance: %6.2f;   Type: %s\n",
                WzAxisLetter(w.m_tran.m_axis), w.m_tran.m_distance, motion(w.m_tran.m_motion));
    text += line;
  }
  line.Format("   Scale: %s\n", enabled(w.m_scale.m_scale));
  text += line;
  if (w.m_scale.m_scale) {
    static const char* const kAxes[] = {"X", "Y", "Z"};
    const int a = w.m_scale.m_axis;
    // Index 3, and anything else outside the table of three, reads "Uniform", so the array is not
    // indexed out of range.
    line.Format("      Scale Axis: %s;   Scale: %6.2f;   Type: %s\n", a >= 0 && a < 3 ? kAxes[a] : "Uniform",
                w.m_scale.m_value, motion(w.m_scale.m_motion));
    text += line;
  }
  return text;
}

CAnimationWizSheet::CAnimationWizSheet(CWnd* pParentWnd) : CPropertySheet(124U, pParentWnd) {
  // The summary page reads its siblings through this pointer, so it is set before any page can
  // become active.
  m_last.m_pWizard = this;
  // The order of these calls is the order of the wizard's steps. The pages are members of the
  // sheet and so live as long as it does.
  AddPage(&m_opts);
  AddPage(&m_rot);
  AddPage(&m_tran);
  AddPage(&m_scale);
  AddPage(&m_last);
  SetWizardMode();
}

// Must run before DoModal, because the pages fill their controls from these members when their
// windows are created. A new choice needs a line here and one in StoreChoices, or it will not
// survive to the next run.
void CAnimationWizSheet::LoadChoices(const AnimationWizardChoices& c) {
  m_opts.m_loop = c.loop;
  m_opts.m_period = c.period;
  m_opts.m_trigger = c.trigger;
  m_rot.m_rotate = c.rotate;
  m_rot.m_axis = c.rotationAxis;
  m_tran.m_translate = c.translate;
  m_tran.m_axis = c.translationAxis;
  m_tran.m_distance = c.distance;
  m_tran.m_motion = c.translationMotion;
  m_scale.m_scale = c.scale;
  m_scale.m_axis = c.scaleAxis;
  m_scale.m_value = c.scaleValue;
  m_scale.m_motion = c.scaleMotion;
}

// Called only after Finish, so a cancelled wizard leaves the remembered choices as they were.
void CAnimationWizSheet::StoreChoices(AnimationWizardChoices& c) const {
  c.loop = m_opts.m_loop;
  c.period = m_opts.m_period;
  c.trigger = m_opts.m_trigger;
  c.rotate = m_rot.m_rotate;
  c.rotationAxis = m_rot.m_axis;
  c.translate = m_tran.m_translate;
  c.translationAxis = m_tran.m_axis;
  c.distance = m_tran.m_distance;
  c.translationMotion = m_tran.m_motion;
  c.scale = m_scale.m_scale;
  c.scaleAxis = m_scale.m_axis;
  c.scaleValue = m_scale.m_value;
  c.scaleMotion = m_scale.m_motion;
}

// ------------------------------------------------------------ the camera dialog

void CCameraWizardDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // Everything goes straight into m_values, so the command can load and keep the dialog's state
  // with one struct copy each way.
  DDX_Text(pDX, kWzCamDescription, m_values.description);
  DDX_Text(pDX, kWzCamDistance, m_values.distance);
  DDX_Check(pDX, kWzCamSideways, m_values.sideways);
  DDX_Text(pDX, kWzCamLateralPeriod, m_values.lateralPeriod);
  DDX_Radio(pDX, kWzCamFullCircle, m_values.lateralMotion);
  DDX_Text(pDX, kWzCamLateralSweep, m_values.lateralSweep);
  DDX_Check(pDX, kWzCamUpDown, m_values.upAndDown);
  DDX_Text(pDX, kWzCamTiltPeriod, m_values.tiltPeriod);
  DDX_Text(pDX, kWzCamNominal, m_values.nominalAngle);
  DDX_Text(pDX, kWzCamTiltSweep, m_values.tiltSweep);
}

BOOL CCameraWizardDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  UpdateControls();
  return TRUE;
}

BOOL CCameraWizardDlg::OnCommand(UINT nID, UINT nCode) {
  // These are the four controls that decide what is enabled. The two motion buttons count because
  // the sweep box depends on which of them is chosen.
  if (nCode == BN_CLICKED &&
      (nID == kWzCamSideways || nID == kWzCamUpDown || nID == kWzCamFullCircle || nID == kWzCamBackForth)) {
    UpdateData(TRUE);
    UpdateControls();
    return TRUE;
  }
  return CDialog::OnCommand(nID, nCode);
}

void CCameraWizardDlg::UpdateControls() {
  const bool sideways = m_values.sideways != 0;
  WzEnableItem(this, kWzCamLateralPeriod, sideways);
  WzEnableItem(this, kWzCamFullCircle, sideways);
  WzEnableItem(this, kWzCamBackForth, sideways);
  // The sweep matters only for back and forth (1); a full circle uses fixed quarter turns.
  WzEnableItem(this, kWzCamLateralSweep, sideways && m_values.lateralMotion == 1);
  WzEnableItem(this, kWzCamTiltPeriod, m_values.upAndDown != 0);
  WzEnableItem(this, kWzCamTiltSweep, m_values.upAndDown != 0);
  // The nominal angle stays editable because it also tilts the camera when the up and down motion
  // is off.
  WzEnableItem(this, kWzCamNominal, true);
}

// ------------------------------------------------------------ the commands

void CVrmlDoc::OnAnimateSelectedNode() {
  StopLiveModes();
  CNode__* node = GetSelectedNode(nullptr, 0);
  if (!node) {
    AfxMessageBox("You must select a Node first");
    return;
  }
  AnimationWizardChoices& remembered = RememberedAnimationChoices();
  CAnimationWizSheet sheet(nullptr);
  sheet.m_opts.m_strNodeLabel = GetNodeLabel(node);
  sheet.LoadChoices(remembered);
  // Any other way out returns before StoreChoices and before the scene is touched.
  if (sheet.DoModal() != ID_WIZFINISH) return;
  sheet.StoreChoices(remembered);
  EndToolMode(true);

  // The wrapper W and its inner group G, in the node's owner group.
  const double origin[3] = {0, 0, 0};
  CGroup* owner = node->GetOwnerGroup();
  CGroup* wrapper = CreateGroup(origin, owner, true, 0);
  CGroup* transform = node->FindTransform();
  // WzCarried accepts null, so this may come before the wrapper itself is tested.
  CNode__* inner = WzCarried(wrapper);
  if (!wrapper || !transform || !inner || inner->m_nNodeKind != kNodeGroup) return;
  auto* group = static_cast<CGroup*>(inner);
  group->SetDefNameText("Wizard_Group");
  // W must take the placement before ResetTransform clears it below. A node at (3, 0, 0) thus
  // stays put: W now holds the 3 and the node's own transform adds nothing.
  wrapper->CopyTransformOf(transform);
  SelectNode(group, true);

  // The node moves under G; its placement now lives in W.
  RecordNodeEdit(nullptr, node);
  ReparentNode(node, group);
  transform->ResetTransform();
  RecordNodeEdit(node, nullptr);

  CNode__* made = WzCarried(CreateAnimationNode(origin, group, true));
  if (!made || made->m_nNodeKind != kNodeTProc) return;
  auto* animation = static_cast<CTProc*>(made);
  animation->SetDefNameText("Wizard");
  WzGiveFiveKeys(animation, node);
  animation->SetCycleInterval(remembered.period);
  animation->SetLoop(remembered.loop);
  // Only trigger 0 starts by itself. Trigger 1 gets a touch sensor further down, and trigger 2
  // gets neither.
  animation->SetAutoStart(remembered.trigger == 0 ? 1 : 0);

  // The clamped values go back into the remembered struct and serve as array indexes below, so an
  // unset -1 would otherwise write outside the arrays.
  remembered.rotationAxis = WzClampAxis(remembered.rotationAxis, 5);
  remembered.translationAxis = WzClampAxis(remembered.translationAxis, 5);
  remembered.scaleAxis = WzClampAxis(remembered.scaleAxis, 3);
  const AnimationWizardChoices& c = remembered;
  // Axes 3 to 5 are the negative directions: axis 4 gives sign -1 and index 4 % 3 = 1, hence -Y.
  const double rotationSign = c.rotationAxis < 3 ? 1 : -1;
  const double translationSign = c.translationAxis < 3 ? 1 : -1;
  // Back and forth peaks at fraction 0.5, so the distance is doubled to reach the full amount
  // there. A distance of 5 gives keys at 0, 2.5, 5, 2.5, 0; one way gives 0, 1.25, 2.5, 3.75, 5.
  const double distance = c.translationMotion == 0 ? 2 * c.distance : c.distance;
  const double s = c.scaleValue;
  double rotation[4] = {0, 0, 0, 0};
  rotation[c.rotationAxis % 3] = rotationSign;
  for (int k = 0; k < 5; ++k) {
    CKeyData* key = animation->GetKey(0, k);
    if (!key) continue;
    const double f = 0.25 * k;
    double translation[3] = {0, 0, 0};
    double scale[3] = {1, 1, 1};
    // The angles run 0, 90, 180, 270, 360 degrees. Steps of a quarter turn stay under half a turn,
    // beyond which shortest-path interpolation would turn the wrong way.
    rotation[3] = f * kWzFullTurn;
    const bool back = c.translationMotion == 0 && k >= 3;
    translation[c.translationAxis % 3] = translationSign * (back ? 1 - f : f) * distance;
    double factor;
    // With a scale value of 2, one way gives 1, 1.25, 1.5, 1.75, 2, and back and forth gives 1,
    // 1.5, 2, 1.5, 1. Both start from the node's unscaled size.
    if (c.scaleMotion == 1) factor = (s - 1) * f + 1;
    else factor = k <= 2 ? 2 * (s - 1) * f + 1 : 2 * (s - 1) * (1 - f) + 1;
    // Uniform (3) has to be handled apart, since it is not a valid index into the three scale
    // factors.
    if (c.scaleAxis == 3) scale[0] = scale[1] = scale[2] = factor;
    else scale[c.scaleAxis] = factor;
    // Null is passed for each part the user left disabled, though its values were computed above.
    key->SetTransform(c.translate ? translation : nullptr, c.rotate ? rotation : nullptr,
                      c.scale ? scale : nullptr);
    animation->SetKeyFraction(f, k);
  }
  SelectNode(animation, true);

  if (c.trigger != 1) return;
  CNode__* sensorNode = WzCarried(CreateSensor(origin, group, true, 0));
  if (!sensorNode || sensorNode->m_nNodeKind != kNodeSensor) return;
  auto* sensor = static_cast<CSensor*>(sensorNode);
  sensor->SetDefNameText("Wizard_Starter");
  // By the name tables in behaviour_firing.cpp, sensor type 0 with event 0 is "Is Clicked" and an
  // animation's action 0 is "Start at Begining".
  sensor->AddTrigger(animation, 0, 0);
  sensor->SetTriggerAction(0, 0);
  sensor->SetSensorType(0);
  SelectNode(sensor, true);
}

void CVrmlDoc::OnGenerateAnimatedCamera() {
  CameraWizardChoices& remembered = RememberedCameraChoices();
  CCameraWizardDlg dialog;
  // The dialog edits a copy, so Cancel discards the changes.
  dialog.m_values = remembered;
  if (dialog.DoModal() != IDOK) return;
  remembered = dialog.m_values;
  EndToolMode(true);
  const CameraWizardChoices& c = remembered;

  CNode__* linked = m_pRootGroup ? m_pRootGroup->GetLinkedNode() : nullptr;
  CNode__* parent = linked && linked->m_nNodeKind == kNodeGroup ? linked : nullptr;
  const double origin[3] = {0, 0, 0};
  // CreateGroup returns the carrier, while children go into the group it carries. A null carrier
  // or another node kind gives null.
  auto innerOf = [](CGroup* carrier) -> CGroup* {
    CNode__* inner = WzCarried(carrier);
    return inner && inner->m_nNodeKind == kNodeGroup ? static_cast<CGroup*>(inner) : nullptr;
  };
  // The nesting is rig, sideways, tilted, viewpoint. Tilt is applied inside the sideways turn, so
  // the two motions can have different periods without overwriting each other's keys.
  CGroup* g1 = CreateGroup(origin, parent, true, 0);
  CGroup* rig = innerOf(g1);
  if (!rig) return;
  rig->SetDefNameText("Moving_Camera_Group");
  CGroup* g2 = CreateGroup(origin, rig, true, 0);
  CGroup* sideways = innerOf(g2);
  CGroup* g3 = sideways ? CreateGroup(origin, sideways, true, 0) : nullptr;
  CGroup* tilted = innerOf(g3);
  if (sideways) sideways->SetDefNameText("Camera_Group");
  if (sideways && tilted) {
    tilted->SetDefNameText("Camera_Group_long");
    // The viewpoint sits on +Z at the chosen distance, so turning the groups above it swings it
    // around the rig's origin at that radius.
    const double at[3] = {0, 0, c.distance};
    CGroup* v = CreateViewpoint(at, tilted, true);
    // A fixed tilt about X: 30 degrees becomes about 0.5236.
    const double tilt[4] = {1, 0, 0, c.nominalAngle * kWzRadiansPerDegree};
    g3->SetNodeTransform(nullptr, tilt, nullptr, nullptr, 0, 0);
    CNode__* viewNode = WzCarried(v);
    auto* viewpoint = viewNode && viewNode->m_nNodeKind == kNodeViewPoint ? static_cast<CViewPoint*>(viewNode) : nullptr;
    if (viewpoint) viewpoint->SetFields(c.description, 1, 0.785398);

    // Creates an animation inside the rig and gives it keys on the target. Loop and autostart are
    // always on because the dialog has no choice for them. Null means that motion is left out
    // while the rest of the rig remains.
    auto animate = [&](CGroup* target, double period) -> CTProc* {
      CNode__* made = WzCarried(CreateAnimationNode(origin, rig, true));
      if (!v || !made || made->m_nNodeKind != kNodeTProc) return nullptr;
      auto* animation = static_cast<CTProc*>(made);
      WzGiveFiveKeys(animation, target);
      animation->SetCycleInterval(period);
      animation->SetLoop(1);
      animation->SetAutoStart(1);
      return animation;
    };
    // Axis is an index, 0 for X and 1 for Y, and the five angles are in radians. The axis stays a
    // unit vector even where the angle is 0.
    auto keyRotation = [](CTProc* animation, int axis, const double* angles) {
      for (int k = 0; k < 5; ++k) {
        CKeyData* key = animation->GetKey(0, k);
        if (!key) continue;
        double rotation[4] = {0, 0, 0, angles[k]};
        rotation[axis] = 1;
        key->SetTransform(nullptr, rotation, nullptr);
        animation->SetKeyFraction(0.25 * k, k);
      }
    };
    if (c.sideways)
      if (CTProc* animation = animate(sideways, c.lateralPeriod)) {
        if (viewNode) viewNode->SetDefNameText("Moving_Viewpoint");
        animation->SetDefNameText("Camera_Animation");
        double angles[5];
        // A sweep of 90 degrees gives half = 45, so the keys are 0, -45, 0, 45, 0. A full circle
        // gives 0, 90, 180, 270, 360. Either way the last key matches the first in direction and
        // the loop closes without a jump.
        const double half = c.lateralSweep / 2 * kWzRadiansPerDegree;
        for (int k = 0; k < 5; ++k)
          angles[k] = c.lateralMotion == 0 ? k * kWzQuarterTurn : k == 1 ? -half : k == 3 ? half : 0;
        keyRotation(animation, 1, angles);
      }
    if (c.upAndDown)
      if (CTProc* animation = animate(tilted, c.tiltPeriod)) {
        animation->SetDefNameText("Camera_Animation_up_down");
        // The swing is centred on the nominal angle: nominal 10 and sweep 60 give 10, -20, 10, 40,
        // 10 degrees.
        const double nominal = c.nominalAngle * kWzRadiansPerDegree;
        const double half = c.tiltSweep / 2 * kWzRadiansPerDegree;
        const double angles[5] = {nominal, nominal - half, nominal, nominal + half, nominal};
        keyRotation(animation, 0, angles);
      }
  }
  SelectNode(rig, true);
  UpdateViewsForNode(rig, 16);
  SetCurrentNode(rig);
}
