/*
 * Reads the attributes of OpenRaster XML nodes into checked values and layer settings. Number
 * attributes pass through one parser that takes the whole trimmed text or nothing, and the readers
 * built on it add their own ranges and defaults. A malformed number is an error that ends the
 * read, while an unsupported or approximated blend mode only leaves a note.
 */
#include "ora_attributes.hpp"

#include "io/ora_composite_ops.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <optional>

namespace io {
namespace {

constexpr std::int64_t kMaxSide = 300000;
constexpr std::int64_t kMaxOffset = 1200000;

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\f";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// The whole text as a finite decimal number.
std::optional<double> parse_number(std::string_view text) {
  text = trimmed(text);
  // `from_chars` takes no leading plus, so `+1.5` needs it removed.
  if (text.starts_with('+'))
    text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // `from_chars` stops at the first character it can't use, so the end is compared to refuse
  // `12px`; it also accepts `inf` and `nan`, which the finite test refuses.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value))
    return std::nullopt;
  return value;
}

IoError invalid(const char *name, std::string_view value) {
  return IoError::open_raster(fmt::format("invalid {} attribute `{}`", name, value));
}

bool is_true(const pugi::xml_attribute &attribute) {
  const std::string_view value = attribute.value();
  return value == "true" || value == "1";
}

// The layer's name must be set already, as the notes use it. Soft light is tested before the
// general approximation so that it gets its own text; a missing attribute reads as `svg:src-over`.
void read_blend(const pugi::xml_node &node, doc::Layer &layer, ImportNotes &notes) {
  const std::string_view op = node.attribute("composite-op").as_string("svg:src-over");
  const ReadBlend blend = ora_blend_mode(op);
  layer.blend = blend.mode;
  if (blend.verdict == BlendVerdict::Unsupported)
    note_for_layer(notes, layer.name,
                   fmt::format("composite operation {} is not supported; it opens as Normal", op));
  else if (op == "svg:soft-light")
    push_unique_warning(notes.notes, "svg:soft-light (the W3C curve) opens as Photoshop's Soft "
                                     "Light, which differs slightly");
  else if (blend.verdict == BlendVerdict::Approximated)
    push_unique_warning(notes.notes, fmt::format("Krita's {} blend mode is approximated by {}", op,
                                                 color::blend_mode_display_name(blend.mode)));
}

} // namespace

std::expected<std::uint32_t, IoError> ora_pixel_dimension(const pugi::xml_node &node,
                                                          const char *name) {
  const pugi::xml_attribute attribute = node.attribute(name);
  // A missing size becomes `0` and so fails the range test below, with the message that names the
  // limits.
  const std::string_view text = attribute ? attribute.value() : "0";
  const auto value = parse_number(text);
  if (!value)
    return std::unexpected(invalid(name, text));
  // Refuses 0, 300001 and 2.5 alike; the upper limit also keeps the cast below in range.
  if (*value < 1 || *value > double(kMaxSide) || *value != std::floor(*value))
    return std::unexpected(IoError::open_raster(
        fmt::format("image {} {} must be a whole number of pixels from 1 to {}", name,
                    trimmed(text), kMaxSide)));
  return static_cast<std::uint32_t>(*value);
}

// The fallback stands in only for an absent attribute; one that is present but empty is an error.
std::expected<double, IoError> ora_number_attribute(const pugi::xml_node &node, const char *name,
                                                    double fallback) {
  const pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute)
    return fallback;
  const auto value = parse_number(attribute.value());
  if (!value)
    return std::unexpected(invalid(name, attribute.value()));
  return *value;
}

std::expected<std::int32_t, IoError> ora_offset_attribute(const pugi::xml_node &node,
                                                          const char *name) {
  auto value = ora_number_attribute(node, name, 0);
  if (!value)
    return std::unexpected(std::move(value.error()));
  // Halves round away from zero, so -2.5 becomes -3; the range is checked before the cast, which
  // would be undefined for a value too large.
  const double rounded = std::round(*value);
  if (std::abs(rounded) > double(kMaxOffset))
    return std::unexpected(IoError::open_raster(
        fmt::format("{} offset {} is out of range", name, fmt::format("{:.0f}", rounded))));
  return static_cast<std::int32_t>(rounded);
}

// Compares a version of exactly three numbers with 0.0.6, ignoring what follows a `-` or `+`:
// `0.0.6-alpha` and `0.1.0` give true, `0.0.5` gives false, and so does `1.0`, which lacks a third
// number.
bool ora_version_since_0_0_6(std::string_view version) noexcept {
  version = version.substr(0, version.find_first_of("-+"));
  unsigned parts[3] = {};
  for (unsigned &part : parts) {
    const auto [end, error] =
        std::from_chars(version.data(), version.data() + version.size(), part);
    if (error != std::errc() || end == version.data())
      return false;
    version.remove_prefix(static_cast<std::size_t>(end - version.data()));
    if (&part != &parts[2]) {
      if (!version.starts_with('.'))
        return false;
      version.remove_prefix(1);
    }
  }
  if (!version.empty())
    return false;
  if (parts[0] != 0)
    return true;
  return parts[1] != 0 || parts[2] >= 6;
}

std::expected<void, IoError> ora_layer_attributes(const pugi::xml_node &node, doc::Layer &layer,
                                                  std::uint64_t ordinal, ImportNotes &notes) {
  const std::string_view name = node.attribute("name").value();
  layer.name = name.empty() ? fmt::format("Layer {}", ordinal) : std::string(name);
  // Only the exact word `hidden` hides a layer; a missing attribute leaves it visible.
  layer.visible = std::string_view(node.attribute("visibility").value()) != "hidden";
  auto opacity = ora_number_attribute(node, "opacity", 1.0);
  if (!opacity)
    return std::unexpected(std::move(opacity.error()));
  layer.opacity = static_cast<float>(std::clamp(*opacity, 0.0, 1.0));
  read_blend(node, layer, notes);
  if (is_true(node.attribute("edit-locked")))
    layer.locks.all = true;
  if (is_true(node.attribute("alpha-preserve")))
    layer.locks.transparency = true;
  return {};
}

} // namespace io
