#pragma once
// Loading the stored preferences document into the engine and building the document to save.
//
// A document that reads as a whole record is taken as it is; otherwise every stored setting
// that the record accepts is kept, one at a time, and the others keep their defaults and are
// reported as dropped. Only unparsable text and a document that is not an object are refused;
// the engine is then unchanged.

#include "engine/engine.hpp"
#include "engine/preferences.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::prefs {

using engine::DroppedSetting;

[[nodiscard]] std::expected<std::vector<DroppedSetting>, std::string>
load_preferences_document(Engine &engine, std::string_view text);

// The preferences with "colorSettings", "version" 1 and "presets".
nlohmann::json preferences_document(const Engine &engine);

using TreeCheck = std::function<bool(const nlohmann::json &root)>;

// Merges the entries of `entries` into the object at `parent` below `root`, in key order,
// keeping each while `accept` holds for the whole root and descending into objects (at most 32
// levels); the refused entries go to `rejected` with `prefix` before their path.
void merge_json_leniently(nlohmann::json &root, std::vector<std::string> &parent,
                          const nlohmann::json &entries, const TreeCheck &accept,
                          const std::vector<std::string> &prefix,
                          std::vector<DroppedSetting> &rejected);

} // namespace engine::prefs
