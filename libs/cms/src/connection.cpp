#include "cms/connection.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace cms {
namespace {

using SpaceKind = IccColorSpace::Kind;
using ClassKind = ProfileClass::Kind;

constexpr double kV4PerceptualBlack = 0.0034731;

std::size_t lut_slot(std::uint8_t intent) noexcept {
  return intent == kAbsoluteColorimetric ? 1 : (intent <= 2 ? intent : 0);
}

// The slot of the intent, else slot 0.
const IccLut *pick_lut(const std::array<std::optional<IccLut>, 3> &slots, std::uint8_t intent) {
  const auto &lut = slots[lut_slot(intent)];
  if (lut)
    return &*lut;
  return slots[0] ? &*slots[0] : nullptr;
}

bool has_any(const std::array<std::optional<IccLut>, 3> &slots) {
  return std::any_of(slots.begin(), slots.end(), [](const auto &l) { return l.has_value(); });
}

std::unexpected<IccError> unsupported(std::string text) {
  return std::unexpected(IccError::unsupported(std::move(text)));
}

stage::Matrix column_matrix(double a, double b, double c) {
  return stage::Matrix{{a, b, c}, {0.0, 0.0, 0.0}, 3, 1};
}

stage::Matrix row_matrix(double a, double b, double c) {
  return stage::Matrix{{a, b, c}, {0.0}, 1, 3};
}

std::expected<std::array<double, 9>, IccError> invert3(const Matrix3 &m) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7],
               i = m[8];
  const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  if (!std::isfinite(det) || std::fabs(det) < 1e-12)
    return std::unexpected(IccError::invalid("singular colorant matrix"));
  return std::array<double, 9>{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
                               (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
                               (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
}

// A Lab-to-Lab profile of a refused class still serves as a Lab colour space.
bool is_lab_identity_like(const IccProfile &p) {
  if (p.color_space.kind != SpaceKind::Lab)
    return false;
  for (const auto &lut : p.a2b)
    if (lut && lut->out_channels != 3)
      return false;
  for (const auto &lut : p.b2a)
    if (lut && lut->in_channels != 3)
      return false;
  return true;
}

std::optional<IccError> check_device_class(const IccProfile &p) {
  const ClassKind k = p.profile_class.kind;
  const bool refused =
      k == ClassKind::DeviceLink || k == ClassKind::Abstract || k == ClassKind::NamedColor;
  if (refused && !is_lab_identity_like(p))
    return IccError::unsupported(fmt::format(
        "{} profiles cannot be used as a source or destination", debug_text(p.profile_class)));
  return std::nullopt;
}

std::string format_triple(const Xyz &w) {
  return fmt::format("({}, {}, {})", format_shortest(w[0]), format_shortest(w[1]),
                     format_shortest(w[2]));
}

bool positive_finite(const Xyz &w) {
  return std::all_of(w.begin(), w.end(), [](double v) { return std::isfinite(v) && v > 0.0; });
}

Xyz adapted_white(const IccProfile &p) {
  if (p.profile_class.kind == ClassKind::Display && p.version_major < 4)
    return kD50;
  return p.media_white_point;
}

std::vector<Stage> scaled_join(PcsStages s, const Xyz &scale, const Xyz &offset, PcsStages d) {
  std::vector<Stage> out = std::move(s.stages);
  if (s.pcs_is_lab)
    out.push_back(stage::LabToXyz{});
  out.push_back(stage::Matrix{{scale[0], 0.0, 0.0, 0.0, scale[1], 0.0, 0.0, 0.0, scale[2]},
                              {offset[0], offset[1], offset[2]},
                              3,
                              3});
  if (d.pcs_is_lab)
    out.push_back(stage::XyzToLab{});
  std::move(d.stages.begin(), d.stages.end(), std::back_inserter(out));
  return out;
}

std::vector<Stage> plain_join(PcsStages s, PcsStages d) {
  std::vector<Stage> out = std::move(s.stages);
  if (s.pcs_is_lab && !d.pcs_is_lab)
    out.push_back(stage::LabToXyz{});
  else if (!s.pcs_is_lab && d.pcs_is_lab)
    out.push_back(stage::XyzToLab{});
  std::move(d.stages.begin(), d.stages.end(), std::back_inserter(out));
  return out;
}

std::expected<std::vector<Stage>, IccError>
absolute_join(const IccProfile &source, const IccProfile &destination, PcsStages s, PcsStages d) {
  const Xyz ws = adapted_white(source);
  const Xyz wd = adapted_white(destination);
  if (!positive_finite(ws) || !positive_finite(wd))
    return std::unexpected(IccError::invalid(fmt::format(
        "absolute colorimetric needs a positive media white point (source {}, destination {})",
        format_triple(ws), format_triple(wd))));
  const Xyz r{ws[0] / wd[0], ws[1] / wd[1], ws[2] / wd[2]};
  if (std::all_of(r.begin(), r.end(), [](double v) { return std::fabs(v - 1.0) < 1e-6; }))
    return plain_join(std::move(s), std::move(d));
  return scaled_join(std::move(s), r, Xyz{0.0, 0.0, 0.0}, std::move(d));
}

std::expected<std::vector<Stage>, IccError> compensated_join(const IccProfile &source,
                                                             const IccProfile &destination,
                                                             std::uint8_t intent, PcsStages s,
                                                             PcsStages d) {
  const auto ys = detect_black_point(source, intent);
  if (!ys)
    return std::unexpected(ys.error());
  const auto yd = detect_black_point(destination, intent);
  if (!yd)
    return std::unexpected(yd.error());
  if (std::fabs(*ys - *yd) < 1e-6)
    return plain_join(std::move(s), std::move(d));
  Xyz scale{}, offset{};
  for (std::size_t k = 0; k < 3; ++k) {
    const double w = kD50[k];
    scale[k] = (w - *yd * w) / (w - *ys * w);
    offset[k] = (1.0 - scale[k]) * w;
  }
  return scaled_join(std::move(s), scale, offset, std::move(d));
}

double lab_l_to_y(double l) noexcept {
  const double fy = (l + 16.0) / 116.0;
  const double fy3 = fy * fy * fy;
  return fy3 > 0.008856451679035631 ? fy3 : (116.0 * fy - 16.0) / 903.2962962962963;
}

} // namespace

std::expected<PcsStages, IccError> device_to_pcs_stages(const IccProfile &p, std::uint8_t intent) {
  if (const IccLut *lut = pick_lut(p.a2b, intent)) {
    PcsStages out{stages_clone(lut->stages), p.pcs_is_lab};
    if (!p.pcs_is_lab)
      out.stages.push_back(stage::XyzDecode{});
    else if (lut->kind == LutTagKind::Lut16)
      out.stages.push_back(stage::LabDecodeV2{});
    else
      out.stages.push_back(stage::LabDecode{});
    return out;
  }
  switch (p.color_space.kind) {
  case SpaceKind::Xyz:
    return PcsStages{{stage::XyzDecode{}}, false};
  case SpaceKind::Lab:
    return PcsStages{{stage::LabDecode{}}, true};
  case SpaceKind::Rgb: {
    if (!p.colorant_matrix || !p.rgb_trc)
      return unsupported("RGB profile without matrix/TRC or AToB tags");
    const auto &trc = *p.rgb_trc;
    return PcsStages{{stage::Curves{{trc[0], trc[1], trc[2]}}, matrix3x3(*p.colorant_matrix)},
                     false};
  }
  case SpaceKind::Gray: {
    if (!p.gray_trc)
      return unsupported("gray profile without kTRC");
    const stage::Matrix column =
        p.pcs_is_lab ? column_matrix(100.0, 0.0, 0.0) : column_matrix(kD50[0], kD50[1], kD50[2]);
    return PcsStages{{stage::Curves{{*p.gray_trc}}, column}, p.pcs_is_lab};
  }
  default:
    return unsupported(fmt::format("{} profile without AToB tags", debug_text(p.color_space)));
  }
}

std::expected<PcsStages, IccError> pcs_to_device_stages(const IccProfile &p, std::uint8_t intent) {
  if (const IccLut *lut = pick_lut(p.b2a, intent)) {
    PcsStages out{{}, p.pcs_is_lab};
    if (!p.pcs_is_lab)
      out.stages.push_back(stage::XyzEncode{});
    else if (lut->kind == LutTagKind::Lut16)
      out.stages.push_back(stage::LabEncodeV2{});
    else
      out.stages.push_back(stage::LabEncode{});
    for (const Stage &s : lut->stages)
      out.stages.push_back(s);
    return out;
  }
  switch (p.color_space.kind) {
  case SpaceKind::Xyz:
    return PcsStages{{stage::XyzEncode{}}, false};
  case SpaceKind::Lab:
    return PcsStages{{stage::LabEncode{}}, true};
  case SpaceKind::Rgb: {
    if (!p.colorant_matrix || !p.rgb_trc)
      return unsupported("RGB profile without matrix/TRC or BToA tags");
    const auto inverse = invert3(*p.colorant_matrix);
    if (!inverse)
      return std::unexpected(inverse.error());
    const auto &trc = *p.rgb_trc;
    return PcsStages{{matrix3x3(*inverse), stage::InverseCurves{{trc[0], trc[1], trc[2]}}}, false};
  }
  case SpaceKind::Gray: {
    if (!p.gray_trc)
      return unsupported("gray profile without kTRC");
    const stage::Matrix row = p.pcs_is_lab ? row_matrix(0.01, 0.0, 0.0) : row_matrix(0.0, 1.0, 0.0);
    return PcsStages{{row, stage::InverseCurves{{*p.gray_trc}}}, p.pcs_is_lab};
  }
  default:
    return unsupported(fmt::format("{} profile without BToA tags", debug_text(p.color_space)));
  }
}

std::expected<std::vector<Stage>, IccError> build_stages(const IccProfile &source,
                                                         const IccProfile &destination,
                                                         std::uint8_t intent,
                                                         bool black_point_compensation) {
  if (auto refused = check_device_class(source))
    return std::unexpected(std::move(*refused));
  if (auto refused = check_device_class(destination))
    return std::unexpected(std::move(*refused));
  auto s = device_to_pcs_stages(source, intent);
  if (!s)
    return std::unexpected(s.error());
  auto d = pcs_to_device_stages(destination, intent);
  if (!d)
    return std::unexpected(d.error());
  if (intent == kAbsoluteColorimetric)
    return absolute_join(source, destination, std::move(*s), std::move(*d));
  if (black_point_compensation)
    return compensated_join(source, destination, intent, std::move(*s), std::move(*d));
  return plain_join(std::move(*s), std::move(*d));
}

double black_point_y(const IccProfile &profile, const std::vector<Stage> &source_stages,
                     bool pcs_is_lab, std::span<const float> device_values) {
  const std::size_t channels = std::min(channel_count(profile.color_space), kMaxPipelineChannels);
  const Pipeline pipeline = pipeline_new(source_stages, channels);
  std::array<float, kMaxPipelineChannels> in{}, out{};
  std::copy_n(device_values.begin(), std::min(channels, device_values.size()), in.begin());
  pipeline_eval(pipeline, in, out);
  const double y = pcs_is_lab ? lab_l_to_y(out[0]) : static_cast<double>(out[1]);
  return std::min(0.5, std::max(0.0, y));
}

std::expected<double, IccError> detect_black_point(const IccProfile &p, std::uint8_t intent) {
  if (p.color_space.kind == SpaceKind::Xyz || p.color_space.kind == SpaceKind::Lab)
    return 0.0;
  const bool lut_based = has_any(p.a2b);
  if (lut_based && p.version_major >= 4 && (intent == kPerceptual || intent == kSaturation))
    return kV4PerceptualBlack;
  auto s = device_to_pcs_stages(p, intent);
  if (!s)
    return std::unexpected(s.error());
  const std::size_t channels = std::min(channel_count(p.color_space), kMaxPipelineChannels);
  std::array<float, kMaxPipelineChannels> device{};
  if (!lut_based || p.color_space.kind == SpaceKind::Rgb || p.color_space.kind == SpaceKind::Gray)
    return black_point_y(p, s->stages, s->pcs_is_lab, std::span(device).first(channels));

  // A LUT profile of another space: find the device values of Lab black through the profile's
  // own output direction; without one, full colorant stands in for black.
  auto d = pcs_to_device_stages(p, intent == kSaturation ? kSaturation : kRelativeColorimetric);
  if (!d) {
    device.fill(1.0f);
    return black_point_y(p, s->stages, s->pcs_is_lab, std::span(device).first(channels));
  }
  std::vector<Stage> round_trip;
  if (!d->pcs_is_lab)
    round_trip.push_back(stage::LabToXyz{});
  std::move(d->stages.begin(), d->stages.end(), std::back_inserter(round_trip));
  const Pipeline to_device = pipeline_new(std::move(round_trip), 3);
  const std::array<float, 3> lab_black{0.0f, 0.0f, 0.0f};
  std::array<float, kMaxPipelineChannels> out{};
  pipeline_eval(to_device, lab_black, out);
  std::copy_n(out.begin(), channels, device.begin());
  return black_point_y(p, s->stages, s->pcs_is_lab, std::span(device).first(channels));
}

} // namespace cms
