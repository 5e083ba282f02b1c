/*
 * Finds out which linked source files have changed on disk and re-renders the layers that show
 * them. start_link_watch hands the files to a background thread, which stats them and leaves its
 * observations in a mutex-guarded slot. poll_link_watch later empties that slot, and
 * update_modified_content compares the new stamps with those kept in the watch. The thread works
 * on its own copy of the sources and shares nothing but the slot with the polling side. A file
 * seen for the first time is just recorded, so a render needs a later observation with a different
 * stamp.
 */
#include "engine/linked_watch.hpp"

#include "engine/commit.hpp"
#include "engine/doc_path.hpp"
#include "engine/engine.hpp"

#include "base/background.hpp"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <set>

namespace engine {
namespace {

nlohmann::json nothing_updated() { return {{"updated", nlohmann::json::array()}}; }

bool job_runs_on(const Engine &engine, std::uint64_t document_id) {
  return std::any_of(engine.jobs.begin(), engine.jobs.end(),
                     [&](const Job &job) { return job.document == document_id; });
}

// Takes this document's stamps out of the map and forgets those of closed documents.
std::map<std::string, LinkStamp> take_previous_stamps(const Engine &engine, LinkWatch &watch,
                                                      std::uint64_t document_id) {
  // Gathered first so that one pass over the map can also drop the stamps of documents no longer
  // in the engine; otherwise they would pile up.
  std::set<std::uint64_t> open;
  for (const DocumentEntry &entry : engine.documents)
    open.insert(entry.state->id);
  std::map<std::string, LinkStamp> previous;
  for (auto it = watch.stamps.begin(); it != watch.stamps.end();) {
    if (it->first.first == document_id)
      previous.emplace(it->first.second, it->second);
    // erase returns the next iterator, so the loop must not step forward after it.
    if (it->first.first == document_id || !open.contains(it->first.first))
      it = watch.stamps.erase(it);
    else
      ++it;
  }
  return previous;
}

// Renders into a copy and commits it after the last layer: if the second of three layers fails,
// the document stays as it was. An active document is a precondition, since the entry is used
// unchecked.
bool update_one_file(Engine &engine, const std::vector<std::uint64_t> &layers,
                     const RenderSmartObject &render) {
  DocumentEntry *entry = active_entry(engine);
  // Kept in a variable so that the scope spans the renders and the commit.
  const auto scope = doc_path_scope_enter(entry->path);
  doc::Document copy = *entry->state;
  for (std::uint64_t layer : layers)
    if (!render(copy, layer))
      return false;
  commit_document_state(engine, std::move(copy), "Update Modified Content");
  return true;
}

} // namespace

std::optional<LinkStamp> read_link_stamp(const std::filesystem::path &path) {
  struct stat info {};
  // Times before 1970 are turned away here because the cast to unsigned below would wrap them to
  // huge values.
  if (::stat(path.c_str(), &info) != 0 || info.st_mtim.tv_sec < 0)
    return std::nullopt;
  const auto seconds = static_cast<std::uint64_t>(info.st_mtim.tv_sec);
  // Seconds and nanoseconds become one number: 5 s and 20 ns give 5000000020.
  return LinkStamp{static_cast<std::uint64_t>(info.st_size),
                   seconds * 1'000'000'000u + static_cast<std::uint64_t>(info.st_mtim.tv_nsec)};
}

void observe_linked_files(std::vector<LinkedSource> sources, std::uint64_t document_id,
                          const std::shared_ptr<LinkWatchSlot> &slot) {
  std::vector<LinkObservation> observations;
  observations.reserve(sources.size());
  for (LinkedSource &source : sources) {
    std::optional<LinkStamp> stamp;
    if (source.resolved)
      stamp = read_link_stamp(*source.resolved);
    observations.push_back({std::move(source.path), std::move(source.layer_ids), stamp});
  }
  // The lock is taken after the last stat, so a slow disk cannot stall a poll on the same mutex.
  const std::lock_guard guard(slot->lock);
  slot->value.emplace(document_id, std::move(observations));
}

void start_link_watch(LinkWatch &watch, std::vector<LinkedSource> sources,
                      std::uint64_t document_id) {
  // One watch runs at a time, and in_flight stays set until a poll has taken its result. Without a
  // resolved path there would be nothing to stat, so no thread is started.
  if (watch.in_flight || std::none_of(sources.begin(), sources.end(),
                                      [](const LinkedSource &s) { return s.resolved.has_value(); }))
    return;
  // Shared between the watch and the thread, so the slot lives on for whichever of them finishes
  // last.
  auto slot = std::make_shared<LinkWatchSlot>();
  const bool started =
      base::run_in_background([sources = std::move(sources), document_id, slot]() mutable {
        observe_linked_files(std::move(sources), document_id, slot);
      });
  if (started) // else no thread: a later start tries again
    watch.in_flight = std::move(slot);
}

std::optional<EngineResult<nlohmann::json>> poll_link_watch(Engine &engine, LinkWatch &watch,
                                                            const RenderSmartObject &render) {
  if (!watch.in_flight)
    return std::nullopt;
  std::optional<std::pair<std::uint64_t, std::vector<LinkObservation>>> taken;
  {
    const std::lock_guard guard(watch.in_flight->lock);
    // The thread has not finished: in_flight is kept and a later poll looks again.
    if (!watch.in_flight->value)
      return std::nullopt;
    taken = std::move(watch.in_flight->value);
    watch.in_flight->value.reset();
  }
  // Must come after the block above, since it can destroy the slot and with it the mutex the guard
  // was holding.
  watch.in_flight.reset();
  return update_modified_content(engine, watch, taken->first, std::move(taken->second), render);
}

EngineResult<nlohmann::json> update_modified_content(Engine &engine, LinkWatch &watch,
                                                     std::uint64_t document_id,
                                                     std::vector<LinkObservation> observations,
                                                     const RenderSmartObject &render) {
  const DocumentEntry *entry = active_entry(engine);
  // The active document may have changed since the watch started. The observations are then
  // dropped before any stamp is touched, so a later watch can still notice the change.
  if (!entry || entry->state->id != document_id || job_runs_on(engine, document_id))
    return nothing_updated();
  std::map<std::string, LinkStamp> previous = take_previous_stamps(engine, watch, document_id);
  std::vector<const LinkObservation *> changed;
  for (const LinkObservation &seen : observations) {
    const auto before = previous.find(seen.path);
    const auto key = std::make_pair(document_id, seen.path);
    if (seen.stamp)
      watch.stamps[key] = *seen.stamp;
    else if (before != previous.end())
      watch.stamps[key] = before->second; // a vanished file keeps the stamp it had
    // Takes two stamps that differ: a new, vanished or unresolved file never counts as changed.
    // The new stamp is already stored by now, whatever the render's outcome.
    if (seen.stamp && before != previous.end() && before->second != *seen.stamp)
      changed.push_back(&seen);
  }
  nlohmann::json updated = nlohmann::json::array();
  for (const LinkObservation *file : changed)
    if (update_one_file(engine, file->layer_ids, render))
      for (std::uint64_t id : file->layer_ids)
        updated.push_back(id);
  return nlohmann::json{{"updated", std::move(updated)}};
}

} // namespace engine
