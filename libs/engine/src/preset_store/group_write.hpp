#pragma once
// Writing one group file of the preset store: the tip files its presets' bitmaps need (each tip
// and its preview of at most 96 pixels a side, written only when the store lacks its content
// name), then the group file itself, compact JSON {format, version, group, presets, tips?}.
// The first failure ends the group with its message; tips already written stay in the store's
// tip table, so that the removal of unreferenced tips deals with them.

#include "engine/preset_store.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace engine {

struct GroupWritten {
  nlohmann::json presets;        // the group's presets with their bitmaps as stored references
  std::vector<std::string> tips; // content names of every tip and preview the group refers to
  std::uint64_t size = 0;        // bytes of the group file
};

// `used`: the bytes of the store's other group files and of its tips, for the store's limit.
[[nodiscard]] std::expected<GroupWritten, std::string>
write_group_file(PresetStore &store, const std::string &group, const std::string &file,
                 const nlohmann::json &presets, std::uint64_t used);

} // namespace engine
