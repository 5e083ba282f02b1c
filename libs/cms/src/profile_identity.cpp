#include "cms/profile_identity.hpp"

#include "cms/builtin_profiles.hpp"
#include "cms/connection.hpp"
#include "cms/profile_writer.hpp"
#include "cms/transform.hpp"
#include "siphash.hpp"

#include <array>
#include <cmath>

namespace cms {
namespace {

bool same_space(const IccColorSpace &a, const IccColorSpace &b) {
  if (a.kind != b.kind)
    return false;
  if (a.kind == IccColorSpace::Kind::Color || a.kind == IccColorSpace::Kind::Unknown)
    return a.value == b.value;
  return true;
}

double lab_difference(const float (&p)[3], const float (&q)[3]) {
  const double dl = 100.0 * static_cast<double>(p[0]) - 100.0 * static_cast<double>(q[0]);
  const double da =
      (255.0 * static_cast<double>(p[1]) - 128.0) - (255.0 * static_cast<double>(q[1]) - 128.0);
  const double db =
      (255.0 * static_cast<double>(p[2]) - 128.0) - (255.0 * static_cast<double>(q[2]) - 128.0);
  return std::sqrt(dl * dl + da * da + db * db);
}

} // namespace

std::uint64_t profile_identity(const IccProfile &profile) {
  return profile.identity.get_or_init(
      [&] { return siphash::length_prefixed_13(*profile_icc_bytes(profile)); });
}

bool profile_equivalent(const IccProfile &a, const IccProfile &b) {
  if (profile_identity(a) == profile_identity(b))
    return true;
  if (!same_space(a.color_space, b.color_space))
    return false;
  const std::size_t channels = channel_count(a.color_space);
  if (channels == 0 || channels >= 5)
    return false;

  const auto lab = builtin_profile(BuiltinProfile::LabD50);
  const std::uint32_t flags = kFlagExactFloat | intent_flag(kRelativeColorimetric);
  const auto to_lab_a = transform_new(a, *lab, flags);
  const auto to_lab_b = transform_new(b, *lab, flags);
  if (!to_lab_a || !to_lab_b)
    return false;

  const std::size_t d = channels == 4 ? 9 : 17;
  std::size_t samples = 1;
  for (std::size_t i = 0; i < channels; ++i)
    samples *= d;
  for (std::size_t s = 0; s < samples; ++s) {
    std::array<float, 4> input{};
    std::size_t rest = s;
    for (std::size_t k = 0; k < channels; ++k, rest /= d)
      input[k] = static_cast<float>(rest % d) / static_cast<float>(d - 1);
    float p[3], q[3];
    pipeline_eval(to_lab_a->pipeline, input, p);
    pipeline_eval(to_lab_b->pipeline, input, q);
    const double delta_e = lab_difference(p, q);
    if (!(delta_e <= 0.5))
      return false;
  }
  return true;
}

bool profile_is_output_capable(const IccProfile &profile) {
  for (std::uint8_t intent : {kPerceptual, kRelativeColorimetric, kSaturation})
    if (!pcs_to_device_stages(profile, intent))
      return false;
  return true;
}

} // namespace cms
