/*
 * Runs operations on planes of floats one rectangle at a time and works out how far from a pixel
 * the steps of an effect read. Planes are stored row by row and addressed by a rectangle in
 * document coordinates, so a crop needs both the outer and the inner rectangle. A chunk is
 * computed by growing it by a margin, cropping the input to that, running the operation and
 * cropping the result back. Two helpers create and fill the backend textures for such maps,
 * turning document positions into texture positions.
 */
#include "gpu/effect_blocks.hpp"

#include "gpu/rect_ops.hpp"

#include "compose/distance_field_request.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace gpu {
namespace {

std::int32_t saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

} // namespace

bool fx_trace_enabled() {
  static const bool enabled = std::getenv("LUMIVANDRE_FX_TRACE") != nullptr;
  return enabled;
}

// inner must lie within outer and data must hold outer row by row, as the offsets are not checked.
// With outer from (10, 20) to (14, 24) and inner from (11, 22) to (13, 23), row is 2 * 4 + 1 = 9
// and values 9 and 10 are copied.
std::vector<float> crop_map(std::span<const float> data, const geom::IntRect &outer,
                            const geom::IntRect &inner) {
  std::vector<float> out;
  if (inner.empty())
    return out;
  out.reserve(static_cast<std::size_t>(area(inner)));
  const auto stride = static_cast<std::size_t>(outer.width());
  for (std::int32_t y = inner.y0; y < inner.y1; ++y) {
    const std::size_t row = static_cast<std::size_t>(y - outer.y0) * stride +
                            static_cast<std::size_t>(inner.x0 - outer.x0);
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(row),
               data.begin() +
                   static_cast<std::ptrdiff_t>(row + static_cast<std::size_t>(inner.width())));
  }
  return out;
}

std::vector<float> map_op_chunk(std::int32_t margin, const geom::IntRect &bounds,
                                std::span<const float> data, const MapOperation &operation,
                                const geom::IntRect &chunk) {
  // The margin is cut off at bounds: margin 4 on a chunk from 0 to 128 inside bounds 0 to 130
  // gives 0 to 130.
  const geom::IntRect grown{std::max(saturate(std::int64_t{chunk.x0} - margin), bounds.x0),
                            std::max(saturate(std::int64_t{chunk.y0} - margin), bounds.y0),
                            std::min(saturate(std::int64_t{chunk.x1} + margin), bounds.x1),
                            std::min(saturate(std::int64_t{chunk.y1} + margin), bounds.y1)};
  if (grown.empty())
    return {};
  const std::vector<float> piece = crop_map(data, bounds, grown);
  // The operation has to return as many values as it was given, in the same layout, because the
  // result is cropped below with grown as its outer rectangle.
  std::vector<float> result = operation(piece, static_cast<std::int32_t>(grown.width()),
                                        static_cast<std::int32_t>(grown.height()));
  if (grown == chunk)
    return result;
  return crop_map(result, grown, intersect(chunk, grown));
}

MapOperation effect_map_operation(std::uint8_t code, float parameter) {
  return [code, parameter](std::span<const float> piece, std::int32_t w, std::int32_t h) {
    return compose::effects::distance_field(
        static_cast<compose::DistanceFieldKind>(code), {piece.begin(), piece.end()},
        static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), parameter);
  };
}

std::vector<float> map_op_chunk(std::int32_t margin, const geom::IntRect &bounds,
                                std::span<const float> data, std::uint8_t code, float parameter,
                                const geom::IntRect &chunk) {
  return map_op_chunk(margin, bounds, data, effect_map_operation(code, parameter), chunk);
}

std::map<std::uint8_t, std::int32_t>
max_reach_by_source(std::span<const std::vector<std::pair<std::uint8_t, std::int32_t>>> effects) {
  std::map<std::uint8_t, std::int32_t> out;
  for (const auto &pairs : effects)
    for (const auto &[source, reach] : pairs) {
      auto [at, inserted] = out.try_emplace(source, 0);
      // The 0 in the list keeps a negative reach from counting: reaches -5 and 7 for one source
      // give 7, and -5 alone gives 0.
      at->second = std::max({at->second, reach, 0});
    }
  return out;
}

// Reach adds up along a chain of steps. If source 5 has reach 10, a step of reach 4 reading it
// gets 10 + 3 + 4 = 17, and a later step of reach 2 reading that step gets 19.
std::vector<std::int32_t> step_reaches(std::span<const EffectStep> steps,
                                       const std::map<std::uint8_t, std::int32_t> &source_reach) {
  std::vector<std::int32_t> out;
  out.reserve(steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    std::int32_t widest = 0;
    for (const EffectInput &input : steps[i].inputs) {
      std::int32_t r = 0;
      if (input.kind == 1) {
        const auto found = source_reach.find(input.source);
        // The added 9 or 3 equals what field_reach adds for the same codes, so the two should
        // change together.
        r = saturate(std::int64_t{found == source_reach.end() ? 0 : found->second} +
                     (input.source == 2 || input.source == 3 ? 9 : 3));
      } else if (input.kind == 2 && input.index < i) {
        // out holds entries for earlier steps alone, so an input that names its own step or a
        // later one counts as 0.
        r = out[input.index];
      }
      widest = std::max(widest, r);
    }
    // Huge shifts give huge margins: the sum saturates instead of wrapping.
    out.push_back(saturate(std::int64_t{widest} + steps[i].reach));
  }
  return out;
}

std::expected<TextureId, GpuError> create_map_texture(Backend &backend, std::string_view label,
                                                      const geom::IntRect &region,
                                                      TextureFormat format) {
  // The subtraction is done in 64 bits since the distance between two 32-bit coordinates may not
  // fit in 32. A side of zero or less becomes 1, so an empty region still gets a texture.
  const std::int64_t w = std::int64_t{region.x1} - region.x0;
  const std::int64_t h = std::int64_t{region.y1} - region.y0;
  return backend.create_texture(label, w > 0 ? saturate(w) : 1, h > 0 ? saturate(h) : 1, format);
}

void write_map_region(Backend &backend, TextureId texture, std::int32_t origin_x,
                      std::int32_t origin_y, const geom::IntRect &region,
                      std::span<const float> values) {
  if (region.x0 >= region.x1 || region.y0 >= region.y1)
    return;
  // With an origin of (100, 50), a region from (110, 60) to (120, 70) is written at (10, 10) to
  // (20, 20) of the texture.
  backend.write_texture(texture, offset(region, -origin_x, -origin_y), values);
}

} // namespace gpu
