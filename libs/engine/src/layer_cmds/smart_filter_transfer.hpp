#pragma once
// Moving or copying smart filters from one smart object to another of the same document.
//
// The handler checks "from", "to", "filter" and "copy" and both layers, then the work runs on a
// private copy of the document, in a background job when the command may start one (else at
// once). The job's finishing step commits the changed copy as one history step named after
// what moved ("Move Smart Filters", "Copy Smart Filter", ...) on the job's document, with the
// job's colour context and document path current while it runs. Every failure leaves the
// document and its history as they were.

#include "engine/engine.hpp"
#include "engine/job.hpp"

#include "color/profile_context.hpp"
#include "doc/document.hpp"
#include "doc/smart_object.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct SmartFilterTransfer {
  std::optional<std::size_t> one; // the source filter moved alone; none: all, with the mask
  std::vector<doc::SmartFilter> filters;
  std::optional<doc::Mask> filter_mask;
  std::uint64_t target = 0;
  std::uint64_t source = 0;
  bool copy = false;
};

// What the finishing step needs of the moment the job started.
struct SmartTransferJobRecord {
  std::string step_name;
  std::uint64_t source = 0;
  std::uint64_t target = 0;
  std::optional<std::string> path;        // the document path, or none
  color::ProfileContextPtr color_context; // the colour context to apply under, or none
};

// Applies the transfer to `document` (a private copy); NoSuchLayer or "the layer is not a smart
// object" when either layer is gone or changed kind.
[[nodiscard]] EngineResult<void> transfer_smart_filters(const SmartFilterTransfer &transfer,
                                                        doc::Document &document);

// Commits `document` on the active entry as the step and answers {"from", "to"}.
[[nodiscard]] EngineResult<nlohmann::json>
commit_smart_filter_transfer(const SmartTransferJobRecord &record, Engine &engine,
                             doc::Document document);

// The job's finishing step: the answer must be a whole Document state, else "internal error:
// job result type mismatch" with nothing changed. The thread's colour context and document path
// are the same afterwards as before, on every path.
[[nodiscard]] EngineResult<nlohmann::json>
finish_smart_filter_transfer_job(SmartTransferJobRecord record, Engine &engine, JobOutput answer);

} // namespace engine

namespace engine::layer_cmds {

[[nodiscard]] EngineResult<nlohmann::json> smart_filter_transfer(Engine &engine,
                                                                 const nlohmann::json &params);

} // namespace engine::layer_cmds
