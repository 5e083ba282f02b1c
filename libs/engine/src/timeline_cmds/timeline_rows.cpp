// Catalogue rows of the "timeline." commands.

#include "timeline_cmds/timeline_rows.hpp"

#include "engine/availability.hpp"

namespace engine::timeline_cmds {
namespace {

constexpr CommandRow rows[] = {
    {.position = 866,
     .id = "timeline.create",
     .title = "Create Video Timeline",
     .signature = "{duration?:30, fps?:30} → {timeline}",
     .check = check_has_document},
    {.position = 867,
     .id = "timeline.delete",
     .title = "Delete Timeline",
     .signature = "{} → {timeline:null}",
     .check = check_timeline},
    {.position = 868,
     .id = "timeline.setFrame",
     .title = "Go to Frame",
     .signature = "{frame} → {timeline}",
     .check = check_timeline},
    {.position = 869,
     .id = "timeline.nextFrame",
     .title = "Next Frame",
     .signature = "{} → {timeline}",
     .check = check_timeline},
    {.position = 870,
     .id = "timeline.previousFrame",
     .title = "Previous Frame",
     .signature = "{} → {timeline}",
     .check = check_timeline},
    {.position = 871,
     .id = "timeline.setProps",
     .title = "Timeline Settings",
     .signature = "{fps?, duration?, workStart?, workEnd?} → {timeline}",
     .check = check_timeline},
    {.position = 872,
     .id = "timeline.info",
     .title = "Timeline Info",
     .signature = "{} → {timeline}",
     .check = check_has_document},
};

} // namespace

std::span<const CommandRow> timeline_rows() noexcept { return rows; }

} // namespace engine::timeline_cmds
