#pragma once
// The About box: the tabbed page (about, contributors, models) or, for a form with
// "systemInfo" true, the system information page whose "Copy" always copies English lines.

#include "editor_ui/dialog_host.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace ui {

// "about", "contributors" or "models"; anything else (also "Models") reads as "about".
[[nodiscard]] std::string_view about_tab(const nlohmann::json &form);
[[nodiscard]] bool about_shows_system_info(const nlohmann::json &form);
// The text "Copy" puts on the clipboard: the lines in English, joined by LF.
[[nodiscard]] std::string system_info_copy_text(const SystemInfoSource &source);

// One tab button per About tab, the current one selected; the key of the tab clicked, else
// `current`.
[[nodiscard]] std::string_view about_tab_row(std::string_view current);
void about_box(nlohmann::json &work_form, const DialogEnvironment &env);

} // namespace ui
