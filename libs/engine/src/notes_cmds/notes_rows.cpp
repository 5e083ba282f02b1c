// Catalogue rows of the "notes." commands.

#include "notes_cmds/notes_rows.hpp"

#include "engine/availability.hpp"

namespace engine::notes_cmds {
namespace {

// Edit and delete address an existing note and are gated by check_has_notes; add and list must
// also work where there are none, so they ask just for an open document. List reads without
// changing, hence no changes_document flag. The positions 758 to 761 follow on from the
// measurement log's 755 to 757, so the two tables do not overlap.
constexpr CommandRow rows[] = {
    {.position = 758,
     .id = "notes.add",
     .title = "New Note",
     .signature =
         R"~({"x":px,"y":px,"text":str="","author":str="","color":"#rrggbb"|[r,g,b]=pale yellow,"open":bool=true})~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 759,
     .id = "notes.set",
     .title = "Edit Note",
     .signature =
         R"~({"index":n,"text":str?,"author":str?,"color":"#rrggbb"|[r,g,b]?,"x":px?,"y":px?,"open":bool?})~",
     .check = check_has_notes,
     .flags = flag::changes_document},
    {.position = 760,
     .id = "notes.delete",
     .title = "Delete Note",
     .signature = R"~({"index":n}|{"all":true})~",
     .check = check_has_notes,
     .flags = flag::changes_document},
    {.position = 761,
     .id = "notes.list",
     .title = "Notes",
     .signature = "{} → notes (index, author, text, colour, position, open, modified)",
     .check = check_document_open},
};

} // namespace

// Stays valid for the whole run, as the array is static.
std::span<const CommandRow> notes_rows() noexcept { return rows; }

} // namespace engine::notes_cmds
