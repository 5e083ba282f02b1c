// Resampling a whole document, and the method and budget readers Image Size shares.

#include "image_cmds/image_size.hpp"

#include "layer_cmds/document_passes.hpp"

#include "engine/engine_error.hpp"

#include "doc/layer.hpp"
#include "doc/path.hpp"
#include "geom/affine.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace engine {
namespace {

constexpr std::uint8_t kBilinear = 1;

template <class Visit> void for_each_layer_surface_mut(doc::Layer &layer, const Visit &visit) {
  if (layer.mask)
    visit(layer.mask->surface, true);
  if (layer.fill_cache)
    visit(layer.fill_cache->second, false);
  if (layer.video) {
    for (auto &frame : layer.video->frames)
      visit(frame, false);
    if (layer.video->original_frames)
      for (auto &frame : *layer.video->original_frames)
        visit(frame, false);
  }
  std::visit(
      [&](auto &content) {
        using C = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<C, doc::RasterContent>)
          visit(content.surface, false);
        else if constexpr (std::is_same_v<C, doc::GroupContent>)
          for (auto &child : content.children)
            for_each_layer_surface_mut(child, visit);
        else if constexpr (std::is_same_v<C, doc::TextContent> ||
                           std::is_same_v<C, doc::ShapeContent>) {
          if (content.cache)
            visit(*content.cache, false);
        } else if constexpr (std::is_same_v<C, doc::SmartContent>) {
          if (content.cache)
            visit(*content.cache, false);
          if (content.filter_mask)
            visit(content.filter_mask->surface, true);
        }
      },
      layer.content);
}

double snap_to_integer(double v) {
  const double r = std::round(v);
  return std::abs(v - r) < 1e-9 ? r : v;
}

std::int32_t rounded_clamped(double v) {
  constexpr double limit = 1 << 30;
  return static_cast<std::int32_t>(std::clamp(std::round(v), -limit, limit - 1));
}

geom::IntRect transform_int_rect(const geom::Affine &affine, const geom::IntRect &rect) {
  if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1)
    return rect;
  const std::array corners{affine.apply({double(rect.x0), double(rect.y0)}),
                           affine.apply({double(rect.x1), double(rect.y0)}),
                           affine.apply({double(rect.x0), double(rect.y1)}),
                           affine.apply({double(rect.x1), double(rect.y1)})};
  double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (const geom::Point &p : corners) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  return {rounded_clamped(x0), rounded_clamped(y0), rounded_clamped(x1), rounded_clamped(y1)};
}

void transform_integer_placement(doc::SmartContent &smart, const geom::Affine &affine) {
  if (smart.perspective) {
    for (geom::Point &corner : *smart.perspective)
      corner = affine.apply(corner);
    return;
  }
  smart.transform = geom::affine_then(smart.transform, affine);
  for (double &m : smart.transform.m)
    m = snap_to_integer(m);
}

// What is positioned in document space follows the pixels.
void transform_layer_content(doc::Layer &layer, const geom::Affine &affine) {
  if (layer.vector_mask)
    layer.vector_mask->path = doc::path_transform(layer.vector_mask->path, affine);
  if (auto *group = std::get_if<doc::GroupContent>(&layer.content)) {
    if (group->artboard)
      group->artboard->rect = transform_int_rect(affine, group->artboard->rect);
    for (auto &child : group->children)
      transform_layer_content(child, affine);
  } else if (auto *smart = std::get_if<doc::SmartContent>(&layer.content)) {
    transform_integer_placement(*smart, affine);
  }
}

void transform_document_content(doc::Document &document, const geom::Affine &affine) {
  for (auto &named : document.paths)
    named.path = doc::path_transform(named.path, affine);
  if (document.work_path)
    document.work_path = doc::path_transform(*document.work_path, affine);
  for (auto &slice : document.slices.list)
    slice.rect = transform_int_rect(affine, slice.rect);
  // A scale keeps every guide, each moved along its own axis.
  const auto &m = affine.m;
  for (double &y : document.guides.horizontal)
    y = m[3] * y + m[5];
  for (double &x : document.guides.vertical)
    x = m[0] * x + m[4];
  for (auto &color : document.guides.colors)
    color.position = color.vertical ? m[0] * color.position + m[4] : m[3] * color.position + m[5];
}

// Stored colour channels plus alpha.
std::uint64_t channels_with_alpha(color::ColorMode mode) {
  switch (mode) {
  case color::ColorMode::Bitmap:
  case color::ColorMode::Grayscale:
  case color::ColorMode::Duotone:
    return 2;
  case color::ColorMode::Cmyk:
    return 5;
  default:
    return 4;
  }
}

std::uint64_t bytes_per_sample(color::SampleFormat sample) {
  switch (sample) {
  case color::SampleFormat::U8:
    return 1;
  case color::SampleFormat::U16:
    return 2;
  default:
    return 4;
  }
}

} // namespace

std::uint8_t parse_resample_method(std::string_view name) noexcept {
  static constexpr std::pair<std::string_view, std::uint8_t> names[] = {
      {"nearest", 0},
      {"nearestNeighbor", 0},
      {"bilinear", 1},
      {"bicubic", 2},
      {"bicubicSmoother", 3},
      {"bicubicSharper", 4},
      {"bicubicAutomatic", 5},
      {"lanczos", 6},
      {"preserveDetails", 7},
      {"none", kResampleNone},
      {"automatic", kResampleAutomatic}};
  for (const auto &[text, code] : names)
    if (text == name)
      return code;
  return 2;
}

EngineResult<void> check_resample_budget(std::string_view id, color::SampleFormat sample,
                                         color::ColorMode mode, std::uint32_t width,
                                         std::uint32_t height, std::string_view suffix) {
  constexpr std::uint64_t budget = std::uint64_t(1) << 33;
  const std::uint64_t per_pixel = channels_with_alpha(mode) * bytes_per_sample(sample);
  const std::uint64_t pixels = std::uint64_t(width) * height;
  const bool overflows =
      pixels != 0 && per_pixel > std::numeric_limits<std::uint64_t>::max() / pixels;
  if (!overflows && pixels * per_pixel <= budget)
    return {};
  return std::unexpected(EngineError::invalid_params(
      std::string(id),
      fmt::format("{} x {} px is {} megapixels; resampling at this bit depth is limited to {} "
                  "megapixels. Choose a smaller size{}",
                  width, height, pixels / 1000000, budget / per_pixel / 1000000, suffix)));
}

void resample_document(doc::Document &document, std::uint32_t width, std::uint32_t height,
                       std::uint8_t method) {
  const double sx = double(width) / std::max(document.size.width, 1u);
  const double sy = double(height) / std::max(document.size.height, 1u);
  if (std::abs(sx - 1) < 1e-12 && std::abs(sy - 1) < 1e-12)
    return;
  constexpr std::uint32_t max_side = std::numeric_limits<std::int32_t>::max();
  const geom::IntRect source{0, 0, std::int32_t(std::min(document.size.width, max_side)),
                             std::int32_t(std::min(document.size.height, max_side))};
  const ResampleSurfacePass pass{sx, sy, method, source};
  const ResampleSurfacePass bilinear{sx, sy, kBilinear, source};
  for (auto &layer : document.layers)
    for_each_layer_surface_mut(layer, pass);
  for (auto &channel : document.channels)
    bilinear(channel.surface, true);
  if (document.quick_mask)
    bilinear(document.quick_mask->surface, true);
  if (document.selection)
    bilinear(document.selection->surface, true);
  const geom::Affine scale = geom::Affine::scale(sx, sy);
  for (auto &layer : document.layers)
    transform_layer_content(layer, scale);
  transform_document_content(document, scale);
  document.size.width = width;
  document.size.height = height;
}

} // namespace engine
