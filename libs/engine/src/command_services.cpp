#include "engine/command_services.hpp"

#include "engine/run_command.hpp"

#include "doc/document.hpp"
#include "raster/region.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace engine {
namespace {

constexpr std::uint64_t fnv_offset = 0xcbf29ce484222325ull;
constexpr std::uint64_t fnv_prime = 0x100000001b3ull;
constexpr std::uint64_t size_mix = 0x9ffaac085635bc91ull;

std::uint64_t fnv1a(std::uint64_t h, std::string_view bytes) {
  for (const char c : bytes) {
    h ^= static_cast<std::uint8_t>(c);
    h *= fnv_prime;
  }
  return h;
}

} // namespace

doc::Pattern new_pattern(std::string name, raster::Surface surface, std::uint32_t width,
                         std::uint32_t height) {
  std::uint64_t h = fnv1a(fnv_offset, name);
  h = (h ^ width) * size_mix;
  h = (h ^ height) * size_mix;
  const geom::IntRect rect{0, 0,
                           static_cast<std::int32_t>(std::min<std::uint32_t>(width, INT32_MAX)),
                           static_cast<std::int32_t>(std::min<std::uint32_t>(height, INT32_MAX))};
  for (const float value : raster::read_rect_f32(surface, rect)) {
    std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i, bits >>= 8) {
      h ^= bits & 0xffu;
      h *= fnv_prime;
    }
  }
  const std::string format = fmt::format(
      "PixelFormat {{ mode: {}, sample: {}, alpha: {} }}", color::name_of(surface.format.mode),
      color::name_of(surface.format.sample), surface.format.alpha);
  const std::uint64_t g = fnv1a(h ^ 0x9e3779b97f4a7c15ull, format);
  std::string id = fmt::format("{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", h >> 32, (h >> 16) & 0xffff,
                               h & 0xffff, g >> 48, g & 0xffffffffffffull);
  return doc::Pattern{std::move(id), std::move(name), width, height, std::move(surface)};
}

EngineError no_layer_named_error(const doc::Document &document, std::string_view name) {
  return EngineError::message(
      fmt::format("no layer named \"{}\"; {}", name, layer_list_hint(document)));
}

EngineResult<std::int32_t> pixel_coordinate_param(const nlohmann::json &params,
                                                  std::string_view key) {
  if (!params.is_object())
    return 0;
  const auto it = params.find(key);
  if (it == params.end() || !it->is_number())
    return 0;
  std::int64_t value = 0;
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    value = v > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(v);
  } else if (it->is_number_integer()) {
    value = it->get<std::int64_t>();
  } else {
    const double v = std::round(it->get<double>());
    value = std::isnan(v)                 ? 0
            : v >= 9.2233720368547758e18  ? INT64_MAX
            : v <= -9.2233720368547758e18 ? INT64_MIN
                                          : static_cast<std::int64_t>(v);
  }
  if (value < INT32_MIN || value > INT32_MAX)
    return std::unexpected(
        invalid_params_error("document.pixel", fmt::format("{} must fit in 32 bits", key)));
  return static_cast<std::int32_t>(value);
}

EngineResult<nlohmann::json> lens_correction_step(Engine &engine, const nlohmann::json &params) {
  if (const DocumentEntry *entry = active_entry(engine); entry && entry->state->layers.size() >= 2)
    if (auto flattened = execute_and_wait(engine, "layer.flattenImage", nlohmann::json::object());
        !flattened)
      return flattened;
  return execute_and_wait(engine, "filter.lensCorrection", params);
}

} // namespace engine
