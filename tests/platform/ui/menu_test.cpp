// Menus, accelerators and cursors from resource files; pop-up menus answered
// by the test responder, with update handlers and owner-drawn items.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include "platform/ui/cdialog.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/gdi.h"
#include "platform/ui/menu.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"

namespace {

// Loads menus, accelerator tables and cursors from one resource text and uses them as a program
// would. Each test starts by parsing that text, then fetches resources by id. Pop-up menus take
// their choice from an answer queued on the responder: the owner's update handlers run first, and
// the chosen command then goes through the owner's message map. Owner-drawn items are painted into
// a bitmap and checked by pixel, while cursors are checked on a real widget.
const char kResources[] =
    "menu 432\n"
    "  popup \"Tree\"\n"
    "    item 33049 \"Expand All\"\n"
    "    item 33050 \"Collapse All\" grayed\n"
    "    separator\n"
    "    item 57634 \"&Copy\\tCtrl+C\"\n"
    "    popup \"More\"\n"
    "      item 32857 \"Hide\\tCtrl+H\" checked\n"
    "    end\n"
    "  end\n"
    "end\n"
    "accelerators 128\n"
    "  key 57634 \"Ctrl+C\"\n"
    "  key 33000 \"F11\"\n"
    "  key 57635 \"Del\"\n"
    "  key 33494 \"Ctrl+Up\"\n"
    "  key 33495 \"ctrl+shift+down\"\n"
    "end\n"
    "cursor 192 standard=arrow\n"
    "cursor 229 standard=cross\n"
    "dialog 901 \"Owner\"\n"
    "  static -1 \"x\"\n"
    "end\n";

// Owns the pop-up menus and writes down each command it receives, in order, so a test can tell a
// sent command from one that was only returned.
class COwnerDlg : public CDialog {
 public:
  COwnerDlg() : CDialog(901) {}
  std::vector<UINT> m_commands;
  bool m_hideEnabled = true;
  void OnExpandAll() { m_commands.push_back(33049); }
  void OnCopy() { m_commands.push_back(57634); }
  // Runs before a choice is accepted. The flag lets a test gray the item between two menus, and
  // the check mark is set each time.
  void OnUpdateHide(CCmdUI* pCmdUI) {
    pCmdUI->Enable(m_hideEnabled);
    pCmdUI->SetCheck(1);
  }
  void OnHide() { m_commands.push_back(32857); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(COwnerDlg, CDialog)
  ON_COMMAND(33049, OnExpandAll)
  ON_COMMAND(57634, OnCopy)
  ON_COMMAND(32857, OnHide)
  ON_UPDATE_COMMAND_UI(32857, OnUpdateHide)
END_MESSAGE_MAP()

// A menu of pictures cut from a strip of 24-pixel cells.
class CStripMenu : public CMenu {
 public:
  // The strip and the command array are kept as pointers, not copied, so both must outlive the
  // menu. The items have no text; their place in the array decides which cell they show.
  CStripMenu(CBitmap* strip, const UINT* commands, int count) : m_strip(strip), m_commands(commands), m_count(count) {
    CreatePopupMenu();
    for (int i = 0; i < count; ++i) AppendMenu(MF_OWNERDRAW, commands[i]);
  }
  void MeasureItem(LPMEASUREITEMSTRUCT mis) override {
    mis->itemWidth = 24;
    mis->itemHeight = 24;
  }
  // Turns the command id back into an index and copies that cell. The strip runs across and the
  // menu runs down, so index 2 reads from x = 48 and paints at y = 48. The position comes from the
  // index, which requires the items to be stacked from the top in array order. An id that is not
  // in the array draws nothing.
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    int index = -1;
    for (int i = 0; i < m_count; ++i)
      if (m_commands[i] == dis->itemID) index = i;
    if (index < 0) return;
    CDC strip;
    strip.CreateCompatibleDC(nullptr);
    strip.SelectObject(m_strip);
    CDC::FromHandle(dis->hDC)->BitBlt(0, 24 * index, 24, 24, &strip, 24 * index, 0, SRCCOPY);
  }
  CBitmap* m_strip;
  const UINT* m_commands;
  int m_count;
};

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AfxEnsureUiApplication();
    std::string errors;
    AfxParseDialogTemplates(kResources, "menus.dlg", "", &errors);
    // A single bad line in the shared text stops every test of this fixture here, with the
    // parser's message.
    ASSERT_TRUE(errors.empty()) << errors;
  }
  CTestResponder responder;
};

}  // namespace

TEST_F(MenuTest, MenuResourcesLoadWithTheirItemsAndStates) {
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(432));
  EXPECT_FALSE(menu.LoadMenu(432));  // already has one
  CMenu* popup = menu.GetSubMenu(0);
  ASSERT_NE(popup, nullptr);
  // The separator and the nested pop-up count as items, and the entries inside "More" do not.
  EXPECT_EQ(popup->GetMenuItemCount(), 5);
  EXPECT_EQ(popup->GetMenuItemID(0), 33049u);
  EXPECT_EQ(popup->GetMenuItemID(2), 0u);                     // the separator
  EXPECT_EQ(popup->GetMenuItemID(4), static_cast<UINT>(-1));  // a pop-up
  CString text;
  popup->GetMenuString(57634, text, MF_BYCOMMAND);
  // The parser turns the escaped \t of the resource text into a real tab between the label and its
  // key.
  EXPECT_STREQ(text, "&Copy\tCtrl+C");
  EXPECT_TRUE(popup->GetMenuState(33050, MF_BYCOMMAND) & MF_GRAYED);
  // Commands are found in the sub-menus too.
  EXPECT_TRUE(menu.GetMenuState(32857, MF_BYCOMMAND) & MF_CHECKED);
  // Both CheckMenuItem and EnableMenuItem return the state before the change, or -1 for a command
  // that is not in the menu.
  EXPECT_EQ(menu.CheckMenuItem(32857, MF_UNCHECKED), static_cast<UINT>(MF_CHECKED));
  EXPECT_FALSE(menu.GetMenuState(32857, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_EQ(menu.EnableMenuItem(33050, MF_ENABLED), static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(menu.EnableMenuItem(12345, MF_GRAYED), static_cast<UINT>(-1));
  // The handle is taken while the menu still exists, as it is needed after the menu is gone.
  HMENU sub = popup->GetSafeHmenu();
  ASSERT_TRUE(menu.DestroyMenu());
  EXPECT_EQ(CMenu::FromHandle(sub), nullptr);  // the sub-menus went with it
  CMenu missing;
  EXPECT_FALSE(missing.LoadMenu(999));
}

TEST_F(MenuTest, PopupMenusSendTheChosenCommandAfterTheUpdateHandlers) {
  COwnerDlg owner;
  // The menus are tracked from inside the script because the owner has its window only while the
  // dialog is open.
  responder.ExpectDialog(901, [&](CDialog&) {
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(432));
    CMenu* popup = menu.GetSubMenu(0);
    // An answer is queued before the menu is tracked and serves one menu, which is why the last
    // call, with none queued, chooses nothing.
    responder.AnswerMenu(57634);
    EXPECT_TRUE(popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, 10, 10, &owner));
    ASSERT_EQ(owner.m_commands.size(), 1u);
    EXPECT_EQ(owner.m_commands[0], 57634u);
    ASSERT_FALSE(responder.Menus().empty());
    EXPECT_STREQ(responder.Menus().back()[0], "Expand All");
    // A grayed item cannot be chosen; an update handler grays one as well.
    responder.AnswerMenu(33050);
    EXPECT_FALSE(popup->TrackPopupMenu(0, 0, 0, &owner));
    owner.m_hideEnabled = false;
    responder.AnswerMenu(32857);
    EXPECT_FALSE(popup->TrackPopupMenu(0, 0, 0, &owner));
    // The update handler's result is written into the menu itself and can be read back after
    // tracking.
    EXPECT_TRUE(menu.GetMenuState(32857, MF_BYCOMMAND) & MF_GRAYED);
    owner.m_hideEnabled = true;
    responder.AnswerMenu(32857);
    EXPECT_TRUE(popup->TrackPopupMenu(0, 0, 0, &owner));
    EXPECT_EQ(owner.m_commands.back(), 32857u);
    // With TPM_RETURNCMD the command comes back and is not sent.
    responder.AnswerMenu(33049);
    EXPECT_EQ(popup->TrackPopupMenu(TPM_RETURNCMD, 0, 0, &owner), 33049);
    // The two entries are Copy and Hide; the returned Expand All was not added.
    EXPECT_EQ(owner.m_commands.size(), 2u);
    // No answer: nothing chosen.
    EXPECT_FALSE(popup->TrackPopupMenu(0, 0, 0, &owner));
  });
  owner.DoModal();
}

TEST_F(MenuTest, OwnerDrawnItemsShowTheirCellOfTheStrip) {
  CBitmap strip;
  ASSERT_TRUE(strip.CreateBitmap(120, 24));
  {
    // The block ends this device context before the menu selects the strip into its own, as a GDI
    // bitmap can be in only one context at a time.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&strip);
    // Each cell gets its own colour, so a wrong cell shows up in the pixel: cell 2 is (80, 175,
    // 100).
    for (int i = 0; i < 5; ++i) dc.FillSolidRect(24 * i, 0, 24, 24, RGB(40 * i, 255 - 40 * i, 100));
  }
  const UINT commands[5] = {100, 101, 102, 103, 104};
  CStripMenu menu(&strip, commands, 5);
  CBitmap drawn;
  CSize size = menu.DrawOwnerDrawnItems(drawn);
  EXPECT_EQ(size.cx, 24);
  // Five items of 24 pixels stacked on top of each other make 120.
  EXPECT_EQ(size.cy, 120);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  dc.SelectObject(&drawn);
  EXPECT_EQ(dc.GetPixel(12, 24 * 2 + 12), RGB(80, 175, 100));  // the third item, the third cell
  // y = 99 falls in the fifth item, whose colour is 160, 255 - 160 = 95 and 100.
  EXPECT_EQ(dc.GetPixel(3, 24 * 4 + 3), RGB(160, 95, 100));
}

TEST_F(MenuTest, AcceleratorsTurnKeysIntoCommands) {
  HACCEL table = AfxLoadAccelerators(128);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(LoadAccelerators(nullptr, MAKEINTRESOURCE_CURSOR(128)), table);
  // The modifiers must match exactly: Ctrl+C finds its command, but plain C and Ctrl+Shift+C give
  // 0, which means no command.
  struct Case {
    UINT key;
    bool ctrl, shift, alt;
    WORD cmd;
  } cases[] = {
      {'C', true, false, false, 57634}, {'C', false, false, false, 0},     {'C', true, true, false, 0},
      {VK_F1 + 10, false, false, false, 33000}, {VK_DELETE, false, false, false, 57635},
      {VK_UP, true, false, false, 33494}, {VK_DOWN, true, true, false, 33495}, {VK_DOWN, true, false, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AfxFindAccelerator(table, c.key, c.ctrl, c.shift, c.alt), c.cmd) << c.key;
  unsigned char virt = 0;
  unsigned short key = 0;
  // Refused are an unknown modifier, a function key beyond F24, and a modifier with no key after
  // it.
  EXPECT_FALSE(AfxParseAcceleratorKey("Hyper+X", virt, key));
  EXPECT_FALSE(AfxParseAcceleratorKey("F25", virt, key));
  EXPECT_FALSE(AfxParseAcceleratorKey("Ctrl+", virt, key));
  std::string errors;
  AfxParseDialogTemplates("accelerators 129\n  key 1 \"Hyper+X\"\nend\nmenu 433\n  item 5 \"Open\"\n", "bad.dlg", "",
                          &errors);
  EXPECT_NE(errors.find("bad.dlg:2:"), std::string::npos) << errors;
  EXPECT_NE(errors.find("has no \"end\""), std::string::npos) << errors;
  // Neither broken block is kept, not even in part: the table with the bad key and the menu
  // without its end are both absent.
  EXPECT_EQ(AfxLoadAccelerators(129), nullptr);
  EXPECT_EQ(AfxFindMenuTemplate(433), nullptr);
}

TEST_F(MenuTest, CursorsFromResourcesBecomeWindowCursors) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage picture(16, 16, QImage::Format_ARGB32);
  picture.fill(Qt::black);
  ASSERT_TRUE(picture.save(dir.filePath("zoom.png")));
  std::string errors;
  AfxParseDialogTemplates("cursor 180 \"zoom.png\" hotspot=3,4\ncursor 181 \"none.png\"\n", "c.dlg",
                          dir.path().toStdString(), &errors);
  // The missing picture is no parsing error; it shows only when cursor 181 is loaded and gives
  // null.
  ASSERT_TRUE(errors.empty()) << errors;
  HCURSOR zoom = AfxLoadCursor(180);
  ASSERT_NE(zoom, nullptr);
  // Loading the same id again returns the same handle, not a second cursor.
  EXPECT_EQ(AfxLoadCursor(180), zoom);
  EXPECT_EQ(AfxLoadCursor(181), nullptr);  // its file is missing
  EXPECT_EQ(AfxLoadCursor(182), nullptr);
  // Cursor 229 comes from the text parsed in SetUp, so parsing more text adds to the store and
  // does not replace it.
  HCURSOR cross = AfxLoadCursor(229);
  ASSERT_NE(cross, nullptr);
  EXPECT_NE(LoadCursor(nullptr, IDC_ARROW), nullptr);
  CWnd window;
  ASSERT_TRUE(window.CreateEx(0, nullptr, "w", WS_POPUP, 0, 0, 50, 50, nullptr));
  // Setting the class cursor takes effect on the Qt widget at once, which the shape checks below
  // rely on.
  SetClassLongPtr(window.GetSafeHwnd(), GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(cross));
  EXPECT_EQ(window.GetQWidget()->cursor().shape(), Qt::CrossCursor);
  EXPECT_EQ(GetClassLongPtr(window.GetSafeHwnd(), GCLP_HCURSOR), reinterpret_cast<ULONG_PTR>(cross));
  SetClassLongPtr(window.GetSafeHwnd(), GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(zoom));
  EXPECT_EQ(window.GetQWidget()->cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(window.GetQWidget()->cursor().hotSpot(), QPoint(3, 4));
  // SetCursor returns the previous cursor, which is put back at the end because the current cursor
  // is not tied to this window.
  HCURSOR old = SetCursor(cross);
  EXPECT_EQ(GetCursor(), cross);
  SetCursor(old);
}
