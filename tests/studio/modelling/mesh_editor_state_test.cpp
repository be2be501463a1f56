// The mesh editor's snapshots and clipboard: the stored layouts, undo of
// whole-mesh steps, Copy, Cut and Paste, big meshes and damaged files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <unordered_set>

#include "mesh_editor_support.h"
#include "mesh_record_io.h"
#include "studio/document/undo_records.h"

namespace {

double DoubleAt(const MeshBytes& bytes, size_t k) {
  double v;
  std::memcpy(&v, bytes.data() + 8 * k, 8);
  return v;
}

// A strip of 2 x n points as 2 (n - 1) triangles.
CFaces* MakeStrip(int n) {
  std::vector<double> points;
  for (int k = 0; k < n; ++k) points.insert(points.end(), {double(k), 0, 0, double(k), 1, 0});
  std::vector<int> index;
  for (int k = 0; k + 1 < n; ++k)
    index.insert(index.end(), {2 * k, 2 * k + 2, 2 * k + 3, -1, 2 * k, 2 * k + 3, 2 * k + 1, -1});
  return MakeFaceSet(points, index);
}

}  // namespace

class MeshStateTest : public MeshEditorTest {
 protected:
  MeshBytes Store(int section) {
    return StoreMesh([&](CArchive& ar) { processor_->SerializeSection(ar, section); });
  }
  // Loads the bytes; false when the archive or the file error ended it.
  bool Load(const MeshBytes& bytes, int section) {
    try {
      LoadMesh(bytes, [&](CArchive& ar) { processor_->SerializeSection(ar, section); });
      return true;
    } catch (const CException&) {
      return false;
    }
  }
  // Every reference of the processor leads to one of its own records.
  void ExpectConsistent() {
    std::unordered_set<const void*> points, edges;
    for (POSITION pos = processor_->m_points.GetHeadPosition(); pos;) points.insert(processor_->m_points.GetNext(pos));
    for (POSITION pos = processor_->m_edges.GetHeadPosition(); pos;) {
      auto* e = static_cast<CBoolEdge*>(processor_->m_edges.GetNext(pos));
      edges.insert(e);
      ASSERT_TRUE(points.count(e->m_start) && points.count(e->m_end));
    }
    for (POSITION pos = processor_->m_faces1.GetHeadPosition(); pos;) {
      auto* f = static_cast<CBoolFace*>(processor_->m_faces1.GetNext(pos));
      for (POSITION c = f->m_dirEdges.GetHeadPosition(); c;)
        ASSERT_TRUE(edges.count(static_cast<CBoolDirEdge*>(f->m_dirEdges.GetNext(c))->m_edge));
    }
    for (POSITION pos = processor_->m_selection.GetHeadPosition(); pos;)
      ASSERT_TRUE(points.count(processor_->m_selection.GetNext(pos)));
    for (POSITION pos = processor_->m_dragSet.GetHeadPosition(); pos;)
      ASSERT_TRUE(points.count(static_cast<CSOIDragData*>(processor_->m_dragSet.GetNext(pos))->m_point));
    processor_->CountSelection();
  }
};

TEST_F(MeshStateTest, TheEditorStateBlockAndValueRecordsKeepTheirLayout) {
  Open(MakeGrid());
  CTextureTransform* transform = shape_->GetShapeTextureTransform();
  ASSERT_TRUE(transform);
  transform->SetValues(2, 3, 0.5, 0.25, 0.75, 0.125, 0.375);
  for (int k = 0; k < 13; ++k) processor_->m_sphereRecord[k] = 10 + k;
  const MeshBytes empty = Store(9);
  // A 22, B 2, C 12, D 1, E 7, F 4; the -1 of the selection, two counts,
  // the drag matrix and the sphere record.
  EXPECT_EQ(empty.size(), 176u + 8 + 48 + 4 + 56 + 32 + 4 + 4 + 4 + 96 + 104);
  EXPECT_EQ(DoubleAt(empty, 0), 0.125);  // translation, centre, scale, rotation
  EXPECT_EQ(DoubleAt(empty, 2), 0.25);
  EXPECT_EQ(DoubleAt(empty, 4), 2);
  EXPECT_EQ(DoubleAt(empty, 6), 0.5);
  EXPECT_EQ(DoubleAt(empty, 7 + 6), 1);  // the marker's record: scale 1
  SelectSources({0, 4});
  EXPECT_EQ(Store(9).size(), empty.size() + 8);
  // Section 7 adds one 32-byte record per drag-set entry.
  processor_->BuildDragSet(processor_->m_editMatrix, nullptr);
  ASSERT_EQ(processor_->m_dragSet.GetCount(), 2);
  const MeshBytes state = Store(9), drag = Store(7);
  EXPECT_EQ(drag.size(), state.size() + 64);
  // The head of the block carries the processor's own sphere record in section 7.
  EXPECT_EQ(DoubleAt(drag, 7), 10);

  // Moving the points and loading section 7 puts them back.
  const std::vector<double> before = Positions();
  Source(0)->m_pos[2] = 7;
  Source(4)->m_pos[0] = -3;
  ASSERT_TRUE(Load(drag, 7));
  EXPECT_EQ(Positions(), before);
  EXPECT_EQ(SelectedSources(), (std::vector<int>{0, 4}));
  EXPECT_EQ(processor_->m_dragSet.GetCount(), 2);
}

TEST_F(MeshStateTest, TextureSelectionEntriesKeepCurrentAndAnchor) {
  Open(MakeGrid());
  auto* entry = new CTextSel;
  entry->m_point = Source(4);
  entry->m_current[0] = 0.25;
  entry->m_current[1] = 0.5;
  entry->m_anchor[0] = 0.75;
  entry->m_anchor[1] = 1.25;
  auto* corner = static_cast<CBoolDirEdge*>(processor_->m_dirEdges.GetHead());
  entry->m_corners.AddTail(corner);
  processor_->m_texSelection.AddTail(entry);
  const MeshBytes bytes = Store(9);
  processor_->ClearSelection(1);
  ASSERT_TRUE(Load(bytes, 9));
  ASSERT_EQ(processor_->m_texSelection.GetCount(), 1);
  auto* back = static_cast<CTextSel*>(processor_->m_texSelection.GetHead());
  EXPECT_EQ(back->m_point, Source(4));
  EXPECT_EQ(back->m_current[0], 0.25);
  EXPECT_EQ(back->m_current[1], 0.5);
  EXPECT_EQ(back->m_anchor[0], 0.75);
  EXPECT_EQ(back->m_anchor[1], 1.25);
  ASSERT_EQ(back->m_corners.GetCount(), 1);
  EXPECT_EQ(back->m_corners.GetHead(), corner);
}

TEST_F(MeshStateTest, CopyPasteDuplicatesInPlaceAndCutWithoutTrianglesDoesNothing) {
  Open(MakeGrid());
  ::unlink(CMeshProcessor::ClipboardPath().GetString());
  SelectSources({0, 1});
  processor_->CutTriangles();
  EXPECT_EQ(Triangles(), 8);
  EXPECT_NE(::access(CMeshProcessor::ClipboardPath().GetString(), F_OK), 0);
  // Paste without a clipboard file: nothing comes, but the selection went
  // and the full snapshot was recorded.
  const INT_PTR steps = doc_.m_pUndoList->GetCount();
  processor_->PasteTriangles();
  EXPECT_EQ(Triangles(), 8);
  EXPECT_TRUE(processor_->m_selection.IsEmpty());
  EXPECT_EQ(doc_.m_pUndoList->GetCount(), steps + 1);

  SelectSources({0, 1, 4, 3});  // triangles (0 1 4) and (0 4 3)
  processor_->CopyTriangles();
  processor_->PasteTriangles();
  EXPECT_EQ(Triangles(), 10);
  EXPECT_EQ(processor_->m_points.GetCount(), 13);
  ASSERT_EQ(processor_->m_selection.GetCount(), 4);
  for (POSITION pos = processor_->m_selection.GetHeadPosition(); pos;)
    EXPECT_EQ(static_cast<CBoolPoint*>(processor_->m_selection.GetNext(pos))->m_sourceIndex, -1);
  EXPECT_EQ(processor_->m_selectedTriangles, 2);
  ExpectConsistent();
}

TEST_F(MeshStateTest, UndoOfACutRestoresTheMeshAndNewIndicesStayAboveTheRead) {
  Open(MakeGrid());
  const std::vector<double> before = Positions();
  SelectSources({0, 1, 4});
  processor_->CutTriangles();
  EXPECT_EQ(Triangles(), 7);
  doc_.Undo();
  EXPECT_EQ(Triangles(), 8);
  EXPECT_EQ(Positions(), before);
  ExpectConsistent();
  int highest = 0;
  for (POSITION pos = processor_->m_points.GetHeadPosition(); pos;)
    highest = std::max(highest, static_cast<int>(static_cast<CBoolPoint*>(processor_->m_points.GetNext(pos))->m_index));
  const double p[3] = {9, 9, 9};
  EXPECT_GT(processor_->AddPoint(p)->m_index, highest);
  doc_.Redo();
  EXPECT_EQ(Triangles(), 7);
}

TEST_F(MeshStateTest, MeshesPast65535PointsUndoAndPasteWhole) {
  Open(MakeStrip(35001));  // 70,002 points
  ASSERT_EQ(processor_->m_points.GetCount(), 70002);
  const std::vector<double> before = Positions();
  const MeshBytes full = Store(10);
  // Drop the last points' triangles, then read the whole mesh back.
  SelectSources({70000, 70001, 69998, 69999});
  processor_->DeleteTriangles(1);
  ASSERT_LT(Triangles(), 70000);
  ASSERT_TRUE(Load(full, 10));
  EXPECT_EQ(Triangles(), 70000);
  EXPECT_EQ(Positions(), before);
  ExpectConsistent();
  // A clipboard of the far end pastes its own points.
  SelectSources({70000, 70001, 69998, 69999});
  const MeshBytes clip = Store(11);
  ASSERT_TRUE(Load(clip, 11));
  EXPECT_EQ(Triangles(), 70002);
  EXPECT_EQ(processor_->m_points.GetCount(), 70006);
  EXPECT_EQ(processor_->m_selectedTriangles, 2);
}

TEST_F(MeshStateTest, DamagedSnapshotsRaiseTheFileErrorAndLeaveNoDanglingReferences) {
  for (int section : {7, 8, 9, 10, 11}) {
    SCOPED_TRACE(section);
    Open(MakeGrid());
    SelectSources({0, 1, 4, 3});
    processor_->BuildDragSet(processor_->m_editMatrix, nullptr);
    const MeshBytes good = Store(section);
    std::vector<MeshBytes> damaged;
    for (size_t n = 0; n < good.size(); n += 3) damaged.emplace_back(good.begin(), good.begin() + n);
    for (size_t at = 0; at < good.size(); at += 5)
      for (BYTE value : {BYTE(0), BYTE(0xFF), BYTE(0x7F)}) {
        MeshBytes b = good;
        b[at] = value;
        damaged.push_back(b);
      }
    int failures = 0;
    for (const MeshBytes& b : damaged) {
      if (!Load(b, section)) ++failures;
      ExpectConsistent();
    }
    EXPECT_GT(failures, 0);
    Close();
  }
  // A face naming an edge that is not in the file is the file error.
  Open(MakeGrid());
  auto* face = static_cast<CBoolFace*>(processor_->m_faces1.GetHead());
  std::vector<CBoolEdge*> edges;
  std::vector<CBoolPoint*> points;
  processor_->CollectEdgesAndPoints({face}, edges, points);
  const MeshBytes clip = StoreMesh([&](CArchive& ar) {
    ar.WriteCount(points.size());
    for (CBoolPoint* p : points) ar.WriteObject(p);
    ar.WriteCount(edges.size() - 1);  // one edge left out
    for (size_t k = 1; k < edges.size(); ++k) ar.WriteObject(edges[k]);
    ar.WriteCount(1);
    ar.WriteObject(face);
  });
  bool fileError = false;
  try {
    LoadMesh(clip, [&](CArchive& ar) { processor_->SerializeSection(ar, 11); });
  } catch (const CFileException&) {
    fileError = true;
  } catch (const CException&) {
  }
  EXPECT_TRUE(fileError);
  EXPECT_EQ(Triangles(), 8);
  EXPECT_EQ(processor_->m_points.GetCount(), 9);
  ExpectConsistent();
}
