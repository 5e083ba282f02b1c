// What the command road uses of the layer structure commands: reading a "layer" parameter.

#include "engine/command_services.hpp"
#include "engine/filter_params.hpp"
#include "engine/layer_params.hpp"
#include "engine/run_command.hpp"
#include "layer_cmds/new_layer_commands.hpp"

#include "base/ascii.hpp"

#include "doc/document.hpp"
#include "doc/layer_tree.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {} // namespace

// An empty optional means that no layer was named, which callers treat differently from an error.
// Ids are returned without a lookup; names are resolved in the active document.
EngineResult<std::optional<std::uint64_t>> param_layer_by_id_or_name(const Engine &engine,
                                                                     const nlohmann::json &params) {
  if (!params.is_object())
    return std::nullopt;
  const auto it = params.find("layer");
  if (it == params.end() || it->is_null())
    return std::nullopt;
  if (it->is_number_unsigned())
    return it->get<std::uint64_t>();
  // JSON built in code from a signed int is not stored as unsigned, so 3 may arrive here. Both -1
  // and 2.0 fall through to the error below.
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(it->get<std::int64_t>());
  if (it->is_number())
    return std::unexpected(
        EngineError::message(fmt::format("layer id {} is not a non-negative integer", it->dump())));
  if (!it->is_string())
    return std::unexpected(EngineError::message(
        fmt::format("`layer` must be an id or a name, not {}", it->type_name())));
  const std::string &name = it->get_ref<const std::string &>();
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const auto flat = doc::flatten_layers(*entry->state);
  // An exact match anywhere wins over one that differs in case, hence two passes. Among equal
  // names the first in the flat list is taken.
  for (const auto &layer : flat)
    if (layer.layer->name == name)
      return layer.layer->id;
  for (const auto &layer : flat)
    if (base::ascii_iequals(layer.layer->name, name))
      return layer.layer->id;
  return std::unexpected(no_layer_named_error(*entry->state, name));
}

// Checks run from general to specific and the first failure is returned, so later ones can rely on
// a known command and on params that are null or an object.
EngineResult<void> check_gui_command_request(Engine &engine, std::string_view id,
                                             const nlohmann::json &params) {
  const CommandSpec *spec = engine.commands ? engine.commands->find(id) : nullptr;
  if (!spec)
    return std::unexpected(EngineError::unknown_command(std::string(id)));
  if (!params.is_null() && !params.is_object())
    return std::unexpected(EngineError::invalid_params(spec->id, "params must be a JSON object"));
  if (auto keys = check_param_keys(*spec, params); !keys)
    return keys;
  if (auto valid = validate_filter_params(id, params); !valid)
    return valid;
  // The values read are dropped; this call matters for its error alone.
  if (id == "layer.new.layer")
    if (auto read = read_new_layer_params(params); !read)
      return std::unexpected(read.error());
  // The signature text itself switches this check on, so rewording that part of a signature would
  // turn it off. It catches numeric ids, which param_layer_by_id_or_name does not look up.
  if (spec->signature.find("\"layer\":id") != std::string::npos) {
    const auto layer = param_layer_by_id_or_name(engine, params);
    if (!layer)
      return std::unexpected(layer.error());
    const DocumentEntry *entry = active_entry(engine);
    if (*layer && (!entry || !doc::find_layer_by_id(entry->state->layers, **layer)))
      return std::unexpected(
          EngineError::invalid_params(spec->id, fmt::format("no layer {}", **layer)));
  }
  if (auto prepared = prepare_command(engine, *spec, params); !prepared)
    return std::unexpected(std::move(prepared.error()));
  return {};
}

} // namespace engine
