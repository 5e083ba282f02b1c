#pragma once
// The handlers of "prefs.get", "prefs.set", "prefs.reset" and the eighteen
// "edit.preferences.{section}" commands. None needs a document or changes one.

#include "engine/engine.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <string_view>

namespace engine::prefs_cmds {

EngineResult<nlohmann::json> prefs_get(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> prefs_set(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> prefs_reset(Engine &engine, const nlohmann::json &params);

// {"section", "title", "values"} of one section; a section the record lacks gives null values.
nlohmann::json describe_preference_section(const Engine &engine, std::string_view section);
// The same for the section named by the parameter "__section" (any string), else "general".
nlohmann::json preferences_section(const Engine &engine, const nlohmann::json &params);

// The section ids, in the order of their "edit.preferences." commands.
inline constexpr std::array<std::string_view, 18> preference_section_ids = {"general",
                                                                            "interface",
                                                                            "workspace",
                                                                            "tools",
                                                                            "historyLog",
                                                                            "fileHandling",
                                                                            "export",
                                                                            "performance",
                                                                            "scratchDisks",
                                                                            "cursors",
                                                                            "transparencyAndGamut",
                                                                            "unitsAndRulers",
                                                                            "guidesGridAndSlices",
                                                                            "plugIns",
                                                                            "type",
                                                                            "enhancedControls",
                                                                            "rawDefaults",
                                                                            "integrations"};

// The handler of "edit.preferences." followed by section `Index`; parameters are ignored.
// Defined, for every section, in prefs_handlers.cpp.
template <std::size_t Index>
EngineResult<nlohmann::json> preference_section_handler(Engine &engine, const nlohmann::json &);

} // namespace engine::prefs_cmds
