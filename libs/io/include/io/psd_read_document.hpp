#pragma once
// A PSD or PSB file as a document. The file's mode and depth become the document's when the
// model holds them (Grayscale, RGB, CMYK and Lab at 8, 16 or 32 bits); any other file opens as
// its merged image in 8-bit RGB, with a note. Pixel layers keep their position, name (the
// Unicode name first), opacity, fill opacity, visibility, blend mode, clipping, locks, colour
// label and layer mask; section dividers become groups. A file without layers opens as one
// layer of its merged image. Layer blocks the reader does not interpret are kept on their
// layer, so a PSD save writes them back unchanged.
//
// A layer whose channels cannot be decoded opens empty and says so in the notes; a file whose
// structure cannot be read fails with a Psd error, and the cancel check gives Cancelled. Every
// size is checked by the container reader against the bytes present before anything is
// allocated from it.

#include "io/io_error.hpp"
#include "io/open_result.hpp"
#include "io/progress_token.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace io {

// The "8BPS" signature.
[[nodiscard]] bool looks_like_psd(std::span<const std::uint8_t> bytes) noexcept;

[[nodiscard]] std::expected<OpenResult, IoError> read_psd(const std::string &name,
                                                          std::span<const std::uint8_t> bytes,
                                                          const ProgressToken &token = {});

} // namespace io
