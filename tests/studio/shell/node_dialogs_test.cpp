// The Node DEF Names dialog through the document's command: the listing with
// its labels, label editing and what OK and Cancel store.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "studio/document/selection_services.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/shell/def_names_dlg.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

class NodeDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadShellResources();
    UseFreshSettings(folder);
    doc.BuildDefaultScene();
    InstallSelectionUiHooks();
    double matrix[12];
    SetIdentityMatrix(matrix);
    shape = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance(static_cast<CMaterial*>(doc.GetMaterialAt(0))));
    shape->m_strDefName = "Box1";
    new CGroup(matrix, doc.GetGroundGroup(), shape);
    doc.RenumberScene();
  }
  void TearDown() override { GetSelectionServices() = SelectionServices(); }

  // Every label of the tree, depth first, with its nesting as leading dots.
  static std::vector<std::string> Labels(CTreeCtrl& tree) {
    std::vector<std::string> labels;
    Collect(tree, tree.GetRootItem(), 0, labels);
    return labels;
  }
  static void Collect(CTreeCtrl& tree, HTREEITEM item, int depth, std::vector<std::string>& labels) {
    for (; item; item = tree.GetNextSiblingItem(item)) {
      labels.push_back(std::string(static_cast<size_t>(depth), '.') + tree.GetItemText(item).GetString());
      Collect(tree, tree.GetChildItem(item), depth + 1, labels);
    }
  }
  static HTREEITEM FindItem(CTreeCtrl& tree, HTREEITEM item, const char* prefix) {
    for (; item; item = tree.GetNextSiblingItem(item)) {
      if (tree.GetItemText(item).Find(prefix) == 0) return item;
      if (HTREEITEM found = FindItem(tree, tree.GetChildItem(item), prefix)) return found;
    }
    return nullptr;
  }
  // Edits an item's label as a person does: the editor's text, then Enter
  // (or a cancel); returns what the editor showed.
  static CString EditItem(CTreeCtrl& tree, HTREEITEM item, const char* typed, bool cancel = false) {
    CEdit* edit = tree.EditLabel(item);
    CString shown;
    if (!edit) return "<no editor>";
    edit->GetWindowText(shown);
    edit->SetWindowText(typed);
    tree.EndEditLabelNow(cancel ? TRUE : FALSE);
    return shown;
  }

  ScratchFolder folder;
  CVrmlDoc doc;
  CShape* shape = nullptr;
};

TEST_F(NodeDialogs, ListsTheNodeWithItsPartsAndBlankNames) {
  CTestResponder responder;
  std::vector<std::string> labels;
  responder.ExpectDialog(450, [&](CDialog& d) {
    auto& dialog = dynamic_cast<CDefNamesDlg&>(d);
    labels = Labels(dialog.m_tree);
    // Everything below the first item is expanded.
    HTREEITEM box = FindItem(dialog.m_tree, dialog.m_tree.GetRootItem(), "Box: ");
    EXPECT_TRUE(box != nullptr);
    d.PressButton(IDOK);
  });
  doc.EditNodeNames(shape);
  ASSERT_EQ(responder.Dialogs().size(), 1u);
  EXPECT_EQ(responder.Dialogs()[0].caption, "Node DEF Names");
  // The Shape, its Box and Appearance one level deeper, the Material below the
  // Appearance; unnamed parts show "__BLANK__".
  auto shapeAt = std::find_if(labels.begin(), labels.end(), [](const std::string& l) {
    return l.find("Shape: Box1") != std::string::npos;
  });
  ASSERT_NE(shapeAt, labels.end()) << ::testing::PrintToString(labels);
  const size_t shapeDepth = shapeAt->find('S');
  const std::string dots(shapeDepth, '.');
  ASSERT_GE(labels.end() - shapeAt, 3);
  EXPECT_EQ(*shapeAt, dots + "Shape: Box1");
  EXPECT_EQ(*(shapeAt + 1), dots + ".Box: __BLANK__");
  EXPECT_EQ(*(shapeAt + 2), dots + ".Appearance: __BLANK__");
  // OK without an edit leaves every blank name empty.
  EXPECT_TRUE(shape->m_pGeometry->m_strDefName.IsEmpty());
  EXPECT_TRUE(shape->m_pAppearance->m_strDefName.IsEmpty());
  EXPECT_EQ(shape->m_strDefName, "Box1");
}

TEST_F(NodeDialogs, EditedLabelsBecomeNamesOnOkOnly) {
  struct Case {
    const char* typed;
    const char* label;  // the item's label afterwards
    const char* name;   // the stored DEF name
  };
  const Case cases[] = {
      {"  Crate  ", "Box: Crate", "Crate"},
      // A whole label typed with a prefix: the part after the first colon.
      {"Sphere: Ball", "Box: Ball", "Ball"},
      {"   ", "Box: __BLANK__", ""},
      // A blank inside the name goes through the name check.
      {"my box", "Box: my box", "my_box"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    shape->m_pGeometry->m_strDefName = "Old";
    CTestResponder responder;
    CString shown, label;
    responder.ExpectDialog(450, [&](CDialog& d) {
      auto& tree = dynamic_cast<CDefNamesDlg&>(d).m_tree;
      HTREEITEM box = FindItem(tree, tree.GetRootItem(), "Box: ");
      ASSERT_TRUE(box != nullptr);
      // A cancelled edit keeps the label.
      EditItem(tree, box, "Ignored", true);
      EXPECT_EQ(tree.GetItemText(box), "Box: Old");
      shown = EditItem(tree, box, c.typed);
      label = tree.GetItemText(box);
      d.PressButton(IDOK);
    });
    doc.EditNodeNames(shape);
    EXPECT_EQ(shown, "Old");  // only the name is edited
    EXPECT_EQ(label, c.label);
    EXPECT_EQ(shape->m_pGeometry->m_strDefName, c.name);
  }

  // Cancel stores nothing, whatever was edited.
  shape->m_pGeometry->m_strDefName = "Kept";
  CTestResponder responder;
  responder.ExpectDialog(450, [&](CDialog& d) {
    auto& tree = dynamic_cast<CDefNamesDlg&>(d).m_tree;
    EditItem(tree, FindItem(tree, tree.GetRootItem(), "Box: "), "Changed");
    d.PressButton(IDCANCEL);
  });
  doc.EditNodeNames(shape);
  EXPECT_EQ(shape->m_pGeometry->m_strDefName, "Kept");
}

}  // namespace
