// The view's rendering context over the off-screen context of platform/gl.
#include "studio/view/view_gl_context.h"

#include <type_traits>

namespace {
// A function of the signature that does nothing and answers zero.
template <typename F>
struct NoopOf;
template <typename R, typename... A>
struct NoopOf<R (*)(A...)> {
  static R Call(A...) {
    if constexpr (!std::is_void_v<R>) return R();
  }
};

ZorvGLApi MakeInertApi() {
  ZorvGLApi api;
#define ZORV_INERT_CORE(member, symbol) api.member = &NoopOf<decltype(&::symbol)>::Call;
  ZORV_GL_CORE_FUNCTIONS(ZORV_INERT_CORE)
#undef ZORV_INERT_CORE
  return api;
}

bool g_failSharing = false;
bool g_failPixelFormat = false;
int g_nextShareGroup = 1;
// A table of no-op entries for code that runs without a current context:
// every call is dropped instead of jumping through a null pointer.
const ZorvGLApi g_inertApi = MakeInertApi();
}  // namespace

bool CViewGLContext::Create(int width, int height, CViewGLContext* shareWith) {
  if (g_failPixelFormat) return false;
  if (shareWith) {
    if (g_failSharing || !shareWith->m_context.IsCreated()) return false;
    if (!m_context.Create(width, height, 24, &shareWith->m_context)) return false;
    m_nShareGroup = shareWith->m_nShareGroup;
    return true;
  }
  if (!m_context.Create(width, height, 24, nullptr)) return false;
  m_nShareGroup = g_nextShareGroup++;
  return true;
}

bool CViewGLContext::MakeCurrent() { return m_context.MakeCurrent(); }

void CViewGLContext::ReleaseCurrent() { m_context.ReleaseCurrent(); }

bool CViewGLContext::Resize(int width, int height) { return m_context.Resize(width, height); }

void CViewGLContext::SwapBuffers() {
  if (IsCurrent()) m_context.Api().Finish();
}

void CViewGLContext::SetFailSharing(bool fail) { g_failSharing = fail; }
void CViewGLContext::SetFailPixelFormat(bool fail) { g_failPixelFormat = fail; }
bool CViewGLContext::PixelFormatFails() { return g_failPixelFormat; }

const ZorvGLApi& ViewGL() {
  const ZorvGLApi* api = ZorvGLCurrent();
  return api ? *api : g_inertApi;
}
