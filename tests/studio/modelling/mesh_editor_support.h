// A document with one face-set Shape open in the mesh editor, a scripted
// mesh edit page with a sphere marker, and panels that route the document's
// mesh undo steps to the processor.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ui/cwnd.h"
#include "studio/document/document_panels.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/mesh_edit_page.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/scene/appearance.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"

// Puts a face set into a document's scene and opens it in a mesh processor, so that a test can
// drive the editor by direct calls. Open builds the Shape and hands the processor the scripted
// page, whose plain fields a test changes between calls to set the mode and the page's other
// answers. The panels find the processor through the Shape's geometry. That link is set before
// loading and cleared before the processor is deleted. A test that opens a second face set calls
// Close first, because Open overwrites processor_ without deleting the old one.
class ScriptedPage : public CMeshEditPage {
 public:
  int GetMeshEditMode() override { return mode; }
  int GetDisplayFlags() override { return display; }
  int GetSphereShape() override { return slider; }
  CGroup* GetSphereNode() override { return sphere; }
  int IsGenerationOn() override { return generation; }
  int GetMappingType() override { return mapping; }
  void RefreshControls() override { ++refreshes; }
  void GetStateRecord(std::int32_t* record) override {
    for (int k = 0; k < 12; ++k) record[k] = state[k];
  }
  int SetStateRecord(const std::int32_t* record) override {
    int changed = 0;
    // The comma makes the comparison run before the copy, so it still sees the old value. One
    // differing entry among the twelve makes the result 1; an identical record gives 0.
    for (int k = 0; k < 12; ++k) changed |= state[k] != record[k], state[k] = record[k];
    return changed;
  }
  int mode = 1, display = 3, slider = 50, generation = 0, mapping = 0, refreshes = 0;
  std::int32_t state[12] = {0, 0, 0, 0, 50, 1, 1, 0, 0, 0, 0, 0};
  // The fixture makes it in SetUp and deletes it in TearDown; the page only hands it out.
  CGroup* sphere = nullptr;
};

class MeshPanels : public CDocumentPanels {
 public:
  // The order of the checks matters: the casts hold only for a Shape, and the link can be read
  // only when there is geometry. After Close the link is null, so LoadMeshSnapshot refuses the
  // step.
  bool HasMeshProcessor(CNode__* shape) override {
    return shape && shape->AsShape() && static_cast<CShape*>(shape)->m_pGeometry &&
           static_cast<CGeo*>(static_cast<CShape*>(shape)->m_pGeometry)->m_meshProcessor;
  }
  bool LoadMeshSnapshot(CNode__* shape, const CString& file, int kind) override {
    if (!HasMeshProcessor(shape)) return false;
    static_cast<CGeo*>(static_cast<CShape*>(shape)->m_pGeometry)->m_meshProcessor->RestoreUndoState(file.GetString(),
                                                                                                     kind);
    return true;
  }
};

// Takes flat lists: three numbers per point, two per texture coordinate and a -1 after each face,
// so 27 numbers make 9 points. The face set gets its own copies. texIndex is ignored when tex is
// empty.
inline CFaces* MakeFaceSet(const std::vector<double>& points, const std::vector<int>& index,
                           const std::vector<double>& tex = {}, const std::vector<int>& texIndex = {}) {
  auto* faces = new CFaces;
  faces->m_pointCount = static_cast<int>(points.size() / 3);
  faces->m_points = new double[points.size()];
  std::copy(points.begin(), points.end(), faces->m_points);
  faces->m_coordIndexCount = static_cast<int>(index.size());
  faces->m_coordIndex = new std::int32_t[index.size()];
  std::copy(index.begin(), index.end(), faces->m_coordIndex);
  if (!tex.empty()) {
    faces->m_texCoordCount = static_cast<int>(tex.size() / 2);
    faces->m_texCoords = new double[tex.size()];
    std::copy(tex.begin(), tex.end(), faces->m_texCoords);
    faces->m_texCoordIndexCount = static_cast<int>(texIndex.size());
    faces->m_texCoordIndex = new std::int32_t[texIndex.size()];
    std::copy(texIndex.begin(), texIndex.end(), faces->m_texCoordIndex);
  }
  return faces;
}

// A 3 x 3 grid of points in the plane z = 0 (point k at x = k % 3, y = k / 3)
// as eight triangles.
inline CFaces* MakeGrid() {
  std::vector<double> points;
  for (int k = 0; k < 9; ++k) points.insert(points.end(), {double(k % 3), double(k / 3), 0.0});
  std::vector<int> index;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) {
      // For r = 1 and c = 0 this is 3, which gives (3 4 7) and (3 7 6), two triangles sharing the
      // diagonal 3-7.
      const int a = r * 3 + c;
      index.insert(index.end(), {a, a + 1, a + 4, -1, a, a + 4, a + 3, -1});
    }
  return MakeFaceSet(points, index);
}

class MeshEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_.BuildDefaultScene();
    doc_.m_pPanels = &panels_;
    double identity[12];
    SetIdentityMatrix(identity);
    page_.sphere = new CGroup(identity, nullptr, nullptr);
  }
  void TearDown() override {
    Close();
    // A test that stops at a failed assertion can leave a simulated key down, which would change
    // picking in a later test.
    for (int key : {int('Q'), VK_SPACE, VK_SHIFT, VK_CONTROL}) AfxSimulateKeyState(key, false);
    // panels_ is declared after doc_ and is therefore destroyed first; the document must not hold
    // the pointer when its own destructor runs.
    doc_.m_pPanels = nullptr;
    delete page_.sphere;
  }
  // Puts the face set into a Shape (with a texture transform when asked)
  // in the scene and opens it in the editor.
  void Open(CFaces* faces, bool textureTransform = true) {
    faces_ = faces;
    auto* appearance = new CAppearance(static_cast<CMaterial*>(doc_.GetMaterialAt(0)));
    if (textureTransform) appearance->m_TextureTransforms.AddTail(new CTextureTransform);
    shape_ = new CShape(faces, appearance);
    shape_->m_strDefName = "Mesh";
    double identity[12];
    SetIdentityMatrix(identity);
    new CGroup(identity, doc_.GetGroundGroup(), shape_);
    doc_.SelectNode(shape_, true, true, true, true);
    processor_ = new CMeshProcessor(&doc_);
    faces->m_meshProcessor = processor_;
    processor_->LoadForEditing(faces, &page_, 0);
    // Pixels: 100 per unit in x and y.
    processor_->m_projector = [](const double* p, double* pixel) {
      // z is dropped: grid point 4 at (1, 1, 0) lands on pixel (100, 100), and moving it in z
      // would not change that.
      pixel[0] = p[0] * 100;
      pixel[1] = p[1] * 100;
      return true;
    };
  }
  void Close() {
    // TearDown comes here again after a test's own Close; by then processor_ is null and deleting
    // it does nothing.
    if (faces_) faces_->m_meshProcessor = nullptr;
    delete processor_;
    processor_ = nullptr;
  }
  // The processor's point made from the source index.
  CBoolPoint* Source(int index) {
    // Returns the first match, or null when no point carries the index. Pasted points carry -1, so
    // they can't be told apart this way.
    for (POSITION pos = processor_->m_points.GetHeadPosition(); pos;) {
      auto* p = static_cast<CBoolPoint*>(processor_->m_points.GetNext(pos));
      if (p->m_sourceIndex == index) return p;
    }
    return nullptr;
  }
  std::vector<int> SelectedSources() {
    std::vector<int> out;
    for (POSITION pos = processor_->m_selection.GetHeadPosition(); pos;)
      out.push_back(static_cast<CBoolPoint*>(processor_->m_selection.GetNext(pos))->m_sourceIndex);
    // Sorting makes comparisons independent of the order of selection, while a point selected
    // twice would still show twice.
    std::sort(out.begin(), out.end());
    return out;
  }
  void SelectSources(std::vector<int> sources, int flags = 0) {
    std::vector<CBoolPoint*> points;
    // Each index must exist in the open mesh, since a null from Source would go straight into the
    // selection call.
    for (int s : sources) points.push_back(Source(s));
    processor_->SetSelection(points, flags, nullptr);
  }
  // Every point position, in processor order.
  std::vector<double> Positions() {
    std::vector<double> out;
    for (POSITION pos = processor_->m_points.GetHeadPosition(); pos;) {
      auto* p = static_cast<CBoolPoint*>(processor_->m_points.GetNext(pos));
      out.insert(out.end(), p->m_pos, p->m_pos + 3);
    }
    return out;
  }
  int Triangles() { return static_cast<int>(processor_->m_faces1.GetCount()); }

  CVrmlDoc doc_;
  MeshPanels panels_;
  ScriptedPage page_;
  CFaces* faces_ = nullptr;
  CShape* shape_ = nullptr;
  CMeshProcessor* processor_ = nullptr;
};
