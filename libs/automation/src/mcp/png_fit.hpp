#pragma once
// The editor's window screenshot on its way to the client: standard Base64 decoding (canonical
// "=" padding), and fitting a PNG to a longest side by nearest-neighbour sampling. Every
// screenshot is decoded under fixed limits (8192 x 8192, 16,777,216 pixels, 64 MiB), also one
// that is returned unscaled.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace automation {

[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string>
base64_decode(std::string_view text);

// None when the PNG stands as it is (side 0, or already small enough); else the new PNG.
[[nodiscard]] std::expected<std::optional<std::vector<std::uint8_t>>, std::string>
fit_png_to_side(std::span<const std::uint8_t> png, std::uint32_t side);

} // namespace automation
