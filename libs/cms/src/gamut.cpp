#include "cms/gamut.hpp"

#include "base/contract.hpp"
#include "cms/builtin_profiles.hpp"
#include "cms/connection.hpp"
#include "cms/transform.hpp"
#include "proof_join.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace cms {

std::expected<GamutChecker, IccError>
gamut_checker_new(const IccProfile &source, const IccProfile &destination, float threshold) {
  const auto lab = builtin_profile(BuiltinProfile::LabD50);
  const std::size_t channels = channel_count(source.color_space);
  auto reference = build_stages(source, *lab, kRelativeColorimetric, false);
  if (!reference)
    return std::unexpected(std::move(reference.error()));
  auto forward = build_stages(source, destination, kRelativeColorimetric, false);
  if (!forward)
    return std::unexpected(std::move(forward.error()));
  auto back = build_stages(destination, *lab, kRelativeColorimetric, false);
  if (!back)
    return std::unexpected(std::move(back.error()));

  std::vector<Stage> round_trip = join_with_clamp(std::move(*forward), std::move(*back));

  GamutChecker checker;
  checker.reference = pipeline_new(std::move(*reference), channels);
  checker.round_trip = pipeline_new(std::move(round_trip), channels);
  checker.channels = channels;
  checker.threshold = threshold;
  switch (channels) {
  case 1:
    checker.table = delta_e_clut_new({256}, checker.reference, checker.round_trip);
    break;
  case 3:
    checker.table = delta_e_clut_new({33, 33, 33}, checker.reference, checker.round_trip);
    break;
  case 4:
    checker.table = delta_e_clut_new({17, 17, 17, 17}, checker.reference, checker.round_trip);
    break;
  default:
    break;
  }
  return checker;
}

float gamut_check(const GamutChecker &checker, std::span<const float> colour) {
  base::expects(colour.size() >= checker.channels, "gamut check needs one value per channel");
  std::array<float, kMaxPipelineChannels> in{};
  std::copy_n(colour.begin(), std::min(checker.channels, in.size()), in.begin());
  if (checker.table) {
    for (std::size_t i = 0; i < checker.channels; ++i)
      in[i] = std::clamp(in[i], 0.0f, 1.0f);
    float out = 0.0f;
    clut_eval(*checker.table, std::span(in).first(checker.channels), std::span(&out, 1));
    return out;
  }
  std::array<float, kMaxPipelineChannels> a{}, b{};
  pipeline_eval(checker.reference, in, a);
  pipeline_eval(checker.round_trip, in, b);
  return std::hypot(std::hypot((a[0] - b[0]) * 100.0f, (a[1] - b[1]) * 255.0f),
                    (a[2] - b[2]) * 255.0f);
}

} // namespace cms
