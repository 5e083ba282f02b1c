#include "engine/camera_raw_params.hpp"

#include "settings/camera_raw.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace engine {
namespace {

struct Clamp {
  const char *key;
  double min;
  double max;
};

constexpr Clamp clamps[] = {
    {"exposure", -5, 5},    {"noiseLuminance", 0, 100},   {"noiseLuminanceDetail", 0, 100},
    {"noiseColor", 0, 100}, {"noiseColorDetail", 0, 100},
};

} // namespace

EngineResult<nlohmann::json> parse_camera_raw_params(std::string_view command,
                                                     const nlohmann::json &params) {
  auto read = settings::deserialize_camera_raw(params);
  if (!read)
    return std::unexpected(EngineError::invalid_params(
        std::string(command), fmt::format("bad params: {}", read.error().text)));
  for (const Clamp &clamp : clamps) {
    nlohmann::json &value = (*read)[clamp.key];
    if (value.is_number())
      value = std::clamp(value.get<double>(), clamp.min, clamp.max);
  }
  return std::move(*read);
}

} // namespace engine
