// The header pair editor through the Tools commands: the pairs it shows,
// Add, Delete and the shuffles on the document's lists, the component mode,
// and a confirmed pair in the head of the next export.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/test_responder.h"
#include "studio/document/selection_services.h"
#include "studio/document/vrml_doc.h"
#include "studio/shell/header_metadata_dlg.h"
#include "tests/studio/shell/shell_test_support.h"

void InstallSelectionUiHooks();

namespace {

std::vector<std::string> Texts(const CStringList& list) {
  std::vector<std::string> out;
  for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(list.GetNext(pos).GetString());
  return out;
}

void Fill(CStringList& list, const std::vector<const char*>& texts) {
  list.RemoveAll();
  for (const char* text : texts) list.AddTail(text);
}

class HeaderMetadataDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadShellResources();
    UseFreshSettings(folder);
    doc.BuildDefaultScene();
    InstallSelectionUiHooks();
  }
  void TearDown() override { GetSelectionServices() = SelectionServices(); }

  // Runs Edit Header Metadata with the script and answers what it showed.
  void Run(const std::function<void(CHeaderMetadataDlg&)>& script, bool components = false) {
    CTestResponder responder;
    responder.ExpectDialog(469, [&](CDialog& d) { script(dynamic_cast<CHeaderMetadataDlg&>(d)); });
    if (components)
      doc.OnEditComponentLevels();
    else
      doc.OnEditHeaderMetadata();
    ASSERT_EQ(responder.Dialogs().size(), 1u);
    caption = responder.Dialogs()[0].caption.GetString();
  }

  ScratchFolder folder;
  CVrmlDoc doc;
  std::string caption;
};

TEST_F(HeaderMetadataDialog, AddDeleteAndShuffleEditThePairsInPlace) {
  struct Case {
    const char* what;
    std::vector<const char*> before;
    std::vector<int> presses;
    std::vector<const char*> after;
  } cases[] = {
      // Two pairs: the second is current; Add goes after it.
      {"add after the current", {"a", "1", "b", "2"}, {1495}, {"a", "1", "b", "2", "name", "content"}},
      // One pair: none is current; Add appends.
      {"add with none current", {"a", "1"}, {1495}, {"a", "1", "name", "content"}},
      {"add to an empty list", {}, {1495}, {"name", "content"}},
      {"delete the current", {"a", "1", "b", "2"}, {1583}, {"a", "1"}},
      {"delete the last pair", {"a", "1", "b", "2"}, {1583, 1583}, {}},
      {"shuffle up", {"a", "1", "b", "2"}, {1584}, {"b", "2", "a", "1"}},
      {"shuffle up the first", {"a", "1", "b", "2"}, {1584, 1584}, {"b", "2", "a", "1"}},
      {"shuffle down the last", {"a", "1", "b", "2"}, {1585}, {"a", "1", "b", "2"}},
  };
  for (const Case& c : cases) {
    Fill(doc.m_HeaderMetadata, c.before);
    Run([&](CHeaderMetadataDlg& d) {
      for (int id : c.presses) d.PressButton(id);
      d.PressButton(IDOK);
    });
    EXPECT_EQ(Texts(doc.m_HeaderMetadata), std::vector<std::string>(c.after.begin(), c.after.end())) << c.what;
  }
}

TEST_F(HeaderMetadataDialog, RowsAreCompletePairsAndEditsReachThePair) {
  Fill(doc.m_HeaderMetadata, {"a", "1", "b", "2", "odd"});
  int rows = -1;
  CString first;
  Run([&](CHeaderMetadataDlg& d) {
    rows = d.m_list.GetItemCount();
    EXPECT_EQ(d.GetCurrentPair(), 1);
    d.GetDlgItemText(1014, first);
    d.SetDlgItemText(1014, "author");
    d.SetDlgItemText(1154, "Me");
    d.PressButton(IDOK);
  });
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(first, "b");
  EXPECT_EQ(Texts(doc.m_HeaderMetadata), (std::vector<std::string>{"a", "1", "author", "Me", "odd"}));
  EXPECT_EQ(caption, "Header Metadata");

  // The component mode edits the other list under its own caption.
  Fill(doc.m_ComponentLevels, {"Layering", "1", "Layout", "2"});
  Run(
      [&](CHeaderMetadataDlg& d) {
        d.SetDlgItemText(1154, "3");
        d.PressButton(IDOK);
      },
      true);
  EXPECT_EQ(caption, "Edit Component Levels");
  EXPECT_EQ(Texts(doc.m_ComponentLevels), (std::vector<std::string>{"Layering", "1", "Layout", "3"}));
}

}  // namespace
