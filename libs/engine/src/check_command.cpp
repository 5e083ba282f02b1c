/*
 * Decides whether a command may run now and completes its parameters beforehand. check_command
 * answers the question without changing the engine: it fills in the target, asks check_available,
 * then check_not_busy. prepare_command goes the same way for a real run, but also adds the
 * adjustment kind, can judge a named layer as if it were active, refuses hidden layers and returns
 * the completed parameters. check_param_keys stands apart from both and compares the given keys
 * with those read out of the signature text.
 */
#include "engine/edit_target.hpp"
#include "engine/param_integer.hpp"
#include "engine/run_command.hpp"

#include "catalogue_facts.hpp"
#include "catalogue_ids.hpp"
#include "image_cmds/adjustment_kinds.hpp"

#include "doc/document.hpp"
#include "doc/layer_tree.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace engine {
namespace {

// Parameters that are no object, a missing key and a value that is no non-negative integer all
// give nothing, so callers treat them alike.
std::optional<std::uint64_t> non_negative_member(const nlohmann::json &params,
                                                 std::string_view key) {
  if (!params.is_object())
    return std::nullopt;
  const auto it = params.find(key);
  return it == params.end() ? std::nullopt : non_negative_integer(*it);
}

bool active_has_layer(const Engine &engine, std::uint64_t id) {
  const DocumentEntry *entry = active_entry(engine);
  return entry && doc::find_layer_by_id(entry->state->layers, id);
}

// A command without a check function counts as available.
CheckResult own_check(const Engine &engine, const CommandSpec &spec) {
  return spec.check ? spec.check(engine) : CheckResult{};
}

// The declared keys of a signature text, or none when the signature is open ("{…").
std::optional<std::vector<std::string>> declared_keys(std::string_view signature) {
  struct Quoted {
    std::string text;
    std::size_t end; // index just past the closing quote
  };
  // Works in two passes: the first collects the quoted strings and where each ends, the second
  // keeps those followed by a colon. From {"index":0..4?=active} the string index ends just before
  // the colon and becomes the one key.
  std::vector<Quoted> strings;
  int depth = 0;
  for (std::size_t i = 0; i < signature.size(); ++i) {
    const char c = signature[i];
    if (c == '"') {
      const std::size_t close = signature.find('"', i + 1);
      // A quote that is never closed takes the rest of the text; its end then lies past the
      // signature, where char_at answers with a null character.
      const std::size_t end = close == std::string_view::npos ? signature.size() : close;
      strings.push_back({std::string(signature.substr(i + 1, end - i - 1)), end + 1});
      i = end;
    } else if (c == '{' || c == '[') {
      ++depth;
      const std::string_view rest = signature.substr(i + 1);
      // Only an outermost brace makes the signature open; an ellipsis inside a nested object
      // leaves the outer keys to be checked.
      if (c == '{' && depth == 1 && (rest.starts_with("…") || rest.starts_with("...")))
        return std::nullopt;
    } else if (c == ']' || c == '}') {
      depth = std::max(0, depth - 1);
    }
  }
  const auto is_name = [](const std::string &s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char ch) {
      return std::isalnum(ch) || ch == '_';
    });
  };
  const auto char_at = [&](std::size_t i) { return i < signature.size() ? signature[i] : '\0'; };
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < strings.size(); ++i) {
    std::size_t j = i;
    // For "a","b":number the run starts at a and j stops at b, whose colon makes both of them
    // keys. A space after the comma would end the run.
    while (j + 1 < strings.size() && char_at(strings[j].end) == ',' &&
           char_at(strings[j].end + 1) == '"')
      ++j; // "a","b": … a run of names sharing one description
    // Strings without a colon are values, such as the choices of an option. Only i advances here,
    // so the next string is tried as a start of its own.
    if (char_at(strings[j].end) != ':')
      continue;
    // One string in the run that is not made of ASCII-style name characters drops the whole run.
    bool all_names = true;
    for (std::size_t k = i; k <= j; ++k)
      all_names = all_names && is_name(strings[k].text);
    if (all_names)
      for (std::size_t k = i; k <= j; ++k)
        if (std::find(keys.begin(), keys.end(), strings[k].text) == keys.end())
          keys.push_back(strings[k].text);
    i = j;
  }
  return keys;
}

constexpr std::string_view hidden_target_text =
    "Could not complete your request because the target layer is hidden.";

} // namespace

// Adds a "target" that follows the channel target of the active entry, so that an edit lands where
// the user is working. A target given by the caller wins, even a null one, which also makes a
// second call on prepared parameters harmless.
nlohmann::json prepare_command_params(const Engine &engine, std::string_view id,
                                      nlohmann::json params) {
  if (!command_edits_target(id))
    return params;
  const DocumentEntry *entry = active_entry(engine);
  if (!entry || (params.is_object() && params.contains("target")))
    return params;
  const doc::Document &document = *entry->state;
  nlohmann::json value;
  switch (entry->channel_target.kind) {
  case ChannelTarget::Kind::Composite:
    // With the composite targeted, quick mask goes before a layer mask view.
    if (document.quick_mask)
      value = "quickMask";
    else if (mask_view_target_check(*entry))
      value = "mask";
    break;
  case ChannelTarget::Kind::Alpha:
    // An index past the channel list adds no target instead of naming a channel that does not
    // exist.
    if (entry->channel_target.index < document.channels.size())
      value = {{"channel", entry->channel_target.index}};
    break;
  case ChannelTarget::Kind::LayerMask:
    value = "mask";
    break;
  default:
    break;
  }
  if (value.is_null())
    return params;
  // Callers such as can_run_command pass null, which must become an object before it can hold the
  // key.
  if (!params.is_object())
    params = nlohmann::json::object();
  params["target"] = std::move(value);
  return params;
}

EngineResult<void> check_param_keys(const CommandSpec &spec, const nlohmann::json &params) {
  if (!command_has(spec.id, flag::declared_keys_only) || !params.is_object())
    return {};
  const auto keys = declared_keys(spec.signature);
  if (!keys)
    return {};
  for (const auto &[key, value] : params.items()) {
    // These two keys are accepted whatever the signature says; prepare_command_params may have
    // added "target" itself.
    if (key == "target" || key == "coalesce" ||
        std::find(keys->begin(), keys->end(), key) != keys->end())
      continue;
    const std::string expected = keys->empty()
                                     ? std::string("no parameters")
                                     : fmt::format("expected: {}", fmt::join(*keys, ", "));
    return std::unexpected(EngineError::invalid_params(
        spec.id, fmt::format("unknown parameter `{}` ({})", key, expected)));
  }
  return {};
}

CheckResult check_available(const Engine &engine, const CommandSpec &spec,
                            const nlohmann::json &params) {
  const std::string_view id = spec.id;
  // With "ifPresent" true an open document is enough, and the command's own check is not asked.
  if (id == command_ids::layer_from_background && params.is_object()) {
    const auto it = params.find("ifPresent");
    if (it != params.end() && it->is_boolean() && it->get<bool>())
      return check_document_open(engine);
  }
  // A named layer found in the active document settles availability; an unknown id falls through
  // to the checks below.
  if (command_has(id, flag::any_layer_param)) {
    const auto layer = non_negative_member(params, "layer");
    if (layer && active_has_layer(engine, *layer))
      return {};
  }
  // For a mask target the layer's mask is what counts, so this replaces the command's own check.
  if (parse_edit_target(params).kind == EditTarget::Kind::LayerMask &&
      command_has(id, flag::mask_target)) {
    const auto layer = active_layer(engine);
    if (!layer)
      return std::unexpected(layer.error());
    if (!(*layer)->mask)
      return std::unexpected(std::string("the active layer has no layer mask"));
    return {};
  }
  return own_check(engine, spec);
}

CheckResult check_not_busy(const Engine &engine, std::string_view id, bool changes_document) {
  if (!changes_document || command_has(id, flag::busy_exempt))
    return {};
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return {};
  // Jobs are matched by document id, so one running on another document does not block this
  // command.
  for (const auto &job : engine.jobs)
    if (job.document == entry->state->id)
      return std::unexpected(fmt::format(
          "\u201c{}\u201d is still running on this document; wait for it to finish or cancel it "
          "(Esc)",
          job.label));
  return {};
}

CheckResult check_command(const Engine &engine, std::string_view id, const nlohmann::json &params) {
  // Without a command table each id is unknown.
  const CommandSpec *spec = engine.commands ? engine.commands->find(id) : nullptr;
  if (!spec)
    return std::unexpected(fmt::format("unknown command `{}`", id));
  const nlohmann::json prepared = prepare_command_params(engine, id, params);
  if (auto available = check_available(engine, *spec, prepared); !available)
    return available;
  return check_not_busy(engine, id, spec->changes_document);
}

bool can_run_command(const Engine &engine, std::string_view id) {
  return check_command(engine, id, nullptr).has_value();
}

bool can_run_command_with(const Engine &engine, std::string_view id, const nlohmann::json &params) {
  return check_command(engine, id, params).has_value();
}

// Returns the refusal text, or nothing when the edit may go on. The layer is the one named in the
// parameters, else the active one; channel and quick mask targets are not tested.
std::optional<std::string> check_target_layer_visible(const Engine &engine, std::string_view id,
                                                      const nlohmann::json &params) {
  if (!command_has(id, flag::pixel_edit))
    return std::nullopt;
  const EditTarget target = parse_edit_target(prepare_command_params(engine, id, params));
  if (target.kind != EditTarget::Kind::Pixels && target.kind != EditTarget::Kind::LayerMask)
    return std::nullopt;
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::nullopt;
  std::optional<std::uint64_t> layer = non_negative_member(params, "layer");
  if (!layer)
    layer = entry->active_layer;
  if (!layer)
    return std::nullopt;
  doc::IndexPath path;
  if (!doc::layer_index_path(entry->state->layers, *layer, path))
    return std::nullopt;
  std::span<const doc::Layer> list = entry->state->layers;
  // Walks from the root down to the layer, so a visible layer inside a hidden group is refused as
  // well.
  for (const std::size_t index : path) {
    const doc::Layer &step = list[index];
    if (!step.visible)
      return std::string(hidden_target_text);
    if (const auto *children = doc::children_of(step))
      list = *children;
  }
  return std::nullopt;
}

EngineResult<nlohmann::json> prepare_command(Engine &engine, const CommandSpec &spec,
                                             const nlohmann::json &params) {
  const std::string_view id = spec.id;
  nlohmann::json prepared = params;
  const std::string_view kind = adjustment_kind_of(id);
  if (!kind.empty()) {
    if (!prepared.is_object())
      prepared = nlohmann::json::object();
    prepared["__kind"] = std::string(kind);
  }
  prepared = prepare_command_params(engine, id, std::move(prepared));

  CheckResult available;
  const auto layer = non_negative_member(params, "layer");
  if (spec.signature.find("\"layer\":id") != std::string::npos && layer &&
      active_has_layer(engine, *layer)) {
    // The named layer is made active just for the check, so that a check looking at the active
    // layer judges the right one. The entry is not null, because active_has_layer has just found
    // the layer in it.
    DocumentEntry *entry = active_entry(engine);
    const std::optional<std::uint64_t> previous = std::exchange(entry->active_layer, *layer);
    available = own_check(engine, spec);
    // The previous layer must be restored before any return below, or a refused command would
    // leave the active layer changed.
    if (DocumentEntry *still = active_entry(engine))
      still->active_layer = previous;
  } else {
    available = check_available(engine, spec, prepared);
  }
  if (!available)
    return std::unexpected(EngineError::unavailable(spec.id, std::move(available.error())));
  if (auto busy = check_not_busy(engine, id, spec.changes_document); !busy)
    return std::unexpected(EngineError::unavailable(spec.id, std::move(busy.error())));
  if (auto hidden = check_target_layer_visible(engine, id, params))
    return std::unexpected(EngineError::message(std::move(*hidden)));
  return prepared;
}

} // namespace engine
