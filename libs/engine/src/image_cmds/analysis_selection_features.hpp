#pragma once
// Measuring the selection: the selected pixels of the measured region split into features
// (8-connected groups, numbered in reading order of their first pixel), each measured for area,
// contour length, bounds and the gray values of the composite under it, and the summary of all
// features. Gray values are 0.3 R + 0.59 G + 0.11 B of the composite in 0..1; minimum,
// maximum, mean and median come out multiplied by the depth factor (255 for 8-bit, 32768 for
// 16-bit, 1 for float documents). Nothing here changes the document.

#include "engine/engine_error.hpp"

#include "doc/document.hpp"
#include "geom/rect.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace engine {

inline constexpr std::uint64_t kMaxMeasurePixels = 400'000'000;

struct SelectionFeature {
  std::array<std::uint64_t, 256> histogram{};
  double area = 0;
  double perimeter = 0;
  geom::IntRect bounds{};
  double gray_min = 1.7976931348623157e308;
  double gray_max = -1.7976931348623157e308;
  double gray_mean = 0;
  double gray_median = 0;
};

struct SelectionMeasurement {
  SelectionFeature summary;
  std::vector<SelectionFeature> features;
};

// Region, mask, composite gray and features of the document's selection (the whole canvas
// without one); "the selection is empty" or the too-large message.
[[nodiscard]] EngineResult<SelectionMeasurement> measure_selection(const doc::Document &document);

// One feature per 8-connected group of non-zero mask bytes; both planes hold width x height
// values in rows.
std::vector<SelectionFeature> measure_selection_features(std::span<const std::uint8_t> mask,
                                                         std::span<const float> gray,
                                                         std::int64_t width, std::int64_t height,
                                                         std::int32_t x0, std::int32_t y0,
                                                         double depth_factor);

// The contour length of each feature by marching squares over pixel centres; labels are -1
// outside every feature.
std::vector<double> feature_perimeters(std::span<const std::int32_t> labels, std::int64_t width,
                                       std::int64_t height, std::size_t features);

// The median of the values over 65535; the list is reordered.
double median_u16_fraction(std::vector<std::uint16_t> &values);

// Adds "count", "area" ... "histogram" of the feature to the row's values, lengths scaled by
// `scale` logical units per pixel and rounded to 4 decimals.
void feature_measurement_values(nlohmann::json &values, const SelectionFeature &feature,
                                std::uint64_t count, double scale);

} // namespace engine
