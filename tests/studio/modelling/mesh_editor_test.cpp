// The mesh editor's core: load and write-back, picking inside a triangle,
// the point selection, the status line and the command table.
#include <gtest/gtest.h>

#include <algorithm>

#include "mesh_editor_support.h"
#include "platform/mfc/cmdtarget.h"

namespace {

// Each face's corners as (x, y, z, u, v), in corner order.
std::vector<std::vector<double>> ExpandFaces(const CFaces* f) {
  // Starts with one empty face; each -1 closes the current face and opens another. {0, 1, 2, -1,
  // 3, 4, 2, -1} therefore gives three entries, the last of them empty, and the pop at the end
  // leaves two. An index list without a final -1 would lose its last face there. Comparing
  // coordinates instead of indices lets the processor renumber points freely.
  std::vector<std::vector<double>> out(1);
  for (int k = 0; k < f->m_coordIndexCount; ++k) {
    const int i = f->m_coordIndex[k];
    if (i < 0) {
      out.emplace_back();
      continue;
    }
    out.back().insert(out.back().end(), f->m_points + 3 * i, f->m_points + 3 * i + 3);
    if (f->m_texCoordIndex) {
      // Uses the same position k as the coordinate index, so the two lists must run in step,
      // separators included.
      const int t = f->m_texCoordIndex[k];
      out.back().insert(out.back().end(), f->m_texCoords + 2 * t, f->m_texCoords + 2 * t + 2);
    }
  }
  out.pop_back();
  return out;
}

// width is the count of numbers per corner: 3 without texture coordinates, 5 with them. Corners
// move as whole blocks, so each keeps its own u and v.
std::vector<std::vector<double>> Reversed(std::vector<std::vector<double>> faces, int width) {
  // A face a b c read the other way round, starting at its last corner: c b a.
  for (auto& f : faces) {
    std::vector<double> r;
    for (int k = static_cast<int>(f.size()) / width - 1; k >= 0; --k) r.insert(r.end(), f.begin() + k * width, f.begin() + (k + 1) * width);
    f = r;
  }
  return faces;
}

}  // namespace

TEST_F(MeshEditorTest, AFaceSetWrittenBackUnchangedIsExact) {
  struct Case {
    const char* name;
    bool ccw, textured;
  } cases[] = {{"plain", true, false}, {"textured", true, true}, {"clockwise", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFaces* grid = MakeGrid();
    if (c.textured) {
      std::vector<double> tex;
      for (int k = 0; k < 9; ++k) tex.insert(tex.end(), {0.125 * k, 1.0 - 0.0625 * k});
      std::vector<int> texIndex(grid->m_coordIndex, grid->m_coordIndex + grid->m_coordIndexCount);
      delete grid;
      std::vector<double> points;
      // Multiples of 0.3, 0.7 and 0.1 are mostly inexact in binary, so a position that was
      // recomputed instead of carried through could show up in the exact comparison below.
      for (int k = 0; k < 9; ++k) points.insert(points.end(), {double(k % 3) * 0.3, double(k / 3) * 0.7, 0.1 * k});
      grid = MakeFaceSet(points, texIndex, tex, texIndex);
    }
    grid->m_ccw = c.ccw ? 1 : 0;
    // Taken before Open and WriteBack, because WriteBack replaces the contents of this same face
    // set.
    const auto before = ExpandFaces(grid);
    Open(grid);
    EXPECT_EQ(processor_->m_points.GetCount(), 9);
    processor_->WriteBack(faces_, 0);
    EXPECT_EQ(faces_->m_ccw, 1);
    EXPECT_EQ(faces_->m_pointCount, 9);
    EXPECT_EQ(faces_->m_texCoordCount, c.textured ? 9 : 0);
    // A clockwise set comes back counter-clockwise: the same corners, the other way round.
    EXPECT_EQ(ExpandFaces(faces_), c.ccw ? before : Reversed(before, c.textured ? 5 : 3));
    Close();
  }
}

TEST_F(MeshEditorTest, LongerFacesAreSplitBeforeTheLoadSoNoneIsLost) {
  // The four-cornered face becomes two triangles and the other face is one already, hence 3.
  // Splitting adds no points, so the five remain.
  Open(MakeFaceSet({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0}, {0, 1, 2, 3, -1, 1, 4, 2, -1}));
  EXPECT_EQ(Triangles(), 3);
  EXPECT_EQ(processor_->m_points.GetCount(), 5);
}

TEST_F(MeshEditorTest, CoordinatesCopyMergedPairsAndMakeFaceSetGivesANewNode) {
  // Points 1 and 3 coincide: the load merges them, the coordinates keep both.
  CFaces* faces = MakeFaceSet({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0}, {0, 1, 2, -1, 3, 4, 2, -1});
  Open(faces);
  EXPECT_EQ(processor_->m_points.GetCount(), 4);
  Source(1)->m_pos[2] = 5;
  // Entries are placed by source index, not by processor order. Six are asked for from a set of
  // five, to see what the entry past the end holds. The caller owns the array.
  std::unique_ptr<double[]> coords(processor_->GetCoordinates(6, nullptr));
  EXPECT_EQ(coords[3 * 1 + 2], 5);
  EXPECT_EQ(coords[3 * 3 + 2], 5);  // the merged entry follows its point
  EXPECT_EQ(coords[3 * 4 + 0], 1);
  EXPECT_EQ(coords[3 * 5 + 0], 0);  // out of the set: zero
  Source(1)->m_pos[2] = 0;

  CDWordArray sources;
  // Works from the face set and returns a separate one that the caller owns. Points 1 and 3 are
  // merged here too, which leaves 4 points and one entry in sources for each.
  std::unique_ptr<CFaces> made(CMeshProcessor::MakeFaceSet(faces_, &sources, 0));
  ASSERT_TRUE(made);
  EXPECT_NE(made.get(), faces_);
  EXPECT_EQ(made->m_meshProcessor, nullptr);
  EXPECT_EQ(made->m_ccw, 1);
  EXPECT_EQ(made->m_pointCount, 4);
  EXPECT_EQ(sources.GetSize(), 4);
}

TEST_F(MeshEditorTest, PickingFollowsTheKeysAndTheTenPixelRules) {
  Open(MakeGrid());
  // The first triangle: corners at pixels (0, 0), (100, 0), (100, 100).
  auto* face = static_cast<CBoolFace*>(processor_->m_faces1.GetHead());
  // At (95, 3) corner 1 is about 5.8 pixels away, inside the ten. At (70, 30) the corners are
  // about 76, 42 and 76 pixels away, so Q takes corner 1; the sides are 30, 30 and about 28 away,
  // so Space takes the diagonal, listed in the triangle's own direction as 4, 0. At (50, 0)
  // corners 0 and 1 are both 50 away and the first one stays.
  struct Case {
    const char* name;
    int key, x, y;
    std::vector<int> sources;
  } cases[] = {
      {"near a corner", 0, 95, 3, {1}},
      {"near a side", 0, 50, 4, {0, 1}},
      {"inside", 0, 70, 30, {0, 1, 4}},
      {"Q: the nearest corner at any distance", 'Q', 70, 30, {1}},
      {"Space: the nearest side at any distance", VK_SPACE, 70, 30, {4, 0}},
      {"Shift: the triangle even on a corner", VK_SHIFT, 1, 1, {0, 1, 4}},
      {"a tie keeps the earlier corner", 'Q', 50, 0, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.key) AfxSimulateKeyState(c.key, true);
    // Cleared for each case, since the number of filled slots tells the kind of pick: one for a
    // corner, two for a side, three for the triangle.
    CBoolPoint* record[3] = {nullptr, nullptr, nullptr};
    EXPECT_TRUE(face->PickElement(processor_, nullptr, nullptr, c.x, c.y, record));
    std::vector<int> got;
    for (CBoolPoint* p : record)
      if (p) got.push_back(p->m_sourceIndex);
    EXPECT_EQ(got, c.sources);
    // Released at once, or the next case would be picked with this key still down.
    if (c.key) AfxSimulateKeyState(c.key, false);
  }
}

TEST_F(MeshEditorTest, CtrlClicksAddOrRemoveAndSphereModesKeepOnePoint) {
  Open(MakeGrid());
  SelectSources({0, 1});
  EXPECT_EQ(SelectedSources(), (std::vector<int>{0, 1}));
  SelectSources({0, 1}, 8);  // all selected: removed
  EXPECT_EQ(SelectedSources(), (std::vector<int>{}));
  SelectSources({0, 1, 4});
  SelectSources({1, 4, 5}, 8);  // one unselected: only it is added
  EXPECT_EQ(SelectedSources(), (std::vector<int>{0, 1, 4, 5}));
  EXPECT_EQ(processor_->m_selection.GetCount(), 4);  // no duplicates
  SelectSources({2});  // without Ctrl: replaced
  EXPECT_EQ(SelectedSources(), (std::vector<int>{2}));

  // In this mode the add flag doesn't accumulate: the earlier point 2 goes, and of the three
  // points offered only the last, 7, remains.
  page_.mode = 2;
  SelectSources({3, 6, 7}, 8);
  EXPECT_EQ(SelectedSources(), (std::vector<int>{7}));
}

TEST_F(MeshEditorTest, RectanglesSelectFrontCornersAndAnEmptyOneChangesNothing) {
  Open(MakeGrid());
  // At 100 pixels per unit this covers pixels 0 and 100 on both axes, which are points 0, 1, 3 and
  // 4. The next rectangle, from 20 to 80, crosses triangles but holds no corner, so it counts as
  // empty.
  processor_->SelectInRectangle(CPoint(-10, -10), CPoint(110, 110), 0, nullptr, nullptr);
  EXPECT_EQ(SelectedSources(), (std::vector<int>{0, 1, 3, 4}));
  // Nothing inside: the selection stays, without Ctrl too.
  processor_->SelectInRectangle(CPoint(20, 20), CPoint(80, 80), 0, nullptr, nullptr);
  EXPECT_EQ(SelectedSources(), (std::vector<int>{0, 1, 3, 4}));
  // Seen from behind every triangle faces away, unless bit 4 asks for all.
  processor_->m_towardsViewer[2] = -1;
  // Only point 8, at pixel (200, 200), lies inside. Its triangle is skipped as facing away, so the
  // rectangle counts as empty and the old selection stays.
  processor_->SelectInRectangle(CPoint(190, 190), CPoint(210, 210), 0, nullptr, nullptr);
  EXPECT_EQ(SelectedSources(), (std::vector<int>{0, 1, 3, 4}));
  processor_->SelectInRectangle(CPoint(190, 190), CPoint(210, 210), 4, nullptr, nullptr);
  EXPECT_EQ(SelectedSources(), (std::vector<int>{8}));
  // Sphere modes take one point of the rectangle.
  page_.mode = 3;
  processor_->SelectInRectangle(CPoint(-10, -10), CPoint(210, 210), 4, nullptr, nullptr);
  EXPECT_EQ(processor_->m_selection.GetCount(), 1);
}

TEST_F(MeshEditorTest, AFrozenSelectionIgnoresChangesButSelectAllWithOverride) {
  Open(MakeGrid());
  SelectSources({0});
  processor_->m_sphereLocked = 1;
  SelectSources({1, 2});
  EXPECT_EQ(SelectedSources(), (std::vector<int>{0}));
  processor_->SelectAll(0);
  EXPECT_EQ(SelectedSources(), (std::vector<int>{0}));
  // Unlocked first, so that the second half tests the freeze by m_generationOn alone.
  processor_->m_sphereLocked = 0;
  processor_->m_generationOn = 1;
  processor_->SelectAll(1);
  EXPECT_EQ(processor_->m_selection.GetCount(), 9);
  // The override lasts only for the one call; that is why the next selection is ignored again and
  // the count stays at 9.
  EXPECT_FALSE(processor_->m_selectionOverride);
  SelectSources({4});
  EXPECT_EQ(processor_->m_selection.GetCount(), 9);
}

TEST_F(MeshEditorTest, CountersCountSelectedEdgesPerCornerAndWholeTriangles) {
  Open(MakeGrid());
  SelectSources({0, 1, 4});
  // Triangle (0 1 4) has three selected edges; (0 4 3) and (1 2 5)... share
  // one each: 0-4 with (0 4 3), 1-4 with (1 5 4).
  EXPECT_EQ(processor_->m_selectedTriangles, 1);
  EXPECT_EQ(processor_->m_selectedEdges, 5);
  SelectSources({0, 1, 2});
  EXPECT_EQ(processor_->m_selectedTriangles, 0);
  // Sides 0-1 and 1-2 lie on the border and belong to one triangle each, so each counts once. The
  // three points are in line and fill no triangle.
  EXPECT_EQ(processor_->m_selectedEdges, 2);
  // Recounts as well: with one point left, no side has both ends selected.
  processor_->KeepLastSelected();
  EXPECT_EQ(processor_->m_selection.GetCount(), 1);
  EXPECT_EQ(processor_->m_selectedEdges, 0);
}

TEST_F(MeshEditorTest, StatusLineNamesTheModeAndTheSelection) {
  Open(MakeGrid());
  SelectSources({0, 1, 4});
  CString text;
  ASSERT_TRUE(processor_->GetStatusText(text));
  EXPECT_STREQ(text.GetString(),
               "IFS Editor: Mesh: Selection: 3 Verts, 1 Tris: [Ctrl] Add/Remove; [D] Rectangle Drag; [Q] Vertex; "
               "[Space] Edge; [Shift] Tri");
  // The page is asked for its mode at each call, so changing the field is enough and no new
  // selection is needed.
  page_.mode = 2;
  processor_->GetStatusText(text);
  EXPECT_STREQ(text.GetString(), "IFS Editor: Mesh: Sphere of Influence.  Adjust Sphere to move Vertices inside Sphere");
  processor_->m_sphereLocked = 1;
  processor_->GetStatusText(text);
  EXPECT_STREQ(text.GetString(), "IFS Editor: Mesh: Sphere of Influence.  Adjust Sphere to move Locked On Vertices");
  // m_sphereLocked is still 1 here and below, which shows that the lock changes the text in mode 2
  // but not in modes 3 and 4.
  page_.mode = 3;
  processor_->GetStatusText(text);
  EXPECT_STREQ(text.GetString(),
               "IFS Editor: Mesh: Sphere of Influence.  Adjust Sphere to prepare for Vertex manipulation");
  page_.mode = 4;
  page_.generation = 1;
  page_.mapping = 4;
  processor_->GetStatusText(text);
  EXPECT_STREQ(text.GetString(), "IFS Editor: Mesh: Map Pixel To Vertex.  Click on Pixel and Vertex to create Mapping");
}

TEST_F(MeshEditorTest, CommandsFollowTheSelectionModeAndLevel) {
  Open(MakeGrid());
  // Evaluates afresh at each call, so the same id can give another answer once the selection, the
  // level or the page's mode has changed.
  auto enabled = [&](UINT id) { return processor_->IsCommandEnabled(id); };
  EXPECT_TRUE(enabled(33292));
  EXPECT_FALSE(enabled(33291));
  EXPECT_FALSE(enabled(33297));
  EXPECT_TRUE(enabled(33298));   // level 0: may increase
  EXPECT_FALSE(enabled(33299));  // not decrease
  SelectSources({0, 1, 4});
  EXPECT_TRUE(enabled(33291));
  EXPECT_TRUE(enabled(33294));
  EXPECT_TRUE(enabled(33316));
  EXPECT_FALSE(enabled(33317));
  // Four points that fill two triangles, (0 1 4) and (0 4 3), swap the two commands: 33316 was
  // enabled for the single triangle, 33317 is enabled for the pair.
  SelectSources({0, 1, 4, 3});
  EXPECT_FALSE(enabled(33316));
  EXPECT_TRUE(enabled(33317));
  EXPECT_FALSE(enabled(33296));
  // An id outside the command table is reported as disabled.
  EXPECT_FALSE(enabled(12345));
  // At level 4 the pair is the reverse of level 0: no further increase, but a decrease is
  // possible.
  processor_->m_subdivisionLevel = 4;
  EXPECT_FALSE(enabled(33298));
  EXPECT_TRUE(enabled(33299));
  page_.mode = 2;
  EXPECT_TRUE(enabled(33296));
  CCmdUI ui;
  ui.m_nID = 33287;
  // Fills in both the enabled state and the check mark; 33287 is checked while the page is in mode
  // 2.
  processor_->OnUpdateCommand(&ui);
  EXPECT_TRUE(ui.m_bEnabled);
  EXPECT_EQ(ui.m_nCheck, 1);
  page_.mode = 4;
  // The same command was enabled in mode 1 even with nothing selected, so here it is the mode that
  // disables it.
  EXPECT_FALSE(enabled(33292));
  EXPECT_FALSE(enabled(33381));
}
