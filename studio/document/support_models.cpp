// The document's support models: the utility group, the default window
// layout and the small node models of the installation's "stf" folder that
// the views draw as icons and manipulation widgets. A missing or unreadable
// model leaves its icon undrawn; only a missing viewpoint icon is reported,
// once per program run.
#include "platform/mfc/carchive.h"
#include "platform/mfc/cfile.h"
#include "platform/mfc/msgbox.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/shell/studio_app.h"

namespace {

const char* const kSupportModelFiles[CVrmlDoc::kSupportModelCount] = {
    "viewp.ic3",    "pntlight.ic3", "dirlight.ic3",   "spotlight.ic3",    "inline.ic3",      "sound.ic3",
    "animation.ic3", "touchsen.ic3", "proxsen.ic3",   "vissen.ic3",       "backg.ic3",       "dance.ic3",
    "sphereEnvMap.ic3", "plane.ic3", "widget_tran.ic3", "widget_rot.ic3", "widget_scale.ic3"};

// The option bit of a widget model's grouping node that the view's picking tests.
constexpr std::uint32_t kWidgetModelBit = 0x2000;

bool g_bInstallationReported = false;

CString SupportFilePath(const char* name) {
  CStudioApp* app = CStudioApp::Get();
  return app ? app->MakeProgramPath(name, "stf") : CString();
}

}  // namespace

// Reads one support model into the utility group; null when the file is
// missing, empty or unreadable (no message: the icon is simply not drawn).
static CNode__* LoadSupportModel(CVrmlDoc* doc, const CString& path) {
  if (path.IsEmpty()) return nullptr;
  CFile file;
  if (!file.Open(path.GetString(), CFile::modeRead | CFile::shareDenyWrite)) return nullptr;
  if (file.GetLength() == 0) return nullptr;
  // The document's file state is the support file's only while it is read.
  const std::int32_t marker = doc->m_nFileMarker, version = doc->m_nFileVersion;
  CNode__* root = nullptr;
  try {
    CArchive ar(&file, CArchive::load);
    ar.m_pDocument = doc;
    ar.m_strFileName = path;
    ar.SetOwnershipCheck(TRUE);
    try {
      root = doc->LoadSupportWorldArchive(ar);
      ar.Close();
    } catch (...) {
      ar.Abort();
      throw;
    }
  } catch (const CException&) {
    root = nullptr;
  }
  doc->m_nFileMarker = marker;
  doc->m_nFileVersion = version;
  return root;
}

void CVrmlDoc::LoadDefaultLayout(CLayoutData* layout, bool factory) {
  if (!layout) return;
  layout->ClearViews();
  const CString path = SupportFilePath(factory ? "originalDefaultLayout2.lyo" : "defaultLayout2.lyo");
  CFile file;
  if (path.IsEmpty() || !file.Open(path.GetString(), CFile::modeRead | CFile::shareDenyWrite)) return;
  if (file.GetLength() == 0) return;
  CLayoutData read;
  try {
    CArchive ar(&file, CArchive::load);
    ar.m_pDocument = this;
    ar.m_strFileName = path;
    try {
      read.Serialize(ar);
      ar.Close();
    } catch (...) {
      ar.Abort();
      throw;
    }
  } catch (const CException&) {
    return;  // an unreadable layout leaves the reset one
  }
  layout->CopySettingsFrom(read);
  while (!read.m_Views.IsEmpty()) layout->m_Views.AddTail(read.m_Views.RemoveHead());
}

void CVrmlDoc::SetUpUtilityModel() {
  SetUpUtilityGroup();
  for (CNode__*& model : m_pSupportModels) model = nullptr;
  for (CNode__*& widget : m_pWidgetModels) widget = nullptr;
  LoadDefaultLayout(&m_Layouts[0], false);
  for (int i = 0; i < kSupportModelCount; ++i)
    m_pSupportModels[i] = LoadSupportModel(this, SupportFilePath(kSupportModelFiles[i]));
  m_pWidgetModels[0] = m_pSupportModels[kModelTranslateWidget];
  m_pWidgetModels[1] = m_pSupportModels[kModelRotateWidget];
  m_pWidgetModels[2] = m_pSupportModels[kModelScaleWidget];
  for (CNode__* widget : m_pWidgetModels) {
    CNode__* linked = widget ? widget->GetLinkedNode() : nullptr;
    if (CGroup* group = linked && linked->m_nNodeKind == kNodeGroup ? linked->AsGroup() : nullptr)
      group->m_nOptions |= kWidgetModelBit;
  }
  // The widget settings of the application, and the text wizard's dances.
  ApplyWidgetSettings();
  CountDanceAnimations();
  // A document without the studio (a build tool, a test without an
  // application) has no installation to check.
  if (!m_pSupportModels[kModelViewpoint] && !g_bInstallationReported && CStudioApp::Get()) {
    g_bInstallationReported = true;
    AfxMessageBox("There is something wrong with your Zorv Studio installation\nPlease reinstall");
  }
}

CNode__* CVrmlDoc::LoadIconModel(const char* name) {
  return name && *name ? LoadSupportModel(this, SupportFilePath(name)) : nullptr;
}
