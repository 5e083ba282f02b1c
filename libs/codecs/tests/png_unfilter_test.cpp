#include "png_unfilter.hpp"

#include <gtest/gtest.h>

#include <random>

namespace codecs {
namespace {

struct UnfilterShape {
  std::size_t pixels_per_row;
  std::size_t rows;
  std::size_t bpp;
};

// Random filtered rows: random bytes under a random filter type per row (the result is a
// permutation of some image whatever the bytes, so no encoder is needed).
std::vector<std::uint8_t> random_filtered_rows(const UnfilterShape &shape, unsigned seed) {
  const std::size_t row_bytes = shape.pixels_per_row * shape.bpp;
  std::vector<std::uint8_t> data(shape.rows * (row_bytes + 1));
  std::mt19937 random(seed);
  for (std::size_t y = 0; y < shape.rows; ++y) {
    std::uint8_t *row = data.data() + y * (row_bytes + 1);
    row[0] = static_cast<std::uint8_t>(random() % 5);
    for (std::size_t i = 1; i <= row_bytes; ++i)
      row[i] = static_cast<std::uint8_t>(random());
  }
  return data;
}

TEST(PngUnfilterRows, RefusesAnUnknownFilterType) {
  const UnfilterShape shape{40, 30, 3};
  std::vector<std::uint8_t> data = random_filtered_rows(shape, 5);
  data[17 * (40 * 3 + 1)] = 5;
  EXPECT_FALSE(detail::unfilter_png_rows(data.data(), shape.rows, 40 * 3, 3));
}

} // namespace
} // namespace codecs
