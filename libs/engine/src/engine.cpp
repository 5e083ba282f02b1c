#include "engine/engine.hpp"

#include "engine/jobs.hpp"
#include "engine/plugin_folder.hpp"
#include "engine/presets_startup.hpp"
#include "engine/smart_contents.hpp"

#include "doc/document.hpp"
#include "doc/ids.hpp"
#include "doc/layer_tree.hpp"

#include "compose/effects_cache.hpp"
#include "text/missing_glyphs.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <string_view>

namespace engine {
namespace {

void join_if_running(JobThread &thread) { thread.join(); }

bool id_in_use(const Engine &engine, std::uint64_t id) {
  return std::any_of(engine.documents.begin(), engine.documents.end(),
                     [&](const DocumentEntry &entry) { return entry.state->id == id; });
}

// White space removed at both ends, as a folder typed into the preferences may carry it.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

void apply_history_limits(const EnginePreferences &preferences, History &history) {
  history.limit = static_cast<std::size_t>(std::max<std::uint64_t>(1, preferences.history_states));
  history.budget_bytes = preferences.memory_usage_mb * 1048576u;
}

} // namespace

Engine::~Engine() {
  // Job threads own their inputs; ask them to stop and wait so none outlives its engine.
  if (pending_job && pending_job->progress) {
    pending_job->progress->cancelled = true;
    join_if_running(pending_job->thread);
  }
  for (auto &job : jobs)
    if (job.progress)
      job.progress->cancelled = true;
  for (auto &job : jobs)
    join_if_running(job.thread);
  for (auto &ending : cancelled_threads)
    join_if_running(ending.thread);
}

Engine engine_new(std::shared_ptr<const CommandTable> commands) {
  Engine engine;
  engine.commands = std::move(commands);
  engine.presets = preset_state_new();
  return engine;
}

std::size_t add_document(Engine &engine, doc::Document document, std::optional<std::string> path) {
  while (id_in_use(engine, document.id))
    document.id = doc::next_id();
  return add_document_state(engine, std::make_shared<const doc::Document>(std::move(document)),
                            std::move(path));
}

std::size_t add_document_state(Engine &engine, DocState document, std::optional<std::string> path) {
  if (id_in_use(engine, document->id)) {
    auto copy = std::make_shared<doc::Document>(*document);
    while (id_in_use(engine, copy->id))
      copy->id = doc::next_id();
    document = std::move(copy);
  }
  DocumentEntry entry = new_document_entry(std::move(document), std::move(path));
  apply_history_limits(engine.preferences, entry.history);
  engine.documents.push_back(std::move(entry));
  engine.active_document = engine.documents.size() - 1;
  return *engine.active_document;
}

bool set_active_document(Engine &engine, std::size_t index) {
  if (index >= engine.documents.size())
    return false;
  engine.active_document = index;
  const bool mask = engine.documents[index].channel_target.kind == ChannelTarget::Kind::LayerMask;
  if (mask != engine.mask_colours_active) {
    engine.mask_colours_active = mask;
    std::swap(engine.foreground, engine.other_colours[0]);
    std::swap(engine.background, engine.other_colours[1]);
  }
  return true;
}

std::optional<std::size_t> move_document(Engine &engine, std::size_t index, std::size_t target) {
  const DocumentEntry *active = active_entry(engine);
  const std::optional<std::uint64_t> active_id =
      active ? std::optional(active->state->id) : std::nullopt;
  if (index >= engine.documents.size())
    return std::nullopt;
  DocumentEntry entry = std::move(engine.documents[index]);
  engine.documents.erase(engine.documents.begin() + static_cast<std::ptrdiff_t>(index));
  const std::size_t position = std::min(target, engine.documents.size());
  engine.documents.insert(engine.documents.begin() + static_cast<std::ptrdiff_t>(position),
                          std::move(entry));
  engine.active_document.reset();
  if (active_id)
    for (std::size_t i = 0; i < engine.documents.size(); ++i)
      if (engine.documents[i].state->id == *active_id)
        engine.active_document = i;
  return position;
}

std::optional<DocumentEntry> close_document(Engine &engine, std::size_t index) {
  if (index >= engine.documents.size())
    return std::nullopt;
  const std::uint64_t id = engine.documents[index].state->id;
  const DocumentEntry &closing = engine.documents[index];
  if (closing.revision != closing.clean_revision &&
      std::any_of(engine.smart_edits.begin(), engine.smart_edits.end(),
                  [&](const SmartContentsLink &link) { return link.contents_document == id; }))
    static_cast<void>(write_back_smart_object_contents(engine, index));
  std::erase_if(engine.smart_edits, [&](const SmartContentsLink &link) {
    return link.contents_document == id || link.parent_document == id;
  });
  std::vector<std::uint64_t> doomed;
  for (const auto &job : engine.jobs)
    if (job.document == id)
      doomed.push_back(job.id);
  // Print jobs refuse to be cancelled and finish on their own; nothing else can refuse here.
  for (const std::uint64_t job : doomed)
    (void)cancel_job(engine, job);

  const std::optional<std::size_t> was_active =
      engine.active_document && *engine.active_document < engine.documents.size()
          ? engine.active_document
          : std::nullopt;
  DocumentEntry removed = std::move(engine.documents[index]);
  engine.documents.erase(engine.documents.begin() + static_cast<std::ptrdiff_t>(index));
  ++engine.cache_generation;

  if (engine.documents.empty())
    engine.active_document.reset();
  else if (was_active && *was_active > index)
    engine.active_document = *was_active - 1;
  else if (was_active && *was_active < index)
    engine.active_document = was_active;
  else
    engine.active_document = std::min(index, engine.documents.size() - 1);
  return removed;
}

DocumentEntry *active_entry(Engine &engine) noexcept {
  if (!engine.active_document || *engine.active_document >= engine.documents.size())
    return nullptr;
  return &engine.documents[*engine.active_document];
}

const DocumentEntry *active_entry(const Engine &engine) noexcept {
  return active_entry(const_cast<Engine &>(engine));
}

std::expected<const doc::Layer *, std::string> active_layer(const Engine &engine) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(std::string("no document open"));
  const doc::Layer *layer = entry->active_layer
                                ? doc::find_layer_by_id(entry->state->layers, *entry->active_layer)
                                : nullptr;
  if (!layer)
    return std::unexpected(std::string("no active layer"));
  return layer;
}

EngineResult<void> select_layer(Engine &engine, std::uint64_t layer) {
  DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  if (!doc::find_layer_by_id(entry->state->layers, layer))
    return std::unexpected(EngineError::no_such_layer(layer));
  entry->active_layer = layer;
  entry->selected_layers = {layer};
  entry->anchor_layer = layer;
  revalidate_targets(*entry);
  const bool clean = entry->clean_revision == entry->revision;
  ++entry->revision;
  if (clean)
    entry->clean_revision = entry->revision;
  entry->changed_region = {true, {0, 0, 0, 0}};
  return {};
}

CheckResult check_document_open(const Engine &engine) {
  if (!active_entry(engine))
    return std::unexpected(std::string("no document open"));
  return {};
}

void apply_preferences(Engine &engine) {
  const EnginePreferences &preferences = engine.preferences;
  for (auto &entry : engine.documents) {
    apply_history_limits(preferences, entry.history);
    collect_entry_states(entry);
  }
  compose::set_effects_cache_budget_mb(static_cast<std::int64_t>(std::min<std::uint64_t>(
      preferences.effect_cache_mb, std::numeric_limits<std::int64_t>::max())));
  text::set_missing_glyph_protection(preferences.missing_glyph_protection);
  const std::string_view folder = trimmed(preferences.additional_plugins_folder);
  if (preferences.use_additional_plugins_folder && !folder.empty())
    load_plugins_folder_if_changed(folder);
}

bool document_busy(const Engine &engine, std::uint64_t document_id) {
  return std::any_of(engine.jobs.begin(), engine.jobs.end(),
                     [&](const Job &job) { return job.document == document_id; });
}

} // namespace engine
