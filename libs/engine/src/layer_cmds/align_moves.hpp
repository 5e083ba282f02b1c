#pragma once
// The last steps Align and Distribute share: each target with its offset, then its linked
// partners with the same offset, reduced to the top-most moves, applied to the working copy and
// committed under the step name.

#include "layer_cmds/align_targets.hpp"

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace doc {
struct Document;
}

namespace engine {
struct Engine;

struct PlannedOffset {
  std::uint64_t layer = 0;
  std::int32_t offset = 0; // along the axis of the command
};

// {"moved": n} after the commit.
[[nodiscard]] EngineResult<nlohmann::json>
commit_planned_offsets(Engine &engine, doc::Document working, const doc::Document &start,
                       const std::vector<PlannedOffset> &plan, bool vertical,
                       std::string step_name);

} // namespace engine
