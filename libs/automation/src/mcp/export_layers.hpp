#pragma once
// Layers to Files beneath the automation write root: each top-level layer of the document
// (top first; hidden ones only when "visibleOnly" is false; adjustment layers skipped but
// numbered) as a document of its own, made visible and unclipped, encoded as
// "{prefix}_{nnnn}_{layer}.{format}" into a new file of the export folder. A failed export
// removes the files it wrote. With an index that document becomes the active one first,
// whatever the outcome; under unrestricted file access the engine's own Layers to Files
// command does the export, with "dir" as its folder.

#include "automation/headless_session.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace automation {

// `params`: "format", "prefix", "visibleOnly", "quality" (0..12), "tiffLayers", "tgaBits",
// "dpxBits", all optional; a bad bit depth fails the export before any file is written.
[[nodiscard]] AutomationResult<nlohmann::json>
headless_export_layers(HeadlessSession &session, std::optional<std::uint64_t> index,
                       const std::string &dir, const nlohmann::json &params);

// The export's 0..12 quality (limited to that range) as the encoders' 1..100: q / 12 x 99 + 1,
// rounded half away from zero.
std::uint8_t layer_export_quality(double quality);

// A layer's name as a part of its file's name: engine::sanitize_file_name, the one rule every
// layer export shares.
std::string sanitised_export_name(std::string_view name);

} // namespace automation
