#pragma once
// XMP packets treated as plain text: finding property values, reading and rewriting the
// orientation and resolution statements, and preparing a packet for a file being written.
// No routine fails; "unchanged" is std::nullopt (no copy was made). Properties are never added.

#include "codecs/image_metadata.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace codecs {

// The 29-byte identifier that opens an XMP APP1 segment of a JPEG file (namespace text + NUL).
std::string_view xmp_jpeg_identifier();

[[nodiscard]] std::optional<double> parse_rational_text(std::string_view text);
std::vector<std::pair<std::size_t, std::size_t>> xmp_find_value(std::string_view text,
                                                                std::string_view name);
[[nodiscard]] std::optional<std::string> xmp_reset_orientation(std::string_view text);
[[nodiscard]] std::optional<Resolution> xmp_resolution(std::string_view text);
[[nodiscard]] std::optional<std::string> xmp_set_resolution(std::string_view text, float x,
                                                            float y);
[[nodiscard]] std::optional<std::string> xmp_for_export(std::string_view text,
                                                        std::optional<Resolution> resolution);
// The APP1 payload (identifier and packet), or nothing when the packet cannot be made to fit.
[[nodiscard]] std::optional<std::string> jpeg_xmp_segment(std::string_view text,
                                                          std::optional<Resolution> resolution);

} // namespace codecs
