// The pages of the behaviour layer (ROUTE, USE, field declarations, generic
// nodes and Scripts), off screen in the studio's main window, on small
// classic worlds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/treectrl.h"
#include "platform/ui/uiapp.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/extern_proto_dlgs.h"
#include "studio/properties/field_page.h"
#include "studio/properties/generic_page.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/properties/proto_binding_dlg.h"
#include "studio/properties/proto_binding_rules.h"
#include "studio/properties/route_page.h"
#include "studio/properties/use_page.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/part_items.h"
#include "tests/studio/properties/sheet_window_fixture.h"
#include "tests/studio/roundtrip/corpus_validity.h"
#include "tests/studio/roundtrip/scene_lister.h"

namespace {

// These tests import small classic VRML worlds, open the property pages or dialogs of the
// behaviour nodes, and check both what is shown and what is written back into the scene. Import
// comes first, then a lookup by DEF name, route field or node type, then Show, which selects the
// node and returns its page. Control changes are made directly and followed by the command that
// the window would send. Modal dialogs are answered by handlers given to the responder before the
// action that opens them. Some tests also set the global last field name and type, from which the
// pages take their presets.
class BehaviourPagesTest : public sheet_test::SheetWindowFixture<> {
 protected:
  // The header line is added here, so the world texts start with their first node. The ASSERT
  // leaves only this helper, so a test whose import failed goes on to its own lookups, which then
  // find nothing.
  void Import(const std::string& text) {
    const std::string path = folder / "world.wrl";
    WriteTextFile(path, "#VRML V2.0 utf8\n" + text);
    ASSERT_TRUE(doc->ImportWeb3DFile(path.c_str(), nullptr, nullptr, 0, nullptr));
    AfxPumpEvents();
  }
  // Returns the first match in the order of the scene list, or null. The walk cannot be stopped,
  // so later matches are ignored once one is found.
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
  // A route has no name of its own here and is known by its to field, so a world may use each such
  // field for one route only.
  CRoute* RouteTo(const char* field) {
    return static_cast<CRoute*>(
        Find([&](CNode__* node) { return node->AsRoute() && static_cast<CRoute*>(node)->m_strToField == field; }));
  }
  // With a null name the first node of the type is returned, which suits types such as ProtoBody
  // that occur once in a test world.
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
    // The shown node is compared as well, because a sheet that still shows the previous selection
    // would also have pages. The message prints the pointers involved to tell these cases apart.
    if (!Sheet() || Sheet()->GetShownNode() != node || !Sheet()->Page(slot)) {
      ADD_FAILURE() << "sheet " << Sheet() << " shown " << (Sheet() ? Sheet()->GetShownNode() : nullptr) << " node " << node
                    << " current " << doc->m_pCurrentNode;
      return nullptr;
    }
    Sheet()->SetActivePage(Sheet()->Page(slot));
    AfxPumpEvents();
    return dynamic_cast<Page*>(Sheet()->Page(slot));
  }
  // A missing combo box gives an empty list and not a crash, so the comparison in the test reports
  // it.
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
    // The button must have put the document into a pick mode before a node is handed over. The
    // mode is reset by hand afterwards, since no view is there to do it.
    EXPECT_EQ(ToolMode, button == 1849 ? 56 : 51);
    Sheet()->SetPickedNode(node);
    doc->SetToolMode(0, false);
  }
  // End 0 is the from side and end 1 the to side. The result is -1 when that end does not offer
  // the field, which tests also use to prove a field is left out.
  static int IndexOf(CRouteDlg* page, int end, const char* field) {
    for (int i = 0; i < page->GetEntryCount(end); ++i)
      if (page->GetEntryField(end, i) == field) return i;
    return -1;
  }
};

// The first two routes join equal types, SFTime and SFVec3f. The third sends SFVec3f into SFFloat
// and is the mismatch case. The event "turn" is the only SFRotation sender of the Script, which
// makes the automatic choice in a later test unambiguous.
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
  // Must stop the test on failure, since the index is used below to read the item list.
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
  // The combo box holds one item per entry in the same order, so an entry index serves as a combo
  // index too.
  ASSERT_EQ(items.size(), static_cast<size_t>(page->GetEntryCount(1)));
  // An item reads node type, field in its event form, data type and access type.
  EXPECT_EQ(items[to], "Transform: set_translation: SFVec3f {inputOutput}");
  // A Script end can take a new field; the Transform end cannot.
  EXPECT_TRUE(page->GetDlgItem(1806)->IsWindowEnabled());
  // 1806 adds a field to the from end and 1809 to the to end. Only a Script can be given new
  // fields, so the button follows the kind of node at that end.
  EXPECT_FALSE(page->GetDlgItem(1809)->IsWindowEnabled());
  // Showing the route changed nothing.
  EXPECT_EQ(route->m_strToField, "translation");
  // The page shows set_translation while the route keeps "translation". Matching the two must not
  // rewrite the name.
  EXPECT_EQ(route->m_strFromField, "place");

  // The other way round: translation_changed from the Transform, read as
  // such; SFVec3f into an SFFloat eventIn.
  CRoute* third = RouteTo("level");
  auto* again = Show<CRouteDlg>(third, kPageRoute);
  ASSERT_TRUE(again);
  // Here the stored name already has the event form and is matched as it stands.
  EXPECT_EQ(again->GetSelection(0), IndexOf(again, 0, "translation_changed"));
  EXPECT_EQ(again->GetSelection(1), IndexOf(again, 1, "level"));
  EXPECT_FALSE(again->IsValid());
  EXPECT_EQ(Text(again, 1801), "The ROUTE is NOT valid");
  EXPECT_EQ(Text(again, 1805), "The Data Types Must Match");
}

// Covers who changes the route: a choice made by the user marks it as modified, while a field that
// the page fills in after a pick does not.
TEST_F(BehaviourPagesTest, ChoosingAFieldRewritesTheRouteAndAPickFillsAnEnd) {
  Import(kRouteWorld);
  CRoute* route = RouteTo("translation");
  auto* page = Show<CRouteDlg>(route, kPageRoute);
  ASSERT_TRUE(page);
  // SFVec3f into set_rotation (SFRotation): the verdict turns.
  const int rotation = IndexOf(page, 1, "set_rotation");
  ASSERT_GE(rotation, 0);
  // Cleared first, so that a set flag afterwards can only come from the choice.
  route->m_bModified = 0;
  // Sends SFVec3f "place" into an SFRotation field, so the route is rewritten although it becomes
  // invalid. The page reports a mismatch and does not refuse it.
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
  // The to field is set_rotation by now, so the page looks for an SFRotation sender and passes
  // over "place", which is declared before "turn".
  EXPECT_EQ(route->m_strFromField, "turn");
  EXPECT_EQ(route->m_bModified, 0);
  EXPECT_TRUE(page->IsValid());
}

// Starts with a route that has neither nodes nor fields and fills it end by end. Each pick changes
// which hint is due.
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
  // 1799 picks the to end. The hint then asks only for the from end.
  Pick(page, 1799, Def("Logic"));
  EXPECT_EQ(Text(page, 1805), "Pick the Nodes to Route FROM");
  // Without another end to match, the first receiver of the node itself.
  EXPECT_EQ(route->m_strToField, "touched");
  Pick(page, 1797, Def("Mover")->FindChildLevelNode());
  // The Transform sends no SFTime: the first sender of the node itself.
  EXPECT_FALSE(route->m_strFromField.IsEmpty());
  EXPECT_FALSE(page->IsValid());
  // Emptied again, so the pick of the Timer has to choose a sender afresh: "tick", whose SFTime
  // fits "touched".
  route->m_strFromField.Empty();
  Pick(page, 1797, Def("Timer"));
  EXPECT_EQ(route->m_pFromNode, Def("Timer"));
  EXPECT_EQ(route->m_strFromField, "tick");
  EXPECT_TRUE(page->IsValid());
  route->SetToNode(nullptr);
  // The end was removed on the route itself, behind the page's back, so the page has to be told to
  // judge it again.
  page->Validate();
  EXPECT_EQ(Text(page, 1805), "Pick the Nodes to Route TO");
}

// Adds a field to the Script at the to end from the Route page. The dialog must open with a type,
// an access and a name that fit the other end, and the route must then use the new field.
TEST_F(BehaviourPagesTest, AScriptEndAddsAFieldPresetFromTheOtherEnd) {
  Import(kRouteWorld);
  CRoute* route = RouteTo("touched");
  auto* page = Show<CRouteDlg>(route, kPageRoute);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->IsValid());
  EXPECT_TRUE(page->GetDlgItem(1809)->IsWindowEnabled());
  EXPECT_TRUE(page->GetDlgItem(1808)->IsWindowEnabled());
  // The proposed name counts on from this global one, so 9 must lead to newFieldName10 in the
  // dialog.
  g_lastFieldName = "newFieldName9";
  // tick is outputOnly: the to side offers inputOnly first.
  std::string type, access, name;
  // Runs while the command below is being handled. The presets are read into local variables
  // before the name is overwritten, and they are compared after the dialog has closed.
  responder.ExpectDialog(462, [&](CDialog& dlg) {
    CString text;
    auto* types = dynamic_cast<CComboBox*>(dlg.GetDlgItem(1396));
    types->GetLBText(types->GetCurSel(), text);
    type = text.GetString();
    auto* accesses = dynamic_cast<CComboBox*>(dlg.GetDlgItem(1397));
    // Only two access types are offered, the ones a receiver can have.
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
  // The name the user typed replaces the counted one as the start for the next proposal.
  EXPECT_EQ(g_lastFieldName, "started");
  CGenericNode* field = Generic("field", "started");
  ASSERT_TRUE(field);
  EXPECT_EQ(field->GetFieldValueText("type"), "SFTime");
  EXPECT_EQ(field->GetFieldValueText("accessType"), "inputOnly");
  // The new field is not merely declared in the Script: the route now leads to it, in place of
  // "touched".
  EXPECT_EQ(route->m_strToField, "started");
  EXPECT_TRUE(page->IsValid());
}

// Each Script field stands for one case: a vector, a boolean, a node, an event without a handler,
// and one whose handler is already in the url. The name "size" occurs in the Script and in the
// PROTO, so a lookup by name alone would not do.
constexpr const char* kFieldWorld =
    "DEF Logic Script {\n"
    "  field SFVec3f where 1 2 3\n"
    "  field SFBool on TRUE\n"
    "  field SFNode target NULL\n"
    "  eventIn SFFloat speed\n"
    "  exposedField SFFloat size 1\n"
    "  url \"javascript: function set_size(v, t) {}\"\n"
    "}\n"
    "PROTO Box2 [ field SFVec3f size 1 1 1 ] { Transform { scale IS size children Shape { geometry Box {} } } }\n"
    "DEF B1 Box2 { size 2 2 2 }\n"
    "DEF B2 Box2 { size 3 3 3 }\n";

// Adds a lookup for field declarations and keeps the one on show, so a test can compare the page
// with the stored value, type and name.
class FieldPageTest : public BehaviourPagesTest {
 protected:
  // The parent's type tells equal names apart: "size" below Script is a different declaration from
  // "size" below ProtoInterface. The member shown changes only when a declaration is found, so it
  // keeps its old value after a failed lookup.
  CFieldDlg* ShowField(const char* name, const char* parentType = "Script") {
    CGenericNode* field = static_cast<CGenericNode*>(Find([&](CNode__* n) {
      CGenericNode* g = n->AsGenericNode();
      CGenericNode* parent = n->GetParent() ? n->GetParent()->AsGenericNode() : nullptr;
      return g && g->m_strNodeType == "field" && g->GetFieldValueText("name") == name && parent &&
             parent->m_strNodeType == parentType;
    }));
    if (!field) return nullptr;
    shown = field;
    return Show<CFieldDlg>(field, kPageField);
  }
  static bool Visible(CWnd* page, int id) { return page->GetDlgItem(id)->IsWindowVisible() != FALSE; }
  CGenericNode* shown = nullptr;
};

// Goes through one world field by field. Each type has its own controls, and leaving one of them
// writes the value back in the text form of that type.
TEST_F(FieldPageTest, ValuesShowInTheControlsOfTheirTypeAndAreWrittenBackInTheirForm) {
  Import(kFieldWorld);
  // A vector with fewer numbers than components repeats the last.
  CFieldDlg* page = ShowField("where");
  ASSERT_TRUE(page);
  // The value is set on the node, not through the page, so SetField is called to load it again.
  // Two numbers for three components show as 1, 2 and 2.
  shown->SetFieldValue("value", "1 2");
  page->SetField(shown, doc);
  EXPECT_EQ(Text(page, 1794), "Field of Script");
  EXPECT_EQ(Text(page, 1728), "Initial Value");
  EXPECT_TRUE(Visible(page, 1733) && Visible(page, 1732) && Visible(page, 1731));
  EXPECT_FALSE(Visible(page, 1729) || Visible(page, 1154) || Visible(page, 1736));
  EXPECT_EQ(Text(page, 1733), "1");
  EXPECT_EQ(Text(page, 1732), "2");
  EXPECT_EQ(Text(page, 1731), "2");
  page->GetDlgItem(1732)->SetWindowText("0.5");
  page->GetDlgItem(1731)->SetWindowText("0");
  // Two edits were changed but only one reports the loss of focus. One such command is enough to
  // write all three components, each with six decimals.
  page->OnCommand(1732, EN_KILLFOCUS);
  EXPECT_EQ(shown->GetFieldValueText("value"), "1.000000 0.500000 0.000000");
  // A type change writes the value in the form loaded last, then shows the
  // multi-line edit.
  Choose(page, 1396, GetFieldTypeCode("MFVec3f"));
  EXPECT_EQ(shown->GetFieldValueText("type"), "MFVec3f");
  EXPECT_EQ(shown->GetFieldValueText("value"), "1.000000 0.500000 0.000000");
  EXPECT_TRUE(Visible(page, 1736));
  EXPECT_FALSE(Visible(page, 1733));

  // A boolean shows as the check box and is written TRUE or FALSE.
  page = ShowField("on");
  ASSERT_TRUE(page);
  EXPECT_TRUE(Visible(page, 1734));
  EXPECT_TRUE(page->IsDlgButtonChecked(1734));
  // Changing the check mark from code sends nothing, so the click is sent on its own.
  page->CheckDlgButton(1734, 0);
  page->OnCommand(1734, BN_CLICKED);
  EXPECT_EQ(shown->GetFieldValueText("value"), "FALSE");

  // Node fields and events show no value controls and keep their value.
  for (const char* name : {"target", "speed"}) {
    page = ShowField(name);
    ASSERT_TRUE(page) << name;
    const CString before = shown->GetFieldValueText("value");
    for (int id : {1728, 1154, 1734, 1733, 1736}) EXPECT_FALSE(Visible(page, id)) << name << " " << id;
    // 1014 is the name edit. Leaving it saves the whole page, so this would also overwrite the
    // value if the page tried to store one for a type without value controls.
    page->OnCommand(1014, EN_KILLFOCUS);
    EXPECT_EQ(shown->GetFieldValueText("value"), before) << name;
  }

  // Saving without a type entry writes an empty type and keeps the last one.
  page = ShowField("size");
  ASSERT_TRUE(page);
  // A known value is placed here to show that saving with no type selected leaves the remembered
  // type alone, while the remembered name is still updated.
  g_lastFieldType = "SFTime";
  dynamic_cast<CComboBox*>(page->GetDlgItem(1396))->SetCurSel(-1);
  page->OnCommand(1014, EN_KILLFOCUS);
  EXPECT_EQ(shown->GetFieldValueText("type"), "");
  EXPECT_EQ(g_lastFieldType, "SFTime");
  EXPECT_EQ(g_lastFieldName, "size");
}

TEST_F(FieldPageTest, LastFieldNamesCountOnInTheirSuffix) {
  const struct {
    const char* stored;
    const char* next;
  } cases[] = {{"newFieldName", "newFieldName0"},   {"newFieldName3", "newFieldName4"},
               {"newFieldName9", "newFieldName10"}, {"newFieldName19", "newFieldName20"},
               {"newFieldName99", "newFieldName910"}};
  for (const auto& c : cases) {
    g_lastFieldName = c.stored;
    // Asking with false must leave the stored name as it is. Asking with true stores the next name
    // and returns it, so two such calls in a row give two different names.
    EXPECT_EQ(GetLastFieldName(false), c.stored);
    EXPECT_EQ(GetLastFieldName(true), c.next) << c.stored;
    EXPECT_EQ(g_lastFieldName, c.next);
  }
  g_lastFieldName.Empty();
  // An empty name stays empty. No digit is added to it.
  EXPECT_EQ(GetLastFieldName(true), "");
}

// Uses three fields for the three states of the two buttons: handler present, handler possible but
// absent, and no handler at all.
TEST_F(FieldPageTest, AddFunctionAppendsTheHandlerStubOnce) {
  Import(kFieldWorld);
  CGenericNode* script = static_cast<CGenericNode*>(Def("Logic"));
  // set_size is in the text already: only Edit Function.
  CFieldDlg* page = ShowField("size");
  ASSERT_TRUE(page);
  EXPECT_TRUE(Visible(page, 1495));
  EXPECT_FALSE(page->GetDlgItem(1495)->IsWindowEnabled());
  EXPECT_TRUE(page->GetDlgItem(1793)->IsWindowEnabled())
      << script->GetText().GetString() << " / " << shown->GetFieldValueText("accessType").GetString();
  // speed (inputOnly) has none yet.
  page = ShowField("speed");
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->GetDlgItem(1495)->IsWindowEnabled());
  EXPECT_FALSE(page->GetDlgItem(1793)->IsWindowEnabled());
  // Taken before the press, so the check can prove that the stub is appended and the existing text
  // is left untouched.
  const CString before = script->GetText();
  page->OnCommand(1495, BN_CLICKED);
  EXPECT_EQ(script->GetText(), before + "\nfunction speed( val, currtime ) {\n\t\n}\n");
  EXPECT_FALSE(page->GetDlgItem(1495)->IsWindowEnabled());
  EXPECT_TRUE(page->GetDlgItem(1793)->IsWindowEnabled());
  // The button is disabled by now, but the command is sent past it. The handler itself has to
  // notice that the function exists, or the stub would appear twice.
  page->OnCommand(1495, BN_CLICKED);
  EXPECT_EQ(script->GetText(), before + "\nfunction speed( val, currtime ) {\n\t\n}\n");
  // An initializeOnly field has no handler: both disabled.
  page = ShowField("on");
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->GetDlgItem(1495)->IsWindowEnabled());
  EXPECT_FALSE(page->GetDlgItem(1793)->IsWindowEnabled());
}

// A field of a PROTO interface is referred to by name from the instances and from the IS bindings
// of the body, so a rename has to reach all of them.
TEST_F(FieldPageTest, RenamingAProtoFieldRenamesItsValuesAndBindings) {
  Import(kFieldWorld);
  // The second argument selects the declaration in the PROTO and not the Script's field of the
  // same name.
  CFieldDlg* page = ShowField("size", "ProtoInterface");
  ASSERT_TRUE(page);
  EXPECT_EQ(Text(page, 1794), "Field of Proto Interface");
  EXPECT_EQ(Text(page, 1728), "Default Value");
  EXPECT_FALSE(Visible(page, 1495));
  page->GetDlgItem(1014)->SetWindowText("scale");
  page->OnCommand(1014, EN_KILLFOCUS);
  for (const char* def : {"B1", "B2"}) {
    CGenericNode* instance = Def(def) ? Def(def)->AsGenericNode() : nullptr;
    ASSERT_TRUE(instance) << def;
    // Both instances set the field to a value of their own. That value must be found under the new
    // name and no longer under the old one.
    EXPECT_TRUE(instance->FindFieldValue("scale")) << def;
    EXPECT_FALSE(instance->FindFieldValue("size")) << def;
  }
  CString bound;
  CNode__* body = Find([](CNode__* n) {
    CString field;
    return n->LookupIsConnection("scale", field);
  });
  ASSERT_TRUE(body);
  EXPECT_TRUE(body->LookupIsConnection("scale", bound));
  // The body was written as "scale IS size". After the rename both sides read "scale", and a
  // binding that was not updated would still give "size".
  EXPECT_EQ(bound, "scale");
}

// The Script mixes events, which get no row, with fields of three types that use different
// controls. The PROTO has a number and a node field, so both kinds of override button can be
// checked.
constexpr const char* kGenericWorld =
    "DEF Logic Script {\n"
    "  eventIn SFFloat speed\n"
    "  exposedField SFVec3f size 1 2 3\n"
    "  eventOut SFBool done\n"
    "  field SFColor tint 1 0 0\n"
    "  field SFRotation turn 0 1 0 1\n"
    "  url \"javascript: function set_size(v, t) {}\"\n"
    "}\n"
    "PROTO P [ exposedField SFFloat a 0.5 field SFNode b NULL ] { Transform { } }\n"
    "DEF I1 P { }\n";

// Adds row lookups for the generic page, which has a fixed set of row controls and scrolls the
// fields through them.
class GenericPageTest : public BehaviourPagesTest {
 protected:
  // The row of the page that shows the field, or -1.
  static int RowOf(CGenericDlg* page, const char* name) {
    // The labels cover only the rows on view, so a field that is scrolled out gives -1 just like
    // one the node does not have.
    for (int r = 0; r < CGenericDlg::kRows; ++r)
      if (page->m_labels[r] == name) return r;
    return -1;
  }
  static bool Visible(CWnd* page, int id) { return page->GetDlgItem(id)->IsWindowVisible() != FALSE; }
};

// Row r's value edit, "..." button, use-default button and first component edit.
constexpr int kValueEdit[] = {1652, 1656, 1659, 1663, 1667, 1671, 1675, 1679, 1683, 1687};
// The control numbers do not follow an even step, so they are listed per row here and cannot be
// computed from the row index.
constexpr int kDots[] = {1653, 1657, 1660, 1664, 1668, 1672, 1676, 1680, 1684, 1688};
constexpr int kUseDefault[] = {1787, 1788, 1789, 1790, 1791, 1792, 1793, 1794, 1795, 1796};
// One line per row with its four component edits. The fourth, used by rotations, has a number from
// a different range, and the lines themselves are not in rising order.
constexpr int kComponents[][4] = {{1693, 1694, 1695, 1014}, {1714, 1715, 1716, 1021}, {1696, 1697, 1698, 1015},
                                  {1699, 1700, 1701, 1016}, {1702, 1703, 1704, 1017}, {1705, 1706, 1707, 1018},
                                  {1708, 1709, 1710, 1019}, {1711, 1712, 1713, 1020}, {1717, 1718, 1719, 1022},
                                  {1720, 1721, 1722, 1023}};

// Checks which controls each field type brings up, then one edit that is written back and the
// button that adds the missing handlers.
TEST_F(GenericPageTest, AScriptShowsItsEditableFieldsInTheControlsOfTheirTypes) {
  Import(kGenericWorld);
  auto* script = static_cast<CGenericNode*>(Def("Logic"));
  auto* page = Show<CGenericDlg>(script, kPageGeneric);
  ASSERT_TRUE(page);
  EXPECT_EQ(Text(page, 1649), "Script");
  EXPECT_EQ(Text(page, 1723), "Edit Script...");
  EXPECT_TRUE(Visible(page, 1724) && Visible(page, 1725));
  // Events get no row.
  EXPECT_EQ(RowOf(page, "speed"), -1);
  EXPECT_EQ(RowOf(page, "done"), -1);
  const int size = RowOf(page, "size"), tint = RowOf(page, "tint"), turn = RowOf(page, "turn");
  // The rows are used as indexes into the tables of control numbers, so a -1 must end the test
  // here.
  ASSERT_GE(size, 0);
  ASSERT_GE(tint, 0);
  ASSERT_GE(turn, 0);
  // A colour: three component edits and "..."; a rotation: four and none.
  for (int c = 0; c < 3; ++c) EXPECT_TRUE(Visible(page, kComponents[tint][c]));
  EXPECT_FALSE(Visible(page, kComponents[tint][3]));
  EXPECT_TRUE(Visible(page, kDots[tint]));
  for (int c = 0; c < 4; ++c) EXPECT_TRUE(Visible(page, kComponents[turn][c]));
  EXPECT_FALSE(Visible(page, kDots[turn]));
  EXPECT_FALSE(Visible(page, kValueEdit[turn]));
  EXPECT_EQ(Text(page, kComponents[size][1]), "2");
  // An emptied component is written as 0, into the field's declaration.
  page->GetDlgItem(kComponents[size][1])->SetWindowText("");
  page->GetDlgItem(kComponents[size][2])->SetWindowText("7");
  // One loss of focus writes the whole vector: the first component keeps its 1, the emptied one
  // becomes 0 and the third is 7.
  page->OnCommand(static_cast<UINT>(kComponents[size][1]), EN_KILLFOCUS);
  // The value of a Script field is stored in the field's declaration below the Script, so that
  // node is read and not the Script itself.
  CGenericNode* declaration = Generic("field", "size");
  ASSERT_TRUE(declaration);
  EXPECT_EQ(declaration->GetFieldValueText("value"), "1 0 7");

  // Add Functions: the stub of speed (set_size is there already), once.
  const CString before = script->GetText();
  // Adds every stub that is missing in one press. Only "speed" lacks one, so exactly one function
  // appears, and the second press finds nothing left to add.
  page->OnCommand(1725, BN_CLICKED);
  EXPECT_EQ(script->GetText(), before + "\nfunction speed( val, currtime ) {\n\t\n}\n");
  page->OnCommand(1725, BN_CLICKED);
  EXPECT_EQ(script->GetText(), before + "\nfunction speed( val, currtime ) {\n\t\n}\n");
}

// The page has ten row slots. A generic node is given more and more fields to check the scroll
// bar's states, and the last case of 25 rows is then scrolled.
TEST_F(GenericPageTest, ManyRowsScrollTenAtATime) {
  Import(kGenericWorld);
  auto* info = static_cast<CGenericNode*>(doc->NewGenericNode(doc->GetGroundGroup(), "Info", false));
  ASSERT_TRUE(info);
  info->m_strDefName = "Info";
  info->AppendField("SFString", "title", "t");
  doc->RenumberScene();
  // title and the containerField row, then as many more as each case needs.
  const struct {
    int rows;
    bool barShown, barEnabled;
  } cases[] = {{9, false, false}, {10, true, false}, {11, true, true}, {25, true, true}};
  int fields = 2;
  for (const auto& c : cases) {
    // The counter runs on from case to case, so only the missing rows are added. The last case
    // ends with the title, extra2 to extra24 and the containerField row: 1 + 23 + 1 = 25.
    for (; fields < c.rows; ++fields) {
      CString name;
      name.Format("extra%d", fields);
      info->AppendField("SFString", name, "x");
    }
    auto* page = Show<CGenericDlg>(info, kPageGeneric);
    ASSERT_TRUE(page);
    // The node may be selected already from the case before, so the page is told to read its
    // fields again.
    page->SetNode(info, doc);
    EXPECT_EQ(page->GetRowCount(), c.rows);
    // The bar appears at 10 rows but can be used only from 11 on, when there is something to
    // scroll to.
    EXPECT_EQ(Visible(page, 1648), c.barShown) << c.rows;
    if (c.barShown) EXPECT_EQ(page->GetDlgItem(1648)->IsWindowEnabled() != FALSE, c.barEnabled) << c.rows;
  }
  auto* page = dynamic_cast<CGenericDlg*>(Sheet()->Page(kPageGeneric));
  page->OnVScroll(SB_BOTTOM, 0, nullptr);
  // The last position that still fills the page is 25 - 10 = 15.
  EXPECT_EQ(page->GetFirstRow(), 15);
  EXPECT_EQ(page->m_labels[9], "containerField");
  page->OnVScroll(SB_THUMBPOSITION, 12, nullptr);
  page->OnVScroll(SB_PAGEDOWN, 0, nullptr);
  // A page down from 12 would lead to 22 and is held at 15. In the same way a page up from 3 would
  // lead to -7 and is held at 0.
  EXPECT_EQ(page->GetFirstRow(), 15);
  page->OnVScroll(SB_THUMBPOSITION, 3, nullptr);
  page->OnVScroll(SB_PAGEUP, 0, nullptr);
  EXPECT_EQ(page->GetFirstRow(), 0);
  page->OnVScroll(SB_LINEDOWN, 0, nullptr);
  EXPECT_EQ(page->GetFirstRow(), 1);
  // Row 0 is the title, so row 1 is the first field that the loop added.
  EXPECT_EQ(page->m_labels[0], "extra2");
  // The containerField row sets the node's containerField.
  page->OnVScroll(SB_BOTTOM, 0, nullptr);
  // At the bottom, slot 9 shows row 15 + 9 = 24, the containerField row. The controls belong to
  // slots and not to fields, so the page has to be scrolled here before the edit.
  page->GetDlgItem(kValueEdit[9])->SetWindowText("children");
  page->OnCommand(static_cast<UINT>(kValueEdit[9]), EN_KILLFOCUS);
  EXPECT_EQ(info->m_strContainerField, "children");
}

// Follows one field of a PROTO instance through both directions: from the default to a value of
// its own, and back.
TEST_F(GenericPageTest, AnInstanceOverridesAFieldAndGoesBackToItsDefault) {
  Import(kGenericWorld);
  auto* instance = static_cast<CGenericNode*>(Def("I1"));
  auto* page = Show<CGenericDlg>(instance, kPageGeneric);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->m_labels[0], "Proto Name");
  EXPECT_TRUE(Visible(page, 1396));
  EXPECT_EQ(Items(page, 1396), std::vector<std::string>{"P"});
  const int a = RowOf(page, "a"), b = RowOf(page, "b");
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // Without an override the row shows only a button, whose caption names the type. A node field
  // has its own wording.
  EXPECT_EQ(Text(page, kDots[a]), "Override Default SFFloat Value");
  EXPECT_EQ(Text(page, kDots[b]), "Override Default Node Value");
  page->OnCommand(static_cast<UINT>(kDots[a]), BN_CLICKED);
  CGenericNode* value = instance->FindFieldValue("a");
  ASSERT_TRUE(value);
  // Only the first three characters are compared, so the number of decimals written does not
  // matter. The override starts from the PROTO's default of 0.5.
  EXPECT_EQ(value->GetFieldValueText("value").Left(3), "0.5");
  // The row is an edit now, with its use-default button.
  auto* again = dynamic_cast<CGenericDlg*>(Sheet()->Page(kPageGeneric));
  // The override may have changed what the sheet shows, so the page is fetched again and, if
  // needed, the instance is selected again. The row is looked up anew for the same reason.
  if (Sheet()->GetShownNode() != instance) again = Show<CGenericDlg>(instance, kPageGeneric);
  ASSERT_TRUE(again);
  const int row = RowOf(again, "a");
  ASSERT_GE(row, 0);
  EXPECT_TRUE(Visible(again, kValueEdit[row]));
  EXPECT_TRUE(Visible(again, kUseDefault[row]));
  again->OnCommand(static_cast<UINT>(kUseDefault[row]), BN_CLICKED);
  // Going back to the default removes the instance's value entry and does not merely copy the
  // default into it.
  EXPECT_FALSE(instance->FindFieldValue("a"));
  EXPECT_EQ(Text(again, kDots[RowOf(again, "a")]), "Override Default SFFloat Value");
}

// Works on IS lists alone, so it needs neither the document nor a window.
TEST(IsConnectRecords, ListOperationsCopyAppendAndKeepTheSyncFlagOnlyForTransformFields) {
  CObList* list = nullptr;
  // The list starts as null. The first call has to create it and hand it back through the
  // reference, and the second call adds to the same list.
  CIsConnect* first = AddIsConnect(list, "translation", "where");
  ASSERT_TRUE(list);
  first->m_nTransformSync = 1;
  CIsConnect* second = AddIsConnect(list, "children", "kids");
  second->m_nTransformSync = 1;
  // The list takes over this record, which is freed with the others in the last loop.
  AppendIsConnect(list, new CIsConnect("scale", "size"));
  EXPECT_EQ(list->GetCount(), 3);
  // The source comes first and the target second. Without a source the target is returned as it
  // is, and without a target a new list is made.
  EXPECT_EQ(CopyIsConnectList(nullptr, list), list);
  CObList* copy = CopyIsConnectList(list, nullptr);
  ASSERT_EQ(copy->GetCount(), 3);
  auto* copied = static_cast<CIsConnect*>(copy->GetHead());
  // The copy holds records of its own with the same names and flag, so either list can be changed
  // or freed without touching the other.
  EXPECT_NE(copied, first);
  EXPECT_EQ(copied->m_strNodeField, "translation");
  EXPECT_EQ(copied->m_strProtoField, "where");
  EXPECT_EQ(copied->m_nTransformSync, 1);
  EXPECT_EQ(first->CheckTransformSync(), 1);
  // The flag means something only for transform fields. Checking it on "children" gives 0 and also
  // clears the stored 1, while "translation" keeps its flag.
  EXPECT_EQ(second->CheckTransformSync(), 0);
  EXPECT_EQ(second->m_nTransformSync, 0);
  // Four exact names count as transform fields. Neither another case nor the set_ form is
  // accepted.
  for (const char* name : {"translation", "rotation", "scale", "center"})
    EXPECT_TRUE(CIsConnect(name, "x").IsTransformField()) << name;
  for (const char* name : {"Translation", "set_translation", "children", ""})
    EXPECT_FALSE(CIsConnect(name, "x").IsTransformField()) << name;
  // Each list owns its records, so both are emptied and freed separately.
  for (CObList* l : {list, copy}) {
    while (!l->IsEmpty()) delete l->RemoveHead();
    delete l;
  }
}

// The dialog reads the files of a folder into a tree with the files at the top and their PROTOs
// below. It is opened first on file patterns and then on a full reference to one PROTO.
TEST_F(BehaviourPagesTest, TheExternProtoDialogListsTheProtosOfTheFolderAndYieldsTheChosenOne) {
  const std::string lib = folder / "lib";
  std::filesystem::create_directories(lib);
  WriteTextFile(lib + "/a.wrl", "#VRML V2.0 utf8\nPROTO P [] { Group {} }\nPROTO Q [] { Group {} }\n");
  // A file without a PROTO matches the pattern too, but must not appear in the tree.
  WriteTextFile(lib + "/none.wrl", "#VRML V2.0 utf8\nGroup {}\n");
  std::vector<std::string> labels;
  std::string shown;
  responder.ExpectDialog(475, [&](CDialog& dlg) {
    auto& select = dynamic_cast<CExternProtoSelectDlg&>(dlg);
    auto* tree = dynamic_cast<CTreeCtrl*>(dlg.GetDlgItem(1817));
    ASSERT_TRUE(tree);
    HTREEITEM q = nullptr;
    for (HTREEITEM file = tree->GetRootItem(); file; file = tree->GetNextSiblingItem(file)) {
      labels.push_back(tree->GetItemText(file).GetString());
      for (HTREEITEM proto = tree->GetChildItem(file); proto; proto = tree->GetNextSiblingItem(proto)) {
        labels.push_back(tree->GetItemText(proto).GetString());
        if (tree->GetItemText(proto) == "Proto: Q") q = proto;
      }
    }
    // An ASSERT in this handler leaves only the handler, not the test. The dialog would then be
    // left without its OK.
    ASSERT_TRUE(q);
    tree->SelectItem(q);
    // The page's handler is called directly after the selection, so the edit is up to date before
    // it is read.
    select.OnTreeSelChanged(nullptr, nullptr);
    CString text;
    dlg.GetDlgItem(1818)->GetWindowText(text);
    shown = text.GetString();
    dlg.OnOK();
  });
  CExternProtoSelectDlg dialog(doc, TRUE, "x3d", (lib + "/*.x3d;*.wrl;*.x3dv").c_str(), OFN_HIDEREADONLY | OFN_NOCHANGEDIR,
                               "All Web3D Files|*.x3d;*.wrl;*.x3dv||");
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(labels, (std::vector<std::string>{"File: a.wrl", "Proto: P", "Proto: Q"}));
  // The edit shows only the file name with the PROTO after the "#", while the URL that the caller
  // receives carries the full path.
  EXPECT_EQ(shown, "a.wrl#Q");
  CString url;
  dialog.GetExternProtoUrl(url);
  EXPECT_EQ(url, (lib + "/a.wrl#Q").c_str());

  // Opened on a proto's full reference, it preselects that proto; Cancel
  // leaves the caller nothing to store.
  responder.ExpectDialog(475, [&](CDialog& dlg) {
    CString text;
    dlg.GetDlgItem(1818)->GetWindowText(text);
    shown = text.GetString();
    dlg.OnCancel();
  });
  CExternProtoSelectDlg again(doc, TRUE, "x3d", (lib + "/a.wrl#Q").c_str(), OFN_HIDEREADONLY, nullptr);
  EXPECT_NE(again.DoModal(), IDOK);
  EXPECT_EQ(shown, "a.wrl#Q");
}

// All item texts of the tree, depth-first, indented by two blanks a level.
std::vector<std::string> TreeLines(CTreeCtrl* tree, HTREEITEM first, int depth = 0) {
  std::vector<std::string> lines;
  for (HTREEITEM item = first; item; item = tree->GetNextSiblingItem(item)) {
    lines.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') + tree->GetItemText(item).GetString());
    // The lines of the children follow directly after their parent, so the order is that of a
    // fully opened tree. For an item without children the call returns an empty list, which ends
    // the recursion.
    for (const std::string& line : TreeLines(tree, tree->GetChildItem(item), depth + 1)) lines.push_back(line);
  }
  return lines;
}

// Searches depth-first for an exact text, without the indentation that TreeLines adds. A null
// start gives null, which is also how the recursion ends below a leaf.
HTREEITEM FindTreeItem(CTreeCtrl* tree, HTREEITEM first, const std::string& text) {
  for (HTREEITEM item = first; item; item = tree->GetNextSiblingItem(item)) {
    if (tree->GetItemText(item).GetString() == text) return item;
    if (HTREEITEM found = FindTreeItem(tree, tree->GetChildItem(item), text)) return found;
  }
  return nullptr;
}

// One long session in the binding dialog: step through the bindings, add an invalid one, repair
// it, create and rename an interface field, and remove a binding. Results are kept in local
// variables and compared after the dialog closes. Then the scene, the export and undo are checked.
TEST_F(GenericPageTest, TheBindingDialogShowsChecksAndEditsTheBodysBindings) {
  Import("PROTO P [\n"
         "  exposedField SFVec3f where 0 0 0\n"
         "  exposedField SFColor tint 1 0 0\n"
         "] {\n"
         "  DEF Body Transform {\n"
         "    translation IS where\n"
         "    children Shape { appearance Appearance { material DEF Mat Material { diffuseColor IS tint } } }\n"
         "  }\n"
         "}\n"
         "P { }\n");
  CGenericNode* body = Generic("ProtoBody", nullptr);
  ASSERT_TRUE(body);
  auto* page = Show<CGenericDlg>(body, kPageGeneric);
  ASSERT_TRUE(page);
  ASSERT_EQ(Text(page, 1723), "Edit Bindings...");
  // The position is returned by reference and reset here, so the check after the dialog can tell
  // that closing it stored a new one.
  CProtoBindingDlg::LastClosedPosition() = CRect(0, 0, 0, 0);
  std::vector<std::string> lines;
  std::string count, summary, status, afterAdd, afterPair, afterRemove;
  // The flags start with the opposite of what is expected, so a handler that never ran or stopped
  // early makes the checks fail.
  bool wrapped = false, syncForTranslation = false, syncForColor = true;
  std::string addedField, editedField, presetName, presetType;
  // Both 462 handlers are for the field dialog, which opens from inside the binding dialog. They
  // answer in the order given: this one accepts the presets when a field is added, the next one
  // renames the field when it is edited.
  responder.ExpectDialog(462, [&](CDialog& dlg) {
    presetName = Text(&dlg, 1014);
    presetType = Text(&dlg, 1396);
    dlg.PressButton(IDOK);
  });
  responder.ExpectDialog(462, [&](CDialog& dlg) {
    dlg.SetDlgItemText(1014, "hue");
    dlg.PressButton(IDOK);
  });
  responder.ExpectDialog(461, [&](CDialog& dlg) {
    auto& bind = dynamic_cast<CProtoBindingDlg&>(dlg);
    auto* tree = dynamic_cast<CTreeCtrl*>(dlg.GetDlgItem(1726));
    ASSERT_TRUE(tree);
    lines = TreeLines(tree, tree->GetRootItem());
    count = Text(&dlg, 1791);
    summary = Text(&dlg, 1790);
    status = Text(&dlg, 1786);
    // It opens on the item of the node it was opened for; Next selects the
    // first binding, and the last one steps on to the first.
    ASSERT_EQ(bind.GetBindingCount(), 2);
    ASSERT_TRUE(bind.GetFocusItem());
    ASSERT_EQ(bind.GetCurrentItem()->m_pNode, body);
    dlg.PressButton(1450);
    ASSERT_EQ(bind.GetCurrentBinding(), bind.GetBinding(0));
    // The sync control can be used for "translation" but not for a colour, because it applies only
    // to transform fields.
    syncForTranslation = dlg.GetDlgItem(1804)->IsWindowEnabled();
    dlg.PressButton(1450);
    syncForColor = dlg.GetDlgItem(1804)->IsWindowEnabled();
    dlg.PressButton(1450);
    wrapped = bind.GetCurrentBinding() == bind.GetBinding(0);
    // A binding added to the material starts on its first field and the
    // first interface field: SFVec3f "where" does not fit, so it is invalid
    // and the next-invalid step finds it.
    HTREEITEM material = nullptr;
    // Finds the material's own line and not the lines of its bindings. The leading blanks come
    // from TreeLines and are cut off, since the tree item does not have them.
    for (const std::string& line : lines)
      if (line.find("Mat") != std::string::npos && line.find("Binding") == std::string::npos)
        material = FindTreeItem(tree, tree->GetRootItem(), line.substr(line.find_first_not_of(' ')));
    ASSERT_TRUE(material);
    bind.SelectTreeItem(material);
    ASSERT_TRUE(dlg.GetDlgItem(1495)->IsWindowEnabled());
    dlg.PressButton(1495);
    afterAdd = Text(&dlg, 1790) + " / " + Text(&dlg, 1791);
    dlg.PressButton(1450);
    dlg.PressButton(1452);
    // Index 2 is the new binding, after the two that came with the import.
    ASSERT_EQ(bind.GetCurrentBinding(), bind.GetBinding(2));
    // Choosing a fitting pair makes it valid.
    auto* nodeFields = dynamic_cast<CComboBox*>(dlg.GetDlgItem(1397));
    auto* protoFields = dynamic_cast<CComboBox*>(dlg.GetDlgItem(1396));
    // FindString matches the start of an item, and the colon ends the field name, so a longer name
    // with the same beginning is not taken. Selecting sends no notice, so the handler is called
    // after each choice.
    nodeFields->SetCurSel(nodeFields->FindString(-1, "specularColor:"));
    bind.OnNodeFieldChange();
    protoFields->SetCurSel(protoFields->FindString(-1, "tint:"));
    bind.OnProtoFieldChange();
    afterPair = Text(&dlg, 1790) + " / " + Text(&dlg, 1786) + " / " +
                tree->GetItemText(static_cast<HTREEITEM>(bind.GetCurrentBinding()->m_hTreeItem)).GetString();
    // Add makes an interface field preset from the chosen node field and
    // binds to it; Edit renames it, and the binding follows.
    dlg.PressButton(1498);
    addedField = Text(&dlg, 1396) + " / " +
                 tree->GetItemText(static_cast<HTREEITEM>(bind.GetCurrentBinding()->m_hTreeItem)).GetString();
    // Opens the second field dialog. The tree item of the binding has to show the new name "hue"
    // without being selected again.
    dlg.PressButton(1497);
    editedField = tree->GetItemText(static_cast<HTREEITEM>(bind.GetCurrentBinding()->m_hTreeItem)).GetString();
    // Removing the first binding leaves two and selects the next one.
    bind.SelectTreeItem(static_cast<HTREEITEM>(bind.GetBinding(0)->m_hTreeItem));
    dlg.PressButton(1496);
    afterRemove = Text(&dlg, 1791) + " / " +
                  (bind.GetCurrentBinding() ? bind.GetCurrentBinding()->m_pBinding->m_strNodeField.GetString() : "");
    dlg.PressButton(IDOK);
  });
  page->OnCommand(1723, BN_CLICKED);
  AfxPumpEvents();
  // One binding dialog and the two field dialogs it opened. Each must have been answered by a
  // handler given above.
  ASSERT_EQ(responder.Dialogs().size(), 3u);
  for (const auto& shown : responder.Dialogs()) EXPECT_TRUE(shown.scripted) << shown.templateId;
  // Each node with its DEF name, its bindings below it.
  const auto at = [&](const char* text) {
    // Gives the first line that contains the text, or -1. Comparing two results shows that a
    // binding is listed below its node.
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
  };
  EXPECT_GE(at("Body"), 0) << ::testing::PrintToString(lines);
  EXPECT_GT(at("Binding: NodeField=translation; ProtoField=where"), at("Body"));
  EXPECT_GT(at("Binding: NodeField=diffuseColor; ProtoField=tint"), at("Mat"));
  EXPECT_EQ(count, "Total number of Node Field Bindings: 2");
  EXPECT_EQ(summary, "All Bindings are valid");
  EXPECT_EQ(status, "Select Proto Binding Connection, or Create one");
  EXPECT_TRUE(syncForTranslation);
  EXPECT_FALSE(syncForColor);
  EXPECT_TRUE(wrapped);
  // The new binding joins an SFVec3f interface field to a material field, so one of now three
  // bindings is invalid.
  EXPECT_EQ(afterAdd, "Warning: 1 Binding is invalid; Fields have mismatched types / "
                      "Total number of Node Field Bindings: 3");
  EXPECT_EQ(afterPair, "All Bindings are valid / Edit the Proto Binding Paramters / "
                       "Binding: NodeField=specularColor; ProtoField=tint");
  EXPECT_EQ(presetName, "newName2");
  // The type is that of specularColor, the node field chosen just before the new interface field
  // was made.
  EXPECT_EQ(presetType, "SFColor");
  EXPECT_EQ(addedField, "newName2: SFColor {inputOutput} / Binding: NodeField=specularColor; ProtoField=newName2");
  EXPECT_EQ(editedField, "Binding: NodeField=specularColor; ProtoField=hue");
  EXPECT_EQ(afterRemove, "Total number of Node Field Bindings: 2 / diffuseColor");
  EXPECT_GT(CProtoBindingDlg::LastClosedPosition().right, 0);

  // The scene holds the edited bindings, the export keeps them as valid
  // X3D, and undo takes the last edit back.
  CNode__* material = Def("Mat");
  ASSERT_TRUE(material && material->m_pIsList);
  std::vector<std::string> records;
  for (POSITION pos = material->m_pIsList->GetHeadPosition(); pos;) {
    auto* record = static_cast<CIsConnect*>(material->m_pIsList->GetNext(pos));
    records.push_back(std::string(record->m_strNodeField) + " IS " + record->m_strProtoField.GetString());
  }
  // Read from the scene and not from the dialog: the imported binding is unchanged, and the added
  // one carries the interface field's final name.
  EXPECT_EQ(records, (std::vector<std::string>{"diffuseColor IS tint", "specularColor IS hue"}));
  CNode__* transform = Def("Body");
  ASSERT_TRUE(transform);
  EXPECT_TRUE(!transform->m_pIsList || transform->m_pIsList->IsEmpty());
  const std::string out = folder / "bound.x3d";
  // The flags add up to 0xA2.
  ASSERT_TRUE(doc->ExportScene(out.c_str(), 0x20 | 0x80 | 0x02, nullptr));
  std::ifstream in(out);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("nodeField='specularColor' protoField='hue'"), std::string::npos) << text;
  EXPECT_EQ(text.find("nodeField='translation'"), std::string::npos);
  EXPECT_EQ(ValidityProblems(out), "");
  // Undo takes the removal back: the Transform (a carrier, whose edits are
  // recorded with the Shape it carries) has its binding again.
  ASSERT_TRUE(doc->CanUndo());
  doc->Undo();
  AfxPumpEvents();
  // Looked up again after the undo, so that a pointer from before it is not used.
  transform = Def("Body");
  ASSERT_TRUE(transform && transform->m_pIsList);
  ASSERT_EQ(transform->m_pIsList->GetCount(), 1);
  EXPECT_EQ(static_cast<CIsConnect*>(transform->m_pIsList->GetHead())->m_strProtoField, "where");
}

// The first part uses the wizard dialog alone and checks how PROTOs are collected. The second part
// runs the document's command twice, once cancelled and once accepted, and checks what it adds to
// the scene.
TEST_F(BehaviourPagesTest, TheProtoWizardCollectsProtosOfTheFolderAndTheCommandInstancesThem) {
  const std::string lib = folder / "wiz";
  std::filesystem::create_directories(lib);
  WriteTextFile(lib + "/a.wrl", "#VRML V2.0 utf8\nPROTO P [] { Group {} }\nPROTO Q [] { Group {} }\n");
  // The upper-case extension must still match the pattern *.x3d. In the expected tree B.X3D stands
  // before a.wrl, the order in which capitals sort first.
  WriteTextFile(lib + "/B.X3D",
                "<?xml version=\"1.0\"?>\n<X3D><Scene><ProtoDeclare name='R'><ProtoBody><Group/></ProtoBody>"
                "</ProtoDeclare></Scene></X3D>\n");
  WriteTextFile(lib + "/x.x3dv", "#X3D V3.0 utf8\nPROTO S [] { Group {} }\n");
  // Holds a PROTO but has an extension outside the patterns, so T must not appear in the tree.
  WriteTextFile(lib + "/notes.txt", "PROTO T [] { Group {} }\n");
  std::vector<std::string> labels;
  // Again set to the opposite of the expected values, so that a handler that did not run is
  // noticed.
  bool addForFile = true, addForProto = false, addForCollected = true;
  std::vector<std::string> listed;
  auto listBox = [](CDialog& dlg) {
    std::vector<std::string> texts;
    auto* list = dynamic_cast<CListBox*>(dlg.GetDlgItem(1828));
    for (int i = 0; list && i < list->GetCount(); ++i) {
      CString text;
      list->GetText(i, text);
      texts.push_back(text.GetString());
    }
    return texts;
  };
  responder.ExpectDialog(476, [&](CDialog& dlg) {
    auto& wizard = dynamic_cast<CProtoWizDlg&>(dlg);
    auto* tree = dynamic_cast<CTreeCtrl*>(dlg.GetDlgItem(1817));
    ASSERT_TRUE(tree);
    // Given one file, the wizard lists all matching files of its folder, as the labels show.
    wizard.SetChosenPath((lib + "/a.wrl").c_str());
    labels = TreeLines(tree, tree->GetRootItem());
    // Selects an item by its label and then calls the selection handler, which updates the Add
    // button.
    auto choose = [&](const char* label) {
      tree->SelectItem(FindTreeItem(tree, tree->GetRootItem(), label));
      wizard.OnTreeSelChanged();
    };
    choose("File: a.wrl");
    addForFile = dlg.GetDlgItem(1495)->IsWindowEnabled();
    choose("Proto: Q");
    addForProto = dlg.GetDlgItem(1495)->IsWindowEnabled();
    // Collects Q. The button is then disabled, since the selected PROTO is already in the list.
    dlg.PressButton(1495);
    addForCollected = dlg.GetDlgItem(1495)->IsWindowEnabled();
    // A double click takes a collected proto out again, and adds one that is not.
    wizard.OnTreeDoubleClick();
    choose("Proto: S");
    wizard.OnTreeDoubleClick();
    choose("Proto: Q");
    dlg.PressButton(1495);
    listed = listBox(dlg);
    dynamic_cast<CButton*>(dlg.GetDlgItem(1830))->SetCheck(1);
    dlg.PressButton(1831);
  });
  CProtoWizDlg wizard(doc, TRUE, "x3d", (lib + "/*.x3d;*.wrl;*.x3dv").c_str(), OFN_HIDEREADONLY | OFN_NOCHANGEDIR,
                      "All Web3D Files|*.x3d;*.wrl;*.x3dv||");
  wizard.DoModal();
  EXPECT_EQ(labels, (std::vector<std::string>{"File: B.X3D", "  Proto: R", "File: a.wrl", "  Proto: P",
                                              "  Proto: Q", "File: x.x3dv", "  Proto: S"}));
  EXPECT_FALSE(addForFile);
  EXPECT_TRUE(addForProto);
  EXPECT_FALSE(addForCollected);
  // The list keeps the order of collecting and not that of the tree: Q was taken out by the double
  // click and added again after S.
  EXPECT_EQ(listed, (std::vector<std::string>{"x.x3dv#S", "a.wrl#Q"}));
  EXPECT_TRUE(wizard.IsAccepted());
  EXPECT_TRUE(wizard.m_bCreateAllFieldValues);
  // The list box shows short names, while the collected references carry the full path.
  EXPECT_EQ(wizard.GetCollected(), (std::vector<CString>{CString((lib + "/x.x3dv#S").c_str()),
                                                         CString((lib + "/a.wrl#Q").c_str())}));

  // The command: Cancel makes nothing; the wizard's OK makes an EXTERNPROTO
  // and an instance per collected proto.
  auto externs = [&] {
    CObList found;
    doc->FindGenericNodes("ExternProtoDeclare", found);
    std::vector<std::string> names;
    for (POSITION pos = found.GetHeadPosition(); pos;)
      names.push_back(static_cast<CGenericNode*>(found.GetNext(pos))->GetFieldValueText("name").GetString());
    return names;
  };
  responder.ExpectDialog(476, [&](CDialog& dlg) {
    auto& wizard = dynamic_cast<CProtoWizDlg&>(dlg);
    wizard.SetChosenPath((lib + "/a.wrl").c_str());
    auto* tree = dynamic_cast<CTreeCtrl*>(dlg.GetDlgItem(1817));
    tree->SelectItem(FindTreeItem(tree, tree->GetRootItem(), "Proto: P"));
    wizard.OnTreeSelChanged();
    dlg.PressButton(1495);
    // Cancels with P already collected, so the empty result below shows that collecting alone
    // changes nothing in the scene.
    dlg.PressButton(1832);
  });
  doc->OnProtoGenerationWizard();
  EXPECT_TRUE(externs().empty());
  responder.ExpectDialog(476, [&](CDialog& dlg) {
    auto& wizard = dynamic_cast<CProtoWizDlg&>(dlg);
    wizard.SetChosenPath((lib + "/a.wrl").c_str());
    auto* tree = dynamic_cast<CTreeCtrl*>(dlg.GetDlgItem(1817));
    tree->SelectItem(FindTreeItem(tree, tree->GetRootItem(), "Proto: P"));
    wizard.OnTreeSelChanged();
    dlg.PressButton(1495);
    dlg.PressButton(1831);
  });
  doc->OnProtoGenerationWizard();
  EXPECT_EQ(externs(), (std::vector<std::string>{"P"}));
  // Besides the EXTERNPROTO there must be an instance that uses it by name.
  EXPECT_TRUE(Generic("ProtoInstance", "P"));
}

// Calls the rules behind the binding dialog directly: when a binding is valid, how the summary is
// worded, and how the step buttons choose the next index.
TEST_F(BehaviourPagesTest, ProtoBindingsAreValidWhenTypesMatchAndAccessTypesConnect) {
  Import("PROTO P [\n"
         "  exposedField SFVec3f translation 0 0 0\n"
         "  eventOut SFVec3f moved\n"
         "  eventIn SFVec3f place\n"
         "  exposedField SFVec3d far 0 0 0\n"
         "] { DEF Body Transform { } }\n");
  CGenericNode* interfaceNode = Generic("ProtoInterface", nullptr);
  ASSERT_TRUE(interfaceNode);
  CNode__* body = Def("Body");
  ASSERT_TRUE(body);
  // The DEF lookup may return the carrier, so the node it carries is preferred, and the node
  // itself is kept when it carries none.
  body = body->FindChildLevelNode() ? body->FindChildLevelNode() : body;
  // The carrier Transform holds the Transform fields.
  CNode__* transform = body->IsTransformGroup() ? body : body->FindTransform();
  ASSERT_TRUE(transform);
  const struct {
    const char* nodeField;
    const char* protoField;
    bool valid;
  } cases[] = {
      {"set_translation", "translation", true},  // the event-name rule
      {"translation", "moved", true},            // inputOutput to outputOnly, one type
      {"translation", "place", true},            // inputOutput to inputOnly
      {"translation", "far", false},             // SFVec3f to SFVec3d
      {"translation", "missing", false},         // no such interface field
      {"nothing", "translation", false},         // no such node field
  };
  for (const auto& c : cases) {
    // A record on the stack is enough, because the rule only compares names, types and access and
    // the record joins no list.
    CIsConnect record(c.nodeField, c.protoField);
    EXPECT_EQ(IsProtoBindingValid(doc, interfaceNode, transform, &record), c.valid) << c.nodeField << " IS "
                                                                                   << c.protoField;
  }
  EXPECT_FALSE(IsProtoBindingValid(doc, interfaceNode, transform, nullptr));
  EXPECT_EQ(ProtoBindingSummary(0), "All Bindings are valid");
  // One invalid binding takes the singular wording, and more than one the plural with the count.
  EXPECT_EQ(ProtoBindingSummary(1), "Warning: 1 Binding is invalid; Fields have mismatched types");
  EXPECT_EQ(ProtoBindingSummary(3), "Warning: 3 Bindings are invalid; Fields have mismatched types");
  EXPECT_EQ(ProtoBindingCount(4), "Total number of Node Field Bindings: 4");
  // Stepping is circular; the invalid-only steps find the invalid one from
  // anywhere and nothing when all are valid.
  auto all = [](int) { return true; };
  // Treats index 1 as the only invalid binding.
  auto second = [](int i) { return i != 1; };
  // The arguments are the count, the current index, forward or back, invalid only, and the
  // validity test. From the last index 2 the step goes to 0.
  EXPECT_EQ(StepProtoBinding(3, 2, true, false, all), 0);
  EXPECT_EQ(StepProtoBinding(3, 0, false, false, all), 2);
  // With no current binding, marked by -1, a forward step starts at the first index and a backward
  // step at the last.
  EXPECT_EQ(StepProtoBinding(3, -1, true, false, all), 0);
  EXPECT_EQ(StepProtoBinding(3, -1, false, false, all), 2);
  EXPECT_EQ(StepProtoBinding(3, 0, true, true, all), -1);
  // Starting at 1 also gives 1: the search goes full circle and accepts the start itself when no
  // other index is invalid.
  for (int start : {0, 1, 2}) EXPECT_EQ(StepProtoBinding(3, start, true, true, second), 1) << start;
  // With no bindings there is no index to go to, and the answer is -1, the same as when an
  // invalid-only step finds them all valid.
  EXPECT_EQ(StepProtoBinding(0, -1, true, false, all), -1);
}

}  // namespace
