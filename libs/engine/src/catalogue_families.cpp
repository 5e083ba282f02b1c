// The command families of the catalogue, in one explicit list, and the rules that hold for every
// id with a given prefix. A family is the first segment of its ids; its rows live in
// src/<family>_cmds/, one function per group of related commands.

#include "catalogue_families.hpp"

#include "actions_cmds/actions_rows.hpp"
#include "brush_cmds/brush_rows.hpp"
#include "channel_cmds/channel_rows.hpp"
#include "clone_source_cmds/clone_source_rows.hpp"
#include "color_cmds/color_rows.hpp"
#include "command_cmds/command_rows.hpp"
#include "count_cmds/count_rows.hpp"
#include "document_cmds/document_rows.hpp"
#include "edit_cmds/edit_rows.hpp"
#include "file_cmds/file_rows.hpp"
#include "filter_cmds/filter_rows.hpp"
#include "gradient_cmds/gradient_rows.hpp"
#include "history_cmds/history_rows.hpp"
#include "image_cmds/image_rows.hpp"
#include "jobs_cmds/jobs_rows.hpp"
#include "layer_cmds/layer_rows.hpp"
#include "layer_comp_cmds/layer_comp_rows.hpp"
#include "measurement_log_cmds/measurement_log_rows.hpp"
#include "notes_cmds/notes_rows.hpp"
#include "paint_cmds/paint_rows.hpp"
#include "path_cmds/path_rows.hpp"
#include "pattern_cmds/pattern_rows.hpp"
#include "plugin_cmds/plugin_rows.hpp"
#include "prefs_cmds/prefs_rows.hpp"
#include "select_cmds/select_rows.hpp"
#include "session_cmds/session_rows.hpp"
#include "shape_cmds/shape_rows.hpp"
#include "slice_cmds/slice_rows.hpp"
#include "style_cmds/style_rows.hpp"
#include "swatches_cmds/swatches_rows.hpp"
#include "timeline_cmds/timeline_rows.hpp"
#include "tool_cmds/tool_rows.hpp"
#include "tools_cmds/tools_rows.hpp"
#include "type_cmds/type_rows.hpp"
#include "variables_cmds/variables_rows.hpp"
#include "view_cmds/view_rows.hpp"

#include <algorithm>
#include <array>

namespace engine {
namespace {

constexpr CommandFamily families[] = {
    {"layer",
     {layer_cmds::layer_rows, layer_cmds::arrange_rows, layer_cmds::content_rows,
      layer_cmds::masks_rows, layer_cmds::style_rows, layer_cmds::smart_rows,
      layer_cmds::video_rows, layer_cmds::structure_rows, layer_cmds::layer_mask_rows}},
    {"filter",
     {filter_cmds::blur_rows, filter_cmds::effect_rows, filter_cmds::filter_rows,
      filter_cmds::gallery_rows}},
    {"edit",
     {edit_cmds::edit_rows, edit_cmds::fill_rows, edit_cmds::transform_rows,
      edit_cmds::preference_rows}},
    {"image", {image_cmds::mode_rows, image_cmds::image_rows, image_cmds::analysis_rows}},
    {"type", {type_cmds::type_rows, type_cmds::option_rows, type_cmds::style_rows}},
    {"file", {file_cmds::file_rows, file_cmds::automate_rows, file_cmds::export_rows}},
    {"select", {select_cmds::select_rows}},
    {"view", {view_cmds::view_rows}},
    {"paint", {paint_cmds::paint_rows}},
    {"channel", {channel_cmds::channel_rows}},
    {"path", {path_cmds::path_rows}},
    {"actions", {actions_cmds::actions_rows}},
    {"brush", {brush_cmds::brush_rows}},
    {"layerComp", {layer_comp_cmds::layer_comp_rows}},
    {"gradient", {gradient_cmds::gradient_rows}},
    {"swatches", {swatches_cmds::swatches_rows}},
    {"document", {document_cmds::document_rows}},
    {"pattern", {pattern_cmds::pattern_rows}},
    {"tools", {tools_cmds::tools_rows}},
    {"shape", {shape_cmds::shape_rows}},
    {"history", {history_cmds::history_rows}},
    {"count", {count_cmds::count_rows}},
    {"slice", {slice_cmds::slice_rows}},
    {"timeline", {timeline_cmds::timeline_rows}},
    {"style", {style_cmds::style_rows}},
    {"tool", {tool_cmds::tool_rows}},
    {"cloneSource", {clone_source_cmds::clone_source_rows}},
    {"plugin", {plugin_cmds::plugin_rows}},
    {"notes", {notes_cmds::notes_rows}},
    {"prefs", {prefs_cmds::prefs_rows}},
    {"measurementLog", {measurement_log_cmds::measurement_log_rows}},
    {"jobs", {jobs_cmds::jobs_rows}},
    {"session", {session_cmds::session_rows}},
    {"command", {command_cmds::command_rows}},
    {"color", {color_cmds::color_rows}},
    {"variables", {variables_cmds::variables_rows}},
};

constexpr void (*generators[])(std::vector<CatalogueEntry> &) = {
    image_cmds::adjustment_entries,
    path_cmds::anchor_edit_entries,
};

struct PrefixRule {
  std::string_view prefix;
  CommandFlags flags;
};

// Rules for every id that starts with a prefix, catalogue commands or not: the window's own
// commands and the tests' private tables follow them too.
constexpr PrefixRule prefix_rules[] = {
    {"filter.",
     flag::mask_target | flag::edits_target | flag::layer_edit | flag::repeatable_filter},
    {"image.adjustments.", flag::edits_target | flag::layer_edit},
    {"paint.", flag::layer_edit},
    {"actions.", flag::never_recorded},
    {"jobs.", flag::busy_exempt},
    {"help.", flag::busy_exempt},
    {"view.", flag::busy_exempt},
    {"tools.", flag::busy_exempt},
    {"window.", flag::busy_exempt},
    {"brush.presets.", flag::busy_exempt},
    {"gradient.presets.", flag::busy_exempt},
};

// Commands the window runs itself, never listed in the catalogue, that the road's rules name.
constexpr WindowCommand window_command_list[] = {
    {"view.zoomIn", flag::always_recorded},      {"view.zoomOut", flag::always_recorded},
    {"view.fitOnScreen", flag::always_recorded}, {"view.actualPixels", flag::always_recorded},
    {"file.save", flag::always_recorded},        {"file.saveAs", flag::always_recorded},
    {"edit.preferences", flag::busy_exempt},
};

} // namespace

std::span<const CommandFamily> command_families() noexcept { return families; }

void append_generated_entries(std::vector<CatalogueEntry> &out) {
  for (const auto generate : generators)
    generate(out);
}

CommandFlags prefix_flags(std::string_view id) noexcept {
  CommandFlags flags = 0;
  for (const PrefixRule &rule : prefix_rules)
    if (id.starts_with(rule.prefix))
      flags |= rule.flags;
  return flags;
}

std::span<const WindowCommand> window_commands() noexcept { return window_command_list; }

CommandFlags window_command_flags(std::string_view id) noexcept {
  const auto it = std::find_if(std::begin(window_command_list), std::end(window_command_list),
                               [&](const WindowCommand &command) { return command.id == id; });
  return it == std::end(window_command_list) ? 0 : it->flags;
}

} // namespace engine
