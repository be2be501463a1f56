// The Boolean Operations commands and the Indexed Face Set Manager with
// their dialogs (offscreen, answered through the test responder).
#include <gtest/gtest.h>

#include "platform/ui/dialog_template.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "studio/modelling/progress_dlg.h"
#include "studio/scene/mesh_geometry.h"
#include "tests/studio/document/undo/undo_test_support.h"

namespace {

// Runs the Boolean and face set commands on small boxes in a document and answers their dialogs
// from queued callbacks. AddShape places a mesh below Ground, SetCurrentNode calls name the
// operands, and the command then meets the callback queued before it. Volume reduces a result to
// one number that does not depend on how it was triangulated. The dialog resources are loaded
// ahead of the base SetUp, once per process behind a static flag.
void LoadResources() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  AfxEnsureUiApplication();
  std::string errors;
  AfxLoadResourceFolder(ZORV_SOURCE_DIR "/studio/res/stf", &errors);
}

CFaces* Box(double h) {
  auto* f = new CFaces;
  const double p[24] = {-h, -h, -h, h, -h, -h, h, h, -h, -h, h, -h, -h, -h, h, h, -h, h, h, h, h, -h, h, h};
  const std::int32_t index[48] = {0, 3, 2, -1, 0, 2, 1, -1, 4, 5, 6, -1, 4, 6, 7, -1, 0, 1, 5, -1, 0, 5, 4, -1,
                                  2, 3, 7, -1, 2, 7, 6, -1, 1, 2, 6, -1, 1, 6, 5, -1, 0, 4, 7, -1, 0, 7, 3, -1};
  f->m_pointCount = 8;
  f->m_points = new double[24];
  std::copy(p, p + 24, f->m_points);
  f->m_coordIndexCount = 48;
  f->m_coordIndex = new std::int32_t[48];
  std::copy(index, index + 48, f->m_coordIndex);
  return f;
}

// Sums the signed tetrahedra a·(b×c)/6 between the world origin and the triangles. On a closed
// mesh the parts outside cancel, so the position does not matter: Box(1) at the origin gives 12 ×
// 2/3 = 8.
double Volume(CShape* shape) {
  auto* f = static_cast<CFaces*>(shape->m_pGeometry);
  double m[12];
  GetNodeWorldMatrixForTest(f, m);
  double v = 0;
  std::vector<std::array<double, 3>> run;
  for (int k = 0; k < f->m_coordIndexCount; ++k) {
    if (f->m_coordIndex[k] >= 0) {
      std::array<double, 3> p;
      TransformPoint(m, f->m_points + 3 * f->m_coordIndex[k], p.data());
      run.push_back(p);
      continue;
    }
    // A -1 ends the polygon, which is cut as a fan from its first corner; four corners give
    // (0,1,2) and (0,2,3). Writing i + 1 < size() keeps the unsigned size from wrapping on an
    // empty run.
    for (size_t i = 1; i + 1 < run.size(); ++i) {
      const double *a = run[0].data(), *b = run[i].data(), *c = run[i + 1].data();
      v += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0])) / 6;
    }
    run.clear();
  }
  // Clockwise meshes sum to a negative volume, so the sign is turned back.
  return f->m_ccw ? v : -v;
}

class BooleanCommands : public UndoDocTest {
 protected:
  void SetUp() override {
    LoadResources();
    UndoDocTest::SetUp();
  }
  CShape* AddShape(CNode__* geometry, const char* name, double x, double y, double z, int material) {
    double matrix[12];
    SetIdentityMatrix(matrix);
    // Elements 9 to 11 of the 3x4 matrix hold the translation.
    matrix[9] = x;
    matrix[10] = y;
    matrix[11] = z;
    auto* shape = new CShape(geometry, new CAppearance(static_cast<CMaterial*>(doc_.GetMaterialAt(material))));
    shape->m_strDefName = name;
    new CGroup(matrix, Ground(), shape);
    doc_.SelectNode(shape, true, true, true, true);
    return shape;
  }
  std::vector<CShape*> Shapes() {
    CObList list(10);
    doc_.CollectNodesOfKind(kNodeShape, list, Ground());
    std::vector<CShape*> out;
    for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(static_cast<CShape*>(list.GetNext(pos)));
    return out;
  }
  CTestResponder responder_;
};

TEST_F(BooleanCommands, OneSelectedShapeIsRefused) {
  CShape* a = AddShape(Box(1), "A", 0, 0, 0, 0);
  doc_.SetCurrentNode(a);
  doc_.OnBooleanUnion();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "The Boolean Operator will work on the last two Shape Nodes\nthat have been seletected.");
  EXPECT_TRUE(responder_.Dialogs().empty());
  EXPECT_EQ(static_cast<CFaces*>(a->m_pGeometry)->m_coordIndexCount, 48);
}

TEST_F(BooleanCommands, Node1CutsNode2KeepsNode1WithTheDifference) {
  CShape* node2 = AddShape(Box(1), "Two", 0, 0, 0, 0);
  CShape* node1 = AddShape(Box(1), "One", 1, 1.2, 0.9, 1);
  CMaterial* material1 = node1->m_pAppearance->m_pMaterial;
  doc_.SetCurrentNode(node2);
  // The node made current last acts as Node 1, the cutter, so swapping these two calls would swap
  // the operands.
  doc_.SetCurrentNode(node1);
  int initialOperation = -1;
  // Queued before the command because the dialog runs inside it. If the callback never ran,
  // initialOperation would stay -1 and the check below would fail.
  responder_.ExpectDialog(301, [&](CDialog& dlg) {
    initialOperation = dlg.IsDlgButtonChecked(1263);
    EXPECT_EQ(dlg.IsDlgButtonChecked(1282), 1u);  // the first run: "Create 2 Nodes."
    // CheckDlgButton changes one button and leaves its neighbours alone, so the old choice is
    // cleared by hand.
    dlg.CheckDlgButton(1282, 0);
    dlg.CheckDlgButton(1283, 1);
    dlg.PressButton(IDOK);
  });
  // A fixed seed makes the jitter, and with it the measured volume, repeatable.
  SeedPseudoRandom(2);
  doc_.OnBooleanExtraction();
  EXPECT_EQ(initialOperation, 1);
  std::vector<CShape*> shapes = Shapes();
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0], node1);
  EXPECT_EQ(node1->m_pAppearance->m_pMaterial, material1);
  // Box 2 (volume 8) less the corner they share (1 x 0.8 x 1.1, turned slightly by the jitter).
  EXPECT_NEAR(Volume(node1), 8 - 0.88, 0.05);

  // The output choice is preselected in the next run of another command.
  CShape* third = AddShape(Box(1), "Three", 5, 0, 0, 0);
  doc_.SetCurrentNode(third);
  doc_.SetCurrentNode(node1);
  responder_.ExpectDialog(301, [&](CDialog& dlg) {
    EXPECT_EQ(dlg.IsDlgButtonChecked(1265), 1u);
    EXPECT_EQ(dlg.IsDlgButtonChecked(1283), 1u);
    dlg.PressButton(IDCANCEL);
  });
  doc_.OnBooleanIntersection();
  EXPECT_EQ(Shapes().size(), 2u);
}

TEST_F(BooleanCommands, TheFaceSetManagerStartsWithTheRememberedOptions) {
  CGroup* group = AddGroup(Ground(), "Parts");
  // A hangs below Ground and not below Parts, so the current group holds no Shape.
  CShape* a = AddShape(Box(1), "A", 0, 0, 0, 0);
  (void)a;
  doc_.SetCurrentNode(group);
  responder_.ExpectDialog(307, [&](CDialog& dlg) {
    EXPECT_EQ(dlg.IsDlgButtonChecked(1297), 1u);  // merge
    EXPECT_EQ(dlg.IsDlgButtonChecked(1587), 0u);
    EXPECT_EQ(dlg.IsDlgButtonChecked(1588), 1u);
    EXPECT_EQ(dlg.IsDlgButtonChecked(1589), 0u);
    EXPECT_EQ(dlg.IsDlgButtonChecked(1094), 1u);
    dlg.PressButton(IDCANCEL);
  });
  // Counted after the scene is built, so that a step added by the cancelled command would show.
  const size_t steps = panels_.steps.size();
  doc_.OnMergeIntoFaceSet();
  EXPECT_EQ(responder_.Dialogs().size(), 1u);
  EXPECT_EQ(panels_.steps.size(), steps);
}

}  // namespace
