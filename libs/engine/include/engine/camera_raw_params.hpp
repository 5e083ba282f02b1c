#pragma once
// The camera raw develop settings as a command takes them: "filter.cameraRaw", the re-rendering
// of a camera raw smart filter and the Camera Raw dialog all read their parameters here.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace engine {

// The `CameraRaw` record of `params` (an object by key or an array by position), with exposure
// clamped to -5..5 and the four noise reduction amounts to 0..100; the other values as read.
// A value that does not read fails with InvalidParams of `command`, "bad params: {}".
[[nodiscard]] EngineResult<nlohmann::json> parse_camera_raw_params(std::string_view command,
                                                                   const nlohmann::json &params);

} // namespace engine
