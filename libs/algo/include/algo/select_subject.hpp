#pragma once
// Select Subject: the main subject of a region without any hint. The region is read reduced by
// f = ceil(sqrt(w * h / 110000)) (at least 1), a saliency map seeds GrabCut, small fragments
// are dropped, a second GrabCut seeded from a colour model of the image border corrects the
// result, enclosed holes are filled, and the boundary is refined at full resolution. Runs on
// the caller's thread (the graph cuts and full-resolution steps use the pool); the cancel
// check is asked after the saliency map, in every GrabCut iteration, after the second pass and
// inside the refinement. A region narrower or lower than 4 pixels gives nothing at once.

#include "algo/grabcut.hpp"
#include "algo/mask_boundary_refine.hpp"
#include "algo/segment_masks.hpp"
#include "algo/segment_source.hpp"

#include "base/cancel.hpp"
#include "geom/rect.hpp"

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace algo {

// The coverage bytes (0..255) over the bounding box of the subject, nothing, or cancelled.
using SubjectOutcome = RefineOutcome;

[[nodiscard]] SubjectOutcome select_subject(const SegmentSource &source,
                                            const geom::IntRect &region,
                                            const base::CancelCheck &cancel);

// ceil(sqrt(w * h / 110000)) in doubles, at least 1.
[[nodiscard]] std::int64_t subject_reduction_factor(std::int64_t width, std::int64_t height);

// Otsu's threshold of values in 0..1 over 256 bins: (best bin + 0.5) / 255.
[[nodiscard]] float otsu_threshold(std::span<const float> values);

struct BorderPassMask {
  std::vector<std::uint8_t> mask;
  ColourModels models;
};
using BorderPassOutcome = std::variant<BorderPassMask, NothingFound, Cancelled>;

// The second GrabCut pass, seeded from a colour model of the image border outside the padded
// box of the first mask.
[[nodiscard]] BorderPassOutcome subject_border_pass(const RgbImage &image,
                                                    std::span<const std::uint8_t> mask,
                                                    const base::CancelCheck &cancel);

} // namespace algo
