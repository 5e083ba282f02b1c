// Resampling a whole document, and the method and budget readers Image Size shares.

#include "image_cmds/image_size.hpp"

#include "layer_cmds/document_passes.hpp"

#include "engine/engine_error.hpp"

#include "doc/effects.hpp"
#include "doc/layer.hpp"
#include "doc/live_shape.hpp"
#include "doc/path.hpp"
#include "doc/shape_content.hpp"
#include "geom/affine.hpp"
#include "pixel/pixel_format.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace engine {
namespace {

constexpr std::uint8_t kBilinear = 1;

// Calls `visit` on the pixel surfaces a layer holds, descending into groups. The second argument
// is true for layer and filter masks and false for image pixels, caches and video frames.
template <class Visit> void for_each_layer_surface_mut(doc::Layer &layer, const Visit &visit) {
  if (layer.mask)
    visit(layer.mask->surface, true);
  if (layer.fill_cache)
    visit(layer.fill_cache->second, false);
  if (layer.video) {
    for (auto &frame : layer.video->frames)
      visit(frame, false);
    // The original frames are a second set beside the working ones and must keep the same size as
    // they do.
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

// Removes the noise of floating-point products: 2.9999999999 becomes 3, while 2.999 is kept.
double snap_to_integer(double v) {
  const double r = std::round(v);
  return std::abs(v - r) < 1e-9 ? r : v;
}

// The range is -2^30 to 2^30 - 1, so the difference of two results, such as a rectangle's width,
// still fits in 32 signed bits.
std::int32_t rounded_clamped(double v) {
  constexpr double limit = 1 << 30;
  return static_cast<std::int32_t>(std::clamp(std::round(v), -limit, limit - 1));
}

// The bounds of the rectangle's four mapped corners.
geom::Rect mapped_bounds(const geom::Affine &affine, const geom::Rect &r) {
  const std::array corners{affine.apply({r.x0, r.y0}), affine.apply({r.x1, r.y0}),
                           affine.apply({r.x0, r.y1}), affine.apply({r.x1, r.y1})};
  // Starts from the first corner and grows over all four, so the box stays ordered even if the
  // affine turns or mirrors.
  geom::Rect box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const geom::Point &p : corners)
    box = {std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x),
           std::max(box.y1, p.y)};
  return box;
}

geom::IntRect transform_int_rect(const geom::Affine &affine, const geom::IntRect &rect) {
  // An empty rectangle is returned untouched, because mapping its corners could make it non-empty.
  if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1)
    return rect;
  const geom::Rect box =
      mapped_bounds(affine, {double(rect.x0), double(rect.y0), double(rect.x1), double(rect.y1)});
  // Edges are rounded one by one, so rectangles that share an edge still share it afterwards. At a
  // factor of 0.5, edges 10 and 21 become 5 and 11.
  return {rounded_clamped(box.x0), rounded_clamped(box.y0), rounded_clamped(box.x1),
          rounded_clamped(box.y1)};
}

void transform_integer_placement(doc::SmartContent &smart, const geom::Affine &affine) {
  // Where perspective corners exist, they alone are mapped and the matrix keeps its values.
  if (smart.perspective) {
    for (geom::Point &corner : *smart.perspective)
      corner = affine.apply(corner);
    return;
  }
  smart.transform = geom::affine_then(smart.transform, affine);
  // Snapping keeps whole-number scales and offsets exact after the multiplication.
  for (double &m : smart.transform.m)
    m = snap_to_integer(m);
}

// Multiplies the size-like values of every effect (sizes, distances, softening, pattern phases).
void scale_layer_effects(doc::Layer &layer, float factor) {
  // Kinds not named below have nothing scaled, and neither do angles or opacities of those that
  // are.
  for (doc::Effect &effect : layer.effects.items)
    std::visit(
        [&](auto &item) {
          using E = std::decay_t<decltype(item)>;
          if constexpr (std::is_same_v<E, doc::DropShadow> || std::is_same_v<E, doc::InnerShadow> ||
                        std::is_same_v<E, doc::SatinFx>) {
            item.fx.distance *= factor;
            item.fx.size *= factor;
          } else if constexpr (std::is_same_v<E, doc::OuterGlow> ||
                               std::is_same_v<E, doc::InnerGlow> ||
                               std::is_same_v<E, doc::Stroke>) {
            item.fx.size *= factor;
          } else if constexpr (std::is_same_v<E, doc::BevelEmboss>) {
            item.fx.size *= factor;
            item.fx.soften *= factor;
            if (item.fx.texture)
              item.fx.texture->phase = {item.fx.texture->phase.first * factor,
                                        item.fx.texture->phase.second * factor};
          } else if constexpr (std::is_same_v<E, doc::PatternOverlay>) {
            item.phase = {item.phase.first * factor, item.phase.second * factor};
          }
        },
        effect);
  // The recursion reaches the children, so callers must start from top-level layers only; a direct
  // call on a child as well would scale it twice.
  if (auto *group = std::get_if<doc::GroupContent>(&layer.content))
    for (auto &child : group->children)
      scale_layer_effects(child, factor);
}

// A gradient's direction is the image of (cos θ, −sin θ); its offset turns with the affine's
// normalised columns, so a pure scale keeps it.
void transform_fill_direction(const geom::Affine &affine, doc::Fill &fill) {
  // Fills other than gradients have no direction and stay as they are.
  auto *gradient = std::get_if<doc::GradientFill>(&fill);
  if (!gradient)
    return;
  const auto &[a, b, c, d, e, f] = affine.m;
  const double theta = double(gradient->angle) * std::numbers::pi / 180;
  // The y part is negated because document y grows downward. At 45 degrees with x doubled, the
  // vector (0.707, -0.707) becomes (1.414, -0.707), and the new angle is about 26.57.
  const double vx = a * std::cos(theta) - c * std::sin(theta);
  const double vy = b * std::cos(theta) - d * std::sin(theta);
  // A direction squeezed to almost nothing has no usable angle, so the old one is kept.
  if (std::abs(vx) >= 1e-9 || std::abs(vy) >= 1e-9) {
    double angle = std::atan2(-vy, vx) * 180 / std::numbers::pi;
    // Takes out trigonometric noise, so that an angle of 90 stays exactly 90 under a scale.
    if (std::abs(angle - std::round(angle)) < 1e-6)
      angle = std::round(angle);
    // Keeps the angle above -180 and up to 180, with 180 itself as the one form of that direction.
    if (angle <= -180)
      angle += 360;
    gradient->angle = static_cast<float>(angle);
  }
  const auto unit = [](double x, double y) {
    const double length = std::hypot(x, y);
    // A column of almost zero length is passed through to avoid dividing by zero.
    return length < 1e-9 ? std::pair{x, y} : std::pair{x / length, y / length};
  };
  const auto [a1, b1] = unit(a, b);
  const auto [c1, d1] = unit(c, d);
  const auto [ox, oy] = gradient->offset;
  gradient->offset = {static_cast<float>(ox * a1 + oy * c1), static_cast<float>(ox * b1 + oy * d1)};
}

// The shape's path, and its live-shape parameters: boxes and line ends mapped, corner radii and
// line weights by the mean factor (a scale keeps the live shape editable).
void transform_shape_content(doc::ShapeContent &shape, const geom::Affine &affine) {
  shape.path = doc::path_transform(shape.path, affine);
  if (!shape.live)
    return;
  const auto &m = affine.m;
  // Only the diagonal and the offset of the matrix are used for boxes, radii and weights, so the
  // affine must be a scale with an optional shift; a rotation would part the live shape from its
  // path.
  const double mean = (m[0] + m[3]) / 2;
  const auto box = [&](std::array<double, 4> &r) {
    // The box is an origin followed by a width and height, so only the first two take the offset.
    // Scaling by 2 and 3 turns 10, 10, 20, 5 into 20, 30, 40, 15, and a corner radius of 4 into
    // 10.
    r = {m[0] * r[0] + m[4], m[3] * r[1] + m[5], m[0] * r[2], m[3] * r[3]};
  };
  std::visit(
      [&](auto &live) {
        using S = std::decay_t<decltype(live)>;
        if constexpr (std::is_same_v<S, doc::LiveShape::Line>) {
          live.from = affine.apply(live.from);
          live.to = affine.apply(live.to);
          live.weight *= mean;
        } else {
          box(live.rect);
          if constexpr (std::is_same_v<S, doc::LiveShape::Rect>)
            for (double &radius : live.radii)
              radius *= mean;
        }
      },
      shape.live->shape);
}

// What is positioned in document space follows the pixels.
void transform_layer_content(doc::Layer &layer, const geom::Affine &affine) {
  if (layer.vector_mask)
    layer.vector_mask->path = doc::path_transform(layer.vector_mask->path, affine);
  // The cache pairs a fill with its pixels. Its fill gets the same change as the layer's own
  // below, so the two still match if they matched before.
  if (layer.fill_cache)
    transform_fill_direction(affine, layer.fill_cache->first);
  // Raster content has no branch because its pixels are already handled by the surface passes.
  if (auto *fill = std::get_if<doc::FillContent>(&layer.content))
    transform_fill_direction(affine, fill->fill);
  else if (auto *text = std::get_if<doc::TextContent>(&layer.content))
    text->transform = geom::affine_then(text->transform, affine);
  else if (auto *shape = std::get_if<doc::ShapeContent>(&layer.content)) {
    if (shape->fill)
      transform_fill_direction(affine, *shape->fill);
    transform_shape_content(*shape, affine);
  } else if (auto *group = std::get_if<doc::GroupContent>(&layer.content)) {
    // Only groups that are artboards carry a rectangle of their own; plain groups just pass the
    // affine on to their children.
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
  for (auto &note : document.notes) {
    note.position = affine.apply(note.position);
    // The popup has a size as well as a position, so it is mapped as a box and grows or shrinks
    // with the canvas.
    note.popup = mapped_bounds(affine, note.popup);
  }
  for (auto &slice : document.slices.list)
    slice.rect = transform_int_rect(affine, slice.rect);
  // A scale keeps every guide, each moved along its own axis.
  const auto &m = affine.m;
  for (double &y : document.guides.horizontal)
    y = m[3] * y + m[5];
  for (double &x : document.guides.vertical)
    x = m[0] * x + m[4];
  // A colour entry carries its guide's position, so it goes through the same formula as the guides
  // of its direction and keeps pointing at the same place.
  for (auto &color : document.guides.colors)
    color.position = color.vertical ? m[0] * color.position + m[4] : m[3] * color.position + m[5];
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
  // An exact, case-sensitive comparison; two spellings lead to nearest, and an unknown name is no
  // error but falls through to Bicubic.
  for (const auto &[text, code] : names)
    if (text == name)
      return code;
  return 2;
}

EngineResult<void> check_resample_budget(std::string_view id, color::SampleFormat sample,
                                         color::ColorMode mode, std::uint32_t width,
                                         std::uint32_t height, std::string_view suffix) {
  // The limit of 2^33 bytes is held against a single surface of the new size; the number of layers
  // does not enter into it.
  constexpr std::uint64_t budget = std::uint64_t(1) << 33;
  // Colour channels plus alpha.
  const std::uint64_t per_pixel = color::PixelFormat{mode, sample, true}.bytes_per_pixel();
  // Two 32-bit sides cannot overflow this product, but multiplying by the bytes per pixel could,
  // so that is tested by division first, with zero pixels kept out of the divisor.
  const std::uint64_t pixels = std::uint64_t(width) * height;
  const bool overflows =
      pixels != 0 && per_pixel > std::numeric_limits<std::uint64_t>::max() / pixels;
  // Exactly the limit still passes.
  if (!overflows && pixels * per_pixel <= budget)
    return {};
  // The limit is stated in pixels at this depth: with 4 bytes per pixel it reads 2147 megapixels,
  // with 8 bytes 1073.
  return std::unexpected(EngineError::invalid_params(
      std::string(id),
      fmt::format("{} x {} px is {} megapixels; resampling at this bit depth is limited to {} "
                  "megapixels. Choose a smaller size{}",
                  width, height, pixels / 1000000, budget / per_pixel / 1000000, suffix)));
}

void resample_document(doc::Document &document, std::uint32_t width, std::uint32_t height,
                       std::uint8_t method) {
  // An empty side is treated as 1 to avoid dividing by zero.
  const double sx = double(width) / std::max(document.size.width, 1u);
  const double sy = double(height) / std::max(document.size.height, 1u);
  // Returning early matters beyond speed: running the passes at factor 1 could still alter values
  // through filtering and rounding.
  if (std::abs(sx - 1) < 1e-12 && std::abs(sy - 1) < 1e-12)
    return;
  constexpr std::uint32_t max_side = std::numeric_limits<std::int32_t>::max();
  // The source rectangle is the old canvas, with its sides capped to what signed 32-bit
  // coordinates can hold.
  const geom::IntRect source{0, 0, std::int32_t(std::min(document.size.width, max_side)),
                             std::int32_t(std::min(document.size.height, max_side))};
  const ResampleSurfacePass pass{sx, sy, method, source};
  // Masks, channels and the selection need a fixed interpolation whatever method was asked for, so
  // they get a pass of their own.
  const ResampleSurfacePass bilinear{sx, sy, kBilinear, source};
  for (auto &layer : document.layers)
    for_each_layer_surface_mut(layer, pass);
  for (auto &channel : document.channels)
    bilinear(channel.surface, true);
  if (document.quick_mask)
    bilinear(document.quick_mask->surface, true);
  if (document.selection)
    bilinear(document.selection->surface, true);
  // Effects have one size and not one per axis, so they take the mean: factors of 2 and 1 scale a
  // shadow distance of 10 to 15.
  for (auto &layer : document.layers)
    scale_layer_effects(layer, static_cast<float>((sx + sy) / 2));
  const geom::Affine scale = geom::Affine::scale(sx, sy);
  // This too descends into groups by itself, so it runs over the top-level layers only.
  for (auto &layer : document.layers)
    transform_layer_content(layer, scale);
  transform_document_content(document, scale);
  // The size is written last; the factors and the source rectangle above were taken from the old
  // one.
  document.size.width = width;
  document.size.height = height;
}

} // namespace engine
