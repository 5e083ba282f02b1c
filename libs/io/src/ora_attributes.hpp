#pragma once
// The values of "stack.xml" attributes as the OpenRaster reader takes them. Every failure is
// the OpenRaster error "invalid {name} attribute `{value}`" unless said otherwise.

#include "io/import_notes.hpp"
#include "io/io_error.hpp"

#include "doc/layer.hpp"

#include <pugixml.hpp>

#include <cstdint>
#include <expected>
#include <string_view>

namespace io {

// A whole number of pixels from 1 to 300000 (missing counts as 0); out of range or fractional:
// "image {name} {value} must be a whole number of pixels from 1 to 300000".
[[nodiscard]] std::expected<std::uint32_t, IoError> ora_pixel_dimension(const pugi::xml_node &node,
                                                                        const char *name);

// A finite number, or the default when the attribute is missing.
[[nodiscard]] std::expected<double, IoError>
ora_number_attribute(const pugi::xml_node &node, const char *name, double fallback);

// Rounded to a whole number (0 when missing); beyond +-1200000: "{name} offset {value} is out
// of range".
[[nodiscard]] std::expected<std::int32_t, IoError> ora_offset_attribute(const pugi::xml_node &node,
                                                                        const char *name);

// Three dot-separated unsigned numbers (anything from a '-' or '+' on ignored) forming 0.0.6
// or later.
[[nodiscard]] bool ora_version_since_0_0_6(std::string_view version) noexcept;

// Name ("Layer {ordinal}" when missing or empty), visibility, opacity, blend mode and locks;
// blend-mode notes go to `notes`.
[[nodiscard]] std::expected<void, IoError> ora_layer_attributes(const pugi::xml_node &node,
                                                                doc::Layer &layer,
                                                                std::uint64_t ordinal,
                                                                ImportNotes &notes);

} // namespace io
