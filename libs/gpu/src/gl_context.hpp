#pragma once
// An OpenGL 4.5 core context on EGL without any surface, current on the creating thread for its
// life.

#include "gpu/gpu_error.hpp"

#include <expected>
#include <memory>

namespace gpu {

class GlContext {
public:
  virtual ~GlContext() = default;
};

[[nodiscard]] std::expected<std::unique_ptr<GlContext>, GpuError> make_surfaceless_gl_context();

} // namespace gpu
