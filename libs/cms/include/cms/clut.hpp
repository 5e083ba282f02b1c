#pragma once
// Colour lookup tables: a regular grid over the unit cube of 1..15 inputs with 1..15 output
// values per node, nodes ordered with the first input varying slowest. Evaluation clamps the
// inputs to the grid's faces and interpolates in 32-bit floats: linearly for one input,
// tetrahedrally for three, tetrahedrally on inputs 1..3 and linearly on input 0 for four, and
// multilinearly otherwise. Evaluation allocates nothing.
//
// Dimensions and data length are caller guarantees (readers validate outside input first);
// `clut_new` stops the program when they are broken.

#include <cstddef>
#include <span>
#include <vector>

namespace cms {

inline constexpr std::size_t kMaxClutChannels = 15;

struct Clut {
  std::vector<std::size_t> grid;    // points per input; 0 or 1 makes the input constant
  std::vector<float> data;          // `outputs` values per node
  std::vector<std::size_t> strides; // floats between neighbouring nodes along each input
  std::size_t inputs = 0;
  std::size_t outputs = 0;
  friend bool operator==(const Clut &, const Clut &) = default;
};

Clut clut_new(std::vector<std::size_t> grid, std::size_t outputs, std::vector<float> data);

// Writes the first `outputs` values of `output` from the first `inputs` values of `input`.
void clut_eval(const Clut &clut, std::span<const float> input, std::span<float> output) noexcept;

void clut_eval_1d(const Clut &clut, std::span<const float> input, std::span<float> output) noexcept;
void clut_eval_tetrahedral(const Clut &clut, std::span<const float> input,
                           std::span<float> output) noexcept;
void clut_eval_multilinear(const Clut &clut, std::span<const float> input,
                           std::span<float> output) noexcept;

// The tetrahedral kernel on raw node data, shared with the transform's 8-bit paths so that both
// give identical results: `base` is the node offset of the cell, `steps` the offsets of one step
// along each of the three axes, `fractions` the position inside the cell. Writes `count`
// outputs; a std::integral_constant count lets the compiler unroll the output loop.
template <class Count>
inline void tetrahedral_kernel(const float *data, std::size_t base, const std::size_t steps[3],
                               const float fractions[3], Count count, float *out) noexcept {
  const float fx = fractions[0], fy = fractions[1], fz = fractions[2];
  const std::size_t sx = steps[0], sy = steps[1], sz = steps[2];
  std::size_t s1, s2;
  float w1, w2, w3;
  if (fx >= fy) {
    if (fy >= fz) {
      s1 = sx, s2 = sy, w1 = fx, w2 = fy, w3 = fz;
    } else if (fx >= fz) {
      s1 = sx, s2 = sz, w1 = fx, w2 = fz, w3 = fy;
    } else {
      s1 = sz, s2 = sx, w1 = fz, w2 = fx, w3 = fy;
    }
  } else if (fx >= fz) {
    s1 = sy, s2 = sx, w1 = fy, w2 = fx, w3 = fz;
  } else if (fy >= fz) {
    s1 = sy, s2 = sz, w1 = fy, w2 = fz, w3 = fx;
  } else {
    s1 = sz, s2 = sy, w1 = fz, w2 = fy, w3 = fx;
  }
  const float *p0 = data + base;
  const float *p1 = p0 + s1;
  const float *p2 = p1 + s2;
  const float *p3 = p0 + sx + sy + sz;
  for (std::size_t o = 0; o < static_cast<std::size_t>(count); ++o) {
    float r = (p1[o] - p0[o]) * w1 + p0[o];
    r = r + (p2[o] - p1[o]) * w2;
    r = r + (p3[o] - p2[o]) * w3;
    out[o] = r;
  }
}

} // namespace cms
