// The text wizard's run: the font dialog, the wizard with its live preview
// shown in place of the scene, and the text built (or rebuilt) on Finish.
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/ui/commdlg.h"
#include "platform/ui/propsheet.h"
#include "studio/animation/scene_simulator.h"
#include "studio/document/node_places.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/text_wizard_sheet.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/scene/text_wizard.h"

namespace {

// The simulator's preview mode of the 3-D text preview.
constexpr int kTextPreviewMode = 10;

// Text previews played so far: every one after the first keeps the views.
int& TextPreviewsPlayed() {
  static int played = 0;
  return played;
}

// The settings of the last wizard run and of the last preview, kept for
// the whole run of the program.
CTextWizardData& WizardRecord() {
  static const std::unique_ptr<CTextWizardData> record(new CTextWizardData());
  return *record;
}
CTextWizardData& PreviewedRecord() {
  static const std::unique_ptr<CTextWizardData> record(new CTextWizardData());
  return *record;
}

// The builder's frame turned upright: a quarter turn about x.
void QuarterTurnAboutX(double* m) {
  SetIdentityMatrix(m);
  m[4] = 0, m[5] = 1, m[7] = -1, m[8] = 0;
}

// Copies every setting that the wizard edits (the record's own copy
// constructor makes a new record; this one is kept).
void CopySettings(const CTextWizardData& from, CTextWizardData& to) {
  CTextWizardData* copy = new CTextWizardData(&from, nullptr, 0);
  to.m_text = copy->m_text;
  to.m_depth = copy->m_depth;
  to.m_precision = copy->m_precision;
  to.m_makeFillet = copy->m_makeFillet;
  to.m_filletShape = copy->m_filletShape;
  to.m_filletSide = copy->m_filletSide;
  to.m_filletSize = copy->m_filletSize;
  to.m_justification = copy->m_justification;
  to.m_lettersAsFaceSets = copy->m_lettersAsFaceSets;
  to.m_frontFaces = copy->m_frontFaces;
  to.m_sideFaces = copy->m_sideFaces;
  to.m_backFaces = copy->m_backFaces;
  to.m_horizontalGap = copy->m_horizontalGap;
  to.m_verticalGap = copy->m_verticalGap;
  for (int k = 0; k < 3; ++k) to.m_scale[k] = copy->m_scale[k];
  to.m_font = copy->m_font;
  to.m_materialIndex = copy->m_materialIndex;
  to.m_characterDance = copy->m_characterDance;
  to.m_staggerDelay = copy->m_staggerDelay;
  to.m_characterDanceType = copy->m_characterDanceType;
  to.m_startMode = copy->m_startMode;
  to.m_characterDancePeriod = copy->m_characterDancePeriod;
  to.m_wholeTextDanceType = copy->m_wholeTextDanceType;
  to.m_wholeTextDancePeriod = copy->m_wholeTextDancePeriod;
  to.m_wholeTextDance = copy->m_wholeTextDance;
  delete copy;
}

}  // namespace

void CVrmlDoc::UpdateTextWizardPreview(CVrmlView* previewView) {
  auto* wizard = static_cast<CTextWizard*>(m_pTextWizardSheet);
  if (!wizard || !m_pSavedRoot) return;
  CTextWizardData fresh;
  CopySettings(PreviewedRecord(), fresh);
  wizard->StoreTo(fresh);
  // While the preview plays, unchanged settings (the font among them: a
  // cookie cutter may pick the same character of another font) keep it playing.
  const bool playing = g_pSceneSimulator && g_pSceneSimulator->m_pDocument == this;
  if (playing && fresh.IsSameAs(&PreviewedRecord()) &&
      std::memcmp(&fresh.m_font, &PreviewedRecord().m_font, sizeof fresh.m_font) == 0)
    return;
  CopySettings(fresh, PreviewedRecord());
  if (playing) g_pSceneSimulator->End(false, false, false);
  if (m_pPreviewTextGroup) {
    CGroup* carrier = m_pPreviewTextGroup->FindTransform();
    CNode__* top = carrier ? static_cast<CNode__*>(carrier) : m_pPreviewTextGroup;
    top->DetachFromParent();
    delete top;
    m_pPreviewTextGroup = nullptr;
  }
  if (!previewView) previewView = GetActiveVrmlView();
  // The preview root carries one Transform group whose inner group holds the text.
  CGroup* inner = nullptr;
  if (m_pRootGroup && !m_pRootGroup->m_Children.IsEmpty())
    if (auto* carrier = dynamic_cast<CGroup*>(static_cast<CObject*>(m_pRootGroup->m_Children.GetHead())))
      inner = dynamic_cast<CGroup*>(carrier->GetLinkedNode());
  double base[12];
  QuarterTurnAboutX(base);
  m_pPreviewTextGroup = BuildText(&PreviewedRecord(), base, nullptr, inner ? inner : m_pRootGroup, 1);
  // In a view the preview plays, framed on the letters, so that they dance.
  if (previewView && m_pPreviewTextGroup && !g_pSceneSimulator) {
    CGroup* carrier = m_pPreviewTextGroup->FindTransform();
    CNode__* top = carrier ? static_cast<CNode__*>(carrier) : m_pPreviewTextGroup;
    double boxMin[3] = {1e30, 1e30, 1e30}, boxMax[3] = {-1e30, -1e30, -1e30};
    top->GetBoundingBox(boxMin, boxMax, nullptr, 1);
    if (boxMax[0] >= boxMin[0] && boxMax[1] >= boxMin[1]) {
      const double framing[4] = {0.5 * (boxMin[0] + boxMax[0]), 0.5 * (boxMin[1] + boxMax[1]), boxMax[0] - boxMin[0],
                                 boxMax[1] - boxMin[1]};
      new CSceneSimulator(this, CSceneSimulator::kRealClock, nullptr, kTextPreviewMode, framing, nullptr, 0.0,
                          TextPreviewsPlayed() > 0);
      ++TextPreviewsPlayed();
    }
  }
  RedrawAllViews(0);
}

CGroup* CVrmlDoc::RunTextWizard(const double* point, CGroup* textGroup, bool skipFontDialog, bool cookieMode) {
  EndToolMode(true);
  CTextWizardData* record = &WizardRecord();
  double base[12];
  CNode__* parent = m_pWorkingGroup ? static_cast<CNode__*>(m_pWorkingGroup) : m_pRootGroup;
  CGroup* owner = textGroup ? textGroup->GetOwnerGroup() : nullptr;
  const bool editing = textGroup && textGroup->m_pTextWizard && owner;
  if (editing) {
    record = static_cast<CTextWizardData*>(textGroup->m_pTextWizard);
    CGroup* transform = textGroup->FindTransform();
    if (transform)
      std::copy(transform->m_Matrix, transform->m_Matrix + 12, base);
    else
      SetIdentityMatrix(base);
    parent = owner;
  } else {
    QuarterTurnAboutX(base);
    double local[3] = {0, 0, 0};
    if (point) WorldToNodeLocal(parent, point, local);
    base[9] = local[0], base[10] = local[1], base[11] = local[2];
  }
  if (!parent) return nullptr;

  record->m_font.lfHeight = 15;
  if (!skipFontDialog && !cookieMode) {
    CFontDialog dialog(record->m_font.lfFaceName[0] ? &record->m_font : nullptr, CF_SCREENFONTS | CF_TTONLY);
    if (dialog.DoModal() != IDOK) return nullptr;
    dialog.GetCurrentFont(&record->m_font);
    record->m_font.lfHeight = -96;
  }
  if (record->m_font.lfHeight == 15) record->m_font.lfHeight = -96;
  if (!GetMaterialAt(record->m_materialIndex)) record->m_materialIndex = 0;

  CTextWizard wizard(this, cookieMode);
  wizard.LoadFrom(*record);
  CopySettings(*record, PreviewedRecord());

  // The preview scene stands in for the document's root while the wizard runs.
  m_pSavedRoot = m_pRootGroup;
  auto* previewRoot = new CGroup();
  CGroup* previewTransform = nullptr;
  CreateWrappedGroup(previewRoot, nullptr, &previewTransform);
  // A viewpoint in front of the letters.
  double eye[12];
  SetIdentityMatrix(eye);
  eye[11] = 5.0;
  new CGroup(eye, previewRoot, new CViewPoint());
  m_pRootGroup = previewRoot;
  CGroup* holder = previewRoot;
  m_pTextWizardSheet = &wizard;
  struct Restore {
    CVrmlDoc* doc;
    CGroup* holder;
    ~Restore() {
      // The preview's simulation ends on the preview scene.
      if (g_pSceneSimulator && g_pSceneSimulator->m_pDocument == doc) g_pSceneSimulator->End(false, false, false);
      doc->m_pTextWizardSheet = nullptr;
      doc->m_pPreviewTextGroup = nullptr;
      doc->m_pRootGroup = doc->m_pSavedRoot;
      doc->m_pSavedRoot = nullptr;
      delete holder;
    }
  };
  std::unique_ptr<Restore> restore(new Restore{this, holder});
  UpdateTextWizardPreview(nullptr);
  const INT_PTR result = wizard.DoModal();
  restore.reset();
  if (result != ID_WIZFINISH && result != IDOK) {
    RedrawAllViews(0);
    return nullptr;
  }
  wizard.StoreTo(*record);
  // Without a picked glyph the cookie cutter has nothing to cut (the
  // record's earlier lines are not built again).
  if (cookieMode && record->m_text.IsEmpty()) {
    RedrawAllViews(0);
    return nullptr;
  }
  CGroup* built = BuildText(record, base, nullptr, parent, 0);
  if (built && editing) DeleteNode(textGroup, false, true, 15);
  if (built) SetCurrentNode(built);
  RedrawAllViews(0);
  return built;
}

void CVrmlDoc::RegenerateText(CGroup* group) {
  if (group && group->m_pTextWizard) RunTextWizard(nullptr, group, false);
}

void CVrmlDoc::OnExtrudedShapeWizard() {
  StopLiveModes();
  SetToolMode(38, false);
}

void CVrmlDoc::OnRegenerateTextWizard() {
  CGroup* group = FindTextGroup(m_pCurrentNode);
  if (!group) return;
  EndToolMode(true);
  RunTextWizard(nullptr, group, false);
}

void CVrmlDoc::OnUpdateRegenerateTextWizard(CCmdUI* pCmdUI) {
  pCmdUI->Enable(FindTextGroup(m_pCurrentNode) != nullptr);
}
