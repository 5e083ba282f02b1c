// Catalogue rows of the "brush." commands.

#include "brush_cmds/brush_rows.hpp"

#include "brush_cmds/brush_handlers.hpp"

#include "engine/availability.hpp"

namespace engine::brush_cmds {
namespace {

// Ties a command id in each row to its title, its parameter text and, where given, a check and the
// function that runs it; a field left out keeps its default. Positions rise down the table with
// gaps, as from 323 to 325 and from 333 to 705. The signature is plain text, so a default written
// there must be kept equal to the handler's own: "captureSize":bool=true matches the fallback true
// in brush_presets_save. Rows that edit presets carry changes_document too; list and get carry no
// flag. The ~ delimiter is needed because the importImage text holds a closing bracket followed by
// a quote.
constexpr CommandRow rows[] = {
    {.position = 317,
     .id = "brush.presets.list",
     .title = "List Brush Presets",
     .signature = R"~({"full":bool=false})~",
     .handler = brush_presets_list},
    {.position = 318,
     .id = "brush.presets.save",
     .title = "Save Brush Preset",
     .signature =
         R"~({"name":string,"brush":{…BrushSettings}?=current brush,"captureSize":bool=true (false: picking it keeps the tool's size),"toolSettings":bool=true (false: picking it keeps the tool's mode, opacity, flow and pressure buttons),"color":bool=false (picking it sets the foreground to the current foreground)})~",
     .handler = brush_presets_save,
     .flags = flag::changes_document},
    {.position = 319,
     .id = "brush.presets.update",
     .title = "Update Brush Preset",
     .signature =
         R"~({"name":string?=the preset the current brush was picked from,"brush":{…BrushSettings}?=current brush})~",
     .handler = brush_presets_update,
     .flags = flag::changes_document},
    {.position = 320,
     .id = "brush.presets.delete",
     .title = "Delete Brush Preset",
     .signature = R"~({"name":string})~",
     .handler = brush_presets_delete,
     .flags = flag::changes_document},
    {.position = 321,
     .id = "brush.presets.setCurrent",
     .title = "Set Current Brush Preset",
     .signature = R"~({"name":string})~",
     .handler = brush_set_current,
     .flags = flag::changes_document},
    {.position = 322,
     .id = "brush.defineFromSelection",
     .title = "Define Brush Preset…",
     .signature = R"~({"name":string})~",
     .check = check_brush_source,
     .handler = brush_define_from_selection,
     .flags = flag::changes_document},
    {.position = 323,
     .id = "brush.get",
     .title = "Get Brush",
     .signature = "{}",
     .handler = brush_get},
    {.position = 325,
     .id = "brush.presets.rename",
     .title = "Rename Brush",
     .signature = R"~({"name":string,"newName":string} → {name})~",
     .flags = flag::changes_document},
    {.position = 326,
     .id = "brush.presets.move",
     .title = "Move Brush",
     .signature =
         R"~({"name":string,"group":string?=its group ("" = ungrouped),"folder":[name]? (nested folder names in the group, outermost first; [] = the group itself)=before's folder, else its own if it stays in its group, else [],"before":name? (preset to land before, in that folder) | "index":n? (position in the group)=end of the folder} → {name, group, folder, index})~",
     .flags = flag::changes_document},
    {.position = 327,
     .id = "brush.presets.moveGroup",
     .title = "Move Brush Group",
     .signature =
         R"~({"group":string,"folder":[name]? (move this nested folder instead),"into":{"group":string?,"folder":[name]?}? (move it inside that folder of that group, [] = directly in the group; no group = out to the top level as a group of its own; the folder keeps its content),"before":group? (or sibling folder name, in its new place with `into`) | "index":n? (group or sibling folder position, without `into`)=end} → {group, folder?, index})~",
     .flags = flag::changes_document},
    {.position = 328,
     .id = "brush.presets.renameGroup",
     .title = "Rename Brush Group",
     .signature =
         R"~({"group":string,"folder":[name]? (rename this nested folder instead),"newName":string} → {group, folder?})~",
     .flags = flag::changes_document},
    {.position = 329,
     .id = "brush.presets.deleteGroup",
     .title = "Delete Brush Group",
     .signature =
         R"~({"group":string,"folder":[name]? (delete this nested folder instead)} → {deleted, count})~",
     .flags = flag::changes_document},
    {.position = 332,
     .id = "brush.presets.importAbr",
     .title = "Import Brushes…",
     .signature =
         R"~({"path":".abr file"?,"data":base64 bytes?,"group":string?=file name,"replace":bool=true (replace a group of the same name),"select":bool=false (make the first imported preset current)} → {group, imported, count, folders (nested folders kept from the file), version, warnings})~",
     .flags = flag::changes_document},
    {.position = 333,
     .id = "brush.presets.importImage",
     .title = "Import Brush from Image…",
     .signature =
         R"~({"path":"image file (PNG, JPEG, TIFF, PSD…)"?,"data":base64 bytes?,"fileName":string? (with data: the file's name, for its format and the default preset name),"name":string?=file name,"select":bool=true (make it the current brush)} → {name, width, height})~",
     .flags = flag::changes_document},
    {.position = 705,
     .id = "brush.texturePattern",
     .title = "Brush Texture Pattern",
     .signature =
         R"~({"pattern":id|name,"scale":1..1000?,"enabled":bool=true} (sets the session brush's Texture to that pattern))~",
     .check = check_document_open,
     .flags = flag::changes_document},
};

} // namespace

// Hands out a view of the table, not a copy. The array has static storage, so the span and the
// rows behind it stay valid for the whole run and a caller may keep pointers to them. The length
// comes from the array itself, so a row added above shows up here with no count to change. Nothing
// is allocated, so there is nothing to throw, and the rows are constant, so several threads can
// read them without a lock.
std::span<const CommandRow> brush_rows() noexcept { return rows; }

} // namespace engine::brush_cmds
