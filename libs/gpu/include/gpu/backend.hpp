#pragma once
// The small interface between the GPU compositor and a graphics API: a device with textures,
// uniform buffers, compute pipelines, dispatches, texture copies, timestamps and the two health
// handlers. The compositor talks to nothing else, so another API can be added as one more
// implementation (the OpenGL 4.5 one is gpu/gl_backend.hpp).
//
// Calling contract: one thread uses a back end at a time. Handles are plain numbers; 0 is never
// a valid handle and stands for "none" (an unused input binds the placeholder texture).
// Texture data is row-major float samples (four per texel for RGBA formats, one for R formats)
// over a rectangle relative to the texture's texel (0, 0). Work is recorded in order and seen by
// later work in that order; `submit` hands the recorded work to the device and `poll` waits.

#include "gpu/gpu_error.hpp"

#include "geom/rect.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace gpu {

// Data is always written and read as floats; the 8-bit formats store them as unsigned
// normalised values (exact for multiples of 1/255).
enum class TextureFormat : std::uint8_t {
  Rgba32F = 0,
  Rgba16F = 1,
  R32F = 2,
  R16F = 3,
  Rgba8 = 4,
  R8 = 5
};

// Bytes one texel of the format takes on the device.
[[nodiscard]] constexpr std::uint32_t bytes_per_texel(TextureFormat format) noexcept {
  switch (format) {
  case TextureFormat::Rgba32F:
    return 16;
  case TextureFormat::Rgba16F:
    return 8;
  case TextureFormat::R16F:
    return 2;
  case TextureFormat::R8:
    return 1;
  case TextureFormat::Rgba8:
    return 4;
  case TextureFormat::R32F:
    return 4;
  }
  return 4;
}

using TextureId = std::uint32_t;
using BufferId = std::uint32_t;
using PipelineId = std::uint32_t;
using QueryId = std::uint32_t;

inline constexpr std::size_t kInputSlots = 8;

// One kernel run over `draw` (texels of the target); every other texel of the target keeps its
// content. The two offsets select the Chunk and Op records in the uniform buffer.
struct Dispatch {
  PipelineId pipeline = 0;
  TextureId target = 0;
  std::array<TextureId, kInputSlots> inputs{};
  BufferId uniforms = 0;
  std::uint32_t chunk_offset = 0;
  std::uint32_t op_offset = 0;
  geom::IntRect draw;
};

enum class PollMode : std::uint8_t { NoWait = 0, WaitAll = 1 };
enum class PollOutcome : std::uint8_t { Done = 0, Timeout = 1, DeviceError = 2 };

struct DeviceLimits {
  std::uint32_t max_texture_2d = 0;
  bool rgba32f_target = true; // 32-bit float textures can be written by kernels
  std::uint64_t max_buffer_size = 0;
  std::uint32_t uniform_offset_alignment = 256;
  bool timestamps = false;
};

enum class DeviceLossReason : std::uint8_t { Unknown = 0, Destroyed = 1 };
using LostHandler = std::function<void(DeviceLossReason, std::string)>;
using ErrorHandler = std::function<void(std::string_view)>;

class Backend {
public:
  virtual ~Backend() = default;

  [[nodiscard]] virtual std::string_view name() const noexcept = 0;
  [[nodiscard]] virtual DeviceLimits limits() const noexcept = 0;

  [[nodiscard]] virtual std::expected<TextureId, GpuError> create_texture(std::string_view label,
                                                                          std::int32_t width,
                                                                          std::int32_t height,
                                                                          TextureFormat format) = 0;
  virtual void destroy_texture(TextureId texture) noexcept = 0;
  virtual void write_texture(TextureId texture, const geom::IntRect &rect,
                             std::span<const float> samples) = 0;
  // The same from texels already in the texture's own layout, little-endian: unsigned
  // normalised bytes for the 8-bit formats, IEEE half floats for the 16-bit ones, floats else.
  virtual void write_texels(TextureId texture, const geom::IntRect &rect,
                            std::span<const std::uint8_t> texels) = 0;
  // Waits for the work that writes the texture, then reads it back.
  virtual void read_texture(TextureId texture, const geom::IntRect &rect,
                            std::span<float> samples) = 0;
  virtual void clear_texture(TextureId texture, const geom::IntRect &rect) = 0;
  // `source_rect` of the source to the same size at (target_x, target_y) of the target.
  virtual void copy_texture(TextureId source, const geom::IntRect &source_rect, TextureId target,
                            std::int32_t target_x, std::int32_t target_y) = 0;

  [[nodiscard]] virtual std::expected<BufferId, GpuError>
  create_uniform_buffer(std::string_view label, std::span<const std::byte> bytes) = 0;
  virtual void destroy_buffer(BufferId buffer) noexcept = 0;

  // Compiles one kernel; the error carries the compiler's log.
  [[nodiscard]] virtual std::expected<PipelineId, GpuError>
  create_pipeline(std::string_view label, std::string_view source) = 0;
  virtual void dispatch(const Dispatch &dispatch) = 0;

  // A timestamp written when the device reaches this point of the recorded work; none without
  // timestamp support. `timestamp_ns` waits for it.
  [[nodiscard]] virtual std::optional<QueryId> write_timestamp() = 0;
  [[nodiscard]] virtual std::optional<std::uint64_t> timestamp_ns(QueryId query) = 0;
  // Whether the device has reached the timestamp, so that reading it does not wait.
  [[nodiscard]] virtual bool timestamp_ready(QueryId query) = 0;
  virtual void release_timestamp(QueryId query) noexcept = 0;

  // Work recorded between the two calls carries the label in the device's debug tools (a
  // command encoder's label where the API has encoders).
  virtual void push_label(std::string_view label) = 0;
  virtual void pop_label() = 0;

  virtual void submit() = 0;
  [[nodiscard]] virtual PollOutcome poll(PollMode mode) = 0;

  // The handlers replace the earlier ones. They may run inside any call of this interface.
  virtual void set_handlers(LostHandler lost, ErrorHandler error) = 0;

  // Errors raised while a scope is open are kept by the innermost scope instead of reaching the
  // error handler; popping a scope answers the first error it kept.
  virtual void push_error_scope() = 0;
  [[nodiscard]] virtual std::optional<std::string> pop_error_scope() = 0;
};

// Labels the work recorded during its life.
class LabelScope {
public:
  LabelScope(Backend &backend, std::string_view label) : backend_(backend) {
    backend_.push_label(label);
  }
  ~LabelScope() { backend_.pop_label(); }
  LabelScope(const LabelScope &) = delete;
  LabelScope &operator=(const LabelScope &) = delete;

private:
  Backend &backend_;
};

} // namespace gpu
