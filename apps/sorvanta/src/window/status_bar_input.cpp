/*
 * Gathers one frame's status bar input, filling the parts that need no document first so that an
 * early return still carries the readout, ruler unit and message.
 */
#include "window/status_bar_input.hpp"

#include <doc/document.hpp>

namespace app {

ui::StatusInput status_bar_input(EditorApp &app, const InterfaceSettings &settings) {
  ui::StatusInput in;
  in.status_readout = &app.status_readout;
  in.rulers.unit = settings.ruler_unit;
  in.rulers.traditional_points = settings.traditional_points;
  in.status_text = app.status_message;
  in.status_warning = app.status_is_error;
  const auto &active = app.engine.active_document;
  // An index past the end of the list counts as no document, and the document and view fields then
  // stay at their defaults.
  if (!active || *active >= app.engine.documents.size())
    return in;
  const doc::Document &document = *app.engine.documents[*active].state;
  in.active_document = &document;
  if (DocView *view = find_doc_view(app.views, document.id)) {
    in.zoom = &view->zoom;
    in.fit = &view->fit;
    in.image_width = view->image_size[0];
    in.image_height = view->image_size[1];
  }
  return in;
}

} // namespace app
