#pragma once
// The edit target a command's "target" parameter names: "mask" the layer mask, "quickMask" the
// quick mask, {"channel": n} a channel; anything else (absent included) the default pixels.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

struct DocumentEntry;

struct EditTarget {
  enum class Kind : std::uint8_t { Pixels, LayerMask, QuickMask, Channel };
  Kind kind = Kind::Pixels;
  std::uint64_t channel = 0;
};

EditTarget parse_edit_target(const nlohmann::json &params);

// The entry's layer-mask view mode when the view names the active layer and it has a mask.
std::optional<std::string_view> mask_view_target_check(const DocumentEntry &entry);

} // namespace engine
