// Catalogue rows of the "history." commands.

#include "history_cmds/history_rows.hpp"

#include "engine/availability.hpp"
#include "engine/engine.hpp"
#include "engine/history_commands.hpp"

namespace engine::history_cmds {
namespace {

// Positions run from 763 to 771 without a gap, in array order, so a row added in the middle means
// renumbering those after it. Undo and redo leave .flags out and take the default of CommandRow;
// the other rows all set changes_document. The five rows for new documents and snapshots ask only
// for an open document, so a snapshot number that names nothing is not caught by the check and is
// left to the handler. The designated initializers must keep the order in which CommandRow
// declares its fields, or the table does not compile.
constexpr CommandRow rows[] = {
    {.position = 763,
     .id = "history.undo",
     .title = "Undo",
     .signature = "{} (the same action as `edit.undo`)",
     .check = check_can_undo,
     .handler = undo_command},
    {.position = 764,
     .id = "history.redo",
     .title = "Redo",
     .signature = "{} (the same action as `edit.redo`)",
     .check = check_can_redo,
     .handler = redo_command},
    {.position = 765,
     .id = "history.deleteState",
     .title = "Delete State",
     .signature =
         R"~({"state":int? (0 = oldest; default: the current state; that state and every later one are deleted)} → {states,current})~",
     .check = check_can_delete_state,
     .handler = history_delete_state,
     .flags = flag::changes_document},
    {.position = 766,
     .id = "history.newDocument",
     .title = "New Document from State",
     .signature =
         R"~({"state":int? (0 = oldest; default: the current state),"name":str? (default: the state's step name)} → {document,name})~",
     .check = check_document_open,
     .handler = history_new_document,
     .flags = flag::changes_document},
    {.position = 767,
     .id = "history.newSnapshot",
     .title = "New Snapshot",
     .signature =
         R"~({"name":str? (default "Snapshot {id}"),"from":"fullDocument|mergedLayers|currentLayer"="fullDocument"} → {snapshot,name})~",
     .check = check_document_open,
     .handler = history_new_snapshot,
     .flags = flag::changes_document},
    {.position = 768,
     .id = "history.selectSnapshot",
     .title = "Select Snapshot",
     .signature = R"~({"snapshot":u64} → {snapshot,name})~",
     .check = check_document_open,
     .handler = history_select_snapshot,
     .flags = flag::changes_document},
    {.position = 769,
     .id = "history.renameSnapshot",
     .title = "Rename Snapshot",
     .signature = R"~({"snapshot":u64,"name":str} → {snapshot,name})~",
     .check = check_document_open,
     .handler = history_rename_snapshot,
     .flags = flag::changes_document},
    {.position = 770,
     .id = "history.deleteSnapshot",
     .title = "Delete Snapshot",
     .signature = R"~({"snapshot":u64} → {snapshot,snapshots})~",
     .check = check_document_open,
     .handler = history_delete_snapshot,
     .flags = flag::changes_document},
    {.position = 771,
     .id = "history.selectState",
     .title = "Select History State",
     .signature =
         R"~({"state":int (0 = oldest; numbers past the current state name the redo steps, next redo first)} → {state,changed,current?})~",
     .check = check_can_select_state,
     .handler = history_select_state,
     .flags = flag::changes_document},
};

} // namespace

// The span covers an array with static storage, so it stays valid for the whole run and callers
// may keep it. Its length comes from the array itself, so a new row needs no change here.
std::span<const CommandRow> history_rows() noexcept { return rows; }

} // namespace engine::history_cmds
