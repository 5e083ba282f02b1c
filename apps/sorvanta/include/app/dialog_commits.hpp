#pragma once
// What a confirmed pending dialog runs. The dialog is recognised by its form's keys (the same
// tests its body was chosen by) and its commit turns the form into one engine command; keys
// that begin with "__" belong to the dialog and are never sent. Dialogs without a commit of
// their own run their "__command" with the rest of the form. A refused command is an error
// text; the dialog list keeps the dialog open with it (a New Guide form also shows it above
// its fields under "__error").

#include "doc/json_value.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace engine {
struct Engine;
}

namespace app {

struct CommandCall {
  std::string id;
  doc::JsonValue params;
};

// Why a form may not be confirmed yet, by the rules that keep its dialog's primary button
// disabled (Load Files into Stack, the crop preset dialogs, whose presets `engine` holds);
// none when it may.
[[nodiscard]] std::optional<std::string> confirm_refusal(const engine::Engine &engine,
                                                         const nlohmann::json &form);

// The command a confirmed form runs (none: it runs nothing), or why the form cannot become
// one (confirm_refusal first). `engine` gives the active document, which decides Duplicate
// Layer's command.
[[nodiscard]] std::expected<std::optional<CommandCall>, std::string>
dialog_command(const engine::Engine &engine, const nlohmann::json &form);

} // namespace app
