#include "cms/synthetic_cmyk.hpp"

#include "base/parallel.hpp"
#include "cms/pipeline.hpp"
#include "cms/profile_writer.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace cms {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

InkModel model_of(const SyntheticCmykParams &p) {
  return ink_model_new(p.dot_gain_c, p.dot_gain_m, p.dot_gain_y, p.dot_gain_k);
}

double hue_angle(double a, double b) {
  double h = std::atan2(b, a);
  if (h < 0)
    h += kTwoPi;
  return h;
}

// Each cell becomes a reduction over its 3×3 neighbourhood (rows clamped, hues wrapped).
template <class Reduce> std::vector<double> smooth(const std::vector<double> &in, Reduce reduce) {
  constexpr auto rows = static_cast<std::int64_t>(GamutBoundary::kRows);
  constexpr auto cols = static_cast<std::int64_t>(GamutBoundary::kColumns);
  std::vector<double> out(in.size());
  for (std::int64_t r = 0; r < rows; ++r)
    for (std::int64_t h = 0; h < cols; ++h) {
      double neighbours[9];
      int n = 0;
      for (std::int64_t dr = -1; dr <= 1; ++dr)
        for (std::int64_t dh = -1; dh <= 1; ++dh) {
          const std::int64_t rr = std::clamp<std::int64_t>(r + dr, 0, rows - 1);
          const std::int64_t hh = (h + dh + cols) % cols;
          neighbours[n++] = in[hh + cols * rr];
        }
      out[h + cols * r] = reduce(neighbours);
    }
  return out;
}

// Lightness scaled into the printable range, chroma compressed softly towards the boundary.
InkTriple compress_into_gamut(const GamutBoundary &boundary, const InkTriple &lab) {
  const double lmin = boundary.black_point_lightness;
  const double l = (100.0 - lmin) * std::min(lab[0], 100.0) / 100.0 + lmin;
  const double chroma = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
  if (chroma < 1e-9)
    return {l, 0, 0};
  const double theta = std::atan2(lab[2], lab[1]);
  const double v = std::clamp(l / 100.0, 0.0, 1.0) * 40.0;
  const auto r0 = static_cast<std::size_t>(std::floor(v));
  const std::size_t r1 = std::min<std::size_t>(r0 + 1, 40);
  const double u = (theta < 0 ? theta + kTwoPi : theta) / kTwoPi * 72.0;
  const double u_floor = std::floor(u);
  const auto c0 = static_cast<std::size_t>(u_floor) % 72;
  const std::size_t c1 = (c0 + 1) % 72;
  const double fu = u - u_floor;
  auto cell = [&](std::size_t row, std::size_t col) { return boundary.chroma[col + 72 * row]; };
  const double lower = cell(r0, c0) * (1 - fu) + cell(r0, c1) * fu;
  const double upper = cell(r1, c0) * (1 - fu) + cell(r1, c1) * fu;
  const double fv = v - static_cast<double>(r0);
  const double cmax = std::max(lower * (1 - fv) + upper * fv, 0.001);
  const double knee = 0.8 * cmax;
  const double c =
      chroma <= knee ? chroma : knee + (cmax - knee) * std::tanh((chroma - knee) / (cmax - knee));
  return {l, c * std::cos(theta), c * std::sin(theta)};
}

GcrSettings gcr_of(const SyntheticCmykParams &p) {
  return {p.total_ink_limit, p.gcr_start, p.gcr_strength, p.gcr_exponent};
}

} // namespace

SyntheticCmykParams default_coated_cmyk_params() {
  SyntheticCmykParams p;
  p.description = std::string(kCoatedCmykDescription);
  return p;
}

Clut build_atob_clut(const InkModel &model, const SyntheticCmykParams &params) {
  const std::size_t n = params.atob_grid_points;
  std::vector<double> coord(n);
  for (std::size_t i = 0; i < n; ++i)
    coord[i] = static_cast<double>(static_cast<float>(i) / static_cast<float>(n - 1));
  std::vector<float> data;
  data.reserve(n * n * n * n * 3);
  auto store = [&](double v) { data.push_back(static_cast<float>(std::clamp(v, 0.0, 1.0))); };
  for (std::size_t c = 0; c < n; ++c)
    for (std::size_t m = 0; m < n; ++m)
      for (std::size_t y = 0; y < n; ++y)
        for (std::size_t k = 0; k < n; ++k) {
          const InkTriple lab = ink_model_lab(model, coord[c], coord[m], coord[y], coord[k]);
          store(lab[0] / 100.390625);
          store((lab[1] + 128.0) * 256.0 / 65535.0);
          store((lab[2] + 128.0) * 256.0 / 65535.0);
        }
  return clut_new({n, n, n, n}, 3, std::move(data));
}

GamutBoundary gamut_boundary_new(const InkModel &model, const SyntheticCmykParams &params) {
  GamutBoundary boundary;
  boundary.chroma.assign(GamutBoundary::kRows * GamutBoundary::kColumns, 0.0);
  for (int ci = 0; ci <= 20; ++ci)
    for (int mi = 0; mi <= 20; ++mi)
      for (int yi = 0; yi <= 20; ++yi)
        for (int ki = 0; ki <= 10; ++ki) {
          const double c = ci / 20.0, m = mi / 20.0, y = yi / 20.0, k = ki / 10.0;
          if (c + m + y + k > params.total_ink_limit + 1e-9)
            continue;
          const InkTriple lab = ink_model_lab(model, c, m, y, k);
          const double row = std::clamp(std::round(lab[0] / 100.0 * 40.0), 0.0, 40.0);
          const double hue = hue_angle(lab[1], lab[2]);
          const auto column = static_cast<std::size_t>(std::round(hue / kTwoPi * 72.0)) % 72;
          const double chroma = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
          double &cell = boundary.chroma[column + 72 * static_cast<std::size_t>(row)];
          if (chroma > cell)
            cell = chroma;
          if (lab[0] < boundary.black_point_lightness)
            boundary.black_point_lightness = lab[0];
        }
  boundary.chroma = smooth(boundary.chroma, [](const double(&v)[9]) {
    double best = 0.0;
    for (double x : v)
      best = std::max(best, x);
    return best;
  });
  boundary.chroma = smooth(boundary.chroma, [](const double(&v)[9]) {
    double sum = 0.0;
    for (double x : v)
      sum += x;
    return sum / 9.0;
  });
  return boundary;
}

std::vector<float> btoa_row(const InkModel &model, const SyntheticCmykParams &params,
                            const GamutBoundary *boundary, std::size_t i, std::size_t j) {
  const std::size_t n = params.btoa_grid_points;
  const double step = static_cast<double>(n - 1);
  const double l = static_cast<double>(i) / step * 100.0 * 65535.0 / 65280.0;
  const double a = static_cast<double>(j) / step * 65535.0 / 256.0 - 128.0;
  const GcrSettings gcr = gcr_of(params);
  std::vector<float> row;
  row.reserve(n * 4);
  std::optional<InkTriple> previous;
  for (std::size_t k = 0; k < n; ++k) {
    const double b = static_cast<double>(k) / step * 65535.0 / 256.0 - 128.0;
    InkTriple target{l, a, b};
    if (boundary)
      target = compress_into_gamut(*boundary, target);
    const Separation s = separate_lab(model, gcr, target, previous);
    row.insert(row.end(), {static_cast<float>(s.c), static_cast<float>(s.m),
                           static_cast<float>(s.y), static_cast<float>(s.k)});
    previous = InkTriple{s.c, s.m, s.y};
  }
  return row;
}

Clut build_btoa_clut(const InkModel &model, const SyntheticCmykParams &params,
                     const GamutBoundary *boundary) {
  const std::size_t n = params.btoa_grid_points;
  std::vector<std::vector<float>> rows(n * n);
  // No cancel check, so every band runs: the result is always true.
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(n * n), 1, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t r = begin; r < end; ++r) {
          const auto index = static_cast<std::size_t>(r);
          rows[index] = btoa_row(model, params, boundary, index / n, index % n);
        }
      });
  std::vector<float> data;
  data.reserve(n * n * n * 4);
  for (const std::vector<float> &row : rows)
    data.insert(data.end(), row.begin(), row.end());
  return clut_new({n, n, n}, 4, std::move(data));
}

IccLut lut16_slot_from_clut(Clut clut) {
  const ToneCurve unit = curve::Table{{0.0f, 1.0f}};
  const std::size_t inputs = clut.inputs, outputs = clut.outputs;
  std::vector<Stage> stages;
  stages.emplace_back(stage::Curves{std::vector<ToneCurve>(inputs, unit)});
  stages.emplace_back(stage::Lut{std::move(clut)});
  stages.emplace_back(stage::Curves{std::vector<ToneCurve>(outputs, unit)});
  return IccLut{std::move(stages), inputs, outputs, LutTagKind::Lut16};
}

IccProfile synthesize_cmyk_profile(const SyntheticCmykParams &params) {
  const InkModel model = model_of(params);
  const Clut atob = build_atob_clut(model, params);
  const GamutBoundary boundary = gamut_boundary_new(model, params);
  const Clut colorimetric = build_btoa_clut(model, params, nullptr);
  const Clut perceptual = build_btoa_clut(model, params, &boundary);

  IccProfile p;
  p.profile_class = {ProfileClass::Kind::Output, 0};
  p.color_space = {IccColorSpace::Kind::Cmyk, 0};
  p.pcs_is_lab = true;
  p.version_major = 4;
  p.version_minor = 0x30;
  p.rendering_intent = 0;
  p.description = params.description;
  p.copyright = std::string(kBuiltinCopyright);
  for (int ch = 0; ch < 3; ++ch)
    p.media_white_point[ch] = std::round(model.paper_white[ch] * 65536.0) / 65536.0;
  const IccLut atob_slot = lut16_slot_from_clut(atob);
  for (auto &slot : p.a2b)
    slot = IccLut{stages_clone(atob_slot.stages), atob_slot.in_channels, atob_slot.out_channels,
                  atob_slot.kind};
  const IccLut perceptual_slot = lut16_slot_from_clut(perceptual);
  p.b2a[0] = perceptual_slot;
  p.b2a[1] = lut16_slot_from_clut(colorimetric);
  p.b2a[2] = perceptual_slot;
  return seal_profile(std::move(p));
}

IccProfile synthetic_coated_cmyk() { return synthesize_cmyk_profile(default_coated_cmyk_params()); }

} // namespace cms
