#pragma once
// A document rendered as a PNG preview whose longer side is at most `max_side` (0: the canvas's
// longer side). Under restricted file access the canvas and side are checked against the
// preview limits first (at most 67,108,864 source pixels, a side of at most 2,048) and the PNG
// may hold at most 5,242,880 bytes.

#include "automation/headless_session.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace automation {

[[nodiscard]] AutomationResult<std::vector<std::uint8_t>>
headless_render(const HeadlessSession &session, std::optional<std::uint64_t> index,
                std::uint32_t max_side);
[[nodiscard]] AutomationResult<std::vector<std::uint8_t>> render_png(const doc::Document &document,
                                                                     std::uint32_t max_side);
[[nodiscard]] AutomationResult<void> check_preview_limits(std::uint32_t width, std::uint32_t height,
                                                          std::uint32_t max_side);

// Standard Base64 with '=' padding.
std::string base64_encode(std::span<const std::uint8_t> bytes);

} // namespace automation
