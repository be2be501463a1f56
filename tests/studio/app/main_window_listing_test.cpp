// The main window as a desktop shows it (main_window_shot under xvfb-run,
// fresh settings): over the screen's available area; every bar of the
// first-start row and the creation bar with all their buttons, rows that
// wrap in their order on a narrower screen instead of hiding buttons; the
// docked tree in its own area, below the top bars and right of the creation
// bar, overlapped by no bar and no view; each view's caption; the grid
// commands enabled in the View menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/converters/common/conv_process.h"

namespace fs = std::filesystem;

namespace {

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  bool Overlaps(const Box& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

struct Listing {
  int width = 0, height = 0;
  struct Bar {
    Box box;
    int shown = 0, total = 0;
  };
  std::map<int, Bar> bars;
  bool hasTree = false;
  Box tree;
  std::string treeState;
  std::vector<std::pair<Box, std::string>> views;
  std::map<unsigned, std::string> commands;  // "enabled unchecked" ...
};

Listing Parse(const std::string& text) {
  Listing listing;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string s; std::getline(fields, s, '\t');) f.push_back(s);
    auto box = [&](size_t at) { return Box{std::stoi(f[at]), std::stoi(f[at + 1]), std::stoi(f[at + 2]), std::stoi(f[at + 3])}; };
    if (f[0] == "frame" && f.size() == 3) {
      listing.width = std::stoi(f[1]);
      listing.height = std::stoi(f[2]);
    } else if (f[0] == "bar" && f.size() == 8) {
      listing.bars[std::stoi(f[1])] = {box(2), std::stoi(f[6]), std::stoi(f[7])};
    } else if (f[0] == "tree" && f.size() == 6) {
      listing.hasTree = true;
      listing.tree = box(1);
      listing.treeState = f[5];
    } else if (f[0] == "view" && f.size() >= 6) {
      listing.views.emplace_back(box(2), f.size() > 6 ? f[6] : "");
    } else if (f[0] == "command" && f.size() == 4) {
      listing.commands[static_cast<unsigned>(std::stoul(f[1]))] = f[2] + " " + f[3];
    } else {
      ADD_FAILURE() << "Unexpected listing line: " << line;
    }
  }
  return listing;
}

class MainWindowListing : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zorv-listing-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(scratch_, ec);
  }
  // The studio photographed on an X screen of that size.
  Listing Shoot(int width, int height) {
    const std::string xvfb = "/usr/bin/xvfb-run";
    if (!fs::exists(xvfb)) {
      ADD_FAILURE() << "xvfb-run is missing (package xvfb)";
      return {};
    }
    const fs::path runtime = scratch_ / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path dump = scratch_ / "listing.txt";
    const std::vector<std::string> args = {"-a", "-s", "-screen 0 " + std::to_string(width) + "x" + std::to_string(height) + "x24",
                                           ZORV_MAIN_WINDOW_SHOT, "--dump", dump.string(), "--command", "33133",
                                           "--command", "33134", "--command", "33132", (scratch_ / "shot.png").string()};
    const std::vector<std::string> environment = {"QT_QPA_PLATFORM=xcb", "HOME=" + scratch_.string(),
                                                  "XDG_RUNTIME_DIR=" + runtime.string(),
                                                  "XDG_CONFIG_HOME=" + scratch_.string()};
    const conv_test::ProcessResult run = conv_test::Execute(xvfb, args, scratch_, true, 90, environment);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::ifstream in(dump);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << run.err;
    return Parse(text.str());
  }
  fs::path scratch_;
};

const int kFirstStartRow[] = {0, 1, 3, 6, 4, 12, 11, 9};

// Every bar of the row and the creation bar shows all of its buttons; the
// row's bars follow each other in their order, row after row.
void ExpectFullBarsInOrder(const Listing& listing) {
  for (int index : kFirstStartRow) {
    SCOPED_TRACE(index);
    ASSERT_TRUE(listing.bars.count(index));
    const auto& bar = listing.bars.at(index);
    EXPECT_GT(bar.total, 0);
    EXPECT_EQ(bar.shown, bar.total);
    EXPECT_LE(bar.box.x + bar.box.w, listing.width);
  }
  ASSERT_TRUE(listing.bars.count(13));
  EXPECT_EQ(listing.bars.at(13).shown, listing.bars.at(13).total);
  for (size_t i = 1; i < std::size(kFirstStartRow); ++i) {
    const Box& a = listing.bars.at(kFirstStartRow[i - 1]).box;
    const Box& b = listing.bars.at(kFirstStartRow[i]).box;
    EXPECT_TRUE(b.y > a.y || (b.y == a.y && b.x > a.x)) << kFirstStartRow[i];
  }
}

}  // namespace

TEST_F(MainWindowListing, FirstStartFillsTheScreenWithFullBarsTheTreeInItsAreaAndCaptionedViews) {
  const Listing listing = Shoot(1280, 1024);
  EXPECT_EQ(listing.width, 1280);
  EXPECT_EQ(listing.height, 1024);
  ExpectFullBarsInOrder(listing);
  // The first-start row is one row on this screen.
  for (int index : kFirstStartRow) EXPECT_EQ(listing.bars.at(index).box.y, listing.bars.at(0).box.y) << index;
  ASSERT_TRUE(listing.hasTree);
  EXPECT_EQ(listing.treeState, "docked");
  EXPECT_GT(listing.tree.w, 100);
  const Box& creation = listing.bars.at(13).box;
  EXPECT_GE(listing.tree.x, creation.x + creation.w);
  for (int index : kFirstStartRow) {
    const Box& bar = listing.bars.at(index).box;
    EXPECT_GE(listing.tree.y, bar.y + bar.h) << index;
  }
  for (const auto& [index, bar] : listing.bars) EXPECT_FALSE(bar.box.Overlaps(listing.tree)) << "bar " << index;
  ASSERT_FALSE(listing.views.empty());
  for (const auto& [view, caption] : listing.views) {
    EXPECT_FALSE(view.Overlaps(listing.tree));
    EXPECT_GE(view.x, listing.tree.x + listing.tree.w);
    EXPECT_FALSE(caption.empty());
  }
  for (unsigned id : {33133u, 33134u, 33132u}) EXPECT_EQ(listing.commands.at(id), "enabled unchecked") << id;
}

TEST_F(MainWindowListing, ANarrowScreenWrapsTheRowInsteadOfHidingButtons) {
  const Listing listing = Shoot(720, 1024);
  EXPECT_EQ(listing.width, 720);
  ExpectFullBarsInOrder(listing);
  int rows = 0, y = -1;
  for (int index : kFirstStartRow)
    if (listing.bars.at(index).box.y != y) {
      ++rows;
      y = listing.bars.at(index).box.y;
    }
  EXPECT_GT(rows, 1);
}
