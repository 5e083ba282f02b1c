#pragma once
// A document as a PSD or PSB file model: `write_psd` chooses the file's mode (Grayscale, RGB,
// CMYK or Lab; Bitmap and Duotone documents are written as Grayscale, Indexed ones as RGB), its
// depth (the document's) and whether it must be PSB, turns the layer tree into layer records
// (groups bracketed by divider records, blend keys, opacity, fill opacity, visibility, locks,
// colour labels, Unicode names, layer masks) with compressed channels, renders the merged image
// through the compositor with its transparency and extra channels, and assembles the image
// resources and global blocks. It writes no bytes: `psd::write_psd_file` serialises the model.
//
// Nothing the format cannot hold fails the save; it becomes a warning, in the order it arose.
// The errors are Cancelled, when the progress token's cancel check answers true, and Psd when
// memory runs out ("not enough memory for a {} x {} PSD file; nothing was saved"). Pixel work
// runs on the worker pool.

#include "io/io_error.hpp"
#include "io/progress_token.hpp"

#include "doc/document.hpp"
#include "psd/psd_file.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace io {

struct PsdWriteOptions {
  // The document's own file path, against which linked files are resolved.
  std::optional<std::string> document_path;
  std::uint16_t merged_compression = 1; // 0 raw, 1 RLE
  std::uint16_t compression_parameter = 0;
  bool large_format = false;          // write PSB
  bool automatic_large_format = true; // switch to PSB when the file could pass 2 GB
  bool white_matte = true;            // partly transparent composite colour matted on white
  bool maximize_compatibility = true; // the real composite even when there are layers
  std::int32_t nesting_depth = 0;     // 0 for a document the user saves
};
using PsdWriteSettings = PsdWriteOptions;

struct PsdWriteResult {
  psd::PsdFile file;
  std::vector<std::string> warnings;
};

[[nodiscard]] std::expected<PsdWriteResult, IoError> write_psd(const doc::Document &document,
                                                               const PsdWriteOptions &options,
                                                               const ProgressToken &progress = {});

} // namespace io
