// The Use page: the node a USE node stands for, chosen from a picked node
// and its parts, and the USE node's containerField. The page writes the USE
// node itself.
#pragma once

#include "platform/mfc/collections.h"
#include "platform/mfc/cstring.h"
#include "studio/properties/node_page.h"
#include "studio/scene/node_base.h"

class CGenericNode;
class CNode__;
class CNodePropSheet;
class CVrmlDoc;

class CUseDlg : public CNodePage {
  DECLARE_DYNAMIC(CUseDlg)
 public:
  CUseDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;

  void SetNode(CGenericNode* useNode, CVrmlDoc* document);
  void SetPickedNode(CNode__* node);
  void FillNodeList();
  void UpdateContainerFieldVisibility();
  void OnNodeChange();

  CNode__* GetRoot() const { return m_pRoot; }
  int GetEntryCount() const { return static_cast<int>(m_entryNodes.GetSize()); }
  CNode__* GetEntryNode(int index) const { return static_cast<CNode__*>(m_entryNodes[index]); }
  const CString& GetEntryText(int index) const { return m_entryTexts[index]; }

  int m_nIndex = -1;
  CString m_strContainerField;
  CString m_strUsedNode;

 protected:
  void InitPage() override;

 private:
  CGenericNode* m_pUseNode = nullptr;
  CVrmlDoc* m_pDoc = nullptr;
  CNode__* m_pRoot = nullptr;
  CObArray m_entryNodes;
  CStringArray m_entryTexts;
};
