#include "cms/clut.hpp"

#include "base/contract.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace cms {
namespace {

// Where an input value falls on its axis: the node offset of its cell, the step to the next
// node (0 on a constant axis) and the fraction inside the cell.
struct AxisPosition {
  std::size_t offset = 0;
  std::size_t step = 0;
  float fraction = 0.0f;
};

AxisPosition axis_position(const Clut &clut, std::size_t i, float x) noexcept {
  const std::size_t g = clut.grid[i];
  if (g <= 1)
    return {};
  const float t = std::min(1.0f, std::max(0.0f, x)) * static_cast<float>(g - 1);
  const std::size_t k = std::min(static_cast<std::size_t>(t), g - 2);
  return {k * clut.strides[i], clut.strides[i], t - static_cast<float>(k)};
}

void check_spans(const Clut &clut, std::span<const float> input, std::span<float> output) {
  base::expects(input.size() >= clut.inputs && output.size() >= clut.outputs,
                "CLUT evaluation spans shorter than the table's channels");
}

// Tetrahedral interpolation over inputs first..first+2 at an extra base offset.
void tetrahedral_at(const Clut &clut, const AxisPosition *pos, std::size_t base,
                    float *out) noexcept {
  const std::size_t steps[3] = {pos[0].step, pos[1].step, pos[2].step};
  const float fractions[3] = {pos[0].fraction, pos[1].fraction, pos[2].fraction};
  tetrahedral_kernel(clut.data.data(), base, steps, fractions, clut.outputs, out);
}

void eval_4d(const Clut &clut, std::span<const float> input, std::span<float> output) noexcept {
  std::array<AxisPosition, 4> pos;
  std::size_t base = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    pos[i] = axis_position(clut, i, input[i]);
    base += pos[i].offset;
  }
  std::array<float, kMaxClutChannels> low{};
  tetrahedral_at(clut, &pos[1], base, low.data());
  if (pos[0].fraction > 0.0f && clut.grid[0] >= 2) {
    std::array<float, kMaxClutChannels> high{};
    tetrahedral_at(clut, &pos[1], base + pos[0].step, high.data());
    for (std::size_t o = 0; o < clut.outputs; ++o)
      output[o] = low[o] + (high[o] - low[o]) * pos[0].fraction;
  } else {
    std::copy_n(low.begin(), clut.outputs, output.begin());
  }
}

} // namespace

Clut clut_new(std::vector<std::size_t> grid, std::size_t outputs, std::vector<float> data) {
  const std::size_t inputs = grid.size();
  base::expects(outputs >= 1 && outputs <= kMaxClutChannels && inputs >= 1 &&
                    inputs <= kMaxClutChannels,
                "bad CLUT dimensions");
  std::vector<std::size_t> strides(inputs);
  std::size_t stride = outputs;
  for (std::size_t i = inputs; i-- > 0;) {
    strides[i] = stride;
    stride *= std::max<std::size_t>(grid[i], 1);
  }
  if (data.size() != stride)
    base::contract_failure(fmt::format("CLUT data length: {} != {}", data.size(), stride));
  return Clut{std::move(grid), std::move(data), std::move(strides), inputs, outputs};
}

void clut_eval(const Clut &clut, std::span<const float> input, std::span<float> output) noexcept {
  switch (clut.inputs) {
  case 1:
    clut_eval_1d(clut, input, output);
    return;
  case 3:
    clut_eval_tetrahedral(clut, input, output);
    return;
  case 4:
    check_spans(clut, input, output);
    eval_4d(clut, input, output);
    return;
  default:
    clut_eval_multilinear(clut, input, output);
  }
}

void clut_eval_1d(const Clut &clut, std::span<const float> input,
                  std::span<float> output) noexcept {
  check_spans(clut, input, output);
  const AxisPosition pos = axis_position(clut, 0, input[0]);
  const float *a = clut.data.data() + pos.offset;
  const float *b = a + pos.step;
  for (std::size_t o = 0; o < clut.outputs; ++o)
    output[o] = a[o] + (b[o] - a[o]) * pos.fraction;
}

void clut_eval_tetrahedral(const Clut &clut, std::span<const float> input,
                           std::span<float> output) noexcept {
  check_spans(clut, input, output);
  base::expects(clut.inputs == 3, "tetrahedral CLUT evaluation needs three inputs");
  std::array<AxisPosition, 3> pos;
  std::size_t base = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    pos[i] = axis_position(clut, i, input[i]);
    base += pos[i].offset;
  }
  tetrahedral_at(clut, pos.data(), base, output.data());
}

void clut_eval_multilinear(const Clut &clut, std::span<const float> input,
                           std::span<float> output) noexcept {
  check_spans(clut, input, output);
  std::array<AxisPosition, kMaxClutChannels> pos;
  std::size_t base = 0;
  for (std::size_t i = 0; i < clut.inputs; ++i) {
    pos[i] = axis_position(clut, i, input[i]);
    base += pos[i].offset;
  }
  std::fill_n(output.begin(), clut.outputs, 0.0f);
  const std::uint32_t corners = 1u << clut.inputs;
  for (std::uint32_t c = 0; c < corners; ++c) {
    float weight = 1.0f;
    std::size_t offset = base;
    for (std::size_t i = 0; i < clut.inputs; ++i) {
      if (c & (1u << i)) {
        weight *= pos[i].fraction;
        offset += pos[i].step;
      } else {
        weight *= 1.0f - pos[i].fraction;
      }
    }
    if (weight == 0.0f)
      continue;
    const float *node = clut.data.data() + offset;
    for (std::size_t o = 0; o < clut.outputs; ++o)
      output[o] += node[o] * weight;
  }
}

} // namespace cms
