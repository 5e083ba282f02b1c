#pragma once
// Compositing a list of layers, bottom to top, onto one tile: clipping runs, group backdrops,
// knockout, channel exclusion, blend-if, and the rounding after adjustment layers in integer
// documents. `top_level` is true only for the document's own layer list; `isolated` while
// compositing into an isolated group's own buffer (inherited through pass-through groups).
// Runs inside one tile's work; the tile and its copies belong to that work.

#include "compose/render_context_state.hpp"
#include "compose/rgba_image.hpp"
#include "doc/layer.hpp"

#include <optional>
#include <span>

namespace compose {

void composite_layers(std::span<const doc::Layer> layers, RgbaImage &tile,
                      CompositeContext &context, bool top_level, bool isolated);

// One base and the layers clipped to it; `backdrop` is the knockout backdrop, if any.
void composite_layer_with_clips(const doc::Layer &base, std::span<const doc::Layer> clipped,
                                RgbaImage &tile, CompositeContext &context,
                                const RgbaImage *backdrop, bool top_level, bool isolated);

// Pulls the tile back towards `before` by the layer's blend-if weight.
void apply_blend_if(const doc::Layer &layer, const RgbaImage &before, RgbaImage &tile,
                    CompositeContext &context);

// Composites one source pixel per tile pixel onto the tile (source alpha 0 leaves the tile).
void blend_into(RgbaImage &tile, std::span<const Pixel> source, color::BlendMode mode,
                float opacity, float gamma);

// The document's background over a rect: transparency (the channel inks of a Multichannel
// document) with a visible locked background layer composited onto it.
[[nodiscard]] RgbaImage knockout_background(CompositeContext &context, const geom::IntRect &rect);

// How much of the backdrop the layer knocks out at each pixel of the rect.
[[nodiscard]] std::vector<float>
knockout_coverage(const doc::Layer &layer, const geom::IntRect &rect, CompositeContext &context);

} // namespace compose

namespace compose {

// A layer's opacity or fill as a weight: NaN counts as 0, the rest is clamped to 0..1.
[[nodiscard]] float unit_weight(float value) noexcept;

// The channel exclusion and blend-if of one layer around its compositing: made before the layer
// is composited (keeping a copy of the tile when either applies), `finish` afterwards.
class ChannelBlendIf {
public:
  ChannelBlendIf(const doc::Layer &layer, const RgbaImage &tile, const CompositeContext &context);
  void finish(const doc::Layer &layer, RgbaImage &tile, CompositeContext &context) const;

private:
  std::array<float, 3> weights_{1, 1, 1};
  bool excluded_ = false;
  bool blend_if_ = false;
  std::optional<RgbaImage> before_;
};

// After a knockout at opacity below 1: gives back, in proportion to 1 - opacity, what the knockout
// took (`knocked` is the tile right after the knockout, `original` the tile before it).
void restore_knockout_opacity(RgbaImage &tile, const RgbaImage &original, const RgbaImage &knocked,
                              std::span<const float> coverage, float opacity) noexcept;

} // namespace compose
