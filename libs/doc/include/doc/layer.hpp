#pragma once
// A layer and its content. Layers are plain values owned by their list (the document's root list
// or a group's children, ordered bottom to top); nothing points back to an owner, and a layer is
// addressed by its id or its index path (doc/layer_tree.hpp). Copying a layer copies every field
// deeply except pixel tiles and shared blobs, which are shared.

#include "doc/adjustment.hpp"
#include "doc/artboard.hpp"
#include "doc/blending.hpp"
#include "doc/effects.hpp"
#include "doc/fill.hpp"
#include "doc/label_color.hpp"
#include "doc/locks.hpp"
#include "doc/mask.hpp"
#include "doc/psd_block.hpp"
#include "doc/shape_content.hpp"
#include "doc/smart_object.hpp"
#include "doc/text_content.hpp"
#include "doc/vector_mask.hpp"
#include "raster/surface.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace doc {

struct Layer;

struct RasterContent {
  raster::Surface surface;
};

// Only groups hold children; every tree walk descends into groups and nothing else.
struct GroupContent {
  std::vector<Layer> children; // bottom to top
  bool expanded = false;       // shown open in the Layers panel
  std::optional<Artboard> artboard;
};

struct AdjustmentContent {
  Adjustment adjustment;
};

struct FillContent {
  Fill fill;
};

using LayerContent = std::variant<RasterContent, GroupContent, AdjustmentContent, FillContent,
                                  TextContent, ShapeContent, SmartContent>;

struct LayerVideo {
  std::vector<raster::Surface> frames;
  std::optional<std::vector<raster::Surface>> original_frames; // before they were altered
  std::string source;
  float fps = 0;
  bool show_altered = false;
};

struct Layer {
  std::uint64_t id = 0;
  std::string name;
  bool visible = true;
  Locks locks;
  BlendMode blend = BlendMode::Normal;
  float opacity = 1;
  float fill_opacity = 1; // the layer's own pixels, not its effects
  bool clipped = false;   // clipped to the layer below in the same list
  std::optional<Mask> mask;
  std::optional<VectorMask> vector_mask;
  Effects effects;
  LabelColor label = LabelColor::None;
  LayerContent content;
  std::vector<PsdBlock> psd_blocks;
  std::optional<std::uint32_t> psd_id; // cleared whenever the layer gets a fresh id
  std::optional<std::pair<Fill, raster::Surface>> fill_cache;
  std::optional<std::uint64_t> link_group; // layers with the same value are linked
  std::uint32_t excluded_channels = 0;     // bit i: colour channel i does not receive the layer
  BlendIf blend_if;
  AdvancedBlending advanced;
  std::optional<LayerVideo> video;
};

// A new layer with a fresh id and every other field at its default.
Layer new_layer(std::string name, LayerContent content);

// The group's children, or null for any other content.
const std::vector<Layer> *children_of(const Layer &layer) noexcept;
std::vector<Layer> *children_of(Layer &layer) noexcept;

} // namespace doc
