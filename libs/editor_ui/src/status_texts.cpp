/*
 * Computes the wording and numbers behind the status bar without drawing anything. A readout key
 * selects one text, and a key without its own branch falls through to the dimensions. One table of
 * colour modes feeds both the memory estimate and the profile text, so a change to a row affects
 * both. The zoom helpers work as a pair: one gives the field's limits in percent, the other turns
 * the entered percent back into a bounded zoom.
 */
#include "editor_ui/status_readouts.hpp"

#include "editor_ui/number_text.hpp"
#include "editor_ui/translate.hpp"

#include <doc/document.hpp>
#include <doc/layer.hpp>
#include <doc/layer_tree.hpp>
#include <fmt/format.h>
#include <raster/surface_bounds.hpp>

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

using Mode = color::ColorMode;
using Space = cms::IccColorSpace::Kind;

// The name is passed to tr before display, channels counts the samples stored per pixel, and
// expected is the profile colour space that suits the mode.
struct ModeRow {
  std::string_view name;
  std::uint64_t channels;
  Space expected;
};

ModeRow mode_row(Mode mode) {
  switch (mode) {
  case Mode::Bitmap:
    return {"Bitmap", 1, Space::Gray};
  case Mode::Grayscale:
    return {"Gray", 1, Space::Gray};
  case Mode::Indexed:
    return {"Indexed", 3, Space::Rgb};
  case Mode::Rgb:
    return {"RGB", 3, Space::Rgb};
  case Mode::Cmyk:
    return {"CMYK", 4, Space::Cmyk};
  case Mode::Lab:
    return {"Lab", 3, Space::Lab};
  case Mode::Multichannel:
    return {"Multichannel", 3, Space::Rgb};
  case Mode::Duotone:
    return {"Duotone", 1, Space::Gray};
  }
  // Reached only by a value outside the listed modes, which is then treated as RGB.
  return {"RGB", 3, Space::Rgb};
}

std::uint64_t bytes_per_sample(color::SampleFormat f) {
  // Formats other than U8 and U16 count as four bytes.
  return f == color::SampleFormat::U8 ? 1 : f == color::SampleFormat::U16 ? 2 : 4;
}

unsigned bits_per_channel(color::SampleFormat f) {
  return static_cast<unsigned>(bytes_per_sample(f) * 8);
}

// Drops C0 and C1 controls, keeps 128 characters, trims white space.
std::string cleaned_description(std::string_view text) {
  std::string kept;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size() && chars < 128;) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of a UTF-8 sequence; a stray byte counts as one, so the loop
    // always moves forward.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // Text cut off inside a character must not be read past its end.
    n = std::min(n, text.size() - i);
    std::uint32_t code = c;
    // Only two-byte sequences need decoding, since C1 controls are encoded that way: C2 85 becomes
    // 0x85 and is dropped. Longer sequences keep their lead byte as the code, which lies above the
    // control range.
    if (n == 2)
      code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
    const bool control = code <= 0x1F || (code >= 0x7F && code <= 0x9F);
    if (!control) {
      kept.append(text.substr(i, n));
      ++chars;
    }
    i += n;
  }
  const auto first = kept.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string::npos)
    return {};
  return kept.substr(first, kept.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

std::string with_mode(std::string_view template_text, std::string_view mode_name) {
  return fill_placeholders(tr(template_text), {{"mode", std::string(tr(mode_name))}});
}

} // namespace

// The flat size is one full canvas. The layered size adds up the raster layers, each clipped to
// the canvas and given one extra sample per pixel. For a 1000 x 800 RGB document at 8 bits, flat
// is 2,400,000 bytes and one full raster layer makes layered 3,200,000.
MemorySizes document_memory_sizes(const doc::Document &document) {
  const std::uint64_t bytes = bytes_per_sample(document.depth);
  const std::uint64_t channels = mode_row(document.mode).channels;
  const std::uint64_t w = document.size.width, h = document.size.height;
  const std::uint64_t flat = w * h * channels * bytes;
  std::uint64_t sum = 0;
  // Canvas sides are limited to the largest signed 32-bit value before they are compared with the
  // signed layer bounds.
  const auto cap = [](std::uint64_t v) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(v, 2147483647));
  };
  for (const doc::FlatEntry &entry : doc::flatten_layers(document)) {
    const auto *raster_layer = std::get_if<doc::RasterContent>(&entry.layer->content);
    if (!raster_layer)
      continue;
    const geom::IntRect bounds = raster::tile_bounds(raster_layer->surface);
    const std::int64_t x0 = std::max<std::int64_t>(bounds.x0, 0),
                       y0 = std::max<std::int64_t>(bounds.y0, 0);
    const std::int64_t x1 = std::min<std::int64_t>(bounds.x1, cap(w)),
                       y1 = std::min<std::int64_t>(bounds.y1, cap(h));
    // A layer wholly off the canvas would give a zero or negative side, and a negative one would
    // turn huge once cast to unsigned.
    if (x1 <= x0 || y1 <= y0)
      continue;
    sum += static_cast<std::uint64_t>(x1 - x0) * static_cast<std::uint64_t>(y1 - y0) *
           (channels + 1) * bytes;
  }
  // Layered is never below flat, even when no raster layer touches the canvas.
  return {flat, std::max(flat, sum)};
}

// The checks run from missing profile to wrong colour space to blank name, so a mismatched profile
// is reported as invalid even if it has a description.
std::string profile_text(const doc::Document &document) {
  const ModeRow row = mode_row(document.mode);
  if (!document.icc_profile)
    return with_mode("Untagged {mode}", row.name);
  if (document.icc_profile->color_space.kind != row.expected)
    return with_mode("Invalid {mode} profile", row.name);
  std::string description = cleaned_description(document.icc_profile->description);
  if (description.empty())
    return with_mode("Unnamed {mode} profile", row.name);
  return description;
}

std::string dimensions_text(std::uint32_t width, std::uint32_t height, float resolution,
                            const RulerSettings &rulers) {
  const std::string ppi = format_trimmed(resolution, 1);
  // Any unit not listed here, pixels included, takes the plain pixel wording.
  if (rulers.unit != "inches" && rulers.unit != "cm" && rulers.unit != "mm" &&
      rulers.unit != "points" && rulers.unit != "picas" && rulers.unit != "percent")
    return fill_placeholders(
        tr("{w} px x {h} px ({ppi} ppi)"),
        {{"w", std::to_string(width)}, {"h", std::to_string(height)}, {"ppi", ppi}});
  // The floor keeps a zero or negative resolution from dividing by zero or flipping the sign.
  const double r = std::max(static_cast<double>(resolution), 0.000001);
  const double points = rulers.traditional_points ? 72.27 : 72.0;
  double factor = 1;
  unsigned decimals = 3;
  std::string_view unit = "in";
  if (rulers.unit == "cm") {
    factor = 2.54, decimals = 2, unit = "cm";
  } else if (rulers.unit == "mm") {
    factor = 25.4, decimals = 2, unit = "mm";
  } else if (rulers.unit == "points") {
    factor = points, decimals = 1, unit = "pt";
  } else if (rulers.unit == "picas") {
    factor = points / 12, decimals = 2, unit = "pica";
  } else if (rulers.unit == "percent") {
    decimals = 1, unit = "%";
  }
  // Pixels become inches and then the chosen unit: 3000 px at 300 ppi is 10 inches, or 25.4 cm.
  double w = width / r * factor, h = height / r * factor;
  if (rulers.unit == "percent") {
    // The document is measured against itself, so this gives 100, or 0 for an empty side.
    w = width / std::max(static_cast<double>(width), 0.000001) * 100;
    h = height / std::max(static_cast<double>(height), 0.000001) * 100;
  }
  return fill_placeholders(tr("{w} {unit} x {h} {unit} ({ppi} ppi)"),
                           {{"w", format_trimmed(w, decimals)},
                            {"unit", std::string(unit)},
                            {"h", format_trimmed(h, decimals)},
                            {"ppi", ppi}});
}

std::string readout_text(std::string_view key, const doc::Document &document,
                         const RulerSettings &rulers, std::string_view tool_name) {
  if (key == "sizes") {
    const MemorySizes s = document_memory_sizes(document);
    return fill_placeholders(tr("Doc: {flat}/{layered}"),
                             {{"flat", format_size(s.flat)}, {"layered", format_size(s.layered)}});
  }
  if (key == "scratch")
    return fill_placeholders(tr("Scratch: {size}"),
                             {{"size", format_size(document_memory_sizes(document).layered)}});
  // Counts every flattened entry, not just the raster layers that the memory sizes use.
  if (key == "layers")
    return tr_plural(doc::flatten_layers(document).size(), "{n} Layer", "{n} Layers");
  if (key == "profile")
    return fmt::format("{} ({}bpc)", profile_text(document), bits_per_channel(document.depth));
  if (key == "efficiency")
    return std::string(tr("Efficiency: 100%"));
  if (key == "measurementScale")
    return "1 pixel = 1.0000 pixels";
  if (key == "tool")
    return std::string(tool_name);
  return dimensions_text(document.size.width, document.size.height, document.resolution_dpi,
                         rulers);
}

ZoomRange zoom_field_range(float zoom, std::uint32_t image_width,
                           std::uint32_t image_height) noexcept {
  const float z = std::isfinite(zoom) ? zoom : 1.0f;
  const std::uint32_t s = std::min(image_width, image_height);
  // At the lowest zoom the shorter side still covers two pixels: 1000 px gives 0.002, or 0.2
  // percent. An empty image has no side to divide by.
  const float min_zoom = s == 0 ? 0.001f : std::min(2.0f / static_cast<float>(s), 128.0f);
  // The limits stretch to include the current zoom so the field can show it, but the returned
  // min_zoom stays unstretched.
  return {std::min(min_zoom, z) * 100, std::max(z, 128.0f) * 100, min_zoom};
}

float zoom_from_field(float percent, float min_zoom) noexcept {
  const float v = percent / 100;
  // An entered zoom is held between min_zoom and 128, even where the field's own limits were
  // wider.
  return std::isfinite(v) ? std::max(std::min(v, 128.0f), min_zoom) : 1.0f;
}

Rgba status_message_colour(std::string_view text, bool warning, const Palette &p) noexcept {
  // The prefix stops before the apostrophe, so either style of apostrophe matches. It tests the
  // text as given, so a message in another language needs the warning flag.
  return warning || text.starts_with("Couldn") ? p.warning : p.text_faint;
}

} // namespace ui
