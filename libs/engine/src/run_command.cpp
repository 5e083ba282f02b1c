#include "engine/run_command.hpp"

#include "engine/commit.hpp"

#include "engine/actions_file.hpp"
#include "engine/doc_path.hpp"
#include "engine/edit_target.hpp"
#include "engine/filter_params.hpp"
#include "engine/floating_selection.hpp"
#include "engine/jobs.hpp"
#include "engine/last_brush.hpp"
#include "engine/new_document.hpp"
#include "engine/slice_bounds.hpp"

#include "brush_cmds/current_brush.hpp"
#include "catalogue_facts.hpp"
#include "catalogue_ids.hpp"
#include "surface_compare.hpp"
#include "thread_context.hpp"

#include "compose/layer_bounds.hpp"
#include "doc/document.hpp"
#include "doc/layer_tree.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <utility>

namespace engine {
namespace {

std::optional<std::string_view> active_path(const Engine &engine) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry || !entry->path)
    return std::nullopt;
  return std::string_view(*entry->path);
}

// The newest logged filter command, its "layer" parameter removed.
std::optional<CommandLogRecord> last_applicable_filter(const Engine &engine) {
  for (auto it = engine.command_log.rbegin(); it != engine.command_log.rend(); ++it) {
    if (!command_has(it->id, flag::repeatable_filter))
      continue;
    CommandLogRecord record = *it;
    if (nlohmann::json &params = record.params.json(); params.is_object())
      params.erase("layer");
    return record;
  }
  return std::nullopt;
}

const raster::Surface *raster_of(const doc::Layer *layer) {
  const auto *content = layer ? std::get_if<doc::RasterContent>(&layer->content) : nullptr;
  return content ? &content->surface : nullptr;
}
const raster::Surface *mask_of(const doc::Layer *layer) {
  return layer && layer->mask ? &layer->mask->surface : nullptr;
}

void record_last_layer_edit(Engine &engine, std::string_view id) {
  DocumentEntry *entry = active_entry(engine);
  if (!command_has(id, flag::layer_edit) || !entry || !entry->active_layer)
    return;
  const History &history = entry->history;
  const std::uint64_t layer_id = *entry->active_layer;
  const doc::Layer *now = doc::find_layer_by_id(entry->state->layers, layer_id);
  bool mask_only = false;
  if (now && now->mask && !history.undo.empty()) {
    const doc::Layer *before = doc::find_layer_by_id(history.undo.back().state->layers, layer_id);
    mask_only = same_surface(raster_of(before), raster_of(now)) &&
                !same_surface(mask_of(before), mask_of(now));
  }
  engine.last_layer_edit =
      LastLayerEdit{history.undo.empty() ? std::string(id) : history.current_name, entry->state->id,
                    entry->revision, layer_id, mask_only};
}

// A "tools.setBrush" of the current brush-change group folds into the newest log record when
// that is a "tools.setBrush" of the same group: the record then holds the group's net change.
bool coalesce_with_previous_step(Engine &engine, std::string_view id,
                                 const nlohmann::json &params) {
  if (id != command_ids::tools_set_brush || !params.is_object() || !engine.brush.change_group ||
      engine.command_log.empty())
    return false;
  const auto coalesce = params.find("coalesce");
  if (coalesce == params.end() || !coalesce->is_string() ||
      coalesce->get_ref<const std::string &>() != engine.brush.change_group->text)
    return false;
  CommandLogRecord &newest = engine.command_log.back();
  const nlohmann::json &logged = std::as_const(newest.params).json();
  if (newest.id != command_ids::tools_set_brush || !logged.is_object() ||
      logged.value("coalesce", nlohmann::json()) != *coalesce)
    return false;
  std::optional<nlohmann::json> change = brush_group_change(engine);
  if (!change)
    return false;
  newest.params =
      doc::JsonValue(nlohmann::json{{"brush", std::move(*change)}, {"coalesce", *coalesce}});
  return true;
}

EngineResult<nlohmann::json> call_handler(Engine &engine, const CommandSpec &spec,
                                          const nlohmann::json &prepared) {
  if (!spec.run)
    return std::unexpected(
        EngineError::unavailable(spec.id, "this command is not part of this build yet"));
  return guard_faults<EngineResult<nlohmann::json>>(spec.id,
                                                    [&] { return spec.run(engine, prepared); });
}

// "select.drop" of the engine's command table, for settling a pending floating selection.
EngineResult<nlohmann::json> drop_floating(Engine &engine) {
  const CommandSpec *drop =
      engine.commands ? engine.commands->find(command_ids::select_drop) : nullptr;
  if (!drop || !drop->run)
    return std::unexpected(EngineError::unavailable(std::string(command_ids::select_drop),
                                                    "this command is not part of this build yet"));
  return drop->run(engine, nlohmann::json::object());
}

std::int32_t widen(std::int32_t v, std::int64_t by) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(std::int64_t{v} + by, INT32_MIN, INT32_MAX));
}

// Layer-based slices follow their layers' bounds (plus their outsets, left, top, right, bottom);
// a slice whose layer is gone is removed.
void follow_layer_slices(DocumentEntry &entry) {
  struct Note {
    std::uint32_t slice;
    std::optional<geom::IntRect> rect; // none: removed
  };
  std::vector<Note> notes;
  for (const auto &slice : entry.state->slices.list) {
    if (!slice.layer)
      continue;
    const doc::Layer *layer = doc::find_layer_by_id(entry.state->layers, *slice.layer);
    if (!layer) {
      notes.push_back({slice.id, std::nullopt});
      continue;
    }
    geom::IntRect bounds = layer_slice_bounds(*layer);
    if (!bounds.empty()) {
      const auto &o = slice.outsets;
      bounds = {widen(bounds.x0, -std::int64_t{o[0]}), widen(bounds.y0, -std::int64_t{o[1]}),
                widen(bounds.x1, o[2]), widen(bounds.y1, o[3])};
    }
    if (!(bounds == slice.rect))
      notes.push_back({slice.id, bounds});
  }
  if (notes.empty())
    return;
  doc::Document next = *entry.state;
  auto &list = next.slices.list;
  for (const Note &note : notes) {
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const doc::Slice &s) { return s.id == note.slice; });
    if (it == list.end())
      continue;
    if (note.rect)
      it->rect = *note.rect;
    else
      list.erase(it);
  }
  DocState updated = std::make_shared<const doc::Document>(std::move(next));
  history_current_replaced(entry.history, entry.state, updated);
  entry.state = std::move(updated);
}

// Services of neighbouring families the run road calls. "file.new" is checked before its handler
// runs; the others do the least the road needs until their family is built: layer comps and
// layer selections are recorded with their parameters as given.
EngineResult<void> check_new_document_params(const Engine &engine, const nlohmann::json &params) {
  return validate_new_document_params(params, engine);
}
nlohmann::json recorded_layer_comp_params(const Engine &, const nlohmann::json &params) {
  return params;
}
nlohmann::json recorded_layer_select_params(const Engine &, const nlohmann::json &params) {
  return params;
}

// The parameters logged for a command: while an action is recorded, a layer comp or a layer
// selection is logged the way its family replays it.
nlohmann::json logged_params(const Engine &engine, std::string_view id,
                             const nlohmann::json &params) {
  if (engine.recording && id == command_ids::layer_comp_apply)
    return recorded_layer_comp_params(engine, params);
  if (engine.recording && id == command_ids::layer_select)
    return recorded_layer_select_params(engine, params);
  return params;
}

void fire_command_script_events(Engine &engine, std::string_view id) {
  if (id == command_ids::file_new)
    fire_script_events(engine, "newDocument");
  else if (command_has(id, flag::closes_document))
    fire_script_events(engine, "closeDocument");
}

} // namespace

void changed_region_union(Engine &engine, const DocState &before) {
  DocumentEntry *entry = active_entry(engine);
  if (!entry || !before || entry->state == before || entry->state->id != before->id)
    return;
  ChangedRegion &region = entry->changed_region;
  if (!region.known || region.rect.empty())
    return;
  const geom::IntRect moved = compose::moved_layers_region(*before, *entry->state);
  if (moved.empty())
    return;
  region.rect = {std::min(region.rect.x0, moved.x0), std::min(region.rect.y0, moved.y0),
                 std::max(region.rect.x1, moved.x1), std::max(region.rect.y1, moved.y1)};
}

void after_command(Engine &engine, std::string_view id, const nlohmann::json &params,
                   bool changes_document, std::size_t log_length_before) {
  if (DocumentEntry *entry = active_entry(engine); entry && entry->layer_mask_state) {
    const doc::Layer *layer =
        entry->active_layer ? doc::find_layer_by_id(entry->state->layers, *entry->active_layer)
                            : nullptr;
    if (!layer || !layer->mask || entry->layer_mask_state->layer != layer->id)
      entry->layer_mask_state.reset();
  }
  record_last_layer_edit(engine, id);
  if (DocumentEntry *entry = active_entry(engine))
    follow_layer_slices(*entry);
  fire_command_script_events(engine, id);
  refresh_brush_state(engine);
  persist_presets_and_actions(engine);
  if (!changes_document)
    return;
  if (is_recordable_command(id, changes_document) && engine.command_log.size() > log_length_before)
    engine.command_log.resize(log_length_before);
  if (coalesce_with_previous_step(engine, id, params))
    return;
  engine.command_log.push_back(
      {std::string(id), doc::JsonValue(logged_params(engine, id, params))});
}

EngineResult<CommandOutcome> run_command(Engine &engine, std::string_view id, nlohmann::json params,
                                         bool job_scope) {
  const CommandSpec *spec = engine.commands ? engine.commands->find(id) : nullptr;
  if (!spec)
    return std::unexpected(EngineError::unknown_command(std::string(id)));
  if (!params.is_null() && !params.is_object())
    return std::unexpected(EngineError::invalid_params(spec->id, "params must be a JSON object"));
  if (engine.command_hook)
    if (auto refused = (*engine.command_hook)(id, params); !refused)
      return std::unexpected(std::move(refused.error()));

  HookScope hook_scope(engine_hook(engine));
  DocPathScope path_scope = doc_path_scope_enter(active_path(engine));

  if (id == command_ids::file_new)
    if (auto checked = check_new_document_params(engine, params); !checked)
      return std::unexpected(std::move(checked.error()));
  if (id == command_ids::last_filter)
    if (auto last = last_applicable_filter(engine); last && last->id != command_ids::last_filter)
      return run_command(engine, last->id, std::move(last->params.json()), job_scope);

  if (auto keys = check_param_keys(*spec, params); !keys)
    return std::unexpected(std::move(keys.error()));
  if (auto valid = validate_filter_params(id, params); !valid)
    return std::unexpected(std::move(valid.error()));
  auto settled = settle_floating_selection(engine, id, drop_floating);
  if (!settled)
    return std::unexpected(std::move(settled.error()));
  if (*settled)
    return CommandOutcome{doc::JsonValue(std::move(**settled)), std::nullopt};
  auto prepared = prepare_command(engine, *spec, params);
  if (!prepared)
    return std::unexpected(std::move(prepared.error()));

  const auto coalesce = params.is_object() ? params.find("coalesce") : params.end();
  engine.coalesce_key = coalesce != params.end() && coalesce->is_string()
                            ? std::optional(coalesce->get<std::string>())
                            : std::nullopt;
  engine.channel_target = single_channel_restriction(engine, id, *prepared);
  engine.job_scope = job_scope;
  const std::size_t log_length = engine.command_log.size();
  std::shared_ptr<ActionRecording> set_aside;
  if (spec->changes_document && is_recordable_command(id, spec->changes_document))
    set_aside = std::move(engine.recording);
  const DocumentEntry *entry_before = active_entry(engine);
  DocState state_before = entry_before ? entry_before->state : nullptr;

  EngineResult<nlohmann::json> result = call_handler(engine, *spec, *prepared);

  if (!engine.recording && set_aside)
    engine.recording = std::move(set_aside);
  auto job = take_over_job(engine, result ? std::nullopt : std::optional(std::move(result.error())),
                           spec->id, params, spec->changes_document);
  if (!job)
    return std::unexpected(std::move(job.error()));
  if (*job)
    return CommandOutcome{doc::JsonValue(), **job};
  if (state_before)
    changed_region_union(engine, state_before);
  state_before.reset();
  after_command(engine, id, params, spec->changes_document, log_length);
  return CommandOutcome{doc::JsonValue(std::move(*result)), std::nullopt};
}

EngineResult<nlohmann::json> execute_and_wait(Engine &engine, std::string_view id,
                                              nlohmann::json params) {
  auto outcome = run_command(engine, id, std::move(params), false);
  if (!outcome)
    return std::unexpected(std::move(outcome.error()));
  if (outcome->job)
    return finish_command(engine, *outcome->job);
  return std::move(outcome->value.json());
}

} // namespace engine
