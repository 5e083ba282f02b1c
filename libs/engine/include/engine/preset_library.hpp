#pragma once
// The preset libraries that travel in `preferences.json` under "presets": the snapshot written
// when the preferences are saved and the reading of the member when they load.
//
// Reading goes member by member and never fails: a member that is absent or null leaves its
// library as it is; a member that does not read leaves its library as it is too and is named in
// the returned list, so that the caller can tell the user before the next save writes the
// library in force over it. Both run on the engine's thread.

#include "engine/engine.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace engine {

// The "presets" object of the engine's libraries (every list present, "gradient" null when no
// current gradient is set), or null when a library does not write.
nlohmann::json preset_library_snapshot(const Engine &engine);

// Reads the "presets" member into the engine's libraries; returns the keys of the members that
// did not read. A value that is not an object changes nothing and reports nothing.
std::vector<std::string> deserialize_preset_library(Engine &engine, const nlohmann::json &presets);

} // namespace engine
