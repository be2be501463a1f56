// The OpenGL entry points that our drawing code calls, held in a table that
// is filled through the context's own lookup (OSMesa or GLX). Calling through
// the table keeps every call bound to the library that made the context,
// whatever other GL libraries the process has loaded.
#pragma once

#include <GL/gl.h>

// Entry points of OpenGL 1.1 that every context must offer: (member, symbol).
#define ZORV_GL_CORE_FUNCTIONS(X)                                                                              \
    X(AlphaFunc, glAlphaFunc) X(Begin, glBegin) X(BindTexture, glBindTexture)                \
    X(BlendFunc, glBlendFunc) X(Clear, glClear) X(ClearColor, glClearColor) X(ClearDepth, glClearDepth)       \
    X(Color4f, glColor4f) X(Color4ub, glColor4ub) X(ColorMaterial, glColorMaterial)                            \
    X(ColorPointer, glColorPointer) X(CullFace, glCullFace) X(DeleteTextures, glDeleteTextures)               \
    X(DepthFunc, glDepthFunc) X(DepthMask, glDepthMask) X(DepthRange, glDepthRange) X(Disable, glDisable)     \
    X(DisableClientState, glDisableClientState) X(DrawArrays, glDrawArrays) X(DrawElements, glDrawElements)   \
    X(Enable, glEnable) X(EnableClientState, glEnableClientState) X(End, glEnd) X(Finish, glFinish)           \
    X(Flush, glFlush) X(Fogf, glFogf) X(Fogfv, glFogfv) X(Fogi, glFogi) X(FrontFace, glFrontFace)             \
    X(GenTextures, glGenTextures) X(GetError, glGetError) X(GetFloatv, glGetFloatv)                          \
    X(GetIntegerv, glGetIntegerv) X(GetString, glGetString) X(Hint, glHint) X(LightModelfv, glLightModelfv)  \
    X(LightModeli, glLightModeli) X(Lightf, glLightf) X(Lightfv, glLightfv) X(LoadIdentity, glLoadIdentity)  \
    X(LoadMatrixf, glLoadMatrixf) X(Materialf, glMaterialf) X(Materialfv, glMaterialfv)                      \
    X(MatrixMode, glMatrixMode) X(MultMatrixf, glMultMatrixf) X(Normal3f, glNormal3f)                        \
    X(NormalPointer, glNormalPointer) X(Ortho, glOrtho) X(PixelStorei, glPixelStorei)                        \
    X(PolygonMode, glPolygonMode) X(PopMatrix, glPopMatrix) X(PushMatrix, glPushMatrix)                      \
    X(ReadBuffer, glReadBuffer) X(ReadPixels, glReadPixels) X(Scissor, glScissor) X(ShadeModel, glShadeModel)                       \
    X(TexCoord2f, glTexCoord2f) X(TexCoordPointer, glTexCoordPointer) X(TexEnvi, glTexEnvi)                   \
    X(TexImage2D, glTexImage2D) X(TexParameteri, glTexParameteri) X(Vertex2f, glVertex2f)                    \
    X(Vertex3f, glVertex3f) X(VertexPointer, glVertexPointer) X(Viewport, glViewport)                        \
    X(CallList, glCallList) X(DeleteLists, glDeleteLists) X(GenLists, glGenLists) X(NewList, glNewList)       \
    X(EndList, glEndList) X(IsList, glIsList) X(LightModelf, glLightModelf) X(PolygonOffset, glPolygonOffset) \
    X(DrawBuffer, glDrawBuffer) X(LogicOp, glLogicOp) X(LineStipple, glLineStipple) X(LineWidth, glLineWidth) \
    X(GetBooleanv, glGetBooleanv) X(IsEnabled, glIsEnabled) X(IsTexture, glIsTexture) X(Lighti, glLighti)    \
    X(TexEnvfv, glTexEnvfv) X(TexGeni, glTexGeni) X(TexSubImage2D, glTexSubImage2D)                          \
    X(DrawPixels, glDrawPixels) X(RasterPos2i, glRasterPos2i) X(ColorMask, glColorMask)

// Later entry points that the drawing code uses when the context has them:
// (member, symbol, name of the ARB extension form or nullptr).
#define ZORV_GL_OPTIONAL_FUNCTIONS(X)                                                                          \
    X(GenBuffers, PFNGLGENBUFFERSPROC, "glGenBuffers", "glGenBuffersARB")                                      \
    X(DeleteBuffers, PFNGLDELETEBUFFERSPROC, "glDeleteBuffers", "glDeleteBuffersARB")                          \
    X(BindBuffer, PFNGLBINDBUFFERPROC, "glBindBuffer", "glBindBufferARB")                                      \
    X(BufferData, PFNGLBUFFERDATAPROC, "glBufferData", "glBufferDataARB")                                      \
    X(ActiveTexture, PFNGLACTIVETEXTUREARBPROC, "glActiveTexture", "glActiveTextureARB")                          \
    X(ClientActiveTexture, PFNGLCLIENTACTIVETEXTUREARBPROC, "glClientActiveTexture", "glClientActiveTextureARB")

#include <GL/glext.h>

// Looks up one entry point by name in the library that owns the context.
using ZorvGLProcLookup = void* (*)(const char* name, void* user);

struct ZorvGLApi {
#define ZORV_GL_CORE_MEMBER(member, symbol) decltype(&::symbol) member = nullptr;
    ZORV_GL_CORE_FUNCTIONS(ZORV_GL_CORE_MEMBER)
#undef ZORV_GL_CORE_MEMBER
#define ZORV_GL_OPTIONAL_MEMBER(member, type, name, arbName) type member = nullptr;
    ZORV_GL_OPTIONAL_FUNCTIONS(ZORV_GL_OPTIONAL_MEMBER)
#undef ZORV_GL_OPTIONAL_MEMBER

    // Vertex buffer objects (OpenGL 1.5 or ARB_vertex_buffer_object).
    bool HasBufferObjects() const { return GenBuffers && DeleteBuffers && BindBuffer && BufferData; }
};

// Fills the table through the lookup. Answers false, with the table cleared,
// when an entry point of OpenGL 1.1 is missing; the optional ones may stay
// null (the core name is tried first, then the ARB name).
bool ZorvLoadGLApi(ZorvGLApi* api, ZorvGLProcLookup lookup, void* user);

// The table of the context that is current on the calling thread, as the code
// that made it current recorded it; null when no context is current. Drawing
// code that is handed no table calls through this one.
const ZorvGLApi* ZorvGLCurrent();
// Records the table of the context just made current on the calling thread
// (null after releasing it).
void ZorvGLSetCurrent(const ZorvGLApi* api);
