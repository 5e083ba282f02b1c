#include "engine/command_services.hpp"

#include "engine/run_command.hpp"

#include "doc/document.hpp"
#include "raster/region.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <bit>
#include <cstring>
#include <limits>

namespace engine {
namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
constexpr std::uint64_t kSizeMix = 0x9ffaac085635bc91ull;

std::uint64_t fnv1a(std::uint64_t h, std::string_view bytes) {
  for (const char c : bytes) {
    h ^= static_cast<std::uint8_t>(c);
    h *= kFnvPrime;
  }
  return h;
}

} // namespace

doc::Pattern new_pattern(std::string name, raster::Surface surface, std::uint32_t width,
                         std::uint32_t height) {
  std::uint64_t h = fnv1a(kFnvOffset, name);
  h = (h ^ width) * kSizeMix;
  h = (h ^ height) * kSizeMix;
  const geom::IntRect rect{0, 0,
                           static_cast<std::int32_t>(std::min<std::uint32_t>(width, INT32_MAX)),
                           static_cast<std::int32_t>(std::min<std::uint32_t>(height, INT32_MAX))};
  for (const float value : raster::read_rect_f32(surface, rect)) {
    std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i, bits >>= 8) {
      h ^= bits & 0xffu;
      h *= kFnvPrime;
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

EngineResult<nlohmann::json> lens_correction_step(Engine &engine, const nlohmann::json &params) {
  if (const DocumentEntry *entry = active_entry(engine); entry && entry->state->layers.size() >= 2)
    if (auto flattened = execute_and_wait(engine, "layer.flattenImage", nlohmann::json::object());
        !flattened)
      return flattened;
  return execute_and_wait(engine, "filter.lensCorrection", params);
}

} // namespace engine
