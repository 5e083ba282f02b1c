#pragma once
// The save dispatcher's routes that have no header of their own.

#include "io/io_error.hpp"
#include "io/progress_token.hpp"
#include "io/save_options.hpp"

#include "doc/document.hpp"
#include "psd/psd_error.hpp"

#include <expected>
#include <string_view>

namespace io {

// A failure of the PSD model, its serialising or the layer data block.
[[nodiscard]] inline IoError psd_io_error(const psd::PsdError &error) {
  return IoError{IoError::Kind::Psd, error.display()};
}

// The bundle of the document named after the path's last component, with its thumbnail and
// preview; a bundle error is Bundle.
[[nodiscard]] std::expected<SaveOutput, IoError> save_native_bundle(const doc::Document &document,
                                                                    std::string_view path,
                                                                    const ProgressToken &progress);

// A PSD file, or PSB for a "psb" extension or with `force_large`: the PSD model of the document
// serialised, with the model's warnings; a model or file that cannot be written is Psd.
[[nodiscard]] std::expected<SaveOutput, IoError> save_psd(const doc::Document &document,
                                                          std::string_view extension,
                                                          const SaveOptions &options,
                                                          const ProgressToken &progress);

// A TIFF target: layered when `tiff_layers` asks and the document has layers to keep, else
// flat.
[[nodiscard]] std::expected<SaveOutput, IoError>
save_tiff(const doc::Document &document, const SaveOptions &options, const ProgressToken &progress);

// A TIFF whose Photoshop layer data keeps the layers over the model's merged image, with PSB-sized
// lengths for a side above 30000 pixels, with `force_large`, or when the layer data passes 4 GB.
[[nodiscard]] std::expected<SaveOutput, IoError> save_layered_tiff(const doc::Document &document,
                                                                   const SaveOptions &options,
                                                                   const ProgressToken &progress);

} // namespace io
