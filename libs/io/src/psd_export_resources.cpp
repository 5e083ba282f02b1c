/*
 * Builds the image resources and the global tagged blocks of a PSD from a document. Small helpers
 * encode each resource body as bytes, which are then wrapped under the "8BIM" signature and
 * appended in a fixed order, skipping optional ones for which the document has nothing. Resources
 * kept by the document come after the generated ones and pass a filter first, so that they cannot
 * contradict them. Global blocks are copied with their own signature and key and only gain
 * padding.
 */
#include "psd_export_resources.hpp"

#include "psd_layer_records.hpp"

#include "psd/descriptor_read.hpp"
#include "psd/psd_bytes.hpp"

#include "color/mode_conversion.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace io {
namespace {

// What this writer makes itself; a kept copy of one of these would contradict it.
constexpr std::array<std::uint16_t, 13> kWrittenIds = {1005, 1006, 1022, 1026, 1032, 1037, 1039,
                                                       1045, 1049, 1057, 1058, 1060, 1077};

psd::ImageResource resource(std::uint16_t id, psd::Bytes data) {
  return {psd::fourcc("8BIM"), id, {}, std::move(data)};
}

// Casting NaN or an out-of-range double to an integer is undefined, so NaN becomes 0 and
// everything else is clamped before the cast.
std::int32_t rounded_i32(double value) {
  if (std::isnan(value))
    return 0;
  return static_cast<std::int32_t>(
      std::clamp(std::round(value), double(INT32_MIN), double(INT32_MAX)));
}

psd::Bytes i32_bytes(std::int32_t value) {
  psd::Bytes out;
  psd::put_u32(out, static_cast<std::uint32_t>(value));
  return out;
}

// The resolution is 16.16 fixed point: 300 dpi is stored as 300 * 65536 = 19660800. NaN and
// negative values become 0, and the upper clamp is the largest 32-bit value. Both axes get the
// same number.
psd::Bytes resolution_data(float dpi) {
  const double fixed =
      std::isnan(dpi) ? 0.0 : std::clamp(std::round(double(dpi) * 65536.0), 0.0, 4294967295.0);
  const auto value = static_cast<std::uint32_t>(fixed);
  psd::Bytes out;
  for (int axis = 0; axis < 2; ++axis) {
    psd::put_u32(out, value);
    psd::put_u16(out, 1); // pixels per inch
    psd::put_u16(out, 1); // shown in inches
  }
  return out;
}

// The length counts UTF-16 units, not characters, so a character stored as a surrogate pair counts
// as two.
void put_units(psd::Bytes &out, const std::u16string &units) {
  psd::put_u32(out, static_cast<std::uint32_t>(units.size()));
  for (const char16_t unit : units)
    psd::put_u16(out, unit);
}

psd::Bytes unicode_names(const std::vector<std::string> &names) {
  psd::Bytes out;
  for (const std::string &name : names)
    put_units(out, psd::utf8_to_utf16(name));
  return out;
}

psd::Bytes pascal_names(const std::vector<std::string> &names) {
  psd::Bytes out;
  for (const std::string &name : names) {
    const psd::Bytes bytes = pascal_ascii(name);
    // The length fits its one byte because pascal_ascii stops at 255 bytes.
    out.push_back(static_cast<std::uint8_t>(bytes.size()));
    psd::put_bytes(out, bytes);
  }
  return out;
}

// EXIF as PSD keeps it: without the "Exif\0\0" header of JPEG files.
psd::Bytes exif_data(const std::vector<std::uint8_t> &exif) {
  static constexpr std::array<std::uint8_t, 6> kHeader = {'E', 'x', 'i', 'f', 0, 0};
  // The size test comes first, or std::equal would read past the end of a shorter buffer. Data
  // without the header is passed on unchanged.
  if (exif.size() >= kHeader.size() && std::equal(kHeader.begin(), kHeader.end(), exif.begin()))
    return psd::Bytes(exif.begin() + kHeader.size(), exif.end());
  return exif;
}

// Resource 1032: version 1, the grid cycle 576 x 576, then every vertical guide and every
// horizontal one in 1/32 pixel with its direction.
psd::Bytes guides_data(const doc::Guides &guides) {
  psd::Bytes out;
  for (const std::uint32_t value : {1U, 576U, 576U})
    psd::put_u32(out, value);
  // The count covers both directions and must match the entries that follow, five bytes each.
  psd::put_u32(out, static_cast<std::uint32_t>(guides.vertical.size() + guides.horizontal.size()));
  for (const bool vertical : {true, false})
    for (const double position : vertical ? guides.vertical : guides.horizontal) {
      // A guide at 10.5 pixels is stored as 336. A negative position keeps its two's complement
      // bits through the cast.
      psd::put_u32(out, static_cast<std::uint32_t>(rounded_i32(position * 32)));
      out.push_back(vertical ? 0 : 1);
    }
  return out;
}

// NaN is replaced before the clamp, which would let it through. An opacity of 0.5 with scale 100
// gives 50.
std::uint16_t unit_u16(float value, float scale) {
  return static_cast<std::uint16_t>(
      std::round(std::clamp(std::isnan(value) ? 0.0F : value, 0.0F, 1.0F) * scale));
}

// Resource 1077: how each extra channel shows (RGB colour, opacity, kind), the transparency
// channel first when there is one.
psd::Bytes channel_display_info(const ResourceFacts &facts) {
  psd::Bytes out;
  psd::put_u32(out, 1);
  // These 13 bytes have the layout of the entries below: a zero u16, the colour components 65535,
  // 0, 0 and 0, the opacity 100 and the kind 1.
  if (facts.transparency)
    out.insert(out.end(), {0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0x64, 1});
  for (const doc::Channel *channel : facts.extra_channels) {
    const color::Rgb rgb =
        color::to_display_rgb(channel->spot ? channel->spot->first : channel->color);
    psd::put_u16(out, 0);
    // The RGB components fill three of the four slots an entry has; the last one is zero.
    for (const float component : {rgb[0], rgb[1], rgb[2], 0.0F})
      psd::put_u16(out, unit_u16(component, 65535.0F));
    psd::put_u16(out, unit_u16(channel->opacity, 100.0F));
    // A spot channel is kind 2 whatever its indicates setting says; that setting only decides
    // between 1 and 0 for the others.
    out.push_back(channel->spot                                              ? 2
                  : channel->indicates == doc::ChannelIndicates::MaskedAreas ? 1
                                                                             : 0);
  }
  return out;
}

// A kept clipping path name (2999) names the document's clipping path only while the
// document still has that clipping path.
bool keep_preserved_resource(const doc::Document &document, std::uint16_t id,
                             const std::vector<std::uint8_t> &data) {
  if (id != 2999)
    return true;
  std::string stored;
  // The name is a length byte followed by its text. The length is checked against the data first,
  // so a truncated resource is not read past its end.
  if (!data.empty() && data.size() >= 1 + std::size_t{data[0]})
    stored = psd::utf8_replacing(std::span(data).subspan(1, data[0]));
  return document.clipping_path && document.clipping_path->name == stored;
}

// One entry per record the export writes, in its order: a group's divider, its children, then
// the group itself.
void record_link_groups(const std::vector<doc::Layer> &layers,
                        std::vector<std::optional<std::uint64_t>> &out) {
  // This walk must stay in step with export_layer. One entry too many or too few would shift the
  // later link groups onto the wrong records.
  for (const doc::Layer &layer : layers) {
    if (const auto *children = doc::children_of(layer)) {
      out.push_back(std::nullopt);
      record_link_groups(*children, out);
    }
    out.push_back(layer.link_group);
  }
}

} // namespace

std::optional<psd::Bytes> link_groups_resource(const std::vector<doc::Layer> &layers) {
  std::vector<std::optional<std::uint64_t>> groups;
  record_link_groups(layers, groups);
  if (std::none_of(groups.begin(), groups.end(), [](const auto &g) { return g.has_value(); }))
    return std::nullopt;
  // Zero fails this test too, because 0 in the output means that a record is not linked.
  const bool fits = std::all_of(groups.begin(), groups.end(),
                                [](const auto &g) { return !g || (*g >= 1 && *g <= 65535); });
  std::vector<std::uint64_t> met;
  psd::Bytes out;
  // When all ids fit they are written unchanged. If one does not, all are renumbered, since
  // keeping some could make two groups collide: 70000, 5, 70000 becomes 1, 2, 1. Groups beyond the
  // 65535th distinct one share the number 65535.
  for (const auto &group : groups) {
    std::uint64_t value = group.value_or(0);
    if (group && !fits) {
      auto at = std::find(met.begin(), met.end(), *group);
      if (at == met.end())
        at = met.insert(met.end(), *group);
      value = std::min<std::uint64_t>(static_cast<std::uint64_t>(at - met.begin()) + 1, 65535);
    }
    psd::put_u16(out, static_cast<std::uint16_t>(value));
  }
  return out;
}

psd::ImageResource version_info_resource(bool has_real_merged_data) {
  psd::Bytes data;
  psd::put_u32(data, 1);
  data.push_back(has_real_merged_data ? 1 : 0);
  // The explicit lengths 16 and 21 count the closing NUL; a string_view made from the bare literal
  // would stop before it.
  put_units(data, psd::utf8_to_utf16(std::string_view("Adobe Photoshop\0", 16)));
  put_units(data, psd::utf8_to_utf16(std::string_view("Adobe Photoshop 2026\0", 21)));
  psd::put_u32(data, 1);
  return resource(1057, std::move(data));
}

std::vector<psd::ImageResource> export_image_resources(const doc::Document &document,
                                                       const ResourceFacts &facts) {
  std::vector<psd::ImageResource> out;
  out.push_back(resource(1005, resolution_data(document.resolution_dpi)));
  out.push_back(resource(1037, i32_bytes(rounded_i32(document.global_light.angle))));
  out.push_back(resource(1049, i32_bytes(rounded_i32(document.global_light.altitude))));
  if (document.icc_profile && document.icc_profile->icc_bytes)
    out.push_back(resource(1039, *document.icc_profile->icc_bytes));
  if (!document.guides.vertical.empty() || !document.guides.horizontal.empty())
    out.push_back(resource(1032, guides_data(document.guides)));
  // These three resources describe the same channels by position, so the names and the entries of
  // channel_display_info must agree in number and order.
  if (!facts.channel_names.empty()) {
    out.push_back(resource(1006, pascal_names(facts.channel_names)));
    out.push_back(resource(1045, unicode_names(facts.channel_names)));
    out.push_back(resource(1077, channel_display_info(facts)));
  }
  if (facts.quick_mask_channel) {
    psd::Bytes quick_mask;
    psd::put_u16(quick_mask, *facts.quick_mask_channel);
    quick_mask.push_back(0);
    out.push_back(resource(1022, std::move(quick_mask)));
  }
  if (auto groups = link_groups_resource(document.layers))
    out.push_back(resource(1026, std::move(*groups)));
  if (document.metadata.xmp)
    out.push_back(
        resource(1060, psd::Bytes(document.metadata.xmp->begin(), document.metadata.xmp->end())));
  if (document.metadata.exif)
    out.push_back(resource(1058, exif_data(*document.metadata.exif)));
  // An id in kWrittenIds is dropped even if nothing was generated for it: a document that no
  // longer has guides does not get its kept resource 1032 back.
  for (const doc::PsdImageResource &kept : document.metadata.psd_image_resources) {
    if (!kept.data ||
        std::find(kWrittenIds.begin(), kWrittenIds.end(), kept.id) != kWrittenIds.end() ||
        !keep_preserved_resource(document, kept.id, *kept.data))
      continue;
    psd::ImageResource copy = resource(kept.id, *kept.data);
    copy.name = pascal_ascii(kept.name);
    out.push_back(std::move(copy));
  }
  out.push_back(version_info_resource(facts.has_real_merged_data));
  return out;
}

std::vector<psd::TaggedBlock> export_global_blocks(const doc::Document &document) {
  std::vector<psd::TaggedBlock> out;
  for (const doc::PsdGlobalBlock &kept : document.metadata.psd_global_blocks) {
    if (!kept.data)
      continue;
    psd::TaggedBlock block{kept.signature, kept.key, *kept.data, std::nullopt};
    // Five bytes of data get (4 - 1) % 4 = 3 zero bytes. The outer remainder turns 4 into 0 when
    // the data is already aligned.
    block.padding = psd::Bytes((4 - block.data.size() % 4) % 4, 0);
    out.push_back(std::move(block));
  }
  return out;
}

} // namespace io
