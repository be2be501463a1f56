// What an export leaves out, said in its messages. Nodes kept by type name
// (generic nodes: any X3D node without a studio class, Script and the PROTO
// machinery) are not written by the export yet, nor are ROUTE nodes and
// EXPORT statements: each one met is reported with a warning, once per
// export, so that nothing vanishes without a word. A Shape or ROUTE inside a
// node that is left out is left out with it and gets a warning of its own.
#include <string>

#include "studio/document/vrml_doc.h"
#include "studio/export/scene_writer.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/node_base.h"

namespace {

// The node's label, which begins with its type name (a studio Shape is
// labelled by its geometry: "Shape" is put in front).
CString LeftOutLabel(CSceneWriter* writer, CNode__* node) {
  CString type;
  node->GetTypeName(type, 1);
  CString label = writer->m_pDocument ? writer->m_pDocument->GetNodeLabel(node)
                                      : (node->m_strDefName.IsEmpty() ? type : type + ":  " + node->m_strDefName);
  if (node->m_nNodeKind == kNodeShape && label.Left(5) != "Shape") label = "Shape " + label;
  return label;
}

bool IsShapeOrRoute(CNode__* node) {
  if (node->m_nNodeKind == kNodeShape || node->m_nNodeKind == kNodeRoute) return true;
  CGenericNode* generic = node->AsGenericNode();
  return generic && (generic->m_strNodeType == "Shape" || generic->m_strNodeType == "ROUTE");
}

// Calls fn for every node below the node: group children and the carrier's
// node, the nodes of a generic node's fields and those it owns, a Shape's
// geometry and appearance. Each node once; USE nodes are not followed.
template <class Fn>
void ForEachNodeBelow(CNode__* node, std::unordered_set<const CNode__*>& seen, Fn fn) {
  auto visit = [&](CNode__* child) {
    if (!child || !seen.insert(child).second) return;
    fn(child);
    if (!child->m_pUseTarget) ForEachNodeBelow(child, seen, fn);
  };
  if (CGroup* group = node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr) {
    for (POSITION pos = group->m_Children.GetHeadPosition(); pos;) visit(static_cast<CNode__*>(group->m_Children.GetNext(pos)));
    visit(group->m_pLinkedNode);
  }
  if (CGenericNode* generic = node->AsGenericNode()) {
    for (POSITION pos = generic->m_Fields.GetHeadPosition(); pos;) ForEachNodeHeld(generic->m_Fields.GetNext(pos), visit);
    if (CObList* owned = generic->GetNodeList())
      for (POSITION pos = owned->GetHeadPosition(); pos;) visit(static_cast<CNode__*>(owned->GetNext(pos)));
  }
}

}  // namespace

bool CSceneWriter::ReportLeftOut(CNode__* node, const CString& reason) {
  if (!node || !m_ReportedNodes.insert(node).second) return false;
  bool route = node->m_nNodeKind == kNodeRoute;
  if (CGenericNode* generic = node->AsGenericNode()) route = generic->m_strNodeType == "ROUTE";
  ++m_nWarningCount;
  m_strMessages += "Warning: " + LeftOutLabel(this, node) + "\r\n" + reason + "\r\n" +
                   (route ? "Skipping ROUTE" : "Skipping Node") + "\r\n\r\n";
  return true;
}

void CSceneWriter::ReportLeftOutWithContents(CNode__* node, const CString& reason) {
  if (!ReportLeftOut(node, reason)) return;
  CString inside = "It stands inside " + LeftOutLabel(this, node) + ", which is not exported";
  std::unordered_set<const CNode__*> seen{node};
  ForEachNodeBelow(node, seen, [&](CNode__* below) {
    if (IsShapeOrRoute(below)) ReportLeftOut(below, inside);
  });
}

void CSceneWriter::WriteUseOfWrittenNode(const char* fieldName, const char* typeName, CNode__* useNode) {
  CNode__* target = useNode ? useNode->m_pUseTarget : nullptr;
  if (!target) return;
  if (IsNameWritten(target->m_strDefName))
    WriteUse(fieldName, typeName, target->m_strDefName);
  else
    ReportLeftOut(useNode, "It is a USE of " + target->m_strDefName + ", which is not written before it");
}

void CSceneWriter::ReportRoutesNotWritten() {
  for (POSITION pos = m_RouteNodes.GetHeadPosition(); pos;) {
    auto* route = static_cast<CNode__*>(m_RouteNodes.GetNext(pos));
    CString key;
    key.Format("route:%p", static_cast<void*>(route));
    void* written = nullptr;
    if (route && !m_WrittenRoutes.Lookup(key, written)) ReportLeftOut(route, "Zorv Studio does not export ROUTEs yet");
  }
}

void CSceneWriter::ReportExportMarks(CNode__* root) {
  if (!root) return;
  std::unordered_set<const CNode__*> seen{root};
  auto report = [&](CNode__* node) {
    if (!(node->m_nFlags2 & kNodeFlag2Exported) || node->FindEnclosingProtoDeclare(false)) return;
    CString statement = "EXPORT " + node->m_strDefName;
    if (!node->GetExportName().IsEmpty()) statement += " AS " + node->GetExportName();
    ++m_nWarningCount;
    m_strMessages += "Warning: " + statement + "\r\nZorv Studio does not export EXPORT statements yet\r\n\r\n";
  };
  report(root);
  ForEachNodeBelow(root, seen, report);
}

// Until generic nodes are written, each one reached is reported with the
// Shapes and ROUTEs it holds.
int CGenericNode::Write(CSceneWriter* writer) {
  writer->ReportLeftOutWithContents(this, "Zorv Studio does not export this node yet");
  return 0;
}
