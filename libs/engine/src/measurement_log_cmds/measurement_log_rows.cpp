// Catalogue rows of the "measurementLog." commands.

#include "measurement_log_cmds/measurement_log_rows.hpp"

#include "engine/availability.hpp"

namespace engine::measurement_log_cmds {
namespace {

constexpr CommandRow rows[] = {
    {.position = 755, .id = "measurementLog.list", .title = "Measurement Log", .signature = "{…}"},
    {.position = 756,
     .id = "measurementLog.delete",
     .title = "Delete Measurements",
     .signature = "{…}",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 757,
     .id = "measurementLog.export",
     .title = "Export Measurements…",
     .signature = "{…}",
     .flags = flag::changes_document},
};

} // namespace

std::span<const CommandRow> measurement_log_rows() noexcept { return rows; }

} // namespace engine::measurement_log_cmds
