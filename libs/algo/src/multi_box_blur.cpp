/*
 * Approximates wide Gaussian blurs with three box blurs, and runs wide box blurs with one.
 * box_plan picks the widths; multi_box_blur_strips blurs the rows into one shared buffer, then
 * blurs the columns in parallel, strip by strip. The row phase must finish first, because the
 * strips read from its buffer. Colour stays premultiplied from the row phase until the end of the
 * column phase. multi_box_blur joins the strips into one image, while gaussian_blur_plane filters
 * a plane in place without strips.
 */
#include "algo/multi_box_blur.hpp"

#include "base/parallel.hpp"
#include "raster/tile.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace algo {
namespace {

constexpr std::int64_t kStripWidth = 64;

std::int32_t floor_sqrt_to_i32(float v) noexcept {
  const float f = std::floor(std::sqrt(v));
  // True for NaN alone, which has no integer value. Together with the cap below it keeps the cast
  // within the range of the target type.
  if (!(f == f))
    return 0;
  if (f >= static_cast<float>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(f);
}

BoxPlan gaussian_boxes(float sigma) {
  // Picks an odd width w and mixes boxes of w and w + 2 so that their summed variance comes near
  // sigma squared. For sigma = 5, twelve_var is 300 and the root of 101 floors to 10, which drops
  // to 9. The ideal count of small boxes is -60 / -40 = 1.5, rounded to 2, so the plan is 9, 9,
  // 11.
  const float twelve_var = sigma * 12.0f * sigma;
  std::int32_t w = floor_sqrt_to_i32(twelve_var / 3.0f + 1.0f);
  if (w % 2 == 0)
    w -= 1;
  const std::int64_t wl = w < 2 ? 1 : w;
  const auto wlf = static_cast<float>(wl);
  const float ideal = (twelve_var - 3.0f * wlf * wlf - 12.0f * wlf - 9.0f) / (-4.0f * wlf - 4.0f);
  const float m = std::clamp(std::round(ideal), 0.0f, 3.0f); // NaN stays NaN: no small boxes
  BoxPlan plan;
  for (int i = 0; i < 3; ++i)
    plan.push_back(static_cast<std::uint32_t>(static_cast<float>(i) < m ? wl : wl + 2));
  return plan;
}

std::uint64_t rounded_radius(float radius) noexcept {
  // The negated test sends NaN to 0 along with zero and negative radii.
  if (!(radius > 0))
    return 0;
  const float r = std::round(radius);
  if (r >= 18446744073709551615.0f)
    return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(r);
}

std::int32_t sat(std::int64_t v) noexcept { return raster::saturate_i32(v); }

struct Geometry {
  geom::IntRect target;
  std::int64_t margin = 0; // the sum of the plan's radii
  geom::IntRect readable;  // the target grown by the margin, clipped to the bounds
  std::size_t channels = 0;
  std::vector<std::size_t> radii;
};

std::vector<StripResult> cut_strips(const geom::IntRect &target) {
  std::vector<StripResult> strips;
  // Strips start on multiples of 64, whatever the target's left edge; the shift by 6 must agree
  // with kStripWidth. A target from 70 to 200 gives 70..128, 128..192 and 192..200. The shift
  // rounds down for negative edges too, so -10 starts at -64 and is clipped back to -10.
  const std::int64_t first = (std::int64_t{target.x0} >> 6) << 6;
  for (std::int64_t x = first; x < target.x1; x += kStripWidth)
    strips.push_back({{std::max<std::int32_t>(sat(x), target.x0), target.y0,
                       std::min<std::int32_t>(sat(x + kStripWidth), target.x1), target.y1},
                      {}});
  return strips;
}

std::vector<float> horizontal_phase(const Geometry &g, const RowSource &source, bool alpha,
                                    const base::CancelCheck &cancel) {
  const auto w = static_cast<std::size_t>(g.target.width());
  // Covers the readable rows, not just the target's, since the column phase needs the rows above
  // and below.
  const auto rows = static_cast<std::size_t>(g.readable.height());
  std::vector<float> intermediate(w * rows * g.channels, 0.0f);
  RowChunkJob job;
  job.output = intermediate;
  job.width = w;
  job.channels = g.channels;
  job.first_row = g.readable.y0;
  job.source = source;
  job.extent_x0 = g.readable.x0;
  job.extent_x1 = g.readable.x1;
  job.premultiply = alpha;
  // The margins count the columns the blur wants but the bounds cannot supply. The readable
  // rectangle lies within the target grown by the margin, so neither is negative.
  job.left_margin = static_cast<std::size_t>(g.readable.x0 - (g.target.x0 - g.margin));
  job.right_margin = static_cast<std::size_t>((g.target.x1 + g.margin) - g.readable.x1);
  job.radii = g.radii;
  box_blur_rows_chunk(job, cancel);
  return intermediate;
}

void vertical_strip(const Geometry &g, const std::vector<float> &intermediate, bool alpha,
                    StripResult &strip) {
  const std::size_t c = g.channels;
  const auto w = static_cast<std::size_t>(g.target.width());
  const std::size_t line = static_cast<std::size_t>(strip.rect.width()) * c;
  const auto offset = static_cast<std::size_t>(strip.rect.x0 - g.target.x0) * c;
  const auto rows = static_cast<std::size_t>(g.readable.height());
  const auto top = static_cast<std::size_t>(g.readable.y0 - (g.target.y0 - g.margin));
  const auto bottom = static_cast<std::size_t>((g.target.y1 + g.margin) - g.readable.y1);
  // Holds the target's height plus twice the margin, with missing rows filled by repeating the
  // first or last readable row.
  std::vector<float> ping((top + rows + bottom) * line), pong, sums;
  float *dst = ping.data();
  const auto copy_row = [&](std::size_t r) {
    std::memcpy(dst, intermediate.data() + r * w * c + offset, line * sizeof(float));
    dst += line;
  };
  for (std::size_t i = 0; i < top; ++i)
    copy_row(0);
  for (std::size_t r = 0; r < rows; ++r)
    copy_row(r);
  for (std::size_t i = 0; i < bottom; ++i)
    copy_row(rows - 1);
  std::size_t length = top + rows + bottom;
  for (const std::size_t r : g.radii) {
    // A pass uses up r rows at both ends. With radii 4, 4, 5 and a target 100 rows high, the
    // length goes 126, 118, 110, 100, which ends at the target's height.
    length -= 2 * r;
    pong.resize(length * line);
    // Passes a whole line of floats as the channel count, so the row filter blurs down the
    // columns.
    box_blur_padded_row(ping, pong, line, r, sums);
    std::swap(ping, pong);
  }
  // Undoes the premultiplying of the row phase. It has to wait until the last pass, or clear
  // pixels would bleed their colour into the average.
  if (alpha && c > 1)
    for (std::size_t p = 0; p + c <= ping.size(); p += c)
      unpremultiply_pixel({ping.data() + p, c}, true);
  strip.samples = std::move(ping);
}

} // namespace

std::optional<BoxPlan> box_plan(std::uint8_t kind, float first_parameter) {
  // Sigmas and radii far beyond any image are capped, so that an infinite one still has
  // buffers of bounded size: a blur that wide already spreads every pixel over any image.
  constexpr float kLargestSigma = 100000.0f;
  if (kind == kGaussianBlurKind && first_parameter > 4.0f)
    return gaussian_boxes(std::min(first_parameter, kLargestSigma));
  if (kind == kBoxBlurKind) {
    // Rounding comes before the test: a radius of 4.4 gives 4 and no plan, while 4.5 gives 5 and a
    // box 11 wide.
    const std::uint64_t r = rounded_radius(first_parameter);
    constexpr std::uint64_t kLargestRadius = 300000;
    if (r > 4)
      return BoxPlan{static_cast<std::uint32_t>(2 * std::min(r, kLargestRadius) + 1)};
  }
  return std::nullopt;
}

std::optional<std::vector<StripResult>>
multi_box_blur_strips(const geom::IntRect &bounds, const RowSource &source,
                      const geom::IntRect &target, std::size_t channels, bool alpha,
                      const BoxPlan &plan, const FilterControl &control) {
  Geometry g{target, 0, {}, channels, {}};
  for (const std::uint32_t width : plan) {
    // Widths are odd, so halving gives the radius: 11 becomes 5. The radii add up because each
    // pass reads that much further out.
    g.radii.push_back(width / 2);
    g.margin =
        std::min<std::int64_t>(g.margin + width / 2, std::numeric_limits<std::int32_t>::max());
  }
  const geom::IntRect wanted{sat(target.x0 - g.margin), sat(target.y0 - g.margin),
                             sat(target.x1 + g.margin), sat(target.y1 + g.margin)};
  g.readable = raster::intersect(wanted, bounds);
  std::vector<StripResult> strips = cut_strips(target);
  // The target lies out of the blur's reach of the bounds, so there is no edge row to repeat and
  // the strips are filled with zeros.
  if (g.readable.empty() || channels == 0) {
    for (StripResult &s : strips)
      s.samples.assign(static_cast<std::size_t>(s.rect.width() * s.rect.height()) * channels, 0.0f);
    return strips;
  }
  const std::vector<float> intermediate = horizontal_phase(g, source, alpha, control.cancel);
  // Each strip asks the check itself, so the bands need none.
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(strips.size()), 1, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t i = begin; i < end; ++i) {
          // Skipped strips keep empty samples; the check after the bands turns the whole result
          // into none, so they do not reach the caller.
          if (control.stopped())
            continue;
          vertical_strip(g, intermediate, alpha, strips[static_cast<std::size_t>(i)]);
        }
      });
  if (control.stopped())
    return std::nullopt;
  return strips;
}

std::vector<float> multi_box_blur(const FloatImage &source, const geom::IntRect &target, bool alpha,
                                  const BoxPlan &plan) {
  const auto w = static_cast<std::size_t>(target.width());
  const auto h = static_cast<std::size_t>(target.height());
  const std::size_t c = source.channels;
  std::vector<float> result(w * h * c, 0.0f);
  if (result.empty())
    return result;
  const RowSource rows = [&source](const geom::IntRect &row, std::vector<float> &pixels) {
    float_image_row_source(source, row, pixels);
  };
  const auto strips = multi_box_blur_strips(source.rect, rows, target, c, alpha, plan, {});
  if (!strips)
    return result;
  for (const StripResult &s : *strips) {
    const std::size_t line = static_cast<std::size_t>(s.rect.width()) * c;
    const auto offset = static_cast<std::size_t>(s.rect.x0 - target.x0) * c;
    // The size test keeps the copy within the strip's samples; rows it leaves out stay zero.
    for (std::size_t y = 0; y < h && (y + 1) * line <= s.samples.size(); ++y)
      std::memcpy(result.data() + y * w * c + offset, s.samples.data() + y * line,
                  line * sizeof(float));
  }
  return result;
}

} // namespace algo

namespace algo {

void gaussian_blur_plane(std::span<float> samples, std::size_t width, std::size_t height,
                         std::size_t channels, float sigma) {
  // The negated comparison also returns early for a NaN sigma, leaving the plane unchanged.
  if (!(sigma >= 0.3f) || width == 0 || height == 0 || channels == 0)
    return;
  // A sigma of 0.3 gives widths 1, 1, 1 and 0.6 gives 1, 1, 3, so the fallback below matters just
  // at the low end.
  BoxPlan boxes = gaussian_boxes(std::min(sigma, 100000.0f));
  // Small sigmas give three empty boxes; the plane still gets one 3-wide box per direction.
  if (std::all_of(boxes.begin(), boxes.end(), [](std::uint32_t w) { return w / 2 == 0; }))
    boxes[0] = 3;
  std::vector<float> scratch;
  // Reserved for the longer direction, as the row and column passes share this buffer.
  scratch.reserve(channels * std::max(width, height));
  for (const std::uint32_t w : boxes)
    box_blur_rows(samples, width, channels, w / 2, scratch);
  for (const std::uint32_t w : boxes)
    box_blur_columns(samples, width, height, channels, w / 2, scratch);
}

} // namespace algo
