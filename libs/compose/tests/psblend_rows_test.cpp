// Compositing a run of pixels gives, bit for bit, what compositing them one by one gives.
#include "normal_over.hpp"
#include "psblend_rows.hpp"

#include "compose/thread_flags.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace compose::psblend {
namespace {

using color::BlendMode;

std::vector<Pixel> pixels(std::size_t n, std::uint32_t seed) {
  // Mostly ordinary values, with transparent, opaque, out-of-range, infinite, huge and NaN samples
  // mixed in, and zeros of both signs (which a minimum or maximum may tell apart).
  const std::vector<float> odd{0.0f, 1.0f, -0.5f, 1.5f, NAN, 0.25f, -0.0f, INFINITY, 3e38f, 0.5f};
  std::vector<Pixel> out(n);
  std::uint32_t h = seed * 2654435761u + 7;
  for (Pixel &p : out)
    for (float &v : p) {
      h ^= h << 13;
      h ^= h >> 17;
      h ^= h << 5;
      v = h % 11 == 0 ? odd[(h >> 8) % odd.size()] : static_cast<float>(h >> 8) / 16777216.0f;
    }
  return out;
}

// Every pairing of +0 and -0 between backdrop and source channels, four pixels at a time.
void add_signed_zero_pairs(std::vector<Pixel> &source, std::vector<Pixel> &backdrop) {
  for (int k = 0; k < 16; ++k) {
    const float s = k & 1 ? -0.0f : 0.0f, b = k & 2 ? -0.0f : 0.0f;
    const float h = k & 4 ? 0.5f : 0.25f; // the low and high halves of the two-sided modes
    source.push_back({s, h, s, k & 8 ? 1.0f : 0.5f});
    backdrop.push_back({b, b, h, 0.75f});
  }
}

// Pixels that differ in their bits, a NaN against any NaN excepted: once infinities meet, the
// sign of a NaN result follows the order the compiler gives the operands of an addition.
std::size_t differing_pixels(const std::vector<Pixel> &a, const std::vector<Pixel> &b) {
  std::size_t differ = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (int k = 0; k < 4; ++k)
      if (std::memcmp(&a[i][k], &b[i][k], sizeof(float)) != 0 &&
          !(std::isnan(a[i][k]) && std::isnan(b[i][k]))) {
        ++differ;
        break;
      }
  return differ;
}

TEST(CompositeRun, SameBitsAsOnePixelAtATime) {
  std::vector<Pixel> source = pixels(4003, 1), backdrop = pixels(4003, 2);
  add_signed_zero_pairs(source, backdrop);
  for (const bool float_document : {false, true}) {
    const ScopedThreadFlags flags({false, float_document});
    for (int m = 0; m <= static_cast<int>(BlendMode::PaintNetColorDodge); ++m) {
      const auto mode = static_cast<BlendMode>(m);
      if (mode == BlendMode::Dissolve)
        continue; // positional: composited through its own rule
      for (const float opacity : {1.0f, 0.6f, 0.0f}) {
        std::vector<Pixel> run = backdrop, each = backdrop;
        composite_run(mode, run.data(), source.data(), run.size(), opacity);
        for (std::size_t i = 0; i < each.size(); ++i)
          if (source[i][3] > 0)
            each[i] = composite(mode, each[i], source[i], opacity);
        EXPECT_EQ(differing_pixels(run, each), 0u)
            << "mode " << m << " opacity " << opacity << " float " << float_document;
      }
    }
  }
}

TEST(NormalOver, SameBitsAsOnePixelAtATime) {
  const std::vector<Pixel> source = pixels(1001, 3), backdrop = pixels(1001, 4);
  for (const float opacity : {1.0f, 0.9f, 0.3f, 0.0f}) {
    std::vector<Pixel> run = backdrop, each = backdrop;
    detail::normal_over(run.data(), source.data(), run.size(), opacity);
    for (std::size_t i = 0; i < each.size(); ++i)
      detail::normal_pixel(each[i], source[i], source[i][3] * opacity);
    EXPECT_EQ(std::memcmp(run.data(), each.data(), run.size() * sizeof(Pixel)), 0) << opacity;
  }
  // Opaque backdrops take the undivided case, four lanes at a time.
  std::vector<Pixel> opaque(64, Pixel{0.2f, 0.5f, 0.7f, 1}), each = opaque;
  const std::vector<Pixel> over(64, Pixel{0.9f, 0.1f, 0.3f, 0.75f});
  detail::normal_over(opaque.data(), over.data(), opaque.size(), 1);
  for (std::size_t i = 0; i < each.size(); ++i)
    detail::normal_pixel(each[i], over[i], over[i][3]);
  EXPECT_EQ(std::memcmp(opaque.data(), each.data(), opaque.size() * sizeof(Pixel)), 0);
}

} // namespace
} // namespace compose::psblend
