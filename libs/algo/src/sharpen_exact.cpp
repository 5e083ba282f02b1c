/*
 * Computes an unsharp mask by direct separable convolution, with limits on size and a way to
 * cancel between rows. unsharp_mask_exact first blurs horizontally into a buffer that also holds
 * the rows above and below the target, then blurs that buffer vertically and sharpens each
 * finished row in place. Colour is premultiplied before the blur and divided by the blurred alpha
 * afterwards. Pixels outside the source count as zeros in both passes. unsharp_mask wraps it for
 * callers that need no reason for an empty result.
 */
#include "algo/fxutil.hpp"
#include "algo/separable_blur.hpp"
#include "algo/sharpen.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace algo {
namespace {

// Upper limit for each float buffer on its own: 134217728 samples of 4 bytes are 512 MiB.
constexpr std::size_t kMaxWorkingSamples = 134217728;
constexpr float kAlphaFloor = 1e-7f;

// Widths are computed in 64 bits because the subtraction comes before the coordinate checks and
// could overflow in 32.
bool rect_usable(const geom::IntRect &r) noexcept {
  constexpr std::int32_t kMaxCoord = 1000000;
  const auto ok = [](std::int32_t v) { return v >= -kMaxCoord && v <= kMaxCoord; };
  return r.x1 >= r.x0 && r.y1 >= r.y0 && std::int64_t{r.x1} - r.x0 <= 300000 &&
         std::int64_t{r.y1} - r.y0 <= 300000 && ok(r.x0) && ok(r.y0) && ok(r.x1) && ok(r.y1);
}

// The size equality at the end is what lets copy_source_row use memcpy without checking the sample
// vector again.
bool inputs_valid(const FloatImage &source, const geom::IntRect &target, float amount, float radius,
                  float threshold) noexcept {
  return std::isfinite(amount) && std::isfinite(threshold) && std::isfinite(radius) &&
         !(radius < 0) && radius <= 15446 && rect_usable(target) && rect_usable(source.rect) &&
         source.channels >= 1 && source.channels <= 8 &&
         source.data.size() == source.width() * source.height() * source.channels;
}

// Copies row y, columns x0 .. x0 + n - 1, of the source into dst, zeros where it has no pixel.
void copy_source_row(const FloatImage &source, std::int64_t y, std::int64_t x0, std::size_t n,
                     float *dst) {
  const std::size_t c = source.channels;
  std::memset(dst, 0, n * c * sizeof(float));
  if (y < source.rect.y0 || y >= source.rect.y1)
    return;
  const std::int64_t from = std::max<std::int64_t>(x0, source.rect.x0);
  const std::int64_t to = std::min<std::int64_t>(x0 + static_cast<std::int64_t>(n), source.rect.x1);
  if (from >= to)
    return;
  std::memcpy(dst + static_cast<std::size_t>(from - x0) * c,
              source.data.data() +
                  source.index(static_cast<std::int32_t>(from), static_cast<std::int32_t>(y)),
              static_cast<std::size_t>(to - from) * c * sizeof(float));
}

// On entry out holds the blurred, premultiplied pixel and on return the sharpened one; src is the
// original with straight colour.
void sharpen_pixel(float *out, const float *src, std::size_t c, bool has_alpha, float gain,
                   float limit) noexcept {
  if (has_alpha && !(src[c - 1] > 0)) {
    std::memcpy(out, src, c * sizeof(float));
    return;
  }
  const std::size_t colour = has_alpha ? c - 1 : c;
  // The blurred alpha has to be read before the last line puts the source alpha in its place.
  const float b = has_alpha ? out[c - 1] : 1.0f;
  for (std::size_t k = 0; k < colour; ++k) {
    const float blurred = has_alpha ? (b > kAlphaFloor ? out[k] / b : 0.0f) : out[k];
    const float d = src[k] - blurred;
    // The small tolerance lets a difference equal to the limit count despite rounding. With limit
    // 0.2 and gain 1, src 0.8 against blurred 0.5 gives 1.1, while 0.6 against 0.5 stays 0.6.
    out[k] = limit <= std::fabs(d) + 1e-6f ? src[k] + gain * d : src[k];
  }
  if (has_alpha)
    out[c - 1] = src[c - 1];
}

} // namespace

std::optional<std::vector<float>> unsharp_mask_exact(const FloatImage &source,
                                                     const geom::IntRect &target, bool has_alpha,
                                                     float amount, float radius, float threshold,
                                                     const base::CancelCheck &cancel) {
  if (base::cancelled(cancel) || !inputs_valid(source, target, amount, radius, threshold))
    return std::nullopt;
  // An empty target is a success with no samples, unlike the nullopt for cancelled or refused
  // work.
  if (target.empty())
    return std::vector<float>{};
  const std::vector<float> k = gaussian_kernel(radius);
  const auto h = static_cast<std::int64_t>(k.size() / 2);
  if (target.x0 - h < INT32_MIN || target.x1 + h > INT32_MAX || target.y0 - h < INT32_MIN)
    return std::nullopt;
  const auto w = static_cast<std::size_t>(target.width());
  const auto ht = static_cast<std::size_t>(target.height());
  const std::size_t c = source.channels;
  // Room for the kernel to slide: with 5 taps h is 2, so a 10 pixel row is read as 14 and the last
  // tap covers pixels 4 to 13.
  const std::size_t pad = static_cast<std::size_t>(2 * h);
  const std::size_t row_len = w * c;
  if ((w + pad) * c > kMaxWorkingSamples || (ht + pad) * row_len > kMaxWorkingSamples ||
      ht * row_len > kMaxWorkingSamples)
    return std::nullopt;
  std::vector<float> padded, horizontal, output, src_row;
  try {
    padded.assign((w + pad) * c, 0.0f);
    horizontal.assign((ht + pad) * row_len, 0.0f);
    output.assign(ht * row_len, 0.0f);
    src_row.assign(row_len, 0.0f);
  } catch (const std::bad_alloc &) {
    return std::nullopt;
  }
  for (std::size_t r = 0; r < ht + pad; ++r) {
    if (base::cancelled(cancel))
      return std::nullopt;
    copy_source_row(source, target.y0 - h + static_cast<std::int64_t>(r), target.x0 - h, w + pad,
                    padded.data());
    // Weighting colour by alpha keeps hidden colour in transparent pixels from bleeding into
    // visible neighbours.
    premultiply_pixels(padded, c, has_alpha);
    float *dst = horizontal.data() + r * row_len;
    for (std::size_t t = 0; t < k.size(); ++t) {
      const float weight = k[t];
      const float *in = padded.data() + t * c;
      for (std::size_t i = 0; i < row_len; ++i)
        dst[i] += weight * in[i];
    }
  }
  const float gain = amount / 100.0f;
  const float limit = threshold / 255.0f;
  for (std::size_t r = 0; r < ht; ++r) {
    if (base::cancelled(cancel))
      return std::nullopt;
    float *out = output.data() + r * row_len;
    for (std::size_t t = 0; t < k.size(); ++t) {
      const float weight = k[t];
      // Row 0 of horizontal lies h rows above the target, so output row r draws on rows r to r +
      // 2h.
      const float *in = horizontal.data() + (r + t) * row_len;
      for (std::size_t i = 0; i < row_len; ++i)
        out[i] += weight * in[i];
    }
    copy_source_row(source, target.y0 + static_cast<std::int64_t>(r), target.x0, w, src_row.data());
    for (std::size_t x = 0; x < w; ++x)
      sharpen_pixel(out + x * c, src_row.data() + x * c, c, has_alpha, gain, limit);
  }
  return output;
}

std::vector<float> unsharp_mask(const FloatImage &source, const geom::IntRect &target,
                                bool has_alpha, float amount, float radius, float threshold) {
  std::optional<std::vector<float>> out =
      unsharp_mask_exact(source, target, has_alpha, amount, radius, threshold, {});
  // Failure and an empty target both become an empty vector here.
  return out ? std::move(*out) : std::vector<float>{};
}

} // namespace algo
