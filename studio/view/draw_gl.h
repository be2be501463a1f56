// The OpenGL entry points of the node drawing, in one process-wide table
// looked up through the view contexts' own library (every view context is
// an off-screen Mesa context, whose entry points are the same for all of
// them). Tests may replace entries to record the calls a drawing makes.
#pragma once

#include <GL/gl.h>

#define ZORV_DRAW_GL_FUNCTIONS(X)                                                                             \
  X(Begin, glBegin) X(End, glEnd) X(Vertex3d, glVertex3d) X(Vertex3dv, glVertex3dv) X(Vertex3f, glVertex3f)   \
  X(Vertex3fv, glVertex3fv) X(Normal3d, glNormal3d) X(Normal3f, glNormal3f) X(Normal3fv, glNormal3fv)         \
  X(TexCoord2d, glTexCoord2d) X(TexCoord2f, glTexCoord2f) X(TexCoord2fv, glTexCoord2fv) X(Color3d, glColor3d) \
  X(Color3dv, glColor3dv) X(Color3fv, glColor3fv) X(Color4f, glColor4f) X(Enable, glEnable)                   \
  X(Disable, glDisable) X(IsEnabled, glIsEnabled) X(PushMatrix, glPushMatrix) X(PopMatrix, glPopMatrix)       \
  X(Translated, glTranslated) X(Translatef, glTranslatef) X(Scaled, glScaled) X(Rotated, glRotated)           \
  X(MultMatrixf, glMultMatrixf) X(LoadMatrixf, glLoadMatrixf) X(LoadIdentity, glLoadIdentity)                 \
  X(MatrixMode, glMatrixMode) X(GetFloatv, glGetFloatv) X(GetIntegerv, glGetIntegerv)                         \
  X(GetBooleanv, glGetBooleanv) X(Materialfv, glMaterialfv) X(Materialf, glMaterialf)                         \
  X(ColorMaterial, glColorMaterial) X(LightModeli, glLightModeli) X(FrontFace, glFrontFace)                   \
  X(TexGeni, glTexGeni) X(TexGendv, glTexGendv) X(TexParameteri, glTexParameteri) X(TexImage2D, glTexImage2D) \
  X(BindTexture, glBindTexture) X(GenTextures, glGenTextures) X(IsTexture, glIsTexture)                       \
  X(DeleteTextures, glDeleteTextures) X(NewList, glNewList) X(EndList, glEndList) X(CallList, glCallList)     \
  X(DeleteLists, glDeleteLists) X(IsList, glIsList) X(EnableClientState, glEnableClientState)                 \
  X(DisableClientState, glDisableClientState) X(VertexPointer, glVertexPointer)                               \
  X(NormalPointer, glNormalPointer) X(TexCoordPointer, glTexCoordPointer) X(ColorPointer, glColorPointer)     \
  X(DrawElements, glDrawElements) X(ArrayElement, glArrayElement) X(LineWidth, glLineWidth)                   \
  X(DepthMask, glDepthMask) X(LogicOp, glLogicOp) X(PushName, glPushName) X(PopName, glPopName)               \
  X(InitNames, glInitNames) X(SelectBuffer, glSelectBuffer) X(RenderMode, glRenderMode)                      \
  X(Viewport, glViewport) X(Ortho, glOrtho) X(PolygonMode, glPolygonMode)

struct ZorvDrawGL {
#define ZORV_DRAW_GL_MEMBER(member, symbol) decltype(&::symbol) member = nullptr;
  ZORV_DRAW_GL_FUNCTIONS(ZORV_DRAW_GL_MEMBER)
#undef ZORV_DRAW_GL_MEMBER
  bool loaded = false;
};

// The table, filled on first use (a context must have been made).
ZorvDrawGL& DrawGL();
