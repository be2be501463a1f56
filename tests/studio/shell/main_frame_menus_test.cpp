// The main frame's menus as the resource file gives them: menu 128 (no
// document) and 129 (a document open) carry the command texts the document
// commands name, the Selection menu holds the selection commands, and no
// command has two items in one menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/dialog_template.h"

namespace {

// Each string id names one text: two files giving one id would show
// whichever loaded last (a page's tip in place of a node type's name).
TEST(StudioResources, EveryStringIdIsGivenOnce) {
  std::map<long, std::string> seen;
  std::vector<std::string> twice;
  for (const auto& entry : std::filesystem::directory_iterator(ZORV_SOURCE_DIR "/studio/res/stf")) {
    if (entry.path().extension() != ".str") continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      std::size_t digits = 0;
      while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
      if (digits == 0 || digits >= line.size() || line[digits] != ' ') continue;
      const long id = std::stol(line.substr(0, digits));
      const std::string file = entry.path().filename().string();
      auto [at, fresh] = seen.emplace(id, file);
      if (!fresh) twice.push_back(std::to_string(id) + " in " + at->second + " and " + file);
    }
  }
  EXPECT_GT(seen.size(), 100u);
  EXPECT_TRUE(twice.empty()) << ::testing::PrintToString(twice);
}

struct MenuItem {
  UINT id;
  std::string text;
  std::string popup;  // the title of the popup that holds it
};

void Flatten(const std::vector<ZorvMenuTemplate>& items, const std::string& popup, std::vector<MenuItem>& out) {
  for (const ZorvMenuTemplate& item : items) {
    if (!item.children.empty())
      Flatten(item.children, item.text.GetString(), out);
    else if (item.id != 0)
      out.push_back({item.id, item.text.GetString(), popup});
  }
}

std::vector<MenuItem> MenuItems(UINT menu) {
  static bool loaded = false;
  std::string errors;
  if (!loaded) loaded = AfxLoadDialogTemplates(ZORV_SOURCE_DIR "/studio/res/stf/main_frame.dlg", &errors);
  EXPECT_TRUE(loaded) << errors;
  std::vector<MenuItem> items;
  if (const ZorvMenuTemplate* found = AfxFindMenuTemplate(menu)) Flatten(found->children, "", items);
  return items;
}

// The command texts of the document's commands, by id.
const std::map<UINT, std::string>& CommandTexts() {
  static const std::map<UINT, std::string> texts = {
      // undo and redo
      {57643, "U&ndo\tCtrl Z"},
      {57644, "&Redo\tCtrl Y"},
      // selection, visibility and hierarchy
      {32993, "Previous Node in Selection History\tF9"},
      {32992, "Next Node in Selection History\tF10"},
      {32850, "S&elect Parent\tPg Up"},
      {32854, "Set &Working Group\tCtrl+W"},
      {32828, "Reparent\tCtrl+P"},
      {32849, "&Abort\tEsc"},
      {32857, "Hide Selected\tCtrl+H"},
      {32856, "Show All"},
      {33224, "Hide all but Selected"},
      // creation
      {32889, "Create Switch or LOD"},
      {32829, "Create &Viewpoint"},
      {32830, "Create Inline"},
      {33434, "Create Drag Sensor"},
      {33442, "Create Touch Sensor"},
      {33443, "Create Proximity Sensor"},
      {33444, "Create Visibility Sensor"},
      {33445, "Create Keyboard Sensor"},
      {32885, "Create &Animation"},
      {32832, "Create So&und"},
      {32834, "Create &Light"},
      {33183, "Create Fog"},
      {33185, "Create Navigation Info"},
      {33308, "Create Humanoid"},
      {33309, "Create Joint"},
      {33310, "Create Segment"},
      {33311, "Create Site"},
      {32871, "Create Sculptured Surface or Nurbs"},
      {32869, "Create S&wept Extrusion or Nurbs"},
      {32796, "Create E&xtrusion"},
      {32787, "Create &Revolution"},
      {33547, "Create CADAssembly"},
      {33548, "Create CADLayer"},
      {33549, "Create CADPart"},
      {33550, "Create CADFace"},
      {32786, "Edit Materials..."},
      // file, window and document
      {57602, "&Close"},
      {57603, "&Save\tCtrl+S"},
      {57604, "Save &As..."},
      {33014, "List Dependent Files..."},
      {32999, "Generate AVI / Animated GIF..."},
      {32822, "Regenerate Display"},
      {33037, "Side and Front"},
      {33038, "Top and Front"},
      {33008, "Four Views"},
      {32847, "Float or Dock Tree Window\tF11"},
      {33545, "Show GUI Windows\tCtrl+F11"},
      {33143, "Undo/Redo History\tShift+Ctrl+U"},
      // selection navigation (menu paths "Selection > ...")
      {32986, "Select First Child"},
      {32987, "Select Next Sibling"},
      {32988, "Select Previous Sibling"},
  };
  return texts;
}

// Commands that have no menu item.
const UINT kNoItem[] = {32851, 32862, 33522, 33011, 33347};

// The text up to the key shown after a tab, where the command's text names
// no key itself.
std::string Compared(const std::string& item, const std::string& expected) {
  if (expected.find('\t') != std::string::npos) return item;
  return item.substr(0, item.find('\t'));
}

TEST(MainFrameMenus, ItemsCarryTheCommandTexts) {
  for (UINT menu : {128u, 129u}) {
    SCOPED_TRACE("menu " + std::to_string(menu));
    std::vector<MenuItem> items = MenuItems(menu);
    ASSERT_FALSE(items.empty());
    std::map<UINT, int> seen;
    for (const MenuItem& item : items) {
      SCOPED_TRACE(item.text);
      EXPECT_EQ(++seen[item.id], 1) << "command " << item.id << " has two items";
      auto text = CommandTexts().find(item.id);
      if (text != CommandTexts().end()) EXPECT_EQ(Compared(item.text, text->second), text->second) << item.id;
      for (UINT none : kNoItem) EXPECT_NE(item.id, none);
    }
  }
}

TEST(MainFrameMenus, SelectionMenuHoldsTheSelectionCommands) {
  std::vector<MenuItem> items = MenuItems(129);
  std::vector<UINT> selection;
  for (const MenuItem& item : items)
    if (item.popup == "&Selection") selection.push_back(item.id);
  const std::vector<UINT> expected = {32849, 32850, 32986, 32987, 32988, 32948, 32854, 32821, 32993, 32992};
  EXPECT_EQ(selection, expected);
}

}  // namespace
