#pragma once
// Where the timings of each brush stroke's frames go, from "--stroke-trace" or
// LUMIVANDRE_STROKE_TRACE: "0", "off" and "false" switch the trace off, "1", "on", "true" and
// "stderr" send it to standard error, any other text names the CSV file to write.

#include <optional>
#include <string>
#include <string_view>

namespace app {

struct StrokeTrace {
  bool enabled = false;
  std::optional<std::string> path; // absent: standard error
  friend bool operator==(const StrokeTrace &, const StrokeTrace &) = default;
};

[[nodiscard]] StrokeTrace stroke_trace_from_text(std::string_view text);

struct EditorApp;
void set_stroke_trace(EditorApp &app, std::string_view text);

} // namespace app
