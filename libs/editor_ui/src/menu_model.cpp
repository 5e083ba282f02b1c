// Building the menu model, one step after another in the order the menus need them.

#include "editor_ui/menu_model.hpp"
#include "editor_ui/menu_table.hpp"

#include "doc/document.hpp"
#include "doc/layer_tree.hpp"
#include "engine/catalogue.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"
#include "engine/menu_customization.hpp"
#include "settings/preferences.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <utility>
#include <variant>

namespace ui {

using Json = nlohmann::json;

namespace {

// Marks labels that open a dialog; it is stripped before labels are compared, so it makes no
// difference there.
constexpr std::string_view kEllipsis = "\u2026";

// Extras that stand right after a fixed entry and take its path.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kAnchoredExtras = {{
    {"file.newFromClipboard", "file.new"},
    {"filter.render.relight", "filter.render.lightingEffects"},
    {"view.resetView", "view.flipHorizontal"},
    {"filter.other.colorToAlpha", "filter.other.offset"},
}};

// Stored format keys with the names shown in the Quick Export label.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kQuickExportNames = {{
    {"png", "PNG"},
    {"jpg", "JPG"},
    {"gif", "GIF"},
    {"webp", "WebP"},
}};

// Strips repeated ellipses too, and returns a view into the label, so the label must outlive the
// result.
std::string_view without_ellipsis(std::string_view label) {
  while (label.ends_with(kEllipsis))
    label.remove_suffix(kEllipsis.size());
  return label;
}

// Looks up preferences[section][key] without throwing: a missing section, a section that is no
// object or a missing key gives null. The pointer refers into the preferences and is valid as long
// as they are unchanged.
const Json *member(const Json &preferences, std::string_view section, std::string_view key) {
  const auto outer = preferences.find(section);
  if (outer == preferences.end() || !outer->is_object())
    return nullptr;
  const auto inner = outer->find(key);
  return inner == outer->end() ? nullptr : &*inner;
}

// Fills in just the id, label and path; callers set the shortcut, state and colour they need on
// top of the defaults.
MenuEntry entry_for(std::string_view id, std::string_view label, std::vector<std::string> path) {
  MenuEntry entry;
  entry.id = std::string(id);
  entry.label = std::string(label);
  entry.path = std::move(path);
  return entry;
}

MenuEntry separator_on(std::vector<std::string> path) {
  return entry_for(kMenuSeparator, kMenuSeparator, std::move(path));
}

// Adds the fixed rows in table order, which later steps use as the frame to place extras in.
void add_table_rows(const engine::Engine &engine, std::vector<MenuEntry> &model) {
  for (const MenuTableRow &row : menu_table()) {
    MenuEntry entry = entry_for(row.id, row.label, split_menu_path(row.path));
    // Separators and rows whose id is unknown are kept in the model but disabled, and they take
    // their shortcut straight from the table, if it has one.
    const bool runs = !is_separator(row) && command_exists(engine, row.id);
    entry.shortcut = runs                   ? default_shortcut_for(engine, row.id)
                     : row.shortcut.empty() ? std::nullopt
                                            : std::optional(std::string(row.shortcut));
    entry.enabled = runs && command_enabled_now(engine, row.id);
    entry.checked = menu_checked_state(engine, row.id);
    model.push_back(std::move(entry));
  }
}

// Collects quick actions first and catalogue commands second. The order matters in merge_extras,
// where the earlier of two matching entries is the one that stays.
std::vector<MenuEntry> extra_entries(const engine::Engine &engine) {
  std::vector<MenuEntry> extras;
  for (const engine::WindowCommandRow &row : quick_actions()) {
    MenuEntry entry = entry_for(row.id, row.label, split_menu_path(row.menu));
    if (row.shortcut)
      entry.shortcut = std::string(*row.shortcut);
    entry.enabled = command_enabled_now(engine, row.id);
    entry.checked = menu_checked_state(engine, row.id);
    extras.push_back(std::move(entry));
  }
  const auto catalogue = engine.commands ? engine.commands->all() : engine::all_commands();
  for (const engine::CommandSpec &spec : catalogue) {
    // A command without a menu path is not meant for the menus and is left out.
    if (spec.menu_path.empty())
      continue;
    MenuEntry entry = entry_for(spec.id, spec.title, spec.menu_path);
    entry.shortcut = spec.shortcut;
    entry.enabled = command_enabled_now(engine, spec.id);
    extras.push_back(std::move(entry));
  }
  return extras;
}

// An extra is a duplicate if its id is present, or if the same menu already has its label apart
// from the ellipsis: "Offset…" and "Offset" under one path count as the same entry.
bool already_offered(const std::vector<MenuEntry> &model, const MenuEntry &extra) {
  const std::string_view label = without_ellipsis(extra.label);
  return std::any_of(model.begin(), model.end(), [&](const MenuEntry &entry) {
    return entry.id == extra.id ||
           (entry.path == extra.path && without_ellipsis(entry.label) == label);
  });
}

// Just after the last entry that satisfies `fits`; the end when none does.
template <class Fits> std::size_t after_last(const std::vector<MenuEntry> &model, Fits fits) {
  // Counts down from the size and looks at i - 1, so the unsigned index does not wrap and i is
  // already the insert position: a last match at index 2 gives 3.
  for (std::size_t i = model.size(); i > 0; --i)
    if (fits(model[i - 1]))
      return i;
  return model.size();
}

// Finds the insert index and, for an anchored extra, also changes its path to that of the anchor.
std::size_t place_of(const std::vector<MenuEntry> &model, MenuEntry &extra) {
  for (const auto &[id, anchor] : kAnchoredExtras) {
    if (extra.id != id)
      continue;
    const auto it = std::find_if(model.begin(), model.end(),
                                 [&](const MenuEntry &entry) { return entry.id == anchor; });
    // If the anchor is not in the model, the extra falls through to the general rule below and
    // keeps its own path.
    if (it != model.end()) {
      extra.path = it->path;
      return static_cast<std::size_t>(it - model.begin()) + 1;
    }
  }
  if (extra.path.empty())
    return after_last(model, [](const MenuEntry &entry) { return entry.path.empty(); });
  // Compares just the top-level menu, so an extra lands behind the last entry of that menu,
  // whatever submenu that entry is in.
  return after_last(model, [&](const MenuEntry &entry) {
    return !entry.path.empty() && entry.path.front() == extra.path.front();
  });
}

// The model grows during the loop, so an extra is also checked against those inserted before it,
// and extras of the same menu keep their order.
void merge_extras(std::vector<MenuEntry> extras, std::vector<MenuEntry> &model) {
  for (MenuEntry &extra : extras) {
    if (already_offered(model, extra))
      continue;
    // The position must be found before the entry is moved, since place_of reads and may change
    // it.
    const std::size_t at = place_of(model, extra);
    model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), std::move(extra));
  }
}

void apply_fixed_labels(const Json &preferences, std::vector<MenuEntry> &model) {
  const Json *format = member(preferences, "export", "quickExportFormat");
  // Stays in force when the preference is missing, is not a string or names an unknown format.
  std::string_view shown = "PNG";
  for (const auto &[key, name] : kQuickExportNames)
    if (format && format->is_string() && format->get_ref<const std::string &>() == key)
      shown = name;
  for (MenuEntry &entry : model) {
    if (entry.id == "file.export.quickExportAsPng")
      entry.label = "Quick Export as " + std::string(shown);
    else if (entry.id == "layer.smartObjects.revealInFinder")
      entry.label = "Show in Explorer";
  }
}

// Both pointers refer into the engine's data. The entry can be set while the layer is null, when
// the active id is not found in the tree, so callers test the layer.
struct ActiveLayer {
  const engine::DocumentEntry *entry = nullptr;
  const doc::Layer *layer = nullptr;
};

ActiveLayer active_layer_of(const engine::Engine &engine) {
  if (!engine.active_document || *engine.active_document >= engine.documents.size())
    return {};
  const engine::DocumentEntry &entry = engine.documents[*engine.active_document];
  if (!entry.active_layer)
    return {};
  return {&entry, doc::find_layer_by_id(entry.state->layers, *entry.active_layer)};
}

// Words two entries after the active layer: the mask entry names the action that would flip its
// state, and merging becomes Merge Group for a group.
void label_for_active_layer(const engine::Engine &engine, std::vector<MenuEntry> &model) {
  const ActiveLayer active = active_layer_of(engine);
  if (!active.layer)
    return;
  // With two or more layers selected the merge concerns the selection, so the plain label stays
  // even if the active layer is a group.
  const bool one_group = engine::selected_layer_ids(*active.entry).size() < 2 &&
                         std::holds_alternative<doc::GroupContent>(active.layer->content);
  for (MenuEntry &entry : model) {
    if (entry.id == "layer.layerMask.enabled" && active.layer->mask)
      entry.label = active.layer->mask->enabled ? "Disable Layer Mask" : "Enable Layer Mask";
    else if (entry.id == "layer.mergeLayers" && one_group)
      entry.label = "Merge Group";
  }
}

// One selected layer is clipped, or every selected layer after the first.
bool selection_is_clipped(const engine::Engine &engine) {
  const ActiveLayer active = active_layer_of(engine);
  if (!active.layer)
    return false;
  const auto selected = engine::selected_layer_ids(*active.entry);
  const auto clipped = [&](std::uint64_t id) {
    const doc::Layer *layer = doc::find_layer_by_id(active.entry->state->layers, id);
    return layer && layer->clipped;
  };
  if (selected.size() == 1)
    return clipped(selected.front());
  // The first selected layer is skipped, as it may be the unclipped base: for the ids 4, 5 and 6,
  // layers 5 and 6 must be clipped. An empty selection gives false.
  return selected.size() > 1 && std::all_of(selected.begin() + 1, selected.end(), clipped);
}

// The menus offer Release Clipping Mask only in place of Create Clipping Mask.
void swap_clipping_item(const engine::Engine &engine, std::vector<MenuEntry> &model) {
  // Removed first in every case, so the renamed entry below cannot appear twice.
  std::erase_if(model,
                [](const MenuEntry &entry) { return entry.id == "layer.releaseClippingMask"; });
  if (!selection_is_clipped(engine))
    return;
  for (MenuEntry &entry : model)
    if (entry.id == "layer.createClippingMask") {
      // The id changes before the enabled test, which must ask about the release command.
      // Shortcut, colour and position stay those of the create entry.
      entry.id = "layer.releaseClippingMask";
      entry.label = "Release Clipping Mask";
      entry.enabled = command_enabled_now(engine, entry.id);
    }
}

// Goes before whichever of the two entries comes first, so at most one separator is added; with
// neither present the model is unchanged.
void add_help_separator(std::vector<MenuEntry> &model) {
  const auto it = std::find_if(model.begin(), model.end(), [](const MenuEntry &entry) {
    return entry.id == "help.about" || entry.id == "help.systemInfo";
  });
  if (it != model.end())
    model.insert(it, separator_on({"Help"}));
}

void add_open_documents(const engine::Engine &engine, std::vector<MenuEntry> &model) {
  if (engine.documents.empty())
    return;
  // Taken before the block is built, so the separator and the documents go in together behind the
  // last Window entry.
  std::size_t at = after_last(model, [](const MenuEntry &entry) {
    return !entry.path.empty() && entry.path.front() == "Window";
  });
  std::vector<MenuEntry> block{separator_on({"Window"})};
  for (std::size_t i = 0; i < engine.documents.size(); ++i) {
    // The id ends in the index of the document, so it fits just the current document list, and the
    // model must be rebuilt when that list changes.
    MenuEntry entry = entry_for(std::string(kWindowDocumentPrefix) + std::to_string(i),
                                engine.documents[i].state->name, {"Window"});
    entry.enabled = true;
    // An empty optional equals no index, so without an active document all entries are Unchecked.
    entry.checked = engine.active_document == i ? MenuCheck::Checked : MenuCheck::Unchecked;
    block.push_back(std::move(entry));
  }
  model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
}

// The user's shortcut set overrides a default; an empty override removes the shortcut.
void apply_shortcut_overrides(const Json &preferences, std::vector<MenuEntry> &model) {
  for (MenuEntry &entry : model)
    entry.shortcut = engine::prefs_cmds::shortcut_override_text(preferences, entry.id,
                                                                std::move(entry.shortcut));
}

// Drops the hidden entries first, then colours those left.
void apply_menu_customisation(const Json &preferences, std::vector<MenuEntry> &model) {
  std::erase_if(model, [&](const MenuEntry &entry) {
    return engine::prefs_cmds::menu_item_hidden(preferences, entry.id);
  });
  const Json *shown = member(preferences, "interface", "showMenuColors");
  const Json *colours = member(preferences, "menus", "colors");
  // Colours need showMenuColors to be exactly true; a missing or non-boolean value turns them off.
  if (!shown || *shown != true || !colours || !colours->is_object())
    return;
  for (MenuEntry &entry : model)
    if (const auto it = colours->find(entry.id); it != colours->end() && it->is_string())
      entry.color = it->get<std::string>();
}

} // namespace

// Each step works on the result of the ones before. The extras need the table rows to find their
// place, and the overrides must follow the last step that adds entries. The clipping swap comes
// last, so hiding, colour and shortcut overrides are looked up under the create id and carry over
// to the release entry.
std::vector<MenuEntry> build_menu_model(const engine::Engine &engine) {
  const Json &record = engine.preference_record.json();
  // A record that is not an object is replaced by the defaults, so the later lookups can rely on
  // an object.
  const Json preferences = record.is_object() ? record : settings::default_preferences();
  std::vector<MenuEntry> model;
  model.reserve(menu_table().size() + quick_actions().size());
  add_table_rows(engine, model);
  merge_extras(extra_entries(engine), model);
  label_for_active_layer(engine, model);
  apply_fixed_labels(preferences, model);
  add_help_separator(model);
  add_open_documents(engine, model);
  apply_shortcut_overrides(preferences, model);
  apply_menu_customisation(preferences, model);
  swap_clipping_item(engine, model);
  return model;
}

} // namespace ui
