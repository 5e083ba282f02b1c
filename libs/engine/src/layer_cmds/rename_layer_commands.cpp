/*
 * Gives one layer of the active document a new name and records that as a history step. The
 * parameters are checked first, then the layer is picked, and the edit is made on a private copy
 * of the document state. Because the commit is the last step, any earlier error return leaves the
 * document untouched.
 */
#include "layer_cmds/rename_layer_commands.hpp"

#include "channel_cmds/channel_refs.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"
#include "engine/layer_params.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"

#include <nlohmann/json.hpp>

namespace engine::layer_cmds {

EngineResult<nlohmann::json> rename_layer(Engine &engine, const nlohmann::json &params) {
  const auto it = params.is_object() ? params.find("name") : params.end();
  if (!params.is_object() || it == params.end() || !it->is_string() ||
      trim_space(it->get_ref<const std::string &>()).empty())
    return std::unexpected(invalid_params_error("layer.renameLayer", "missing `name`"));
  const auto named = param_layer_by_id_or_name(engine, params);
  if (!named)
    return std::unexpected(named.error());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  // An empty optional here is not an error: it means the parameters picked no layer, so the active
  // layer is renamed instead.
  const std::optional<std::uint64_t> id = *named ? *named : entry->active_layer;
  if (!id)
    return std::unexpected(EngineError::message("no active layer"));
  doc::Document next = *entry->state;
  doc::Layer *layer = doc::layer_by_index_path(next, *id);
  if (!layer)
    return std::unexpected(EngineError::no_such_layer(*id));
  // Stored as given: the white space around a name is the user's.
  layer->name = it->get<std::string>();
  commit_document_state(engine, std::move(next), "Rename Layer");
  return nlohmann::json();
}

} // namespace engine::layer_cmds
