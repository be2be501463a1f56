// The Route page: both ends of a ROUTE, each a picked node whose fields (and
// those of its parts) that can serve the end are offered in a list, with a
// plain verdict on the route's validity. Script and proto-interface ends
// can get a new field declaration or have the chosen one edited. The page
// writes the route itself whenever an end's node or field changes.
#pragma once

#include "platform/mfc/collections.h"
#include "platform/mfc/cstring.h"
#include "platform/ui/gdi.h"
#include "studio/properties/node_page.h"
#include "studio/scene/node_base.h"

class CGenericNode;
class CNode__;
class CNodePropSheet;
class CRoute;
class CVrmlDoc;

class CRouteDlg : public CNodePage {
  DECLARE_DYNAMIC(CRouteDlg)
 public:
  CRouteDlg();
  ~CRouteDlg() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;

  void SetRoute(CRoute* route, CVrmlDoc* document);
  void SetPickedNode(CNode__* node);
  void Refresh();
  void FillSide(int end);
  void Validate();
  void OnFieldChange(int end);
  void AddField(int end);
  void EditField(int end);
  // Name, type and access type of the end's selected entry; whether the
  // end has a picked node and a selection inside its entries (the outputs
  // are left alone otherwise).
  bool GetSideFieldInfo(int end, CString& name, CString& type, CString& access) const;

  CRoute* GetRoute() const { return m_pRoute; }
  CNode__* GetPickedNode(int end) const { return m_pPicked[end]; }
  int GetSelection(int end) const { return m_nIndex[end]; }
  int GetEntryCount(int end) const { return static_cast<int>(m_fieldNames[end].GetSize()); }
  CString GetEntryText(int end, int index) const;
  CString GetEntryField(int end, int index) const { return m_fieldNames[end][index]; }
  bool IsValid() const { return m_bValid != 0; }
  const CString& GetValidityText() const { return m_strValidity; }
  const CString& GetHint() const { return m_strHint; }
  int GetPickEnd() const { return m_nPickEnd; }

  CString m_strNodeText[2];
  int m_nIndex[2] = {-1, -1};

 protected:
  const NodePageTip* Tips(int& count) const override;
  void InitPage() override;

 private:
  // The target of Add Field and Edit Field: the end's node as a Script, else
  // as a ProtoInterface.
  CGenericNode* EditTarget(int end) const;
  // Stores the route's node, field and import name of an end, each with the
  // modified notification only when it differs.
  void StoreEnd(int end, CNode__* node, const CString& field, const CString& importName);
  void LoadControls();

  CRoute* m_pRoute = nullptr;
  CVrmlDoc* m_pDoc = nullptr;
  int m_nPickEnd = 0;
  CNode__* m_pPicked[2] = {nullptr, nullptr};
  CObArray m_owners[2];
  CStringArray m_importNames[2];
  CStringArray m_types[2];
  CStringArray m_access[2];
  CStringArray m_fieldNames[2];
  CStringArray m_entryTexts[2];
  CBitmap m_validBitmap, m_invalidBitmap;
  BYTE m_bValid = 0;
  CString m_strValidity, m_strHint, m_strName[2], m_strType[2];
};

