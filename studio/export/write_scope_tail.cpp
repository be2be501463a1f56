// The end of a scope of the export (the scene, or one PROTO body): what the
// behaviour writers collected while the scope's nodes were written (the
// interpolators, the generated networks and their ROUTE lines, the start-up
// TimeSensor), then the scope's ROUTE nodes. Also the EXPORT statements after
// the scene, the declaration of the outside animation PROTO, and the fixed
// texts that wrap an avatar export in its PROTO.
#include <cstdio>
#include <filesystem>
#include <unordered_set>

#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/export/scene_writer.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/node_base.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/studio_app.h"

namespace {

CString InstallFilePath(const char* name, const char* folder) {
  CStudioApp* app = CStudioApp::Get();
  return app ? app->MakeProgramPath(name, folder) : CString(folder) + "/" + name;
}

bool FileExists(const CString& path) {
  std::error_code error;
  return !path.IsEmpty() && std::filesystem::is_regular_file(path.GetString(), error);
}

// Copies a text file into the export as it stands, in chunks of at most 199
// characters; false when it cannot be opened.
bool CopyFileText(CSceneWriter* writer, const CString& path) {
  FILE* in = std::fopen(path.GetString(), "r");
  if (!in) return false;
  char chunk[200];
  while (std::fgets(chunk, sizeof chunk, in)) writer->Print("%s", chunk);
  std::fclose(in);
  return true;
}

// The avatar's gesture files of one kind ("gst" bodies or "rrt" ROUTEs) for
// every gesture that no animation of the scene takes.
void WriteGestureFiles(CSceneWriter* writer, const char* extension) {
  for (int n = 1; n <= 8; ++n) {
    if (writer->m_nGestureMask & (1 << n)) continue;
    CString name;
    name.Format("ccgest%d.%s", n, extension);
    CString path = InstallFilePath(name, "stf");
    if (!CopyFileText(writer, path)) AfxMessageBox("ERROR\nCant find gesture file:\n" + path);
  }
}

// Calls fn for the node and every node below it: group children and the
// carrier's node, the nodes of a generic node's fields and those it owns.
// Each node once; USE nodes are not followed.
template <class Fn>
void ForEachNodeAtOrBelow(CNode__* start, Fn fn) {
  std::unordered_set<const CNode__*> seen;
  std::vector<CNode__*> pending{start};
  while (!pending.empty()) {
    CNode__* node = pending.back();
    pending.pop_back();
    if (!node || !seen.insert(node).second) continue;
    fn(node);
    if (node->m_pUseTarget) continue;
    std::vector<CNode__*> below;
    if (CGroup* group = node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr) {
      for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
        below.push_back(static_cast<CNode__*>(group->m_Children.GetNext(pos)));
      below.push_back(group->m_pLinkedNode);
    }
    if (CGenericNode* generic = node->AsGenericNode()) {
      for (POSITION pos = generic->m_Fields.GetHeadPosition(); pos;)
        ForEachNodeHeld(generic->m_Fields.GetNext(pos), [&](CNode__* child) { below.push_back(child); });
      if (CObList* owned = generic->GetNodeList())
        for (POSITION pos = owned->GetHeadPosition(); pos;) below.push_back(static_cast<CNode__*>(owned->GetNext(pos)));
    }
    // Children in their order: the last pushed is taken first.
    for (auto it = below.rbegin(); it != below.rend(); ++it) pending.push_back(*it);
  }
}

}  // namespace

bool CSceneWriter::IsInScope(CNode__* node, CNode__* scope) {
  return node && static_cast<CNode__*>(node->FindEnclosingProtoDeclare(false)) == scope;
}

void CSceneWriter::WriteScopeTail(CNode__* scope) {
  CNode__* scopeRoot = scope ? scope : m_pExportRoot;
  // 1. Re-arm the once-per-pass flags.
  auto rearm = [&] {
    if (m_pDocument && scopeRoot) m_pDocument->MarkAllNodesChanged(scopeRoot);
  };
  rearm();
  CStringList starts;
  std::vector<CNode__*> nodes;
  for (POSITION pos = m_BehaviourNodes.GetHeadPosition(); pos;) {
    auto* node = static_cast<CNode__*>(m_BehaviourNodes.GetNext(pos));
    if (IsInScope(node, scope)) nodes.push_back(node);
  }
  // 2. Sounds and animations that start at load; the interpolators.
  for (CNode__* node : nodes) {
    if (node->m_nNodeKind == kNodeSound) {
      auto* sound = static_cast<CSound*>(node);
      if (sound->m_bStartWithSimulation) starts.AddTail(sound->GetAudioClipName() + ".startTime");
    } else if (node->m_nNodeKind == kNodeTProc) {
      auto* animation = static_cast<CTProc*>(node);
      animation->WriteKeyframeNodes(this);
      if (animation->m_bAutoStart) starts.AddTail(animation->m_strDefName + ".startTime");
    }
  }
  // 3. The toggled nodes of the scope.
  m_ToggleMap.RemoveAll();
  for (CNode__* node : nodes) {
    CObList* entries = node->m_nNodeKind == kNodeTProc    ? &static_cast<CTProc*>(node)->m_Triggers
                       : node->m_nNodeKind == kNodeSensor ? &static_cast<CSensor*>(node)->m_Triggers
                                                          : nullptr;
    if (!entries) continue;
    for (POSITION pos = entries->GetHeadPosition(); pos;) {
      auto* entry = static_cast<CTrigger*>(entries->GetNext(pos));
      CNode__* target = entry ? entry->m_pTarget : nullptr;
      if (!target) continue;
      int kind = target->m_nNodeKind;
      bool toggled = (kind == kNodeTProc && entry->m_nAction == 3) || (kind == kNodeLight && entry->m_nAction == 2) ||
                     ((kind == kNodeShape || kind == kNodeSound) && entry->m_nAction == 3);
      if (toggled) m_ToggleMap.SetAt(target, 0);
    }
  }
  rearm();
  // 4. The shape scripts.
  if (!m_nAnimationProtos)
    for (CNode__* node : nodes)
      if (node->m_nNodeKind == kNodeTProc) static_cast<CTProc*>(node)->WriteShapeScript(this);
  // 5. The networks and the interpolators' ROUTE lines.
  rearm();
  for (CNode__* node : nodes) {
    if (node->m_nNodeKind == kNodeSensor)
      static_cast<CSensor*>(node)->WriteTriggerNetworks(this);
    else if (node->m_nNodeKind == kNodeTProc && !m_nAnimationProtos)
      static_cast<CTProc*>(node)->WriteKeyframeRoutes(this);
  }
  // 6. - 9. Toggles, the start-up TimeSensor, the avatar's gestures.
  WriteToggleNodes(scope);
  WriteInitTimeSensor(starts);
  if (!scope && (m_nExportFlags & 0x08)) WriteAvatarGestures();
  QueueInitRoutes(starts);
  // 10. The queued ROUTE lines, each once.
  for (POSITION pos = m_RouteLines.GetHeadPosition(); pos;) WriteRoute(m_RouteLines.GetNext(pos));
  m_RouteLines.RemoveAll();
  // 11. The scope's ROUTE nodes.
  int savedPass = m_nProtoPass;
  m_nProtoPass = 2;
  for (POSITION pos = m_RouteNodes.GetHeadPosition(); pos;) {
    auto* route = static_cast<CNode__*>(m_RouteNodes.GetNext(pos));
    if (IsInScope(route, scope)) route->Write(this);
  }
  m_nProtoPass = savedPass;
}

void CSceneWriter::WriteInitTimeSensor(const CStringList& starts) {
  if (starts.IsEmpty()) return;
  if (!WriteNodeBegin("TimeSensor", "tovin_init", nullptr)) {
    WriteFloatField("cycleInterval", 0.1);
    WriteBoolField("loop", true);
    WriteNodeEnd();
  }
}

void CSceneWriter::QueueInitRoutes(const CStringList& starts) {
  if (starts.IsEmpty()) return;
  for (POSITION pos = starts.GetHeadPosition(); pos;) {
    const CString& target = starts.GetNext(pos);
    if (target.GetLength() > 3) WriteRoute("ROUTE tovin_init.cycleTime TO " + target);
  }
  WriteRoute("ROUTE tovin_init.cycleTime TO tovin_init.stopTime");
}

void CVrmlDoc::CollectExportedNodes(CNode__* node, CObList& list) {
  if (!node) return;
  ForEachNodeAtOrBelow(node, [&](CNode__* below) {
    if ((below->m_nFlags2 & kNodeFlag2Exported) && !below->FindEnclosingProtoDeclare(true)) list.AddTail(below);
  });
}

void CSceneWriter::WriteExports(CNode__* root) {
  if (!root) return;
  CObList exported;
  CVrmlDoc::CollectExportedNodes(root, exported);
  for (POSITION pos = exported.GetHeadPosition(); pos;) {
    auto* node = static_cast<CNode__*>(exported.GetNext(pos));
    CString name = node->m_strDefName;
    MakeValidDefName(name);
    CString alias = node->GetExportName();
    // An EXPORT names a DEF of the file: a node that was not written under
    // its name cannot be exported.
    if (name.IsEmpty() || !IsNameWritten(name)) {
      ++m_nWarningCount;
      m_strMessages += "Warning: EXPORT " + (name.IsEmpty() ? CString("of a node without a DEF name") : name) +
                       " names a node that was not written\r\nSkipping EXPORT\r\n\r\n";
      continue;
    }
    MakeValidDefName(alias);
    if (m_bXml) {
      CloseOpenHead();
      if (!alias.IsEmpty())
        Print("<EXPORT localDEF='%s' AS='%s'/>\n", name.GetString(), alias.GetString());
      else
        Print("<EXPORT localDEF='%s'/>\n", name.GetString());
    } else if (!alias.IsEmpty()) {
      Print("EXPORT %s AS %s\n", name.GetString(), alias.GetString());
    } else {
      Print("EXPORT %s\n", name.GetString());
    }
  }
}

void CSceneWriter::WriteAnimationProtoDeclaration() {
  CString path = InstallFilePath("ROdu3DIravidovo.wrl", "protos");
  if (!FileExists(path)) path = InstallFilePath("ROdu3DIravidovo.x3d", "protos");
  if (!FileExists(path)) {
    m_strMessages += "Error: Cant Find VEva3Z Animation Proto at " + path + "\r\n\r\n";
    ++m_nErrorCount;
    return;
  }
  // The declaration names the file; the interface is read from it when the
  // file's EXTERNPROTO interfaces are resolved.
  CGenericNode declaration("ExternProtoDeclare");
  declaration.AppendField("SFString", "name", "ROdu3DIravidovo");
  CField* url = declaration.AppendField("MFString", "url", "");
  if (url && url->m_nKind == 11) {
    auto* list = static_cast<CStringArrayField*>(url);
    list->m_Values.RemoveAll();
    list->m_Values.Add(path + "#Animation");
  }
  auto* iface = new CGenericNode("ProtoInterface");
  declaration.AddChildNode(iface);
  if (m_pDocument) m_pDocument->LoadExternProtoInterface(&declaration, true);
  int savedPass = m_nProtoPass;
  m_nProtoPass = 1;
  declaration.Write(this);
  m_nProtoPass = savedPass;
}

void CSceneWriter::WriteAvatarProtoHead() {
  Print("PROTO Avatar [\n");
  for (int n = 1; n <= 8; ++n) Print("exposedField SFTime gesture%d 0\n", n);
  Print("exposedField SFInt32 whichChoice 0\n");
  Print("eventIn SFBool set_isWalking\n");
  Print("exposedField SFBool isIdle FALSE\n");
  Print("exposedField SFFloat walkingSpeed 1\n");
  Print("exposedField MFString chatText [\"hello\"]\n");
  Print("exposedField SFBool showChatText FALSE\n");
  Print("] {\n");
  Print("Switch { \n");
  Print("whichChoice IS whichChoice\n");
  Print("choice [\n");
  Print("DEF topheadcc Transform {\n");
  Print("children [\n");
}

void CSceneWriter::WriteAvatarGestures() {
  WriteGestureFiles(this, "gst");
  Print("DEF WalkingBF BooleanFilter {\n");
  Print("set_boolean IS set_isWalking\n");
  Print("}\n");
  Print("DEF WalkStartTT TimeTrigger {}\n");
  Print("DEF WalkingBFNeg BooleanFilter {}\n");
  Print("]}]}\n");
}

void CVrmlDoc::WriteAvatarTail(CSceneWriter* writer) {
  if (!writer) return;
  WriteGestureFiles(writer, "rrt");
  writer->Print("ROUTE WalkingBF.inputTrue TO WalkStartTT.set_boolean\n");
  writer->Print("ROUTE WalkingBF.inputFalse TO WalkingBFNeg.set_boolean\n");
  for (POSITION pos = writer->m_BehaviourNodes.GetHeadPosition(); pos;) {
    auto* node = static_cast<CNode__*>(writer->m_BehaviourNodes.GetNext(pos));
    if (node->m_nNodeKind != kNodeTProc || !static_cast<CTProc*>(node)->m_bWalkTrigger) continue;
    const char* name = node->m_strDefName.GetString();
    writer->Print("ROUTE WalkStartTT.triggerTime TO %s.startTime\n", name);
    writer->Print("ROUTE WalkingBF.inputTrue TO %s.loop\n", name);
    writer->Print("ROUTE WalkingBFNeg.inputNegate TO %s.loop\n", name);
  }
  writer->Print("}\nAvatar { }\n");
}
