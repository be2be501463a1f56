// The pages of the behaviour layer (ROUTE, USE, field declarations, generic
// nodes and Scripts), off screen in the studio's main window, on small
// classic worlds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/uiapp.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/properties/route_page.h"
#include "studio/properties/use_page.h"
#include "studio/scene/generic_node.h"
#include "tests/studio/properties/sheet_window_fixture.h"
#include "tests/studio/roundtrip/scene_lister.h"

namespace {

class BehaviourPagesTest : public sheet_test::SheetWindowFixture<> {
 protected:
  void Import(const std::string& text) {
    const std::string path = folder / "world.wrl";
    WriteTextFile(path, "#VRML V2.0 utf8\n" + text);
    ASSERT_TRUE(doc->ImportWeb3DFile(path.c_str(), nullptr, nullptr, 0, nullptr));
    AfxPumpEvents();
  }
  CNode__* Find(const std::function<bool(CNode__*)>& match) {
    CNode__* found = nullptr;
    SceneLister lister([&](CNode__* node, const CString&, int) {
      if (!found && match(node)) found = node;
    });
    lister.ListChildrenOf(doc->m_pRootGroup);
    return found;
  }
  CNode__* Def(const char* name) {
    return Find([&](CNode__* n) { return n->m_strDefName == name; });
  }
  CRoute* RouteTo(const char* field) {
    return static_cast<CRoute*>(
        Find([&](CNode__* node) { return node->AsRoute() && static_cast<CRoute*>(node)->m_strToField == field; }));
  }
  CGenericNode* Generic(const char* type, const char* name) {
    return static_cast<CGenericNode*>(Find([&](CNode__* n) {
      CGenericNode* g = n->AsGenericNode();
      return g && g->m_strNodeType == type && (!name || g->GetFieldValueText("name") == name);
    }));
  }
  template <class Page>
  Page* Show(CNode__* node, NodePageSlot slot) {
    doc->SetCurrentNode(node, true);
    AfxPumpEvents();
    if (!Sheet() || Sheet()->GetShownNode() != node || !Sheet()->Page(slot)) {
      ADD_FAILURE() << "sheet " << Sheet() << " shown " << (Sheet() ? Sheet()->GetShownNode() : nullptr) << " node " << node
                    << " current " << doc->m_pCurrentNode;
      return nullptr;
    }
    Sheet()->SetActivePage(Sheet()->Page(slot));
    AfxPumpEvents();
    return dynamic_cast<Page*>(Sheet()->Page(slot));
  }
  static std::vector<std::string> Items(CWnd* page, int id) {
    auto* box = dynamic_cast<CComboBox*>(page->GetDlgItem(id));
    std::vector<std::string> items;
    for (int i = 0; box && i < box->GetCount(); ++i) {
      CString text;
      box->GetLBText(i, text);
      items.push_back(text.GetString());
    }
    return items;
  }
  static std::string Text(CWnd* page, int id) {
    CString text;
    page->GetDlgItem(id)->GetWindowText(text);
    return text.GetString();
  }
  static void Choose(CNodePage* page, int id, int index) {
    dynamic_cast<CComboBox*>(page->GetDlgItem(id))->SetCurSel(index);
    page->OnCommand(static_cast<UINT>(id), CBN_SELCHANGE);
  }
  // Presses an end's Pick button and picks the node, as the view does.
  void Pick(CNodePage* page, int button, CNode__* node) {
    page->OnCommand(static_cast<UINT>(button), BN_CLICKED);
    EXPECT_EQ(ToolMode, button == 1849 ? 56 : 51);
    Sheet()->SetPickedNode(node);
    doc->SetToolMode(0, false);
  }
  static int IndexOf(CRouteDlg* page, int end, const char* field) {
    for (int i = 0; i < page->GetEntryCount(end); ++i)
      if (page->GetEntryField(end, i) == field) return i;
    return -1;
  }
};

constexpr const char* kRouteWorld =
    "DEF Mover Transform { children [ DEF Touch TouchSensor {} Shape { geometry Box {} } ] }\n"
    "DEF Logic Script {\n"
    "  eventIn SFTime touched\n"
    "  eventIn SFFloat level\n"
    "  eventOut SFVec3f place\n"
    "  eventOut SFRotation turn\n"
    "  url \"javascript: function touched(v, t) {}\"\n"
    "}\n"
    "DEF Timer Script { eventOut SFTime tick }\n"
    "ROUTE Timer.tick TO Logic.touched\n"
    "ROUTE Logic.place TO Mover.translation\n"
    "ROUTE Mover.translation_changed TO Logic.level\n";

TEST_F(BehaviourPagesTest, ARouteListsTheFieldsEachEndCanServeInTheirEventForms) {
  Import(kRouteWorld);
  CRoute* route = RouteTo("translation");
  ASSERT_TRUE(route);
  auto* page = Show<CRouteDlg>(route, kPageRoute);
  ASSERT_TRUE(page);
  // The from end offers senders only; the Script's eventIns are not among them.
  EXPECT_GE(IndexOf(page, 0, "place"), 0);
  EXPECT_EQ(IndexOf(page, 0, "touched"), -1);
  // The to end offers receivers: translation as set_translation, never its
  // _changed form.
  const int to = IndexOf(page, 1, "set_translation");
  ASSERT_GE(to, 0);
  EXPECT_EQ(IndexOf(page, 1, "translation_changed"), -1);
  // The route's own field "translation" matches its event form.
  EXPECT_EQ(page->GetSelection(1), to);
  EXPECT_EQ(page->GetSelection(0), IndexOf(page, 0, "place"));
  EXPECT_TRUE(page->IsValid());
  EXPECT_EQ(Text(page, 1801), "The ROUTE is valid");
  EXPECT_EQ(Text(page, 1805), "");
  EXPECT_EQ(Text(page, 1737), "set_translation");
  EXPECT_EQ(Text(page, 1738), "SFVec3f");
  const std::vector<std::string> items = Items(page, 1398);
  ASSERT_EQ(items.size(), static_cast<size_t>(page->GetEntryCount(1)));
  EXPECT_EQ(items[to], "Transform: set_translation: SFVec3f {inputOutput}");
  // A Script end can take a new field; the Transform end cannot.
  EXPECT_TRUE(page->GetDlgItem(1806)->IsWindowEnabled());
  EXPECT_FALSE(page->GetDlgItem(1809)->IsWindowEnabled());
  // Showing the route changed nothing.
  EXPECT_EQ(route->m_strToField, "translation");
  EXPECT_EQ(route->m_strFromField, "place");

  // The other way round: translation_changed from the Transform, read as
  // such; SFVec3f into an SFFloat eventIn.
  CRoute* third = RouteTo("level");
  auto* again = Show<CRouteDlg>(third, kPageRoute);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->GetSelection(0), IndexOf(again, 0, "translation_changed"));
  EXPECT_EQ(again->GetSelection(1), IndexOf(again, 1, "level"));
  EXPECT_FALSE(again->IsValid());
  EXPECT_EQ(Text(again, 1801), "The ROUTE is NOT valid");
  EXPECT_EQ(Text(again, 1805), "The Data Types Must Match");
}

TEST_F(BehaviourPagesTest, ChoosingAFieldRewritesTheRouteAndAPickFillsAnEnd) {
  Import(kRouteWorld);
  CRoute* route = RouteTo("translation");
  auto* page = Show<CRouteDlg>(route, kPageRoute);
  ASSERT_TRUE(page);
  // SFVec3f into set_rotation (SFRotation): the verdict turns.
  const int rotation = IndexOf(page, 1, "set_rotation");
  ASSERT_GE(rotation, 0);
  route->m_bModified = 0;
  Choose(page, 1398, rotation);
  EXPECT_EQ(route->m_strToField, "set_rotation");
  EXPECT_NE(route->m_bModified, 0) << "a choice of the user is an edit";
  EXPECT_FALSE(page->IsValid());
  EXPECT_EQ(Text(page, 1805), "The Data Types Must Match");

  // A new from end for a route without a from field: the page chooses the
  // first sender of the type of the chosen to field (SFRotation), without
  // recording that choice as an edit.
  route->m_strFromField.Empty();
  route->m_bModified = 0;
  Pick(page, 1797, Def("Logic"));
  EXPECT_EQ(route->m_pFromNode, Def("Logic"));
  EXPECT_EQ(route->m_strFromField, "turn");
  EXPECT_EQ(route->m_bModified, 0);
  EXPECT_TRUE(page->IsValid());
}

TEST_F(BehaviourPagesTest, TheHintsNameTheMissingEnds) {
  Import(kRouteWorld);
  CRoute* route = RouteTo("touched");
  ASSERT_TRUE(route);
  route->SetFromNode(nullptr);
  route->SetToNode(nullptr);
  route->m_strFromField.Empty();
  route->m_strToField.Empty();
  auto* page = Show<CRouteDlg>(route, kPageRoute);
  ASSERT_TRUE(page);
  EXPECT_EQ(Text(page, 1805), "Pick the Nodes to Route TO and FROM");
  Pick(page, 1799, Def("Logic"));
  EXPECT_EQ(Text(page, 1805), "Pick the Nodes to Route FROM");
  // Without another end to match, the first receiver of the node itself.
  EXPECT_EQ(route->m_strToField, "touched");
  Pick(page, 1797, Def("Mover")->FindChildLevelNode());
  // The Transform sends no SFTime: the first sender of the node itself.
  EXPECT_FALSE(route->m_strFromField.IsEmpty());
  EXPECT_FALSE(page->IsValid());
  route->m_strFromField.Empty();
  Pick(page, 1797, Def("Timer"));
  EXPECT_EQ(route->m_pFromNode, Def("Timer"));
  EXPECT_EQ(route->m_strFromField, "tick");
  EXPECT_TRUE(page->IsValid());
  route->SetToNode(nullptr);
  page->Validate();
  EXPECT_EQ(Text(page, 1805), "Pick the Nodes to Route TO");
}

TEST_F(BehaviourPagesTest, AScriptEndAddsAFieldPresetFromTheOtherEnd) {
  Import(kRouteWorld);
  CRoute* route = RouteTo("touched");
  auto* page = Show<CRouteDlg>(route, kPageRoute);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->IsValid());
  EXPECT_TRUE(page->GetDlgItem(1809)->IsWindowEnabled());
  EXPECT_TRUE(page->GetDlgItem(1808)->IsWindowEnabled());
  g_lastFieldName = "newFieldName9";
  // tick is outputOnly: the to side offers inputOnly first.
  std::string type, access, name;
  responder.ExpectDialog(462, [&](CDialog& dlg) {
    CString text;
    auto* types = dynamic_cast<CComboBox*>(dlg.GetDlgItem(1396));
    types->GetLBText(types->GetCurSel(), text);
    type = text.GetString();
    auto* accesses = dynamic_cast<CComboBox*>(dlg.GetDlgItem(1397));
    EXPECT_EQ(accesses->GetCount(), 2);
    accesses->GetLBText(accesses->GetCurSel(), text);
    access = text.GetString();
    dlg.GetDlgItem(1014)->GetWindowText(text);
    name = text.GetString();
    dlg.GetDlgItem(1014)->SetWindowText("started");
    dlg.PressButton(IDOK);
  });
  page->OnCommand(1809, BN_CLICKED);
  EXPECT_EQ(type, "SFTime");
  EXPECT_EQ(access, "inputOnly");
  EXPECT_EQ(name, "newFieldName10");
  EXPECT_EQ(g_lastFieldName, "started");
  CGenericNode* field = Generic("field", "started");
  ASSERT_TRUE(field);
  EXPECT_EQ(field->GetFieldValueText("type"), "SFTime");
  EXPECT_EQ(field->GetFieldValueText("accessType"), "inputOnly");
  EXPECT_EQ(route->m_strToField, "started");
  EXPECT_TRUE(page->IsValid());
}

}  // namespace
