/*
 * Turns the bytes of a Photoshop action file into engine actions. The file is parsed once, then
 * the steps of an action go one by one through the event lookup and on to a converter. A step may
 * become several engine steps; one that is refused is kept as a placeholder step and also listed
 * as unsupported. The disabled and dialog marks therefore count engine steps, while the
 * unsupported list counts the steps of the file. A file that does not read fails the whole
 * conversion.
 */
#include "engine/atn_actions.hpp"

#include "actions_cmds/atn_events.hpp"

#include "psd/atn.hpp"
#include "psd/descriptor_read.hpp"
#include "settings/base64.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace engine {
namespace {

using Json = nlohmann::json;

// An empty string counts as blank too, since all_of holds on an empty range.
bool blank(const std::string &text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// Both modifiers with key 5 give "Cmd+Shift+F5".
std::string function_key_text(const psd::AtnAction &action) {
  return fmt::format("{}{}F{}", action.command ? "Cmd+" : "", action.shift ? "Shift+" : "",
                     action.function_key);
}

// The step as the engine keeps a Photoshop step it cannot play.
ActionStep photoshop_step(const psd::AtnStep &step) {
  // The descriptor stays null when the step has none; otherwise its bytes go in as base64, since
  // JSON strings cannot hold arbitrary bytes.
  Json params = {{"descriptor", nullptr}, {"event", step.event.text}, {"name", step.name}};
  if (step.descriptor)
    params["descriptor"] = settings::base64_encode(step.descriptor_bytes);
  return {"actions.photoshopStep", doc::JsonValue(std::move(params))};
}

// The engine steps of a file's step, or the refusal that keeps it a Photoshop step.
AtnImport import_step(const psd::AtnStep &step) {
  const AtnEventSpec *row =
      find_atn_event(step.event.text, step.event.kind == psd::AtnEvent::Kind::Code);
  if (!row)
    return std::unexpected(AtnRefusal{});
  // Stands in for the descriptor of a step that has none, so the import gets a reference either
  // way.
  static const psd::Descriptor empty = [] {
    psd::Descriptor descriptor;
    descriptor.class_id = {'n', 'u', 'l', 'l'};
    return descriptor;
  }();
  return atn_import_event(*row, step.descriptor ? *step.descriptor : empty);
}

Action converted_action(const psd::AtnAction &read, const std::string &set_name,
                        std::vector<AtnUnsupportedStep> &unsupported) {
  Action action;
  action.name = psd::unicode_to_string(read.name);
  action.set = set_name;
  for (std::size_t i = 0; i < read.steps.size(); ++i) {
    const psd::AtnStep &step = read.steps[i];
    AtnImport converted = import_step(step);
    const bool refused = !converted;
    if (refused)
      unsupported.push_back({action.name, i, step.event.text, step.name});
    std::vector<ActionStep> steps =
        refused ? std::vector<ActionStep>{photoshop_step(step)} : std::move(*converted);
    // The error may be read only after a failed conversion, so `refused` is tested first.
    const bool off = !step.enabled || (refused && converted.error().load_disabled);
    for (ActionStep &made : steps) {
      // Taken before the push. If step 0 of the file became two engine steps, a disabled step 1
      // marks index 2.
      const std::uint64_t index = action.steps.size();
      action.steps.push_back(std::move(made));
      if (off)
        action.disabled.insert(index);
      if (step.show_dialog)
        action.dialogs.insert(index);
    }
  }
  return action;
}

} // namespace

std::expected<AtnConversion, std::string> atn_to_actions(std::span<const std::uint8_t> bytes) {
  auto set = psd::read_atn(bytes);
  if (!set)
    return std::unexpected(set.error().display());
  AtnConversion out;
  out.set_name = psd::unicode_to_string(set->name);
  // Settled before the loop, because the converted actions take their set from here.
  if (blank(out.set_name))
    out.set_name = "Sorvanta Actions";
  out.warnings = set->warnings;
  for (const auto &read : set->actions) {
    out.actions.push_back(converted_action(read, out.set_name, out.unsupported));
    if (read.function_key != 0)
      out.function_keys.emplace_back(out.actions.back().name, function_key_text(read));
  }
  return out;
}

} // namespace engine
