// The avatar test arena: the scene is saved as an avatar and a new document
// holds it with the arena template, whose touch sensors "arena_g1" ...
// "arena_g10" fire the avatar's gestures 1 to 8, start the walk (9) and let
// it finish (10); the result is shown in the previewer.
#include <cstdio>
#include <vector>

#include "platform/win/temp_files.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/studio_app.h"


namespace {

// The first node of the subtree with exactly the DEF name.
CNode__* FindDefNamed(CNode__* node, const CString& name, int depth = 0) {
  if (!node || depth > 10000) return nullptr;
  if (node->m_strDefName == name) return node;
  if (node->m_nNodeKind != kNodeGroup) return nullptr;
  CGroup* group = node->AsGroup();
  for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
    if (CNode__* found = FindDefNamed(static_cast<CNode__*>(group->m_Children.GetNext(pos)), name, depth + 1)) return found;
  return nullptr;
}

}  // namespace

CString CVrmlDoc::GetAvatarArenaFile() {
  // The avatar goes to the studio's private temporary folder, not to
  // whatever folder the process happens to be in.
  CString path(ZorvPrivateTempFolder().c_str());
  path += "tmp_tvxavatar.zvw";
  return path;
}

void CVrmlDoc::OnGenerateAvatarTestArena() {
  StopLiveModes();
  EndToolMode(true);
  UpdateSceneBounds(0, 0);
  if (m_pRootGroup) SetCurrentNode(m_pRootGroup->ResolveLinkedNode());
  if (!EditAvatarOptions()) return;
  FitAvatarRoot(m_dAvatarHeight, m_bScaleAvatar != 0, true);
  const CString path = GetAvatarArenaFile();
  std::remove(path.GetString());
  SaveNodeSubtree(path.GetString(), nullptr, m_pRootGroup, 0);
  ResetRootTransform();
  SetCurrentNode(nullptr);
  CStudioApp* app = CStudioApp::Get();
  if (!app) return;
  app->avatarArenaPending = 1;
  app->OnFileNew();
}

int CVrmlDoc::ConnectGestureSensor(CNode__* sensorNode, int gesture) {
  if (!sensorNode || sensorNode->m_nNodeKind != kNodeSensor) return 0;
  auto* sensor = static_cast<CSensor*>(sensorNode);
  const INT_PTR before = sensor->m_Triggers.GetCount();
  AttachGestureAnimationsToSensor(gesture, sensor, nullptr);
  return static_cast<int>(sensor->m_Triggers.GetCount() - before);
}

void CVrmlDoc::BuildAvatarTestArena() {
  m_bCharacterArena = 1;
  MergeWorldFile(GetAvatarArenaFile().GetString(), 0);
  PrepareGestureAnimations();
  CStudioApp* app = CStudioApp::Get();
  const CString arena = app ? app->MakeProgramPath("arena.zvw", "stf") : CString("stf/arena.zvw");
  // The template's sensors are found by the names they were saved with,
  // before the merge gives the new nodes this document's names.
  CNode__* loaded = MergeWorldFile(arena.GetString(), 0x100);
  for (int i = 1; i <= 10 && loaded; ++i) {
    CString name;
    name.Format("arena_g%d", i);
    CNode__* node = FindDefNamed(loaded, name);
    if (node && node->m_nNodeKind == kNodeSensor) ConnectGestureSensor(node, i);
  }
  if (loaded) FinishWorldMerge(loaded, arena.GetString(), 0);
  m_nLayoutRequest = 1;
  SetModifiedFlag(FALSE);
  if (app && !app->m_bBatch) QuickPreview();
}
