// Catalogue rows of the "color." commands.

#include "color_cmds/color_rows.hpp"

#include "engine/availability.hpp"

namespace engine::color_cmds {
namespace {

// The choices stand in one quoted string after the colon, so declared_keys finds "action" as the
// only key.
constexpr CommandRow rows[] = {
    {.position = 309,
     .id = "color.profileMismatch",
     .title = "Embedded Profile Mismatch",
     .signature = R"~({"action":"preserve|convert|discard|assignWorking"})~",
     .check = check_document_open,
     .flags = flag::changes_document},
};

} // namespace

// The table has static storage, so the span stays valid.
std::span<const CommandRow> color_rows() noexcept { return rows; }

} // namespace engine::color_cmds
