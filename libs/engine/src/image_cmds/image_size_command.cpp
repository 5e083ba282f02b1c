// The handler of "image.imageSize".

#include "image_cmds/image_size.hpp"

#include "engine/commit.hpp"
#include "engine/engine_error.hpp"

#include "geom/affine.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

namespace engine::image_cmds {
namespace {

using nlohmann::json;

constexpr std::string_view kId = "image.imageSize";
constexpr double kMaxSide = 300000;

std::optional<double> number_param(const json &params, std::string_view key) {
  const auto it = params.find(key);
  if (it == params.end() || !it->is_number())
    return std::nullopt;
  return it->get<double>();
}

// A missing or non-string value gives Bicubic (2), the same as an unknown name.
std::uint8_t read_method(const json &params, color::ColorMode mode) {
  const auto it = params.find("resample");
  std::uint8_t method = it != params.end() && it->is_string()
                            ? parse_resample_method(it->get_ref<const std::string &>())
                            : 2;
  // Indexed pixels hold palette positions, and blending two positions would name an unrelated
  // colour, so any real resampling falls back to nearest.
  if (mode == color::ColorMode::Indexed && method != kResampleNone)
    method = 0;
  return method;
}

struct SizeRequest {
  std::optional<double> width, height;
};

// The explicit sides, a percentage for the others, or the print size at a new resolution.
EngineResult<SizeRequest> read_sides(const json &params, const doc::Document &document) {
  SizeRequest size{number_param(params, "width"), number_param(params, "height")};
  const double w = document.size.width, h = document.size.height;
  // A percentage fills in only the sides not given: 200 x 100 at 50 percent with a width of 300
  // becomes 300 x 50. It also returns before keepPrintSize is looked at.
  if (params.contains("percent")) {
    const auto percent = number_param(params, "percent");
    if (!percent || !(*percent > 0) || !std::isfinite(*percent))
      return std::unexpected(
          EngineError::invalid_params(std::string(kId), "`percent` must be a positive number"));
    size.width = size.width.value_or(w * *percent / 100);
    size.height = size.height.value_or(h * *percent / 100);
    return size;
  }
  const auto keep = params.find("keepPrintSize");
  if (!size.width && !size.height && keep != params.end() && keep->is_boolean() &&
      keep->get<bool>()) {
    // Pixels follow the resolution so that the print size stays: 3000 pixels at 300 dpi become
    // 1500 at 150. Without a resolution both sides stay unset, which means the current size.
    if (const auto resolution = number_param(params, "resolution")) {
      const double r = std::clamp(*resolution, 1.0, 10000.0);
      const double from = std::max<double>(document.resolution_dpi, 1);
      size = {w * r / from, h * r / from};
    }
    return size;
  }
  // One side alone keeps the proportions: 1000 x 500 with a width of 400 gets a height of 200.
  // With neither side given, both stay unset.
  if (size.width && !size.height)
    size.height = h * *size.width / std::max(w, 1.0);
  else if (size.height && !size.width)
    size.width = w * *size.height / std::max(h, 1.0);
  return size;
}

// Rounding comes before the clamp, so 0.4 first becomes 0 and then 1; a side is never zero.
std::uint32_t side_in_range(std::optional<double> side, std::uint32_t current) {
  if (!side)
    return current;
  return static_cast<std::uint32_t>(std::clamp(std::round(*side), 1.0, kMaxSide));
}

} // namespace

EngineResult<nlohmann::json> image_size(Engine &engine, const nlohmann::json &params) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const doc::Document &current = *entry->state;
  std::uint8_t method = read_method(params, current.mode);
  auto sides = read_sides(params, current);
  if (!sides)
    return std::unexpected(std::move(sides.error()));
  const std::uint32_t width = side_in_range(sides->width, current.size.width);
  const std::uint32_t height = side_in_range(sides->height, current.size.height);
  // With resampling off, requested sides are ignored and only the resolution can change.
  const bool resizes =
      method != kResampleNone && (width != current.size.width || height != current.size.height);
  if (resizes) {
    if (auto fits = check_resample_budget(kId, current.depth, current.mode, width, height,
                                          ", or turn Resample off to change only the resolution");
        !fits)
      return std::unexpected(std::move(fits.error()));
  }
  // Automatic must be resolved here, since resample_document takes only 0..7: growth on either
  // side picks preserveDetails (7), otherwise bicubicSharper (4).
  if (method == kResampleAutomatic)
    method = width > current.size.width || height > current.size.height ? 7 : 4;

  // The edits go to a copy, so the current state stays as it was until the commit.
  doc::Document next = current;
  if (const auto resolution = number_param(params, "resolution"))
    next.resolution_dpi = static_cast<float>(std::clamp(*resolution, 1.0, 10000.0));
  if (resizes) {
    // Uses the same factors as resample_document and is set before the commit, only when pixels
    // are resized.
    engine.pending_canvas_transform =
        geom::Affine::scale(double(width) / std::max(current.size.width, 1u),
                            double(height) / std::max(current.size.height, 1u));
    resample_document(next, width, height, method);
  }
  commit_document_state(engine, std::move(next), "Image Size");
  // The entry is looked up again because `current` refers to the state from before the commit.
  const doc::Document &after = *active_entry(engine)->state;
  return json{{"height", after.size.height}, {"width", after.size.width}};
}

} // namespace engine::image_cmds
