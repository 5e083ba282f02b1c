// What one menu entry shows of the engine's state: whether its id runs, whether it runs now,
// its default shortcut and its check mark.

#include "editor_ui/menu_model.hpp"
#include "editor_ui/menu_table.hpp"

#include "doc/document.hpp"
#include "engine/catalogue.hpp"
#include "engine/engine.hpp"
#include "engine/run_command.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <utility>

namespace ui {

namespace {

// When the engine carries its own command table, that table alone answers; the global lookup is
// used just when there is none.
const engine::CommandSpec *spec_of(const engine::Engine &engine, std::string_view id) {
  return engine.commands ? engine.commands->find(id) : engine::find_command(id);
}

// Menu ids paired with the document mode that ticks them; an id missing here shows no check mark
// for the mode.
constexpr std::array<std::pair<std::string_view, color::ColorMode>, 8> kModeItems = {{
    {"image.mode.bitmap", color::ColorMode::Bitmap},
    {"image.mode.grayscale", color::ColorMode::Grayscale},
    {"image.mode.duotone", color::ColorMode::Duotone},
    {"image.mode.indexedColor", color::ColorMode::Indexed},
    {"image.mode.rgb", color::ColorMode::Rgb},
    {"image.mode.cmyk", color::ColorMode::Cmyk},
    {"image.mode.lab", color::ColorMode::Lab},
    {"image.mode.multichannel", color::ColorMode::Multichannel},
}};

constexpr std::array<std::pair<std::string_view, color::SampleFormat>, 3> kDepthItems = {{
    {"image.mode.bits8", color::SampleFormat::U8},
    {"image.mode.bits16", color::SampleFormat::U16},
    {"image.mode.bits32", color::SampleFormat::F32},
}};

MenuCheck check_of(bool on) { return on ? MenuCheck::Checked : MenuCheck::Unchecked; }

// Gives null when no document is active or the stored index lies past the end of the list, so
// callers must test the result.
const doc::Document *active_document(const engine::Engine &engine) {
  if (!engine.active_document || *engine.active_document >= engine.documents.size())
    return nullptr;
  return engine.documents[*engine.active_document].state.get();
}

} // namespace

// An id counts as existing if it names a command, a quick action or a tool. Existing does not mean
// runnable: command_enabled_now decides that.
bool command_exists(const engine::Engine &engine, std::string_view id) {
  if (spec_of(engine, id) || find_quick_action(id))
    return true;
  const auto tools = engine::tool_rows();
  return std::any_of(tools.begin(), tools.end(),
                     [&](const engine::ToolRow &tool) { return tool.id == id; });
}

// Needs a command spec with a run function as well as the engine's consent, so an id known just as
// a quick action or a tool is reported as disabled.
bool command_enabled_now(const engine::Engine &engine, std::string_view id) {
  const engine::CommandSpec *spec = spec_of(engine, id);
  return spec && spec->run && engine::can_run_command(engine, id);
}

// The first source with a shortcut wins: quick action, then command spec, then menu table. A
// source that knows the id but has no shortcut does not stop the search.
std::optional<std::string> default_shortcut_for(const engine::Engine &engine, std::string_view id) {
  if (const auto *quick = find_quick_action(id); quick && quick->shortcut)
    return std::string(*quick->shortcut);
  if (const engine::CommandSpec *spec = spec_of(engine, id); spec && spec->shortcut)
    return spec->shortcut;
  if (const MenuTableRow *row = find_menu_row(id); row && !row->shortcut.empty())
    return std::string(row->shortcut);
  return std::nullopt;
}

// Mode and depth entries are toggles even without a document, when they show as Unchecked. For an
// RGB document with 8 bits, "image.mode.rgb" and "image.mode.bits8" are Checked and their siblings
// are not.
MenuCheck menu_checked_state(const engine::Engine &engine, std::string_view id) {
  const doc::Document *document = active_document(engine);
  for (const auto &[item, mode] : kModeItems)
    if (item == id)
      return check_of(document && document->mode == mode);
  for (const auto &[item, depth] : kDepthItems)
    if (item == id)
      return check_of(document && document->depth == depth);
  // Ids in neither table have no check mark at all, which differs from an unticked one.
  return MenuCheck::NotToggle;
}

} // namespace ui
