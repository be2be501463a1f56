// String tables and the replaceable message box.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "platform/mfc/strtable.h"

// The table is shared by the whole program, so the tests here use separate number ranges: the 200s
// (and 16), the 300s and 400.
TEST(StringTable, FormatAndEscapes) {
  // The compiler halves the doubled backslashes, so the parser itself sees the escapes.
  // Hexadecimal 41 is A and octal 102 is B.
  const std::string text =
      "# comment line\n"
      "\n"
      "200 plain text\r\n"
      "201   leading blanks kept\n"
      "202 line\\nbreak \\t tab \\\\ slash \\x41\\102 \\\"q\\\"\n"
      "0x10 hexadecimal number\n"
      "203\n"
      "bad line\n"
      "204 bad escape \\q\n"
      "200 replaced\n";
  int bad = 0;
  // Taken are 200, 201, 202, 0x10, 203 and the second 200, a duplicate that counts again and
  // overwrites the first. Comment and empty lines count as neither taken nor bad.
  EXPECT_EQ(AfxParseStringTable(text.data(), text.size(), &bad), 6);  // lines taken
  // One line has no number, the other has an unknown escape.
  EXPECT_EQ(bad, 2);
  struct {
    UINT id;
    const char* expected;
  } cases[] = {
      {200, "replaced"},
      {201, "  leading blanks kept"},
      {202, "line\nbreak \t tab \\ slash AB \"q\""},
      {16, "hexadecimal number"},
      {203, ""},
  };
  for (auto& c : cases) {
    CString s;
    EXPECT_TRUE(s.LoadString(c.id)) << c.id;
    EXPECT_EQ(s, c.expected) << c.id;
  }
  CString missing;
  // A line with a bad escape is dropped whole, with no partial entry.
  EXPECT_FALSE(missing.LoadString(204));
}

TEST(StringTable, LoadFileAndCopyOut) {
  std::string path = testing::TempDir() + "/strings.txt";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fputs("300 Sorry, the version\n", f);
  std::fclose(f);
  EXPECT_TRUE(AfxLoadStringTable(path.c_str()));
  EXPECT_FALSE(AfxLoadStringTable((path + ".missing").c_str()));
  // Room for five characters and the terminator, so the text is cut after "Sorry" and the returned
  // length leaves the terminator out.
  char buf[6];
  EXPECT_EQ(AfxLoadString(300, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "Sorry");
  EXPECT_EQ(LoadString(nullptr, 301, buf, sizeof buf), 0);
  // An unknown number also clears the buffer, which still held "Sorry".
  EXPECT_STREQ(buf, "");
  std::remove(path.c_str());
}

TEST(MessageBox, DefaultAnswersAndResponder) {
  struct {
    UINT type;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
  };
  // With no handler set, the answer is the default button: the first one unless MB_DEFBUTTON2 or
  // MB_DEFBUTTON3 picks another.
  for (auto& c : cases) EXPECT_EQ(AfxMessageBox("question", c.type), c.answer) << c.type;

  std::vector<std::string> seen;
  AfxMessageBoxHandler old = AfxSetMessageBoxHandler([&](LPCTSTR text, UINT type, UINT help) {
    seen.push_back(std::string(text) + "/" + std::to_string(type) + "/" + std::to_string(help));
    return IDNO;
  });
  AfxSetStringTableEntry(400, "from table");
  EXPECT_EQ(AfxMessageBox("asked", MB_YESNO, 7), IDNO);
  EXPECT_EQ(AfxMessageBox(400u, MB_YESNO), IDNO);
  // The handler refers to the local seen, so the old one must be back before this test returns.
  AfxSetMessageBoxHandler(old);
  // MB_YESNO is 4. When the text comes from the table and no help number is given, the string's
  // own number, 400, is passed as help.
  EXPECT_EQ(seen, (std::vector<std::string>{"asked/4/7", "from table/4/400"}));
}
