/*
 * Fills the masked pixels of an image from its other pixels, and from mirrored, rotated or scaled
 * copies of them. The image and its copies are laid out on one larger canvas with a label per
 * pixel, the inpainting runs on that canvas, and only the hole pixels are copied back. If the
 * inpainting ends neither filled nor cancelled, a membrane fill of the plain image takes its
 * place. Cancellation gives an empty result, and full progress is reported only once a fill is
 * complete.
 */
#include "algo/content_aware_fill.hpp"

#include "base/contract.hpp"
#include "base/parallel.hpp"

#include <algorithm>
#include <cmath>

namespace algo {
namespace {

constexpr std::uint64_t kGap = 8; // ignored pixels between the image and its copies

// Runs `row` for every row index below `rows` on the pool; rows are independent.
template <class Row> void for_rows(std::uint64_t rows, const Row &row) {
  (void)base::parallel_bands(0, static_cast<std::int64_t>(rows), 16,
                             [&](std::int64_t y0, std::int64_t y1) {
                               for (std::int64_t y = y0; y < y1; ++y)
                                 row(static_cast<std::uint64_t>(y));
                             });
}

// Mirror first, then one copy per angle, then the two scaled copies; empty when cancelled.
std::optional<std::vector<SourceVariant>> source_variants(const SourceImage &source,
                                                          const ContentAwareFillOptions &options,
                                                          const base::CancelCheck &cancel) {
  struct Transform {
    float angle, scale;
    bool mirror;
  };
  std::vector<Transform> transforms;
  if (options.mirror)
    transforms.push_back({0, 1, true});
  for (const float angle : options.rotation_angles)
    transforms.push_back({angle, 1, false});
  if (options.scale) {
    transforms.push_back({0, 0.8f, false});
    transforms.push_back({0, 1.25f, false});
  }
  std::vector<SourceVariant> variants;
  for (const Transform &t : transforms) {
    auto copy = transformed_source_copy(source, t.angle, t.scale, t.mirror, cancel);
    if (!copy)
      return std::nullopt;
    variants.push_back(std::move(*copy));
  }
  return variants;
}

// A disallowed pixel gets label 1 and an allowed one label 2, so the numbering in pixel_label has
// to stay in step with this sum.
std::uint8_t image_label(std::uint8_t fill, std::uint8_t allowed) {
  return fill ? pixel_label::hole : static_cast<std::uint8_t>(allowed + 1);
}

// Both arrays are row-major with a stride of width. The image holds all channels of a pixel side
// by side, while labels has one byte per pixel.
struct Canvas {
  std::uint64_t width = 0, height = 0;
  std::vector<float> image;
  std::vector<std::uint8_t> labels;
};

// The image at the top left, the copies below one another to its right, 8 ignored pixels
// between them.
Canvas lay_out(const SourceImage &source, std::span<const std::uint8_t> fill,
               const std::vector<SourceVariant> &variants) {
  Canvas canvas;
  std::uint64_t widest = 0, stacked = 0;
  for (const SourceVariant &v : variants) {
    widest = std::max(widest, v.width);
    // The gap is added after the last copy too. A 100 by 80 image with only a mirrored copy gives
    // a canvas of 208 by 88: 100 + 8 + 100 across, and 80 + 8 down.
    stacked += v.height + kGap;
  }
  canvas.width = source.width + kGap + widest;
  canvas.height = std::max(source.height, stacked);
  const auto c = static_cast<std::size_t>(source.channels);
  canvas.image.assign(static_cast<std::size_t>(canvas.width * canvas.height) * c, 0.0f);
  // Whatever no later place call covers, meaning the gaps and the space beside or below smaller
  // copies, keeps label 0.
  canvas.labels.assign(static_cast<std::size_t>(canvas.width * canvas.height), 0);
  // Copies a block of w by h pixels to (left, top) and labels each pixel. Blocks do not overlap
  // and each row writes its own canvas row, so the rows can run in parallel.
  const auto place = [&](std::uint64_t left, std::uint64_t top, std::uint64_t w, std::uint64_t h,
                         std::span<const float> pixels, auto label_of) {
    for_rows(h, [&](std::uint64_t y) {
      for (std::uint64_t x = 0; x < w; ++x) {
        const auto from = static_cast<std::size_t>(y * w + x);
        const auto to = static_cast<std::size_t>((top + y) * canvas.width + left + x);
        std::copy_n(pixels.data() + from * c, c, canvas.image.data() + to * c);
        canvas.labels[to] = label_of(from);
      }
    });
  };
  place(0, 0, source.width, source.height, source.image,
        [&](std::size_t i) { return image_label(fill[i], source.allowed[i]); });
  std::uint64_t top = 0;
  for (const SourceVariant &v : variants) {
    // Copy pixels without a valid source value are ignored, so their zero filler is not offered as
    // image content.
    place(source.width + kGap, top, v.width, v.height, v.image,
          [&](std::size_t i) { return v.valid[i] ? pixel_label::source : pixel_label::ignored; });
    top += v.height + kGap;
  }
  return canvas;
}

} // namespace

std::optional<std::vector<float>>
content_aware_fill(std::uint64_t width, std::uint64_t height, std::uint64_t channels,
                   std::span<const float> image, std::span<const std::uint8_t> fill_mask,
                   std::span<const std::uint8_t> sampling_mask,
                   const ContentAwareFillOptions &options, const base::CancelCheck &cancel,
                   const base::ProgressSink &progress) {
  const std::uint64_t pixels = width * height;
  base::expects(image.size() == pixels * channels && fill_mask.size() == pixels &&
                    sampling_mask.size() == pixels,
                "content_aware_fill: image or masks do not match the size");
  // With nothing to fill the image is returned unchanged, before any allocation for the canvas and
  // without a progress report.
  if (std::none_of(fill_mask.begin(), fill_mask.end(), [](std::uint8_t b) { return b != 0; }))
    return std::vector<float>(image.begin(), image.end());
  // The fill mask wins over the sampling mask: a pixel to be filled is not allowed as a source
  // even if it is marked for sampling.
  std::vector<std::uint8_t> allowed(static_cast<std::size_t>(pixels));
  for_rows(height, [&](std::uint64_t y) {
    for (std::size_t i = y * width; i < (y + 1) * width; ++i)
      allowed[i] = fill_mask[i] ? 0 : (sampling_mask[i] ? 1 : 0);
  });
  const SourceImage source{image, allowed, width, height, channels};
  auto variants = source_variants(source, options, cancel);
  if (!variants)
    return std::nullopt;
  Canvas canvas = lay_out(source, fill_mask, *variants);
  if (base::cancelled(cancel))
    return std::nullopt;
  const InpaintParams params{.seed = options.seed, .colour = options.colour};
  // Keeps the inpainting within the first 99 percent, so that 1.0 is left for the end of the whole
  // operation. Non-finite values are dropped, as clamp would let NaN through.
  const base::ProgressSink scaled = [&progress](float p) {
    const float f = 0.99f * p;
    if (std::isfinite(f))
      base::report(progress, std::clamp(f, 0.0f, 1.0f));
  };
  InpaintOutcome outcome = inpaint_image(canvas.width, canvas.height, channels, canvas.image,
                                         canvas.labels, params, cancel, scaled);
  std::vector<float> result;
  if (std::holds_alternative<InpaintCancelled>(outcome))
    return std::nullopt;
  if (auto *filled = std::get_if<InpaintFilled>(&outcome)) {
    // Only the image's own hole pixels are taken from the canvas.
    result.assign(image.begin(), image.end());
    const auto c = static_cast<std::size_t>(channels);
    // The image sits at the canvas origin, so x and y agree in both buffers and only the stride
    // differs. In the 208 wide example, pixel (5, 2) is at 421 on the canvas but at 205 in the
    // result. Pixels outside the mask keep their exact input values.
    for_rows(height, [&](std::uint64_t y) {
      for (std::uint64_t x = 0; x < width; ++x)
        if (fill_mask[static_cast<std::size_t>(y * width + x)])
          std::copy_n(filled->image.data() + static_cast<std::size_t>(y * canvas.width + x) * c, c,
                      result.data() + static_cast<std::size_t>(y * width + x) * c);
    });
  } else {
    // This fallback works on the original image and mask, so neither the sampling mask nor the
    // copies affect it.
    auto smooth = membrane_fill(width, height, channels, image, fill_mask, cancel);
    if (!smooth)
      return std::nullopt;
    result = std::move(*smooth);
  }
  if (base::cancelled(cancel))
    return std::nullopt;
  base::report(progress, 1.0f);
  return result;
}

// Runs the fill without cancellation or progress. Should it still come back empty, the caller gets
// a copy of the input, so the result has the image's size in both cases.
std::vector<float> content_aware_fill_plain(std::uint64_t width, std::uint64_t height,
                                            std::uint64_t channels, std::span<const float> image,
                                            std::span<const std::uint8_t> fill_mask,
                                            std::span<const std::uint8_t> sampling_mask,
                                            const ContentAwareFillOptions &options) {
  auto filled =
      content_aware_fill(width, height, channels, image, fill_mask, sampling_mask, options, {}, {});
  if (!filled)
    return std::vector<float>(image.begin(), image.end());
  // The optional's content is an lvalue, so without the move the whole image would be copied.
  return std::move(*filled);
}

} // namespace algo
