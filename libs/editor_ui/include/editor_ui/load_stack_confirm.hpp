#pragma once
// Whether the Load Files into Stack and Image Statistics dialog ("__loadStack") may be
// confirmed. In folder mode ("use" is exactly "folder") it needs a non-empty "folder" text;
// otherwise "files" must hold at least one text (other items are ignored). Every other form may
// be confirmed. Pure functions of the form.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace ui {

// Why the dialog cannot be confirmed yet ("Choose a folder to load", "Add the files to load"),
// or none.
[[nodiscard]] std::optional<std::string> load_stack_confirm_refusal(const nlohmann::json &form);

// Whether the dialog's primary button is enabled; true for forms without "__loadStack".
[[nodiscard]] bool can_confirm_load_stack(const nlohmann::json &form);

} // namespace ui
