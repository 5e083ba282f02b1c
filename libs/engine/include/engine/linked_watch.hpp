#pragma once
// Noticing changed linked smart-object files and re-rendering the layers that use them, one
// history step "Update Modified Content" per changed file. A file counts as changed when its
// size or last-write time differs from the last one seen; contents are never read or hashed.
//
// A check reads file metadata on a background thread (base's runner, which joins it) and hands
// the result over through a mutex-guarded slot; the poll and the update run on the engine's
// thread.

#include "engine/command_spec.hpp"

#include "doc/document.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

struct LinkedSource {
  std::string path;                              // as stored in the smart object
  std::optional<std::filesystem::path> resolved; // none when it cannot be resolved
  std::vector<std::uint64_t> layer_ids;          // depth-first layer order
};

struct LinkStamp {
  std::uint64_t size = 0;
  std::uint64_t modified_ns = 0; // since 1970-01-01 UTC (64 bits reach the year 2554)
  friend bool operator==(const LinkStamp &, const LinkStamp &) = default;
};

struct LinkObservation {
  std::string path;
  std::vector<std::uint64_t> layer_ids;
  std::optional<LinkStamp> stamp;
};

struct LinkWatchSlot {
  std::mutex lock;
  std::optional<std::pair<std::uint64_t, std::vector<LinkObservation>>> value; // under lock
};

// The watch state an engine keeps for its life: the check in flight and the stamps last seen,
// by (document id, stored link path).
struct LinkWatch {
  std::shared_ptr<LinkWatchSlot> in_flight;
  std::map<std::pair<std::uint64_t, std::string>, LinkStamp> stamps;
};

// Rebuilds one smart-object layer of the working copy from its (linked) contents; an error
// abandons that file's update.
using RenderSmartObject = std::function<EngineResult<void>(doc::Document &, std::uint64_t layer)>;

// Size and last-write time of a file; none when unreadable or before 1970.
[[nodiscard]] std::optional<LinkStamp> read_link_stamp(const std::filesystem::path &path);

// The check thread's body: one observation per source, in order, stored in the slot.
void observe_linked_files(std::vector<LinkedSource> sources, std::uint64_t document_id,
                          const std::shared_ptr<LinkWatchSlot> &slot);

// Starts a background check unless one is in flight or no source has a resolved path.
void start_link_watch(LinkWatch &watch, std::vector<LinkedSource> sources,
                      std::uint64_t document_id);

// None while no check is in flight or it has not finished; else the update's answer.
[[nodiscard]] std::optional<EngineResult<nlohmann::json>>
poll_link_watch(Engine &engine, LinkWatch &watch, const RenderSmartObject &render);

// {"updated": [layer ids]} for the files whose stamps changed since the last update.
[[nodiscard]] EngineResult<nlohmann::json>
update_modified_content(Engine &engine, LinkWatch &watch, std::uint64_t document_id,
                        std::vector<LinkObservation> observations, const RenderSmartObject &render);

} // namespace engine
