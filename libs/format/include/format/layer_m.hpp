#pragma once
// The manifest mirror of a layer, `LayerM`, and of its content, `ContentM`: the document's
// `Layer` and `LayerContent` field for field, with every surface as a `SurfaceM`, every byte
// payload (raw PSD data, preserved PSD blocks, an embedded smart object's file) named by its
// blob, and a smart object's contents id and perspective as the manifest holds them. Turning a
// layer into a record and back (storing and resolving blobs and tiles) is the bundle's work.
//
// Reading, writing and checking one layer, one content or a list of layers goes through
// format/record_io.hpp (`read_record<LayerM>`, `write_record<std::vector<LayerM>>`,
// `check_record<...>`). A manifest's layer tree is read with `take_layers`, which takes each
// group's "children" out of the parsed tree and reads them before the group's own record, so a
// record at any depth is read by the same rules and the recursion never holds two copies of a
// subtree.

#include "doc/adjustment.hpp"
#include "doc/artboard.hpp"
#include "doc/blending.hpp"
#include "doc/color.hpp"
#include "doc/fill.hpp"
#include "doc/label_color.hpp"
#include "doc/live_shape.hpp"
#include "doc/locks.hpp"
#include "doc/path.hpp"
#include "doc/shape_stroke.hpp"
#include "doc/smart_object.hpp"
#include "doc/text_content.hpp"
#include "doc/text_style.hpp"
#include "doc/vector_mask.hpp"
#include "format/effects_m.hpp"
#include "format/layer_parts_m.hpp"
#include "format/read_error.hpp"
#include "format/smart_source_m.hpp"
#include "format/surface_m.hpp"
#include "geom/affine.hpp"
#include "geom/warp.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace format {

struct LayerM;

struct RasterContentM {
  SurfaceM surface;
  friend bool operator==(const RasterContentM &, const RasterContentM &) = default;
};

struct GroupContentM {
  std::vector<LayerM> children; // bottom to top
  bool expanded = false;
  std::optional<doc::Artboard> artboard;
  friend bool operator==(const GroupContentM &, const GroupContentM &);
};

struct AdjustmentContentM {
  doc::Adjustment adjustment;
  friend bool operator==(const AdjustmentContentM &, const AdjustmentContentM &) = default;
};

struct FillContentM {
  doc::Fill fill;
  friend bool operator==(const FillContentM &, const FillContentM &) = default;
};

struct TextContentM {
  std::string text;
  std::string font_family;
  float size_pt = 12;
  doc::Color color{color::ColorMode::Rgb, {0, 0, 0, 0}, 1};
  geom::Affine transform;
  std::optional<SurfaceM> cache;
  std::optional<std::string> psd_raw; // blob name
  std::vector<doc::TextRun> runs;
  std::vector<doc::ParagraphRun> paragraphs;
  doc::TextShape shape;
  doc::TextOrientation orientation = doc::TextOrientation::Horizontal;
  doc::TextAntialias antialias = doc::TextAntialias::Smooth;
  std::optional<doc::TextWarp> warp;
  friend bool operator==(const TextContentM &, const TextContentM &) = default;
};

struct ShapeContentM {
  std::optional<doc::Fill> fill; // none: the shape has no fill
  std::optional<SurfaceM> cache;
  std::optional<std::string> psd_raw; // blob name
  doc::Path path;
  std::optional<doc::ShapeStroke> stroke;
  std::optional<doc::LiveShape> live;
  friend bool operator==(const ShapeContentM &, const ShapeContentM &) = default;
};

struct SmartContentM {
  std::optional<std::uint64_t> contents_id;
  SmartSourceM source;
  geom::Affine transform;
  std::vector<doc::SmartFilter> smart_filters;
  std::optional<SurfaceM> cache;
  std::optional<std::string> psd_raw; // blob name
  bool filters_enabled = true;
  std::optional<MaskM> filter_mask;
  std::optional<geom::Warp> warp;
  std::optional<std::string> stack_mode;            // one of the eleven stack mode names
  std::optional<std::array<double, 9>> perspective; // 3 x 3 projective coefficients
  friend bool operator==(const SmartContentM &, const SmartContentM &) = default;
};

// Tagged by "kind": "raster", "group", "adjustment", "fill", "text", "shape", "smart".
using ContentM = std::variant<RasterContentM, GroupContentM, AdjustmentContentM, FillContentM,
                              TextContentM, ShapeContentM, SmartContentM>;

// A preserved PSD block: its four-byte key as 8 lowercase hex digits, and the blob of its data.
using PsdBlockM = std::pair<std::string, std::string>;

struct LayerM {
  std::uint64_t id = 0;
  std::string name;
  bool visible = true;
  doc::Locks locks;
  color::BlendMode blend = color::BlendMode::Normal;
  float opacity = 1;
  float fill_opacity = 1;
  bool clipped = false;
  std::optional<MaskM> mask;
  std::optional<doc::VectorMask> vector_mask;
  EffectsM effects;
  doc::LabelColor label = doc::LabelColor::None;
  ContentM content;
  std::vector<PsdBlockM> psd_blocks;
  std::optional<std::uint32_t> psd_id;
  std::optional<FillCacheM> fill_cache;
  std::optional<std::uint64_t> link_group;
  std::uint32_t excluded_channels = 0;
  doc::BlendIf blend_if;
  doc::AdvancedBlending advanced;
  std::optional<VideoDataM> video;
  friend bool operator==(const LayerM &, const LayerM &) = default;
};

// Groups nested deeper than this may not hold children, on saving and on opening.
inline constexpr std::size_t kMaxLayerDepth = 100;

// Reads a manifest's list of layer records (the document's "layers"): for each layer value, the
// "children" array of its content object is taken out of `list` (an empty array left in its
// place) and read first by the same procedure, then the layer record itself; a group gets the
// children back, any other kind drops them (they must still read). `list` is consumed. The
// reader's first error passes through unchanged.
[[nodiscard]] std::expected<std::vector<LayerM>, ReadError> take_layers(nlohmann::json &list);

// True when a group at a depth above `kMaxLayerDepth` (top-level layers at depth 1) has a child.
[[nodiscard]] bool layer_depth_exceeded(const std::vector<LayerM> &layers) noexcept;

} // namespace format
