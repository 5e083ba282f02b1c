#pragma once
// When the open documents are autosaved for crash recovery, and which ones.
//
// The recovery copies are written by the autosave worker behind the services' autosave hooks;
// this step only decides. Every "fileHandling.autosaveMinutes" (0 counts as 1) while
// "fileHandling.autosave" is on, each document with unsaved changes whose current revision has
// no recovery copy yet and none being written is handed to the worker. A copy is recorded once
// the worker reports it back; a document that was saved or closed loses its recovery copy, also
// while autosave is off. Failures show as "Autosave failed: {error}" and are tried again at the
// next sweep. Main thread only; times in milliseconds of a monotonic clock.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace doc {
struct Document;
}
namespace engine {
struct Engine;
}

namespace app {

struct EditorApp;

struct DocumentAutosaveState {
  std::map<std::uint64_t, std::uint64_t> autosaved_revisions; // document id -> revision
  std::map<std::uint64_t, std::uint64_t> in_flight;           // started, not reported back
  double due_ms = 0;                                          // 0: not scheduled
};

struct AutosaveCandidate {
  std::shared_ptr<const doc::Document> state;
  std::uint64_t document_id = 0;
  std::uint64_t revision = 0;
  std::optional<std::string> path;
};

// In the engine's order: documents with unsaved changes, not autosaved at their revision and
// not in flight.
[[nodiscard]] std::vector<AutosaveCandidate>
documents_needing_autosave(const engine::Engine &engine, const DocumentAutosaveState &state);

void document_autosave_step(EditorApp &app, double now_ms);

} // namespace app
