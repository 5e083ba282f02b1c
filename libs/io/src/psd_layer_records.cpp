/*
 * Walks the layer tree and appends PSD records to the export context, one for a plain layer and
 * two for a group. For each layer it gathers the kept blocks, finds or renders the pixels, has the
 * channels and mask encoded and then adds the tagged blocks. A group is written as a divider, its
 * children by recursion and last its own record. Records, ids and warnings gather in the shared
 * context, so the walk is sequential and its order shows in the output. The cancel state is read
 * after each finished layer, and a cancel unwinds the recursion.
 */
#include "psd_layer_records.hpp"

#include "psd_layer_channels.hpp"

#include "color/mode_conversion.hpp"
#include "compose/fill_render.hpp"
#include "compose/layer_pixels.hpp"
#include "compose/render_context_state.hpp"
#include "psd/psd_bytes.hpp"
#include "psd/psd_layer_blocks.hpp"
#include "psd/psd_layer_info.hpp"
#include "raster/region.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

namespace io {
namespace {

constexpr std::string_view kDividerName = "</Layer group>";

// An empty result means that no warning is due; the callers use it as their test.
std::string_view unwritable_mode_name(doc::BlendMode mode) {
  switch (mode) {
  case doc::BlendMode::Reflect:
    return "Reflect";
  case doc::BlendMode::Glow:
    return "Glow";
  case doc::BlendMode::Negation:
    return "Negation";
  case doc::BlendMode::Xor:
    return "XOR";
  case doc::BlendMode::PaintNetColorBurn:
    return "Color Burn (Paint.NET)";
  case doc::BlendMode::PaintNetColorDodge:
    return "Color Dodge (Paint.NET)";
  default:
    return {};
  }
}

// Taking the key as an array of five characters makes the compiler refuse a literal that is not
// four characters long.
psd::TaggedBlock block(const char (&key)[5], psd::Bytes data) {
  return {psd::fourcc("8BIM"), psd::fourcc(key), std::move(data), std::nullopt};
}

psd::Bytes u32_bytes(std::uint32_t value) {
  psd::Bytes out;
  psd::put_u32(out, value);
  return out;
}

// Skips ids already in used_ids, where a failed insert means the id is taken: with 1 and 2 used
// and the counter at 0, it returns 3. After 0xFFFFFFFF the counter goes back to 1, so 0 is never
// given out.
std::uint32_t fresh_id(PsdExportContext &context) {
  do
    context.id_counter = context.id_counter == 0xFFFFFFFFU ? 1 : context.id_counter + 1;
  while (!context.used_ids.insert(context.id_counter).second);
  return context.id_counter;
}

// An id made here is not stored in psd_ids, so a second call for the same layer would return
// another one. Ids in that map must also be in used_ids, or fresh_id could hand them out again.
std::uint32_t psd_id_of(PsdExportContext &context, const doc::Layer &layer) {
  const auto found = context.psd_ids.find(layer.id);
  return found != context.psd_ids.end() ? found->second : fresh_id(context);
}

// The bits are independent: locked transparency and position give 5, and a full lock sets just the
// top bit unless the others are on too.
std::uint32_t lock_bits(const doc::Locks &locks) {
  return (locks.transparency ? 1U : 0U) | (locks.pixels ? 2U : 0U) | (locks.position ? 4U : 0U) |
         (locks.artboard ? 8U : 0U) | (locks.all ? 0x80000000U : 0U);
}

// The layer's preserved blocks, except those this writer makes itself.
std::vector<psd::TaggedBlock> preserved_blocks(const doc::Layer &layer) {
  static constexpr std::array<const char *, 9> kOwnKeys = {"luni", "lyid", "lspf", "lclr", "iOpa",
                                                           "lfx2", "lfxs", "lsct", "lsdk"};
  std::vector<psd::TaggedBlock> blocks;
  for (const doc::PsdBlock &kept : layer.psd_blocks) {
    // A key of another length is skipped because the copy below fills a four-character code and
    // would leave it partly unset or run past it.
    if (kept.key.size() != 4 || !kept.data ||
        std::any_of(kOwnKeys.begin(), kOwnKeys.end(), [&](const char *k) { return kept.key == k; }))
      continue;
    psd::TaggedBlock b;
    std::copy(kept.key.begin(), kept.key.end(), b.key.begin());
    b.data = *kept.data;
    blocks.push_back(std::move(b));
  }
  return blocks;
}

// A fill layer's pixels: its cache while it still shows the current fill, else the fill
// rendered over the canvas in the export format.
std::optional<raster::Surface> fill_pixels(const PsdExportContext &context, const doc::Layer &layer,
                                           const doc::Fill &fill) {
  if (layer.fill_cache && layer.fill_cache->first == fill)
    return layer.fill_cache->second;
  // CMYK solid colours and gradients are rendered as inks directly, not through display RGB.
  if (context.cmyk) {
    const geom::IntRect frame = compose::mask_clip_rect(layer, context.canvas);
    // When this yields no surface, the fill goes through the RGB route below.
    if (auto inks =
            compose::render_fill_surface(fill, context.canvas, frame, context.layer_format.sample))
      return inks;
  }
  auto render_context = compose::new_render_context(*context.document);
  const compose::RgbaImage image =
      compose::fill_layer_pixels(layer, fill, context.canvas, *render_context);
  if (image.rect.empty())
    return std::nullopt;
  const std::size_t samples = context.layer_format.samples_per_pixel();
  std::vector<float> values(image.pixels.size() * samples);
  // Each pixel owns a run of samples floats in values: with 4 samples per pixel, pixel 10 starts
  // at index 40.
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const compose::Pixel &p = image.pixels[i];
    color::rgb_to_pixel_values_into(context.layer_format, {p[0], p[1], p[2], p[3]},
                                    &values[i * samples]);
  }
  raster::Surface surface = raster::new_surface(context.layer_format);
  raster::write_rect_f32(surface, image.rect, values);
  raster::prune_default_tiles(surface);
  return surface;
}

std::optional<raster::Surface> pixel_source(const PsdExportContext &context,
                                            const doc::Layer &layer) {
  // The alternatives have different members, so the branch is chosen at compile time. Text, shape
  // and smart layers are represented by their cached pixels. Adjustment layers reach the last
  // branch, and their record gets empty channels.
  return std::visit(
      [&](const auto &content) -> std::optional<raster::Surface> {
        using T = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<T, doc::RasterContent>)
          return content.surface;
        else if constexpr (std::is_same_v<T, doc::FillContent>)
          return fill_pixels(context, layer, content.fill);
        else if constexpr (std::is_same_v<T, doc::TextContent> ||
                           std::is_same_v<T, doc::ShapeContent>)
          return content.cache;
        else if constexpr (std::is_same_v<T, doc::SmartContent>)
          return content.cache;
        else
          return std::nullopt;
      },
      layer.content);
}

// Indexed by effect.index(), so the order must follow the alternatives of doc::Effect.
constexpr std::array<std::string_view, 10> kEffectNames = {
    "Drop Shadow",   "Inner Shadow",     "Outer Glow",      "Inner Glow", "Stroke",
    "Color Overlay", "Gradient Overlay", "Pattern Overlay", "Satin",      "Bevel & Emboss"};

// The blend modes an effect paints with: one for every kind, highlight and shadow for bevels.
std::vector<doc::BlendMode> effect_modes(const doc::Effect &effect) {
  return std::visit(
      [](const auto &fx) -> std::vector<doc::BlendMode> {
        using T = std::decay_t<decltype(fx)>;
        // The bevel is tested first because it has two modes. The other effects differ in where
        // they keep their common settings, one level down in fx or directly, and the requires test
        // finds out which.
        if constexpr (std::is_same_v<T, doc::BevelEmboss>)
          return {fx.fx.highlight.blend, fx.fx.shadow.blend};
        else if constexpr (requires { fx.fx.common; })
          return {fx.fx.common.blend};
        else
          return {fx.common.blend};
      },
      effect);
}

// Warns once per mode, so a bevel whose highlight and shadow both use such a mode gives two
// warnings.
void note_effect_modes(PsdExportContext &context, const doc::Layer &layer) {
  for (const doc::Effect &effect : layer.effects.items)
    for (const doc::BlendMode mode : effect_modes(effect))
      if (const std::string_view name = unwritable_mode_name(mode); !name.empty())
        context.warnings.push_back(fmt::format(
            "layer \"{}\", {}: {} has no PSD equivalent and was written as Normal; save as "
            ".velmar to preserve it",
            layer.name, kEffectNames[effect.index()], name));
}

// The style as the file it came from stored it; a style made here has no PSD form yet.
void append_layer_style(PsdExportContext &context, const doc::Layer &layer,
                        std::vector<psd::TaggedBlock> &blocks) {
  const bool group = std::holds_alternative<doc::GroupContent>(layer.content);
  // A kept raw style is written as it is, and no warning about the style follows, even if items is
  // filled. Groups store it under a different key than layers.
  if (layer.effects.psd_raw)
    blocks.push_back(block(group ? "lfxs" : "lfx2", *layer.effects.psd_raw));
  else if (!layer.effects.items.empty())
    context.warnings.push_back(fmt::format(
        "layer \"{}\": layer styles are not written to PSD in this build; save as .velmar to "
        "preserve them",
        layer.name));
}

// What this build cannot yet put in a PSD record of the layer, said rather than lost
// without a word.
void note_unwritten_parts(PsdExportContext &context, const doc::Layer &layer) {
  // Raster, fill and group layers leave this empty and get no note about their content. The note
  // on the vector mask is independent, so a layer can receive both.
  std::string_view what;
  if (std::holds_alternative<doc::AdjustmentContent>(layer.content))
    what = "its adjustment settings are not written";
  else if (std::holds_alternative<doc::TextContent>(layer.content))
    what = "its text is written as pixels only";
  else if (std::holds_alternative<doc::ShapeContent>(layer.content))
    what = "its shape is written as pixels only";
  else if (std::holds_alternative<doc::SmartContent>(layer.content))
    what = "its smart object is written as pixels only";
  const auto note = [&](std::string_view text) {
    context.warnings.push_back(fmt::format(
        "layer \"{}\": {} to PSD in this build; save as .velmar to preserve it", layer.name, text));
  };
  if (!what.empty())
    note(what);
  if (layer.vector_mask)
    note("its vector mask is not written");
}

// source may be null, which gives empty channels. Each call takes the layer's id once and appends
// warnings in a fixed order: format conversion, effect modes, style, unwritten parts, blend mode.
psd::LayerRecord build_layer_record(PsdExportContext &context, const doc::Layer &layer,
                                    std::vector<psd::TaggedBlock> extra_blocks,
                                    const raster::Surface *source) {
  psd::LayerRecord record;
  const std::uint32_t id = psd_id_of(context, layer);
  LayerChannels channels = layer_pixel_channels(context, layer.name, source);
  context.warnings.insert(context.warnings.end(), channels.warnings.begin(),
                          channels.warnings.end());
  record.channels = std::move(channels.channels);
  record.rect = channels.rect;
  LayerMaskData mask = layer_mask_data(context, layer);
  record.mask = std::move(mask.mask);
  if (mask.channel)
    record.channels.push_back(std::move(*mask.channel));
  // The background layer has no transparency channel in a PSD. The comparison is false when no
  // background is set, and channel -2 stays.
  if (context.background_layer == layer.id)
    std::erase_if(record.channels, [](const psd::ChannelInfo &c) { return c.id == -1; });

  record.blocks.push_back(psd::make_luni_block(layer.name));
  record.blocks.push_back(block("lyid", u32_bytes(id)));
  if (const std::uint32_t locks = lock_bits(layer.locks); locks != 0)
    record.blocks.push_back(block("lspf", u32_bytes(locks)));
  if (layer.label != doc::LabelColor::None) {
    psd::Bytes label;
    psd::put_u16(label, static_cast<std::uint16_t>(layer.label));
    // The colour takes two bytes; zeros fill the block up to eight.
    label.resize(8, 0);
    record.blocks.push_back(block("lclr", std::move(label)));
  }
  record.blocks.push_back(block("iOpa", {fraction_byte(layer.fill_opacity), 0, 0, 0}));
  note_effect_modes(context, layer);
  append_layer_style(context, layer, record.blocks);
  note_unwritten_parts(context, layer);
  // The extra blocks follow the ones made here. For a group the first of them is its section
  // divider.
  for (psd::TaggedBlock &extra : extra_blocks)
    record.blocks.push_back(std::move(extra));
  // Block data must have an even length. The zero becomes part of the data, so five bytes count as
  // six; blocks that bring their own padding are left alone.
  for (psd::TaggedBlock &b : record.blocks)
    if (b.data.size() % 2 == 1 && !b.padding)
      b.data.push_back(0);

  if (const std::string_view name = unwritable_mode_name(layer.blend); !name.empty())
    context.warnings.push_back(fmt::format(
        "layer \"{}\": {} has no PSD equivalent and was written as Normal; save as .velmar to "
        "preserve it",
        layer.name, name));
  // For the modes warned about above, psd_blend_key falls back to the key of Normal.
  record.blend_mode = psd::PsdBlendMode::from_key(psd_blend_key(layer.blend));
  record.opacity = fraction_byte(layer.opacity);
  record.clipping = layer.clipped ? 1 : 0;
  const bool adjustment = std::holds_alternative<doc::AdjustmentContent>(layer.content);
  // Bit 1 is locked transparency and 2 a hidden layer. Bit 8 is always set and declares bit 16
  // meaningful, which says the pixel data does not matter, as for adjustments. A hidden raster
  // layer without locks gets 10.
  record.flags = static_cast<std::uint8_t>((layer.locks.transparency ? 1 : 0) |
                                           (layer.visible ? 0 : 2) | 8 | (adjustment ? 16 : 0));
  record.blending_ranges = blending_ranges(layer.blend_if, context.colour_channels);
  // This name is limited to ASCII; the full one is in the luni block above.
  record.name = pascal_ascii(layer.name);
  return record;
}

// Marks the lower end of a group, since PSD lists its records from bottom to top. It has no layer
// of its own, so its id is always a fresh one.
psd::LayerRecord divider_record(PsdExportContext &context) {
  psd::LayerRecord record;
  record.name.assign(kDividerName.begin(), kDividerName.end());
  record.blocks.push_back(psd::make_luni_block(kDividerName));
  record.blocks.push_back(block("lyid", u32_bytes(fresh_id(context))));
  record.blocks.push_back(
      psd::make_lsct_block(psd::SectionDivider::of(psd::SectionDivider::Kind::SectionEnd)));
  record.channels = empty_layer_channels(context);
  record.blending_ranges = psd::default_blending_ranges(context.colour_channels);
  return record;
}

// Counts one finished layer; false when the walk must stop.
bool finish_layer(ExportProgress &progress) {
  progress.finished += 1;
  // Needs a token that is not null and a total above 0. The second of four layers reports 0.5.
  progress.token->report(progress.finished / progress.total);
  return !progress.token->cancelled();
}

bool export_layer(PsdExportContext &context, const doc::Layer &layer, ExportProgress &progress) {
  std::vector<psd::TaggedBlock> blocks = preserved_blocks(layer);
  if (const auto *group = std::get_if<doc::GroupContent>(&layer.content)) {
    // The divider goes in before the children, so it also takes its id before they take theirs.
    // record_link_groups counts on the same order.
    context.records.push_back(divider_record(context));
    export_layer_records(context, group->children, progress);
    // export_layer_records returns nothing, so the token is asked directly. A cancel here leaves
    // the divider without its group record, so the records form a whole tree only if the walk ran
    // to its end.
    if (progress.token->cancelled())
      return false;
    auto divider =
        psd::SectionDivider::of(group->expanded ? psd::SectionDivider::Kind::OpenFolder
                                                : psd::SectionDivider::Kind::ClosedFolder);
    // The group's blend mode is stored twice, here and in the record itself; both come from the
    // same key.
    divider.blend = psd::PsdBlendMode::from_key(psd_blend_key(layer.blend));
    blocks.insert(blocks.begin(), psd::make_lsct_block(divider));
    context.records.push_back(build_layer_record(context, layer, std::move(blocks), nullptr));
    return finish_layer(progress);
  }
  const std::optional<raster::Surface> source = pixel_source(context, layer);
  // The record is built while source is alive, as only a pointer to its surface is passed on.
  context.records.push_back(
      build_layer_record(context, layer, std::move(blocks), source ? &*source : nullptr));
  return finish_layer(progress);
}

} // namespace

psd::FourCC psd_blend_key(doc::BlendMode mode) {
  // The modes up to Luminosity are listed in the same order in both tables.
  const auto index = static_cast<std::size_t>(mode);
  // The enum value serves as the index into the PSD table, so inserting a mode in the middle of
  // one enum alone would give the later modes wrong keys. Values past Luminosity have no entry and
  // become Normal.
  if (index > static_cast<std::size_t>(psd::PsdBlendMode::Kind::Luminosity))
    return psd::fourcc("norm");
  return psd::PsdBlendMode::of(static_cast<psd::PsdBlendMode::Kind>(index)).key;
}

psd::Bytes blending_ranges(const doc::BlendIf &blend_if, std::size_t colour_channels) {
  if (doc::blend_if_is_default(blend_if))
    return psd::default_blending_ranges(colour_channels);
  // Each range takes 8 bytes, and the argument is one less than the number of ranges wanted. With
  // 5 ranges and 3 colour channels it is max(5, 4) - 1 = 4. Ranges the layer does not give keep
  // their defaults.
  psd::Bytes out =
      psd::default_blending_ranges(std::max(blend_if.ranges.size(), colour_channels + 1) - 1);
  for (std::size_t i = 0; i < blend_if.ranges.size(); ++i) {
    const doc::BlendIfChannel &entry = blend_if.ranges[i];
    // The black pair comes before the white pair, first for this layer and then for the one
    // beneath it.
    const std::array<std::uint8_t, 8> bytes = {
        entry.this_layer.black.first,  entry.this_layer.black.second, entry.this_layer.white.first,
        entry.this_layer.white.second, entry.underlying.black.first,  entry.underlying.black.second,
        entry.underlying.white.first,  entry.underlying.white.second};
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(8 * i));
  }
  return out;
}

// Writes one byte per character, not per UTF-8 byte, so "é" becomes a single question mark. It
// stops at 255 because the length must fit in one byte.
psd::Bytes pascal_ascii(std::string_view text) {
  psd::Bytes out;
  while (!text.empty() && out.size() < 255) {
    const auto c = static_cast<unsigned char>(text[0]);
    std::size_t length = 1;
    // The lead byte tells how long the character is: 0xC3 means 2 bytes, 0xE2 means 3. A stray
    // continuation byte counts as one and gets its own question mark.
    if (c >= 0xC0)
      length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    out.push_back(c >= 0x20 && c <= 0x7E ? c : '?');
    // A character cut off at the end claims more bytes than are left, and remove_prefix must not
    // go past the end.
    text.remove_prefix(std::min(length, text.size()));
  }
  return out;
}

// Keeps the order of the vector and stops at the first layer that reports a cancel. Callers learn
// of the stop only from the token, not from a return value.
void export_layer_records(PsdExportContext &context, const std::vector<doc::Layer> &layers,
                          ExportProgress &progress) {
  for (const doc::Layer &layer : layers)
    if (!export_layer(context, layer, progress))
      return;
}

} // namespace io
