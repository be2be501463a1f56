// Selection navigation while the property sheet edits animation keys, spine
// fusion in Paste Transform, the cross-section editor's curve in the X
// Section clipboard, the view to work with, panorama images, the movie
// texture query and the detaching of USEs into a face set.
#include <filesystem>
#include <string>

#include "tests/studio/document/selection/selection_test_support.h"

#include "studio/document/document_panels.h"
#include "studio/modelling/edit_curve.h"
#include "studio/scene/appearance.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"
#include "studio/scene/rgb_image.h"
#include "studio/scene/sensors_animation.h"
#include "studio/view/image_writers.h"

namespace {

// A sheet whose animation page edits keys and records the entries it is
// told to make current.
class KeySheetPanels : public SheetPanels {
 public:
  // The overrides answer from plain members, so a test changes what the document sees just by
  // assigning a field. None of them looks at the sheet flag; holding back when the sheet is closed
  // is up to the code that calls them.
  CNode__* SheetKeyEditAnimation() override { return keyAnimation; }
  CNodeKeyData* SheetKeyEditEntry() override { return entry; }
  // Only records the node. The entry member stays as it was, so consecutive navigation commands in
  // a test start from the same entry until the test assigns another.
  void SheetSelectAnimatedNode(CNode__* node) override { selected = node; }
  int SheetSpineFusionMode() override { return fusion; }
  int SheetSphereOfInfluenceShape() override { return sphere; }
  // A null coordinate is recorded as -1, which differs both from the initial 0 (never called) and
  // from a real u such as 0.25.
  void SheetShowMeshTexCoord(const double* uv) override { shownUv = uv ? uv[0] : -1; }
  // Hands out the address of the member itself, so the document reads and refills the very curve
  // the test looks at.
  CCurvePointArray* CrossSectionEditorCurveOf(CNode__* node) override { return node == editorNode ? &curve : nullptr; }
  CNode__* keyAnimation = nullptr;
  CNodeKeyData* entry = nullptr;
  CNode__* selected = nullptr;
  int fusion = 0;
  int sphere = 0;
  double shownUv = 0;
  CNode__* editorNode = nullptr;
  CCurvePointArray curve;
};

// Fixture that installs the recording sheet as the document's panels. Tests switch between an open
// and a closed sheet with keySheet_.sheet alone.
class KeyEditAndViews : public SelectionTest {
 protected:
  void SetUp() override {
    SelectionTest::SetUp();
    doc_.m_pPanels = &keySheet_;
  }
  // An animation node, made current, that animates the nodes.
  CTProc* Animate(std::initializer_list<CNode__*> nodes) {
    // Creation returns a carrier node; the animation itself is its linked node.
    auto* animation = static_cast<CTProc*>(doc_.CreateAnimationNode(nullptr, nullptr, false)->GetLinkedNode());
    for (CNode__* node : nodes) {
      auto* keys = new CNodeKeyData;
      // Only the animated node is filled in. The entries hold no key values, as navigation needs
      // nothing but the node each one refers to.
      keys->m_pNode = node;
      animation->m_NodeKeys.AddTail(keys);
    }
    // The animation becomes the current node, so a test can tell a change of the edited entry from
    // a change of the document's selection.
    doc_.SetCurrentNode(animation);
    // Flag and animation are set together here, but the current entry is left to the test, which
    // must assign it before navigating.
    keySheet_.sheet = true;
    keySheet_.keyAnimation = animation;
    return animation;
  }
  // Linear search by node pointer. Returns null for a node that the animation does not animate.
  CNodeKeyData* EntryOf(CTProc* animation, CNode__* node) {
    for (POSITION pos = animation->m_NodeKeys.GetHeadPosition(); pos;) {
      auto* keys = static_cast<CNodeKeyData*>(animation->m_NodeKeys.GetNext(pos));
      if (keys->m_pNode == node) return keys;
    }
    return nullptr;
  }
  KeySheetPanels keySheet_;
};

// The tree is Outer > G > (A, B, C), with entries for Outer, A and C only. B and G are the gaps
// that navigation has to step over.
TEST_F(KeyEditAndViews, NavigationInKeyEditingMovesAmongTheAnimatedEntries) {
  CGroup* outer = AddGroup(Ground(), "Outer");
  CGroup* group = AddGroup(outer, "G");
  CShape* a = AddBox(group, "A");
  CShape* b = AddBox(group, "B");
  CShape* c = AddBox(group, "C");
  (void)b;
  CTProc* animation = Animate({outer, a, c});
  // This is the animation node, since Animate made it current. It is compared again after all the
  // sheet navigation.
  CNode__* current = doc_.m_pCurrentNode;

  // Siblings skip B, which the animation does not animate, and wrap.
  keySheet_.entry = EntryOf(animation, a);
  doc_.OnSelectNextSibling();
  EXPECT_EQ(keySheet_.selected, c);
  // Both directions lead to C from A, so the record is cleared first; otherwise the earlier answer
  // would satisfy the next check.
  keySheet_.selected = nullptr;
  doc_.OnSelectPreviousSibling();
  // The entry is still A. Going back from the first child wraps to the last one, C.
  EXPECT_EQ(keySheet_.selected, c);
  keySheet_.entry = EntryOf(animation, c);
  // From C, the last child, the next sibling wraps round to A.
  doc_.OnSelectNextSibling();
  EXPECT_EQ(keySheet_.selected, a);

  // Select Parent passes over G (not animated) to Outer.
  keySheet_.selected = nullptr;
  doc_.OnSelectParent();
  // The entry is still C, whose parent G has no entry at this point, so the search climbs one
  // level more.
  EXPECT_EQ(keySheet_.selected, outer);

  // First Child of an animated group: its first animated child.
  auto* groupKeys = new CNodeKeyData;
  groupKeys->m_pNode = group;
  // G's entry goes to the end of the list, behind those of its own children, so the answer below
  // has to come from the scene tree and not from the order of entries.
  animation->m_NodeKeys.AddTail(groupKeys);
  keySheet_.entry = groupKeys;
  keySheet_.selected = nullptr;
  doc_.OnSelectFirstChild();
  EXPECT_EQ(keySheet_.selected, a);
  // The selection itself never moved.
  EXPECT_EQ(doc_.m_pCurrentNode, current);

  // Without the sheet the ordinary commands run again.
  keySheet_.sheet = false;
  doc_.SetCurrentNode(group);
  doc_.OnSelectFirstChild();
  EXPECT_EQ(doc_.m_pCurrentNode, a);
}

// Pastes the same transform onto the middle of three vertebrae under each fusion mode, and checks
// which neighbours are carried along and by how much.
TEST_F(KeyEditAndViews, PasteTransformWithSpineFusionMovesTheFollowingVertebrae) {
  CShape* shape = static_cast<CShape*>(doc_.CreateSweep(Ground(), nullptr)->GetLinkedNode());
  auto* sweep = static_cast<CSweep*>(shape->m_pGeometry);
  // Tops the new sweep up to three vertebrae, however many it starts with below that. The matrix
  // is reset on each pass, and the positions used by the test are set afterwards.
  while (sweep->GetVertebraCount() < 3) {
    double matrix[12];
    SetIdentityMatrix(matrix);
    matrix[10] = sweep->GetVertebraCount();
    sweep->AppendVertebra(matrix, 0);
  }
  for (int i = 0; i < 3; ++i) {
    const double t[3] = {0, static_cast<double>(i), 0};
    // Places the vertebrae at (0, 0, 0), (0, 1, 0) and (0, 2, 0). The distinct y values make it
    // possible to see that a follower keeps its offset.
    sweep->GetVertebra(i)->SetNodeTransform(t, nullptr, nullptr, nullptr, 0, 0);
  }
  // The clipboard holds a translation of (5, 0, 0).
  CShape* source = AddBox(Ground(), "Source", 5);
  doc_.SetCurrentNode(source);
  doc_.CopyTransform();

  // Collects only the x values, which show who moved. The y values of the followers are checked
  // separately.
  auto translations = [&] {
    std::vector<double> xs;
    for (int i = 0; i < sweep->GetVertebraCount(); ++i) xs.push_back(sweep->GetVertebra(i)->m_Translation[0]);
    return xs;
  };
  doc_.SetCurrentNode(shape);
  // With spine editing on and vertebra 1 current, the paste goes to that vertebra although the
  // selected node is the shape.
  sweep->m_editSpine = 1;
  sweep->m_currentVertebra = 1;
  keySheet_.sheet = true;

  // Off: only the current vertebra moves.
  doc_.PasteTransform(1);
  EXPECT_EQ(translations(), (std::vector<double>{0, 5, 0}));
  EXPECT_EQ(GetSpineFusionMode(&doc_), 0);

  // Back: the earlier vertebra follows, keeping its place relative to it
  // (the current one goes from (0, 1, 0) to (5, 0, 0)).
  const double back[3] = {0, 1, 0};
  // Returns the middle vertebra to (0, 1, 0), so the next paste again moves it by (5, -1, 0).
  sweep->GetVertebra(1)->SetNodeTransform(back, nullptr, nullptr, nullptr, 0, 0);
  keySheet_.fusion = 1;
  doc_.PasteTransform(1);
  EXPECT_EQ(translations(), (std::vector<double>{5, 5, 0}));
  // Vertebra 0 was at (0, 0, 0) and receives the same shift of (5, -1, 0), so its y becomes -1
  // while vertebra 2 stays put.
  EXPECT_DOUBLE_EQ(sweep->GetVertebra(0)->m_Translation[1], -1);

  // Forward: the later one follows.
  sweep->GetVertebra(1)->SetNodeTransform(back, nullptr, nullptr, nullptr, 0, 0);
  keySheet_.fusion = -1;
  doc_.PasteTransform(1);
  // Vertebra 0 still has the 5 from the previous step; what this paste adds is the 5 of vertebra
  // 2.
  EXPECT_EQ(translations(), (std::vector<double>{5, 5, 5}));
  // Vertebra 2 goes from (0, 2, 0) by (5, -1, 0) to (5, 1, 0).
  EXPECT_DOUBLE_EQ(sweep->GetVertebra(2)->m_Translation[1], 1);

  // Without a sheet there is no fusion.
  keySheet_.sheet = false;
  // The panels would still answer -1, so the 0 comes from the closed sheet.
  EXPECT_EQ(GetSpineFusionMode(&doc_), 0);
}

// While an editor is open on the node, Copy takes its points from the editor's curve and Paste
// writes back into that curve.
TEST_F(KeyEditAndViews, AnOpenCrossSectionEditorGivesAndTakesTheCurve) {
  CShape* extrusion = static_cast<CShape*>(doc_.CreateExtrusion(1, Ground(), nullptr)->GetLinkedNode());
  doc_.SetCurrentNode(extrusion);
  // Naming the node here is what makes the editor count as open; for other nodes the panels return
  // no curve.
  keySheet_.editorNode = extrusion;
  // The points are (0, 0), (1, 1), (2, 4), (3, 9) and (4, 16), so each y identifies its point.
  for (int i = 0; i < 5; ++i) keySheet_.curve.Add(i, i * i);
  doc_.CopyCrossSection();
  // Emptied so that points found after the paste can only have come from the clipboard.
  keySheet_.curve.RemoveAll();
  // The paste reloads the editor's working curve from the geometry, which
  // now holds the five copied points.
  doc_.PasteCrossSection();
  ASSERT_EQ(keySheet_.curve.GetCount(), 5);
  EXPECT_DOUBLE_EQ(keySheet_.curve.m_y[3], 9);
}

// Follows the choice of a view through its fallbacks: the last active view, then the frame's, then
// the first in the list, each accepted only if it is listed and flagged as a world view.
TEST_F(KeyEditAndViews, TheViewToWorkWithIsTheLastActiveThenTheFramesThenTheFirst) {
  // Plain integers serve as views. Only their addresses matter, as identities to compare, and they
  // must not be used as real view objects.
  int views[3];
  int editor = 0;
  // The editor is listed first but with its flag false, so taking simply the first entry would
  // give the wrong answer.
  GetSelectionServices().listViews = [&](CVrmlDoc*, std::vector<ViewPlace>& out) {
    out.push_back({&editor, CRect(0, 0, 10, 10), false});
    for (int& v : views) out.push_back({&v, CRect(0, 0, 10, 10), true});
  };
  void* frameView = nullptr;
  // Captured by reference, so each later assignment to frameView changes what the hook reports.
  GetSelectionServices().frameActiveView = [&frameView] { return frameView; };
  auto active = [&] { return static_cast<void*>(doc_.GetActiveVrmlView()); };

  // There is no frame view yet, so the first flagged entry is chosen, past the editor.
  EXPECT_EQ(active(), &views[0]);
  frameView = &views[2];
  EXPECT_EQ(active(), &views[2]);
  doc_.m_pLastActiveView = reinterpret_cast<CVrmlView*>(&views[1]);
  // The last active view wins although the frame still reports views[2].
  EXPECT_EQ(active(), &views[1]);
  // An editor view or a view that is gone does not count.
  doc_.m_pLastActiveView = reinterpret_cast<CVrmlView*>(&editor);
  EXPECT_EQ(active(), &views[2]);
  int gone = 0;
  frameView = &gone;
  // The last active view is still the editor and the frame's view is in no list, so both
  // candidates drop out and the first flagged view remains.
  EXPECT_EQ(active(), &views[0]);

  std::vector<void*> all;
  // The plain iteration, unlike the choice above, also returns the editor, in list order.
  for (POSITION pos = doc_.GetFirstVrmlViewPosition(); pos;) all.push_back(doc_.GetNextVrmlView(pos));
  EXPECT_EQ(all, (std::vector<void*>{&editor, &views[0], &views[1], &views[2]}));

  std::vector<void*> fitted;
  GetSelectionServices().fitViewGrid = [&fitted](void* view) { fitted.push_back(view); };
  doc_.FitViewGridsToScene();
  // Grids are fitted in the flagged views only; the editor is left out.
  EXPECT_EQ(fitted, (std::vector<void*>{&views[0], &views[1], &views[2]}));

  // Without the hook the document has no views to check its candidates against, so the answer is
  // null even with a last active view set.
  GetSelectionServices().listViews = nullptr;
  EXPECT_EQ(doc_.GetActiveVrmlView(), nullptr);
  // The member still points at a local variable, so it is cleared before that variable goes out of
  // scope.
  doc_.m_pLastActiveView = nullptr;
}

// The questions to the mesh page reach the panels only while the sheet is open, and the sphere
// value is limited before it is returned.
TEST_F(KeyEditAndViews, MeshEditorPageQuestionsAnswerOnlyWithTheSheet) {
  keySheet_.sphere = 140;
  EXPECT_EQ(GetSphereOfInfluenceShape(&doc_), 0);
  const double uv[2] = {0.25, 0.5};
  doc_.ShowMeshTexCoord(uv);
  // Still the initial 0: with the sheet closed the coordinate was not passed on.
  EXPECT_DOUBLE_EQ(keySheet_.shownUv, 0);
  keySheet_.sheet = true;
  // The panels answer 140, which is cut to the upper limit of 100; the 30 below passes unchanged.
  EXPECT_EQ(GetSphereOfInfluenceShape(&doc_), 100);
  keySheet_.sphere = 30;
  EXPECT_EQ(GetSphereOfInfluenceShape(&doc_), 30);
  doc_.ShowMeshTexCoord(uv);
  EXPECT_DOUBLE_EQ(keySheet_.shownUv, 0.25);
  doc_.ShowMeshTexCoord(nullptr);
  // Null is passed through to the panels rather than swallowed, and is recorded as -1.
  EXPECT_DOUBLE_EQ(keySheet_.shownUv, -1);
  EXPECT_EQ(GetSphereOfInfluenceShape(nullptr), 0);
}

TEST_F(KeyEditAndViews, PanoramaImagesLoadRelativeToTheDocumentAndAreReleasedWithTheCache) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test processes running at the same time out of each other's
  // folder.
  const fs::path folder = fs::temp_directory_path() / ("zorv-panorama-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const BYTE pixels[4 * 4 * 3] = {};
  ASSERT_TRUE(WriteBmp24((folder / "sky.bmp").c_str(), pixels, 4, 4));
  // The world file itself is not created; the path only supplies the folder for relative URLs.
  // FALSE keeps it out of the recent file list.
  doc_.SetPathName((folder / "world.zvw").c_str(), FALSE);

  const double origin[3] = {0, 0, 0};
  auto* background = static_cast<CBackG*>(doc_.CreateBackground(origin)->GetLinkedNode());
  // Three faces cover the three cases: a relative URL, an absolute URL to the same file, and a
  // file that does not exist.
  background->m_strFaceUrls[0] = "sky.bmp";
  background->m_strFaceUrls[1] = (folder / "sky.bmp").c_str();
  background->m_strFaceUrls[2] = "missing.bmp";

  // Without a document only the absolute URL is read.
  background->LoadPanoramaImages(nullptr, false);
  EXPECT_EQ(background->m_pPanoramaImages[0], nullptr);
  ASSERT_NE(background->m_pPanoramaImages[1], nullptr);
  // The active Background reads its faces relative to the document.
  EXPECT_EQ(doc_.FindActiveBackground(), background);
  // The query for the active Background has loaded the relative face as a side effect; no explicit
  // load with the document came before this.
  ASSERT_NE(background->m_pPanoramaImages[0], nullptr);
  EXPECT_EQ(background->m_pPanoramaImages[0], background->m_pPanoramaImages[1]);  // one cache record
  EXPECT_EQ(background->m_pPanoramaImages[2], nullptr);

  // Face 2 never loaded, so its pointer is null, and null asks for the release of all faces
  // instead of one.
  background->ReleasePanoramaImage(background->m_pPanoramaImages[2]);  // null: all
  EXPECT_EQ(background->m_pPanoramaImages[0], nullptr);
  // Loads again so that the release of the cache below has images to let go of.
  background->LoadPanoramaImages(&doc_, false);
  ASSERT_NE(background->m_pPanoramaImages[0], nullptr);
  // Releasing the cache lets go of them first.
  doc_.ReleaseTextureImages(nullptr);
  // The faces must not keep pointers to records that the cache has given up, so each one has to be
  // null by now.
  for (RGBImageRec* image : background->m_pPanoramaImages) EXPECT_EQ(image, nullptr);
  fs::remove_all(folder);
}

// The flag decides, not the class or the position: both textures are of the same class and the
// still one comes first in the list.
TEST_F(KeyEditAndViews, TheMovieTextureIsTheFirstTextureWithTheMovieFlag) {
  CShape* shape = AddBox(Ground(), "Screen");
  EXPECT_FALSE(shape->HasMovieTexture());
  auto* still = new CImageTexture;
  auto* movie = new CImageTexture;
  movie->m_nTextureFlags |= kTextureMovie;
  shape->m_pAppearance->m_Textures.AddTail(still);
  EXPECT_FALSE(shape->HasMovieTexture());
  shape->m_pAppearance->m_Textures.AddTail(movie);
  EXPECT_TRUE(shape->HasMovieTexture());
  EXPECT_EQ(shape->GetMovieTexture(), movie);
}

// Checks that DetachFaceSetUses clears links pointing at the given face set's child nodes, and
// also that set's own link outwards, but leaves links between other face sets alone.
TEST_F(KeyEditAndViews, DetachingAFaceSetDropsTheUsesIntoItsChildrenOnly) {
  double matrix[12];
  SetIdentityMatrix(matrix);
  // Builds a named shape in its own group under the ground and returns only the face set, which is
  // all that the links need.
  auto addFaces = [&](const char* name) {
    auto* faces = new CFaces;
    auto* shape = new CShape(faces, new CAppearance(static_cast<CMaterial*>(doc_.GetMaterialAt(0))));
    shape->m_strDefName = name;
    new CGroup(matrix, Ground(), shape);
    return faces;
  };
  CFaces* replaced = addFaces("Replaced");
  CFaces* user = addFaces("User");
  CFaces* other = addFaces("Other");
  CFaces* otherUser = addFaces("OtherUser");
  // The links are: Replaced to Other, User to Replaced and to Other, and OtherUser to Other. Only
  // the first two involve Replaced.
  replaced->m_coordNode.m_pUseTarget = &other->m_coordNode;
  user->m_coordNode.m_pUseTarget = &replaced->m_coordNode;
  user->m_colorNode.m_pUseTarget = &other->m_colorNode;
  otherUser->m_normalNode.m_pUseTarget = &other->m_normalNode;

  doc_.DetachFaceSetUses(replaced);
  EXPECT_EQ(replaced->m_coordNode.m_pUseTarget, nullptr);
  EXPECT_EQ(user->m_coordNode.m_pUseTarget, nullptr);
  // User lost its coordinate link, but its colour link leads to Other and has to survive; links
  // are judged one by one, not per face set.
  EXPECT_EQ(user->m_colorNode.m_pUseTarget, &other->m_colorNode);
  EXPECT_EQ(otherUser->m_normalNode.m_pUseTarget, &other->m_normalNode);
}

}  // namespace

namespace {

// Panels that record the tool-window calls of browser simulation.
class LayoutPanels : public CDocumentPanels {
 public:
  // Shows and closes go into one list, so their order and the difference between hiding and
  // closing can be checked.
  void SetToolWindowsVisible(bool show) override { calls.push_back(show ? "show tools" : "hide tools"); }
  void CloseToolWindows() override { calls.push_back("close tools"); }
  std::vector<std::string> calls;
};

// Runs entering, entering again and leaving against a pretended desktop: two documents, three
// views and a main window that is just a rectangle.
TEST_F(KeyEditAndViews, SimulationLayoutHidesTheOtherViewsAndMovesTheMainWindowOnce) {
  CVrmlDoc other;
  LayoutPanels mine, theirs;
  doc_.m_pPanels = &mine;
  other.m_pPanels = &theirs;
  int simulated = 0, second = 0, foreign = 0;
  std::vector<std::string> events;
  CRect window(100, 50, 900, 650);
  SelectionServices& services = GetSelectionServices();
  // View hooks list across documents here, so the foreign document's view is to be hidden as well.
  services.listAllViews = [&](std::vector<std::pair<CVrmlDoc*, void*>>& out) {
    out.emplace_back(&doc_, &simulated);
    out.emplace_back(&doc_, &second);
    out.emplace_back(&other, &foreign);
  };
  services.saveViewData = [&](void*, CViewData*) { events.push_back("save view"); };
  services.loadViewData = [&](void*, CViewData*) { events.push_back("load view"); };
  // Each view other than the second is logged as foreign, so wrongly hiding the simulated view
  // would show up as an extra entry.
  services.showViewFrame = [&](void* view, bool show) {
    events.push_back(std::string(show ? "show " : "hide ") + (view == &second ? "second" : "foreign"));
  };
  // This hook and moveMainWindow share the same rectangle, so the pretended window remembers where
  // it was moved.
  services.mainWindowRect = [&](CRect& rect) {
    rect = window;
    return true;
  };
  services.moveMainWindow = [&](const CRect& rect) { window = rect; };
  services.maximizedSize = [](int& cx, int& cy) {
    cx = 1280;
    cy = 1024;
  };
  auto* view = reinterpret_cast<CVrmlView*>(&simulated);
  auto* record = reinterpret_cast<CViewData*>(&events);  // only handed on

  CPtrList hidden;
  doc_.EnterSimulationLayout(&hidden, view, record, 60);
  // The view's state is saved before other views are hidden, and the simulated view is not among
  // them.
  EXPECT_EQ(events, (std::vector<std::string>{"save view", "hide second", "hide foreign"}));
  EXPECT_EQ(hidden.GetCount(), 2);
  EXPECT_EQ(mine.calls, std::vector<std::string>{"hide tools"});
  // The simulated document only hides its tool windows, to show them again later; those of the
  // other document are closed.
  EXPECT_EQ(theirs.calls, std::vector<std::string>{"close tools"});
  // The top is the 60 passed in; right and bottom are the maximized size less 10, 1280 - 10 = 1270
  // and 1024 - 10 = 1014.
  EXPECT_EQ(window, CRect(0, 60, 1270, 1014));
  ASSERT_TRUE(doc_.m_bMainWindowRectSaved);

  // A second entry with a top edge keeps the first saved rectangle and the
  // saved view.
  events.clear();
  // A list of its own, so that the first one keeps exactly the two views to bring back.
  CPtrList again;
  doc_.EnterSimulationLayout(&again, view, record, 60);
  EXPECT_EQ(events, (std::vector<std::string>{"hide second", "hide foreign"}));
  // The window already stands at the simulation position. Saving it again would lose the place to
  // return to.
  EXPECT_EQ(doc_.m_savedMainWindowRect, CRect(100, 50, 900, 650));

  events.clear();
  // Leaving gets the list from the first entry and undoes its steps: view state, hidden views,
  // tool windows and window position.
  doc_.LeaveSimulationLayout(&hidden, view, record, true);
  EXPECT_EQ(events, (std::vector<std::string>{"load view", "show second", "show foreign"}));
  EXPECT_EQ(mine.calls.back(), "show tools");
  EXPECT_EQ(window, CRect(100, 50, 900, 650));
  EXPECT_FALSE(doc_.m_bMainWindowRectSaved);
  // The panels are declared after this document and so are destroyed before it; the pointer is
  // cleared to keep it from outliving them.
  other.m_pPanels = nullptr;
}

}  // namespace
