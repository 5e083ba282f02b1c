#pragma once
// New documents from a small parameter object ("file.new"): size, colour mode, depth,
// resolution, background and name. The readers here are shared with the document presets.

#include "engine/engine.hpp"
#include "engine/engine_error.hpp"

#include "doc/document.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// "rgb", "gray"/"grayscale", "cmyk" and "lab" (exact, case-sensitive); none for any other text.
std::optional<color::ColorMode> parse_color_mode_name(std::string_view text) noexcept;

// The "backgroundColor" triple of `params` (exactly three numbers in 0..1), or the default's red,
// green and blue when the key is absent; else InvalidParams of `command_id` with
// "`backgroundColor` must be [r,g,b] in 0..1".
[[nodiscard]] EngineResult<std::array<float, 3>>
param_background_color(const nlohmann::json &params, const Rgba &fallback,
                       std::string_view command_id);

// Null or an object whose every key is one of "file.new"'s and holds an accepted value; the first
// failing key in name order decides the InvalidParams of "file.new".
[[nodiscard]] EngineResult<void> validate_new_document_params(const nlohmann::json &params,
                                                              const Engine &engine);

// An empty document with one raster layer "Background" (transparency and position locked)
// covering the canvas with the display RGB colour, converted to the document's mode.
doc::Document new_document_with_background(std::string name, std::uint32_t width,
                                           std::uint32_t height, color::ColorMode mode,
                                           color::SampleFormat depth, const Rgba &colour);

} // namespace engine
