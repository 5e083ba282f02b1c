#pragma once
// Opening a file as a background job, so that the window never waits for a decode.
//
// open_file_in_background starts a job labelled "Opening {name}" whose body (open_file_job_body)
// reads and decodes the file on its own thread, reporting "Reading", "Decoding" and "Preparing
// layers". When the job is applied on the engine's thread, commit_opened_document adds the
// document, or holds it back in the engine's held documents when a colour-profile question must
// be answered first. A failed decode leaves the engine unchanged and a cancelled open never adds
// anything. The job's command id is "file.open", which has no catalogue entry.

#include "engine/color_policy.hpp"
#include "engine/engine.hpp"
#include "engine/job.hpp"
#include "engine/run_command.hpp"

#include "doc/document.hpp"
#include "doc/shared_bytes.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

struct FilePath {
  std::string path;
};

// What the body decodes: a file to read, or the file's bytes already in memory.
using OpenSource = std::variant<FilePath, doc::SharedBytes>;

struct OpenedDocument {
  doc::Document document;
  std::vector<std::string> warnings; // in decoder order
  bool marker = false;               // copied into the new entry
};

// The whole file, read in rounds of at most 64 MiB; a failure is the Message "{path}: {system
// text}" (a folder included).
[[nodiscard]] EngineResult<doc::SharedBytes> read_whole_file(const std::string &path);

// The open body, run on the job's thread: reads (progress 0, "Reading"), decodes (0.02,
// "Decoding") and prepares the layers (0.95, "Preparing layers"), asking the cancel check
// between the steps and while it builds the layer. A read failure is the Message "{path}:
// {system text}", a decode failure the decoder's own text, a cancel Cancelled. `option` is the
// file-handling preference the layered readers take; flat images do not use it.
[[nodiscard]] EngineResult<OpenedDocument> open_file_job_body(const std::string &name,
                                                              const OpenSource &source,
                                                              std::uint32_t option,
                                                              const JobControl &control);

// The document the open body would give, built from the file's headers alone (see
// codecs/header_probe.hpp for the formats that have them) and with an empty layer surface; none
// when the headers cannot tell, so that the caller opens the file in full. For describing a
// file without decoding it; never for editing.
[[nodiscard]] std::optional<OpenedDocument> open_file_header(const std::string &name,
                                                             std::span<const std::uint8_t> bytes);

// With the preference on and a name ending in ".exr" in any letter case, a document tagged with
// the built-in linear sRGB profile is tagged with the built-in ACEScg profile instead.
void apply_exr_profile_rule(bool preference, std::string_view name, doc::Document &document);

// The settings' automatic choice for an opened document's profile, applied to it; the report as
// JSON ({"action": "kept"} for Lab documents). `ignore_exif_profile_tag` is the engine's
// preference of that name.
nlohmann::json opened_document_color_handling(const ColorSettings &settings,
                                              doc::Document &document,
                                              bool ignore_exif_profile_tag);

// Starts the open job and takes it over: the outcome carries the job id. A start failure is
// returned as the error.
[[nodiscard]] EngineResult<CommandOutcome> open_file_in_background(Engine &engine, std::string name,
                                                                   OpenSource source);

// The job's commit: {"document": index, "name", "warnings", "color"} for an added document,
// {"held": id, "name", "warnings", "color"} for one held back for a colour-profile question.
[[nodiscard]] EngineResult<nlohmann::json>
commit_opened_document(Engine &engine, const std::string &name, OpenedDocument opened);

// What the open job's commit step needs of the moment the job started.
struct OpenJobRecord {
  std::string name;
  std::shared_ptr<const CommandHook> hook;
  std::optional<std::string> path; // the document path in force when the job started
};

// Recovers the opened result from the job's output and commits it with the start's command hook
// and document path in force; an output of another kind gives "internal error: job result type
// mismatch".
[[nodiscard]] EngineResult<nlohmann::json>
open_job_commit_step(Engine &engine, const OpenJobRecord &record, JobOutput output);

} // namespace engine
