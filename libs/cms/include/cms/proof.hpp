#pragma once
// Soft proofing: document profile to proof profile to display profile as one transform, with
// the proof device's values clipped to 0..1 between the two legs. The display leg renders the
// proof's paper (absolute colorimetric, no black-point compensation) when simulate_paper is
// set, else relative colorimetric with black-point compensation. The result belongs to the
// caller; errors of either leg are returned unchanged.

#include "cms/icc_error.hpp"
#include "cms/profile.hpp"
#include "cms/transform.hpp"

#include <cstdint>
#include <expected>

namespace cms {

[[nodiscard]] std::expected<ColorTransform, IccError>
proofing_transform(const IccProfile &document, const IccProfile &proof, const IccProfile &display,
                   std::uint8_t proof_intent, bool black_point_compensation, bool simulate_paper);

} // namespace cms
