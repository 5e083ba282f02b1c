#include "compose/map_ops.hpp"

#include "compose/distance_field.hpp"
#include "parallel_rows.hpp"

#include <algorithm>
#include <cmath>

namespace compose {

namespace {

float box_width(float size) { return std::isnan(size) ? 1.0f : std::clamp(size, 1.0f, 512.0f); }

std::int64_t box_radius(float c) {
  return std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(c * 0.5f - 0.5f)), 0);
}

// One box pass into `out` (count values); reads of src outside its range give 0.
void box_pass_into(std::span<const double> src, std::int64_t start, std::span<double> out,
                   float size) {
  const float c = box_width(size);
  const std::int64_t n = box_radius(c);
  const auto len = static_cast<std::int64_t>(src.size());
  const auto at = [&](std::int64_t i) {
    return i < 0 || i >= len ? 0.0 : src[static_cast<std::size_t>(i)];
  };
  const std::size_t count = out.size();
  if (n == 0) {
    for (std::size_t i = 0; i < count; ++i)
      out[i] = at(start + static_cast<std::int64_t>(i));
    return;
  }
  const double m =
      std::clamp(static_cast<double>(c) * 0.5 - (static_cast<double>(n) - 0.5), 0.0, 1.0);
  const double inv = 1.0 / static_cast<double>(c);
  double inner = 0.0;
  for (std::int64_t k = -(n - 1); k <= n - 1; ++k)
    inner += at(start + k);
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t j = start + static_cast<std::int64_t>(i);
    out[i] = inv * ((at(j - n) + at(j + n)) * m + inner);
    inner += at(j + n) - at(j - n + 1);
  }
}

// Reused per band: the row in doubles and the widened first pass.
struct RowScratch {
  std::vector<double> row, wide, result;

  void blur(float size, std::span<const float> in, std::span<float> out) {
    const std::int64_t n = box_radius(box_width(size));
    const std::size_t length = in.size();
    row.assign(in.begin(), in.end());
    wide.resize(length + 2 * static_cast<std::size_t>(n));
    result.resize(length);
    box_pass_into(row, -n, wide, size);
    box_pass_into(wide, n, result, size);
    for (std::size_t i = 0; i < length; ++i)
      out[i] = static_cast<float>(result[i]);
  }
};

} // namespace

BlurKernel blur_kernel(float size) {
  const float half = std::isnan(size) ? 0.5f : std::clamp(size, 1.0f, 512.0f) * 0.5f;
  const std::int64_t n =
      std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(half - 0.5f)), 0);
  std::vector<double> box;
  double total = 0.0;
  for (std::int64_t k = -n; k <= n; ++k) {
    const double kd = static_cast<double>(k);
    const double b =
        std::max(std::min(kd + 0.5, double{half}) - std::max(kd - 0.5, -double{half}), 0.0);
    box.push_back(b);
    total += b;
  }
  for (double &b : box)
    b /= total;
  BlurKernel kernel{static_cast<std::uint32_t>(2 * n), std::vector<float>(box.size() * 2 - 1)};
  for (std::size_t i = 0; i < box.size(); ++i)
    for (std::size_t j = 0; j < box.size(); ++j)
      kernel.weights[i + j] += static_cast<float>(box[i] * box[j]);
  return kernel;
}

std::vector<double> box_pass(std::span<const double> src, std::int64_t start, std::size_t count,
                             float size) {
  std::vector<double> out(count);
  box_pass_into(src, start, out, size);
  return out;
}

void box_blur_row(float size, std::span<const float> row, std::span<float> out) {
  RowScratch scratch;
  scratch.blur(size, row, out);
}

void blur_rows(std::span<const float> src, std::span<float> dst, std::size_t row_length,
               float size) {
  if (row_length == 0 || src.empty())
    return;
  const std::size_t rows = src.size() / row_length;
  detail::for_bands(rows, src.size(), [&](std::size_t begin, std::size_t end) {
    RowScratch scratch;
    for (std::size_t r = begin; r < end; ++r)
      scratch.blur(size, src.subspan(r * row_length, row_length),
                   dst.subspan(r * row_length, row_length));
  });
}

std::vector<float> transpose_values(std::span<const float> values, std::uint64_t width,
                                    std::uint64_t height) {
  std::vector<float> out(values.size());
  if (values.size() != width * height)
    return out;
  constexpr std::uint64_t B = 32;
  const std::uint64_t block_rows = (height + B - 1) / B;
  detail::for_chunks(block_rows, values.size(), [&](std::size_t begin, std::size_t end) {
    for (std::uint64_t by = begin * B; by < std::min<std::uint64_t>(end * B, height); by += B)
      for (std::uint64_t bx = 0; bx < width; bx += B)
        for (std::uint64_t y = by; y < std::min(by + B, height); ++y)
          for (std::uint64_t x = bx; x < std::min(bx + B, width); ++x)
            out[x * height + y] = values[y * width + x];
  });
  return out;
}

void apply_noise(Map &map, float amount, std::int32_t x0, std::int32_t y0) {
  if (!(amount > 0.0f) || !std::isfinite(amount))
    return;
  if (map.values.size() != map.width * map.height)
    return;
  detail::for_chunks(map.height, map.values.size(), [&](std::size_t begin, std::size_t end) {
    for (std::uint64_t r = begin; r < end; ++r)
      for (std::uint64_t c = 0; c < map.width; ++c) {
        float &v = map.values[r * map.width + c];
        if (!(v > 0.0f))
          continue;
        const std::uint32_t x = static_cast<std::uint32_t>(x0) + static_cast<std::uint32_t>(c);
        const std::uint32_t y = static_cast<std::uint32_t>(y0) + static_cast<std::uint32_t>(r);
        std::uint32_t h = (y * 0xD8163841u) ^ 0x9E3779B9u ^ (x * 0x8DA6B343u);
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        const float u = static_cast<float>(h & 0xFFFFu) / 65536.0f - 0.5f;
        v = std::clamp(v + 2.0f * u * amount, 0.0f, 1.0f);
      }
  });
}

namespace effects {

void blur(Map &map, float size) {
  if (blur_kernel(size).radius == 0 || map.empty() || map.values.size() != map.width * map.height)
    return;
  std::vector<float> rows(map.values.size());
  blur_rows(map.values, rows, map.width, size);
  std::vector<float> columns = transpose_values(rows, map.width, map.height);
  blur_rows(columns, rows, map.height, size);
  map.values = transpose_values(rows, map.height, map.width);
}

Map dilate(const Map &map, float radius) {
  if (!(radius > 0.0f))
    return map;
  Map out = map;
  const std::vector<float> d = outer_distance_field(map, true);
  const std::size_t w = std::max<std::uint64_t>(map.width, 1);
  const std::size_t count = out.values.size();
  detail::for_chunks((count + w - 1) / w, count, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin * w; i < std::min(end * w, count); ++i) {
      const float a = out.values[i];
      if (d[i] < 0.0f) {
        out.values[i] = std::min(a + radius, 1.0f);
        continue;
      }
      const float grown = radius + 0.5f - d[i];
      if (!std::isnan(grown))
        out.values[i] = std::max(a, std::clamp(grown, 0.0f, 1.0f));
    }
  });
  return out;
}

} // namespace effects
} // namespace compose
