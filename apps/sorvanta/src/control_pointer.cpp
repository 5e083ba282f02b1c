// Reading a "ui.pointer" request into the gesture it plays.

#include "app/control_pointer.hpp"

#include "base/ascii.hpp"
#include "engine/window_command_rows.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <tuple>

namespace app {

using Json = nlohmann::json;

namespace {

constexpr std::string_view kToolPrefix = "tools.select.";

// Makes spelling variants compare equal: "Zoom-Tool", "zoom_tool" and "zoom tool" all become
// "zoomtool".
std::string normalised(std::string_view text) {
  std::string out;
  for (const char c : text)
    if (c != ' ' && c != '-' && c != '_')
      out += base::ascii_lower(c);
  return out;
}

// The member under the name the texts give it ("events[0].pressure"), for the shared readers.
struct NamedMember {
  std::string name;
  Json holder;
};

// Copies one member into a small object under its long name, because the shared readers use the
// key they look up in their error texts. A missing member gives an empty object, which those
// readers take as absent, while a null member is copied and refused.
NamedMember named(const Json &event, const std::string &label, std::string_view key) {
  std::string name = fmt::format("{}.{}", label, key);
  const auto it = event.find(key);
  Json holder = it == event.end() ? Json::object() : Json{{name, *it}};
  return {std::move(name), std::move(holder)};
}

ParamResult<std::optional<double>> number_of(const Json &event, const std::string &label,
                                             std::string_view key,
                                             std::optional<std::pair<double, double>> range = {}) {
  const NamedMember member = named(event, label, key);
  return param_number(member.holder, member.name, range);
}

// Whatever is not "down" or "up" counts as a move; `read_event` lets no other word but "move" get
// this far.
PointerPhase phase_of(const std::string &kind) {
  if (kind == "down")
    return PointerPhase::Down;
  return kind == "up" ? PointerPhase::Up : PointerPhase::Move;
}

// One element of "events", named "events[i]" in its texts; `previous` is the pressure the
// event before it played with (0 before the first).
ParamResult<PointerEvent> read_event(const Json &element, std::size_t index, float previous) {
  const std::string label = fmt::format("events[{}]", index);
  // An element that is not an object, or has a field beyond these, fails before its values are
  // read.
  auto event = check_params_object(element, label,
                                   {"kind", "x", "y", "pressure", "tiltX", "tiltY", "rotation"});
  if (!event)
    return std::unexpected(event.error());
  PointerEvent out;
  auto x = number_of(*event, label, "x");
  if (!x)
    return std::unexpected(x.error());
  auto y = number_of(*event, label, "y");
  if (!y)
    return std::unexpected(y.error());
  // A missing coordinate is 0, and the sample point starts out equal to the position.
  out.x = out.sample_x = x->value_or(0);
  out.y = out.sample_y = y->value_or(0);
  auto pressure = number_of(*event, label, "pressure", std::pair{0.0, 1.0});
  if (!pressure)
    return std::unexpected(pressure.error());
  // A missing pressure means full pressure, 1.
  out.requested_pressure = static_cast<float>(pressure->value_or(1));
  const NamedMember kind_member = named(*event, label, "kind");
  auto kind = param_choice(kind_member.holder, kind_member.name, {"down", "move", "up"});
  if (!kind)
    return std::unexpected(kind.error());
  out.phase = phase_of(kind->value_or("move"));
  // Each row ties a key to the field it fills and to its allowed range, both ends included. A
  // field stays empty when its key is missing, which differs from a given 0: the replay takes any
  // of the three being set as a sign of a pen.
  const std::tuple<std::string_view, std::optional<float> *, double, double> angles[] = {
      {"tiltX", &out.tilt_x, -90, 90},
      {"tiltY", &out.tilt_y, -90, 90},
      {"rotation", &out.rotation, 0, 360}};
  for (const auto &[key, slot, low, high] : angles) {
    auto angle = number_of(*event, label, key, std::pair{low, high});
    if (!angle)
      return std::unexpected(angle.error());
    if (*angle)
      *slot = static_cast<float>(**angle);
  }
  // A release plays with the pressure of the event before it: after a move at 0.7, an "up" plays
  // at 0.7 even if it asks for 0.2. The asked value stays in `requested_pressure`. A gesture that
  // starts with "up" gets 0.
  out.pressure = out.phase == PointerPhase::Up ? previous : out.requested_pressure;
  return out;
}

} // namespace

// Finds a tool by its id without the prefix, its label, or its label without a final "tool",
// ignoring case, spaces, hyphens and underscores. A label "Hand Tool" would thus match "hand-tool"
// and "hand". The first matching row wins, and the result is the row's full id and not the name
// asked for.
std::optional<std::string_view> tool_from_name(std::string_view name) {
  const std::string wanted = normalised(name);
  for (const engine::ToolRow &row : engine::tool_rows()) {
    const std::string label = normalised(row.label);
    const std::string bare = label.ends_with("tool") ? label.substr(0, label.size() - 4) : label;
    const std::string_view id_name =
        row.id.starts_with(kToolPrefix) ? row.id.substr(kToolPrefix.size()) : row.id;
    if (wanted == normalised(id_name) || wanted == label || wanted == bare)
      return row.id;
  }
  return std::nullopt;
}

// Reads the whole request before anything is played, so an error in a late event means that no
// part of the gesture has taken effect. The first problem found is the one reported.
ParamResult<PointerRequest> parse_pointer_request(const Json &params) {
  auto checked = check_params_object(
      params, std::nullopt,
      {"events", "tool", "modifiers", "button", "shift", "alt", "command", "ctrl", "space"});
  if (!checked)
    return std::unexpected(checked.error());
  PointerRequest request;
  // The tool is optional, but if the key is there it must be a string that names a known tool;
  // null is refused.
  if (const auto tool = checked->find("tool"); tool != checked->end()) {
    if (!tool->is_string())
      return std::unexpected(std::string("tool must be a string"));
    request.tool = tool_from_name(tool->get_ref<const std::string &>());
    if (!request.tool)
      return std::unexpected(
          fmt::format("unknown tool `{}`", tool->get_ref<const std::string &>()));
  }
  auto button = param_choice(*checked, "button", {"left", "right", "secondary", "middle"});
  if (!button)
    return std::unexpected(button.error());
  request.button = button->value_or("left");
  // When the request has no "modifiers" object, the result is the whole checked object, so
  // `request.modifiers` then holds "events" and the other members as well.
  auto modifiers = check_modifier_params(*checked, {"shift", "alt", "command", "ctrl", "space"});
  if (!modifiers)
    return std::unexpected(modifiers.error());
  request.modifiers = doc::JsonValue(std::move(*modifiers));
  const auto events = checked->find("events");
  // The list is required but may be empty, which gives a request without events.
  if (events == checked->end())
    return std::unexpected(std::string("missing `events`"));
  if (!events->is_array())
    return std::unexpected(std::string("events must be an array"));
  float previous = 0;
  for (std::size_t i = 0; i < events->size(); ++i) {
    auto event = read_event((*events)[i], i, previous);
    if (!event)
      return std::unexpected(event.error());
    // Carries the pressure played, not the one asked for, so a second "up" in a row repeats the
    // same value.
    previous = event->pressure;
    request.events.push_back(*event);
  }
  return request;
}

} // namespace app
