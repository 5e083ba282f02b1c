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

// The wavefront gives the in-order result at every pixel size, for rows much shorter than
// the image is tall (a restored row then lies over the bytes of many rows above), and for
// chunks of one pixel, a few pixels, a whole row and more than a row.
TEST(PngUnfilterWavefront, GivesTheInOrderRows) {
  const UnfilterShape shapes[] = {{1, 300, 1}, {1, 200, 3}, {37, 50, 1}, {37, 50, 2}, {37, 50, 3},
                                  {37, 50, 4}, {37, 50, 6}, {37, 50, 8}, {513, 9, 3}, {2, 2, 4}};
  for (const auto &shape : shapes) {
    const std::size_t row_bytes = shape.pixels_per_row * shape.bpp;
    const std::vector<std::uint8_t> filtered = random_filtered_rows(shape, 11);
    std::vector<std::uint8_t> in_order = filtered;
    ASSERT_TRUE(detail::unfilter_png_rows(in_order.data(), shape.rows, row_bytes, shape.bpp));
    for (const std::size_t chunk : {std::size_t{1}, 3 * shape.bpp + 1, row_bytes, 3 * row_bytes}) {
      std::vector<std::uint8_t> wavefront = filtered;
      ASSERT_TRUE(detail::unfilter_png_rows_wavefront(wavefront.data(), shape.rows, row_bytes,
                                                      shape.bpp, chunk));
      EXPECT_TRUE(std::equal(in_order.begin(),
                             in_order.begin() + static_cast<std::ptrdiff_t>(shape.rows * row_bytes),
                             wavefront.begin()))
          << shape.pixels_per_row << " x " << shape.rows << ", " << shape.bpp
          << " bytes per pixel, chunks of " << chunk;
    }
  }
}

TEST(PngUnfilterWavefront, RefusesAnUnknownFilterType) {
  const UnfilterShape shape{40, 30, 3};
  std::vector<std::uint8_t> data = random_filtered_rows(shape, 5);
  data[17 * (40 * 3 + 1)] = 5;
  EXPECT_FALSE(detail::unfilter_png_rows_wavefront(data.data(), shape.rows, 40 * 3, 3, 16));
}

} // namespace
} // namespace codecs
