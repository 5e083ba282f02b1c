#pragma once
// "ui.menu.list": the menu model as the menus would show it now, one object per entry in model
// order: {"checked": true, false or null (no check mark), "enabled", "id", "label" (English),
// "path": [menu names, outermost first], "shortcut": text or null}.

#include "app/control_methods.hpp"

#include <nlohmann/json_fwd.hpp>

namespace app {

struct EditorApp;

[[nodiscard]] nlohmann::json menu_list_json(const EditorApp &app);
[[nodiscard]] ControlOutcome control_menu_list(EditorApp &app, const nlohmann::json &params);

} // namespace app
