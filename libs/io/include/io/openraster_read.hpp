#pragma once
// Reading an OpenRaster file into an RGB document: one pixel layer per `layer` element, one group
// per nested `stack`, with names, visibility, opacity, blend modes, the edit and alpha locks,
// isolation and resolution, and notes for what was left out or changed. The depth is the
// deepest of the layer images' (float images open as a 32-bit float document).
//
// Limits: canvas sides 1 to 300000 and at most 134217728 pixels, 8192 elements, groups nested at
// most 100 deep, offsets within +-1200000, "stack.xml" at most 16 MiB, layer images at most
// 512 MiB each and 1 GiB decoded in all (8 bytes a pixel). Document type declarations are
// refused. The bytes are only borrowed. Errors are OpenRaster errors except the nesting limit
// (Unsupported) and a cancel.

#include "io/io_error.hpp"
#include "io/open_result.hpp"

#include "base/cancel.hpp"
#include "doc/document.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace io {

// `name` becomes the document's name. Progress 0.8 is reported once the layer images are read.
[[nodiscard]] std::expected<OpenResult, IoError>
read_openraster(const std::string &name, std::span<const std::uint8_t> bytes,
                const base::CancelCheck &cancel = {}, const base::ProgressSink &progress = {});

// True when the bytes start as an OpenRaster file does: a ZIP whose first entry is a stored
// "mimetype" holding "image/openraster". Never fails.
[[nodiscard]] bool looks_like_openraster(std::span<const std::uint8_t> bytes) noexcept;

} // namespace io
