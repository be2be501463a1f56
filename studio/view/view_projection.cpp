// The view's projection and derived camera frames, its lights and fog, the
// lighting state and the restore of saved view states.
#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "studio/animation/scene_simulator.h"
#include "studio/document/node_matrices.h"
#include "studio/document/scene_walker.h"
#include "studio/document/view_data.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/view/view_gl_context.h"
#include "studio/view/scene_capture.h"
#include "studio/view/node_drawing.h"
#include "studio/view/vrml_view.h"

namespace {

// Builds the OpenGL projection of a view frame and multiplies the world-to-camera transform onto
// it, so the model-view matrix starts out as identity. SetupProjection first records the viewport
// and field of view, then calls UpdateCameraFrames, which derives the camera frames and the pixel
// scale from them. SetupSceneLights puts the headlight on GL_LIGHT7 and walks the scene for the
// seven slots below it. Matrices of 12 doubles hold three rotation columns followed by the
// translation.
constexpr double kPi = 3.14159265358979323846;

// The matrix gluPerspective multiplies on (column-major).
void PerspectiveMatrix(double fovyDegrees, double aspect, double zNear, double zFar, float* m) {
  double f = 1.0 / std::tan(fovyDegrees * kPi / 360.0);
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = static_cast<float>(f / aspect);
  m[5] = static_cast<float>(f);
  m[10] = static_cast<float>((zFar + zNear) / (zNear - zFar));
  m[11] = -1.0f;
  m[14] = static_cast<float>(2.0 * zFar * zNear / (zNear - zFar));
}

// The matrix gluPickMatrix multiplies on: the pick region fills the view.
void PickMatrix(double x, double y, double width, double height, const GLint* viewport, float* m) {
  std::memset(m, 0, 16 * sizeof(float));
  // An empty pick region would divide by zero below, so it yields the identity and leaves the
  // projection unrestricted.
  if (width <= 0 || height <= 0) {
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    return;
  }
  m[0] = static_cast<float>(viewport[2] / width);
  m[5] = static_cast<float>(viewport[3] / height);
  m[10] = 1.0f;
  // Moves the region's centre to the middle of the view: x = 400 in an 800 pixel viewport starting
  // at 0 gives (800 - 800) / width = 0.
  m[12] = static_cast<float>((viewport[2] - 2.0 * (x - viewport[0])) / width);
  m[13] = static_cast<float>((viewport[3] - 2.0 * (y - viewport[1])) / height);
  m[15] = 1.0f;
}

void SetLight4(GLenum light, GLenum name, double a, double b, double c, double d) {
  GLfloat v[4] = {static_cast<GLfloat>(a), static_cast<GLfloat>(b), static_cast<GLfloat>(c), static_cast<GLfloat>(d)};
  ViewGL().Lightfv(light, name, v);
}

}  // namespace

// Turns a view rotation into a view-to-world frame placed at translation. The view's own elements
// 9 to 11 are ignored, and a null translation puts the frame at the world origin.
void InverseViewRotation(const double* view, const double* translation, double* out) {
  // The rotation is orthonormal: its inverse is its transpose.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) out[c * 3 + r] = view[r * 3 + c];
  out[9] = translation ? translation[0] : 0;
  out[10] = translation ? translation[1] : 0;
  out[11] = translation ? translation[2] : 0;
}

// Needs a current context and otherwise leaves all camera fields as they were. With noViewport the
// GL viewport stays untouched, but m_viewport is still updated.
void CVrmlView::SetupProjection(bool noViewport) {
  if (!m_hRC || !m_hRC->IsCurrent()) return;
  const ZorvGLApi& gl = ViewGL();
  CVrmlDoc* doc = GetDocument();
  const bool picking = m_nPickMode != 0;
  if (!picking && !noViewport && doc && doc->m_bBoundsDirty) doc->UpdateSceneBounds(0, 0);
  GetViewClientRect(&m_rcClient);
  int width = m_rcClient.right - m_rcClient.left;
  int height = m_rcClient.bottom - m_rcClient.top;
  // A capture draws into a viewport of its image's size with its own camera.
  CCaptureTarget* capture = picking ? nullptr : GetActiveCapture(doc);
  if (capture) {
    width = capture->m_nViewportWidth;
    height = capture->m_nViewportHeight;
  }
  if (!noViewport) gl.Viewport(0, 0, width, height);
  m_viewport[0] = m_viewport[1] = 0;
  m_viewport[2] = width;
  m_viewport[3] = height;
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  // OpenGL applies the last multiplied matrix first, so the pick matrix has to go on before the
  // projection to act on its result.
  if (picking) {
    GLint viewport[4];
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    float pick[16];
    // Mode 2 picks over the whole client area. Other modes take 5 by 5 pixels around the mouse
    // point, with y flipped because OpenGL counts rows from the bottom.
    if (m_nPickMode == 2)
      PickMatrix(width / 2.0, height / 2.0, width, height, viewport, pick);
    else
      PickMatrix(m_ptPick.x, height - m_ptPick.y, 5.0, 5.0, viewport, pick);
    gl.MultMatrixf(pick);
  } else if (!m_bSimulationCamera && m_pBoundViewpoint && !capture) {
    ApplyViewpointCamera(m_pBoundViewpoint);
  }
  if (m_bOrthographic && !m_bSimulationCamera && !capture) {
    double s = m_dPixelsPerUnit;
    // The window's top left corner is the view's origin: 800 pixels at 40 pixels per unit show x
    // from 0 to 20.
    gl.Ortho(0, width / s, -(height / s), 0, -100000 / s, 100000 / s);
    MultGLMatrix(m_viewMatrix, false);
  } else if (capture && capture->m_bBake) {
    // Baking: the baked triangle's frame is the projection itself, so only
    // what lies within one unit of the triangle's plane survives clipping.
    MultGLMatrix(capture->m_bakeView, false);
  } else {
    double aspect = static_cast<double>(m_viewport[2]) / (m_viewport[3] == 0 ? 1 : m_viewport[3]);
    double vertical = 90.0 * kPi / 180.0;
    double camera[12];
    InverseViewRotation(m_viewMatrix, m_eye, camera);
    if (capture) {
      aspect = capture->m_dAspect;
      vertical = capture->m_dFieldOfView;
      if (capture->m_bCameraOverride) std::memcpy(camera, capture->m_camera, sizeof camera);
    } else if (!m_bSimulationCamera) {
      FieldOfViewAngles(aspect, m_dFieldOfView, m_nFovMode, &m_dHFov, &m_dVFov);
      vertical = m_dVFov;
    }
    double r = 2000, d = 10;
    CGroup* root = doc ? doc->m_pRootGroup : nullptr;
    if (root && root->m_nNodeKind == kNodeGroup) {
      d = VectorDistance(3, camera + 9, root->m_BBoxCenter);
      r = VectorLength(3, root->m_BBoxSize);
      // These floors keep zNear above zero, which the perspective matrix needs, even with the eye
      // at the centre of an empty box.
      if (d < 0.01) d = 0.01;
      if (r < 0.01) r = 0.01;
    }
    // Half the box diagonal plus the distance to its centre reaches the farthest corner, and
    // doubling adds room. A diagonal of 10 seen from 20 away gives zFar 50 and zNear 0.05.
    double zFar = 2 * (r / 2 + d);
    double zNear = zFar * 0.001;
    float persp[16];
    PerspectiveMatrix(vertical * 180.0 / kPi, aspect, zNear, zFar, persp);
    gl.MultMatrixf(persp);
    m_dFar = zFar;
    m_dNear = zNear;
    std::memcpy(m_perspCamera, camera, sizeof camera);
    double inverse[12];
    InvertMatrix(camera, inverse);
    MultGLMatrix(inverse, false);
  }
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  // Has to follow the steps above, since it reads m_viewport, m_dHFov and m_dVFov.
  UpdateCameraFrames(false, nullptr);

  // Fog: only the running simulation binds one; the view's own frames have
  // none. A bound fog whose values changed is applied again.
  CFog* fog = nullptr;
  if (g_nSimulationState == 2 && g_pSceneSimulator && m_bSimulationCamera)
    if (CNode__* bound = g_pSceneSimulator->GetBoundFog(); bound && bound->m_nNodeKind == kNodeFog)
      fog = static_cast<CFog*>(bound);
  double values[5] = {0, 0, 0, 0, 0};
  if (fog) {
    values[0] = fog->m_dVisibilityRange;
    values[1] = fog->m_nFogType;
    CopyVector(3, fog->m_Color, values + 2);
  }
  // Comparing the pointer as well as the values lets a change from a fog to none reach the
  // disable, while an unchanged fog costs no GL calls.
  if (fog != m_pAppliedFog || (fog && VectorL1Distance(5, values, m_appliedFogValues) > 0)) {
    m_pAppliedFog = fog;
    std::memcpy(m_appliedFogValues, values, sizeof values);
    if (fog && fog->m_dVisibilityRange >= 1e-7) {
      gl.Enable(GL_FOG);
      gl.Fogf(GL_FOG_END, static_cast<GLfloat>(fog->m_dVisibilityRange));
      // With GL_EXP a point keeps exp(-density * distance) of its colour, so 3 / range leaves
      // about 5 percent at the visibility range.
      gl.Fogf(GL_FOG_DENSITY, static_cast<GLfloat>(3.0 / fog->m_dVisibilityRange));
      gl.Fogi(GL_FOG_MODE, fog->m_nFogType != 0 ? GL_EXP : GL_LINEAR);
      GLfloat colour[4] = {static_cast<GLfloat>(fog->m_Color[0]), static_cast<GLfloat>(fog->m_Color[1]),
                           static_cast<GLfloat>(fog->m_Color[2]), 1.0f};
      gl.Fogfv(GL_FOG_COLOR, colour);
    } else {
      gl.Disable(GL_FOG);
    }
  }
  m_bFogOn = (m_pAppliedFog && m_appliedFogValues[0] >= 1e-7) ? 1 : 0;
}

// Recomputes what depends on the camera and the working node, which is workingNode or else the
// document's current node. With pivotToWork the pivot moves to the working origin.
void CVrmlView::UpdateCameraFrames(bool pivotToWork, CNode__* workingNode) {
  CVrmlDoc* doc = GetDocument();
  CNode__* work = workingNode ? workingNode : (doc ? doc->m_pCurrentNode : nullptr);
  double world[12];
  if (work)
    GetNodeWorldMatrix(work, world, true, nullptr);
  else
    SetIdentityMatrix(world);
  CopyVector(3, world + 9, m_workOrigin);
  InverseViewRotation(m_viewMatrix, m_eye, m_cameraToWorld);
  InvertMatrix(m_cameraToWorld, m_worldToCamera);
  // Has the camera's orientation but its origin at the working origin, so the z of m_eyeInView is
  // the eye's distance from there along the viewing axis.
  InverseViewRotation(m_viewMatrix, m_workOrigin, m_workViewToWorld);
  InvertMatrix(m_workViewToWorld, m_worldToWorkView);
  TransformPoint(m_worldToWorkView, m_eye, m_eyeInView);
  m_dTanHalfHFov = std::tan(m_dHFov / 2);
  m_dTanHalfVFov = std::tan(m_dVFov / 2);
  if (!m_bOrthographic) {
    // Width of the visible area at the working depth: 10 units away with a 90 degree angle it is
    // 20 units, so 800 pixels give 40 pixels per unit. A width near zero keeps the previous scale.
    double w = 2 * std::fabs(m_eyeInView[2]) * m_dTanHalfHFov;
    if (w > 1e-7) m_dPixelsPerUnit = m_viewport[2] / w;
  }
  if (pivotToWork) {
    CopyVector(3, m_workOrigin, m_pivot);
    return;
  }
  if (m_pivot[0] < -10000) return;
  // The pivot keeps its place on the screen and takes the working origin's
  // depth.
  double pivotView[3], workView[3], back[3];
  TransformPoint(m_viewMatrix, m_pivot, pivotView);
  TransformPoint(m_viewMatrix, m_workOrigin, workView);
  pivotView[2] = workView[2];
  double inverse[12];
  // InverseViewRotation would drop the translation held in m_viewMatrix, so the general inverse is
  // used here.
  InvertMatrix(m_viewMatrix, inverse);
  TransformPoint(inverse, pivotView, back);
  CopyVector(3, back, m_pivot);
}

void CVrmlView::SetupSceneLights() {
  if (m_nViewKind != kViewKind3D || m_nPickMode) return;
  const ZorvGLApi& gl = ViewGL();
  // Switches off the slots of the previous setup, as this one may fill fewer. GL_LIGHT7 is left to
  // UpdateHeadlight.
  for (int i = 0; i < 7; ++i) gl.Disable(GL_LIGHT0 + i);
  UpdateHeadlight();
  int counter = 0;
  if (CVrmlDoc* doc = GetDocument()) {
    CSceneWalker walker(doc, SceneWalkOp::SetUpLights, 0);
    walker.m_view = this;
    walker.m_index = 0;
    walker.Walk(nullptr);
    counter = walker.m_index;
  }
  m_nSceneLights = counter;
}

void CVrmlView::UpdateHeadlight() {
  // Elements 2, 5 and 8 form the third row of the rotation, which is the view's z axis in world
  // coordinates, pointing towards the viewer.
  m_lastViewAxis[0] = m_viewMatrix[2];
  m_lastViewAxis[1] = m_viewMatrix[5];
  m_lastViewAxis[2] = m_viewMatrix[8];
  m_bHeadlightDirty = 0;
  if (m_nViewKind != kViewKind3D) return;
  const ZorvGLApi& gl = ViewGL();
  double axis[3] = {m_lastViewAxis[0], m_lastViewAxis[1], m_lastViewAxis[2]};
  NormalizeVector(3, axis);
  // The headlight shines along the viewing axis: its direction is given in
  // world coordinates under the view's model-view (identity at frame start).
  gl.MatrixMode(GL_MODELVIEW);
  gl.PushMatrix();
  gl.LoadIdentity();
  GLenum light = GL_LIGHT7;
  double i = m_dHeadlightIntensity;
  // A w of 0 makes the light directional, and the vector points towards the light, not along its
  // rays.
  SetLight4(light, GL_POSITION, axis[0], axis[1], axis[2], 0);
  SetLight4(light, GL_DIFFUSE, i, i, i, 1);
  SetLight4(light, GL_SPECULAR, i, i, i, 1);
  SetLight4(light, GL_AMBIENT, 0, 0, 0, 1);
  gl.Lightf(light, GL_SPOT_EXPONENT, 0);
  gl.Lightf(light, GL_SPOT_CUTOFF, 180);
  gl.Lightf(light, GL_CONSTANT_ATTENUATION, 1);
  gl.Lightf(light, GL_LINEAR_ATTENUATION, 0);
  gl.Lightf(light, GL_QUADRATIC_ATTENUATION, 0);
  gl.PopMatrix();
  // While a simulation draws, the bound navigation info's headlight state
  // decides.
  bool headlight = m_bHeadlight != 0;
  if (g_nSimulationState == 2 && g_pSceneSimulator && m_bSimulationCamera)
    if (CNode__* info = g_pSceneSimulator->GetBoundNavigationInfo())
      headlight = g_pSceneSimulator->GetHeadlightState(info) != 0;
  if (headlight)
    gl.Enable(light);
  else
    gl.Disable(light);
}

// Loads a switched-on light into the slot given by counter and advances the counter. Lights that
// are off take no slot, and from 7 on further lights are ignored, which keeps GL_LIGHT7 for the
// headlight. Positions go through the current model-view matrix, so that must be set before the
// call.
void CVrmlView::SetupLight(CNode__* node, int* counter, const double* direction) {
  if (!node || node->m_nNodeKind != kNodeLight || !counter) return;
  auto* light = static_cast<CLight*>(node);
  if (*counter < 0 || *counter > 6 || !light->m_bOn) return;
  const ZorvGLApi& gl = ViewGL();
  GLenum id = GL_LIGHT0 + *counter;
  ++*counter;
  const double* c = light->m_Color;
  double a = light->m_dAmbientIntensity, k = light->m_dIntensity;
  SetLight4(id, GL_AMBIENT, a * c[0], a * c[1], a * c[2], 1);
  SetLight4(id, GL_DIFFUSE, k * c[0], k * c[1], k * c[2], 1);
  SetLight4(id, GL_SPECULAR, k * c[0], k * c[1], k * c[2], 1);
  const double* att = light->m_Attenuation;
  switch (light->m_nLightType) {
    case kLightDirectional: {
      const double* from = direction ? direction : light->m_Direction;
      double dir[3] = {0, 0, 1};
      if (from) {
        CopyVector(3, from, dir);
        NormalizeVector(3, dir);
      }
      SetLight4(id, GL_POSITION, dir[0], dir[1], dir[2], 0);
      gl.Lightf(id, GL_SPOT_EXPONENT, 0);
      gl.Lightf(id, GL_SPOT_CUTOFF, 180);
      gl.Lightf(id, GL_CONSTANT_ATTENUATION, 1);
      gl.Lightf(id, GL_LINEAR_ATTENUATION, 0);
      gl.Lightf(id, GL_QUADRATIC_ATTENUATION, 0);
      break;
    }
    case kLightSpot: {
      // The spot sits at the local origin and shines down the negative z axis; the model-view
      // matrix places and aims it.
      SetLight4(id, GL_POSITION, 0, 0, 0, 1);
      GLfloat spot[3] = {0, 0, -1};
      gl.Lightfv(id, GL_SPOT_DIRECTION, spot);
      double beam = light->m_dBeamWidth, cut = light->m_dCutOffAngle;
      double exponent = 0;
      // A beam narrower than the cut-off fades towards the edge: cut 0.5 and beam 0.25 give q =
      // 0.5 and an exponent of 12.5. A beam of 0 would give 50 and is held to 30. Other cones keep
      // exponent 0 and are evenly lit.
      if (beam < cut && cut < kPi / 2 && cut > 1e-7) {
        double q = (cut - beam) / cut;
        exponent = q * q * 50;
        if (exponent > 30) exponent = 30;
      }
      gl.Lightf(id, GL_SPOT_EXPONENT, static_cast<GLfloat>(exponent));
      gl.Lightf(id, GL_SPOT_CUTOFF, static_cast<GLfloat>(cut * 180 / kPi));
      gl.Lightf(id, GL_CONSTANT_ATTENUATION, static_cast<GLfloat>(att[0]));
      gl.Lightf(id, GL_LINEAR_ATTENUATION, static_cast<GLfloat>(att[1]));
      gl.Lightf(id, GL_QUADRATIC_ATTENUATION, static_cast<GLfloat>(att[2]));
      break;
    }
    default:
      SetLight4(id, GL_POSITION, 0, 0, 0, 1);
      gl.Lightf(id, GL_SPOT_EXPONENT, 0);
      gl.Lightf(id, GL_SPOT_CUTOFF, 180);
      gl.Lightf(id, GL_CONSTANT_ATTENUATION, static_cast<GLfloat>(att[0]));
      gl.Lightf(id, GL_LINEAR_ATTENUATION, static_cast<GLfloat>(att[1]));
      gl.Lightf(id, GL_QUADRATIC_ATTENUATION, static_cast<GLfloat>(att[2]));
      break;
  }
  gl.Enable(id);
}

void CVrmlView::SetLightingState() {
  // Lines of a wireframe view or of a group drawn as wireframe are unlit.
  if (m_bWireframe || m_bUnlit)
    ViewGL().Disable(GL_LIGHTING);
  else
    ViewGL().Enable(GL_LIGHTING);
}

void CVrmlView::ResetDrawColor() {
  SetMaterialColor(1, 1, 1);
  ViewGL().Color4f(1, 1, 1, 1);
  m_pCurrentMaterial = nullptr;
  SetLightingState();
}

// Takes ownership of data, so the caller must not use it afterwards; null is accepted.
void CVrmlView::RestoreAndDeleteViewData(CViewData* data) {
  if (!data) return;
  LoadViewData(data, true, false);
  delete data;
}

// Touches no OpenGL state, so it needs no current context. UpdateHeadlight clears the headlight
// flag again.
void CVrmlView::InvalidateLights() {
  m_bLightsDirty = 1;
  m_bHeadlightDirty = 1;
}
