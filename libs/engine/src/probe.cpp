/*
 * Reads the composited colour of one document pixel and returns it as a four-element JSON array.
 * Parameters become 32-bit coordinates, the coordinates become a one-pixel rectangle, and a
 * compositing function passed in by the caller renders it. The document command supplies the
 * renderer that flattens pixels into a float list.
 */
#include "engine/probe.hpp"

#include "engine/engine.hpp"

#include "compose/render_entry.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace engine {
namespace {

constexpr int kProbeTile = 256;

// Gives the exclusive far edge of a one-pixel rectangle. At 2147483647 it returns the value
// itself, because adding one would overflow a signed integer.
std::int32_t saturating_next(std::int32_t v) {
  return v == std::numeric_limits<std::int32_t>::max() ? v : v + 1;
}

// JSON has no infinity or NaN, so such a channel becomes null.
nlohmann::json finite_or_null(float value) {
  return std::isfinite(value) ? nlohmann::json(static_cast<double>(value)) : nlohmann::json();
}

} // namespace

// A missing or non-numeric value and a non-finite number read as 0, while a number outside the
// 32-bit range is an error naming the key.
EngineResult<std::int32_t> param_pixel_coordinate(std::string_view id, const nlohmann::json &params,
                                                  std::string_view key) {
  if (!params.is_object())
    return 0;
  const auto it = params.find(key);
  if (it == params.end() || !it->is_number())
    return 0;
  // Both 32-bit limits are exact in a double, so the comparisons below, and the casts back to
  // integers, lose nothing.
  constexpr double kLow = std::numeric_limits<std::int32_t>::min();
  constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
  const auto too_wide = [&] {
    return std::unexpected(
        EngineError::invalid_params(std::string(id), fmt::format("{} must fit in 32 bits", key)));
  };
  // Unsigned has to be tested first because is_number_integer is also true for unsigned values.
  // Reading a huge one as signed could wrap it into range.
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(kHigh))
      return too_wide();
    return static_cast<std::int32_t>(v);
  }
  if (it->is_number_integer()) {
    const auto v = it->get<std::int64_t>();
    if (v < static_cast<std::int64_t>(kLow) || v > static_cast<std::int64_t>(kHigh))
      return too_wide();
    return static_cast<std::int32_t>(v);
  }
  const double v = it->get<double>();
  if (!std::isfinite(v))
    return 0;
  // The range test follows the rounding: 2147483647.4 rounds down and is accepted, 2147483647.5
  // rounds up and is refused. A value of -2.5 becomes -3.
  const double rounded = std::round(v); // halves away from zero
  if (rounded < kLow || rounded > kHigh)
    return too_wide();
  return static_cast<std::int32_t>(rounded);
}

EngineResult<nlohmann::json> probe_pixel(const Engine &engine, const nlohmann::json &params,
                                         const CompositeRegion &composite) {
  // Coordinates are checked before the document is looked up, so bad parameters are reported as
  // such even when no document is open.
  const auto x = param_pixel_coordinate("document.pixel", params, "x");
  if (!x)
    return std::unexpected(x.error());
  const auto y = param_pixel_coordinate("document.pixel", params, "y");
  if (!y)
    return std::unexpected(y.error());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry || !entry->state)
    return std::unexpected(EngineError::no_document());
  const geom::IntRect rect{*x, *y, saturating_next(*x), saturating_next(*y)};
  std::vector<float> samples;
  // A coordinate of 2147483647 gives a rectangle with no width or height; rendering is skipped and
  // the channels come out as 0.
  if (!rect.empty())
    samples = composite(*entry->state, rect, kProbeTile);
  nlohmann::json pixel = nlohmann::json::array();
  // Missing samples are filled with 0, so the result has four elements whatever the compositor
  // returned.
  for (std::size_t i = 0; i < 4; ++i)
    pixel.push_back(finite_or_null(i < samples.size() ? samples[i] : 0.0f));
  return pixel;
}

std::vector<float> composite_document_region(const doc::Document &document,
                                             const geom::IntRect &rect, int tile) {
  const compose::RgbaImage image = compose::render_document(document, rect, tile);
  std::vector<float> samples;
  samples.reserve(image.pixels.size() * 4);
  for (const compose::Pixel &pixel : image.pixels)
    samples.insert(samples.end(), pixel.begin(), pixel.end());
  return samples;
}

EngineResult<nlohmann::json> run_document_pixel(Engine &engine, const nlohmann::json &params) {
  return probe_pixel(engine, params, composite_document_region);
}

} // namespace engine
