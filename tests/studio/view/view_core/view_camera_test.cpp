// The camera mapping, the fits and the navigation commands of the 3-D view,
// and the saved views in the document and its world file.
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "studio/document/view_data.h"
#include "view_fixture.h"

namespace {

// The matrix is stored column by column with three rows, so row r sits at elements r, r + 3 and r
// + 6; row 2 is elements 2, 5 and 8. The last three of the twelve elements are not compared.
void ExpectRowNear(const CVrmlView* view, int row, const double* expected, double tolerance) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(view->m_viewMatrix[k * 3 + row], expected[k], tolerance) << k;
}

}  // namespace

// Goes from pixel to world and back in both projections. The eye, scale and pivot are set away
// from simple values so that a term dropped from only one of the two mappings shows up as a
// shifted pixel.
TEST_F(ViewTest, ScreenToWorldAndBackIsWithinAPixel) {
  for (int ortho : {0, 1}) {
    CVrmlView* view = MakeView(200, 150);
    view->SetIsoView();
    view->m_bOrthographic = ortho;
    view->m_eye[0] = 3;
    view->m_eye[1] = 4;
    view->m_eye[2] = 25;
    view->m_dPixelsPerUnit = 37.5;
    view->m_pivot[0] = view->m_pivot[1] = view->m_pivot[2] = 0.5;
    view->AcquireDC();
    view->FitOrthoView(0, nullptr, nullptr);
    view->ReleaseGLDC();
    // The samples include the first and last column and row of the 200 x 150 window, where an
    // error in scale is largest.
    for (int x : {0, 17, 100, 163, 199})
      for (int y : {0, 40, 75, 149}) {
        double world[3];
        view->ScreenToWorld(x, y, world);
        CPoint back;
        view->WorldToScreen(&back, world);
        // Screen points are whole pixels, so rounding on the way back may cost one pixel; more
        // than that means the two mappings disagree.
        EXPECT_LE(std::labs(static_cast<long>(back.x - x)), 1) << ortho << " " << x << "," << y;
        EXPECT_LE(std::labs(static_cast<long>(back.y - y)), 1) << ortho << " " << x << "," << y;
      }
  }
}

// Pixel (100, 75) is half of 200 x 150, so its ray must have no sideways part in either
// projection. Row 2 of the view matrix points from the scene towards the viewer, hence the minus
// sign.
TEST_F(ViewTest, CentreRayRunsAlongMinusTheThirdRow) {
  for (int ortho : {0, 1}) {
    CVrmlView* view = MakeView(200, 150);
    view->SetIsoView();
    view->m_bOrthographic = ortho;
    view->AcquireDC();
    view->ReleaseGLDC();
    double origin[3], direction[3];
    view->PixelToRay(100, 75, origin, direction);
    EXPECT_NEAR(direction[0], -view->m_viewMatrix[2], 1e-9);
    EXPECT_NEAR(direction[1], -view->m_viewMatrix[5], 1e-9);
    EXPECT_NEAR(direction[2], -view->m_viewMatrix[8], 1e-9);
  }
}

// The commands double and halve the scale: 10 to 20, then back to 10 and on to 5. A wheel step
// multiplies by 0.9 or 1.1 instead, so a step forward and one back do not cancel: 5 becomes 4.5,
// then 4.95.
TEST_F(ViewTest, OrthographicZoomsAndTheWheel) {
  CVrmlView* view = MakeView(200, 150);
  view->m_bOrthographic = 1;
  view->m_dPixelsPerUnit = 10;
  view->OnZoomIn();
  EXPECT_DOUBLE_EQ(view->m_dPixelsPerUnit, 20);
  view->OnZoomOut();
  view->OnZoomOut();
  EXPECT_DOUBLE_EQ(view->m_dPixelsPerUnit, 5);
  view->OnMouseWheel(0, 120, CPoint());
  EXPECT_DOUBLE_EQ(view->m_dPixelsPerUnit, 4.5);
  view->OnMouseWheel(0, -120, CPoint());
  EXPECT_DOUBLE_EQ(view->m_dPixelsPerUnit, 4.5 * 1.1);
  // A wheel message without a turn must leave the scale alone rather than count as a step in
  // either direction.
  view->OnMouseWheel(0, 0, CPoint());
  EXPECT_DOUBLE_EQ(view->m_dPixelsPerUnit, 4.5 * 1.1);
}

TEST_F(ViewTest, PerspectiveWheelMovesTheEyeAlongTheViewAxis) {
  CVrmlView* view = MakeView(200, 150);
  view->m_eye[2] = 10;
  view->AcquireDC();
  view->ReleaseGLDC();
  view->OnMouseWheel(0, 120, CPoint());
  // A forward turn zooms out: the eye moves away from the scene.
  EXPECT_GT(view->m_eye[2], 10);
  // The eye started on the z axis, so a move purely along the view axis leaves x at zero.
  EXPECT_DOUBLE_EQ(view->m_eye[0], 0);
}

TEST_F(ViewTest, PanRightBringsTheQuarterPointToTheCentre) {
  CVrmlView* view = MakeView(200, 150);
  view->m_bOrthographic = 1;
  view->m_dPixelsPerUnit = 20;
  view->m_pivot[0] = view->m_pivot[1] = view->m_pivot[2] = 0;
  view->FitOrthoView(0, nullptr, nullptr);
  double target[3];
  // The world point under pixel 150, three quarters across the window, is taken before the pan.
  // Afterwards it must appear at pixel 100, so the pan covers a quarter of the width: 50 pixels,
  // or 2.5 units at 20 pixels per unit.
  view->ScreenToWorld(150, 75, target);
  view->OnPanRight();
  CPoint now;
  view->WorldToScreen(&now, target);
  EXPECT_NEAR(now.x, 100, 1);
  EXPECT_NEAR(now.y, 75, 1);
}

// Row 2 is the world direction towards the viewer, so it identifies each view: the iso view looks
// from the positive side of all three axes, the top view from +y and the left view from -x.
TEST_F(ViewTest, StandardViewsSetTheViewRotation) {
  CVrmlView* view = MakeView();
  view->SetIsoView();
  // These figures are rounded to four decimals, which is why this check has a wider tolerance than
  // the two exact directions below.
  const double iso[3] = {0.5529, 0.6352, 0.5393};
  ExpectRowNear(view, 2, iso, 1e-4);
  view->SetTopView();
  const double up[3] = {0, 1, 0};
  ExpectRowNear(view, 2, up, 1e-12);
  view->SetLeftView();
  const double minusX[3] = {-1, 0, 0};
  ExpectRowNear(view, 2, minusX, 1e-12);
}

TEST_F(ViewTest, NeverSavedSlotRecallsTheInitialCamera) {
  CVrmlView* view = MakeView();
  // Moves the camera off its initial state first, so that the recall has something to undo.
  view->m_eye[0] = 5;
  view->m_bOrthographic = 1;
  view->RecallViewSlot(3);
  EXPECT_DOUBLE_EQ(view->m_eye[0], 0);
  EXPECT_DOUBLE_EQ(view->m_eye[1], 0);
  EXPECT_DOUBLE_EQ(view->m_eye[2], 20);
  EXPECT_EQ(view->m_bOrthographic, 0);
  view->RecallViewSlot(7);  // out of range: nothing
  EXPECT_DOUBLE_EQ(view->m_eye[2], 20);
}

namespace {

// Gives every member the saved view copies a value unlike its default.
void Scramble(CVrmlView* v) {
  // At any one index the five matrices hold different values, for example 0.5, 1.5, 2.5, 3.5 and
  // 4.5 at index 0, so a copy taken from the wrong matrix is noticed.
  for (int i = 0; i < 12; ++i) {
    v->m_viewMatrix[i] = 0.5 + i;
    v->m_worldToWorkView[i] = 1.5 + i;
    v->m_cameraToWorld[i] = 2.5 + i;
    v->m_worldToCamera[i] = 3.5 + i;
    v->m_modelMatrix[i] = 4.5 + i;
  }
  // Of the pivot, the eye and the background colour only one element each is changed;
  // ExpectSameView looks at the same elements, so the two functions must be kept in step.
  v->m_pivot[0] = 1.25;
  v->m_eye[2] = -7.5;
  v->m_dPixelsPerUnit = 33;
  v->m_nViewKind = 3;
  v->m_bShowReferences = 0;
  v->m_bShowUtilityIcons = 1;
  v->m_bShowViewpointLightIcons = 0;
  v->m_bShowTextures = 0;
  v->m_bHeadlight = 0;
  v->m_dIconScale = 2.25;
  v->m_bAlwaysShowIcons = 1;
  v->m_nShowIfSelected = 0;
  v->m_bShowProtoInstances = 0;
  v->m_nProtoBodyMode = 2;
  v->m_bShowExternProtos = 1;
  v->m_bShowGroundAxis = 0;
  v->m_bWireframe = 1;
  v->m_bOwnBackground = 0;
  v->m_backgroundColour[1] = 0.75;
  v->m_grid.m_bShowGrid = 1;
  v->m_viewDepBackground.m_strFile = "back.png";
  v->m_bOrthographic = 1;
  v->m_dFieldOfView = 1.1;
  v->m_nFovMode = 2;
  v->m_bSimulationCamera = 1;
}

// Compares the members; the unstored ones only when asked.
void ExpectSameView(const CVrmlView* a, const CVrmlView* b, bool unstored) {
  // Compares bytes, which demands an exact copy with no tolerance for recomputed values.
  EXPECT_EQ(std::memcmp(a->m_viewMatrix, b->m_viewMatrix, sizeof a->m_viewMatrix), 0);
  EXPECT_DOUBLE_EQ(a->m_pivot[0], b->m_pivot[0]);
  EXPECT_DOUBLE_EQ(a->m_eye[2], b->m_eye[2]);
  EXPECT_DOUBLE_EQ(a->m_dPixelsPerUnit, b->m_dPixelsPerUnit);
  EXPECT_EQ(a->m_nViewKind, b->m_nViewKind);
  EXPECT_EQ(a->m_bShowReferences, b->m_bShowReferences);
  EXPECT_EQ(a->m_bShowUtilityIcons, b->m_bShowUtilityIcons);
  EXPECT_EQ(a->m_bShowViewpointLightIcons, b->m_bShowViewpointLightIcons);
  EXPECT_EQ(a->m_bShowTextures, b->m_bShowTextures);
  EXPECT_EQ(a->m_bHeadlight, b->m_bHeadlight);
  EXPECT_DOUBLE_EQ(a->m_dIconScale, b->m_dIconScale);
  EXPECT_EQ(a->m_bAlwaysShowIcons, b->m_bAlwaysShowIcons);
  EXPECT_EQ(a->m_nShowIfSelected, b->m_nShowIfSelected);
  EXPECT_EQ(a->m_bShowProtoInstances, b->m_bShowProtoInstances);
  EXPECT_EQ(a->m_nProtoBodyMode, b->m_nProtoBodyMode);
  EXPECT_EQ(a->m_bShowExternProtos, b->m_bShowExternProtos);
  EXPECT_EQ(a->m_bShowGroundAxis, b->m_bShowGroundAxis);
  EXPECT_EQ(a->m_bWireframe, b->m_bWireframe);
  EXPECT_EQ(a->m_bOwnBackground, b->m_bOwnBackground);
  EXPECT_DOUBLE_EQ(a->m_backgroundColour[1], b->m_backgroundColour[1]);
  EXPECT_EQ(a->m_grid.m_bShowGrid, b->m_grid.m_bShowGrid);
  EXPECT_EQ(CString(a->m_viewDepBackground.m_strFile), CString(b->m_viewDepBackground.m_strFile));
  EXPECT_EQ(a->m_bOrthographic, b->m_bOrthographic);
  EXPECT_DOUBLE_EQ(a->m_dFieldOfView, b->m_dFieldOfView);
  // What follows is checked only for a copy through a record in memory. A view read from a world
  // file is not held to these members.
  if (!unstored) return;
  EXPECT_EQ(a->m_nFovMode, b->m_nFovMode);
  EXPECT_EQ(a->m_bSimulationCamera, b->m_bSimulationCamera);
  EXPECT_EQ(std::memcmp(a->m_worldToWorkView, b->m_worldToWorkView, sizeof a->m_worldToWorkView), 0);
  EXPECT_EQ(std::memcmp(a->m_cameraToWorld, b->m_cameraToWorld, sizeof a->m_cameraToWorld), 0);
  EXPECT_EQ(std::memcmp(a->m_worldToCamera, b->m_worldToCamera, sizeof a->m_worldToCamera), 0);
  EXPECT_EQ(std::memcmp(a->m_modelMatrix, b->m_modelMatrix, sizeof a->m_modelMatrix), 0);
}

}  // namespace

// Copies through a CViewData record alone, with no file involved, so even the members a world file
// is not expected to keep must match.
TEST_F(ViewTest, EverySavedMemberSurvivesSaveAndLoad) {
  CVrmlView* a = MakeView();
  CVrmlView* b = MakeView();
  Scramble(a);
  CViewData record;
  a->SaveViewData(&record);
  b->LoadViewData(&record, true, false);
  ExpectSameView(a, b, true);
  // Keeping the background leaves it as it was.
  CVrmlView* c = MakeView();
  c->LoadViewData(&record, true, true);
  EXPECT_EQ(CString(c->m_viewDepBackground.m_strFile), CString(""));
}

// Takes the longer way: view to slot, document to file, file to a second document, slot to a new
// view.
TEST_F(ViewTest, StoredViewMembersSurviveAWorldFile) {
  CVrmlView* a = MakeView();
  Scramble(a);
  a->m_bSimulationCamera = 0;
  a->SaveViewSlot(2);
  // The process id in the name keeps test runs at the same time from overwriting each other's
  // file.
  std::string path = (std::filesystem::temp_directory_path() / ("zorv_view_slots_" + std::to_string(::getpid()) + ".zvw")).string();
  ASSERT_TRUE(doc_.OnSaveDocument(path.c_str()));
  CVrmlDoc again;
  again.OnNewDocument();
  ASSERT_TRUE(again.OnOpenDocument(path.c_str()));
  // The file can go before the recall, because the slots are already in the reopened document.
  std::filesystem::remove(path);
  CVrmlView* b = MakeView();
  b->AttachDocument(&again);
  b->RecallViewSlot(2);
  ExpectSameView(a, b, false);
  // The second document is local to this test and ends with it, so the view is handed back to the
  // fixture's document first.
  b->AttachDocument(&doc_);
}

TEST_F(ViewTest, ZoomAllWithoutALinkedNodeDoesNothing) {
  CVrmlView* view = MakeView();
  CNode__* linked = doc_.m_pRootGroup->m_pLinkedNode;
  doc_.m_pRootGroup->m_pLinkedNode = nullptr;
  // A value other than the initial 20, so that both a fit and a camera reset would be noticed.
  view->m_eye[2] = 12;
  view->OnZoomAll();
  EXPECT_DOUBLE_EQ(view->m_eye[2], 12);
  // The link is put back so that the fixture's document is whole again when it is torn down.
  doc_.m_pRootGroup->m_pLinkedNode = linked;
}

// The first pass has an empty document, the second a box without height. Both must give the box
// from -1 to 1 on each axis. The order matters, as the box stays in the shared document.
TEST_F(ViewTest, FlatSceneAndNewDocumentFitTheUnitBox) {
  for (bool flat : {false, true}) {
    CVrmlView* view = MakeView(200, 100);
    if (flat) AddBox(3, 0, 2);
    view->m_bOrthographic = 1;
    view->OnZoomAll();
    for (int i = 0; i < 3; ++i) {
      EXPECT_DOUBLE_EQ(view->m_extentMin[i], -1) << flat;
      EXPECT_DOUBLE_EQ(view->m_extentMax[i], 1) << flat;
    }
    // Two units must fit into the smaller side, 100 pixels, which gives 50 pixels per unit; the
    // factor 0.98 leaves a small margin, so the scale is 49.
    EXPECT_DOUBLE_EQ(view->m_dPixelsPerUnit, 0.98 * 50);
  }
}

TEST_F(ViewTest, OrthographicFitScalesToTheTighterSide) {
  AddBox(4, 2, 1);
  CVrmlView* view = MakeView(200, 150);
  view->m_bOrthographic = 1;
  view->OnZoomAll();
  // The width allows 200 / 4 = 50 pixels per unit and the height 150 / 2 = 75. The smaller one
  // wins, otherwise the box would be cut off at the sides; with the margin the scale is 49.
  EXPECT_NEAR(view->m_dPixelsPerUnit, 0.98 * std::fmin(200 / 4.0, 150 / 2.0), 1e-9);
  // The box centre lands in the window centre.
  CPoint centre = view->WorldToScreenPoint(0, 0, 0);
  EXPECT_NEAR(centre.x, 100, 1);
  EXPECT_NEAR(centre.y, 75, 1);
}

// The selected box has no height, so the fit falls back to the whole scene. The 4-unit cube gives
// limits of -2 and 2, whereas the flat box, or the unit box of an empty scene, would give -1 for
// the lower x.
TEST_F(ViewTest, ZoomOnSelectedFlatNodeFitsTheScene) {
  AddBox(4, 4, 4);
  CShape* flat = AddBox(2, 0, 2);
  doc_.m_pCurrentNode = flat;
  CVrmlView* view = MakeView(200, 200);
  view->m_bOrthographic = 1;
  view->OnZoomSelected();
  EXPECT_NEAR(view->m_extentMin[0], -2, 1e-9);
  EXPECT_NEAR(view->m_extentMax[1], 2, 1e-9);
  // Clears the selection so that the document does not keep pointing at the box after the test.
  doc_.m_pCurrentNode = nullptr;
}

TEST_F(ViewTest, PerspectiveFitPutsTheBoxInFrontOfTheEye) {
  AddBox(2, 2, 2);
  CVrmlView* view = MakeView(200, 200);
  view->OnZoomAll();
  EXPECT_NEAR(view->m_eye[0], 0, 1e-9);
  EXPECT_NEAR(view->m_eye[1], 0, 1e-9);
  // The cube's front face is at z = 1, so an eye beyond 2 is clearly outside the box and in front
  // of it.
  EXPECT_GT(view->m_eye[2], 2);
  // The box's corner projects inside the window.
  view->AcquireDC();
  view->ReleaseGLDC();
  // This corner lies on the face nearest the eye, where perspective spreads the box widest.
  CPoint corner = view->WorldToScreenPoint(1, 1, 1);
  EXPECT_GE(corner.x, 0);
  EXPECT_LE(corner.x, 200);
}
