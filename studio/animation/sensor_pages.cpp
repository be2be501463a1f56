/*
 * Two property-sheet pages edit the trigger lists of behaviour nodes: CSensorDlg those of a
 * CSensor, CTriggerDlg those of a CTProc. Page members stand between the node and the controls,
 * and DoDataExchange moves values both ways. On the sensor page a read-back also writes the sensor
 * at once, while walk and gesture values of an animation reach it through ApplyTriggerPage. A
 * trigger's action and event are stored separately, by the combo box handlers. m_entry is the
 * selected trigger's list position, -1 for none, and m_lastShown tells UpdateControls when the
 * action list must be rebuilt for another trigger.
 */
#include "studio/animation/sensor_pages.h"

#include <cmath>

#include "platform/mfc/collections.h"
#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "platform/ui/winmsg.h"
#include "studio/animation/scene_simulator.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/scene/group.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/dialog_data_exchange.h"

IMPLEMENT_DYNAMIC(CSensorDlg, CNodePage)
IMPLEMENT_DYNAMIC(CTriggerDlg, CNodePage)

namespace {

// Namespace-scope objects register a factory for each page kind during static initialisation, so
// no other code in this file has to create the pages.
const NodePageRegistration kSpSensorPage(kPageSensor, []() -> CNodePage* { return new CSensorDlg; });
const NodePageRegistration kSpTriggerPage(kPageTrigger, []() -> CNodePage* { return new CTriggerDlg; });

constexpr double kSpDegreesPerRadian = 57.29577951308;
// The reciprocal of the rounded constant above rather than of the exact ratio, so that converting
// to degrees and back cancels out almost completely.
constexpr double kSpRadiansPerDegree = 0.017453292519944003;

// Control ids of templates 202 and 221 (studio/res/stf/sensor_pages.dlg).
enum {
  // The seven ids must stay consecutive and in the order of the sensor types: the button of type t
  // is addressed as kSpFirstType + t, for example 1105 for type 5.
  kSpFirstType = 1100,  // Touch .. Sphere: 1100 .. 1106
  kSpTriggerList = 1110, kSpActionList = 1111, kSpEventList = 1112, kSpActionLabel = 1113, kSpEventLabel = 1114,
  kSpAddTrigger = 1115, kSpRemoveTrigger = 1116, kSpPrevious = 1117, kSpNext = 1118,
  kSpSizeX = 1120, kSpSizeY = 1121, kSpSizeZ = 1122, kSpSizeLabel = 1123, kSpSizeXLabel = 1124, kSpSizeYLabel = 1125,
  kSpSizeZLabel = 1126,
  kSpModifierBox = 1130, kSpShift = 1131, kSpControl = 1132, kSpAlt = 1133, kSpKeyLabel = 1134, kSpKeyList = 1135,
  kSpAttributesBox = 1140, kSpEnabled = 1141, kSpCumulative = 1142,
  kSpConstrain1 = 1143, kSpMin1 = 1144, kSpMax1 = 1145, kSpConstrain2 = 1146, kSpMin2 = 1147, kSpMax2 = 1148,
  kSpMinLabel = 1149, kSpMaxLabel = 1150, kSpConstrainLabel = 1151, kSpDiskAngle = 1152, kSpDiskAngleLabel = 1153,
  kSpDescription = 1154, kSpDescriptionLabel = 1155, kSpDragTypeBox = 1156, kSpTypeLabel = 1157,
  // the triggers page
  kSpWalk = 1160, kSpGestures = 1161, kSpGestureList = 1162,
};

// Number of events per sensor type, used to fill the event list. A type outside 0 to 6 gives 0 and
// so an empty list.
int SpEventCountOf(int type) {
  static const int kCounts[7] = {4, 2, 4, 2, 5, 5, 5};
  return type >= 0 && type < 7 ? kCounts[type] : 0;
}

void SpShowItem(CWnd* page, int id, bool show) {
  if (CWnd* item = page->GetDlgItem(id)) item->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void SpEnableItem(CWnd* page, int id, bool on) {
  if (CWnd* item = page->GetDlgItem(id)) item->EnableWindow(on ? TRUE : FALSE);
}

// The dynamic_cast gives null both for a missing control and for one of another class, so callers
// test a single result.
CComboBox* SpCombo(CWnd* page, int id) { return dynamic_cast<CComboBox*>(page->GetDlgItem(id)); }
CListBox* SpList(CWnd* page, int id) { return dynamic_cast<CListBox*>(page->GetDlgItem(id)); }

// Returns null for -1 (nothing selected) and for positions past the end, which lets handlers use
// it as the validity test before they pass m_entry on. The static_cast relies on the list holding
// nothing but CTrigger objects.
CTrigger* SpEntryAt(CObList& entries, int index) {
  if (index < 0 || index >= entries.GetCount()) return nullptr;
  return static_cast<CTrigger*>(entries.GetAt(entries.FindIndex(index)));
}

// The list's selection moved by the step, wrapping at both ends.
int SpStepped(int index, int step, int count) {
  // With three entries, 2 + 1 gives 3 and wraps to 0, and 0 - 1 gives -1 and wraps to 2. An
  // overshoot is not carried over, so this suits steps of one.
  index += step;
  if (index < 0) return count - 1;
  if (index >= count) return 0;
  return index;
}

// Stores a value that has no setter of its own, with the notification.
template <class T>
int SpStoreChanged(CNode__* node, T& field, T value) {
  // An equal value returns before SetModified, so writing the whole page back does not mark the
  // node as changed for fields that kept their value.
  if (field == value) return 0;
  field = value;
  node->SetModified(1);
  return 1;
}

const char* const kSpKeyNames[] = {"ANY", "SPACE"};

}  // namespace

// Fills the names so that a name's position is the action number: the pages select row m_nAction
// and store the selected row as the action. Inserting or reordering names would therefore change
// the meaning of stored triggers. A null target leaves the list empty and returns 0.
int GetTriggerActionNames(CNode__* target, CStringArray& names) {
  names.RemoveAll();
  if (!target) return 0;
  const int kind = target->m_nNodeKind;
  if (kind == kNodeShape || kind == kNodeGroup || kind == kNodeViewPoint || kind == kNodeBackground ||
      kind == kNodeFog || kind == kNodeNavInfo || kind == kNodeLight || kind == kNodeSensor)
    return GetTargetActionNames(target, names);
  static const char* const kStartStop[] = {"Start at Begining",
                                           "Stop",
                                           "Restart",
                                           "Toggle",
                                           "ROUTE to startTime (advanced)",
                                           "ROUTE to stopTime (advanced)",
                                           "ROUTE to pauseTime (advanced)",
                                           "ROUTE to resumeTime (advanced)"};
  for (const char* name : kStartStop) names.Add(name);
  // Added last, at position 8, so the numbers 0 to 7 mean the same for animations as for the
  // remaining node kinds.
  if (kind == kNodeTProc) names.Add("ROUTE to enable (advanced)");
  return static_cast<int>(names.GetSize());
}

// ================================================================ the sensor page

CSensorDlg::CSensorDlg() : CNodePage(202) {}

// The table is static because the caller receives a pointer into it. Controls with the same role
// share a text id, as both minimum fields do with 36951.
const NodePageTip* CSensorDlg::Tips(int& count) const {
  static const NodePageTip tips[] = {
      {1100, 36940}, {1101, 36941}, {1102, 36942}, {kSpTriggerList, 36943}, {kSpEventList, 36944},
      {kSpActionList, 36945}, {kSpAddTrigger, 36946}, {kSpRemoveTrigger, 36947}, {kSpSizeX, 36948}, {kSpSizeY, 36949},
      {kSpSizeZ, 36950}, {kSpMin1, 36951}, {kSpMin2, 36951}, {kSpMax1, 36952}, {kSpMax2, 36952}, {kSpDiskAngle, 36953},
      {kSpConstrain1, 36954}, {kSpConstrain2, 36954}, {kSpDescription, 36955}, {kSpKeyList, 36956}, {kSpCumulative, 36957},
      {kSpPrevious, 36958}, {kSpNext, 36959}, {kSpShift, 36960}, {kSpControl, 36961}, {kSpAlt, 36962}, {1104, 36963},
      {1105, 36964}, {1106, 36965}};
  count = static_cast<int>(sizeof tips / sizeof tips[0]);
  return tips;
}

// A null sensor detaches the page: the pointers are replaced, the other members keep their old
// values, and the methods that use the sensor test for null.
void CSensorDlg::SetNode(CSensor* sensor, CVrmlDoc* document) {
  m_pSensor = sensor;
  m_pDoc = document;
  if (!sensor) return;
  m_type = sensor->m_nSensorType;
  m_entry = sensor->m_Triggers.IsEmpty() ? -1 : 0;
  // Types 4 to 6 are shown by radio buttons, so only the others need their name as label text.
  if (m_type < 4 || m_type > 6) {
    CString name;
    sensor->GetTypeName(name, 1);
    m_strTypeLabel = name;
  }
  // -2 can equal no m_entry, not even the -1 of an empty list, so the next UpdateControls is
  // forced to rebuild the action list.
  m_lastShown = -2;
}

// The lists are filled before ShowValues because the exchange selects rows by index, which needs
// the rows to exist.
void CSensorDlg::InitPage() {
  FillTriggerList();
  FillKeyList();
  m_entry = m_pSensor && !m_pSensor->m_Triggers.IsEmpty() ? 0 : -1;
  FillEventList();
  UpdateControls();
  ShowValues();
}

// Loading copies the sensor into the members first and then into the controls; saving runs the
// same exchange the other way and ends in WriteSensor. The selected trigger's action and event are
// not taken from the sensor here, since FillActionList sets them.
void CSensorDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  if (!m_pSensor) return;
  if (!pDX->m_bSaveAndValidate) {
    CSensor* s = m_pSensor;
    m_type = s->m_nSensorType;
    for (int i = 0; i < 3; ++i) m_size[i] = s->m_Size[i];
    // Bits 2, 3 and 4 hold Shift, Control and Alt. A value of 12 (4 + 8) gives shift 1, control 1
    // and alt 0.
    m_shift = (s->m_nModifierKeys >> 2) & 1;
    m_control = (s->m_nModifierKeys >> 3) & 1;
    m_alt = (s->m_nModifierKeys >> 4) & 1;
    m_key = s->m_nKeyIndex;
    m_enabled = s->m_bEnabled ? 1 : 0;
    m_cumulative = s->m_bAutoOffset ? 1 : 0;
    m_constrain1 = s->m_bFirstLimit ? 1 : 0;
    m_constrain2 = s->m_bSecondLimit ? 1 : 0;
    m_min1 = s->m_dFirstMin;
    m_max1 = s->m_dFirstMax;
    m_min2 = s->m_dSecondMin;
    m_max2 = s->m_dSecondMax;
    m_diskAngle = s->m_dDiskAngle * kSpDegreesPerRadian;
    m_strDescription = s->m_strDescription;
  }
  // Setting an edit control's text sends EN_CHANGE. While the count is above zero OnCommand
  // ignores such messages; otherwise the first field loaded would trigger a read-back and write
  // fields not yet loaded over the sensor's values.
  ++m_bExchanging;
  DDX_Radio(pDX, kSpFirstType, m_type);
  // On saving, this replaces m_entry with the row selected in the list box, or -1 without a
  // selection. Code that sets m_entry itself must do so after any ReadBack.
  DDX_LBIndex(pDX, kSpTriggerList, m_entry);
  DDX_CBIndex(pDX, kSpActionList, m_action);
  DDX_CBIndex(pDX, kSpEventList, m_event);
  DdxDouble(pDX, kSpSizeX, m_size[0]);
  DdxDouble(pDX, kSpSizeY, m_size[1]);
  DdxDouble(pDX, kSpSizeZ, m_size[2]);
  DDX_Check(pDX, kSpShift, m_shift);
  DDX_Check(pDX, kSpControl, m_control);
  DDX_Check(pDX, kSpAlt, m_alt);
  DDX_CBIndex(pDX, kSpKeyList, m_key);
  DDX_Check(pDX, kSpEnabled, m_enabled);
  DDX_Check(pDX, kSpCumulative, m_cumulative);
  DDX_Check(pDX, kSpConstrain1, m_constrain1);
  DDX_Check(pDX, kSpConstrain2, m_constrain2);
  DdxDouble(pDX, kSpMin1, m_min1);
  DdxDouble(pDX, kSpMax1, m_max1);
  DdxDouble(pDX, kSpMin2, m_min2);
  DdxDouble(pDX, kSpMax2, m_max2);
  DdxDouble(pDX, kSpDiskAngle, m_diskAngle);
  DDX_Text(pDX, kSpDescription, m_strDescription);
  DDX_Text(pDX, kSpTypeLabel, m_strTypeLabel);
  DDX_Text(pDX, kSpActionLabel, m_strActionLabel);
  --m_bExchanging;
  // Controls are refreshed only after the count is back down and the values are in place, because
  // their visibility and enabling depend on the members just loaded.
  if (pDX->m_bSaveAndValidate) WriteSensor();
  else UpdateControls();
}

// Writes every sensor field of the page, whichever control changed. Triggers are left alone; their
// action and event go through SetTriggerAction and SetTriggerEvent in OnCommand.
void CSensorDlg::WriteSensor() {
  CSensor* s = m_pSensor;
  if (!s) return;
  s->SetSensorType(m_type);
  s->SetSize(m_size);
  // No selection in the key list (-1) is stored as 0, the row "ANY".
  SpStoreChanged(s, s->m_nKeyIndex, static_cast<std::int32_t>(m_key < 0 ? 0 : m_key));
  s->SetModifierKeys(m_shift, m_control, m_alt);
  s->SetEnabled(m_enabled);
  SpStoreChanged(s, s->m_dFirstMin, m_min1);
  SpStoreChanged(s, s->m_dFirstMax, m_max1);
  SpStoreChanged(s, s->m_dSecondMin, m_min2);
  SpStoreChanged(s, s->m_dSecondMax, m_max2);
  SpStoreChanged(s, s->m_bAutoOffset, static_cast<std::int32_t>(m_cumulative));
  SpStoreChanged(s, s->m_bFirstLimit, static_cast<std::int32_t>(m_constrain1));
  SpStoreChanged(s, s->m_bSecondLimit, static_cast<std::int32_t>(m_constrain2));
  const double radians = m_diskAngle * kSpRadiansPerDegree;
  // Degrees and radians do not convert back to identical bits, so an exact comparison could mark
  // an untouched sensor as modified. The tolerance is about 0.000006 degrees, and a smaller edit
  // is dropped.
  if (std::fabs(radians - s->m_dDiskAngle) > 1e-7) {
    s->m_dDiskAngle = radians;
    s->SetModified(1);
  }
  if (m_strDescription != s->m_strDescription) {
    s->m_strDescription = m_strDescription;
    s->SetModified(1);
  }
}

// Through DoDataExchange this also writes the sensor, not just the members. Without a window it
// does nothing and the members keep their values.
void CSensorDlg::ReadBack() {
  if (HasWindow()) UpdateData(TRUE);
}

void CSensorDlg::ShowValues() {
  if (HasWindow()) UpdateData(FALSE);
}

void CSensorDlg::FillTriggerList() {
  // After a refill the same index may stand for a different trigger, so the remembered one is
  // invalidated even if m_entry stays the same.
  m_lastShown = -2;
  CListBox* list = HasWindow() ? SpList(this, kSpTriggerList) : nullptr;
  if (!list || !m_pSensor) return;
  list->ResetContent();
  for (POSITION pos = m_pSensor->m_Triggers.GetHeadPosition(); pos;) {
    auto* entry = static_cast<CTrigger*>(m_pSensor->m_Triggers.GetNext(pos));
    // A trigger without a target still gets a blank row, because the row number must equal the
    // position in m_Triggers.
    list->AddString(m_pDoc && entry->m_pTarget ? m_pDoc->GetNodeLabel(entry->m_pTarget) : CString());
  }
}

// The row number is what m_nKeyIndex stores, so the order is fixed: ANY 0, SPACE 1, A to Z 2 to
// 27, digits 28 to 37, F1 to F12 38 to 49, then HOME 50 to RIGHT 57. For example, row 4 is C.
void CSensorDlg::FillKeyList() {
  CComboBox* combo = HasWindow() ? SpCombo(this, kSpKeyList) : nullptr;
  if (!combo) return;
  combo->ResetContent();
  for (const char* name : kSpKeyNames) combo->AddString(name);
  for (char c = 'A'; c <= 'Z'; ++c) combo->AddString(CString(c));
  for (char c = '0'; c <= '9'; ++c) combo->AddString(CString(c));
  for (int f = 1; f <= 12; ++f) {
    CString name;
    name.Format("F%d", f);
    combo->AddString(name);
  }
  for (const char* name : {"HOME", "END", "PGUP", "PGDN", "UP", "DOWN", "LEFT", "RIGHT"}) combo->AddString(name);
}

void CSensorDlg::FillEventList() {
  const int count = SpEventCountOf(m_type);
  // An event number the type does not have falls back to the first: event 3 with type 1, which has
  // two events, becomes 0.
  if (m_event >= count) m_event = 0;
  CComboBox* combo = HasWindow() ? SpCombo(this, kSpEventList) : nullptr;
  if (!combo) return;
  combo->ResetContent();
  for (int e = 0; e < count; ++e) combo->AddString(GetSensorEventName(m_type, e));
  combo->SetCurSel(m_event);
}

// Loads the selected trigger's action and event into the members and rebuilds both lists around
// them, since action names depend on the target's kind. Without a valid entry the action list
// stays empty and a general label is used.
void CSensorDlg::FillActionList() {
  CComboBox* combo = HasWindow() ? SpCombo(this, kSpActionList) : nullptr;
  if (combo) combo->ResetContent();
  CTrigger* entry = m_pSensor ? SpEntryAt(m_pSensor->m_Triggers, m_entry) : nullptr;
  if (!entry) {
    m_strActionLabel = "Trigger Node will...";
  } else {
    m_strActionLabel.Format("%s will...",
                            m_pDoc && entry->m_pTarget ? m_pDoc->GetNodeLabel(entry->m_pTarget).GetString() : "");
    m_action = entry->m_nAction;
    m_event = entry->m_nEvent;
    FillEventList();
    CStringArray names;
    GetTriggerActionNames(entry->m_pTarget, names);
    if (combo) {
      for (INT_PTR i = 0; i < names.GetSize(); ++i) combo->AddString(names[i]);
      combo->SetCurSel(m_action);
    }
  }
  // When DoDataExchange loads, the label's exchange has run before UpdateControls gets here, so
  // the new text must be put into the control directly.
  if (HasWindow()) SetDlgItemText(kSpActionLabel, m_strActionLabel);
}

void CSensorDlg::UpdateControls() {
  // Done before the window test, so m_action and m_event follow the selected trigger even when the
  // page has no window.
  if (m_entry != m_lastShown) {
    m_lastShown = m_entry;
    FillActionList();
  }
  if (!HasWindow()) return;
  CListBox* list = SpList(this, kSpTriggerList);
  SpEnableItem(this, kSpRemoveTrigger, list && list->GetCount() > 0);
  const int t = m_type;
  // One template carries the controls of all types, and the type decides which are visible: size
  // for 1 and 2, keys for 3, two limits for 4, one limit and the disk angle for 5. Type 6 has no
  // limits.
  const bool drag = t >= 4 && t <= 6;
  for (int id : {kSpSizeX, kSpSizeY, kSpSizeZ, kSpSizeLabel, kSpSizeXLabel, kSpSizeYLabel, kSpSizeZLabel})
    SpShowItem(this, id, t == 1 || t == 2);
  for (int id : {kSpModifierBox, kSpShift, kSpControl, kSpAlt, kSpKeyLabel, kSpKeyList}) SpShowItem(this, id, t == 3);
  SpShowItem(this, kSpAttributesBox, true);
  SpShowItem(this, kSpCumulative, drag);
  for (int id : {kSpConstrain1, kSpMinLabel, kSpMaxLabel, kSpConstrainLabel, kSpMin1, kSpMax1}) SpShowItem(this, id, t == 4 || t == 5);
  for (int id : {kSpConstrain2, kSpMin2, kSpMax2}) SpShowItem(this, id, t == 4);
  SpShowItem(this, kSpDiskAngle, t == 5);
  SpShowItem(this, kSpDiskAngleLabel, t == 5);
  SpShowItem(this, kSpDescription, t == 0 || drag);
  SpShowItem(this, kSpDescriptionLabel, t == 0 || drag);
  // The buttons of types 0 to 3 stay hidden and the type label stands in for them, so a user can
  // switch only among 4, 5 and 6. DDX_Radio still reads a hidden checked button, which keeps
  // m_type intact on saving.
  for (int i = 0; i < 4; ++i) SpShowItem(this, kSpFirstType + i, false);
  // The cast gives all elements the type int; a braced list in a range-for cannot mix an
  // enumerator with int values.
  for (int id : {static_cast<int>(kSpDragTypeBox), kSpFirstType + 4, kSpFirstType + 5, kSpFirstType + 6}) SpShowItem(this, id, drag);
  SpShowItem(this, kSpTypeLabel, !drag);
  if (t == 4 || t == 5) {
    SpEnableItem(this, kSpMin1, m_constrain1 != 0);
    SpEnableItem(this, kSpMax1, m_constrain1 != 0);
  }
  if (t == 4) {
    SpEnableItem(this, kSpMin2, m_constrain2 != 0);
    SpEnableItem(this, kSpMax2, m_constrain2 != 0);
  }
  if (drag) {
    SetDlgItemText(kSpConstrain1, t == 4 ? "X:" : t == 5 ? "Rotation" : "");
    SetDlgItemText(kSpConstrain2, t == 4 ? "Y:" : "");
  }
}

void CSensorDlg::AddTriggerTarget(CNode__* node) {
  if (!node || !m_pSensor) return;
  m_pSensor->AddTrigger(node, 0, 0);
  FillTriggerList();
  // Selects the new trigger, taking the last position as its place. FillTriggerList has reset
  // m_lastShown, so UpdateControls loads its action and event before ShowValues displays them.
  m_entry = static_cast<int>(m_pSensor->m_Triggers.GetCount()) - 1;
  UpdateControls();
  ShowValues();
}

void CSensorDlg::StepTrigger(int step) {
  const int count = m_pSensor ? static_cast<int>(m_pSensor->m_Triggers.GetCount()) : 0;
  if (count < 2) return;
  // Must come before the step: ReadBack sets m_entry from the list box and would undo a new index.
  // UpdateControls then loads the trigger stepped to, and ShowValues moves the visible selection.
  ReadBack();
  m_entry = SpStepped(m_entry, step, count);
  UpdateControls();
  ShowValues();
}

BOOL CSensorDlg::OnCommand(UINT nID, UINT nCode) {
  const int id = static_cast<int>(nID);
  if (m_bExchanging) return TRUE;
  auto redraw = [this]() {
    if (m_pDoc) m_pDoc->RedrawAllViews(0);
  };
  if (id >= kSpFirstType && id <= kSpFirstType + 6 && nCode == BN_CLICKED) {
    ReadBack();
    ApplySheet();
    // Event names and their number depend on the sensor type, which ReadBack has just taken from
    // the radio buttons.
    FillEventList();
    redraw();
    UpdateControls();
    return TRUE;
  }
  switch (id) {
    case kSpAddTrigger:
      if (nCode == BN_CLICKED && m_pDoc) m_pDoc->SetToolMode(29, false);
      return TRUE;
    case kSpRemoveTrigger:
      if (nCode != BN_CLICKED) return TRUE;
      ReadBack();
      // m_entry is -1 when no row is selected, so the position is checked before the delete.
      // Afterwards the first remaining trigger is selected, or none.
      if (m_pSensor && SpEntryAt(m_pSensor->m_Triggers, m_entry)) m_pSensor->DeleteTrigger(m_entry);
      FillTriggerList();
      m_entry = m_pSensor && !m_pSensor->m_Triggers.IsEmpty() ? 0 : -1;
      UpdateControls();
      ShowValues();
      return TRUE;
    case kSpTriggerList:
      if (nCode != LBN_SELCHANGE) return TRUE;
      // ReadBack takes the newly selected row, but also the combo boxes, which still show the
      // previous trigger. UpdateControls sees the changed m_entry and replaces m_action and
      // m_event with the new trigger's, and ShowValues then displays them.
      ReadBack();
      UpdateControls();
      ShowValues();
      return TRUE;
    case kSpActionList:
      if (nCode != CBN_SELCHANGE) return TRUE;
      ReadBack();
      if (m_pSensor && SpEntryAt(m_pSensor->m_Triggers, m_entry)) m_pSensor->SetTriggerAction(m_entry, m_action);
      return TRUE;
    case kSpEventList:
      if (nCode != CBN_SELCHANGE) return TRUE;
      ReadBack();
      if (m_pSensor && SpEntryAt(m_pSensor->m_Triggers, m_entry)) m_pSensor->SetTriggerEvent(m_entry, m_event);
      return TRUE;
    case kSpSizeX: case kSpSizeY: case kSpSizeZ: case kSpMin1: case kSpMax1: case kSpMin2: case kSpMax2: case kSpDiskAngle:
      if (nCode != EN_CHANGE) return TRUE;
      // EN_CHANGE arrives with each edit of the text, so the sensor and the views follow the
      // typing without a separate confirmation.
      ReadBack();
      ApplySheet();
      redraw();
      return TRUE;
    case kSpShift: case kSpControl: case kSpAlt: case kSpEnabled: case kSpCumulative:
      if (nCode != BN_CLICKED) return TRUE;
      ReadBack();
      ApplySheet();
      redraw();
      return TRUE;
    case kSpConstrain1: case kSpConstrain2:
      if (nCode != BN_CLICKED) return TRUE;
      ReadBack();
      ApplySheet();
      redraw();
      // The minimum and maximum fields are enabled only while their constraint box is checked.
      UpdateControls();
      return TRUE;
    case kSpDescription:
      if (nCode != EN_CHANGE) return TRUE;
      ReadBack();
      UpdateControls();
      return TRUE;
    case kSpKeyList:
      if (nCode != CBN_SELCHANGE) return TRUE;
      ReadBack();
      UpdateControls();
      return TRUE;
    case kSpPrevious:
    case kSpNext:
      if (nCode == BN_CLICKED) StepTrigger(id == kSpNext ? 1 : -1);
      return TRUE;
    default:
      return CNodePage::OnCommand(nID, nCode);
  }
}

// ================================================================ the triggers page

CTriggerDlg::CTriggerDlg() : CNodePage(221) {}

const NodePageTip* CTriggerDlg::Tips(int& count) const {
  static const NodePageTip tips[] = {{kSpTriggerList, 36943}, {kSpActionList, 36945}, {kSpAddTrigger, 36946},
                                     {kSpRemoveTrigger, 36947}, {kSpEventList, 36966}, {kSpWalk, 36967},
                                     {kSpGestures, 36968},     {kSpGestureList, 36969}};
  count = static_cast<int>(sizeof tips / sizeof tips[0]);
  return tips;
}

void CTriggerDlg::SetNode(CTProc* animation, CVrmlDoc* document) {
  m_pAnimation = animation;
  m_pDoc = document;
  if (!animation) return;
  // Purging comes first so that m_entry is chosen from the triggers that remain.
  animation->PurgeDeadTriggers();
  m_entry = animation->m_Triggers.IsEmpty() ? -1 : 0;
  m_walk = animation->m_bWalkTrigger ? 1 : 0;
  // The node keeps one number, 0 for no gesture and otherwise one more than the list row. The page
  // splits it: 3 becomes a checked box and row 2, 0 an unchecked box and row 0. ApplyTriggerPage
  // joins them again.
  m_gestures = animation->m_nGesture > 0 ? 1 : 0;
  m_gesture = animation->m_nGesture > 0 ? animation->m_nGesture - 1 : 0;
  m_strEventLabel = "When " + (document ? document->GetNodeLabel(animation) : CString()) + "...";
  m_lastShown = -2;
}

// An animation's event names are the same for every node, so they are filled once here, unlike the
// sensor page's list. The row number is the event number stored in the trigger.
void CTriggerDlg::InitPage() {
  if (CComboBox* events = SpCombo(this, kSpEventList)) {
    events->ResetContent();
    for (const char* name : {"Starts", "Starts a new Loop", "Stops", "Send startTime ROUTE", "Send stopTime ROUTE",
                             "Send cycleTime ROUTE", "Send isActive ROUTE"})
      events->AddString(name);
  }
  if (CComboBox* gestures = SpCombo(this, kSpGestureList)) {
    gestures->ResetContent();
    for (int g = 1; g <= 8; ++g) {
      CString name;
      name.Format("Gesture%d", g);
      gestures->AddString(name);
    }
  }
  FillTriggerList();
  m_entry = m_pAnimation && !m_pAnimation->m_Triggers.IsEmpty() ? 0 : -1;
  UpdateControls();
  ShowValues();
}

// Whether a trigger may be added depends on the document's key editing state, which is not tracked
// while another page is in front, so the controls are brought up to date on each activation.
BOOL CTriggerDlg::OnSetActive() {
  const BOOL result = CNodePage::OnSetActive();
  UpdateControls();
  return result;
}

// Moves values between members and controls only, in both directions. Nothing is read from or
// written to the animation here, so m_walk and the gesture members must be set by SetNode before a
// load.
void CTriggerDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  ++m_bExchanging;
  DDX_LBIndex(pDX, kSpTriggerList, m_entry);
  DDX_CBIndex(pDX, kSpEventList, m_event);
  DDX_CBIndex(pDX, kSpActionList, m_action);
  DDX_Text(pDX, kSpEventLabel, m_strEventLabel);
  DDX_Text(pDX, kSpActionLabel, m_strActionLabel);
  DDX_Check(pDX, kSpWalk, m_walk);
  DDX_Check(pDX, kSpGestures, m_gestures);
  DDX_CBIndex(pDX, kSpGestureList, m_gesture);
  --m_bExchanging;
}

void CTriggerDlg::ReadBack() {
  if (HasWindow()) UpdateData(TRUE);
}

void CTriggerDlg::ShowValues() {
  if (HasWindow()) UpdateData(FALSE);
}

void CTriggerDlg::FillTriggerList() {
  m_lastShown = -2;
  if (!m_pAnimation) return;
  m_pAnimation->PurgeDeadTriggers();
  // Purging may have shortened the list; a position now past the end moves to the first trigger,
  // or to -1 when none is left.
  if (m_entry >= m_pAnimation->m_Triggers.GetCount()) m_entry = m_pAnimation->m_Triggers.IsEmpty() ? -1 : 0;
  CListBox* list = HasWindow() ? SpList(this, kSpTriggerList) : nullptr;
  if (!list) return;
  list->ResetContent();
  for (POSITION pos = m_pAnimation->m_Triggers.GetHeadPosition(); pos;) {
    auto* entry = static_cast<CTrigger*>(m_pAnimation->m_Triggers.GetNext(pos));
    list->AddString(m_pDoc ? m_pDoc->GetNodeLabel(entry->m_pTarget) : CString());
  }
}

void CTriggerDlg::FillActionList() {
  if (m_pAnimation) m_pAnimation->PurgeDeadTriggers();
  CComboBox* combo = HasWindow() ? SpCombo(this, kSpActionList) : nullptr;
  if (combo) combo->ResetContent();
  CTrigger* entry = m_pAnimation ? SpEntryAt(m_pAnimation->m_Triggers, m_entry) : nullptr;
  if (!entry) {
    m_strActionLabel = "The Triggered Node will...";
  } else {
    m_action = entry->m_nAction;
    // The event combo box is not touched here; its selection changes with the next
    // UpdateData(FALSE), which is why ShowValues follows UpdateControls after a change of trigger.
    m_event = entry->m_nEvent;
    CStringArray names;
    GetTriggerActionNames(entry->m_pTarget, names);
    if (combo) {
      for (INT_PTR i = 0; i < names.GetSize(); ++i) combo->AddString(names[i]);
      combo->SetCurSel(m_action);
    }
    m_strActionLabel = "The Triggered Node (" + (m_pDoc ? m_pDoc->GetNodeLabel(entry->m_pTarget) : CString()) +
                       ") will...";
  }
  if (HasWindow()) SetDlgItemText(kSpActionLabel, m_strActionLabel);
}

void CTriggerDlg::UpdateControls() {
  if (!HasWindow()) return;
  SpEnableItem(this, kSpGestureList, m_gestures != 0);
  CListBox* list = SpList(this, kSpTriggerList);
  SpEnableItem(this, kSpRemoveTrigger, list && list->GetCount() > 0);
  // No trigger can be added while the document has an animation in key editing.
  SpEnableItem(this, kSpAddTrigger, !(m_pDoc && m_pDoc->GetKeyEditAnimation()));
  if (m_entry != m_lastShown) {
    m_lastShown = m_entry;
    FillActionList();
  }
}

void CTriggerDlg::AddTriggerTarget(CNode__* node) {
  if (!node || !m_pAnimation) return;
  // ShowValues at the end overwrites every control from the members, so the current control state
  // is taken in first.
  ReadBack();
  m_pAnimation->AddTrigger(node, 0, 2);
  FillTriggerList();
  m_entry = static_cast<int>(m_pAnimation->m_Triggers.GetCount()) - 1;
  UpdateControls();
  ShowValues();
}

void CTriggerDlg::StepTrigger(int step) {
  const int count = m_pAnimation ? static_cast<int>(m_pAnimation->m_Triggers.GetCount()) : 0;
  if (count < 2) return;
  ReadBack();
  m_entry = SpStepped(m_entry, step, count);
  UpdateControls();
  ShowValues();
}

BOOL CTriggerDlg::OnCommand(UINT nID, UINT nCode) {
  const int id = static_cast<int>(nID);
  if (m_bExchanging) return TRUE;
  switch (id) {
    case kSpAddTrigger:
      if (nCode == BN_CLICKED && m_pDoc) m_pDoc->SetToolMode(29, false);
      return TRUE;
    case kSpRemoveTrigger:
      if (nCode != BN_CLICKED) return TRUE;
      ReadBack();
      if (m_pAnimation && SpEntryAt(m_pAnimation->m_Triggers, m_entry)) m_pAnimation->DeleteTrigger(m_entry);
      FillTriggerList();
      m_entry = m_pAnimation && !m_pAnimation->m_Triggers.IsEmpty() ? 0 : -1;
      UpdateControls();
      ShowValues();
      return TRUE;
    case kSpTriggerList:
      if (nCode != LBN_SELCHANGE) return TRUE;
      ReadBack();
      UpdateControls();
      ShowValues();
      return TRUE;
    case kSpActionList:
      if (nCode != CBN_SELCHANGE) return TRUE;
      ReadBack();
      if (m_pAnimation && SpEntryAt(m_pAnimation->m_Triggers, m_entry))
        m_pAnimation->SetTriggerAction(m_entry, m_action);
      return TRUE;
    case kSpEventList:
      if (nCode != CBN_SELCHANGE) return TRUE;
      ReadBack();
      if (m_pAnimation && SpEntryAt(m_pAnimation->m_Triggers, m_entry)) m_pAnimation->SetTriggerEvent(m_entry, m_event);
      return TRUE;
    case kSpWalk:
    case kSpGestures:
      if (nCode != BN_CLICKED) return TRUE;
      // ReadBack fills only the members that ApplyTriggerPage computes the node's values from, so
      // it has to come before ApplySheet. UpdateControls then enables or disables the gesture list
      // to match the box.
      ReadBack();
      ApplySheet();
      UpdateControls();
      return TRUE;
    case kSpGestureList:
      if (nCode != CBN_SELCHANGE) return TRUE;
      ReadBack();
      ApplySheet();
      return TRUE;
    case kSpPrevious:
    case kSpNext:
      if (nCode == BN_CLICKED) StepTrigger(id == kSpNext ? 1 : -1);
      return TRUE;
    default:
      return CNodePage::OnCommand(nID, nCode);
  }
}

// ================================================================ the sheet's side

CSensorDlg* FindSensorPage(CNodePropSheet* sheet) {
  return sheet ? dynamic_cast<CSensorDlg*>(sheet->Page(kPageSensor)) : nullptr;
}

CTriggerDlg* FindTriggerPage(CNodePropSheet* sheet) {
  return sheet ? dynamic_cast<CTriggerDlg*>(sheet->Page(kPageTrigger)) : nullptr;
}

void LoadSensorPages(CNodePropSheet* sheet, CNode__* node) {
  if (!node) return;
  if (CSensorDlg* page = FindSensorPage(sheet); page && node->m_nNodeKind == kNodeSensor) {
    // SetNode would move the selection back to the first trigger, so it is skipped when the page
    // already shows this sensor; the load below still fetches the sensor's current values.
    if (page->GetSensor() != node) page->SetNode(static_cast<CSensor*>(node), sheet->GetDocument());
    if (page->HasWindow()) page->UpdateData(FALSE);
  }
  if (CTriggerDlg* page = FindTriggerPage(sheet); page && node->m_nNodeKind == kNodeTProc) {
    // Called even for the same animation, because this page's DoDataExchange does not read the
    // node and SetNode is what refreshes the walk and gesture values. The selection returns to the
    // first trigger.
    page->SetNode(static_cast<CTProc*>(node), sheet->GetDocument());
    if (page->HasWindow()) {
      page->FillTriggerList();
      page->UpdateControls();
      page->UpdateData(FALSE);
    }
  }
}

// Returns the sum of what the two setters report, or 0 when the page is absent or shows another
// node, which keeps one animation's values from being written into another. With the box checked,
// row 4 is stored as gesture 5; unchecked, 0 is stored.
int ApplyTriggerPage(CNodePropSheet* sheet, CNode__* node) {
  CTriggerDlg* page = FindTriggerPage(sheet);
  if (!page || !node || page->GetAnimation() != node) return 0;
  auto* animation = static_cast<CTProc*>(node);
  int changes = animation->SetWalkTrigger(page->m_walk);
  changes += animation->SetGesture(page->m_gestures ? page->m_gesture + 1 : 0);
  return changes;
}

// The sensor page takes precedence if it has a sensor. True means that a page with a node was
// found; a null target is ignored by the page but still gives true.
bool AddTriggerTargetToPage(CNodePropSheet* sheet, CNode__* node) {
  if (CSensorDlg* page = FindSensorPage(sheet); page && page->GetSensor()) {
    page->AddTriggerTarget(node);
    return true;
  }
  if (CTriggerDlg* page = FindTriggerPage(sheet); page && page->GetAnimation()) {
    page->AddTriggerTarget(node);
    return true;
  }
  return false;
}
