#include "channel_cmds/channel_sources.hpp"

#include "color/mode_conversion.hpp"
#include "compose/render_entry.hpp"
#include "doc/document.hpp"
#include "doc/layer_tree.hpp"
#include "raster/display_readout.hpp"
#include "raster/pixel_conversion.hpp"
#include "raster/region.hpp"

#include <fmt/format.h>

#include <variant>

namespace engine {
namespace {

using Kind = ChannelRef::Kind;

color::ColorMode working_mode(color::ColorMode mode) {
  using color::ColorMode;
  switch (mode) {
  case ColorMode::Bitmap:
  case ColorMode::Grayscale:
  case ColorMode::Duotone:
    return ColorMode::Grayscale;
  case ColorMode::Cmyk:
  case ColorMode::Lab:
    return mode;
  default:
    return ColorMode::Rgb;
  }
}

color::PixelFormat working_format(const doc::Document &document) {
  return {working_mode(document.mode), document.depth, true};
}

EngineError fail(std::string text) { return EngineError::message(std::move(text)); }

// The layer's own pixels: a raster surface, or the rendering a text, shape or smart object keeps.
const raster::Surface *pixels_of(const doc::Layer &layer) {
  if (const auto *raster = std::get_if<doc::RasterContent>(&layer.content))
    return &raster->surface;
  if (const auto *text = std::get_if<doc::TextContent>(&layer.content))
    return text->cache ? &*text->cache : nullptr;
  if (const auto *shape = std::get_if<doc::ShapeContent>(&layer.content))
    return shape->cache ? &*shape->cache : nullptr;
  if (const auto *smart = std::get_if<doc::SmartContent>(&layer.content))
    return smart->cache ? &*smart->cache : nullptr;
  return nullptr;
}

// Working-mode samples (colour channels and alpha 1) of every canvas pixel, from display RGBA.
std::vector<float> from_display(const doc::Document &document, std::span<const float> rgba) {
  const color::PixelFormat format = working_format(document);
  const std::size_t stride = format.samples_per_pixel();
  const std::size_t count = rgba.size() / 4;
  std::vector<float> out(count * stride);
  for (std::size_t i = 0; i < count; ++i) {
    const color::Rgba colour{rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], 1.0f};
    color::rgb_to_pixel_values_into(format, colour, &out[i * stride]);
  }
  return out;
}

EngineResult<std::vector<float>> mode_pixels(const doc::Document &document,
                                             std::optional<std::uint64_t> layer_id) {
  const geom::IntRect canvas = doc::canvas_rect(document);
  if (!layer_id) {
    const compose::RgbaImage image = compose::render_document(document, canvas);
    std::vector<float> rgba;
    rgba.reserve(image.pixels.size() * 4);
    for (const auto &p : image.pixels)
      rgba.insert(rgba.end(), p.begin(), p.end());
    return from_display(document, rgba);
  }
  const doc::Layer *layer = doc::find_layer_by_id(document.layers, *layer_id);
  if (!layer)
    return std::unexpected(EngineError::no_such_layer(*layer_id));
  const raster::Surface *surface = pixels_of(*layer);
  if (!surface)
    return std::unexpected(fail(fmt::format("layer \"{}\" has no pixels", layer->name)));
  if (surface->format == working_format(document))
    return raster::read_rect_f32(*surface, canvas);
  return from_display(document, raster::read_rect_display_rgba_f32(*surface, canvas));
}

EngineResult<std::vector<Plane>> color_planes(const doc::Document &document,
                                              std::optional<std::uint64_t> layer) {
  auto pixels = mode_pixels(document, layer);
  if (!pixels)
    return std::unexpected(pixels.error());
  const std::size_t colors = color::channel_count(working_mode(document.mode));
  const std::size_t stride = colors + 1;
  const std::size_t count = pixels->size() / stride;
  std::vector<Plane> planes(colors, Plane(count));
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t k = 0; k < colors; ++k)
      planes[k][i] = (*pixels)[i * stride + k];
  return planes;
}

Plane alpha_of(const raster::Surface &surface, const geom::IntRect &canvas) {
  const std::vector<float> rgba = raster::read_rect_display_rgba_f32(surface, canvas);
  Plane out(rgba.size() / 4);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = rgba[4 * i + 3];
  return out;
}

EngineResult<Plane> layer_plane(const doc::Document &document, std::optional<std::uint64_t> id,
                                Kind kind) {
  const char *needs = kind == Kind::Transparency ? "transparency needs a layer"
                      : kind == Kind::LayerMask  ? "layer mask needs a layer"
                                                 : "vector mask needs a layer";
  if (!id)
    return std::unexpected(fail(needs));
  const doc::Layer *layer = doc::find_layer_by_id(document.layers, *id);
  if (!layer)
    return std::unexpected(EngineError::no_such_layer(*id));
  const geom::IntRect canvas = doc::canvas_rect(document);
  const std::size_t count = canvas.empty() ? 0 : std::size_t(canvas.x1) * std::size_t(canvas.y1);
  switch (kind) {
  case Kind::Transparency:
    if (const raster::Surface *surface = pixels_of(*layer))
      return alpha_of(*surface, canvas);
    return Plane(count, 1.0f);
  case Kind::LayerMask:
    if (!layer->mask)
      return std::unexpected(fail(fmt::format("layer \"{}\" has no mask", layer->name)));
    return read_plane(layer->mask->surface, canvas);
  default:
    if (!layer->vector_mask)
      return std::unexpected(fail(fmt::format("layer \"{}\" has no vector mask", layer->name)));
    // Vector coverage needs the vector component, which the engine does not build on yet.
    return std::unexpected(fail("vector mask sources are not part of this build yet"));
  }
}

} // namespace

EngineResult<std::vector<Plane>> source_planes(const doc::Document &document,
                                               std::optional<std::uint64_t> layer,
                                               std::optional<std::uint64_t> fallback,
                                               const ChannelRef &ref) {
  const geom::IntRect canvas = doc::canvas_rect(document);
  const auto one = [](EngineResult<Plane> plane) -> EngineResult<std::vector<Plane>> {
    if (!plane)
      return std::unexpected(plane.error());
    return std::vector<Plane>{std::move(*plane)};
  };
  switch (ref.kind) {
  case Kind::Composite:
    return color_planes(document, layer);
  case Kind::Color: {
    auto planes = color_planes(document, layer);
    if (!planes)
      return planes;
    if (ref.index >= planes->size())
      return std::unexpected(fail(fmt::format("no colour channel {}", ref.index)));
    return std::vector<Plane>{std::move((*planes)[ref.index])};
  }
  case Kind::Alpha:
    if (ref.index >= document.channels.size())
      return std::unexpected(fail(fmt::format("no alpha channel {}", ref.index)));
    return one(read_plane(document.channels[ref.index].surface, canvas));
  case Kind::QuickMask:
    if (!document.quick_mask)
      return std::unexpected(fail("not in Quick Mask mode"));
    return one(read_plane(document.quick_mask->surface, canvas));
  case Kind::Selection:
    if (!document.selection)
      return one(Plane(canvas.empty() ? 0 : std::size_t(canvas.x1) * std::size_t(canvas.y1)));
    return one(read_plane(document.selection->surface, canvas));
  default:
    return one(layer_plane(document, layer ? layer : fallback, ref.kind));
  }
}

EngineResult<Plane> source_gray_plane(const doc::Document &document,
                                      std::optional<std::uint64_t> layer,
                                      std::optional<std::uint64_t> fallback,
                                      const ChannelRef &ref) {
  auto planes = source_planes(document, layer, fallback, ref);
  if (!planes)
    return std::unexpected(planes.error());
  if (planes->size() == 1)
    return std::move(planes->front());
  const color::PixelFormat format = working_format(document);
  const std::size_t count = planes->front().size();
  Plane out(count);
  std::vector<float> pixel(format.samples_per_pixel(), 1.0f);
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t k = 0; k < planes->size(); ++k)
      pixel[k] = (*planes)[k][i];
    const color::Rgba rgba = raster::pixel_to_display_rgba(format, pixel);
    out[i] = (0.299f * rgba[0] + 0.587f * rgba[1]) + 0.114f * rgba[2];
  }
  return out;
}

} // namespace engine
