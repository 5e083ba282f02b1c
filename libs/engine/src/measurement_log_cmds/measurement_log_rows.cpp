// Catalogue rows of the "measurementLog." commands.

#include "measurement_log_cmds/measurement_log_rows.hpp"

#include "engine/measurement_log.hpp"
#include "measurement_log_cmds/measurement_log_commands.hpp"

namespace engine::measurement_log_cmds {
namespace {

// Only delete is refused on an empty log. List then answers with empty arrays, and export with a
// CSV of a single line break. Designated initialisers must keep the order in which CommandRow
// declares its fields, and a field left out takes its default.
constexpr CommandRow rows[] = {
    {.position = 755,
     .id = "measurementLog.list",
     .title = "Measurement Log",
     .signature = "{} → rows and columns",
     .handler = list_measurements},
    {.position = 756,
     .id = "measurementLog.delete",
     .title = "Delete Measurements",
     .signature = R"~({"rows":[ids]}|{"all":true})~",
     .check = check_measurement_log_not_empty,
     .handler = delete_measurements,
     .flags = flag::changes_document},
    {.position = 757,
     .id = "measurementLog.export",
     .title = "Export Measurements…",
     .signature = R"~({"path":str? (CSV file; omitted → returns the CSV text),"rows":[ids]?})~",
     .handler = export_measurements,
     .flags = flag::changes_document},
};

} // namespace

// The span views an array with static storage, so callers may keep it.
std::span<const CommandRow> measurement_log_rows() noexcept { return rows; }

} // namespace engine::measurement_log_cmds
