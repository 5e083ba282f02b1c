/*
 * Builds the pipeline of a pass kind from its entry name, target format and optional fixed
 * selector.
 */
#include "gpu/kind_pipeline.hpp"

#include "kernel_source.hpp"

namespace gpu {
namespace {

// The GLSL image format a kernel writes.
std::string_view image_format(TextureFormat format) noexcept {
  switch (format) {
  case TextureFormat::Rgba16F:
    return "rgba16f";
  case TextureFormat::R32F:
    return "r32f";
  case TextureFormat::R16F:
    return "r16f";
  // Formats not listed are declared as rgba32f.
  default:
    return "rgba32f";
  }
}

} // namespace

std::optional<std::expected<PipelineId, GpuError>>
kind_pipeline(Backend &backend, PassKind kind, TextureFormat format, std::optional<int> selector) {
  // An empty optional means the kind needs no kernel; a failed build is reported in the inner
  // expected.
  if (kind == PassKind::Clear || kind == PassKind::CopyRect || kind == PassKind::CopyFull)
    return std::nullopt;
  const std::string_view entry = entry_point(kind);
  return backend.create_pipeline(entry, kernel_program(entry, image_format(format), selector));
}

} // namespace gpu
