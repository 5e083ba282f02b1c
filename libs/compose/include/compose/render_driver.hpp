#pragma once
// The one road from a document to composited pixels on the CPU: a rectangle of a document is
// cut into square tiles that render on the worker pool through the layer-stack compositor, after
// the layer effects the rectangle needs were prepared once. Every tile installs the rendering's
// colour state (CMYK colour context, float-maths and Lab-mixing flags) on its thread for its
// duration. Results are the same bytes whatever the number of threads or the order of tiles.
// Never fails: an empty rectangle gives no pixels over it, one of more than 2^30 pixels no
// pixels over {0, 0, 0, 0}.

#include "color/profile_context.hpp"
#include "compose/render_context_state.hpp"
#include "compose/rgba_image.hpp"
#include "doc/document.hpp"

#include <cstdint>

namespace compose {

// Largest number of pixels one rendering produces.
inline constexpr std::int64_t kMaxRenderPixels = 0x40000000;

// `tile_size` is the side of the square tiles (below 1 counts as 1). `context` was made for
// `document` and may be kept across renderings.
[[nodiscard]] RgbaImage render_core(const doc::Document &document, const geom::IntRect &rect,
                                    std::int32_t tile_size, CompositeContext &context);

// The CMYK colour context a document renders with: its profile's for CMYK documents, else none.
[[nodiscard]] color::ProfileContextPtr document_color_context(const doc::Document &document);

} // namespace compose
