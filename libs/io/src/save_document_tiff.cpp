/*
 * Decides whether a TIFF is written flat or with its layers, and hands the work to the matching
 * writer. Flat is taken when layers are unwanted, absent or a single locked plain one, and also
 * for modes that have no layered route; only the last case adds a warning.
 */
#include "flat_plain_pixels.hpp"
#include "io/flat_save.hpp"
#include "save_document_routes.hpp"

#include <fmt/format.h>

namespace io {
namespace {

// One plain pixel layer whose transparency is locked has no layers worth keeping.
bool is_locked_plain_layer(const doc::Document &document) {
  // The null test comes first: `front()` needs a layer, and save_tiff calls this before it checks
  // for an empty list.
  return plain_layer_surface(document) && document.layers.front().locks.transparency;
}

// Null means the mode may keep its layers.
const char *flat_only_mode_name(color::ColorMode mode) {
  switch (mode) {
  case color::ColorMode::Lab:
    return "Lab";
  case color::ColorMode::Multichannel:
    return "Multichannel";
  default:
    return nullptr;
  }
}

std::expected<SaveOutput, IoError> flat_with_warning(const doc::Document &document,
                                                     const SaveOptions &options,
                                                     const ProgressToken &progress,
                                                     std::string warning) {
  auto saved = save_flat(document, codecs::ImageFormat::Tiff, options, progress);
  if (!saved)
    return saved;
  saved->warnings.push_back(std::move(warning));
  return saved;
}

} // namespace

std::expected<SaveOutput, IoError> save_tiff(const doc::Document &document,
                                             const SaveOptions &options,
                                             const ProgressToken &progress) {
  // Testing this before the mode spares a Lab document without layers the warning about lost
  // layers.
  if (!options.tiff_layers || is_locked_plain_layer(document) || document.layers.empty())
    return save_flat(document, codecs::ImageFormat::Tiff, options, progress);
  if (const char *mode = flat_only_mode_name(document.mode))
    return flat_with_warning(
        document, options, progress,
        fmt::format("{} documents are saved as a flat TIFF: their layers are not kept", mode));
  return save_layered_tiff(document, options, progress);
}

} // namespace io
