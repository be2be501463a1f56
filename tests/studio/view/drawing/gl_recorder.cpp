/*
 * Replaces entries of the function table from DrawGL() with wrappers that note a call and then
 * forward it, so drawing still happens while a test inspects what was sent. The wrappers are plain
 * functions, so they reach the live recorder and the current attributes through file-level
 * variables. Construct the recorder before the drawing to be observed; its destructor puts the
 * table back.
 */
#include "gl_recorder.h"

namespace {

GLRecorder* g_recorder = nullptr;
ZorvDrawGL g_real;
std::array<double, 2> g_tex = {0, 0};
std::array<double, 3> g_colour = {1, 1, 1};
std::array<double, 3> g_normal = {0, 0, 1};
double g_scale = 1;

void Vertex(double x, double y, double z) {
  // Vertices sent before the first Begin are forwarded but not recorded. Pushing to all four lists
  // together keeps their indices matched.
  if (g_recorder && !g_recorder->primitives.empty()) {
    auto& p = g_recorder->primitives.back();
    p.vertices.push_back({x, y, z});
    p.texCoords.push_back(g_tex);
    p.colours.push_back(g_colour);
    p.normals.push_back(g_normal);
  }
}

void APIENTRY Begin(GLenum mode) {
  // The scale is copied here, so a later Scaled affects only primitives begun after it.
  if (g_recorder) g_recorder->primitives.push_back(RecordedPrimitive{mode, {}, {}, {}, {}, g_scale});
  g_real.Begin(mode);
}
void APIENTRY Vertex3d(GLdouble x, GLdouble y, GLdouble z) {
  Vertex(x, y, z);
  g_real.Vertex3d(x, y, z);
}
void APIENTRY Vertex3dv(const GLdouble* v) {
  Vertex(v[0], v[1], v[2]);
  g_real.Vertex3dv(v);
}
void APIENTRY Vertex3f(GLfloat x, GLfloat y, GLfloat z) {
  Vertex(x, y, z);
  g_real.Vertex3f(x, y, z);
}
void APIENTRY Vertex3fv(const GLfloat* v) {
  Vertex(v[0], v[1], v[2]);
  g_real.Vertex3fv(v);
}
void APIENTRY TexCoord2d(GLdouble s, GLdouble t) {
  g_tex = {s, t};
  g_real.TexCoord2d(s, t);
}
void APIENTRY Normal3d(GLdouble x, GLdouble y, GLdouble z) {
  g_normal = {x, y, z};
  g_real.Normal3d(x, y, z);
}
void APIENTRY Normal3fv(const GLfloat* n) {
  g_normal = {n[0], n[1], n[2]};
  g_real.Normal3fv(n);
}
void APIENTRY Color3d(GLdouble r, GLdouble g, GLdouble b) {
  g_colour = {r, g, b};
  g_real.Color3d(r, g, b);
}
void APIENTRY Color3dv(const GLdouble* c) {
  g_colour = {c[0], c[1], c[2]};
  g_real.Color3dv(c);
}
void APIENTRY Scaled(GLdouble x, GLdouble y, GLdouble z) {
  // Replaces rather than multiplies: factors 2 then 3 record 3, not 6.
  g_scale = x;
  g_real.Scaled(x, y, z);
}
void APIENTRY CallList(GLuint list) {
  if (g_recorder) ++g_recorder->CallLists;
  g_real.CallList(list);
}
void APIENTRY NewList(GLuint list, GLenum mode) {
  if (g_recorder) ++g_recorder->NewLists;
  g_real.NewList(list, mode);
}

}  // namespace

GLRecorder::GLRecorder() {
  ZorvDrawGL& gl = DrawGL();
  saved_ = gl;
  // Must be copied before the entries below change, or the wrappers would forward to themselves
  // endlessly.
  g_real = gl;
  g_recorder = this;
  gl.Begin = &::Begin;
  gl.Vertex3d = &::Vertex3d;
  gl.Vertex3dv = &::Vertex3dv;
  gl.Vertex3f = &::Vertex3f;
  gl.Vertex3fv = &::Vertex3fv;
  gl.TexCoord2d = &::TexCoord2d;
  gl.Color3d = &::Color3d;
  gl.Normal3d = &::Normal3d;
  gl.Normal3fv = &::Normal3fv;
  gl.Color3dv = &::Color3dv;
  gl.CallList = &::CallList;
  gl.Scaled = &::Scaled;
  g_scale = 1;
  gl.NewList = &::NewList;
}

GLRecorder::~GLRecorder() {
  DrawGL() = saved_;
  g_recorder = nullptr;
}

// The pointers refer into primitives, so a later Begin that grows the vector can invalidate them.
std::vector<const RecordedPrimitive*> GLRecorder::Of(GLenum mode) const {
  std::vector<const RecordedPrimitive*> out;
  for (const auto& p : primitives)
    if (p.mode == mode) out.push_back(&p);
  return out;
}
