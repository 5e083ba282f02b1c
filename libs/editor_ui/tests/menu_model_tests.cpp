// The menu table's shape and its agreement with the engine's catalogue, and the menu model's
// state: availability, shortcuts with the user's overrides, merged extras, the open documents,
// hidden items and the labels and check marks that follow the document.
#include "editor_ui/menu_model.hpp"
#include "editor_ui/menu_table.hpp"

#include "doc/document.hpp"
#include "engine/catalogue.hpp"
#include "engine/engine.hpp"
#include "settings/preferences.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>

namespace {

using nlohmann::json;

engine::Engine menu_engine() { return engine::engine_new(engine::command_catalogue()); }

// The default preferences record with `change` merged in.
doc::JsonValue menu_preferences(const json &change) {
  // A merge patch goes into nested objects key by key: a change to one key under "export" keeps
  // the other defaults there. Arrays are replaced whole, and a null would delete its key.
  json record = settings::default_preferences();
  record.merge_patch(change);
  return doc::JsonValue(std::move(record));
}

// The check marks tested for colour mode and bit depth rest on this document being 8-bit RGB.
void open_rgb(engine::Engine &engine, std::string name) {
  (void)engine::add_document(engine, doc::new_document(std::move(name), 8, 8, color::ColorMode::Rgb,
                                                       color::SampleFormat::U8));
}

// Gives the first entry with this id, or null. Separators share one id and
// "edit.keyboardShortcuts" stands twice, so later entries with the same id are not reached. The
// pointer leads into `model` and is no longer valid once that vector is rebuilt.
const ui::MenuEntry *entry_of(const std::vector<ui::MenuEntry> &model, std::string_view id) {
  const auto it = std::find_if(model.begin(), model.end(),
                               [&](const ui::MenuEntry &entry) { return entry.id == id; });
  return it == model.end() ? nullptr : &*it;
}

// The index comes from subtracting pointers, which works because the entry lies in this same
// vector. A missing id gives -1, so callers check the result before indexing with it.
std::ptrdiff_t place_in(const std::vector<ui::MenuEntry> &model, std::string_view id) {
  const auto *entry = entry_of(model, id);
  return entry ? entry - model.data() : -1;
}

TEST(MenuTable, MenusHaveTheirRowsAndSeparatorsOnlyBetweenItems) {
  const auto rows = ui::menu_table();
  // These totals are exact, so adding or removing a row means changing them. 770 rows less 138
  // separators leave 632 items; the next test finds 631 different ids because one of them stands
  // twice.
  EXPECT_EQ(rows.size(), 770u);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), ui::is_separator), 138);
  // A vector, since the order in which the menus first appear is compared below and a set would
  // lose it.
  std::vector<std::string> top;
  std::set<std::string_view> by_path;
  for (const auto &row : rows) {
    by_path.insert(row.path);
    // The name is copied, because the split returns a temporary vector that is gone after this
    // statement.
    const auto first = ui::split_menu_path(row.path).front();
    if (std::find(top.begin(), top.end(), first) == top.end())
      top.push_back(first);
    EXPECT_LE(ui::split_menu_path(row.path).size(), 3u) << row.id;
    if (ui::is_separator(row)) {
      EXPECT_TRUE(row.shortcut.empty());
    }
    // Three separate dots are refused; an ellipsis is written as the single character U+2026, as
    // in the "Other" submenu of Filter.
    EXPECT_FALSE(row.label.ends_with("...")) << row.id;
  }
  EXPECT_EQ(top, (std::vector<std::string>{"File", "Edit", "Image", "Layer", "Type", "Select",
                                           "Filter", "View", "Window"}));
  EXPECT_EQ(by_path.size(), 65u);
  // Each menu's items, a submenu standing where the first row leading into it stands.
  std::map<std::string, std::vector<std::string>> items;
  // A row under "Layer>Smart Objects>Stack Mode" puts "Layer>Smart Objects" into the list of
  // "Layer", the full path into the list of "Layer>Smart Objects", and its own id into the last
  // list. Without the submenu entries, two separators with only a submenu between them would look
  // adjacent.
  for (const auto &row : rows) {
    const auto names = ui::split_menu_path(row.path);
    std::string menu = names.front();
    for (std::size_t depth = 1; depth < names.size(); ++depth) {
      const std::string submenu = menu + ">" + names[depth];
      auto &list = items[menu];
      if (std::find(list.begin(), list.end(), submenu) == list.end())
        list.push_back(submenu);
      menu = submenu;
    }
    items[menu].push_back(std::string(row.id));
  }
  for (const auto &[menu, list] : items) {
    // No list is empty here: each one gets an item in the same pass that creates it.
    EXPECT_NE(list.front(), ui::kMenuSeparator) << menu;
    EXPECT_NE(list.back(), ui::kMenuSeparator) << menu;
    for (std::size_t i = 1; i < list.size(); ++i)
      EXPECT_FALSE(list[i - 1] == ui::kMenuSeparator && list[i] == ui::kMenuSeparator) << menu;
  }
}

TEST(MenuTable, IdsAreUniqueAndEngineRowsAreLabelledByTheCatalogue) {
  std::map<std::string_view, int> seen;
  std::set<std::string_view> in_catalogue;
  std::set<std::string_view> relabelled;
  for (const auto &row : ui::menu_table()) {
    if (ui::is_separator(row))
      continue;
    // The keys are views of the ids in the table, so the table has to outlive these containers.
    ++seen[row.id];
    // Rows the engine does not know are the window's own commands; they have no catalogue title to
    // compare with.
    if (const auto *spec = engine::find_command(row.id)) {
      in_catalogue.insert(row.id);
      if (spec->title != row.label)
        relabelled.insert(row.id);
    }
  }
  EXPECT_EQ(seen.size(), 631u);
  for (const auto &[id, count] : seen)
    EXPECT_EQ(count, id == "edit.keyboardShortcuts" ? 2 : 1) << id;
  // Of the 631 ids, 487 are engine commands, which leaves 144 that the catalogue does not list.
  EXPECT_EQ(in_catalogue.size(), 487u);
  // The menus word these items differently from their catalogue titles.
  const std::set<std::string_view> worded = {"edit.preferences.general",
                                             "edit.preferences.integrations",
                                             "edit.preferences.rawDefaults",
                                             "image.mode.bitmap",
                                             "image.mode.duotone",
                                             "image.mode.indexedColor",
                                             "layer.new.layerFromBackground",
                                             "layer.new.backgroundFromLayer",
                                             "layer.delete",
                                             "layer.layerMask.enabled",
                                             "layer.layerMask.linked",
                                             "layer.vectorMask.revealAll",
                                             "layer.vectorMask.hideAll",
                                             "layer.vectorMask.currentPath",
                                             "layer.vectorMask.delete",
                                             "layer.rasterize.shape",
                                             "layer.rasterize.vectorMask",
                                             "layer.newAdjustmentLayer.invert",
                                             "select.inverse"};
  // Equality works both ways: a label that starts to differ from its title must be added to the
  // list, and one that comes to agree with it must be taken out.
  EXPECT_EQ(relabelled, worded);
  // This id stands twice in the table, and the lookup has to settle on the row in Edit.
  EXPECT_EQ(ui::find_menu_row("edit.keyboardShortcuts")->path, "Edit");
  EXPECT_EQ(ui::quick_actions().size(), 74u);
  EXPECT_EQ(ui::split_menu_path("Layer>Smart Objects>Stack Mode"),
            (std::vector<std::string>{"Layer", "Smart Objects", "Stack Mode"}));
  // An empty path gives no names at all, not one empty name.
  EXPECT_TRUE(ui::split_menu_path("").empty());
}

TEST(MenuModel, EnabledFollowsTheEngineAndWindowCommandsStayDisabled) {
  engine::Engine engine = menu_engine();
  // A model is a snapshot of the engine. It does not follow later changes, so the tests build it
  // again after opening a document or changing preferences.
  auto model = ui::build_menu_model(engine);
  for (const auto &entry : model) {
    if (entry.id.starts_with(ui::kWindowDocumentPrefix))
      continue;
    // Existence is asked first, so the engine is never asked about the state of an id it does not
    // have.
    EXPECT_EQ(entry.enabled,
              ui::command_exists(engine, entry.id) && ui::command_enabled_now(engine, entry.id))
        << entry.id;
    if (!engine::find_command(entry.id)) {
      EXPECT_FALSE(entry.enabled) << entry.id; // separators and the window's own ids
    }
  }
  EXPECT_TRUE(entry_of(model, "file.new")->enabled);
  EXPECT_FALSE(entry_of(model, "layer.new.layer")->enabled);
  EXPECT_FALSE(entry_of(model, "view.zoomIn")->enabled);
  open_rgb(engine, "a.png");
  model = ui::build_menu_model(engine);
  EXPECT_TRUE(entry_of(model, "layer.new.layer")->enabled);
}

TEST(MenuModel, ShortcutsComeFromTheDefaultsUnlessTheUserSetOverrides) {
  engine::Engine engine = menu_engine();
  auto model = ui::build_menu_model(engine);
  EXPECT_EQ(entry_of(model, "file.new")->shortcut, "Cmd+N");
  EXPECT_EQ(entry_of(model, "select.selectAndMask")->shortcut, "Cmd+Alt+R"); // quick action
  EXPECT_EQ(entry_of(model, "image.imageSize")->shortcut, "Cmd+Alt+I");      // table only
  EXPECT_EQ(entry_of(model, "file.openExrParts")->shortcut, std::nullopt);
  for (const auto &entry : model) {
    const auto *spec = engine::find_command(entry.id);
    // Quick actions are left out because they carry a shortcut of their own, which may differ from
    // the one in the catalogue.
    if (spec && spec->shortcut && !ui::find_quick_action(entry.id)) {
      EXPECT_EQ(entry.shortcut, spec->shortcut) << entry.id;
    }
  }
  // An empty string takes a shortcut away and a new one can be given to a command that had none.
  // "file.new" is not mentioned and keeps its default. The empty string survives the merge, since
  // only null deletes a key.
  engine.preference_record =
      menu_preferences({{"shortcuts", {{"file.save", ""}, {"file.openExrParts", "Cmd+Alt+E"}}}});
  model = ui::build_menu_model(engine);
  EXPECT_EQ(entry_of(model, "file.save")->shortcut, std::nullopt);
  EXPECT_EQ(entry_of(model, "file.openExrParts")->shortcut, "Cmd+Alt+E");
  EXPECT_EQ(entry_of(model, "file.new")->shortcut, "Cmd+N");
}

TEST(MenuModel, ExtrasMergeBehindTheirMenusWithoutRepeatingAnItem) {
  engine::Engine engine = menu_engine();
  const auto model = ui::build_menu_model(engine);
  std::map<std::string, int> ids;
  for (const auto &entry : model)
    ++ids[entry.id];
  for (const auto &[id, count] : ids) {
    // All separators share one id, so their count says nothing about repeated items.
    if (id != ui::kMenuSeparator) {
      EXPECT_EQ(count, id == "edit.keyboardShortcuts" ? 2 : 1) << id;
    }
  }
  // Every catalogue command with a menu path is offered once, by its row or merged in.
  for (const auto &spec : engine::all_commands()) {
    if (!spec.menu_path.empty() && spec.id != "layer.releaseClippingMask") {
      // A map's count is 0 or 1, so this only shows that the command is present; the loop above
      // shows that it is not repeated.
      EXPECT_EQ(ids.count(spec.id), 1u) << spec.id;
    }
  }
  // Its label and path repeat "window.panel.layers".
  EXPECT_EQ(entry_of(model, "window.toggle.layers"), nullptr);
  EXPECT_EQ(entry_of(model, "window.newWindowForDocument"), nullptr);
  // Help comes last, after its separator.
  const auto about = place_in(model, "help.about");
  // An absent entry would give -1, which matches only an empty model, so this also protects the
  // two lookups before it.
  ASSERT_EQ(about, std::ptrdiff_t(model.size()) - 1);
  EXPECT_EQ(model[about - 2].id, ui::kMenuSeparator);
  EXPECT_EQ(model[about - 2].path, std::vector<std::string>{"Help"});
  EXPECT_EQ(model[about - 1].id, "help.systemInfo");
  // A catalogue command outside the table follows the last Layer entry.
  const auto merge_down = place_in(model, "layer.mergeDown");
  ASSERT_GT(merge_down, 0);
  // The search starts at an entry known to be in Layer, so the first entry with another path marks
  // the end of that menu. The empty path is tested first because front() needs at least one name.
  const auto after_layer = std::find_if(model.begin() + merge_down, model.end(), [](const auto &e) {
    return e.path.empty() || e.path.front() != "Layer";
  });
  ASSERT_NE(after_layer, model.end());
  EXPECT_EQ(after_layer->id, "type.panels.character") << "Type begins after the Layer extras";
  // Anchored extras sit after their anchor and take its path.
  if (entry_of(model, "filter.render.relight")) {
    EXPECT_EQ(place_in(model, "filter.render.relight"),
              place_in(model, "filter.render.lightingEffects") + 1);
  }
  if (const auto *to_alpha = entry_of(model, "filter.other.colorToAlpha")) {
    // The path comes from the anchor's row, so the ellipsis must be the same single character as
    // in the table.
    EXPECT_EQ(to_alpha->path, (std::vector<std::string>{"Filter", "Other\u2026"}));
  }
  EXPECT_EQ(entry_of(model, "layer.releaseClippingMask"), nullptr);
}

TEST(MenuModel, WindowListsTheOpenDocumentsWithTheActiveOneChecked) {
  engine::Engine engine = menu_engine();
  auto model = ui::build_menu_model(engine);
  EXPECT_EQ(entry_of(model, "window.document.0"), nullptr);
  // Without a document a mode item is still a toggle, just not a checked one. "file.new" at the
  // end shows the other case, an item that never carries a mark.
  EXPECT_EQ(entry_of(model, "image.mode.rgb")->checked, ui::MenuCheck::Unchecked);
  open_rgb(engine, "first.png");
  open_rgb(engine, "second.png");
  // Documents are counted from 0, so this makes "second.png" the active one and its entry should
  // carry the mark.
  ASSERT_TRUE(engine::set_active_document(engine, 1));
  model = ui::build_menu_model(engine);
  const auto first = place_in(model, "window.document.0");
  // The lines below index around this place, so the test ends here if the entry is missing.
  ASSERT_GT(first, 0);
  // The documents form one block at the end of other Window entries: a Window entry, a separator,
  // then one entry per document in the order of opening.
  EXPECT_EQ(model[first - 1].id, ui::kMenuSeparator);
  EXPECT_EQ(model[first].label, "first.png");
  EXPECT_EQ(model[first].checked, ui::MenuCheck::Unchecked);
  EXPECT_EQ(model[first + 1].checked, ui::MenuCheck::Checked);
  EXPECT_TRUE(model[first + 1].enabled);
  EXPECT_EQ(model[first - 2].path.front(), "Window");
  EXPECT_EQ(entry_of(model, "image.mode.rgb")->checked, ui::MenuCheck::Checked);
  EXPECT_EQ(entry_of(model, "image.mode.cmyk")->checked, ui::MenuCheck::Unchecked);
  EXPECT_EQ(entry_of(model, "image.mode.bits8")->checked, ui::MenuCheck::Checked);
  EXPECT_EQ(entry_of(model, "file.new")->checked, ui::MenuCheck::NotToggle);
}

TEST(MenuModel, PreferencesHideItemsColourThemAndNameTheQuickExport) {
  engine::Engine engine = menu_engine();
  auto model = ui::build_menu_model(engine);
  EXPECT_EQ(entry_of(model, "file.export.quickExportAsPng")->label, "Quick Export as PNG");
  EXPECT_EQ(entry_of(model, "layer.smartObjects.revealInFinder")->label, "Show in Explorer");
  // Hidden items and colours are both keyed by command id. "file.save" is put in the hidden list
  // on purpose, to show that the model ignores it there.
  engine.preference_record = menu_preferences(
      {{"menus", {{"hidden", {"file.revert", "file.save"}}, {"colors", {{"file.new", "red"}}}}},
       {"export", {{"quickExportFormat", "webp"}}}});
  model = ui::build_menu_model(engine);
  EXPECT_EQ(entry_of(model, "file.revert"), nullptr);
  EXPECT_NE(entry_of(model, "file.save"), nullptr) << "Save always stays";
  EXPECT_EQ(entry_of(model, "file.new")->color, "red");
  EXPECT_EQ(entry_of(model, "file.open")->color, std::nullopt);
  // Only the label follows the chosen format, with its usual spelling rather than the stored
  // "webp"; the id keeps its "AsPng" ending.
  EXPECT_EQ(entry_of(model, "file.export.quickExportAsPng")->label, "Quick Export as WebP");
  // The record is edited in place. The colour for "file.new" stays stored, and this switch alone
  // stops the model from passing it on.
  engine.preference_record.json()["interface"]["showMenuColors"] = false;
  model = ui::build_menu_model(engine);
  EXPECT_EQ(entry_of(model, "file.new")->color, std::nullopt);
}

} // namespace
