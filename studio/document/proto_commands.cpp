// The PROTO, Script, ROUTE and USE creation that a click in a 3-D view
// performs, the commands that add interface fields and fieldValues, Edit
// Proto Bindings and the PROTO generation wizard.
#include <vector>

#include "platform/ui/commdlg.h"
#include "studio/document/document_panels.h"
#include "studio/document/node_places.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/studio_app.h"

namespace {

// The click point in the working group's frame.
void LocalPoint(CVrmlDoc* doc, const double* point, double* local) {
  // The result is zeroed first, so callers may ask for the point before they check that a working
  // group exists.
  local[0] = local[1] = local[2] = 0;
  if (point && doc->m_pWorkingGroup) WorldToNodeLocal(doc->m_pWorkingGroup, point, local);
}

// A null node passes straight through, leaving selection and current node as they were, so a
// creator can return this result directly.
CNode__* Finish(CVrmlDoc* doc, CNode__* node) {
  if (!node) return nullptr;
  doc->SelectNode(node, true);
  doc->SetCurrentNode(node);
  return node;
}

}  // namespace

// The click point is ignored because a Script gets no position. The current node is cleared before
// the working group is checked, so a failed creation also leaves no current node.
CNode__* CVrmlDoc::CreateScriptAt(const double*) {
  SetCurrentNode(nullptr);
  if (!m_pWorkingGroup) return nullptr;
  auto* script = static_cast<CGenericNode*>(NewGenericNode(m_pWorkingGroup, "Script", false));
  if (!script) return nullptr;
  script->SetText("ecmascript:\nfunction initialize() {\n\t\n}\n");
  script->AppendField("SFBool", "directOutput", "FALSE");
  script->AppendField("SFBool", "mustEvaluate", "FALSE");
  script->SetContainerField("children");
  return Finish(this, script);
}

// Both kinds get a name and a ProtoInterface. An external declaration adds a url to say where its
// body lives, while a local one gets a ProtoBody after the interface.
CNode__* CVrmlDoc::CreateProtoDeclarationAt(const double*, bool external) {
  SetCurrentNode(nullptr);
  if (!m_pWorkingGroup) return nullptr;
  auto* decl = static_cast<CGenericNode*>(
      NewGenericNode(m_pWorkingGroup, external ? "ExternProtoDeclare" : "ProtoDeclare", false));
  if (!decl) return nullptr;
  decl->AppendField("SFString", "name", "MyProto");
  if (external) decl->AppendField("MFString", "url", "");
  auto* iface = new CGenericNode("ProtoInterface");
  iface->m_strContainerField = "ProtoInterface";
  decl->AddChildNode(iface);
  if (!external) {
    auto* body = new CGenericNode("ProtoBody");
    body->m_strContainerField = "ProtoBody";
    decl->AddChildNode(body);
  }
  return Finish(this, decl);
}

CNode__* CVrmlDoc::CreateProtoInstanceAt(const double* point) {
  double local[3];
  // The point is converted before SetCurrentNode runs, while the working group is still the one
  // the click was made in.
  LocalPoint(this, point, local);
  SetCurrentNode(nullptr);
  if (!m_pWorkingGroup) return nullptr;
  auto* instance = static_cast<CGenericNode*>(NewGenericNode(m_pWorkingGroup, "ProtoInstance", false));
  if (!instance) return nullptr;
  // Without a Transform above the instance the click position is dropped and the instance is still
  // made.
  if (CGroup* carrier = instance->FindTransform()) carrier->SetNodeTransform(local, nullptr, nullptr, nullptr, 1, 1);
  instance->SetContainerField("children");
  // FindProtoDeclarationParts finds nothing for an empty name, so the instance has no expansion
  // until a name is filled in.
  instance->AppendField("SFString", "name", "");
  AssignDefaultName(instance);
  return Finish(this, instance);
}

CNode__* CVrmlDoc::CreateRouteAt(const double* point) {
  double local[3];
  LocalPoint(this, point, local);
  SetCurrentNode(nullptr);
  if (!m_pWorkingGroup) return nullptr;
  auto* route = new CRoute;
  // The last three numbers are the translation: a local point of (2, 0, 5) fills entries 9 to 11
  // with 2, 0 and 5.
  const double matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, local[0], local[1], local[2]};
  auto* carrier = new CGroup(matrix, m_pWorkingGroup, route);
  carrier->SetNodeTransform(local, nullptr, nullptr, nullptr, 1, 1);
  // The carrier was given the route as its linked node; this sets the link back up, and CarrierOf
  // needs both.
  route->SetParent(carrier);
  AssignDefaultName(route);
  return Finish(this, route);
}

CNode__* CVrmlDoc::CreateUseAt(const double* point) {
  double local[3];
  LocalPoint(this, point, local);
  SetCurrentNode(nullptr);
  if (!m_pWorkingGroup) return nullptr;
  auto* use = static_cast<CGenericNode*>(NewGenericNode(m_pWorkingGroup, "", false));
  if (!use) return nullptr;
  use->m_nGenericFlags |= 4;
  if (CGroup* carrier = use->FindTransform()) carrier->SetNodeTransform(local, nullptr, nullptr, nullptr, 1, 1);
  return Finish(this, use);
}

void CVrmlDoc::OnAppendFieldValue() {
  // Anything but a ProtoInstance is left alone, and the running tool mode is not ended for it.
  CGenericNode* instance = m_pCurrentNode ? m_pCurrentNode->AsGenericNodeOfType("ProtoInstance") : nullptr;
  if (!instance) return;
  EndToolMode(false);
  // Null arguments make AddFieldValueNode use its own defaults, the name NewFieldValue and an
  // empty value.
  if (CGenericNode* value = AddFieldValueNode(instance, nullptr, nullptr)) {
    SelectNode(value, true);
    SetCurrentNode(value);
  }
}

void CVrmlDoc::OnAddFieldDeclaration() {
  CGenericNode* generic = m_pCurrentNode ? m_pCurrentNode->AsGenericNode() : nullptr;
  if (!generic) return;
  EndToolMode(false);
  if (CGenericNode* field = AddFieldDeclaration(generic)) {
    SelectNode(field, true);
    SetCurrentNode(field);
  }
}

// The search for the declaration starts at the node itself, so the node may be the ProtoDeclare or
// anything below it. A null restore leaves the current node untouched throughout.
void CVrmlDoc::EditProtoBindings(CNode__* node, CNode__* restore) {
  CGenericNode* decl = FindGenericAncestor(node, "ProtoDeclare", 0);
  if (!decl) return;
  // The current node is put aside while the dialog can change the declaration, and set again once
  // the instances have been marked.
  if (restore) SetCurrentNode(nullptr);
  if (m_pPanels) m_pPanels->RunProtoBindingDialog(decl, node);
  decl->MarkEnclosingProtosChanged(true);
  // The name is read after the dialog has closed, so a name changed there is the one whose
  // instances are marked stale.
  MarkProtoInstancesStale(decl->GetFieldValueText("name"));
  if (restore) SetCurrentNode(restore);
}

void CVrmlDoc::OnEditProtoBindings() {
  if (!m_pCurrentNode) return;
  if (FindGenericAncestor(m_pCurrentNode, "ProtoDeclare", 0)) EditProtoBindings(m_pCurrentNode, m_pCurrentNode);
}

void CVrmlDoc::OnProtoGenerationWizard() {
  CStudioApp* app = CStudioApp::Get();
  bool setAll = app && app->GetSettingInt("Config", "SetAllDefValues", 0) > 0;
  const CString start = GetDocumentFolder() + "/*.x3d;*.wrl;*.x3dv";
  CStringList entries;
  // A cancelled wizard returns here, before the setting is stored, so only an accepted choice is
  // remembered for the next run.
  if (!m_pPanels || !m_pPanels->RunProtoWizard(start, entries, setAll)) return;
  if (app) app->SetSettingInt("Config", "SetAllDefValues", setAll ? 1 : 0);
  std::vector<CString> files;
  for (POSITION pos = entries.GetHeadPosition(); pos;) files.push_back(entries.GetNext(pos));
  if (!files.empty()) GenerateProtoInstances(files, setAll);
}

// Works in two passes. The first finds or makes a declaration for each file and builds an instance
// in a loose carrier; the second attaches the carriers, so every new declaration exists before the
// first instance enters the scene. The result counts instances, which can be fewer than the files.
int CVrmlDoc::GenerateProtoInstances(const std::vector<CString>& files, bool setAllDefaults) {
  if (!m_pWorkingGroup) return 0;
  // Known declarations by their first url, and the names in use.
  CObList externs, protos;
  FindGenericNodes("ExternProtoDeclare", externs);
  FindGenericNodes("ProtoDeclare", protos);
  CStringList knownNames;
  for (POSITION pos = protos.GetHeadPosition(); pos;)
    knownNames.AddTail(static_cast<CGenericNode*>(protos.GetNext(pos))->GetFieldValueText("name"));
  auto firstUrl = [](CGenericNode* decl) {
    CField* url = decl->FindField("url");
    CString text;
    // The kind is checked before the cast. A declaration without a url gives an empty text, which
    // matches no file that has a path.
    if (url && url->m_nKind == 11 && static_cast<CStringArrayField*>(url)->m_Values.GetSize() > 0)
      text = static_cast<CStringArrayField*>(url)->m_Values[0];
    text.Replace('\\', '/');
    return text;
  };
  // Without a folder the chosen paths stay as they are.
  const CString folder = GetDocumentFolder();
  // A made-up file name in the document's folder serves as the base from which relative paths are
  // worked out.
  const CString folderFile = folder + "/x";
  std::vector<CGroup*> carriers;
  for (CString path : files) {
    path.Replace('\\', '/');
    CString relative = folder.IsEmpty() ? path : ::MakeRelativePath(folderFile, path);
    if (relative.IsEmpty()) relative = path;
    relative.Replace('\\', '/');
    CGenericNode* decl = nullptr;
    CString name;
    // New declarations are added to this list too, so a file chosen twice gets one declaration and
    // two instances.
    for (POSITION pos = externs.GetHeadPosition(); pos && !decl;) {
      auto* candidate = static_cast<CGenericNode*>(externs.GetNext(pos));
      if (firstUrl(candidate) == relative) {
        decl = candidate;
        name = candidate->GetFieldValueText("name");
      }
    }
    if (!decl) {
      name = "MyProto";
      // The search starts at 1, so a leading # does not count. For "cars.x3d#Wheel" the # is at 8
      // and the name becomes "Wheel"; without one it stays "MyProto".
      const int hash = relative.Find('#', 1);
      if (hash > 0) name = relative.Mid(hash + 1);
      // Suffixes are tried until the name is not in the list, and the result is added so that
      // later files avoid it as well.
      for (int attempt = 0; knownNames.Find(name); ++attempt) AddUniqueSuffix(name, attempt);
      knownNames.AddTail(name);
      decl = static_cast<CGenericNode*>(NewGenericNode(m_pWorkingGroup, "ExternProtoDeclare", false));
      if (!decl) continue;
      decl->AppendField("SFString", "name", name);
      CField* url = decl->AppendField("MFString", "url", "");
      if (url && url->m_nKind == 11) static_cast<CStringArrayField*>(url)->m_Values.Add(relative);
      auto* iface = new CGenericNode("ProtoInterface");
      iface->m_strContainerField = "ProtoInterface";
      decl->AddChildNode(iface);
      externs.AddTail(decl);
      // The url has to be in place before this call, and the interface is needed before
      // AddDefaultFieldValues is given the declaration.
      LoadExternProtoInterface(decl, false);
    }
    // A reused declaration may have no name; an instance could not refer to it, so the file is
    // skipped.
    if (name.IsEmpty()) continue;
    auto* instance = static_cast<CGenericNode*>(NewGenericNode(nullptr, "ProtoInstance", false));
    instance->SetContainerField("children");
    instance->AppendField("SFString", "name", name);
    AssignDefaultName(instance);
    if (setAllDefaults) AddDefaultFieldValues(instance, decl);
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    auto* carrier = new CGroup(identity, nullptr, instance);
    // The instance was made without a parent, so its link to the carrier is set by hand.
    instance->SetParent(carrier);
    carriers.push_back(carrier);
  }
  for (CGroup* carrier : carriers) {
    carrier->AttachToParent(m_pWorkingGroup);
    SelectNode(carrier, true);
  }
  return static_cast<int>(carriers.size());
}
