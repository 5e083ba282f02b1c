/*
 * Builds the table of tools the server offers, tying each name to its published schema, its
 * parameter record and its handler. The static rows are turned into entries once per
 * build_tool_catalogue call, and the "tools/list" answer is then derived from those entries and
 * kept beside them. The stored definitions stay undecorated: titles, annotations and the ban on
 * extra properties are added to copies made for the listing.
 */
#include "mcp/tool_catalogue.hpp"

#include "mcp/tools.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace automation {
namespace {

using Json = nlohmann::json;

// One tool as written in the source. `record` is a name that build_tool_catalogue resolves through
// find_record, and `call` is the handler that call_tool ends up invoking.
struct ToolRow {
  std::string_view name;
  std::string_view record; // empty: no parameters
  ToolCall call;
  std::string_view description;
};

// The array size must match the number of rows. Too many rows fail to compile, but too few leave
// blank ones at the end, which would be registered under an empty name. Row order has no effect on
// the listing, which follows the map's order. Two names may share a handler, as doc_render_preview
// and render_preview do.
const std::array<ToolRow, 25> &tool_rows() {
  static const std::array<ToolRow, 25> rows = {{
      {"session_list", "", tool_session_list,
       "List open documents (index, name, size, dirty) and the active index."},
      {"doc_open", "OpenParams", tool_doc_open,
       "Open an image or document file and make it active. Returns index, size and import "
       "warnings."},
      {"doc_place", "PlaceParams", tool_doc_place,
       "Place a file into the document as a Smart Object layer (Place Embedded), reading `path` "
       "beneath the read root. `scale` (percent), `fit` and `center` are the command's own."},
      {"doc_export_layers", "ExportLayersParams", tool_doc_export_layers,
       "Export each exported layer of the document as its own file beneath the write root (the "
       "capability-scoped Layers to Files). A file that already exists is an error, not an "
       "overwrite."},
      {"doc_export_data_sets", "ExportDataSetsParams", tool_doc_export_data_sets,
       "Export every data set of the document as its own flattened file beneath the write root "
       "(the capability-scoped Export Data Sets). The batch is planned first, so colliding "
       "filenames are refused before any file is written."},
      {"doc_import_data_sets", "ImportDataSetsParams", tool_doc_import_data_sets,
       "Import a data set CSV from the read root into the document (the capability-scoped "
       "Import Variable Data Sets)."},
      {"doc_new", "NewParams", tool_doc_new,
       "Create a new document (defaults: 1920x1080 RGB 8-bit white)."},
      {"doc_save", "SaveParams", tool_doc_save,
       "Save the document. `.velmar` is the lossless native format (incremental); other "
       "extensions (psd, png, jpg, tif, webp, exr, …) export. Without `path` only a PSD, PSB or "
       ".velmar document is written back to its own         file. Returns warnings about "
       "anything the format cannot hold."},
      {"doc_export", "SaveParams", tool_doc_export,
       "Export the document to another format (same as doc_save with an explicit "
       "path/format)."},
      {"doc_inspect", "DocIndex", tool_doc_inspect,
       "Document state as JSON: layer tree (top to bottom), history, selection, active layer."},
      {"doc_render_preview", "PreviewParams", tool_render_preview,
       "Render the flattened document and return it as a PNG image (bridge mode: window "
       "screenshot)."},
      {"render_preview", "PreviewParams", tool_render_preview,
       "Render a bounded flattened PNG preview (bridge mode: app window screenshot)."},
      {"doc_select", "SelectParams", tool_doc_select, "Make the document at `index` active."},
      {"doc_close", "DocIndex", tool_doc_close,
       "Close a document (default: the active one) without saving."},
      {"command_list", "ListParams", tool_command_list,
       "List engine commands. Returns a JSON array (no wrapper object) of {id, label, menu: "
       "[path], shortcut: string|null, params: doc string, enabled: bool, disabledReason: "
       "string|null, needsDocument: bool}. `disabledReason` says why a command is off (null when "
       "enabled); `needsDocument` is true when it is off because no document is open: create or "
       "open one first (doc_new, doc_open)."},
      {"command_run", "RunParams", tool_command_run,
       "Run an engine command by id with JSON params (see command_list). Returns the command's "
       "JSON result. Long commands (filters, Content-Aware Fill/Scale, Vizuroduve, brush import) "
       "wait to finish unless `wait` is false: then they run as a background job and the result "
       "is {job: id} (see jobs_list, jobs_cancel)."},
      {"jobs_list", "", tool_jobs_list,
       "List background jobs: running ones with progress (0-1), message and elapsed time, then "
       "the last few that ended (state done|failed|cancelled with their result or error). "
       "Finished jobs are applied first."},
      {"jobs_cancel", "JobCancelParams", tool_jobs_cancel,
       "Cancel a background job by id (or every running job when `job` is omitted). The "
       "document is left unchanged."},
      {"command_batch", "BatchParams", tool_command_batch,
       "Run several engine commands in one call, in order (fewer round trips). Returns "
       "{completed, failed, results:[{ok, result|error}]}; stops at the first error unless "
       "stop_on_error is false. Not an atomic transaction: earlier successful steps stay applied "
       "(no rollback)."},
      {"ui_inspect", "", tool_ui_inspect,
       "Bridge mode: full UI state of the live app (tool, panels, views, dialogs, windows). For "
       "the menu tree, call `control_call` with method `ui.menu.list`."},
      {"ui_screenshot", "ScreenshotParams", tool_ui_screenshot,
       "Bridge mode: screenshot of the live app window as PNG."},
      {"ui_pointer", "PointerParams", tool_ui_pointer,
       "Bridge mode: send pointer events (document coordinates) to the active tool; with a "
       "Color Picker open they sample the image into it instead."},
      {"ui_menu_invoke", "MenuParams", tool_ui_menu_invoke,
       "Bridge mode: activate a menu item by id."},
      {"ui_set", "UiSetParams", tool_ui_set,
       "Bridge mode: change UI state (tool, panels, dock, zoom, center, fit, theme, brush "
       "settings; see `fields`). Unknown fields are an error."},
      {"control_call", "ControlParams", tool_control_call,
       "Bridge mode: call any control-protocol method (docs/control-protocol.md) with raw "
       "params."},
  }};
  return rows;
}

// The schema for tools without parameters. It has an empty "properties" object, so
// unknown_argument refuses whatever name a client passes to such a tool.
const Json &empty_object_schema() {
  static const Json schema{{"properties", Json::object()}, {"type", "object"}};
  return schema;
}

// A record's published schema: no root "title" or "description", references written out.
Json input_schema(const RecordSpec &record) {
  Json schema = record_schema(record);
  // Tool arguments are a JSON object, so a record whose schema has another root type cannot be
  // published. The exception is not caught in build_tool_catalogue, so one bad record stops the
  // whole catalogue from being built.
  const auto type = schema.find("type");
  if (type == schema.end() || !type->is_string() || *type != "object")
    throw std::logic_error(
        fmt::format("Invalid input schema for `{}`: root type is not object", record.name));
  schema.erase("title");
  schema.erase("description");
  Json defs = Json::object();
  // The definitions are moved out before the key is erased, because erasing it destroys them and
  // the inlining step below still needs them.
  if (const auto found = schema.find("$defs"); found != schema.end()) {
    if (found->is_object())
      defs = std::move(*found);
    schema.erase("$defs");
  }
  inline_schema_refs(schema, defs);
  return schema.is_object() ? schema : Json::object();
}

// Turns a tool name into a title by replacing underscores with spaces and raising the first
// letter, so "doc_export_layers" becomes "Doc export layers". Only a first letter from a to z is
// changed, and an empty name stays empty.
std::string display_title(std::string_view name) {
  std::string title(name);
  for (char &c : title)
    if (c == '_')
      c = ' ';
  if (!title.empty() && title[0] >= 'a' && title[0] <= 'z')
    title[0] = static_cast<char>(title[0] - 'a' + 'A');
  return title;
}

// Names the tools announced as read-only. The list is kept by hand and a name not in it counts as
// changing state, so a new tool that only reads must be added here to get the hint. jobs_list is
// left out; by its description it applies finished jobs first.
bool read_only_tool(std::string_view name) {
  constexpr std::array<std::string_view, 7> kReadOnly = {
      "session_list", "doc_inspect", "doc_render_preview", "render_preview",
      "command_list", "ui_inspect",  "ui_screenshot"};
  return std::find(kReadOnly.begin(), kReadOnly.end(), name) != kReadOnly.end();
}

// Tools that add a document or a layer. They are not read-only, yet decorate_listed_tool does not
// mark them destructive; a new tool that is in neither list is marked destructive.
bool creating_tool(std::string_view name) {
  return name == "doc_new" || name == "doc_open" || name == "doc_place";
}

} // namespace

// The pointer leads into the map, so it is valid only while the catalogue and that entry exist.
// Null means there is no such tool, which call_tool reports after its early checks.
const ToolEntry *ToolCatalogue::find(std::string_view name) const {
  const auto it = tools.find(name);
  return it == tools.end() ? nullptr : &it->second;
}

ToolCatalogue build_tool_catalogue() {
  ToolCatalogue catalogue;
  for (const ToolRow &row : tool_rows()) {
    // An empty record name gives a null record, and that choice carries through: the tool
    // publishes the empty schema and call_tool skips reading its arguments.
    const RecordSpec *record = row.record.empty() ? nullptr : find_record(row.record);
    Json definition{{"description", row.description},
                    {"inputSchema", record ? input_schema(*record) : empty_object_schema()},
                    {"name", row.name}};
    // emplace keeps the first entry when a name occurs twice, so a repeated row would be dropped
    // without an error. The entry stores a pointer to the record, which must therefore outlive the
    // catalogue.
    catalogue.tools.emplace(std::string(row.name),
                            ToolEntry{std::move(definition), record, row.call});
  }
  // This has to come after the loop, since it reads the filled map. "tools/list" answers with this
  // stored value, so later changes to `tools` would not show up in it.
  catalogue.listing = listed_tools(catalogue);
  return catalogue;
}

// Takes the definition by value, so the entry in the catalogue is left as it was and only the
// listed copy gains the extra keys.
Json decorate_listed_tool(Json definition) {
  const std::string name = definition.value("name", "");
  const std::string title = display_title(name);
  const bool read_only = read_only_tool(name);
  definition["title"] = title;
  // The hints follow from the two name lists. doc_inspect is read-only and idempotent but not
  // destructive, doc_new is none of the three, and doc_close is destructive only.
  definition["annotations"] = Json{{"destructiveHint", !read_only && !creating_tool(name)},
                                   {"idempotentHint", read_only},
                                   {"openWorldHint", false},
                                   {"readOnlyHint", read_only},
                                   {"title", title}};
  // Tells clients what call_tool enforces through unknown_argument: a name outside "properties" is
  // refused.
  definition["inputSchema"]["additionalProperties"] = false;
  return definition;
}

Json listed_tools(const ToolCatalogue &catalogue) {
  Json tools = Json::array();
  for (const auto &[name, entry] : catalogue.tools) // the map keeps names in byte order
    tools.push_back(decorate_listed_tool(entry.definition));
  return tools;
}

} // namespace automation
