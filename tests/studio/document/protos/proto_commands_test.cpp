// The click creations of the PROTO, Script and USE tool modes, the field
// commands and the PROTO generation wizard's declarations and instances.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"

namespace fs = std::filesystem;

// The tests call the document's click and menu handlers directly on a default scene and then
// inspect the nodes they leave behind. Message boxes are answered with IDOK, so a command that
// raises one does not wait for a user. The handler outlives a single test, which is why SetUp
// keeps the previous one and TearDown puts it back.
class ProtoCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = AfxSetMessageBoxHandler([](LPCTSTR, UINT, UINT) { return IDOK; });
    doc_.BuildDefaultScene();
  }
  void TearDown() override { AfxSetMessageBoxHandler(previous_); }

  CVrmlDoc doc_;
  AfxMessageBoxHandler previous_;
};

TEST_F(ProtoCommandsTest, ClickCreationsMakeTheirNodes) {
  const double point[3] = {0, 0, 0};
  auto* script = static_cast<CGenericNode*>(doc_.CreateScriptAt(point));
  ASSERT_NE(script, nullptr);
  // The text is compared whole, tab and line ends included, so any change to the script template
  // has to be made here too.
  EXPECT_EQ(script->GetText(), "ecmascript:\nfunction initialize() {\n\t\n}\n");
  // The second argument is the opposite of the expected result: a lookup that merely handed it
  // back would fail.
  EXPECT_FALSE(script->GetBoolFieldValue("directOutput", true));
  EXPECT_FALSE(script->GetBoolFieldValue("mustEvaluate", true));
  EXPECT_NE(script->FindTransform(), nullptr);
  // Creation also makes the new node current, which later commands build on.
  EXPECT_EQ(doc_.m_pCurrentNode, script);

  auto* external = static_cast<CGenericNode*>(doc_.CreateProtoDeclarationAt(point, true));
  ASSERT_NE(external, nullptr);
  EXPECT_EQ(external->m_strNodeType, "ExternProtoDeclare");
  EXPECT_EQ(external->GetFieldValueText("name"), "MyProto");
  CField* url = external->FindField("url");
  ASSERT_NE(url, nullptr);
  // The kind has to be checked before the static_cast below, which does no check of its own.
  ASSERT_EQ(url->m_nKind, 11);
  EXPECT_EQ(static_cast<CStringArrayField*>(url)->m_Values.GetSize(), 0);
  EXPECT_NE(external->FindChildOfType("ProtoInterface", false), nullptr);
  // An extern declaration has an interface but no body of its own; the plain one created next has
  // both its body and no need of a url.
  EXPECT_EQ(external->FindChildOfType("ProtoBody", false), nullptr);
  auto* declaration = static_cast<CGenericNode*>(doc_.CreateProtoDeclarationAt(point, false));
  EXPECT_NE(declaration->FindChildOfType("ProtoBody", false), nullptr);

  CGenericNode* use = static_cast<CGenericNode*>(doc_.CreateUseAt(point));
  ASSERT_NE(use, nullptr);
  EXPECT_TRUE(use->m_nGenericFlags & 4);
  EXPECT_NE(doc_.CreateRouteAt(point), nullptr);
}

// The command works on the current node. On a plain transform it must change nothing, not even the
// selection.
TEST_F(ProtoCommandsTest, AppendFieldValueNeedsAnInstance) {
  const double point[3] = {1, 2, 3};
  CNode__* transform = doc_.CreateGroup(point, nullptr, true, 3);
  ASSERT_NE(transform, nullptr);
  doc_.SetCurrentNode(transform);
  CNode__* before = doc_.m_pCurrentNode;
  doc_.OnAppendFieldValue();
  EXPECT_EQ(doc_.m_pCurrentNode, before);

  auto* instance = static_cast<CGenericNode*>(doc_.CreateProtoInstanceAt(point));
  ASSERT_NE(instance, nullptr);
  // No SetCurrentNode comes before this call: it relies on the creation having made the instance
  // current.
  doc_.OnAppendFieldValue();
  CGenericNode* value = instance->FindFieldValueNode("NewFieldValue");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(doc_.m_pCurrentNode, value);
}

TEST_F(ProtoCommandsTest, WizardReusesKnownFilesAndKeepsNamesApart) {
  const fs::path dir = fs::temp_directory_path() / ("zorv_wizard_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string lib = (dir / "lib.wrl").string();
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // wizard reads it.
  std::ofstream(lib) << "#VRML V2.0 utf8\nPROTO Lamp [ field SFFloat w 2 field SFNode kid NULL ] { Group { } }\n";
  const std::string other = (dir / "other.wrl").string();
  std::ofstream(other) << "#VRML V2.0 utf8\nPROTO Other [ ] { Group { } }\n";

  // The result counts the instances made: 2 for two files, and 1 for the single file further down.
  ASSERT_EQ(doc_.GenerateProtoInstances({CString(lib.c_str()), CString(other.c_str())}, true), 2);
  CObList declarations;
  doc_.FindGenericNodes("ExternProtoDeclare", declarations);
  ASSERT_EQ(declarations.GetCount(), 2);
  // The list order matters here: the head belongs to lib.wrl and the tail to other.wrl.
  auto* first = static_cast<CGenericNode*>(declarations.GetHead());
  auto* second = static_cast<CGenericNode*>(declarations.GetTail());
  EXPECT_EQ(first->GetFieldValueText("name"), "MyProto");
  // Both would start from the same default name, so the second has to move to another one.
  EXPECT_NE(second->GetFieldValueText("name"), "MyProto");
  EXPECT_TRUE(first->m_nGenericFlags & 1);
  // One fieldValue per non-node interface field.
  CObList instances;
  doc_.FindGenericNodes("ProtoInstance", instances);
  ASSERT_EQ(instances.GetCount(), 2);
  auto* lamp = static_cast<CGenericNode*>(instances.GetHead());
  CField* value = nullptr;
  ASSERT_NE(lamp->FindFieldValue("w", &value), nullptr);
  ASSERT_NE(value, nullptr);
  CObList lampValues;
  EXPECT_EQ(lamp->CollectChildren(lampValues, true), 2);

  // The same file again reuses its declaration.
  ASSERT_EQ(doc_.GenerateProtoInstances({CString(lib.c_str())}, false), 1);
  CObList again;
  doc_.FindGenericNodes("ExternProtoDeclare", again);
  EXPECT_EQ(again.GetCount(), 2);
  CObList moreInstances;
  doc_.FindGenericNodes("ProtoInstance", moreInstances);
  ASSERT_EQ(moreInstances.GetCount(), 3);
  // The third instance carries the name of the first declaration, so it is tied to lib.wrl and not
  // to other.wrl.
  EXPECT_EQ(static_cast<CGenericNode*>(moreInstances.GetTail())->GetFieldValueText("name"), "MyProto");
  fs::remove_all(dir);
}
