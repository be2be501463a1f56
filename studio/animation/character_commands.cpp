// The Character and Edit commands on whole H-Anim characters: generating an
// animation of every joint, the joint boxes, the character clipboard (copy,
// paste, substitute, joint limits) and Create Character.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/mfc/cmdtarget.h"
#include "platform/mfc/msgbox.h"
#include "platform/ui/cdialog.h"
#include "studio/animation/character_tools.h"
#include "studio/document/node_places.h"
#include "studio/document/scene_walker.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/tool_dialogs.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"

// Zero means that no simulation runs; the update handlers below disable their commands for other
// values.
extern int g_nSimulationState;

namespace {

const char kNoCharacterCopied[] = "You must Copy an H-Anim avatar before you attempt to Paste it";

// The humanoid a character load brought: the loaded node, or the node its
// carrier holds.
CHAnimHumanoid* LoadedHumanoid(CNode__* loaded) {
  if (!loaded) return nullptr;
  if (CHAnimHumanoid* humanoid = loaded->AsHAnimHumanoid(false)) return humanoid;
  CNode__* carried = loaded->GetLinkedNode();
  return carried ? carried->AsHAnimHumanoid(true) : nullptr;
}

bool FileExists(const CString& path) {
  std::error_code error;
  // The overload with an error code reports an unreadable path as absent instead of throwing.
  return !path.IsEmpty() && std::filesystem::exists(path.GetString(), error);
}

// The list receives pointers to nodes that stay owned by the scene, so it must not be used after
// one of them is deleted.
void CollectNodes(CVrmlDoc* doc, CNode__* root, SceneWalkOp op, CObList& list) {
  CSceneWalker walker(doc, op, 0);
  walker.m_list = &list;
  walker.Walk(root);
}

// The update rule of the character commands: disabled while a simulation
// runs; checked and enabled when the tool mode is the command's; else the
// command's own rule, never while the envelope editor runs.
void UpdateCharacterCommand(CCmdUI* ui, bool enabled, bool envelopeEditor) {
  if (g_nSimulationState != 0) {
    ui->Enable(FALSE);
    return;
  }
  // This test comes before the command's own rule, so the command of the active tool mode stays
  // enabled even when its usual condition no longer holds.
  if (ToolMode != 0 && ToolModeCommandId(ToolMode) == ui->m_nID) {
    ui->SetCheck(1);
    ui->Enable(TRUE);
    return;
  }
  ui->SetCheck(0);
  ui->Enable(!envelopeEditor && enabled);
}

}  // namespace

// Needs no document, so the walker gets a null one. The comparison is case-sensitive and the first
// match in walk order decides. The humanoid itself is passed over, so asking for its own name can
// find only a node below it.
CGroup* CHAnimHumanoid::FindHAnimNodeByName(const char* name) {
  if (!name) return nullptr;
  CSceneWalker walker(static_cast<CVrmlDocData*>(nullptr), SceneWalkOp::CollectHAnimNodes, 0);
  CObList nodes;
  walker.m_list = &nodes;
  walker.Walk(this);
  for (POSITION pos = nodes.GetHeadPosition(); pos;) {
    auto* node = static_cast<CNode__*>(nodes.GetNext(pos));
    if (node == this) continue;
    const char* own = node->GetHAnimName();
    if (own && std::strcmp(own, name) == 0) return node->AsHAnimNode(true);
  }
  return nullptr;
}

// ---- Generate Character Animation and the joint boxes ----

void CVrmlDoc::OnCharacterGenerateAnim() {
  CHAnimHumanoid* humanoid = GetCurrentHumanoid();
  // The animation goes into the group that owns the humanoid, beside the character and not inside
  // its skeleton, so a humanoid without an owner group is refused like a missing one.
  CGroup* owner = humanoid ? humanoid->GetOwnerGroup() : nullptr;
  if (!humanoid || !owner) {
    AfxMessageBox("You must first select any Node inside a H-Anim Humanoid\n");
    return;
  }
  StopLiveModes();
  CCharAnimWizardDlg dialog;
  dialog.m_bLoop = 1;
  dialog.m_period = 10.0;
  dialog.m_nKeys = 5;
  dialog.m_nStartMode = 0;
  if (dialog.DoModal() != IDOK) return;

  double identity[12];
  SetIdentityMatrix(identity);
  auto* animation = new CTProc;
  // The wrapping group gets an identity matrix and so adds no offset. Its pointer is not kept,
  // since the rest works through the animation.
  new CGroup(identity, owner, animation);
  animation->SetDefNameText("HumanoidAnimation");
  animation->m_bLoop = dialog.m_bLoop ? 1 : 0;
  animation->SetCycleInterval(dialog.m_period);
  // Start mode 0 starts the animation by itself, mode 1 builds a sensor for it further down, and
  // other values do neither.
  animation->m_bAutoStart = dialog.m_nStartMode == 0 ? 1 : 0;
  {
    // The walker's integer argument carries the animation pointer and m_flags carries the number
    // of keys, 5 unless the user changes it. The walk begins at the humanoid, so other characters
    // in the scene are left out.
    CSceneWalker walker(this, SceneWalkOp::AddJointsToAnimation, reinterpret_cast<std::intptr_t>(animation));
    walker.m_flags = dialog.m_nKeys;
    walker.Walk(humanoid);
  }
  SelectNode(animation, true);
  if (dialog.m_nStartMode == 1) {
    const double origin[3] = {0, 0, 0};
    CGroup* carrier = CreateSensor(origin, owner, true, 0);
    CNode__* node = carrier ? carrier->m_pLinkedNode : nullptr;
    // The static_cast below checks nothing, so the kind has to be tested first. If no sensor could
    // be made, the animation stays without a starter.
    if (node && node->m_nNodeKind == kNodeSensor) {
      auto* sensor = static_cast<CSensor*>(node);
      sensor->SetDefNameText("HAnim_Starter");
      if (CTrigger* entry = sensor->AddTrigger(animation, 0, 0)) entry->m_nAction = 0;
      sensor->SetSensorType(0);
      SelectNode(sensor, true);
    }
  }
  // Set last, so that the animation is the current node at the end even when a sensor was selected
  // after it.
  SetCurrentNode(animation);
}

void CVrmlDoc::OnUpdateCharacterGenerateAnim(CCmdUI* pCmdUI) {
  UpdateCharacterCommand(pCmdUI, GetCurrentHumanoid() != nullptr, skinEnvelopeRecord != nullptr);
}

void CVrmlDoc::OnCharacterCreateJointBoxes() {
  CHAnimHumanoid* humanoid = GetCurrentHumanoid();
  if (!humanoid) return;
  StopLiveModes();
  CSegmentSizeDlg dialog;
  dialog.m_boxSize = 0.0;
  if (dialog.DoModal() != IDOK) return;
  SetCurrentNode(nullptr);
  // The sign is dropped and the size kept from reaching zero: -0.2 gives 0.2, and the dialog's
  // initial 0.0 gives 0.001.
  double size = std::fabs(dialog.m_boxSize);
  if (size < 0.001) size = 0.001;
  const double sizes[3] = {size, size, size};
  double identity[12];
  SetIdentityMatrix(identity);
  CObList segments;
  CollectHAnimNodes(humanoid, 2, segments);
  for (POSITION pos = segments.GetHeadPosition(); pos;) {
    auto* segment = static_cast<CNode__*>(segments.GetNext(pos));
    CHAnimJoint* joint = nullptr;
    // Climbs from the segment to the nearest joint above it, whose centre places the box. A
    // segment with no joint above it gets no box.
    for (CNode__* n = segment; n && !joint; n = n->GetParent()) joint = n->AsHAnimJoint(true);
    if (!joint) continue;
    // The box goes into the node that the segment carries, or into the segment itself when it
    // carries none.
    CNode__* inside = segment->GetLinkedNode() ? segment->GetLinkedNode() : segment;
    CGroup* carrier = CreateBox(sizes, inside, identity);
    if (!carrier) continue;
    // The box is created at the origin and then moved to the joint's centre; only a translation is
    // passed.
    carrier->SetNodeTransform(joint->m_Center, nullptr, nullptr, nullptr, 0, 0);
    if (carrier->m_pLinkedNode) SelectNode(carrier->m_pLinkedNode, true);
  }
  // The selection was cleared before the boxes were made, so the character is made current again
  // here.
  SetCurrentNode(humanoid->ResolveLinkedNode());
  RedrawAllViews(0);
}

// ---- the character clipboard ----

void CVrmlDoc::OnEditCopyCharacter() {
  CHAnimHumanoid* humanoid = GetCurrentHumanoid();
  if (!humanoid) return;
  EndToolMode(true);
  // The clipboard file is made anew (the subtree writer creates it
  // exclusively).
  const CString path = GetClipboardTempFile(1);
  std::remove(path.GetString());
  SaveNodeSubtree(path.GetString(), nullptr, humanoid->ResolveLinkedNode(), 1);
}

void CVrmlDoc::OnUpdateEditCopyCharacter(CCmdUI* pCmdUI) {
  // Unlike in UpdateCharacterCommand, the envelope editor is tested before the tool mode, so it
  // disables the command even when the command's own mode is active.
  if (skinEnvelopeRecord || g_nSimulationState != 0) {
    pCmdUI->Enable(FALSE);
    return;
  }
  if (ToolMode != 0 && ToolModeCommandId(ToolMode) == pCmdUI->m_nID) {
    pCmdUI->SetCheck(1);
    pCmdUI->Enable(TRUE);
    return;
  }
  pCmdUI->Enable(GetCurrentHumanoid() != nullptr);
}

// Merges nothing itself: it only enters tool mode 43 when the clipboard file exists. The merging
// and placing are in PlacePastedCharacter, which needs a world point.
void CVrmlDoc::OnEditPasteCharacter() {
  StopLiveModes();
  if (FileExists(GetClipboardTempFile(1)))
    SetToolMode(43, false);
  else
    AfxMessageBox(kNoCharacterCopied);
}

void CVrmlDoc::OnUpdateEditPasteCharacter(CCmdUI* pCmdUI) {
  if (g_nSimulationState != 0 || skinEnvelopeRecord) {
    pCmdUI->Enable(FALSE);
    return;
  }
  // Stays enabled with an empty clipboard; the command looks for the file itself and tells the
  // user when there is none.
  pCmdUI->Enable(TRUE);
  pCmdUI->SetCheck(ToolMode != 0 && ToolModeCommandId(ToolMode) == pCmdUI->m_nID ? 1 : 0);
}

void CVrmlDoc::PlacePastedCharacter(const double* worldPoint) {
  CNode__* loaded = MergeWorldFile(GetClipboardTempFile(1).GetString(), 0);
  // The mode ends before the result is tested, so a failed load does not leave the user in paste
  // mode.
  EndToolMode(true);
  if (!loaded || !worldPoint) return;
  double local[3];
  // A node's translation is relative to its parent, so the world point is first converted to the
  // working group's coordinates. Without a point the character stays where the file puts it.
  WorldToNodeLocal(m_pWorkingGroup, worldPoint, local);
  if (loaded->IsTransformGroup()) {
    auto* group = static_cast<CGroup*>(loaded);
    group->SetNodeTransform(local, nullptr, nullptr, nullptr, 0, 0);
    if (group->m_pLinkedNode) {
      RedrawAllViews(0);
      SetCurrentNode(group->m_pLinkedNode);
    }
  }
}

// MergeWorldFile has no parameter for the target, so the working group is swapped for the call and
// put back before returning, also when the load fails. The caller must handle a null result.
CNode__* CVrmlDoc::LoadCharacterClipboardInto(CGroup* workingGroup) {
  CGroup* saved = m_pWorkingGroup;
  m_pWorkingGroup = workingGroup;
  CNode__* loaded = MergeWorldFile(GetClipboardTempFile(1).GetString(), 0);
  m_pWorkingGroup = saved;
  return loaded;
}

void CVrmlDoc::RemapCharacterReferences(CHAnimHumanoid* oldHumanoid, CHAnimHumanoid* newHumanoid) {
  if (!oldHumanoid || !newHumanoid) return;
  // The scene's references into the old skeleton move to the joints of the
  // new one with the same H-Anim names; the two characters themselves are
  // not walked into.
  CSceneWalker walker(this, SceneWalkOp::RetargetToSkeleton, reinterpret_cast<std::intptr_t>(oldHumanoid));
  walker.m_node = newHumanoid;
  walker.Walk(nullptr);
}

void CVrmlDoc::OnEditSubstituteCharacter() {
  StopLiveModes();
  CHAnimHumanoid* old = GetCurrentHumanoid();
  // A humanoid that a pasted or loaded carrier holds goes with its carrier;
  // the new one comes in beside it.
  CNode__* doomed = old;
  if (CNode__* up = old ? old->GetParent() : nullptr; up && up->IsTransformGroup() && up->GetLinkedNode() == old)
    doomed = up;
  // If a Transform T in group G carries the humanoid, T is to be deleted and G receives the new
  // character. If the humanoid sits in G without a carrier, the humanoid itself is to be deleted
  // and G is again the owner.
  CGroup* owner = doomed && doomed->GetParent() ? doomed->GetParent()->AsGroup() : nullptr;
  // With nothing to replace, the command becomes an ordinary paste.
  if (!old || !owner) {
    OnEditPasteCharacter();
    return;
  }
  EndToolMode(true);
  CNode__* loaded = LoadCharacterClipboardInto(owner);
  if (!loaded) {
    AfxMessageBox(kNoCharacterCopied);
    return;
  }
  CHAnimHumanoid* fresh = LoadedHumanoid(loaded);
  if (!fresh) return;
  // The old character must still be in the scene here: the references are matched by its joint
  // names, and its info text and transform are read below. That is why it is deleted only at the
  // end.
  RemapCharacterReferences(old, fresh);
  fresh->SetInfo((fresh->m_strInfo + "\r\nBehavior Info:\r\n" + old->m_strInfo).GetString());
  double record[13];
  old->GetTransformRecord(record);
  // The new character takes over the old one's transform, so it stands in the same place.
  fresh->SetTransformFromRecord(record, 0, 0);
  DeleteNode(doomed, false, true, 1 | 2 | 4);
}

// Runs over the target's joints and looks each one up by name in the source. A joint with no
// namesake, or whose namesake is not a joint, keeps its own limits.
void CVrmlDoc::CopyJointLimitsByName(CHAnimHumanoid* target, CHAnimHumanoid* source) {
  if (!target || !source) return;
  CObList joints;
  CollectNodes(this, target, SceneWalkOp::CollectHAnimJoints, joints);
  for (POSITION pos = joints.GetHeadPosition(); pos;) {
    auto* joint = static_cast<CHAnimJoint*>(joints.GetNext(pos));
    CGroup* match = source->FindHAnimNodeByName(joint->m_strHAnimName.GetString());
    CHAnimJoint* from = match ? match->AsHAnimJoint(true) : nullptr;
    if (!from) continue;
    joint->SetConstraintMask(from->m_nConstraintMask, false);
    joint->SetUlimit(from->m_ULimit);
    joint->SetLlimit(from->m_LLimit);
  }
}

void CVrmlDoc::OnEditPasteCharacterJointLimits() {
  CHAnimHumanoid* humanoid = GetCurrentHumanoid();
  CGroup* owner = humanoid ? humanoid->GetOwnerGroup() : nullptr;
  if (!humanoid || !owner) return;
  EndToolMode(true);
  // The clipboard character is merged into the scene only for its limits to be read, and is
  // removed again below.
  CNode__* loaded = LoadCharacterClipboardInto(owner);
  if (!loaded) {
    AfxMessageBox(kNoCharacterCopied);
    return;
  }
  CHAnimHumanoid* copy = LoadedHumanoid(loaded);
  if (!copy) return;
  CopyJointLimitsByName(humanoid, copy);
  // Deletes what the load returned and not the humanoid found in it, so that a carrier goes
  // together with its character.
  DeleteNode(loaded, false, true, 1 | 2);
}

void CVrmlDoc::OnCharacterCreateCharacter() {
  CCharCreateWizardDlg dialog;
  if (dialog.DoModal() != IDOK || dialog.m_strPath.IsEmpty()) return;
  EndToolMode(true);
  // The loader leaves out the Site (0x20) and Segment (0x40) nodes that
  // the options leave out, keeping what they held.
  const unsigned flags = (dialog.m_bIncludeSites ? 0u : 0x20u) | (dialog.m_bIncludeSegments ? 0u : 0x40u);
  // The flags add up: leaving out only the sites gives 0x20, leaving out both kinds gives 0x60,
  // and keeping both gives 0.
  if (!MergeWorldFile(dialog.m_strPath.GetString(), flags)) return;
  RedrawAllViews(0);
}

// ---- the animation clipboard ----

void CVrmlDoc::OnEditCopyCharacterAnim() {
  CNode__* current = m_pCurrentNode;
  if (!current) return;
  CHAnimHumanoid* humanoid =
      current->m_nNodeKind == kNodeTProc ? static_cast<CTProc*>(current)->FindKeyedHumanoid() : nullptr;
  if (!humanoid) {
    AfxMessageBox("Sorry.  That Animation Node does not contain any H-Anim Joints");
    return;
  }
  // While the humanoid is set, key data travel as the H-Anim names of
  // their joints and the behaviour entries stay behind.
  const CString path = GetClipboardTempFile(2);
  std::remove(path.GetString());
  // The flag and the humanoid are set only around the save. Left set, they would make later saves
  // write in the character animation form too.
  m_bTransferCharacterAnimation = 1;
  m_pTransferHumanoid = humanoid;
  CNode__* carrier = current->GetParent();
  // When a group carries the animation, the group is saved instead, so that its transform comes
  // along. The paste command steps down through such groups again.
  SaveNodeSubtree(path.GetString(), nullptr, carrier && carrier->GetLinkedNode() == current ? carrier : current, 2);
  m_bTransferCharacterAnimation = 0;
  m_pTransferHumanoid = nullptr;
}

void CVrmlDoc::OnEditPasteCharacterAnim() {
  if (!m_pCurrentNode) return;
  const CString path = GetClipboardTempFile(2);
  if (!FileExists(path)) {
    AfxMessageBox("Sorry.  H-Anim Animation Clipboard is empty");
    return;
  }
  StopLiveModes();
  // The target is the character around the selected node, so any node inside it will do. The
  // clipboard's joint names are to be resolved in this humanoid, which may differ from the one
  // copied from.
  CHAnimHumanoid* humanoid = FindEnclosingHumanoid(m_pCurrentNode);
  CGroup* owner = humanoid ? humanoid->GetOwnerGroup() : nullptr;
  if (!humanoid || !owner) {
    AfxMessageBox("Sorry.  You need to select a Node inside an H-Anim Humanoid");
    return;
  }
  EndToolMode(true);
  CGroup* saved = m_pWorkingGroup;
  // The working group, the flag and the humanoid are set for the length of the merge and reset
  // straight after it, before the result is looked at, so a failed load leaves none of them
  // behind.
  m_pWorkingGroup = owner;
  m_bTransferCharacterAnimation = 1;
  m_pTransferHumanoid = humanoid;
  CNode__* loaded = MergeWorldFile(path.GetString(), 2);
  m_bTransferCharacterAnimation = 0;
  m_pTransferHumanoid = nullptr;
  m_pWorkingGroup = saved;
  // The loaded world's group carries the animation's Transform group.
  CNode__* carried = loaded;
  // Steps down through nested groups to the animation: a world group holding a Transform that
  // holds it takes two steps. The limit of four ends the descent in deeper nesting, and the
  // current node then stays as it was.
  for (int depth = 0; carried && carried->m_nNodeKind == kNodeGroup && carried->GetLinkedNode() && depth < 4; ++depth)
    carried = carried->GetLinkedNode();
  if (carried && carried->m_nNodeKind == kNodeTProc) SetCurrentNode(carried);
}

void CVrmlDoc::OnUpdateEditCharacterAnim(CCmdUI* pCmdUI) {
  // Any current node enables the command; whether it leads to an animation or a humanoid is tested
  // when the command runs.
  UpdateCharacterCommand(pCmdUI, m_pCurrentNode != nullptr, skinEnvelopeRecord != nullptr);
}
