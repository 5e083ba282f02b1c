#include "cms/pipeline.hpp"

#include "base/contract.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace cms {
namespace {

using Work = std::array<float, kMaxPipelineChannels>;

constexpr float kD50X = 0.9642f;
constexpr float kD50Z = 0.8249f;
constexpr float kEpsilon = 0.008856452f; // CIE 216/24389
constexpr float kKappa = 903.2963f;      // CIE 24389/27
constexpr float kLabV2L = 100.390625f;
constexpr float kLabV2Ab = 255.99609375f;
constexpr float kXyzScale = 1.999969482421875f;

float clamp01(float v) noexcept { return std::clamp(v, 0.0f, 1.0f); }

float lab_f_inverse(float t) noexcept {
  const float t3 = t * t * t;
  return t3 > kEpsilon ? t3 : (116.0f * t - 16.0f) / kKappa;
}

float lab_f(float t) noexcept {
  return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0f) / 116.0f;
}

template <bool Inverse> void apply_curves(const std::vector<ToneCurve> &curves, Work &w) noexcept {
  const std::size_t n = std::min(curves.size(), kMaxPipelineChannels);
  for (std::size_t i = 0; i < n; ++i) {
    const double v = Inverse ? curve_eval_inverse(curves[i], w[i]) : curve_eval(curves[i], w[i]);
    w[i] = static_cast<float>(v);
  }
}

std::size_t apply_matrix(const stage::Matrix &m, Work &w) noexcept {
  base::expects(m.rows <= kMaxPipelineChannels && m.cols <= kMaxPipelineChannels &&
                    m.coefficients.size() >= m.rows * m.cols && m.offsets.size() >= m.rows,
                "matrix stage larger than its coefficients or 16 channels");
  Work out{};
  for (std::size_t r = 0; r < m.rows; ++r) {
    const double *row = m.coefficients.data() + r * m.cols;
    double acc = m.offsets[r];
    if (m.cols > 0) {
      acc = row[0] * static_cast<double>(w[0]) + m.offsets[r];
      for (std::size_t c = 1; c < m.cols; ++c)
        acc += row[c] * static_cast<double>(w[c]);
    }
    out[r] = static_cast<float>(acc);
  }
  std::copy_n(out.begin(), m.rows, w.begin());
  return m.rows;
}

std::size_t apply_lut(const Clut &table, Work &w, std::size_t n) noexcept {
  Work in{};
  std::copy_n(w.begin(), std::min(n, kMaxPipelineChannels), in.begin());
  Work out{};
  clut_eval(table, in, out);
  std::copy_n(out.begin(), table.outputs, w.begin());
  return table.outputs;
}

void lab_to_xyz(Work &w) noexcept {
  const float fy = (w[0] + 16.0f) / 116.0f;
  const float fx = fy + w[1] / 500.0f;
  const float fz = fy - w[2] / 200.0f;
  w[0] = kD50X * lab_f_inverse(fx);
  w[1] = lab_f_inverse(fy);
  w[2] = kD50Z * lab_f_inverse(fz);
}

void xyz_to_lab(Work &w) noexcept {
  const float fx = lab_f(std::max(w[0], 0.0f) / kD50X);
  const float fy = lab_f(std::max(w[1], 0.0f));
  const float fz = lab_f(std::max(w[2], 0.0f) / kD50Z);
  w[0] = 116.0f * fy - 16.0f;
  w[1] = 500.0f * (fx - fy);
  w[2] = 200.0f * (fy - fz);
}

void lab_decode(Work &w, float l_scale, float ab_scale) noexcept {
  w[0] = w[0] * l_scale;
  w[1] = w[1] * ab_scale - 128.0f;
  w[2] = w[2] * ab_scale - 128.0f;
}

void lab_encode(Work &w, float l_scale, float ab_scale) noexcept {
  w[0] = clamp01(w[0] / l_scale);
  w[1] = clamp01((w[1] + 128.0f) / ab_scale);
  w[2] = clamp01((w[2] + 128.0f) / ab_scale);
}

// Runs one stage on the working vector; returns the new channel count.
std::size_t run_stage(const Stage &s, Work &w, std::size_t n) noexcept {
  struct Visitor {
    Work &w;
    std::size_t n;
    std::size_t operator()(const stage::Curves &c) const noexcept {
      apply_curves<false>(c.curves, w);
      return n;
    }
    std::size_t operator()(const stage::InverseCurves &c) const noexcept {
      apply_curves<true>(c.curves, w);
      return n;
    }
    std::size_t operator()(const stage::Matrix &m) const noexcept { return apply_matrix(m, w); }
    std::size_t operator()(const stage::Lut &l) const noexcept { return apply_lut(l.table, w, n); }
    std::size_t operator()(stage::LabToXyz) const noexcept { return lab_to_xyz(w), 3; }
    std::size_t operator()(stage::XyzToLab) const noexcept { return xyz_to_lab(w), 3; }
    std::size_t operator()(stage::LabDecode) const noexcept {
      return lab_decode(w, 100.0f, 255.0f), 3;
    }
    std::size_t operator()(stage::LabEncode) const noexcept {
      return lab_encode(w, 100.0f, 255.0f), 3;
    }
    std::size_t operator()(stage::LabDecodeV2) const noexcept {
      return lab_decode(w, kLabV2L, kLabV2Ab), 3;
    }
    std::size_t operator()(stage::LabEncodeV2) const noexcept {
      return lab_encode(w, kLabV2L, kLabV2Ab), 3;
    }
    std::size_t operator()(stage::XyzDecode) const noexcept {
      for (std::size_t i = 0; i < 3; ++i)
        w[i] = w[i] * kXyzScale;
      return 3;
    }
    std::size_t operator()(stage::XyzEncode) const noexcept {
      for (std::size_t i = 0; i < 3; ++i)
        w[i] = clamp01(w[i] / kXyzScale);
      return 3;
    }
    std::size_t operator()(stage::Clamp) const noexcept {
      for (std::size_t i = 0; i < n; ++i)
        w[i] = clamp01(w[i]);
      return n;
    }
  };
  return std::visit(Visitor{w, n}, s);
}

// Identity tests of the optimiser.
bool is_identity_curve(const ToneCurve &curve) noexcept {
  if (std::holds_alternative<curve::Identity>(curve))
    return true;
  if (const auto *g = std::get_if<curve::Gamma>(&curve))
    return std::fabs(g->gamma - 1.0) < 1e-9;
  if (const auto *p = std::get_if<curve::Parametric>(&curve))
    return p->function_type == 0 && std::fabs(p->params[0] - 1.0) < 1e-9;
  const auto &v = std::get<curve::Table>(curve).values;
  if (v.size() < 2)
    return true;
  const double last = static_cast<double>(v.size() - 1);
  for (std::size_t j = 0; j < v.size(); ++j)
    if (!(std::fabs(static_cast<double>(v[j]) - static_cast<double>(j) / last) <
          0.000015259021896696422))
      return false;
  return true;
}

bool all_identity(const std::vector<ToneCurve> &curves) noexcept {
  return std::all_of(curves.begin(), curves.end(), is_identity_curve);
}

bool is_square3(const stage::Matrix &m) noexcept {
  return m.rows == 3 && m.cols == 3 && m.coefficients.size() == 9 && m.offsets.size() == 3;
}

bool is_identity_matrix(const stage::Matrix &m) noexcept {
  if (!is_square3(m))
    return false;
  for (std::size_t i = 0; i < 9; ++i)
    if (!(std::fabs(m.coefficients[i] - (i % 4 == 0 ? 1.0 : 0.0)) < 1e-12))
      return false;
  return std::all_of(m.offsets.begin(), m.offsets.end(),
                     [](double o) { return std::fabs(o) < 1e-12; });
}

bool is_identity_stage(const Stage &s) noexcept {
  if (const auto *c = std::get_if<stage::Curves>(&s))
    return all_identity(c->curves);
  if (const auto *c = std::get_if<stage::InverseCurves>(&s))
    return all_identity(c->curves);
  if (const auto *m = std::get_if<stage::Matrix>(&s))
    return is_identity_matrix(*m);
  return false;
}

template <class A, class B> bool is_pair(const Stage &x, const Stage &y) noexcept {
  return (std::holds_alternative<A>(x) && std::holds_alternative<B>(y)) ||
         (std::holds_alternative<B>(x) && std::holds_alternative<A>(y));
}

bool cancels(const Stage &last, const Stage &next) noexcept {
  return is_pair<stage::LabToXyz, stage::XyzToLab>(last, next) ||
         is_pair<stage::LabDecode, stage::LabEncode>(last, next) ||
         is_pair<stage::LabDecodeV2, stage::LabEncodeV2>(last, next) ||
         is_pair<stage::XyzDecode, stage::XyzEncode>(last, next);
}

// next applied after last: coefficients next x last, offsets next x last.offsets + next.offsets.
stage::Matrix fuse(const stage::Matrix &last, const stage::Matrix &next) {
  stage::Matrix out{std::vector<double>(9, 0.0), std::vector<double>(3, 0.0), 3, 3};
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) {
      double acc = 0.0;
      for (std::size_t k = 0; k < 3; ++k)
        acc += next.coefficients[r * 3 + k] * last.coefficients[k * 3 + c];
      out.coefficients[r * 3 + c] = acc;
    }
    double off = next.offsets[r];
    for (std::size_t k = 0; k < 3; ++k)
      off += next.coefficients[r * 3 + k] * last.offsets[k];
    out.offsets[r] = off;
  }
  return out;
}

} // namespace

std::size_t stages_output_count(const std::vector<Stage> &stages, std::size_t inputs) noexcept {
  std::size_t n = inputs;
  for (const Stage &s : stages) {
    if (const auto *m = std::get_if<stage::Matrix>(&s))
      n = m->rows;
    else if (const auto *l = std::get_if<stage::Lut>(&s))
      n = l->table.outputs;
  }
  return n;
}

Pipeline pipeline_new(std::vector<Stage> stages, std::size_t inputs) {
  const std::size_t outputs = stages_output_count(stages, inputs);
  return Pipeline{std::move(stages), inputs, outputs};
}

void pipeline_eval(const Pipeline &pipeline, std::span<const float> input,
                   std::span<float> output) noexcept {
  base::expects(pipeline.inputs <= kMaxPipelineChannels &&
                    pipeline.outputs <= kMaxPipelineChannels && input.size() >= pipeline.inputs &&
                    output.size() >= pipeline.outputs,
                "pipeline evaluation spans shorter than its channel counts");
  Work w{};
  std::copy_n(input.begin(), pipeline.inputs, w.begin());
  std::size_t n = pipeline.inputs;
  for (const Stage &s : pipeline.stages)
    n = run_stage(s, w, n);
  std::copy_n(w.begin(), pipeline.outputs, output.begin());
}

void pipeline_optimize(Pipeline &pipeline) {
  std::vector<Stage> out;
  out.reserve(pipeline.stages.size());
  for (Stage &s : pipeline.stages) {
    if (is_identity_stage(s))
      continue;
    if (!out.empty()) {
      Stage &last = out.back();
      if (cancels(last, s)) {
        out.pop_back();
        continue;
      }
      const auto *lm = std::get_if<stage::Matrix>(&last);
      const auto *nm = std::get_if<stage::Matrix>(&s);
      if (lm && nm && is_square3(*lm) && is_square3(*nm)) {
        last = fuse(*lm, *nm);
        continue;
      }
    }
    out.push_back(std::move(s));
  }
  pipeline.stages = std::move(out);
}

std::vector<Stage> stages_clone(const std::vector<Stage> &stages) { return stages; }

stage::Matrix matrix3x3(const std::array<double, 9> &coefficients) {
  return stage::Matrix{std::vector<double>(coefficients.begin(), coefficients.end()),
                       std::vector<double>(3, 0.0), 3, 3};
}

} // namespace cms
