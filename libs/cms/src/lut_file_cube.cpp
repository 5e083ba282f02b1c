// The `.cube` reader.

#include "cms/lut_file.hpp"
#include "lut_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace cms {
namespace {

using lut_text::parse_number_f32;
using lut_text::tokens;

struct CubeState {
  std::string title;
  std::uint64_t size_3d = 0;
  std::uint64_t size_1d = 0;
  std::array<float, 3> lo{0.0f, 0.0f, 0.0f};
  std::array<float, 3> hi{1.0f, 1.0f, 1.0f};
  std::vector<float> values;
};

std::vector<float> numbers_after_keyword(const std::vector<std::string_view> &toks) {
  std::vector<float> out;
  for (std::size_t i = 1; i < toks.size(); ++i)
    if (auto v = parse_number_f32(toks[i]))
      out.push_back(*v);
  return out;
}

std::string bracketed(const std::array<float, 3> &v) {
  return fmt::format("[{}, {}, {}]", lut_text::format_float(v[0]), lut_text::format_float(v[1]),
                     lut_text::format_float(v[2]));
}

bool starts_data_line(std::string_view token) {
  const char c = token.front();
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Reads one line into the state; returns an error text for a malformed line.
std::optional<std::string> read_cube_line(std::string_view line, CubeState &state) {
  const std::vector<std::string_view> toks = tokens(line);
  const std::string_view key = toks.front();
  if (key == "TITLE") {
    state.title = std::string(trim_quotes(lut_text::trim(line.substr(5))));
  } else if (key == "LUT_3D_SIZE" || key == "LUT_1D_SIZE") {
    const auto size = toks.size() > 1 ? lut_text::parse_size(toks[1]) : std::nullopt;
    if (!size)
      return fmt::format("bad {}", key);
    (key == "LUT_3D_SIZE" ? state.size_3d : state.size_1d) = *size;
  } else if (key == "DOMAIN_MIN" || key == "DOMAIN_MAX") {
    auto triple = parse_float_triple(line);
    if (!triple)
      return triple.error().text;
    (key == "DOMAIN_MIN" ? state.lo : state.hi) = *triple;
  } else if (key == "LUT_3D_INPUT_RANGE" || key == "LUT_1D_INPUT_RANGE") {
    const std::vector<float> range = numbers_after_keyword(toks);
    if (range.size() == 2) {
      state.lo.fill(range[0]);
      state.hi.fill(range[1]);
    }
  } else if (starts_data_line(key)) {
    const auto first = parse_number_f32(key);
    if (!first)
      return fmt::format("bad number in `{}`", line);
    std::vector<float> row = numbers_after_keyword(toks);
    row.insert(row.begin(), *first);
    if (row.size() != 3)
      return fmt::format("bad data line `{}`", line);
    state.values.insert(state.values.end(), row.begin(), row.end());
  }
  return std::nullopt;
}

// Samples three per-channel curves (the 1-D table's columns) on a 33-point grid.
std::vector<float> cube_from_1d(const CubeState &state) {
  constexpr int kGrid = 33;
  const std::uint64_t m = state.size_1d;
  std::vector<float> out;
  out.reserve(kGrid * kGrid * kGrid * 3);
  auto channel = [&](int index, int c) {
    const float x = static_cast<float>(index) * 0.03125f;
    float t = (x - state.lo[c]) / (state.hi[c] - state.lo[c]);
    t = std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0.0f;
    const float p = t * static_cast<float>(m - 1);
    const std::uint64_t i = std::min(static_cast<std::uint64_t>(std::floor(p)), m - 2);
    const float f = p - static_cast<float>(i);
    const float v = state.values[(i + 1) * 3 + c] * f + state.values[i * 3 + c] * (1.0f - f);
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
  };
  for (int b = 0; b < kGrid; ++b)
    for (int g = 0; g < kGrid; ++g)
      for (int r = 0; r < kGrid; ++r)
        out.insert(out.end(), {channel(r, 0), channel(g, 1), channel(b, 2)});
  return out;
}

} // namespace

base::Result<std::array<float, 3>, LutError> parse_float_triple(std::string_view line) {
  const std::vector<float> numbers = numbers_after_keyword(tokens(line));
  if (numbers.size() != 3)
    return base::fail(fmt::format("bad line `{}`", line));
  return std::array<float, 3>{numbers[0], numbers[1], numbers[2]};
}

base::Result<Lut3D, LutError> parse_cube(std::string_view text) {
  CubeState state;
  for (std::string_view line : lut_text::content_lines(text))
    if (auto error = read_cube_line(line, state))
      return base::fail(std::move(*error));

  const bool no_size = state.size_3d == 0 && state.size_1d < 2;
  for (int c = 0; c < 3; ++c) {
    const bool valid =
        std::isfinite(state.lo[c]) && std::isfinite(state.hi[c]) && state.lo[c] < state.hi[c];
    if (valid)
      continue;
    if (no_size)
      return base::fail("no LUT_3D_SIZE in .cube file");
    return base::fail(fmt::format("DOMAIN_MIN {} must lie below DOMAIN_MAX {}", bracketed(state.lo),
                                  bracketed(state.hi)));
  }

  Lut3D table;
  table.title = std::move(state.title);
  if (state.size_3d != 0) {
    table.size = state.size_3d;
    table.data = std::move(state.values);
    table.domain_min = state.lo;
    table.domain_max = state.hi;
    return lut3d_new(std::move(table));
  }
  const std::uint64_t m = state.size_1d;
  if (m < 2)
    return base::fail("no LUT_3D_SIZE in .cube file");
  if (m > std::numeric_limits<std::uint64_t>::max() / 3)
    return base::fail(fmt::format("unsupported 1D LUT size {}", m));
  if (state.values.size() != m * 3)
    return base::fail("no LUT_3D_SIZE in .cube file");
  table.size = 33;
  table.data = cube_from_1d(state);
  return lut3d_new(std::move(table));
}

} // namespace cms
