/*
 * Edits one texture image and its transform, as a property page of a shape or as a step of the
 * text wizard. LoadFromNodes copies the two nodes into the members and ApplyToNodes stores the
 * differences; with a shape set, DoDataExchange calls the first before filling the controls and
 * the second after reading them. In the wizard there is no shape, so the members keep the values
 * until the wizard sheet calls those methods with its own nodes. Most edits end in SaveAndApply,
 * which reads the controls, lets the property sheet apply and then refreshes the enabling.
 */
#include "studio/properties/texture_page.h"

#include <cmath>

#include "platform/ui/commdlg.h"
#include "studio/view/image_file_dlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "studio/document/vrml_doc.h"
#include "studio/export/dependent_files.h"
#include "studio/modelling/tool_dialogs.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/scene/appearance.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/shell/dialog_data_exchange.h"
#include "studio/shell/studio_app.h"

namespace {

const NodePageRegistration kTextureRegistration(kPageTexture, []() -> CNodePage* { return new CTextureDlg; });

// The node keeps its rotation in radians and the page shows degrees: a stored 1.5707963 appears as
// 90, and a typed 90 is stored as about 1.5707963.
constexpr double kTextureDegreesPerRadian = 57.29577951308;
constexpr double kTextureRadiansPerDegree = 0.017453292519944003;

int StoreFlag(CImageTexture* texture, int on, std::int32_t bit) { return texture->SetFlag(on != 0, bit); }

}  // namespace

IMPLEMENT_DYNAMIC(CTextureDlg, CNodePage)

CTextureDlg::CTextureDlg() : CNodePage(145) {}

const NodePageTip* CTextureDlg::Tips(int& count) const {
  static const NodePageTip tips[] = {
      {1024, 35310}, {1034, 35311}, {1035, 35311}, {1032, 35312}, {1025, 35313}, {1031, 35314}, {1036, 35315},
      {1037, 35316}, {1258, 35317}, {1130, 35318}, {1074, 35319}, {1075, 35320}, {1076, 35321}, {1077, 35322},
      {1124, 35323}, {1411, 35324}, {1412, 35325}, {1365, 35326}, {1127, 35327}, {1486, 35328}, {1413, 35329},
      {1414, 35330}, {1690, 35331}, {1415, 35332}, {1816, 35333}, {1416, 35334}};
  count = static_cast<int>(sizeof tips / sizeof tips[0]);
  return tips;
}

void CTextureDlg::SetNode(CShape* shape, CVrmlDoc* document, int, bool wizard) {
  m_pShape = shape;
  m_pDoc = document;
  m_bWizard = wizard;
}

// Looked up anew at each call and not kept, so the page holds no pointer to a texture that may
// since have been replaced. Null without a shape, an appearance or a texture, which callers must
// expect.
CImageTexture* CTextureDlg::CurrentTexture() const {
  CAppearance* appearance = m_pShape ? m_pShape->GetEffectiveAppearance() : nullptr;
  return appearance ? appearance->GetCurrentTexture() : nullptr;
}

CTextureTransform* CTextureDlg::CurrentTransform() const {
  CAppearance* appearance = m_pShape ? m_pShape->GetEffectiveAppearance() : nullptr;
  return appearance ? appearance->GetCurrentTextureTransform() : nullptr;
}

int CTextureDlg::LayerCount() const {
  CAppearance* appearance = m_pShape ? m_pShape->GetEffectiveAppearance() : nullptr;
  return appearance ? static_cast<int>(appearance->m_Textures.GetCount()) : 0;
}

void CTextureDlg::InitPage() {
  // The bitmaps are held in members because a button merely refers to its bitmap, which has to
  // live as long as the button shows it.
  if (m_browseBitmap.LoadBitmap(277))
    if (auto* b = dynamic_cast<CButton*>(GetDlgItem(1124))) b->SetBitmap(m_browseBitmap);
  // The wizard edits a single texture without a shape, so the layer display, the layer buttons and
  // the drag-mode radios have nothing to act on and are hidden.
  if (m_bWizard) {
    for (int id : {1556, 1552, 1127, 1486, 1557, 1074, 1075, 1076, 1077})
      if (CWnd* c = GetDlgItem(id)) c->ShowWindow(SW_HIDE);
  } else {
    if (m_previousBitmap.LoadBitmap(208))
      if (auto* b = dynamic_cast<CButton*>(GetDlgItem(1486))) b->SetBitmap(m_previousBitmap);
    if (m_nextBitmap.LoadBitmap(209))
      if (auto* b = dynamic_cast<CButton*>(GetDlgItem(1127))) b->SetBitmap(m_nextBitmap);
  }
  CStudioApp* app = CStudioApp::Get();
  if (CWnd* um = GetDlgItem(1365); um && (!app || app->m_mediaTexturesFolder.IsEmpty())) um->EnableWindow(FALSE);
  UpdateEnabling();
}

void CTextureDlg::LoadFromNodes(CImageTexture* texture, CTextureTransform* transform, bool updateControls) {
  // With either node missing the members keep their previous values.
  if (!texture || !transform) return;
  // Only the first url is shown; as_const selects the const operator[], so this read cannot go
  // through the modifying one.
  m_strUrl = std::as_const(texture->m_strUrls)[0];
  m_rotation = transform->m_dRotation * kTextureDegreesPerRadian;
  for (int i = 0; i < 2; ++i) {
    m_scale[i] = transform->m_Scale[i];
    m_center[i] = transform->m_Center[i];
    m_translation[i] = transform->m_Translation[i];
  }
  m_bUseAdditionalUrl = texture->m_bUseAdditionalUrl;
  m_strAdditionalUrl = texture->m_strUrlEdit;
  const std::int32_t flags = texture->m_nTextureFlags;
  m_bRepeatS = (flags & kTextureRepeatS) ? 1 : 0;
  m_bRepeatT = (flags & kTextureRepeatT) ? 1 : 0;
  m_bMovie = (flags & kTextureMovie) ? 1 : 0;
  m_bLoop = (flags & kTextureLoop) ? 1 : 0;
  m_bAutoStart = (flags & kTextureStartWithSimulation) ? 1 : 0;
  m_bAudio = texture->GetMovieSound().m_bMovieSound;
  m_speed = texture->m_dSpeed;
  if (!m_bWizard && m_pSheet && m_pShape) {
    // Layers count from 0 but are shown from 1: layer 1 of three reads "Layer: 2/3". A negative
    // layer is shown as the first.
    const int layer = m_pSheet->GetTextureLayer(m_pShape);
    m_strLayer.Format("Layer: %d/%d", (layer < 0 ? 0 : layer) + 1, LayerCount());
  }
  // DoDataExchange passes false here, because UpdateData(FALSE) calls DoDataExchange again and
  // would recurse.
  if (updateControls && HasWindow()) UpdateData(FALSE);
}

// Returns the sum of what the setters report plus one for each field stored directly, so 0 means
// that nothing changed or a node was missing. The calls are added up and not joined with ||, so
// one change does not keep the later stores from running.
int CTextureDlg::ApplyToNodes(CImageTexture* texture, CTextureTransform* transform) {
  if (!texture || !transform) return 0;
  int changes = 0;
  // The url follows the page only while the page is in view: a url typed on
  // a hidden page belongs to the layer it was typed for.
  if (m_bWizard || (m_pSheet && m_pSheet->GetActivePage() == this)) changes += texture->SetUrl(m_strUrl, nullptr, 0);
  changes += texture->SetUseAdditionalUrl(m_bUseAdditionalUrl);
  changes += texture->SetUrlEditText(m_strAdditionalUrl);
  changes += StoreFlag(texture, m_bRepeatS, kTextureRepeatS);
  changes += StoreFlag(texture, m_bRepeatT, kTextureRepeatT);
  changes += StoreFlag(texture, m_bMovie, kTextureMovie);
  changes += StoreFlag(texture, m_bLoop, kTextureLoop);
  changes += StoreFlag(texture, m_bAutoStart, kTextureStartWithSimulation);
  // The settings are compared through the read accessor, and the writable one is taken only for a
  // real difference. The field is written directly, so the texture has to be marked as modified
  // here; the speed below follows the same pattern.
  if (m_bAudio != texture->GetMovieSound().m_bMovieSound) {
    texture->MovieSound().m_bMovieSound = m_bAudio;
    texture->SetModified(1);
    ++changes;
  }
  if (std::fabs(m_speed - texture->m_dSpeed) > 1e-7) {
    texture->m_dSpeed = m_speed;
    texture->SetModified(1);
    ++changes;
  }
  changes += transform->SetValues(m_scale[0], m_scale[1], m_rotation * kTextureRadiansPerDegree, m_center[0], m_center[1],
                                  m_translation[0], m_translation[1]);
  // The wizard shows its changes through its own preview, so no view is redrawn for it here.
  if (changes && !m_bWizard && m_pDoc) m_pDoc->RedrawAllViews(0);
  return changes;
}

void CTextureDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  // Without a shape the members are shown as they are, which keeps the values the wizard loaded
  // into them.
  if (!pDX->m_bSaveAndValidate && m_pShape) LoadFromNodes(CurrentTexture(), CurrentTransform(), false);
  DdxString(pDX, 1024, m_strUrl);
  DdxDouble(pDX, 1034, m_center[0]);
  DdxDouble(pDX, 1035, m_center[1]);
  DdxDouble(pDX, 1032, m_rotation);
  DdxDouble(pDX, 1025, m_scale[0]);
  DdxDouble(pDX, 1031, m_scale[1]);
  DdxDouble(pDX, 1036, m_translation[0]);
  DdxDouble(pDX, 1037, m_translation[1]);
  DDX_Radio(pDX, 1074, m_nDragMode);
  DDX_Check(pDX, 1258, m_bUseAdditionalUrl);
  DdxString(pDX, 1130, m_strAdditionalUrl);
  DDX_Check(pDX, 1411, m_bRepeatS);
  DDX_Check(pDX, 1412, m_bRepeatT);
  DDX_Text(pDX, 1552, m_strLayer);
  DDX_Check(pDX, 1413, m_bMovie);
  DDX_Check(pDX, 1414, m_bLoop);
  DdxDouble(pDX, 1690, m_speed);
  DDX_Check(pDX, 1415, m_bAutoStart);
  DDX_Check(pDX, 1416, m_bAudio);
  if (pDX->m_bSaveAndValidate) {
    // Nothing is stored while the sheet is updating itself, since the controls may then not yet
    // show the node that the shape leads to.
    if (m_pShape && m_pSheet && !m_pSheet->IsUpdating()) ApplyToNodes(CurrentTexture(), CurrentTransform());
  } else {
    UpdateEnabling();
  }
}

void CTextureDlg::UpdateEnabling() {
  if (!HasWindow()) return;
  auto enable = [this](int id, bool on) {
    if (CWnd* c = GetDlgItem(id)) c->EnableWindow(on ? TRUE : FALSE);
  };
  enable(1130, m_bUseAdditionalUrl != 0);
  // Stepping needs at least two layers; without a shape the count is 0 and both buttons are
  // disabled.
  const bool stack = LayerCount() > 1;
  enable(1127, stack);
  enable(1486, stack);
  CStudioApp* app = CStudioApp::Get();
  // The media folder button is offered for still images only, and only if the application has a
  // folder set. The movie controls below work the other way round, and the sound settings need
  // both the movie and the audio check.
  enable(1365, !m_bMovie && app && !app->m_mediaTexturesFolder.IsEmpty());
  for (int id : {1414, 1690, 1415, 1416}) enable(id, m_bMovie != 0);
  enable(1816, m_bMovie != 0 && m_bAudio != 0);
}

void CTextureDlg::EditMovieSound() {
  CImageTexture* texture = CurrentTexture();
  if (!texture) return;
  // A reference into the texture, not a copy. The dialog works on its own fields, so cancelling
  // leaves the texture as it was.
  const CMovieSoundSettings& sound = texture->GetMovieSound();
  CMovieSoundDlg dialog(this);
  for (int i = 0; i < 3; ++i) {
    dialog.m_direction[i] = sound.m_SoundDirection[i];
    dialog.m_location[i] = sound.m_SoundLocation[i];
  }
  dialog.m_intensity = sound.m_dSoundIntensity;
  dialog.m_maxBack = sound.m_dSoundMaxBack;
  dialog.m_maxFront = sound.m_dSoundMaxFront;
  dialog.m_minBack = sound.m_dSoundMinBack;
  dialog.m_minFront = sound.m_dSoundMinFront;
  dialog.m_priority = sound.m_dSoundPriority;
  dialog.m_bSpatialize = sound.m_bSoundSpatialize;
  if (dialog.DoModal() != IDOK) return;
  const double numbers[6] = {dialog.m_priority, dialog.m_intensity, dialog.m_minFront,
                             dialog.m_maxFront, dialog.m_minBack,   dialog.m_maxBack};
  // The audio switch is passed back unchanged, as this dialog does not edit it. The numbers go by
  // position, with priority and intensity first and then the front and back distances. Spatialize
  // is not among the arguments, so it is compared and stored separately.
  int changed = texture->SetMovieSoundSettings(sound.m_bMovieSound, numbers, dialog.m_direction, dialog.m_location);
  if (texture->MovieSound().m_bSoundSpatialize != dialog.m_bSpatialize) {
    texture->MovieSound().m_bSoundSpatialize = dialog.m_bSpatialize;
    texture->SetModified(1);
    changed = 1;
  }
  if (changed && m_pDoc) m_pDoc->RedrawAllViews(0);
}

void CTextureDlg::SaveAndApply() {
  UpdateData(TRUE);
  if (m_pSheet) m_pSheet->ApplyToNode(nullptr);
  UpdateEnabling();
}

void CTextureDlg::TakeBrowsedFile(CString path) {
  // A url is written with forward slashes, so "pics\a.jpg" becomes "pics/a.jpg" before the path is
  // turned into a media name or made relative to the document.
  path.Replace('\\', '/');
  MediaPathToUrn(path, 0);
  if (m_pDoc) m_pDoc->MakeRelativePath(path);
  m_strUrl = path;
  // The texture gets the url before UpdateData(FALSE), which reloads the members from the nodes
  // when there is a shape and would otherwise bring back the old url. The controls in turn must
  // show the new url before SaveAndApply reads them.
  if (CImageTexture* texture = CurrentTexture()) texture->SetUrl(path, nullptr, 0);
  UpdateData(FALSE);
  SaveAndApply();
}

void CTextureDlg::Browse(bool mediaLibrary) {
  // Reads the controls first, because the start folder depends on the url and the movie check as
  // they stand now, and the filter and default extension on the check.
  UpdateData(TRUE);
  CString start;
  if (m_pDoc) m_pDoc->GetTextureBrowsePath(start, mediaLibrary, m_strUrl, m_bMovie != 0);
  const char* filter =
      m_bMovie ? "Video (*.avi)|*.avi|(*.mpg)|*.mpg|Windows Media(*.wmv)|*.wmv|Animated GIF(*.gif)|*.gif|All "
                 "Files(*.*)|*.*||"
               : "JPEG Image Files (*.jpg)|*.jpg|PNG Image Files (*.png)|*.png|GIF Image Files (*.gif)|*.gif|Bitmap "
                 "Image Files (*.bmp)|*.bmp|All Files(*.*)|*.*||";
  CImageFileDlg dialog(TRUE, m_bMovie ? "avi" : "jpg", nullptr, OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR,
                       filter, m_pSheet ? static_cast<CWnd*>(m_pSheet) : this);
  // The dialog gets a pointer into start, so start must stay alive and unchanged until DoModal
  // returns.
  if (!start.IsEmpty()) dialog.m_ofn.lpstrInitialDir = start;
  if (dialog.DoModal() == IDOK) TakeBrowsedFile(dialog.GetPathName());
}

void CTextureDlg::StepLayer(int step) {
  if (!m_pSheet) return;
  // Applied before the step, so that edits go to the layer they were made for; loading afterwards
  // brings in the values of the layer stepped to.
  m_pSheet->ApplyToNode(nullptr);
  m_pSheet->StepTextureLayer(step);
  m_pSheet->LoadFromNode();
}

BOOL CTextureDlg::OnCommand(UINT nID, UINT nCode) {
  if (nCode == BN_CLICKED) {
    switch (nID) {
      case 1124: Browse(false); return TRUE;
      case 1365: Browse(true); return TRUE;
      case 1486: StepLayer(-1); return TRUE;
      case 1127: StepLayer(1); return TRUE;
      // A drag mode is a setting of the page and not of the texture, so reading it is enough and
      // the sheet is not asked to apply.
      case 1074: case 1075: case 1076: case 1077: UpdateData(TRUE); return TRUE;
      case 1258: SaveAndApply(); return TRUE;
      case 1411: case 1412: case 1413: case 1414: case 1416: SaveAndApply(); return TRUE;
      // The click is taken as handled without a reading; the check's state is picked up by the
      // next UpdateData(TRUE).
      case 1415: return TRUE;
      case 1816: EditMovieSound(); return TRUE;
      default: break;
    }
  } else if (nCode == EN_KILLFOCUS && GetDlgItem(static_cast<int>(nID)) &&
             GetDlgItem(static_cast<int>(nID))->GetControlKind() == ZorvCtlKind::Edit) {
    SaveAndApply();
    return TRUE;
  }
  return CNodePage::OnCommand(nID, nCode);
}
