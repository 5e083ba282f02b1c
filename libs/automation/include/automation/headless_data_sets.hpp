#pragma once
// Data Sets as Files and Import Variable Data Sets for a control client. The export applies each
// chosen data set to a copy of the document and writes it as a new file into a folder beneath
// the write root; every file name is planned first, so names that collide (letter case ignored)
// are refused before anything is written, and a failed export removes what it wrote. The import
// reads a UTF-8 CSV file beneath the read root. Under unrestricted access the engine's own
// "file.export.dataSetsAsFiles" (with "dir") and "file.import.variableDataSets" (with "path")
// run instead. Both choose the document first (document_choice.hpp); neither changes the
// document's history.

#include "automation/headless_session.hpp"
#include "engine/data_set_naming.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace automation {

// Export parameters: "format" (default "png", used as passed), "dataSets" (names to export,
// default all), "naming" (default "{name}"); values of another type count as absent.
[[nodiscard]] AutomationResult<nlohmann::json>
headless_export_data_sets(HeadlessSession &session, std::optional<std::uint64_t> index,
                          const std::string &dir, const nlohmann::json &params);

[[nodiscard]] AutomationResult<nlohmann::json>
headless_import_data_sets(HeadlessSession &session, std::optional<std::uint64_t> index,
                          const std::string &path, const nlohmann::json &params);

using engine::PlannedDataSet;

// The chosen sets in the document's order with their file names, or the engine's InvalidParams
// error for "no data sets to export" or two colliding names (engine::plan_data_set_export).
[[nodiscard]] AutomationResult<std::vector<PlannedDataSet>>
plan_data_set_export(const nlohmann::json &data_sets, std::string_view document_name,
                     const nlohmann::json &params);

} // namespace automation
