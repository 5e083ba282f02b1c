#pragma once
// The OpenGL 4.5 core back end: compute kernels, immutable float textures, uniform buffers bound
// by range and GL_TIMESTAMP queries, on an EGL context of its own without any window (Mesa's
// surfaceless platform, so it runs on llvmpipe with no display). The context is current on the
// creating thread; use the back end from that thread only.
//
// Texture ids of this back end are the OpenGL texture names, so a window whose context holds
// them can draw them directly.

#include "gpu/backend.hpp"

#include <expected>
#include <memory>

namespace gpu {

// "no EGL display: ..." style errors when no OpenGL 4.5 context can be made here.
[[nodiscard]] std::expected<std::unique_ptr<Backend>, GpuError> create_gl_backend();

// The same back end on the context current on the calling thread (a window's own), which the
// caller keeps current there for the back end's life; "OpenGL 4.5 is not available ..." when
// that context is older.
[[nodiscard]] std::expected<std::unique_ptr<Backend>, GpuError> create_gl_backend_on_current();

} // namespace gpu
