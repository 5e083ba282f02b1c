#pragma once
// A whole document as the bytes of the file named by a path, file name or bare extension,
// through the save dispatcher: OpenRaster and the native bundle keep the layers; a flat format
// gets the visible layers flattened over the canvas. The document is only read.

#include "engine/engine_error.hpp"

#include "codecs/save.hpp"
#include "io/save_options.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace doc {
struct Document;
}

namespace engine::file_cmds {

// The save dispatcher's options: the encoders' choices and the TGA depth (24 drops the alpha,
// 32 keeps it; none keeps it only when some pixel is not fully opaque).
using FlatSaveOptions = io::SaveOptions;

// "cannot save `{}`: its extension names no format this build writes" for an unknown format;
// else the dispatcher's error text.
[[nodiscard]] EngineResult<io::SaveOutput> encode_document_file(const doc::Document &document,
                                                                std::string_view format_or_path,
                                                                const FlatSaveOptions &options);

// The bytes of encode_document_file, its warnings left out.
[[nodiscard]] EngineResult<std::vector<std::uint8_t>>
encode_flat_document(const doc::Document &document, std::string_view format_or_path,
                     const FlatSaveOptions &options);

// The save dialogs' 0..12 quality as the encoders' 1..100: q / 12 x 99 + 1, rounded.
std::uint8_t encoder_quality(double quality_0_to_12);

// The encoder options of a command that saves flat files: "quality" (0..12) for the lossy
// encoders, "dpxBits" and "tgaBits" (checked even where the format has no use for them, so that
// a mistyped value is never taken silently). Errors name `command_id`.
[[nodiscard]] EngineResult<FlatSaveOptions> flat_save_options(const nlohmann::json &params,
                                                              std::string_view command_id);

} // namespace engine::file_cmds
