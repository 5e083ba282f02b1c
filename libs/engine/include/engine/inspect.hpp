#pragma once
// JSON descriptions of the session and of one open document, for scripts, the control protocol
// and people. Both only read, never fail and cache nothing; keys come out in byte order, 32-bit
// floats are widened to their shortest 64-bit text, and non-finite numbers are written null.

#include "engine/command_spec.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <span>
#include <string>

namespace doc {
struct Layer;
struct BlendIf;
} // namespace doc

namespace engine {

struct DocumentEntry;

// {"active", "background", "documents", "foreground"}.
nlohmann::json inspect_session(const Engine &engine);
// The document object of the entry's current state.
nlohmann::json inspect_document(const DocumentEntry &entry);

// How many smart-object layers of a document share each contents id.
using SmartInstanceCounts = std::map<std::string, std::uint64_t>;

nlohmann::json layer_summary(const doc::Layer &layer, std::span<const std::uint64_t> selected,
                             const SmartInstanceCounts &instances);
// One element per blend-if channel whose ranges are not both [0, 0, 255, 255].
nlohmann::json blend_if_entries(const doc::BlendIf &blend_if);

[[nodiscard]] EngineResult<nlohmann::json> run_session_inspect(Engine &engine,
                                                               const nlohmann::json &params);
// The document at the optional "document" index, else the active one.
[[nodiscard]] EngineResult<nlohmann::json> run_document_inspect(Engine &engine,
                                                                const nlohmann::json &params);

} // namespace engine
