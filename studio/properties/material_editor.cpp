/*
 * Edits one library material at a time through dialog fields that are copies, so the material
 * changes only when the fields are saved. Selecting a material opens an undo edit and fills the
 * fields; saving clamps them, writes them back and closes the edit with an undo step. Choosing
 * another entry, creating, deleting and pressing OK all save first, which keeps typed values with
 * the material they were typed for. The current material and the list index must stay in step,
 * although reading the controls overwrites the index. The document reaches the dialog through a
 * function registered at program start.
 */
#include "studio/properties/material_editor.h"

#include <algorithm>

#include "platform/ui/commdlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/shell/dialog_data_exchange.h"
#include "studio/shell/dialog_drawing.h"
#include "studio/shell/studio_app.h"

namespace {

// The kind is tested as well as the class, since the static cast relies on it. A null object gives
// null, so callers can pass on a lookup result untested.
CMaterial* MaterialOf(CObject* object) {
  auto* node = dynamic_cast<CNode__*>(object);
  return node && node->m_nNodeKind == kNodeMaterial ? static_cast<CMaterial*>(node) : nullptr;
}

// Limits a typed value to the range 0 to 1: 1.4 becomes 1 and -0.2 becomes 0.
double Clamped(double v) { return std::clamp(v, 0.0, 1.0); }

// The document runs the editor through this when its library is edited.
int RunEditor(CVrmlDoc* document, int index) {
  // The index goes in as the starting entry and comes back as the last one selected, whichever
  // button closed the dialog.
  CMaterialEditorDlg dialog(document);
  dialog.m_nListIndex = index;
  dialog.DoModal();
  return dialog.m_nListIndex;
}
const MaterialEditorRegistration kEditorRegistration(RunEditor);

}  // namespace

IMPLEMENT_DYNAMIC(CMaterialEditorDlg, CDialog)

CMaterialEditorDlg::CMaterialEditorDlg(CVrmlDoc* document)
    : CDialog(143), m_pDoc(document), m_pLibrary(document ? &document->m_Materials : nullptr) {}

// Rebuilds the names in library order, because list positions are used directly as library
// indexes. The selection is set again at the end, as clearing the list drops it.
void CMaterialEditorDlg::FillList() {
  auto* list = dynamic_cast<CComboBox*>(GetDlgItem(1021));
  if (!list || !m_pLibrary) return;
  list->ResetContent();
  for (POSITION pos = m_pLibrary->GetHeadPosition(); pos;)
    list->AddString(static_cast<CNode__*>(m_pLibrary->GetNext(pos))->m_strDefName);
  list->SetCurSel(m_nListIndex);
}

BOOL CMaterialEditorDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  FillList();
  CMaterial* material = nullptr;
  // A negative index means that the caller named no entry, so the editor opens on the document's
  // current material. If neither way finds a material, the fields show their defaults and saving
  // does nothing.
  if (m_nListIndex < 0) {
    material = MaterialOf(m_pDoc ? m_pDoc->m_pCurrentMaterial : nullptr);
    m_nListIndex = material ? m_pDoc->GetMaterialIndex(material) : -1;
  } else if (m_pDoc && m_pDoc->IsMaterialPosition(m_nListIndex)) {
    material = MaterialOf(m_pDoc->GetMaterialAt(m_nListIndex));
  }
  if (material) SelectMaterial(material);
  else UpdateData(FALSE);
  m_toolTip.Create(this);
  const struct { int control; UINT text; } tips[] = {
      {1021, 35275}, {1019, 35276}, {1020, 35277}, {1163, 35278}, {1022, 35279}, {1023, 35280}, {1024, 35281},
      {1025, 35282}, {1026, 35283}, {1073, 35284}, {1027, 35285}, {1028, 35286}, {1029, 35287}, {1074, 35288},
      {1030, 35289}, {1031, 35290}, {1032, 35291}, {1075, 35292}, {1033, 35293}, {1034, 35294}, {1422, 35396}};
  for (const auto& tip : tips)
    if (CWnd* control = GetDlgItem(tip.control)) m_toolTip.AddTool(control, tip.text);
  return TRUE;
}

BOOL CMaterialEditorDlg::PreTranslateMessage(MSG* pMsg) {
  RelayToolTipMessage(&m_toolTip, pMsg);
  return CDialog::PreTranslateMessage(pMsg);
}

// The list index travels with the fields, so every UpdateData(TRUE) replaces m_nListIndex with the
// list's selection. Code that needs the earlier index must put it back afterwards.
void CMaterialEditorDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DdxDouble(pDX, 1023, m_ambientIntensity);
  DdxDouble(pDX, 1025, m_diffuse[1]);
  DdxDouble(pDX, 1024, m_diffuse[0]);
  DdxDouble(pDX, 1026, m_diffuse[2]);
  DdxDouble(pDX, 1027, m_emissive[0]);
  DdxDouble(pDX, 1028, m_emissive[1]);
  DdxDouble(pDX, 1029, m_emissive[2]);
  DdxString(pDX, 1022, m_strName);
  DdxDouble(pDX, 1033, m_shininess);
  DdxDouble(pDX, 1030, m_specular[0]);
  DdxDouble(pDX, 1031, m_specular[1]);
  DdxDouble(pDX, 1032, m_specular[2]);
  DdxDouble(pDX, 1034, m_transparency);
  DDX_CBIndex(pDX, 1021, m_nListIndex);
  DDX_Check(pDX, 1422, m_nTintTexture);
}

void CMaterialEditorDlg::SelectMaterial(CMaterial* material) {
  // Selecting the current material again changes nothing; in particular, it does not reload the
  // fields over typed values.
  if (!material || material == m_pCurrent) return;
  // The edit of the material begins (an undo step once it is saved).
  if (m_pDoc) m_pDoc->RecordNodeEdit(nullptr, material);
  m_pCurrent = material;
  m_strName = material->m_strDefName;
  m_ambientIntensity = material->m_dAmbientIntensity;
  m_shininess = material->m_dShininess;
  m_transparency = material->m_dTransparency;
  for (int i = 0; i < 3; ++i) {
    m_diffuse[i] = material->m_DiffuseColor[i];
    m_emissive[i] = material->m_EmissiveColor[i];
    m_specular[i] = material->m_SpecularColor[i];
  }
  m_nTintTexture = material->m_nOption;
  // The index is set before UpdateData(FALSE), which also moves the list to this entry.
  if (m_pDoc) m_nListIndex = m_pDoc->GetMaterialIndex(material);
  UpdateData(FALSE);
  RepaintSwatches();
}

void CMaterialEditorDlg::SaveMaterial() {
  if (!m_pCurrent) return;
  // During a selection change the list already shows the new entry while the fields still belong
  // to the old material. The index is therefore kept across the read.
  const int index = m_nListIndex;
  UpdateData(TRUE);
  m_nListIndex = index;
  // The name is made valid before it is compared, so the test for a rename uses the name that will
  // be stored.
  MakeValidDefName(m_strName);
  const bool renamed = m_strName != m_pCurrent->m_strDefName;
  double ambient = Clamped(m_ambientIntensity), shininess = Clamped(m_shininess),
         transparency = Clamped(m_transparency);
  double diffuse[3], emissive[3], specular[3];
  for (int i = 0; i < 3; ++i) {
    diffuse[i] = Clamped(m_diffuse[i]);
    emissive[i] = Clamped(m_emissive[i]);
    specular[i] = Clamped(m_specular[i]);
  }
  const int option = m_nTintTexture;
  if (m_pCurrent->SetFields(&ambient, diffuse, emissive, &shininess, specular, &transparency, &option, m_strName))
    m_pCurrent->SetModified(1);
  if (renamed) FillList();
  // The edit ends with its undo step; later changes begin a new one.
  if (m_pDoc) m_pDoc->RecordNodeEdit(m_pCurrent, m_pCurrent);
}

void CMaterialEditorDlg::CreateMaterial() {
  if (!m_pDoc || !m_pLibrary) return;
  UpdateData(TRUE);
  auto* material = new CMaterial();
  if (m_pCurrent) {
    // The new material starts with the values stored in the current one. The null name leaves the
    // new material's own name alone.
    material->SetFields(&m_pCurrent->m_dAmbientIntensity, m_pCurrent->m_DiffuseColor, m_pCurrent->m_EmissiveColor,
                        &m_pCurrent->m_dShininess, m_pCurrent->m_SpecularColor, &m_pCurrent->m_dTransparency,
                        &m_pCurrent->m_nOption, nullptr);
  }
  m_pLibrary->AddTail(material);
  if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(1021))) list->AddString(material->m_strDefName);
  // This still saves the previous material, as m_pCurrent has not moved yet. Its undo step thus
  // comes before the creation's, and SelectMaterial opens the edit of the new material last.
  SaveMaterial();
  m_pDoc->RecordNodeCreate(material);
  m_nListIndex = m_pDoc->GetMaterialIndex(material);
  FillList();
  SelectMaterial(material);
}

void CMaterialEditorDlg::DeleteMaterial() {
  if (!m_pDoc || !m_pCurrent) return;
  CMaterial* doomed = m_pCurrent;
  // The open edit of the material is closed first, so that its undo step
  // (when it changed) comes before the deletion's.
  SaveMaterial();
  if (!m_pDoc->DeleteMaterial(doomed)) {
    m_pDoc->RecordNodeEdit(nullptr, doomed);
    return;
  }
  // Cleared before anything else is selected, so that no later save can reach the deleted
  // material. If the library is now empty it stays null and SaveMaterial returns at once.
  m_pCurrent = nullptr;
  m_nListIndex = 0;
  FillList();
  if (m_pDoc->IsMaterialPosition(0)) SelectMaterial(MaterialOf(m_pDoc->GetMaterialAt(0)));
}

// The array is one of the dialog's own colour fields. All controls are read first, because the
// UpdateData(FALSE) after the choice rewrites them all and would lose typed values. The material
// itself waits for the next save.
void CMaterialEditorDlg::EditColour(double rgb[3]) {
  UpdateData(TRUE);
  CColorDialog chooser(PackColour(rgb), CC_FULLOPEN | CC_RGBINIT, this);
  chooser.m_cc.rgbResult = PackColour(rgb);
  if (chooser.DoModal() != IDOK) return;
  UnpackColour(chooser.GetColor(), rgb);
  UpdateData(FALSE);
  RepaintSwatches();
}

void CMaterialEditorDlg::RepaintSwatches() {
  for (int id : {1073, 1074, 1075})
    if (CWnd* swatch = GetDlgItem(id)) swatch->Invalidate();
}

// The swatches are painted from the dialog's fields and not from the material, so they show
// colours that are not saved yet.
void CMaterialEditorDlg::OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* item) {
  const double* rgb = nIDCtl == 1073 ? m_diffuse : nIDCtl == 1074 ? m_emissive : nIDCtl == 1075 ? m_specular : nullptr;
  if (rgb) DrawColorSwatch(item, PackColour(rgb));
  else CDialog::OnDrawItem(nIDCtl, item);
}

BOOL CMaterialEditorDlg::OnCommand(UINT nID, UINT nCode) {
  switch (nID) {
    case 1021:
      if (nCode != CBN_SELCHANGE) break;
      {
        const int before = m_nListIndex;
        auto* list = dynamic_cast<CComboBox*>(GetDlgItem(1021));
        const int chosen = list ? list->GetCurSel() : -1;
        if (m_pDoc && m_pDoc->IsMaterialPosition(chosen)) {
          // Leaving entry 2 for entry 5 saves the fields under index 2. A rename then rebuilds the
          // list with 2 selected, and SelectMaterial moves it to 5.
          m_nListIndex = before;
          SaveMaterial();
          m_nListIndex = chosen;
          SelectMaterial(MaterialOf(m_pDoc->GetMaterialAt(chosen)));
        }
      }
      return TRUE;
    case 1019:
      if (nCode != BN_CLICKED) break;
      CreateMaterial();
      return TRUE;
    case 1020:
      if (nCode != BN_CLICKED) break;
      DeleteMaterial();
      return TRUE;
    case 1163:
      if (nCode != BN_CLICKED) break;
      if (m_pDoc && m_pCurrent) m_pDoc->SetCurrentMaterial(m_pCurrent);
      return TRUE;
    case 1073: case 1074: case 1075:
      if (nCode != BN_CLICKED) break;
      EditColour(nID == 1073 ? m_diffuse : nID == 1074 ? m_emissive : m_specular);
      return TRUE;
    case 1024: case 1025: case 1026: case 1027: case 1028: case 1029: case 1030: case 1031: case 1032:
      if (nCode != EN_KILLFOCUS) break;
      {
        // The colour fields are read so that the swatches can follow them; the list index is kept,
        // as this is no change of selection.
        const int index = m_nListIndex;
        UpdateData(TRUE);
        m_nListIndex = index;
      }
      RepaintSwatches();
      return TRUE;
    default:
      break;
  }
  return CDialog::OnCommand(nID, nCode);
}

void CMaterialEditorDlg::OnOK() {
  // Without this save, changes typed since the last selection would be lost on closing.
  SaveMaterial();
  EndDialog(IDOK);
}
