// Reading dialog templates: nesting, options, and errors that name the line.
#include <gtest/gtest.h>

#include "platform/ui/dialog_template.h"

// Feeds template text to the parser and inspects what it stored. The first test walks the
// resulting tree from the dialog through its containers to single controls, and the second checks
// the messages for broken text and that reading goes on afterwards. Parsed templates live in a
// store shared by the whole process, so the tests clear it before parsing.
TEST(DialogTemplate, NestedContainersKeepTheirItemsAndOptions) {
  AfxClearDialogTemplates();
  const char* text =
      "# comment\n"
      "bitmap 900 \"pics/a.png\"\n"
      "dialog 901 \"Two \\\"words\\\"\" sizing\n"
      "  form\n"
      "    edit 1010 label=\"Width (X)\" width=40\n"
      "  end\n"
      "  group \"Types\" 77\n"
      "    radio 1000 \"X\" group\n"
      "    radio 1001 \"Y\"\n"
      "  end\n"
      "  buttons\n"
      "    button 1 \"OK\" default\n"
      "  end\n"
      "end\n";
  std::string errors;
  EXPECT_EQ(AfxParseDialogTemplates(text, "t.dlg", "/res", &errors), 1);
  EXPECT_EQ(errors, "");
  const ZorvDialogTemplate* t = AfxFindDialogTemplate(901);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->caption, "Two \"words\"");
  EXPECT_TRUE(t->options.count("sizing"));
  // The form, the group and the button row are the direct children; the controls sit one level
  // further down.
  ASSERT_EQ(t->body.children.size(), 3u);
  const ZorvDialogItem& edit = t->body.children[0].children[0];
  EXPECT_EQ(edit.kind, "edit");
  EXPECT_EQ(edit.id, 1010);
  EXPECT_EQ(edit.Get("label"), "Width (X)");
  EXPECT_EQ(edit.GetInt("width", 0), 40);
  const ZorvDialogItem& group = t->body.children[1];
  EXPECT_EQ(group.id, 77);
  EXPECT_STREQ(group.text, "Types");
  ASSERT_EQ(group.children.size(), 2u);
  // After a control's text the word "group" is an option, while at the start of a line it opens a
  // container.
  EXPECT_TRUE(group.children[0].Has("group"));
  // The relative picture path is joined to the folder passed to the parser.
  EXPECT_EQ(AfxFindBitmapFile(900), "/res/pics/a.png");
}

TEST(DialogTemplate, ErrorsNameFileAndLineAndSkipOnlyThatDialog) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"dialog 10 \"A\"\n  edit \"no id\"\nend\n", "t.dlg:2: \"edit\" needs a control id"},
      {"dialog 10 \"A\"\n  knob 5\nend\n", "t.dlg:2: unknown kind \"knob\""},
      {"dialog 10 \"A\n", "t.dlg:1: unclosed text"},
      {"dialog 10 \"A\"\n  static 3 \"x\"\n", "t.dlg:3: the dialog has no \"end\""},
      {"dialog x \"A\"\nend\n", "t.dlg:1: a dialog needs a positive id"},
  };
  for (const Case& c : cases) {
    // Clearing keeps a dialog left by an earlier case from being found under id 10.
    AfxClearDialogTemplates();
    std::string text = std::string(c.text) + "dialog 11 \"Good\"\n  static -1 \"ok\"\nend\n";
    std::string errors;
    AfxParseDialogTemplates(text, "t.dlg", "", &errors);
    // A search is used because the collected errors may hold more than the expected message.
    EXPECT_NE(errors.find(c.error), std::string::npos) << c.text << " gave: " << errors;
    EXPECT_EQ(AfxFindDialogTemplate(10), nullptr) << c.text;
  }
  // A good dialog after a broken one is still read.
  AfxClearDialogTemplates();
  std::string errors;
  AfxParseDialogTemplates("dialog 10 \"A\"\n  knob 5\nend\ndialog 11 \"Good\"\nend\n", "t.dlg", "", &errors);
  EXPECT_NE(AfxFindDialogTemplate(11), nullptr);
}
