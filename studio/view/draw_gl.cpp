/*
 * Fills one static table of OpenGL entry points on the first call and hands out that same table
 * afterwards.
 */
#include "studio/view/draw_gl.h"

#include "platform/gl/offscreen_context.h"

ZorvDrawGL& DrawGL() {
  static ZorvDrawGL table;
  if (!table.loaded) {
#define ZORV_DRAW_GL_LOAD(member, symbol) \
  table.member = reinterpret_cast<decltype(&::symbol)>(CGLOffscreenContext::Lookup(#symbol, nullptr));
    ZORV_DRAW_GL_FUNCTIONS(ZORV_DRAW_GL_LOAD)
#undef ZORV_DRAW_GL_LOAD
    table.loaded = true;
  }
  return table;
}
