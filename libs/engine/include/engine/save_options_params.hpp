#pragma once
// The save-option parameters that saving and exporting commands share, read once: "quality" (a
// finite number, on the command's own scale), "tiffLayers" (a boolean), "tgaBits" and "dpxBits"
// (save_bits_params.hpp). A value of another type counts as absent for the first two, so the
// command's default applies; a bit depth outside its list is refused, naming `command_id`.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

struct ParsedSaveOptions {
  std::optional<double> quality;
  std::optional<bool> tiff_layers;
  std::optional<std::uint8_t> tga_bits;
  std::optional<std::uint8_t> dpx_bits;
};

// The DPX encoder's code (codecs::SaveOptions::dpx_bits) for a bits-per-sample value: 0 for 8,
// 1 for 10, 2 for 12, 3 for 16; any other value is returned unchanged (already a code, or 255
// for automatic).
[[nodiscard]] std::uint8_t dpx_codec_bits(std::uint8_t bits_per_sample) noexcept;

[[nodiscard]] EngineResult<ParsedSaveOptions> parse_save_options(const nlohmann::json &params,
                                                                 std::string_view command_id);

} // namespace engine
