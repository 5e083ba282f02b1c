/*
 * Writes a layer tree as stack.xml elements and layer PNGs. write_openraster_stack goes through a
 * list from its top-most layer down and write_layer sorts the layers: groups come back through
 * write_group one level deeper, adjustment layers are only noted, and the rest are exported,
 * encoded and added to the archive. All of it appends to one writer, so the text, the file numbers
 * and the notes follow the order of the walk. The text is complete only between
 * openraster_stack_head and kStackTail, and after an error it may end inside an open group.
 */
#include "ora_stack_writer.hpp"

#include "io/layer_export_pixels.hpp"
#include "io/ora_composite_ops.hpp"
#include "io/rgba_png.hpp"

#include "cms/builtin_profiles.hpp"
#include "cms/profile_identity.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <variant>

namespace io {
namespace {

// The same limit as the reader's. A group's list is checked at the group's depth plus one, so a
// group inside 99 others is refused here and not only on reopening.
constexpr std::size_t kMaxGroupDepth = 100;

bool has_alpha_channels(const doc::Document &document) {
  return std::any_of(document.channels.begin(), document.channels.end(),
                     [](const doc::Channel &channel) { return !channel.spot; });
}

bool has_metadata(const doc::Document &document) {
  return !document.metadata.text.empty() || document.metadata.xmp || document.metadata.exif;
}

bool profile_is_srgb(const cms::IccProfile &profile) {
  return cms::profile_equivalent(profile, *cms::builtin_profile(cms::BuiltinProfile::Srgb));
}

// The document's bottom-most layer as a Background: locked pixels that may not move.
bool is_background(const doc::Document &document, const doc::Layer &layer) {
  // Compares addresses, so the layer must be the element of document.layers itself and not a copy.
  // Lists run bottom first, which makes front() the bottom-most.
  return !document.layers.empty() && &document.layers.front() == &layer &&
         std::holds_alternative<doc::RasterContent>(layer.content) && layer.locks.transparency &&
         layer.locks.position && !layer.clipped;
}

// Starts with a space so that calls can be chained after a tag name. The value goes in as it is:
// free text has to pass through escape_ora_name first.
void attribute(std::string &out, std::string_view name, std::string_view value) {
  out += fmt::format(" {}=\"{}\"", name, value);
}

// The common attributes, recording the layer's warnings in their fixed order.
std::string layer_attributes(OpenRasterWriter &writer, const doc::Layer &layer, bool group) {
  ImportNotes &notes = writer.notes;
  const auto note = [&](std::string_view message) { note_for_layer(notes, layer.name, message); };
  std::string out;
  attribute(out, "name", escape_ora_name(layer.name));
  attribute(out, "visibility", layer.visible ? "visible" : "hidden");
  // A group has no pixels of its own to take the fill opacity, so it is multiplied in: 0.8 and 0.5
  // give 0.4. Other layers keep their opacity, as their fill opacity goes into the exported
  // pixels.
  const float opacity = group ? layer.opacity * layer.fill_opacity : layer.opacity;
  attribute(out, "opacity", shortest_float_text(std::clamp(opacity, 0.0f, 1.0f)));
  attribute(out, "composite-op", ora_composite_op(layer.blend));

  if (ora_mode_is_unwritable(layer.blend))
    note(fmt::format("the {} blend mode has no OpenRaster equivalent; it was saved as Normal",
                     color::blend_mode_display_name(layer.blend)));
  const doc::Locks &locks = layer.locks;
  if (locks.pixels || locks.all)
    attribute(out, "edit-locked", "true");
  // Both locks share edit-locked, which reopens as Lock All, so only a pixel lock without Lock All
  // changes on the way.
  if (locks.pixels && !locks.all)
    note("Lock Image Pixels was saved as OpenRaster's edit lock; it reopens as Lock All");
  if (locks.position && !locks.all && !is_background(writer.document, layer))
    note("Lock Position is not saved to OpenRaster");
  if (locks.transparency)
    attribute(out, "alpha-preserve", "true");
  if (layer.clipped)
    note("OpenRaster has no clipping masks; these layers were saved unclipped");
  if (!layer.effects.items.empty())
    note("layer styles are not saved to OpenRaster");
  if (layer.vector_mask && layer.vector_mask->enabled)
    note("vector masks are not saved to OpenRaster");
  if (layer.fill_opacity < 1)
    note(group ? "fill opacity was combined into the layer opacity"
               : "fill opacity was applied to the saved layer pixels");
  return out;
}

std::string_view baked_kind_name(const doc::Layer &layer) {
  if (std::holds_alternative<doc::FillContent>(layer.content))
    return "Fill";
  if (std::holds_alternative<doc::TextContent>(layer.content))
    return "Type";
  if (std::holds_alternative<doc::ShapeContent>(layer.content))
    return "Shape";
  if (std::holds_alternative<doc::SmartContent>(layer.content))
    return "Smart Object";
  return {};
}

// The layer's file in the archive and its element, at the pixels' place on the canvas.
std::expected<void, IoError> write_layer_file(OpenRasterWriter &writer, const doc::Layer &layer,
                                              const std::string &attributes) {
  auto exported = layer_pixels_for_export(writer.document, layer);
  if (!exported)
    return std::unexpected(std::move(exported.error()));
  compose::RgbaImage pixels = std::move(*exported);
  // PNG allows no zero width or height, so a layer without pixels becomes 1 x 1 at the origin and
  // keeps its element, name and attributes.
  if (pixels.rect.empty())
    pixels = compose::new_rgba_image({0, 0, 1, 1});
  const std::string name = fmt::format("data/layer{}.png", writer.layer_files++);
  auto png = encode_rgba_png(static_cast<std::uint32_t>(pixels.width()),
                             static_cast<std::uint32_t>(pixels.height()), pixels.pixels,
                             writer.sixteen_bit);
  if (!png)
    return std::unexpected(std::move(png.error()));
  // The file goes in before its element, so the text never names a file that failed to be added.
  if (auto added = writer.archive.add_stored(name, *png); !added)
    return std::unexpected(IoError::bundle(added.error().display()));
  writer.stack_xml += fmt::format("<layer{} src=\"{}\" x=\"{}\" y=\"{}\"/>", attributes, name,
                                  pixels.rect.x0, pixels.rect.y0);
  return {};
}

std::expected<void, IoError> write_group(OpenRasterWriter &writer, const doc::Layer &layer,
                                         const std::vector<doc::Layer> &children,
                                         std::size_t depth) {
  std::string attributes = layer_attributes(writer, layer, true);
  // The head declares version 0.0.6, for which the reader turns "auto" back into PassThrough; the
  // composite-op cannot tell that mode from Normal.
  attribute(attributes, "isolation",
            layer.blend == doc::BlendMode::PassThrough ? "auto" : "isolate");
  if (layer.mask && layer.mask->enabled)
    note_for_layer(writer.notes, layer.name, "group masks are not saved to OpenRaster");
  writer.stack_xml += fmt::format("<stack{}>", attributes);
  if (auto written = write_openraster_stack(writer, children, depth + 1); !written)
    return written;
  writer.stack_xml += "</stack>";
  return {};
}

std::expected<void, IoError> write_layer(OpenRasterWriter &writer, const doc::Layer &layer,
                                         std::size_t depth) {
  if (const auto *children = doc::children_of(layer))
    return write_group(writer, layer, *children, depth);
  // Handled before layer_attributes, so a layer that is left out gets this note and none about its
  // locks, styles or blend mode.
  if (std::holds_alternative<doc::AdjustmentContent>(layer.content)) {
    note_for_layer(writer.notes, layer.name,
                   "adjustment layers cannot be saved to OpenRaster and were left out (the merged "
                   "image keeps their look)");
    return {};
  }
  const std::string attributes = layer_attributes(writer, layer, false);
  if (const std::string_view kind = baked_kind_name(layer); !kind.empty())
    note_for_layer(writer.notes, layer.name,
                   fmt::format("{} layers are saved to OpenRaster as pixels", kind));
  if (layer.mask && layer.mask->enabled) {
    if (layer.mask->feather > 0)
      note_for_layer(writer.notes, layer.name,
                     "layer mask feathering is not applied in OpenRaster");
    note_for_layer(writer.notes, layer.name, "layer masks were applied to the layer pixels");
  }
  // Placed after the layer's notes, so a dry run gathers them as a real save does. Its text holds
  // group tags but no layer elements, and export or encoding errors do not show up.
  if (writer.dry_run)
    return {};
  return write_layer_file(writer, layer, attributes);
}

} // namespace

bool openraster_mode_supported(const doc::Document &document) noexcept {
  return document.mode == color::ColorMode::Rgb || document.mode == color::ColorMode::Grayscale;
}

void openraster_save_notes(const doc::Document &document, ImportNotes &notes) {
  if (document.depth == color::SampleFormat::F32)
    push_unique_warning(notes.notes, "32-bit float layers are saved as 16-bit PNGs");
  if (has_alpha_channels(document))
    push_unique_warning(notes.notes, "alpha channels are not saved to OpenRaster");
  if (has_metadata(document))
    push_unique_warning(notes.notes, "metadata (XMP, EXIF, text) is not saved to OpenRaster");
  if (document.icc_profile && !profile_is_srgb(*document.icc_profile))
    push_unique_warning(notes.notes,
                        "the colour profile is not saved to OpenRaster; readers assume sRGB");
  if (document.mode == color::ColorMode::Grayscale)
    push_unique_warning(notes.notes, "grayscale layers are saved as RGB");
}

std::expected<void, IoError> write_openraster_stack(OpenRasterWriter &writer,
                                                    const std::vector<doc::Layer> &layers,
                                                    std::size_t depth) {
  if (depth > kMaxGroupDepth)
    return std::unexpected(
        IoError::unsupported(fmt::format("layer groups nested deeper than {}", kMaxGroupDepth)));
  // Lists are bottom first and the file is top-most first: layers A, B, C are written C, B, A, and
  // build_ora_layers turns them back.
  for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
    if (base::cancelled(writer.cancel))
      return std::unexpected(IoError::cancelled());
    if (auto written = write_layer(writer, *layer, depth); !written)
      return written;
  }
  return {};
}

std::string openraster_stack_head(const doc::Document &document) {
  // lround needs a finite value in range, and clamp would let NaN through, so a non-finite
  // resolution becomes 1 first. 299.7 gives 300, 0 gives 1, and the cap of 1e9 fits a 32-bit long.
  const double dpi = std::isfinite(document.resolution_dpi) ? document.resolution_dpi : 1.0;
  const long resolution = std::lround(std::clamp(dpi, 1.0, 1e9));
  std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<image";
  attribute(head, "version", "0.0.6");
  attribute(head, "w", fmt::format("{}", document.size.width));
  attribute(head, "h", fmt::format("{}", document.size.height));
  attribute(head, "xres", fmt::format("{}", resolution));
  attribute(head, "yres", fmt::format("{}", resolution));
  head += "><stack>";
  return head;
}

// Tab and newline become character references because an XML parser turns the bare characters in
// an attribute into spaces. A carriage return is among the controls that are dropped, so CR LF
// leaves only the reference for the newline.
std::string escape_ora_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    switch (c) {
    case '\t':
      out += "&#9;";
      continue;
    case '\n':
      out += "&#10;";
      continue;
    case '"':
      out += "&quot;";
      continue;
    case '&':
      out += "&amp;";
      continue;
    case '\'':
      out += "&apos;";
      continue;
    case '<':
      out += "&lt;";
      continue;
    case '>':
      out += "&gt;";
      continue;
    default:
      break;
    }
    // Other control characters: C0, DEL and C1 (U+0080..U+009F, encoded C2 80..C2 9F).
    if (c < 0x20 || c == 0x7F)
      continue;
    if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
      ++i;
      continue;
    }
    out += static_cast<char>(c);
  }
  return out;
}

// Without a precision, to_chars gives the fewest digits that read back as the same float, whatever
// the locale: 0.1f gives "0.1" and 1.0f gives "1". Fixed notation keeps exponents out, and 64
// characters are enough for any finite float. No terminator is added, so written.ptr marks the
// end.
std::string shortest_float_text(float value) {
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return std::string(text, written.ptr);
}

} // namespace io
