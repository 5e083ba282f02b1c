/*
 * Measures the selected pixels of a document in steps: the region is fixed and checked for size, a
 * 0/1 mask and a gray plane of the same row layout are made for it, and the mask is split into
 * numbered features. Those numbers then index the tables of contour lengths, gray sums and gray
 * lists. Gray stays in 0..1 while it is gathered and is multiplied by the depth factor at the end.
 * The summary is merged from the finished features, except its median, which needs the pixels
 * again. A separate step writes a feature as JSON values.
 */
#include "image_cmds/analysis_selection_features.hpp"

#include "base/parallel.hpp"
#include "compose/render_entry.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace engine {
namespace {

using nlohmann::json;

// Canvas sides are capped to this before they are cast to 32-bit signed rectangle coordinates.
constexpr std::int64_t kMaxSide = std::numeric_limits<std::int32_t>::max();
// Contour length in a window with one or three selected corners: a segment between the midpoints
// of two adjacent unit sides.
constexpr double kHalfDiagonal = 0.7071067811865476;
// Two such segments, for a window whose two selected corners lie opposite each other.
constexpr double kDiagonal = 1.4142135623730951;
constexpr double kFourPi = 12.566370614359172;
constexpr std::int64_t kGrayBandRows = 64;

double depth_factor(color::SampleFormat depth) {
  switch (depth) {
  case color::SampleFormat::U8:
    return 255.0;
  case color::SampleFormat::U16:
    return 32768.0; // the 16-bit scale of this editor's gray readouts tops out at 32768
  default:
    return 1.0;
  }
}

// NaN has to be caught first: std::clamp would hand it back, and converting it to an integer is
// undefined.
double unit_clamp(double g) { return std::isnan(g) ? 0.0 : std::clamp(g, 0.0, 1.0); }

std::uint16_t gray_u16(double g) {
  return static_cast<std::uint16_t>(std::clamp(std::round(unit_clamp(g) * 65535.0), 0.0, 65535.0));
}

// Rounds to the nearest of 256 bins: 0.5 becomes 127.5 and lands in bin 128, and 1.0 lands in the
// last one, 255.
std::size_t gray_bin(double g) {
  return static_cast<std::size_t>(std::round(unit_clamp(g) * 255.0));
}

// Path-halving find over a flat union-find table.
std::int32_t find_root(std::vector<std::int32_t> &parent, std::int32_t label) {
  // Each step points the entry at its grandparent, which shortens later searches. The walk ends
  // because links lead to lower labels and a root is its own parent.
  while (parent[static_cast<std::size_t>(label)] != label) {
    auto &entry = parent[static_cast<std::size_t>(label)];
    entry = parent[static_cast<std::size_t>(entry)];
    label = entry;
  }
  return label;
}

// Labels 8-connected groups of selected pixels with feature numbers in reading order of their
// first pixel; -1 elsewhere. Answers the number of features.
std::size_t label_features(std::span<const std::uint8_t> mask, std::int64_t width,
                           std::int64_t height, std::vector<std::int32_t> &labels) {
  labels.assign(mask.size(), -1);
  std::vector<std::int32_t> parent;
  const auto at = [&](std::int64_t x, std::int64_t y) -> std::int32_t {
    // There is no check for rows below the mask, because the scan asks only for the current row
    // and the one above.
    return x < 0 || x >= width || y < 0 ? -1 : labels[static_cast<std::size_t>(y * width + x)];
  };
  for (std::int64_t y = 0; y < height; ++y)
    for (std::int64_t x = 0; x < width; ++x) {
      const auto index = static_cast<std::size_t>(y * width + x);
      if (mask[index] == 0)
        continue;
      // These are the four neighbours the scan has already labelled; the other four see this pixel
      // when their turn comes.
      const std::int32_t neighbours[] = {at(x - 1, y), at(x, y - 1), at(x - 1, y - 1),
                                         at(x + 1, y - 1)};
      std::int32_t root = -1;
      for (std::int32_t n : neighbours)
        if (n >= 0) {
          const std::int32_t r = find_root(parent, n);
          root = root < 0 ? r : std::min(root, r);
        }
      // No labelled neighbour, so the pixel opens a provisional label that is its own root.
      if (root < 0) {
        root = static_cast<std::int32_t>(parent.size());
        parent.push_back(root);
      }
      // The pixel may join groups that were separate so far, as at the bottom of a U, so the root
      // of each labelled neighbour is linked to the lowest one.
      for (std::int32_t n : neighbours)
        if (n >= 0)
          parent[static_cast<std::size_t>(find_root(parent, n))] = root;
      labels[index] = root;
    }
  // Merging leaves gaps in the provisional labels, so a root gets its final number when this
  // second scan first meets it. With labels 0 and 1 merged and 2 apart, the features become 0 and
  // 1.
  std::vector<std::int32_t> number(parent.size(), -1);
  std::int32_t next = 0;
  for (std::int32_t &label : labels) {
    if (label < 0)
      continue;
    std::int32_t &feature = number[static_cast<std::size_t>(find_root(parent, label))];
    if (feature < 0)
      feature = next++;
    label = feature;
  }
  return static_cast<std::size_t>(next);
}

// What one 2 x 2 window of pixel centres adds to the contour, and to which feature.
void add_window(std::span<const std::int32_t> labels, std::int64_t width, std::int64_t height,
                std::int64_t r, std::int64_t c, std::vector<double> &sums) {
  // Positions outside the region count as unselected, so a feature that touches the border still
  // gets a closed contour.
  const auto at = [&](std::int64_t y, std::int64_t x) -> std::int32_t {
    return x < 0 || y < 0 || x >= width || y >= height
               ? -1
               : labels[static_cast<std::size_t>(y * width + x)];
  };
  // The corners run clockwise from the top left, which makes entries 0 and 2 opposite each other.
  const std::int32_t corners[] = {at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r + 1, c)};
  const int n = static_cast<int>(
      std::count_if(std::begin(corners), std::end(corners), [](std::int32_t l) { return l >= 0; }));
  // A window that is wholly selected or wholly unselected is not crossed by the contour.
  if (n == 0 || n == 4)
    return;
  const bool diagonal = n == 2 && (corners[0] >= 0) == (corners[2] >= 0);
  // A lone pixel is seen by four windows with one corner each, 4 x 0.7071 = 2.8284. A 2 x 2 block
  // has four of those and four straight ones of 1, together 6.8284.
  const double add = n != 2 ? kHalfDiagonal : diagonal ? kDiagonal : 1.0;
  // Selected corners of one window touch each other, so 8-connected labelling has given them the
  // same feature and the first one found will do.
  const std::int32_t owner =
      *std::find_if(std::begin(corners), std::end(corners), [](std::int32_t l) { return l >= 0; });
  sums[static_cast<std::size_t>(owner)] += add;
}

double r4(double v) { return std::round(v * 10000.0) / 10000.0; }
// Huge values overflow in the multiplication by 10000 and become null as well, which covers the
// untouched gray extremes of a feature whose grays were all NaN.
json r4_json(double v) {
  const double rounded = r4(v);
  return std::isfinite(rounded) ? json(rounded) : json();
}

// The measured region: the selection's content bounds on the canvas, or the whole canvas.
geom::IntRect measured_region(const doc::Document &document) {
  const auto w = static_cast<std::int32_t>(
      std::min<std::int64_t>(std::int64_t{document.size.width}, kMaxSide));
  const auto h = static_cast<std::int32_t>(
      std::min<std::int64_t>(std::int64_t{document.size.height}, kMaxSide));
  if (!document.selection)
    return {0, 0, w, h};
  const geom::IntRect b = raster::content_bounds(document.selection->surface);
  const geom::IntRect clipped{std::max(b.x0, 0), std::max(b.y0, 0), std::min(b.x1, w),
                              std::min(b.y1, h)};
  // Clipping a selection that lies off the canvas can invert the rectangle; the zero rectangle
  // replaces it, and the caller reports it as empty.
  return clipped.empty() ? geom::IntRect{0, 0, 0, 0} : clipped;
}

std::vector<std::uint8_t> selection_mask(const doc::Document &document, const geom::IntRect &region,
                                         std::size_t pixels) {
  if (!document.selection)
    return std::vector<std::uint8_t>(pixels, 1);
  const std::vector<float> samples = raster::read_rect_f32(document.selection->surface, region);
  // Floats per pixel, of which only the first is read. With no pixels, or fewer samples than
  // pixels, the stride is 0 and nothing is selected.
  const std::size_t stride = pixels ? samples.size() / pixels : 0;
  std::vector<std::uint8_t> mask(pixels, 0);
  // A pixel counts fully from half coverage upwards and not at all below it, so partial selection
  // carries no weight.
  for (std::size_t i = 0; i < pixels && stride; ++i)
    mask[i] = samples[i * stride] >= 0.5f ? 1 : 0;
  return mask;
}

// The composite is made band by band, so its four floats a pixel are never held for the whole
// region at once.
std::vector<float> composite_gray(const doc::Document &document, const geom::IntRect &region,
                                  std::size_t pixels) {
  std::vector<float> gray(pixels, 0.0f);
  const std::int64_t width = region.width();
  (void)base::parallel_bands(
      0, region.height(), kGrayBandRows, [&](std::int64_t begin, std::int64_t end) {
        // Bands count rows from the top of the region, while the renderer takes document
        // coordinates.
        const geom::IntRect band{region.x0, static_cast<std::int32_t>(region.y0 + begin), region.x1,
                                 static_cast<std::int32_t>(region.y0 + end)};
        const compose::RgbaImage composite = compose::render_document(document, band);
        // Bands cover separate rows of the plane, so they can write to it without a lock.
        float *out = gray.data() + begin * width;
        for (std::size_t i = 0; i < composite.pixels.size(); ++i) {
          const compose::Pixel &p = composite.pixels[i];
          out[i] = 0.3f * p[0] + 0.59f * p[1] + 0.11f * p[2];
        }
      });
  return gray;
}

// The mean is weighted by area: 10 pixels at 100 and 30 at 200 give (1000 + 6000) / 40 = 175. The
// median is left at 0 for the caller to fill in.
SelectionFeature summary_of(const std::vector<SelectionFeature> &features) {
  SelectionFeature summary;
  double weighted = 0;
  for (const SelectionFeature &f : features) {
    for (std::size_t bin = 0; bin < summary.histogram.size(); ++bin)
      summary.histogram[bin] += f.histogram[bin];
    summary.area += f.area;
    summary.perimeter += f.perimeter;
    summary.bounds = geom::int_rect_union(summary.bounds, f.bounds);
    if (!std::isnan(f.gray_min))
      summary.gray_min = std::min(summary.gray_min, f.gray_min);
    if (!std::isnan(f.gray_max))
      summary.gray_max = std::max(summary.gray_max, f.gray_max);
    weighted += f.area * f.gray_mean;
  }
  summary.gray_mean = weighted / std::max(summary.area, 1.0);
  return summary;
}

} // namespace

// Window row r covers pixel rows r and r + 1, hence height + 1 rows of windows, and likewise width
// + 1 columns. Starting at -1 gives pixels on the border windows on all their sides.
std::vector<double> feature_perimeters(std::span<const std::int32_t> labels, std::int64_t width,
                                       std::int64_t height, std::size_t features) {
  std::vector<double> total(features, 0.0);
  std::mutex merge;
  // Rows of windows run from -1 to height - 1; the bands count them from 0.
  (void)base::parallel_bands(0, height + 1, 32, [&](std::int64_t begin, std::int64_t end) {
    // Each band adds into its own table, so the lock is taken once per band and not once per
    // window.
    std::vector<double> sums(features, 0.0);
    for (std::int64_t row = begin; row < end; ++row)
      for (std::int64_t c = -1; c < width; ++c)
        add_window(labels, width, height, row - 1, c, sums);
    const std::lock_guard lock(merge);
    for (std::size_t i = 0; i < features; ++i)
      total[i] += sums[i];
  });
  return total;
}

double median_u16_fraction(std::vector<std::uint16_t> &values) {
  if (values.empty())
    return 0;
  const std::size_t middle = values.size() / 2;
  // Finds the middle value without a full sort and leaves nothing larger before it, so for an even
  // count the lower middle is the maximum of that front part. For 10, 20, 30, 40 the upper is 30,
  // the lower 20, and the result 25 / 65535.
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle),
                   values.end());
  const double upper = values[middle];
  if (values.size() % 2 == 1)
    return upper / 65535.0;
  const double lower =
      *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
  return (upper + lower) / 2.0 / 65535.0;
}

std::vector<SelectionFeature> measure_selection_features(std::span<const std::uint8_t> mask,
                                                         std::span<const float> gray,
                                                         std::int64_t width, std::int64_t height,
                                                         std::int32_t x0, std::int32_t y0,
                                                         double factor) {
  std::vector<std::int32_t> labels;
  const std::size_t count = label_features(mask, width, height, labels);
  const std::vector<double> perimeters = feature_perimeters(labels, width, height, count);
  std::vector<SelectionFeature> features(count);
  std::vector<double> sums(count, 0.0);
  std::vector<std::vector<std::uint16_t>> values(count);
  for (std::int64_t row = 0; row < height; ++row)
    for (std::int64_t column = 0; column < width; ++column) {
      const auto index = static_cast<std::size_t>(row * width + column);
      if (labels[index] < 0)
        continue;
      const auto n = static_cast<std::size_t>(labels[index]);
      SelectionFeature &f = features[n];
      // The offsets turn region positions into document coordinates, so the bounds can be used
      // outside the region.
      const auto x = static_cast<std::int32_t>(x0 + column);
      const auto y = static_cast<std::int32_t>(y0 + row);
      const double g = gray[index];
      f.area += 1;
      f.bounds = geom::int_rect_union(f.bounds, {x, y, x + 1, y + 1});
      // A NaN gray is left out of the extremes, counts as 0 in the histogram and the median, and
      // makes the mean NaN, which is written as null.
      if (!std::isnan(g)) {
        f.gray_min = std::min(f.gray_min, g);
        f.gray_max = std::max(f.gray_max, g);
      }
      sums[n] += g;
      ++f.histogram[gray_bin(g)];
      // Two bytes per selected pixel are kept here, because a median cannot be accumulated like
      // the sum.
      values[n].push_back(gray_u16(g));
    }
  for (std::size_t n = 0; n < count; ++n) {
    SelectionFeature &f = features[n];
    f.perimeter = perimeters[n];
    f.gray_mean = sums[n] / std::max(f.area, 1.0) * factor;
    f.gray_min *= factor;
    f.gray_max *= factor;
    f.gray_median = median_u16_fraction(values[n]) * factor;
  }
  return features;
}

EngineResult<SelectionMeasurement> measure_selection(const doc::Document &document) {
  const geom::IntRect region = measured_region(document);
  if (region.empty())
    return std::unexpected(EngineError::message("the selection is empty"));
  const std::int64_t width = region.width();
  const std::int64_t height = region.height();
  // Checked before the mask and the gray plane are allocated, as both grow with the area. Both
  // sides fit in 31 bits, so their product cannot overflow 64.
  if (static_cast<std::uint64_t>(width * height) > kMaxMeasurePixels)
    return std::unexpected(EngineError::message(fmt::format(
        "the area is too large to measure ({}×{} px; max {} megapixels): select a smaller region",
        width, height, kMaxMeasurePixels / 1'000'000)));
  const auto pixels = static_cast<std::size_t>(width * height);
  const std::vector<std::uint8_t> mask = selection_mask(document, region, pixels);
  const std::vector<float> gray = composite_gray(document, region, pixels);
  const double factor = depth_factor(document.depth);
  SelectionMeasurement out;
  out.features =
      measure_selection_features(mask, gray, width, height, region.x0, region.y0, factor);
  // The region can be non-empty and still hold only pixels below half coverage, which the mask
  // drops.
  if (out.features.empty())
    return std::unexpected(EngineError::message("the selection is empty"));
  // The overall median does not follow from the medians of the features, so the grays are gathered
  // once more over the whole mask.
  std::vector<std::uint16_t> all;
  for (std::size_t i = 0; i < pixels; ++i)
    if (mask[i] == 1)
      all.push_back(static_cast<std::uint16_t>(std::clamp(
          std::round(static_cast<float>(unit_clamp(gray[i])) * 65535.0f), 0.0f, 65535.0f)));
  // This assignment replaces the whole summary, so the median has to be set after it.
  out.summary = summary_of(out.features);
  out.summary.gray_median = median_u16_fraction(all) * factor;
  return out;
}

void feature_measurement_values(json &values, const SelectionFeature &f, std::uint64_t count,
                                double scale) {
  // This is 4πA/P², which is 1 for a circle and does not depend on the scale. Small features come
  // out above that, a single pixel at 12.566 / 8 = 1.57, hence the cap. Without a contour it is 0.
  const double circularity =
      f.perimeter > 0 ? r4(std::min(kFourPi * f.area / (f.perimeter * f.perimeter), 1.0)) : 0.0;
  values["count"] = count;
  // An area takes the scale twice: 100 pixels at 0.5 units per pixel are 25 square units.
  values["area"] = r4_json(scale * f.area * scale);
  values["perimeter"] = r4_json(scale * f.perimeter);
  values["circularity"] = std::isfinite(circularity) ? json(circularity) : json();
  values["height"] =
      r4_json(static_cast<double>(std::max<std::int64_t>(f.bounds.height(), 0)) * scale);
  values["width"] =
      r4_json(static_cast<double>(std::max<std::int64_t>(f.bounds.width(), 0)) * scale);
  values["grayMin"] = r4_json(f.gray_min);
  values["grayMax"] = r4_json(f.gray_max);
  values["grayMean"] = r4_json(f.gray_mean);
  values["grayMedian"] = r4_json(f.gray_median);
  // The area here is the pixel count, not the scaled area.
  values["integratedDensity"] = r4_json(f.area * f.gray_mean);
  values["histogram"] = f.histogram;
}

} // namespace engine
