/*
 * Turns a submitted dialog form into the engine command it stands for. A form first passes the
 * confirmation checks, then the body it was shown with picks a commit function, which builds the
 * command id and its JSON parameters. A commit has three outcomes: a command to run, an empty
 * optional when there is nothing to run, or an error text. The engine is only read here, for its
 * presets and to check a destination against the open documents.
 */
#include "app/dialog_commits.hpp"

#include "app/pending_dialogs.hpp"

#include "base/ascii.hpp"
#include "editor_ui/crop_preset_confirm.hpp"
#include "editor_ui/dialog_forms.hpp"
#include "editor_ui/load_stack_confirm.hpp"
#include "engine/engine.hpp"
#include "engine/presets_startup.hpp"

#include <nlohmann/json.hpp>

namespace app {

namespace {

using nlohmann::json;
using Commit = std::expected<std::optional<CommandCall>, std::string>;

Commit call(std::string id, json params) {
  return CommandCall{std::move(id), doc::JsonValue(std::move(params))};
}

// Keys the form lacks are left out of the result, not sent as null.
json copied_keys(const json &form, std::initializer_list<const char *> keys) {
  json out = json::object();
  for (const char *key : keys)
    if (const auto it = form.find(key); it != form.end())
      out[key] = *it;
  return out;
}

// A value of another type counts as absent, so a caller's value_or default covers both a missing
// key and, say, a number where text belongs.
std::optional<std::string> text_at(const json &form, const char *key) {
  const auto it = form.find(key);
  if (it == form.end() || !it->is_string())
    return std::nullopt;
  return it->get<std::string>();
}

Commit generic_commit(const engine::Engine &, const json &form) {
  const auto command = text_at(form, "__command");
  // A form without a command name is no error: it commits successfully with nothing to run.
  if (!command)
    return std::optional<CommandCall>();
  return call(*command, command_params(form));
}

// The dialog's "Opacity:" field is in percent; the command takes a fraction.
Commit new_layer_commit(const engine::Engine &, const json &form) {
  json params = command_params(form);
  // 50 becomes 0.5; an opacity that isn't a number stays as it came.
  if (const auto it = params.find("opacity"); it != params.end() && it->is_number())
    *it = it->get<double>() / 100.0;
  return call("layer.new.layer", std::move(params));
}

Commit fill_commit(const engine::Engine &, const json &form) {
  return call("edit.fill", command_params(form));
}

Commit stroke_commit(const engine::Engine &, const json &form) {
  return call("edit.stroke", command_params(form));
}

Commit guide_layout_commit(const engine::Engine &, const json &form) {
  return call("view.newGuideLayout", command_params(form));
}

// Another open document as the destination copies the layers there; "new" or the active
// document itself duplicates them.
Commit duplicate_layer_commit(const engine::Engine &engine, const json &form) {
  json params = command_params(form);
  // contains() comes first because operator[] on a mutable object would add the missing key. An
  // absent destination reads as null and leads to a plain duplicate.
  const json destination = params.contains("destination") ? params["destination"] : json();
  params.erase("destination");
  if (destination == "new") {
    params["document"] = "new";
    return call("layer.duplicate", std::move(params));
  }
  // From here on no new document is asked for, so its name is dropped from the parameters.
  params.erase("documentName");
  if (destination.is_null())
    return call("layer.duplicate", std::move(params));
  // The type is tested first, since get() throws on text. With three open documents 0 to 2 pass,
  // while -1, 3 and 1.5 are refused.
  if (!destination.is_number_integer() || destination.get<std::int64_t>() < 0 ||
      destination.get<std::uint64_t>() >= engine.documents.size())
    return std::unexpected(std::string("the destination is not an open document"));
  const auto index = destination.get<std::size_t>();
  if (engine.active_document == index)
    return call("layer.duplicate", std::move(params));
  // Only the name and the layer go along, the layer wrapped as a one-element list: layer 4 becomes
  // layers [4].
  json copy = copied_keys(params, {"name"});
  if (const auto layer = params.find("layer"); layer != params.end())
    copy["layers"] = json::array({*layer});
  copy["document"] = index;
  return call("layer.copyToDocument", std::move(copy));
}

Commit commit_insert_stop(const engine::Engine &, const json &form) {
  // A missing, negative or non-integer action is refused, while the other fields fall back to an
  // empty message, no continuing and a null position.
  const auto action = form.find("action");
  if (action == form.end() || !action->is_number_integer() || action->get<std::int64_t>() < 0)
    return std::unexpected(std::string("the dialog names no action"));
  const json step = {
      {"message", form.contains("message") ? form["message"] : json("")},
      {"allowContinue", form.contains("allowContinue") ? form["allowContinue"] : json(false)}};
  return call("actions.insert", {{"action", *action},
                                 {"at", form.contains("at") ? form["at"] : json()},
                                 {"id", "actions.stopMessage"},
                                 {"params", step}});
}

// The window keeps no tool options of its own, so resetting every tool comes down to the
// engine's current brush going back to its defaults.
Commit reset_all_tools_commit(const engine::Engine &, const json &) {
  return call("tools.setBrush", {{"reset", true}});
}

Commit commit_new_brush_preset(const engine::Engine &, const json &form) {
  // Copies a fixed set of keys, so a new form field reaches the command only once it is listed
  // here.
  return call("brush.presets.save",
              copied_keys(form, {"name", "brush", "toolSettings", "captureSize", "color"}));
}

// A position as the guide commands take it: a decimal number, optionally followed by one of
// their units.
bool reads_as_guide_position(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && blank(text.back()))
    text.remove_suffix(1);
  // For " +12.5 px " trimming leaves "+12.5 px"; the sign is skipped, three digits and one point
  // are read, and "px" remains as the unit.
  std::size_t i = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  std::size_t digits = 0;
  for (bool point = false; i < text.size(); ++i) {
    if (base::is_ascii_digit(text[i]))
      ++digits;
    else if (text[i] == '.' && !point)
      point = true;
    else
      break;
  }
  // Refuses empty text as well as a lone sign or point.
  if (digits == 0)
    return false;
  while (i < text.size() && blank(text[i]))
    ++i;
  const std::string_view unit = text.substr(i);
  // The rest must match a unit in full, ignoring ASCII case. The empty entry lets a bare number
  // through; "1.2.3" stops at the second point and fails on ".3".
  for (const std::string_view known : {"", "px", "in", "cm", "mm", "pt", "pc", "%"})
    if (base::ascii_iequals(unit, known))
      return true;
  return false;
}

// The guide colour "custom" sends the picked "customColor"; the engine converts the position's
// unit.
Commit commit_new_guide(const engine::Engine &, const json &form) {
  // Missing or mistyped text becomes empty, which the check below refuses. Accepted text goes on
  // untrimmed, with its unit.
  const std::string position = text_at(form, "position").value_or("");
  if (!reads_as_guide_position(position))
    return std::unexpected(std::string(
        "The position must be a number, optionally followed by px, in, cm, mm, pt, pc or %."));
  json params = {{"orientation", text_at(form, "orientation").value_or("horizontal")},
                 {"position", position}};
  // An absent colour means cyan, but "custom" without a picked colour leaves the key out
  // altogether.
  const std::string color = text_at(form, "color").value_or("cyan");
  if (color != "custom")
    params["color"] = color;
  else if (const auto custom = text_at(form, "customColor"))
    params["color"] = *custom;
  // The presence of "__edit" alone tells editing a guide from creating one.
  const auto edit = form.find("__edit");
  if (edit == form.end())
    return call("view.newGuide", std::move(params));
  // Editing names the guide as it stands: its orientation and index.
  if (!edit->is_object() || !edit->contains("orientation") || !edit->contains("index"))
    return std::unexpected(std::string("the dialog names no guide"));
  // The wanted orientation must be moved aside before the current one overwrites it. Turning
  // horizontal guide 2 vertical gives newOrientation "vertical", orientation "horizontal" and
  // index 2.
  params["newOrientation"] = params["orientation"];
  params["orientation"] = (*edit)["orientation"];
  params["index"] = (*edit)["index"];
  return call("view.editGuide", std::move(params));
}

using Build = Commit (*)(const engine::Engine &engine, const json &form);

// The commit of the body the form is shown with, so a form is committed as the dialog it showed.
Build commit_of(ui::FormBody body) {
  // A body with its own commit needs a case here; the rest fall to generic_commit, which runs
  // nothing unless the form carries "__command".
  switch (body) {
  case ui::FormBody::GuideLayout:
    return guide_layout_commit;
  case ui::FormBody::NewBrushPreset:
    return commit_new_brush_preset;
  case ui::FormBody::Fill:
    return fill_commit;
  case ui::FormBody::Stroke:
    return stroke_commit;
  case ui::FormBody::InsertStop:
    return commit_insert_stop;
  case ui::FormBody::NewLayer:
    return new_layer_commit;
  case ui::FormBody::DuplicateLayer:
    return duplicate_layer_commit;
  case ui::FormBody::NewGuide:
    return commit_new_guide;
  case ui::FormBody::ResetAllTools:
    return reset_all_tools_commit;
  default:
    return generic_commit;
  }
}

} // namespace

// The load-stack check speaks first, and its refusal ends the search. Without loaded presets the
// crop preset check gets a null JSON value in place of the tool presets.
std::optional<std::string> confirm_refusal(const engine::Engine &engine, const json &form) {
  if (auto refused = ui::load_stack_confirm_refusal(form))
    return refused;
  const json no_presets;
  return ui::crop_preset_confirm_refusal(
      engine.presets ? engine.presets->libraries.tool_presets.json() : no_presets, form);
}

// A form that isn't an object yields neither a command nor an error. Refusals come before the
// commit is chosen, so a refused form builds no command.
std::expected<std::optional<CommandCall>, std::string> dialog_command(const engine::Engine &engine,
                                                                      const json &form) {
  if (!form.is_object())
    return std::optional<CommandCall>();
  if (auto refused = confirm_refusal(engine, form))
    return std::unexpected(std::move(*refused));
  return commit_of(ui::select_form_body(form))(engine, form);
}

} // namespace app
