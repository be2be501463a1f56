// What an export leaves out, said in its messages: a node that is not
// written is reported with a warning, once per export, so that nothing
// vanishes without a word; a USE is written only after its DEF.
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

void CSceneWriter::ReportLeftOutField(const CString& nodeType, const CString& field) {
  if (!m_ReportedFields.insert((nodeType + "." + field).str()).second) return;
  ++m_nWarningCount;
  m_strMessages += "Warning: " + nodeType + " " + field + "\r\nIt is not a field of X3D 3.0, which the XML encoding is "
                   "checked against\r\nSkipping Field\r\n\r\n";
}

void CSceneWriter::WriteUseOfWrittenNode(const char* fieldName, const char* typeName, CNode__* useNode) {
  CNode__* target = useNode ? useNode->m_pUseTarget : nullptr;
  if (!target) return;
  if (IsNameWritten(target->m_strDefName))
    WriteUse(fieldName, typeName, target->m_strDefName);
  else
    ReportLeftOut(useNode, "It is a USE of " + target->m_strDefName + ", which is not written before it");
}
