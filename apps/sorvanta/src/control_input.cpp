/*
 * Turns control requests for keys, text, pointer moves and clicks into injected input events. Each
 * handler checks its params first and answers at once with an error if they don't fit, so a
 * refused request queues nothing. Otherwise queue() appends the events to the window's list, asks
 * for a repaint and puts off the reply until after a frame.
 */
#include "app/control_input.hpp"

#include "app/control_params.hpp"
#include "app/editor_app.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace app {

using Json = nlohmann::json;

namespace {

// Limits what one request can add to the queue: 256 clicks make 513 events, one move and 256 pairs
// of press and release.
constexpr std::uint64_t kMaxClicks = 256;

ControlOutcome refuse(const std::string &text) {
  return ControlReply{doc::JsonValue(control_error(text))};
}

// A missing member or one that isn't a boolean reads as false, so a caller that wants an error for
// a wrong type has to check beforehand.
bool is_true(const Json &object, const char *name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

ControlOutcome queue(EditorApp &app, std::vector<InjectedEvent> events) {
  auto &window = app.control_window;
  for (auto &event : events)
    window.injected_input.push_back(std::move(event));
  // The reply waits for a frame, and an idle window might not draw one without being asked.
  if (window.commands.repaint)
    window.commands.repaint();
  return ReplyAfterFrame{};
}

// Any other name falls back to the primary button; control_click has already limited the names
// through param_choice.
PointerButton button_of(const std::string &name) {
  if (name == "right" || name == "secondary")
    return PointerButton::Secondary;
  return name == "middle" ? PointerButton::Middle : PointerButton::Primary;
}

// "x" and "y" in window points, 0 when absent.
ParamResult<PointerMoved> read_position(const Json &params) {
  auto x = param_number(params, "x");
  if (!x)
    return std::unexpected(x.error());
  auto y = param_number(params, "y");
  if (!y)
    return std::unexpected(y.error());
  return PointerMoved{static_cast<float>(x->value_or(0)), static_cast<float>(y->value_or(0))};
}

} // namespace

// A "modifiers" object replaces the flags beside it, which count only when it is absent; if it
// isn't an object, nothing is set. So {"ctrl": true, "modifiers": {"shift": true}} gives shift
// alone. Either of ctrl and command sets both.
InputModifiers control_modifiers(const Json &params) {
  InputModifiers modifiers;
  const auto given = params.is_object() ? params.find("modifiers") : params.end();
  // A named object, because `source` is a reference that may refer to it until the end of the
  // function.
  const Json empty = Json::object();
  const Json &source = !params.is_object()     ? empty
                       : given == params.end() ? params
                       : given->is_object()    ? *given
                                               : empty;
  modifiers.ctrl = modifiers.command = is_true(source, "ctrl") || is_true(source, "command");
  modifiers.shift = is_true(source, "shift");
  modifiers.alt = is_true(source, "alt");
  return modifiers;
}

ControlOutcome control_key(EditorApp &app, const Json &params) {
  auto checked = check_params_object(params, std::nullopt,
                                     {"key", "modifiers", "shift", "alt", "command", "ctrl"});
  if (!checked)
    return refuse(checked.error());
  const auto key = checked->find("key");
  if (key == checked->end())
    return refuse("missing `key`");
  if (!key->is_string())
    return refuse("key must be a string");
  const auto index = key_index(key->get_ref<const std::string &>());
  if (!index)
    return refuse(fmt::format("unknown key `{}`", key->get_ref<const std::string &>()));
  // Must come before control_modifiers, which would quietly read a badly typed flag as false.
  if (auto modifiers = check_modifier_params(*checked, {"shift", "alt", "command", "ctrl"});
      !modifiers)
    return refuse(modifiers.error());
  const InputModifiers modifiers = control_modifiers(*checked);
  // Press and release go in together with the same modifiers, so one request doesn't leave the key
  // held down.
  return queue(app, {KeyEvent{*index, true, modifiers}, KeyEvent{*index, false, modifiers}});
}

ControlOutcome control_type(EditorApp &app, const Json &params) {
  const auto text = params.is_object() ? params.find("text") : params.end();
  // The object test comes first, so `text` is dereferenced only when it points at a member. Other
  // members are ignored here, unlike in the other handlers, which pass a list of allowed names.
  if (!params.is_object() || text == params.end() || !text->is_string())
    return refuse("missing `text`");
  return queue(app, {TextEvent{text->get<std::string>()}});
}

ControlOutcome control_move(EditorApp &app, const Json &params) {
  auto checked = check_params_object(params, std::nullopt, {"x", "y"});
  if (!checked)
    return refuse(checked.error());
  auto at = read_position(*checked);
  if (!at)
    return refuse(at.error());
  return queue(app, {*at});
}

ControlOutcome control_click(EditorApp &app, const Json &params) {
  auto checked = check_params_object(params, std::nullopt, {"x", "y", "button", "count"});
  if (!checked)
    return refuse(checked.error());
  auto at = read_position(*checked);
  if (!at)
    return refuse(at.error());
  auto button = param_choice(*checked, "button", {"left", "right", "secondary", "middle"});
  if (!button)
    return refuse(button.error());
  auto count = read_opt_uint(*checked, "count");
  if (!count)
    return refuse(count.error());
  const std::uint64_t clicks = count->value_or(1);
  if (clicks > kMaxClicks)
    return refuse(fmt::format("`count` must be at most {} (got {})", kMaxClicks, clicks));
  const PointerButton pressed = button_of(button->value_or("left"));
  // The move goes first so that the pointer is in place before the press. A count of 2 gives move,
  // press, release, press, release; a count of 0 gives only the move.
  std::vector<InjectedEvent> events{*at};
  for (std::uint64_t i = 0; i < clicks; ++i) {
    events.emplace_back(PointerButtonEvent{at->x, at->y, pressed, true, {}});
    events.emplace_back(PointerButtonEvent{at->x, at->y, pressed, false, {}});
  }
  return queue(app, std::move(events));
}

} // namespace app
