// Finding a view of a given size and the standard layouts, against fake
// view windows that record what the document asks of them.
#include <algorithm>
#include <vector>

#include "platform/mfc/cmdtarget.h"
#include "studio/document/selection_services.h"
#include "studio/document/view_data.h"
#include "undo_test_support.h"

namespace {

// The views are the entries of sizes, and placing a frame changes the entry. A later search
// therefore sees the result of an earlier resize.
class ViewPanels : public FakePanels {
 public:
  CView* ViewAt(int index) override {
    // The addresses of the handle bytes serve as distinct view pointers and are only compared,
    // never used as views. Eight bytes allow up to eight views. Null marks an index past the end.
    return index >= 0 && index < static_cast<int>(sizes.size()) ? reinterpret_cast<CView*>(&handles[index]) : nullptr;
  }
  CSize ViewClientSize(int index) override { return sizes[index]; }
  void PlaceViewFrame(int index, int width, int height) override {
    placed.push_back({index, width, height});
    // The fake border takes 4 from each dimension: a frame of 644 by 484 leaves a client area of
    // 640 by 480.
    sizes[index] = CSize(width - 4, height - 4);
  }
  void ArrangeViewWindows() override { ++arranged; }
  int OrdinaryViewCount() override { return ordinary; }
  void ApplyStandardViews(const int* o, int count) override { orientations.assign(o, o + count); }
  CView* Handle(int i) { return reinterpret_cast<CView*>(&handles[i]); }

  std::vector<CSize> sizes;
  char handles[8] = {};
  std::vector<std::vector<int>> placed;
  int arranged = 0;
  int ordinary = 0;
  std::vector<int> orientations;
};

class ViewLayoutTest : public UndoDocTest {
 protected:
  void SetUp() override {
    UndoDocTest::SetUp();
    // The base set-up has attached its own panels, so this must follow it. The base TearDown
    // detaches them again before views_ is destroyed.
    doc_.m_pPanels = &views_;
  }
  ViewPanels views_;
};

TEST_F(ViewLayoutTest, TheFirstViewLargeEnoughElseTheLargestResizedElseNone) {
  EXPECT_EQ(doc_.GetViewOfSize(0, 0), nullptr);
  // Without views there is nothing to resize either, so the result is null.
  EXPECT_EQ(doc_.GetViewOfSize(100, 100), nullptr);
  views_.sizes = {CSize(200, 100), CSize(400, 300), CSize(500, 250)};
  EXPECT_EQ(doc_.GetViewOfSize(0, 50), views_.Handle(0));
  // The search goes in index order and needs both dimensions: 200 by 100 is too small, 400 by 300
  // fits. A width of 450 then rules out view 1 as well and leaves 500 by 250.
  EXPECT_EQ(doc_.GetViewOfSize(300, 200), views_.Handle(1));
  EXPECT_EQ(doc_.GetViewOfSize(450, 200), views_.Handle(2));
  EXPECT_TRUE(views_.placed.empty());
  // None holds 640 by 480: the view with the largest width plus height (the
  // first of equals) gets a frame of the size plus its border.
  views_.sizes[2] = CSize(450, 250);
  // Width plus height gives 300, 700 and 700, so views 1 and 2 tie and the lower index wins.
  EXPECT_EQ(doc_.GetViewOfSize(640, 480), views_.Handle(1));
  ASSERT_EQ(views_.placed.size(), 1u);
  EXPECT_EQ(views_.placed[0], (std::vector<int>{1, 644, 484}));
  // The client area is now exactly 640 by 480. An equal size counts as large enough, so no second
  // placement follows.
  EXPECT_EQ(doc_.GetViewOfSize(640, 480), views_.Handle(1));
  EXPECT_EQ(views_.placed.size(), 1u);
  doc_.m_pPanels = nullptr;
  EXPECT_EQ(doc_.GetViewOfSize(0, 0), nullptr);
}

TEST_F(ViewLayoutTest, EachStandardLayoutSetsItsKindAndTheViewsOrientations) {
  using D = CVrmlDoc;
  // Each row gives the layout choice, the kind stored in the document, the number of views and the
  // orientations in view order. Choices without a layout, here -1 and 7, fall back to kind 0 with
  // one view that keeps its orientation.
  struct Case {
    int choice, kind, views;
    std::vector<int> orientations;
  } cases[] = {
      {0, 3, 4, {D::kTopView, D::kFrontView, D::kIsometricView, D::kRightView}},
      {1, 1, 2, {D::kTopView, D::kFrontView}},
      {2, 2, 2, {D::kFrontView, D::kRightView}},
      {-1, 0, 1, {D::kKeepViewOrientation}},
      {7, 0, 1, {D::kKeepViewOrientation}},
  };
  for (const Case& c : cases) {
    // The fake already reports the number of views that the layout wants, so no window has to be
    // opened or closed.
    views_.ordinary = c.views;
    // The counter runs on through the cases, so each case compares with its value just before the
    // call.
    const int arranged = views_.arranged;
    doc_.SetStandardLayout(c.choice);
    EXPECT_EQ(doc_.m_nLayoutKind, c.kind) << c.choice;
    EXPECT_EQ(views_.arranged, arranged + 1) << c.choice;
    EXPECT_EQ(views_.orientations, c.orientations) << c.choice;
  }
}

TEST_F(ViewLayoutTest, SingleFrontViewGivesOneViewAndTheToggleGoesBackToFour) {
  views_.ordinary = 1;
  doc_.m_nLayoutKind = 3;
  doc_.OnCmdMsg(33140, CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(doc_.m_nLayoutKind, 0);
  EXPECT_EQ(views_.arranged, 1);
  // The fake's count does not follow the layout. It is set to four by hand to match the layout
  // that the toggle goes to.
  views_.ordinary = 4;
  doc_.ToggleSingleView();
  EXPECT_EQ(doc_.m_nLayoutKind, 3);
  // The toggle leads to kind 3 only from the single view. From another layout, such as kind 2, it
  // leads to 0.
  doc_.m_nLayoutKind = 2;
  doc_.ToggleSingleView();
  EXPECT_EQ(doc_.m_nLayoutKind, 0);
}

// Views as a list: open windows join at the end, destroyed ones leave.
class CountingViewPanels : public FakePanels {
 public:
  CView* ViewAt(int index) override {
    return index >= 0 && index < static_cast<int>(views.size()) ? Handle(views[index]) : nullptr;
  }
  int OrdinaryViewCount() override {
    int count = 0;
    // Editor views are left out here, although ViewAt still lists them among the others.
    for (int id : views) count += IsEditor(id) ? 0 : 1;
    return count;
  }
  CView* ActiveView() override { return Handle(active); }
  bool IsEditorView(CView* view) override { return IsEditor(Id(view)); }
  void OpenWindowOnActiveView() override { views.push_back(next++); }
  void DestroyViewFrame(CView* view) override {
    destroyed.push_back(Id(view));
    // The view must be in the list, since erasing at the end iterator is undefined.
    views.erase(std::find(views.begin(), views.end(), Id(view)));
  }
  // Keeping the count at this moment shows that windows were opened or closed before the
  // arranging, not after it.
  void ArrangeViewWindows() override { arrangedWith = OrdinaryViewCount(); }

  bool IsEditor(int id) const { return std::find(editors.begin(), editors.end(), id) != editors.end(); }
  CView* Handle(int id) { return reinterpret_cast<CView*>(&handles[id]); }
  // A view's id is its offset in handles, the reverse of Handle. Ids must stay below 16.
  int Id(CView* view) { return static_cast<int>(reinterpret_cast<char*>(view) - handles); }

  char handles[16] = {};
  std::vector<int> views, editors, destroyed;
  int active = 0, next = 0, arrangedWith = -1;
};

class ViewCountTest : public UndoDocTest {
 protected:
  void SetUp() override {
    UndoDocTest::SetUp();
    doc_.m_pPanels = &views_;
  }
  CountingViewPanels views_;
};

TEST_F(ViewCountTest, EachLayoutCommandBringsTheOrdinaryViewsToItsCount) {
  // One view and a cross-section editor: Four Views opens three windows.
  views_.views = {0, 1};
  views_.editors = {1};
  views_.next = 2;
  // View 1 is an editor and does not count, so one ordinary view is there and three are missing.
  // The new windows get ids 2, 3 and 4.
  doc_.OnCmdMsg(33008, CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(doc_.m_nLayoutKind, 3);
  EXPECT_EQ(views_.views, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(views_.arrangedWith, 4);
  // Top and Front closes two, in view order, sparing the editor and the
  // active view.
  views_.active = 2;
  doc_.OnCmdMsg(33038, CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(doc_.m_nLayoutKind, 1);
  // The ordinary views are 0, 2, 3 and 4, and two must go. View 0 is closed, 1 is passed over as
  // the editor, 2 as the active view, and 3 is closed.
  EXPECT_EQ(views_.destroyed, (std::vector<int>{0, 3}));
  EXPECT_EQ(views_.views, (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(views_.arrangedWith, 2);
  // Side and Front keeps the two; Single Front View closes one.
  doc_.OnCmdMsg(33037, CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(doc_.m_nLayoutKind, 2);
  // Two ordinary views are open already, so the list of closed views does not grow.
  EXPECT_EQ(views_.destroyed.size(), 2u);
  doc_.OnCmdMsg(33140, CN_COMMAND, nullptr, nullptr);
  // Of the ordinary views 2 and 4, the active view 2 stays and 4 is closed.
  EXPECT_EQ(views_.views, (std::vector<int>{1, 2}));
  EXPECT_EQ(views_.arrangedWith, 1);
}

// Three fake ordinary views whose set-ups are their grid spacings; the
// panels count what the layouts ask of the windows.
class LayoutPanels : public FakePanels {
 public:
  void ArrangeViewWindows() override { ++arranged; }
  int OrdinaryViewCount() override { return 3; }
  void ShowWorldData(const CString& text) override { shown.push_back(text.GetString()); }
  int arranged = 0;
  std::vector<std::string> shown;
};

class SavedLayoutTest : public UndoDocTest {
 protected:
  void SetUp() override {
    UndoDocTest::SetUp();
    doc_.m_pPanels = &layoutPanels_;
    // The services are shared beyond this fixture, and one of the functions set below captures the
    // fixture. TearDown has to put the old ones back before the fixture goes away.
    saved_ = GetSelectionServices();
    SelectionServices& s = GetSelectionServices();
    s.listViews = [this](CVrmlDoc*, std::vector<ViewPlace>& out) {
      // The address of a spacing stands for a view, so the save and load functions can cast the
      // pointer back and copy the number to or from the record.
      for (double& spacing : spacings_) out.push_back({&spacing, CRect(), true});
    };
    s.saveViewData = [](void* view, CViewData* record) { record->m_Grid.m_dSpacing = *static_cast<double*>(view); };
    s.loadViewData = [](void* view, CViewData* record) { *static_cast<double*>(view) = record->m_Grid.m_dSpacing; };
  }
  void TearDown() override {
    GetSelectionServices() = saved_;
    UndoDocTest::TearDown();
  }
  LayoutPanels layoutPanels_;
  double spacings_[3] = {1, 2, 3};
  SelectionServices saved_;
};

TEST_F(SavedLayoutTest, SlotsSaveAndRecallTheArrangementAndTheViewsPairwise) {
  doc_.m_nLayoutKind = 2;
  doc_.m_dSplitX = 0.3;
  doc_.m_bPropertyPagesShown = 0;
  doc_.SaveLayout(1);
  ASSERT_EQ(doc_.m_Layouts[1].m_Views.GetCount(), 3);
  EXPECT_EQ(doc_.m_Layouts[1].m_nKind, 2);
  EXPECT_EQ(doc_.m_Layouts[1].m_dSplitX, 0.3);
  EXPECT_EQ(doc_.m_Layouts[1].m_bGuiWindowsShown, 0);
  // A record with fewer set-ups than views leaves the last view alone.
  delete doc_.m_Layouts[1].m_Views.RemoveTail();
  // The live values all differ from the saved 1, 2 and 3, so what the recall writes can be seen.
  // Two records are left for three views: the result is 1, 2, 9.
  spacings_[0] = spacings_[1] = spacings_[2] = 9;
  doc_.m_nLayoutKind = 3;
  doc_.RecallLayout(1);
  EXPECT_EQ(doc_.m_nLayoutKind, 2);
  EXPECT_EQ(doc_.m_dSplitX, 0.3);
  EXPECT_EQ(doc_.m_bPropertyPagesShown, 0);
  EXPECT_EQ(std::vector<double>(spacings_, spacings_ + 3), (std::vector<double>{1, 2, 9}));
  // Slots outside 0..5 (and 100 for recall) do nothing.
  const int arranged = layoutPanels_.arranged;
  doc_.SaveLayout(6);
  doc_.SaveLayout(-1);
  doc_.RecallLayout(6);
  doc_.RecallLayout(99);
  EXPECT_EQ(layoutPanels_.arranged, arranged);
  EXPECT_EQ(doc_.m_nLayoutKind, 2);
  // 100 is the default layout; a slot number clears that slot, any other
  // number all six.
  doc_.m_DefaultLayout.m_nKind = 0;
  doc_.RecallLayout(100);
  EXPECT_EQ(doc_.m_nLayoutKind, 0);
  doc_.SaveLayout(4);
  doc_.ClearLayouts(4);
  EXPECT_TRUE(doc_.m_Layouts[4].m_Views.IsEmpty());
  EXPECT_FALSE(doc_.m_Layouts[1].m_Views.IsEmpty());
  // Slot 1 survived the clearing of slot 4. The number 7 is not a slot, so this call empties it
  // along with the rest.
  doc_.ClearLayouts(7);
  EXPECT_TRUE(doc_.m_Layouts[1].m_Views.IsEmpty());
}

TEST_F(SavedLayoutTest, TheLayoutRequestIsServedOnceFromTheDefaultOrTheFile) {
  doc_.m_DefaultLayout.m_nKind = 1;
  doc_.m_Layouts[5].m_nKind = 2;
  // No request is pending yet, so nothing is served.
  EXPECT_FALSE(doc_.ServeLayoutRequest());
  // With both switches set, the default layout of kind 1 is used. Serving clears the request, so
  // the next call returns false.
  doc_.m_nLayoutRequest = doc_.m_bLayoutUseDefault = 1;
  EXPECT_TRUE(doc_.ServeLayoutRequest());
  EXPECT_EQ(doc_.m_nLayoutKind, 1);
  EXPECT_FALSE(doc_.ServeLayoutRequest());
  // Only the request is set again. The use-default switch was cleared by the first serving, so
  // this time slot 5 with kind 2 is taken.
  doc_.m_nLayoutRequest = 1;
  EXPECT_TRUE(doc_.ServeLayoutRequest());
  EXPECT_EQ(doc_.m_nLayoutKind, 2);
  EXPECT_EQ(doc_.m_nLayoutRequest, 0);
  EXPECT_EQ(doc_.m_bLayoutUseDefault, 0);
}

TEST_F(SavedLayoutTest, ReportOfASubtreeWithoutFilesShowsNoWindow) {
  // The text is returned even when no window is shown. With a node given, the wording speaks of an
  // imported world.
  const std::string text = doc_.ListDependentFiles(Ground()).GetString();
  EXPECT_EQ(text, "   The following is a list of the \n   files referenced in the Web3D World that you just Imported.\r\n");
  EXPECT_TRUE(layoutPanels_.shown.empty());
  // The whole world is reported even without files, under "Untitled".
  doc_.ListDependentFiles(nullptr, "Heading");
  // A null node stands for the whole world. The heading goes in front of the report on a line of
  // its own.
  ASSERT_EQ(layoutPanels_.shown.size(), 1u);
  EXPECT_EQ(layoutPanels_.shown[0], "Heading\r\n   The following is a list of the \n   files referenced in Untitled\r\n\r\n");
}

TEST(DocumentPathHelpers, FileNameAndFolderOfAPath) {
  // Both slash and backslash separate folders, and only the last separator counts, so a.b.x3d
  // keeps its inner dot. For /top the folder is an empty string, which differs from the null that
  // stands for a path without a separator.
  struct {
    const char* path;
    const char* name;
    const char* folder;  // null: the document's folder
  } cases[] = {{"/w/a.b.x3d", "a.b.x3d", "/w"},
               {"C:\\worlds\\tex.png", "tex.png", "C:\\worlds"},
               {"/top", "top", ""},
               {"plain.png", "plain.png", nullptr}};
  CVrmlDoc doc;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CString name, folder;
    FileNameFromPath(name, c.path);
    EXPECT_STREQ(name.GetString(), c.name);
    doc.GetFolderOfPath(folder, c.path);
    EXPECT_STREQ(folder.GetString(), c.folder ? c.folder : doc.GetDocumentFolder().GetString());
  }
  CString title;
  doc.GetTitleBase(title);
  EXPECT_STREQ(title.GetString(), "Untitled");
}

}  // namespace
