/*
 * Converts the parsed layer records into document layers, following the group tree.
 * import_layer_tree walks the nodes in order and calls itself for groups; layer_from_record fills
 * the fields both kinds share, and pixels and masks are attached afterwards. Unknown blend modes
 * add a warning to the shared context instead of stopping the import.
 */
#include "psd_read_layers.hpp"

#include "psd/psd_layer_blocks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

namespace io {
namespace {

// The blocks the reader turns into layer fields; every other block stays on the layer as it is.
constexpr std::array<std::string_view, 9> kInterpretedKeys = {
    "luni", "lyid", "lspf", "lclr", "iOpa", "lsct", "lsdk", "lfx2", "lfxs"};

std::string key_text(const psd::FourCC &key) { return {key.begin(), key.end()}; }

// The cast carries the number over unchanged, so inserting a mode into just one of the two enums
// would silently shift the modes after it.
doc::BlendMode blend_of(PsdReadContext &context, const psd::PsdBlendMode &mode,
                        const std::string &name) {
  // Both tables list the modes up to Luminosity in the same order.
  if (mode.kind != psd::PsdBlendMode::Kind::Other)
    return static_cast<doc::BlendMode>(static_cast<std::uint8_t>(mode.kind));
  context.warnings.push_back(fmt::format(
      "layer \"{}\": blend mode \"{}\" is not known; opened as Normal", name, key_text(mode.key)));
  return doc::BlendMode::Normal;
}

// Each bit stands alone: flags 5 locks transparency and position, and the top bit sets `all`
// without setting the other fields.
doc::Locks locks_of(std::uint32_t flags) {
  doc::Locks locks;
  locks.transparency = (flags & 1U) != 0;
  locks.pixels = (flags & 2U) != 0;
  locks.position = (flags & 4U) != 0;
  locks.artboard = (flags & 8U) != 0;
  locks.all = (flags & 0x80000000U) != 0;
  return locks;
}

// Sorts each block three ways: effects are kept as raw bytes, keys outside kInterpretedKeys are
// preserved under their key, and the rest are decoded. If several effects blocks occur, the last
// one wins.
void read_block_fields(const psd::LayerRecord &record, doc::Layer &layer) {
  for (const psd::TaggedBlock &block : record.blocks) {
    const std::string key = key_text(block.key);
    if (key == "lfx2" || key == "lfxs") {
      layer.effects.psd_raw = std::make_shared<const std::vector<std::uint8_t>>(block.data);
      continue;
    }
    if (std::find(kInterpretedKeys.begin(), kInterpretedKeys.end(), key) ==
        kInterpretedKeys.end()) {
      layer.psd_blocks.push_back(
          {key, std::make_shared<const std::vector<std::uint8_t>>(block.data)});
      continue;
    }
    // A block that fails to decode, or decodes to nothing, leaves the layer's defaults in place.
    // Decoded values other than protection and label are ignored here, as layer_from_record
    // obtains name, id and fill opacity itself.
    auto value = psd::layer_block_value(block);
    if (!value || !*value)
      continue;
    if (const auto *protection = std::get_if<psd::Protection>(&**value))
      layer.locks = locks_of(protection->flags);
    else if (const auto *label = std::get_if<psd::ColorLabel>(&**value); label && label->label < 12)
      layer.label = static_cast<doc::LabelColor>(label->label);
  }
}

doc::Layer layer_from_record(PsdReadContext &context, const psd::LayerRecord &record,
                             doc::LayerContent content) {
  doc::Layer layer = doc::new_layer(psd::layer_unicode_name(record), std::move(content));
  // Bit 2 marks a hidden layer, hence the inverted test. Opacities are bytes scaled to 0 to 1, so
  // 128 becomes about 0.502.
  layer.visible = (record.flags & 2) == 0;
  layer.opacity = static_cast<float>(record.opacity) / 255.0F;
  layer.fill_opacity = static_cast<float>(psd::layer_fill_opacity(record)) / 255.0F;
  layer.clipped = record.clipping != 0;
  layer.blend = blend_of(context, record.blend_mode, layer.name);
  layer.psd_id = psd::layer_id(record);
  read_block_fields(record, layer);
  // Must follow read_block_fields, which replaces the whole lock set when it finds a protection
  // block; the record's flag can then only add the transparency lock.
  if ((record.flags & 1) != 0)
    layer.locks.transparency = true;
  return layer;
}

// Neither layer_info nor the index is checked here: the caller must have layers, and the index
// must come from this file's tree.
const psd::LayerRecord &record_at(const PsdReadContext &context, std::size_t index) {
  return context.file->layer_info->layers[index];
}

} // namespace

// Returns nothing only on a cancel, which also discards the siblings finished so far. Otherwise
// the layers keep the order of the nodes.
std::optional<std::vector<doc::Layer>>
import_layer_tree(PsdReadContext &context, const std::vector<psd::LayerTreeNode> &nodes,
                  const base::CancelCheck &cancel) {
  std::vector<doc::Layer> layers;
  layers.reserve(nodes.size());
  for (const psd::LayerTreeNode &node : nodes) {
    if (base::cancelled(cancel))
      return std::nullopt;
    const psd::LayerRecord &record = record_at(context, node.index);
    if (node.kind == psd::LayerTreeNode::Kind::Group) {
      auto children = import_layer_tree(context, node.children, cancel);
      if (!children)
        return std::nullopt;
      const auto divider = psd::layer_section_divider(record);
      doc::GroupContent group{std::move(*children), false, std::nullopt};
      // A group without a divider opens collapsed.
      group.expanded = divider && divider->kind == psd::SectionDivider::Kind::OpenFolder;
      doc::Layer layer = layer_from_record(context, record, std::move(group));
      // A group's own mode sits in its divider; the record's key says pass through less often.
      if (divider && divider->blend)
        layer.blend = blend_of(context, *divider->blend, layer.name);
      layer.mask = import_layer_mask(context, record, layer.name);
      layers.push_back(std::move(layer));
      continue;
    }
    // The layer is made with empty raster content first, because the pixel and mask importers take
    // its name.
    doc::Layer layer = layer_from_record(context, record, doc::RasterContent{});
    std::get<doc::RasterContent>(layer.content).surface =
        import_layer_pixels(context, record, layer.name);
    layer.mask = import_layer_mask(context, record, layer.name);
    layers.push_back(std::move(layer));
  }
  return layers;
}

} // namespace io
