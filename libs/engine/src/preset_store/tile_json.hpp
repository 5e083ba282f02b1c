#pragma once
// The JSON forms in which brush settings hold their bitmaps: an inline tile
// (settings/gray_tile_json.hpp) and a stored tile reference {key, width, height, preview}. The
// bitmap fields of a brush are its tip ("tip"), its dual brush's tip ("dualBrush"."tip") and its
// texture's pattern ("texture"."pattern"); each holds its inline tile under "sampled" (the tips)
// or "tile" (the pattern), or a reference under "stored".

#include "paint/gray_tile.hpp"
#include "settings/gray_tile_json.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

nlohmann::json stored_tile_json(const std::string &key, std::uint64_t width, std::uint64_t height,
                                const paint::GrayTile &preview);

// One bitmap field of a brush: where it sits and its key for an inline tile.
struct BitmapField {
  std::string_view section; // empty: a top-level member
  std::string_view member;
  std::string_view inline_key;
  std::string_view ref_key; // its member in a stored preset's "tips"
};
inline constexpr std::array<BitmapField, 3> kBitmapFields = {{
    {"", "tip", "sampled", "tip"},
    {"dualBrush", "tip", "sampled", "dualTip"},
    {"texture", "pattern", "tile", "texture"},
}};

// The field's value in `brush`, or null when the brush has none.
nlohmann::json *bitmap_slot(nlohmann::json &brush, const BitmapField &field);
const nlohmann::json *bitmap_slot(const nlohmann::json &brush, const BitmapField &field);

} // namespace engine
