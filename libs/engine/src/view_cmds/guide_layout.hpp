#pragma once
// "view.newGuideLayout": margins, columns and rows laid over the canvas or over each selected
// artboard, their lines merged into the document's guides (positions within 0.01 px of a guide
// already there are not added again), optionally after clearing the guides in the targets.
//
// compute_guide_layout changes nothing; the New Guide Layout dialog can call it with pending
// parameters. Every refusal but NoDocument is InvalidParams of "view.newGuideLayout".

#include "engine/engine_error.hpp"

#include "doc/guides.hpp"

#include <nlohmann/json_fwd.hpp>

#include <vector>

namespace engine {
struct Engine;
}

namespace engine::view_cmds {

struct GuideLayout {
  doc::Guides new_guides; // the layout's own lines, without colours
  doc::Guides guides;     // what the document's guides become
};

// True when the list holds a position less than 0.01 px from `position`.
bool has_guide_near(const std::vector<double> &list, double position);

[[nodiscard]] EngineResult<GuideLayout> compute_guide_layout(const Engine &engine,
                                                             const nlohmann::json &params);

// Commits the merged guides as "New Guide Layout" and answers the layout's line counts
// {"horizontal", "vertical"}.
[[nodiscard]] EngineResult<nlohmann::json> new_guide_layout(Engine &engine,
                                                            const nlohmann::json &params);

} // namespace engine::view_cmds
