/*
 * Runs a command chosen in the user interface. Ids that start with the window document prefix and
 * end in a number switch the active document right here; the rest go through run_command.
 */
#include "app/command_from_ui.hpp"

#include "app/editor_app.hpp"

#include "editor_ui/menu_model.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <charconv>

namespace app {

namespace {

// The digits after the prefix, without sign or leading '+'; none for anything else.
std::optional<std::size_t> document_index(std::string_view id) {
  if (!id.starts_with(ui::kWindowDocumentPrefix))
    return std::nullopt;
  const std::string_view digits = id.substr(ui::kWindowDocumentPrefix.size());
  std::size_t index = 0;
  // from_chars accepts no sign for an unsigned type and reports overflow, and the test of `end`
  // catches trailing characters. After the prefix, "3" gives 3, while "", "-1" and "3a" give none.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
    return std::nullopt;
  return index;
}

} // namespace

CommandResult run_command_from_ui(EditorApp &app, std::string_view id, nlohmann::json params) {
  if (const auto index = document_index(id)) {
    // An index without a document is refused, and the last command is then left unchanged.
    if (!engine::set_active_document(app.engine, *index))
      return std::unexpected(fmt::format("no document {}", *index));
    app.last_command = std::string(id);
    return nlohmann::json(nullptr);
  }
  return run_command(app, id, std::move(params));
}

} // namespace app
