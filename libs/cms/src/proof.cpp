#include "cms/proof.hpp"

#include "cms/connection.hpp"
#include "proof_join.hpp"

namespace cms {

std::expected<ColorTransform, IccError>
proofing_transform(const IccProfile &document, const IccProfile &proof, const IccProfile &display,
                   std::uint8_t proof_intent, bool black_point_compensation, bool simulate_paper) {
  auto to_proof = build_stages(document, proof, proof_intent, black_point_compensation);
  if (!to_proof)
    return std::unexpected(std::move(to_proof.error()));
  auto to_display = simulate_paper ? build_stages(proof, display, kAbsoluteColorimetric, false)
                                   : build_stages(proof, display, kRelativeColorimetric, true);
  if (!to_display)
    return std::unexpected(std::move(to_display.error()));

  std::vector<Stage> stages = join_with_clamp(std::move(*to_proof), std::move(*to_display));
  const std::uint32_t flags = (black_point_compensation ? kFlagBlackPointCompensation : 0) |
                              kFlagExactFloat | intent_flag(proof_intent);
  return transform_from_pipeline(
      pipeline_new(std::move(stages), channel_count(document.color_space)), flags);
}

} // namespace cms
