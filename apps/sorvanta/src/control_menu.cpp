/*
 * Lists the menu entries as JSON for a control client. The menu model is built anew from the
 * engine for each request, so the reply shows the state at that moment.
 */
#include "app/control_menu.hpp"

#include "app/editor_app.hpp"

#include "editor_ui/menu_model.hpp"

#include <nlohmann/json.hpp>

namespace app {

using Json = nlohmann::json;

namespace {

Json checked_json(ui::MenuCheck checked) {
  // Null tells the client that the entry has no check mark at all, as opposed to false for one
  // that is unchecked.
  if (checked == ui::MenuCheck::NotToggle)
    return nullptr;
  return checked == ui::MenuCheck::Checked;
}

} // namespace

Json menu_list_json(const EditorApp &app) {
  Json entries = Json::array();
  // The entries are taken by non-const reference because their strings are moved out into the
  // JSON.
  for (ui::MenuEntry &entry : ui::build_menu_model(app.engine))
    entries.push_back({{"checked", checked_json(entry.checked)},
                       {"enabled", entry.enabled},
                       {"id", std::move(entry.id)},
                       {"label", std::move(entry.label)},
                       {"path", std::move(entry.path)},
                       {"shortcut", entry.shortcut ? Json(std::move(*entry.shortcut)) : Json()}});
  return entries;
}

ControlOutcome control_menu_list(EditorApp &app, const Json &) {
  return ControlReply{doc::JsonValue(control_ok(menu_list_json(app)))};
}

} // namespace app
