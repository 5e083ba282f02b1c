/*
 * Creates an OpenGL 4.5 core context on Mesa's surfaceless EGL platform, so rendering needs no
 * window or screen. make_surfaceless_gl_context() works strictly in order: find the display,
 * initialise it, bind the desktop API, create the context, make it current. A failing step undoes
 * what earlier steps acquired and returns a GpuError. On success an EglContext takes over both
 * handles, and its destructor releases them in reverse order. The context is current only on the
 * thread that called the factory.
 */
#include "gl_context.hpp"

#include <epoxy/egl.h>
#include <fmt/format.h>

namespace gpu {
namespace {

class EglContext final : public GlContext {
public:
  // Takes ownership of both handles; the display must already be initialised, because the
  // destructor terminates it.
  EglContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
  ~EglContext() override {
    // EGL only marks a context for deletion while it is current, so it is released first. This
    // call affects the calling thread alone, so the object should be destroyed on the thread that
    // created it.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    eglTerminate(display_);
  }

private:
  EGLDisplay display_;
  EGLContext context_;
};

// eglGetError describes the latest EGL call on this thread and resets the stored code as it is
// read. The code is printed in hex to match the EGL headers, so EGL_BAD_ALLOC shows as 0x3003.
GpuError egl_error(const char *what) {
  return GpuError{fmt::format("{} (EGL error 0x{:x})", what, eglGetError())};
}

} // namespace

std::expected<std::unique_ptr<GlContext>, GpuError> make_surfaceless_gl_context() {
  // Asking with EGL_NO_DISPLAY queries the client extensions, which is possible before a display
  // exists. No EGL call has failed at this point, so the message carries no error code.
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
    return std::unexpected(GpuError{"no EGL device: EGL_MESA_platform_surfaceless is missing"});
  // The surfaceless platform has no native display object, so EGL_DEFAULT_DISPLAY is the value to
  // pass here.
  EGLDisplay display =
      eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY)
    return std::unexpected(egl_error("no EGL device: no surfaceless display"));
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor))
    return std::unexpected(egl_error("no EGL device: the display does not initialise"));
  // EGL starts each thread on OpenGL ES, so without this call the context request below would not
  // be for desktop OpenGL. From here on the display is initialised, and each failure path has to
  // terminate it.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    eglTerminate(display);
    return std::unexpected(egl_error("no EGL device: no desktop OpenGL"));
  }
  // Name and value pairs, which EGL reads until it meets EGL_NONE.
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                               4,
                               EGL_CONTEXT_MINOR_VERSION,
                               5,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                               EGL_NONE};
  // No surface will ever be attached, so no framebuffer config is chosen; EGL_NO_CONTEXT means
  // that no objects are shared with another context.
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) {
    eglTerminate(display);
    return std::unexpected(egl_error("no EGL device: no OpenGL 4.5 core context"));
  }
  // With no draw or read surface there is no usable default framebuffer, so rendering has to
  // target framebuffer objects.
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    eglDestroyContext(display, context);
    eglTerminate(display);
    return std::unexpected(egl_error("no EGL device: the context cannot be made current"));
  }
  // From here the returned object is responsible for the context and the display.
  return std::make_unique<EglContext>(display, context);
}

} // namespace gpu
