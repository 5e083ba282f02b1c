#pragma once
// The JSON records of the preset store's files, read from their text with positions in the
// messages, a member given twice refused and trailing text refused:
// - `index.json`: {version (any), groups, hiddenBuiltins, order}, all optional;
// - a group file: {format, version, group, presets, tips?}, accepted only with the format
//   "lumivandre-brush-group", version 1 and at most 50000 presets;
// - `actions.json`: {version, actions}, accepted only with version 1.
// Each may also be the array of its members in that order. The messages are the reasons the
// loader's warnings give.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace engine {

inline constexpr std::size_t kMaxPresetsPerGroup = 50000;

[[nodiscard]] std::expected<nlohmann::json, std::string> read_index_file(std::string_view text);
[[nodiscard]] std::expected<nlohmann::json, std::string> read_group_file(std::string_view text);
// The file's "actions" list.
[[nodiscard]] std::expected<nlohmann::json, std::string> read_actions_file(std::string_view text);

} // namespace engine
