/*
 * Exports the top-level layers of the active document, each to its own file, by one of two routes.
 * Under unrestricted access the request is handed to the engine command; otherwise the folder is
 * opened beneath the write root and export_each encodes and stores one layer after another. It
 * returns at the first error without cleaning up, and finish_export then keeps or removes the
 * files according to that outcome. The document has to be chosen first, because both routes work
 * on whichever one is active.
 */
#include "mcp/export_layers.hpp"

#include "automation/document_choice.hpp"
#include "automation/headless_execute.hpp"
#include "automation/headless_save.hpp"
#include "engine/document_entry.hpp"
#include "engine/file_names.hpp"
#include "engine/jobs.hpp"
#include "engine/save_options_params.hpp"
#include "mcp/export_directory.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace automation {
namespace {

using Json = nlohmann::json;

// Leading dots are stripped and letters lowered, so `.PNG` gives `png`. For dots alone
// find_first_not_of yields npos, and the whole text is erased.
std::string format_of(const Json &params) {
  std::string format = params.contains("format") && params["format"].is_string()
                           ? params["format"].get<std::string>()
                           : "png";
  format.erase(0, format.find_first_not_of('.') == std::string::npos
                      ? format.size()
                      : format.find_first_not_of('.'));
  // tolower is undefined for negative values other than EOF, hence the cast through unsigned char.
  for (char &c : format)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return format;
}

constexpr std::string_view kLayersToFiles = "file.export.layersToFiles";

// The encoder options of every file: "quality" (0..12) for JPEG and WebP, the TIFF layers
// switch and the TGA and DPX depths, read and checked as the engine's own export reads them.
AutomationResult<io::SaveOptions> export_options(const Json &params) {
  auto parsed = engine::parse_save_options(params, kLayersToFiles);
  if (!parsed)
    return std::unexpected(AutomationError::from_engine(std::move(parsed.error())));
  io::SaveOptions options;
  // A given quality applies to both codecs and turns WebP lossless off; without one, all three
  // settings keep the defaults of SaveOptions.
  if (parsed->quality) {
    const std::uint8_t encoder = layer_export_quality(*parsed->quality);
    options.codec_options.jpeg_quality = encoder;
    options.codec_options.webp_quality = encoder;
    options.codec_options.webp_lossless = false;
  }
  options.tiff_layers = parsed->tiff_layers.value_or(false);
  options.tga_bits = parsed->tga_bits;
  if (parsed->dpx_bits)
    options.codec_options.dpx_bits = engine::dpx_codec_bits(*parsed->dpx_bits);
  return options;
}

// The document holding only this layer, shown and unclipped.
doc::Document single_layer_document(const doc::Document &document, const doc::Layer &layer) {
  // Copying the whole document keeps everything besides the layer list, and the changes to
  // visibility and clipping touch the copy alone.
  doc::Document copy = document;
  copy.layers = {layer};
  copy.layers[0].visible = true;
  copy.layers[0].clipped = false;
  return copy;
}

ExportOutcome export_each(const doc::Document &document, const Json &params, ExportDir &dir) {
  std::vector<std::string> written;
  const std::string format = format_of(params);
  const bool visible_only = params.value("visibleOnly", true);
  const std::string prefix =
      sanitised_export_name(params.contains("prefix") && params["prefix"].is_string()
                                ? params["prefix"].get<std::string>()
                                : engine::file_stem(document.name));
  const auto options = export_options(params);
  if (!options)
    return std::unexpected(std::move(options.error()));
  std::size_t number = 0;
  // Layers are stored bottom to top, so walking them in reverse gives the top one first.
  for (auto layer = document.layers.rbegin(); layer != document.layers.rend(); ++layer) {
    if (visible_only && !layer->visible)
      continue;
    // The number is taken after the visibility test but before the adjustment test. With Ink,
    // Curves (an adjustment) and Sky from the top, the files get 0000 and 0002; were Curves hidden
    // and visibleOnly on, Sky would get 0001.
    const std::size_t n = number++;
    if (std::holds_alternative<doc::AdjustmentContent>(layer->content))
      continue;
    const std::string name =
        fmt::format("{}_{:04}_{}.{}", prefix, n, sanitised_export_name(layer->name), format);
    // A name that could not be written is refused before any encoding work.
    if (auto checked = check_export_name(name); !checked)
      return std::unexpected(std::move(checked.error()));
    // Encoding is finished in memory before the file is created, so an encoder failure leaves no
    // partial file for this layer.
    auto encoded =
        encode_for_path(single_layer_document(document, *layer), name, std::nullopt, *options);
    if (!encoded)
      return std::unexpected(
          AutomationError::message(fmt::format("{}: {}", name, encoded.error().display())));
    if (auto stored = write_export(dir, name, encoded->bytes); !stored)
      return std::unexpected(AutomationError::message(stored.error().display()));
    written.push_back(name);
  }
  return written;
}

} // namespace

std::uint8_t layer_export_quality(double quality) {
  // Clamping first keeps the result within 1 to 100, which fits the byte: 0 gives 1, 6 gives 50.5
  // and so 51, and 15 counts as 12 and gives 100.
  const double q = std::clamp(quality, 0.0, 12.0);
  return static_cast<std::uint8_t>(std::round(q / 12.0 * 99.0 + 1.0));
}

std::string sanitised_export_name(std::string_view name) {
  return engine::sanitize_file_name(name);
}

AutomationResult<Json> headless_export_layers(HeadlessSession &session,
                                              std::optional<std::uint64_t> index,
                                              const std::string &dir, const Json &params) {
  // Chosen before any access check, so a refused export still leaves its document active.
  if (auto chosen = choose_document(session, index); !chosen)
    return std::unexpected(std::move(chosen.error()));
  if (session.access.kind == FileAccess::Kind::Unrestricted) {
    // Params that are not an object are replaced by an empty one so that the key can be set. A
    // `dir` inside params is overwritten by the argument.
    Json options = params.is_object() ? params : Json::object();
    options["dir"] = dir;
    return headless_execute(session, std::string(kLayersToFiles), options, true);
  }
  (void)engine::wait_for_jobs(session.engine);
  auto opened = open_export_dir(session.access, dir);
  if (!opened)
    return std::unexpected(std::move(opened.error()));
  // Fetched after the wait for jobs. export_each reads the entry's state by reference, so that
  // state must stay alive until it returns.
  const engine::DocumentEntry *entry = engine::active_entry(session.engine);
  if (!entry)
    return std::unexpected(AutomationError::from_engine(engine::EngineError::no_document()));
  auto outcome = export_each(*entry->state, params, *opened);
  // Reached for success and failure alike, so files written before a failing layer are removed
  // here.
  return finish_export(dir, std::move(outcome), *opened);
}

} // namespace automation
