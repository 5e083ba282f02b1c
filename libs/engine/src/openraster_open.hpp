#pragma once
// The open body's road for OpenRaster files: chosen by the ".ora" extension or by the bytes (a
// ZIP whose first entry is the OpenRaster mimetype), read into a layered RGB document.

#include "engine/file_open.hpp"

#include <span>
#include <string>

namespace engine {

[[nodiscard]] bool is_openraster_file(std::string_view name, std::span<const std::uint8_t> bytes);

// A failure is the reader's text ("OpenRaster: ..."), a cancel Cancelled.
[[nodiscard]] EngineResult<OpenedDocument> open_openraster(const std::string &name,
                                                           std::span<const std::uint8_t> bytes,
                                                           const JobControl &control);

} // namespace engine
