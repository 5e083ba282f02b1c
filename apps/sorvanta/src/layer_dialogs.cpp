/*
 * Opens the New Layer form for the active document, proposing a layer name that the document
 * doesn't use yet.
 */
#include "app/layer_dialogs.hpp"

#include "app/editor_app.hpp"
#include "app/pending_dialogs.hpp"

#include "doc/layer_tree.hpp"
#include "editor_ui/dialog_bodies.hpp"

#include <nlohmann/json.hpp>

namespace app {

std::expected<std::uint64_t, std::string> open_new_layer_dialog(EditorApp &app) {
  const auto &active = app.engine.active_document;
  // The active index is checked against the list before use, so an outdated index gives an error
  // instead of an out-of-range access.
  if (!active || *active >= app.engine.documents.size())
    return std::unexpected(std::string("no document open"));
  const doc::Document &document = *app.engine.documents[*active].state;
  return open_dialog(app.pending_dialogs, ui::DialogKind::Form, "New Layer",
                     ui::new_layer_form(doc::unique_layer_name(document, "Layer")));
}

} // namespace app
