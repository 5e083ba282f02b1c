/*
 * Encodes a document to file bytes in memory and turns the dispatcher's failures into engine
 * errors. A command first builds its options with flat_save_options, then passes them to
 * encode_document_file, or to encode_flat_document when it needs the bytes alone. Nothing here
 * writes to disk.
 */
#include "file_cmds/flat_save.hpp"

#include "engine/save_options_params.hpp"

#include "doc/document.hpp"
#include "io/save_document.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace engine::file_cmds {

EngineResult<io::SaveOutput> encode_document_file(const doc::Document &document,
                                                  std::string_view format_or_path,
                                                  const FlatSaveOptions &options) {
  auto saved = io::save_document(document, format_or_path, options);
  if (saved)
    return std::move(*saved);
  if (saved.error().kind == io::IoError::Kind::UnknownFormat)
    return std::unexpected(EngineError::message(fmt::format(
        "cannot save `{}`: its extension names no format this build writes", format_or_path)));
  return std::unexpected(EngineError::message(io::save_error_text(saved.error(), format_or_path)));
}

EngineResult<std::vector<std::uint8_t>> encode_flat_document(const doc::Document &document,
                                                             std::string_view format_or_path,
                                                             const FlatSaveOptions &options) {
  auto saved = encode_document_file(document, format_or_path, options);
  if (!saved)
    return std::unexpected(std::move(saved.error()));
  return std::move(saved->bytes);
}

// Clamping first keeps the result within 1..100, so it fits the byte: 0 gives 1, 6 gives 50.5 and
// so 51, and 12 gives 100.
std::uint8_t encoder_quality(double quality_0_to_12) {
  const double q = std::clamp(quality_0_to_12, 0.0, 12.0);
  return static_cast<std::uint8_t>(std::lround(q / 12 * 99 + 1));
}

EngineResult<FlatSaveOptions> flat_save_options(const nlohmann::json &params,
                                                std::string_view command_id) {
  auto parsed = parse_save_options(params, command_id);
  if (!parsed)
    return std::unexpected(std::move(parsed.error()));
  FlatSaveOptions options;
  // Without a quality the codec defaults stand. One value drives both JPEG and WebP, because the
  // target format is not known here.
  if (parsed->quality) {
    options.codec_options.jpeg_quality = options.codec_options.webp_quality =
        encoder_quality(*parsed->quality);
    // Quality steers lossy encoding, so giving one also turns lossless WebP off.
    options.codec_options.webp_lossless = false;
  }
  if (parsed->dpx_bits)
    options.codec_options.dpx_bits = dpx_codec_bits(*parsed->dpx_bits);
  // Copied even when unset, since unset has its own meaning: the depth then depends on the pixels.
  options.tga_bits = parsed->tga_bits;
  return options;
}

} // namespace engine::file_cmds
