#pragma once
// The entry points of native CMYK compositing around the steps of compose/cmyk_plan.hpp: a
// rendering for display converted through the document's colour profile, and a flatten that
// stays in inks. Both decline (none) when the document cannot take the native path.

#include "compose/cmyk_plan.hpp"
#include "compose/rgba_image.hpp"

#include <optional>

namespace compose {

struct NativeCmykPlan {
  std::vector<NativeCmykStep> steps;
  std::uint8_t sample = 0;
};

// None unless the document is CMYK and every visible layer becomes a step.
[[nodiscard]] std::optional<NativeCmykPlan> plan_native_cmyk(const doc::Document &document);

// Display RGB; none unless the plan holds an adjustment step.
[[nodiscard]] std::optional<RgbaImage> render_native_cmyk(const doc::Document &document,
                                                          const geom::IntRect &rect,
                                                          std::int64_t rows_per_chunk);

// A CMYK surface of `format`; none unless the format is CMYK and the plan succeeds.
[[nodiscard]] std::optional<raster::Surface> flatten_native_cmyk(const doc::Document &document,
                                                                 const geom::IntRect &rect,
                                                                 const color::PixelFormat &format,
                                                                 bool opaque_white);

} // namespace compose
