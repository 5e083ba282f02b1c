// Catalogue rows of the "count." commands.

#include "count_cmds/count_rows.hpp"

#include "engine/availability.hpp"

namespace engine::count_cmds {
namespace {

constexpr CommandRow rows[] = {
    {.position = 748,
     .id = "count.add",
     .title = "Add Count",
     .signature = R"~({"x":px,"y":px,"group":index?})~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 749,
     .id = "count.remove",
     .title = "Remove Count",
     .signature = R"~({"index":n,"group":index?} | {"x":px,"y":px,"radius":px=6})~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 750,
     .id = "count.move",
     .title = "Move Count",
     .signature = R"~({"index":n,"group":index?,"to":[x,y]} | {"x":px,"y":px,"to":[x,y]})~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 751,
     .id = "count.clear",
     .title = "Clear Count",
     .signature = R"~({"group":index|"all"=active})~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 752,
     .id = "count.newGroup",
     .title = "New Count Group",
     .signature = R"~({"name":str?,"color":"#rrggbb"|[r,g,b]?})~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 753,
     .id = "count.deleteGroup",
     .title = "Delete Count Group",
     .signature = R"~({"group":index=active})~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 754,
     .id = "count.setGroup",
     .title = "Count Group Options",
     .signature =
         R"~({"group":index=active,"name":str?,"color":"#rrggbb"|[r,g,b]?,"markerSize":1..10?,"labelSize":8..72?,"visible":bool?,"active":bool?})~",
     .check = check_document_open,
     .flags = flag::changes_document},
};

} // namespace

std::span<const CommandRow> count_rows() noexcept { return rows; }

} // namespace engine::count_cmds
