#pragma once
// The doors through which the rest of the system asks the CPU compositor for pixels. Each
// assembles a CompositeContext (and, where it needs one, a pattern cache that lives exactly as
// long as the call) and hands the work to the render driver or to the layer-stack compositor.
// Results are display-RGB straight-alpha floats with the rectangle they cover; none fails.

#include "color/profile_context.hpp"
#include "compose/render_context_state.hpp"
#include "compose/rgba_image.hpp"
#include "doc/document.hpp"

#include <cstdint>

namespace compose {

inline constexpr std::int32_t kDefaultRenderTile = 256;

// A rectangle of the document, composited.
[[nodiscard]] RgbaImage render_document(const doc::Document &document, const geom::IntRect &rect,
                                        std::int32_t tile_size = kDefaultRenderTile);
// The whole canvas, in tiles of 256.
[[nodiscard]] RgbaImage render_document_full(const doc::Document &document);

// One tile: the document's layers over `rect`, from transparency (the channel inks of a
// Multichannel document), with the two compositor flags set for the call; the caller has
// installed the CMYK colour context.
[[nodiscard]] RgbaImage render_rgba_f32(const doc::Document &document, const geom::IntRect &rect,
                                        bool lab_mixing, bool float_maths,
                                        CompositeContext &context);

// `render_rgba_f32` with the thread's CMYK colour context replaced by `color_context` for the
// call.
[[nodiscard]] RgbaImage with_color_context(const color::ProfileContextPtr &color_context,
                                           const doc::Document &document, const geom::IntRect &rect,
                                           bool lab_mixing, bool float_maths,
                                           CompositeContext &context);

// One layer by itself with no document around it, in RGB floats, lit at 120 / 30 degrees; the
// calling thread's colour state is used as it is.
[[nodiscard]] RgbaImage render_region_rgba_f32(const doc::Layer &layer, const geom::IntRect &rect);

// One layer of a document by itself over transparency, in that document's context and colour
// state.
[[nodiscard]] RgbaImage render_layer_in_document(const doc::Document &document,
                                                 const doc::Layer &layer,
                                                 const geom::IntRect &rect);

} // namespace compose
