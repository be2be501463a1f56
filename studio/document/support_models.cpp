// The document's support models: the utility group, the default window
// layout and the small node models of the installation's "stf" folder that
// the views draw as icons and manipulation widgets. A missing or unreadable
// model leaves its icon undrawn; only a missing viewpoint icon is reported,
// once per program run.
#include "platform/mfc/carchive.h"
#include "platform/mfc/cfile.h"
#include "platform/mfc/msgbox.h"
#include "platform/win/settings_store.h"
#include "studio/document/view_data.h"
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

CString CVrmlDoc::DefaultLayoutFilePath(bool privateCopy, const char* name) {
  if (!privateCopy) return SupportFilePath(name);
  // The folder of the user's settings file, which only this user reads.
  const std::string settings = CSettingsStore::Process().GetPath();
  const size_t slash = settings.rfind('/');
  if (slash == std::string::npos) return CString();
  return CString(settings.substr(0, slash + 1).c_str()) + name;
}

// Reads one layout file into the record; false when it is missing, empty
// or unreadable (the record then holds whatever was read before the fault).
static bool ReadLayoutFile(CVrmlDoc* doc, const CString& path, CLayoutData& read) {
  CFile file;
  if (path.IsEmpty() || !file.Open(path.GetString(), CFile::modeRead | CFile::shareDenyWrite)) return false;
  if (file.GetLength() == 0) return false;
  // The document's file state is the layout file's only while it is read.
  const std::int32_t marker = doc->m_nFileMarker, version = doc->m_nFileVersion;
  bool ok = false;
  try {
    CArchive ar(&file, CArchive::load);
    ar.m_pDocument = doc;
    ar.m_strFileName = path;
    try {
      ok = doc->SerializeLayout(ar, &read);
      ar.Close();
    } catch (...) {
      ar.Abort();
      throw;
    }
  } catch (const CException&) {
    ok = false;
  }
  doc->m_nFileMarker = marker;
  doc->m_nFileVersion = version;
  return ok;
}

void CVrmlDoc::LoadDefaultLayout(CLayoutData* layout, bool factory) {
  if (!layout) return;
  // The reset layout: four views split in the middle, GUI windows shown.
  CLayoutData reset;
  layout->ClearViews();
  layout->CopySettingsFrom(reset);
  // The user's own default first, then the installation's; the factory
  // copy only from the installation.
  const char* name = factory ? "originalDefaultLayout2.lyo" : "defaultLayout2.lyo";
  CLayoutData read;
  bool ok = !factory && ReadLayoutFile(this, DefaultLayoutFilePath(true, name), read);
  if (!ok) {
    read.ClearViews();
    read.CopySettingsFrom(reset);
    ok = ReadLayoutFile(this, DefaultLayoutFilePath(false, name), read);
  }
  if (!ok) return;  // an unreadable layout leaves the reset one
  layout->CopySettingsFrom(read);
  while (!read.m_Views.IsEmpty()) layout->m_Views.AddTail(read.m_Views.RemoveHead());
}

static void MarkWidgetGroups(CNode__* node) {
  CGroup* group = node && node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr;
  if (!group) return;
  if (group->GetGroupSubtype() != kGroupTransform) group->m_nOptions |= kWidgetModelBit;
  if (group->m_pLinkedNode) MarkWidgetGroups(group->m_pLinkedNode);
  for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
    MarkWidgetGroups(static_cast<CNode__*>(group->m_Children.GetNext(pos)));
}

void CVrmlDoc::SetUpUtilityModel() {
  SetUpUtilityGroup();
  for (CNode__*& model : m_pSupportModels) model = nullptr;
  for (CNode__*& widget : m_pWidgetModels) widget = nullptr;
  LoadDefaultLayout(&m_DefaultLayout, false);
  for (int i = 0; i < kSupportModelCount; ++i)
    m_pSupportModels[i] = LoadSupportModel(this, SupportFilePath(kSupportModelFiles[i]));
  m_pWidgetModels[0] = m_pSupportModels[kModelTranslateWidget];
  m_pWidgetModels[1] = m_pSupportModels[kModelRotateWidget];
  m_pWidgetModels[2] = m_pSupportModels[kModelScaleWidget];
  // Every plain group of a widget carries the widget bit: picking reads the
  // part and the axis from the innermost one's DEF name.
  for (CNode__* widget : m_pWidgetModels) MarkWidgetGroups(widget ? widget->GetLinkedNode() : nullptr);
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
