// The Node DEF Names dialog and the Metadata Editor through the document's
// commands: the listings with their labels, label editing and what OK and
// Cancel store; adding, editing, retyping and removing metadata.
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
#include "studio/shell/export_nodes_dlg.h"
#include "studio/shell/metadata_edit_dlg.h"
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

TEST_F(NodeDialogs, MetadataIsAddedEditedRetypedAndRemoved) {
  CTestResponder responder;
  responder.ExpectDialog(463, [&](CDialog& d) {
    auto& dialog = dynamic_cast<CMetadataEditDlg&>(d);
    CTreeCtrl& tree = dialog.m_tree;
    HTREEITEM shapeItem = FindItem(tree, tree.GetRootItem(), "Shape: Box1");
    HTREEITEM boxItem = FindItem(tree, tree.GetRootItem(), "Box");
    ASSERT_TRUE(shapeItem && boxItem);
    // A node entry: no fields, Add enabled, Remove not.
    tree.SelectItem(shapeItem);
    EXPECT_TRUE(d.GetDlgItem(1495)->IsWindowEnabled());
    EXPECT_FALSE(d.GetDlgItem(1496)->IsWindowEnabled());
    EXPECT_FALSE(d.GetDlgItem(1014)->IsWindowEnabled());
    // A metadata operation without a fitting entry does nothing.
    d.PressButton(1791);
    d.PressButton(1496);
    EXPECT_EQ(shape->m_pMetadata, nullptr);

    d.PressButton(1495);
    auto* metadata = dynamic_cast<CMetadata*>(shape->m_pMetadata);
    ASSERT_TRUE(metadata != nullptr);
    EXPECT_EQ(metadata->m_pParent, shape);
    HTREEITEM metaItem = tree.GetSelectedItem();
    EXPECT_EQ(tree.GetParentItem(metaItem), shapeItem);
    EXPECT_EQ(tree.GetItemText(metaItem), "MetadataString: NewName = ");
    CString name;
    d.GetDlgItemText(1014, name);
    EXPECT_EQ(name, "NewName");
    EXPECT_TRUE(d.GetDlgItem(1496)->IsWindowEnabled());

    // The edits are applied when another entry is selected; the DEF name
    // goes through the name check.
    d.SetDlgItemText(1014, "author");
    d.SetDlgItemText(1155, "Ann");
    d.SetDlgItemText(1154, "urn:people");
    d.SetDlgItemText(1015, "who 1");
    tree.SelectItem(boxItem);
    EXPECT_EQ(metadata->m_strName, "author");
    EXPECT_EQ(metadata->m_strStringValue, "Ann");
    EXPECT_EQ(metadata->m_strReference, "urn:people");
    EXPECT_EQ(metadata->m_strDefName, "who_1");
    EXPECT_EQ(tree.GetItemText(metaItem), "MetadataString: author = Ann");
    CString emptied;
    d.GetDlgItemText(1014, emptied);
    EXPECT_TRUE(emptied.IsEmpty());
    tree.SelectItem(shapeItem);
    EXPECT_FALSE(d.GetDlgItem(1495)->IsWindowEnabled());  // the Shape has metadata now

    // A set shows "Add to Metadata Set" instead of the value; two members.
    tree.SelectItem(metaItem);
    dialog.m_typeList.SetCurSel(kMetadataSet);
    d.OnCommand(1396, CBN_SELCHANGE);
    EXPECT_EQ(metadata->m_nMetadataType, kMetadataSet);
    EXPECT_EQ(tree.GetItemText(metaItem), "MetadataSet: author");
    EXPECT_FALSE(d.GetDlgItem(1155)->IsWindowVisible());
    EXPECT_TRUE(d.GetDlgItem(1791)->IsWindowEnabled());
    d.PressButton(1791);
    tree.SelectItem(metaItem);
    d.PressButton(1791);
    ASSERT_EQ(metadata->m_Members.GetCount(), 2);
    EXPECT_EQ(tree.GetParentItem(tree.GetSelectedItem()), metaItem);
    auto* member = dynamic_cast<CMetadata*>(metadata->m_Members.GetHead());
    ASSERT_TRUE(member != nullptr);
    EXPECT_EQ(member->m_pParent, metadata);

    // A set that becomes a string loses its members, in the set and the tree.
    tree.SelectItem(metaItem);
    dialog.m_typeList.SetCurSel(kMetadataString);
    d.OnCommand(1396, CBN_SELCHANGE);
    EXPECT_EQ(metadata->m_Members.GetCount(), 0);
    EXPECT_EQ(tree.GetChildItem(metaItem), nullptr);
    EXPECT_TRUE(d.GetDlgItem(1155)->IsWindowVisible());

    // Remove detaches and deletes it, and clears the selection.
    d.PressButton(1496);
    EXPECT_EQ(shape->m_pMetadata, nullptr);
    EXPECT_FALSE(tree.IsItem(metaItem));
    EXPECT_EQ(dialog.CurrentEntry(), nullptr);
    d.PressButton(IDOK);
  });
  doc.EditNodeMetadata(shape);
  ASSERT_EQ(responder.Dialogs().size(), 1u);
  EXPECT_EQ(responder.Dialogs()[0].caption, "Metadata Editor");
}

TEST_F(NodeDialogs, MetadataEditorListsExistingMetadataWithMembers) {
  auto* set = new CMetadata;
  set->m_nMetadataType = kMetadataSet;
  set->m_strName = "info";
  set->m_pParent = shape;
  shape->SetMetadata(set);
  auto* count = new CMetadata;
  count->m_nMetadataType = kMetadataInteger;
  count->m_nIntValue = 7;
  count->m_strName = "count";
  count->m_pParent = set;
  set->m_Members.AddTail(count);
  CTestResponder responder;
  std::vector<std::string> labels;
  responder.ExpectDialog(463, [&](CDialog& d) {
    labels = Labels(dynamic_cast<CMetadataEditDlg&>(d).m_tree);
    d.PressButton(IDOK);
  });
  doc.EditNodeMetadata(shape);
  auto shapeAt = std::find_if(labels.begin(), labels.end(), [](const std::string& l) {
    return l.find("Shape: Box1") != std::string::npos;
  });
  ASSERT_NE(shapeAt, labels.end()) << ::testing::PrintToString(labels);
  const std::string dots(shapeAt->find('S'), '.');
  ASSERT_GE(labels.end() - shapeAt, 3);
  EXPECT_EQ(*(shapeAt + 1), dots + ".MetadataSet: info");
  EXPECT_EQ(*(shapeAt + 2), dots + "..MetadataInteger: count = 7");
  EXPECT_EQ(shape->m_pMetadata, set);
}

}  // namespace

TEST_F(NodeDialogs, ExportMarksAndAliasesAreStoredWhenTheDialogCloses) {
  // The Shape exported under an alias; the Box unnamed and not exported.
  shape->m_nFlags2 |= kNodeFlag2Exported;
  shape->SetExportName("Crate");
  CNode__* box = shape->m_pGeometry;
  ASSERT_TRUE(box->m_strDefName.IsEmpty());
  doc.m_pCurrentNode = shape;  // the command opens the dialog for the current node
  CTestResponder responder;
  responder.ExpectDialog(486, [&](CDialog& d) {
    auto& dialog = dynamic_cast<CExportNodesDlg&>(d);
    CTreeCtrl& tree = dialog.m_tree;
    HTREEITEM shapeItem = FindItem(tree, tree.GetRootItem(), "Shape: Box1");
    HTREEITEM boxItem = FindItem(tree, tree.GetRootItem(), "Box");
    ASSERT_TRUE(shapeItem && boxItem);
    EXPECT_TRUE(tree.GetCheck(shapeItem));
    EXPECT_FALSE(tree.GetCheck(boxItem));
    // Selecting the Shape shows its alias; then it is unchecked, the Box checked.
    tree.SelectItem(shapeItem);
    CString alias;
    d.GetDlgItemText(1852, alias);
    EXPECT_EQ(alias, "Crate");
    tree.SetCheck(shapeItem, FALSE);
    tree.SetCheck(boxItem, TRUE);
    d.PressButton(IDOK);
  });
  doc.OnEditExportedNodes();
  ASSERT_EQ(responder.Dialogs().size(), 1u);
  EXPECT_EQ(responder.Dialogs()[0].caption, "Export:");
  EXPECT_FALSE(shape->m_nFlags2 & kNodeFlag2Exported);
  EXPECT_TRUE(shape->GetExportName().IsEmpty());
  EXPECT_TRUE(box->m_nFlags2 & kNodeFlag2Exported);
  EXPECT_FALSE(box->m_strDefName.IsEmpty());  // a default name to be exported under
  EXPECT_TRUE(shape->m_pAppearance->m_strDefName.IsEmpty());  // unchecked parts keep no name
}
