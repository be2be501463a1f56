// What every page of the node property sheet shares: its template, its tool
// tips (shown only while the application's tool-tip setting is on), the
// keyboard (releasing Enter applies the sheet, releasing Escape gives the
// focus to the 3-D view) and the rule that an edit losing the focus or a
// check box or radio button being clicked applies the sheet.
#pragma once

#include "platform/ui/propsheet.h"
#include "platform/ui/tooltip.h"

class CNode__;
class CNodePropSheet;
class CVrmlDoc;

// A control of a page and the string with its tip.
struct NodePageTip {
  int control;
  UINT text;
};

class CNodePage : public CPropertyPage {
  DECLARE_DYNAMIC(CNodePage)
 public:
  explicit CNodePage(UINT nIDTemplate);

  // The base initialisation, the tool tips of Tips(), then InitPage().
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  // An edit losing the focus and a check box or radio button being clicked
  // apply the sheet, unless the page's message map handles the notification.
  BOOL OnCommand(UINT nID, UINT nCode) override;
  // The first activation after the page got its window tells the document
  // (a wider page may need a wider sheet).
  BOOL OnSetActive() override;

  // The sheet's ApplyToNode for the shown node.
  void ApplySheet();
  // Whether the page's window exists.
  bool HasWindow() const { return GetSafeHwnd() != nullptr; }
  // The geometry a page of a later subsystem shows (the mesh edit page).
  virtual void SetEditNode(CNode__* /*node*/, CVrmlDoc* /*document*/) {}

  CToolTipCtrl m_toolTip;
  CNodePropSheet* m_pSheet = nullptr;

 private:
  bool m_bJustMade = false;

 protected:
  // The page's tips; none by default.
  virtual const NodePageTip* Tips(int& count) const {
    count = 0;
    return nullptr;
  }
  virtual void InitPage() {}
};
