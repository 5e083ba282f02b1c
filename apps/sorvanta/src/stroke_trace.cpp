#include "app/stroke_trace.hpp"

#include "app/editor_app.hpp"

namespace app {

StrokeTrace stroke_trace_from_text(std::string_view text) {
  if (text == "0" || text == "off" || text == "false")
    return {};
  // The usage text offers "stderr" as the other destination beside a file.
  if (text == "1" || text == "on" || text == "true" || text == "stderr")
    return {true, std::nullopt};
  return {true, std::string(text)};
}

void set_stroke_trace(EditorApp &app, std::string_view text) {
  app.stroke_trace = stroke_trace_from_text(text);
}

} // namespace app
