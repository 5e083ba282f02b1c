#pragma once
// Pipeline stages: every colour conversion is a list of stages applied in order to a vector of
// at most 16 channel values. Inside a list the connection space is XYZ (relative to D50) or Lab
// in real units; the decode/encode stages are how lookup tags see it (version-4 Lab, legacy
// 16-bit Lab, 1.15 fixed-point XYZ).
//
// Stages are plain values, copied deeply. Evaluation allocates nothing; the channel counts of
// a pipeline and of its matrices and tables are caller guarantees (at most 16), checked by a
// contract that stops the program.

#include "cms/clut.hpp"
#include "cms/tone_curve.hpp"

#include <array>
#include <cstddef>
#include <span>
#include <variant>
#include <vector>

namespace cms {

inline constexpr std::size_t kMaxPipelineChannels = 16;

namespace stage {

// Channel i <- forward value of curve i, for the first min(curve count, 16) channels.
struct Curves {
  std::vector<ToneCurve> curves;
  friend bool operator==(const Curves &, const Curves &) = default;
};

// Channel i <- inverse value of curve i.
struct InverseCurves {
  std::vector<ToneCurve> curves;
  friend bool operator==(const InverseCurves &, const InverseCurves &) = default;
};

// out[r] = offsets[r] + sum over c of coefficients[r*cols + c] * in[c]; the count becomes rows.
struct Matrix {
  std::vector<double> coefficients;
  std::vector<double> offsets;
  std::size_t rows = 0;
  std::size_t cols = 0;
  friend bool operator==(const Matrix &, const Matrix &) = default;
};

// The table's outputs at its first `inputs` channels; the count becomes its `outputs`.
struct Lut {
  Clut table;
  friend bool operator==(const Lut &, const Lut &) = default;
};

#define CMS_FIXED_STAGE(Name)                                                                      \
  struct Name {                                                                                    \
    friend bool operator==(const Name &, const Name &) = default;                                  \
  }
CMS_FIXED_STAGE(LabToXyz);    // real Lab -> XYZ relative to D50
CMS_FIXED_STAGE(XyzToLab);    // XYZ relative to D50 -> real Lab
CMS_FIXED_STAGE(LabDecode);   // L/100, (a+128)/255, (b+128)/255 -> real Lab
CMS_FIXED_STAGE(LabEncode);   // real Lab -> normalised, clamped to 0..1
CMS_FIXED_STAGE(LabDecodeV2); // legacy 16-bit normalised Lab -> real Lab
CMS_FIXED_STAGE(LabEncodeV2); // real Lab -> legacy normalised, clamped
CMS_FIXED_STAGE(XyzDecode);   // normalised XYZ -> XYZ (x 65535/32768)
CMS_FIXED_STAGE(XyzEncode);   // XYZ -> normalised, clamped
CMS_FIXED_STAGE(Clamp);       // every current channel to 0..1
#undef CMS_FIXED_STAGE

} // namespace stage

using Stage =
    std::variant<stage::Curves, stage::InverseCurves, stage::Matrix, stage::Lut, stage::LabToXyz,
                 stage::XyzToLab, stage::LabDecode, stage::LabEncode, stage::LabDecodeV2,
                 stage::LabEncodeV2, stage::XyzDecode, stage::XyzEncode, stage::Clamp>;

struct Pipeline {
  std::vector<Stage> stages;
  std::size_t inputs = 0;
  std::size_t outputs = 0;
  friend bool operator==(const Pipeline &, const Pipeline &) = default;
};

// The channel count after the stages: matrices set it to their rows, tables to their outputs.
std::size_t stages_output_count(const std::vector<Stage> &stages, std::size_t inputs) noexcept;

// A pipeline over `stages` with `inputs` channels in and the derived count out.
Pipeline pipeline_new(std::vector<Stage> stages, std::size_t inputs);

// Evaluates one colour: reads `inputs` values, writes exactly `outputs` values.
void pipeline_eval(const Pipeline &pipeline, std::span<const float> input,
                   std::span<float> output) noexcept;

// Drops identity stages, cancels inverse neighbours and fuses runs of 3x3 matrices.
void pipeline_optimize(Pipeline &pipeline);

std::vector<Stage> stages_clone(const std::vector<Stage> &stages);

// A 3x3 matrix stage with the given coefficients (row by row) and zero offsets.
stage::Matrix matrix3x3(const std::array<double, 9> &coefficients);

} // namespace cms
