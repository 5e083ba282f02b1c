#include "channel_cmds/channel_sources.hpp"

#include "channel_cmds/plane_bands.hpp"

#include "color/mode_conversion.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "compose/render_entry.hpp"
#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"
#include "raster/display_readout.hpp"
#include "raster/pixel_conversion.hpp"
#include "raster/region.hpp"
#include "vector/mask_coverage.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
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

} // namespace

color::PixelFormat working_format(const doc::Document &document) {
  return {working_mode(document.mode), document.depth, true};
}

namespace {

EngineError fail(std::string text) { return EngineError::message(std::move(text)); }

// Four colour channels (CMYK) and alpha.
constexpr std::size_t max_samples = 5;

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

// Working-mode samples (colour channels and alpha 1) of `count` canvas pixels from display RGB:
// `rgb(i)` gives pixel i's red, green and blue.
template <class RgbAt>
std::vector<float> from_display(const doc::Document &document, std::size_t count,
                                const RgbAt &rgb) {
  const color::PixelFormat format = working_format(document);
  const std::size_t stride = format.samples_per_pixel();
  std::vector<float> out(count * stride);
  for_pixel_bands(count, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      const auto [r, g, b] = rgb(i);
      color::rgb_to_pixel_values_into(format, color::Rgba{r, g, b, 1.0f}, &out[i * stride]);
    }
  });
  return out;
}

struct Rgb3 {
  float r, g, b;
};

} // namespace

EngineResult<std::vector<float>> document_mode_pixels(const doc::Document &document,
                                                      std::optional<std::uint64_t> layer_id) {
  const geom::IntRect canvas = doc::canvas_rect(document);
  if (!layer_id) {
    const compose::RgbaImage image = compose::render_document(document, canvas);
    return from_display(document, image.pixels.size(), [&](std::size_t i) {
      const auto &p = image.pixels[i];
      return Rgb3{p[0], p[1], p[2]};
    });
  }
  const doc::Layer *layer = doc::find_layer_by_id(document.layers, *layer_id);
  if (!layer)
    return std::unexpected(EngineError::no_such_layer(*layer_id));
  const raster::Surface *surface = pixels_of(*layer);
  if (!surface)
    return std::unexpected(fail(fmt::format("layer \"{}\" has no pixels", layer->name)));
  if (surface->format == working_format(document))
    return raster::read_rect_f32(*surface, canvas);
  const std::vector<float> rgba = raster::read_rect_display_rgba_f32(*surface, canvas);
  return from_display(document, rgba.size() / 4, [&](std::size_t i) {
    return Rgb3{rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]};
  });
}

namespace {

EngineResult<std::vector<Plane>> color_planes(const doc::Document &document,
                                              std::optional<std::uint64_t> layer) {
  auto pixels = document_mode_pixels(document, layer);
  if (!pixels)
    return std::unexpected(pixels.error());
  const std::size_t colors = color::channel_count(working_mode(document.mode));
  const std::size_t stride = colors + 1;
  const std::size_t count = pixels->size() / stride;
  std::vector<Plane> planes(colors, Plane(count));
  for_pixel_bands(count, [&](std::size_t first, std::size_t last) {
    for (std::size_t k = 0; k < colors; ++k)
      for (std::size_t i = first; i < last; ++i)
        planes[k][i] = (*pixels)[i * stride + k];
  });
  return planes;
}

Plane alpha_of(const raster::Surface &surface, const geom::IntRect &canvas) {
  const std::vector<float> rgba = raster::read_rect_display_rgba_f32(surface, canvas);
  Plane out(rgba.size() / 4);
  for_pixel_bands(out.size(), [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i)
      out[i] = rgba[4 * i + 3];
  });
  return out;
}

// A list braced from one plane would copy it: initializer lists hold constant elements.
std::vector<Plane> single_plane(Plane plane) {
  std::vector<Plane> planes;
  planes.push_back(std::move(plane));
  return planes;
}

// The path's own sharp coverage: the mask's switch, density and feather do not apply here.
Plane vector_mask_plane(const doc::VectorMask &mask, const geom::IntRect &canvas) {
  doc::VectorMask sharp;
  sharp.path = mask.path;
  sharp.linked = mask.linked;
  return vector::vector_mask_coverage(sharp, canvas);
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
    return vector_mask_plane(*layer->vector_mask, canvas);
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
    return single_plane(std::move(*plane));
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
    return single_plane(std::move((*planes)[ref.index]));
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
  const std::size_t samples = format.samples_per_pixel();
  Plane out(count);
  for_pixel_bands(count, [&](std::size_t first, std::size_t last) {
    std::array<float, max_samples> pixel;
    pixel.fill(1.0f);
    const std::span<const float> values(pixel.data(), samples);
    for (std::size_t i = first; i < last; ++i) {
      for (std::size_t k = 0; k < planes->size(); ++k)
        pixel[k] = (*planes)[k][i];
      const color::Rgba rgba = raster::pixel_to_display_rgba(format, values);
      out[i] = (0.299f * rgba[0] + 0.587f * rgba[1]) + 0.114f * rgba[2];
    }
  });
  return out;
}

// A Grayscale document of the reference's size, depth and resolution whose Background holds
// the plane.
namespace {

// The "layer" key: an id, or the name of the topmost layer that bears it exactly.
EngineResult<std::optional<std::uint64_t>> source_layer(const doc::Document &document,
                                                        const nlohmann::json &params,
                                                        std::string_view command) {
  const auto it = params.find("layer");
  if (it == params.end())
    return std::nullopt;
  if (it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0))
    return it->get<std::uint64_t>();
  if (!it->is_string() || it->get_ref<const std::string &>().empty() || *it == "merged")
    return std::nullopt;
  const auto layers = doc::flatten_layers(document);
  for (auto entry = layers.rbegin(); entry != layers.rend(); ++entry)
    if (entry->layer->name == it->get_ref<const std::string &>())
      return entry->layer->id;
  return std::unexpected(
      invalid_params_error(std::string(command), fmt::format("no source layer named \"{}\"",
                                                             it->get_ref<const std::string &>())));
}

} // namespace

EngineResult<std::vector<Plane>> read_source_planes(const Engine &engine, const nlohmann::json &raw,
                                                    std::string_view command, bool single) {
  const nlohmann::json params = raw.is_object() ? raw : nlohmann::json::object();
  const auto index = param_document_index(engine, params);
  if (!index)
    return std::unexpected(index.error());
  const DocumentEntry *active = active_entry(engine);
  if (!active)
    return std::unexpected(EngineError::no_document());
  const DocumentEntry &entry = engine.documents[*index];
  const doc::Document &document = *entry.state;
  if (!(document.size == active->state->size))
    return std::unexpected(invalid_params_error(
        std::string(command),
        fmt::format("source document \"{}\" is {}\u00d7{}; it must match the target size",
                    document.name, document.size.width, document.size.height)));
  ChannelRef ref;
  if (const auto it = params.find("channel"); it != params.end()) {
    const auto parsed = parse_channel_ref(*it, document);
    if (!parsed)
      return std::unexpected(invalid_params_error(std::string(command), "unknown `channel`"));
    ref = *parsed;
  }
  const auto layer = source_layer(document, params, command);
  if (!layer)
    return std::unexpected(layer.error());
  std::vector<Plane> planes;
  if (single) {
    auto plane = source_gray_plane(document, *layer, entry.active_layer, ref);
    if (!plane)
      return std::unexpected(plane.error());
    planes.push_back(std::move(*plane));
  } else {
    auto all = source_planes(document, *layer, entry.active_layer, ref);
    if (!all)
      return std::unexpected(all.error());
    if (all->empty())
      return std::unexpected(
          invalid_params_error(std::string(command), "the source has no channels"));
    planes = std::move(*all);
  }
  if (const auto it = params.find("invert"); it != params.end() && *it == nlohmann::json(true))
    for (Plane &plane : planes)
      for_pixel_bands(plane.size(), [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i)
          plane[i] = 1.0f - plane[i];
      });
  return planes;
}

std::optional<nlohmann::json> channel_spec_param(const nlohmann::json &params, std::string_view key,
                                                 std::string_view prefix) {
  if (!params.is_object())
    return std::nullopt;
  if (const auto it = params.find(key); it != params.end())
    return *it;
  nlohmann::json spec = nlohmann::json::object();
  for (const char *part : {"document", "layer", "channel", "invert"}) {
    std::string flat(prefix);
    flat += static_cast<char>(part[0] - 'a' + 'A');
    flat += part + 1;
    const auto it = params.find(flat);
    if (it == params.end() || it->is_null() || (part[0] == 'l' && *it == "merged"))
      continue;
    spec[part] = *it;
  }
  if (spec.empty())
    return std::nullopt;
  return spec;
}

EngineResult<std::optional<Plane>>
read_mask_plane(const Engine &engine, const nlohmann::json &params, std::string_view command) {
  const auto spec = channel_spec_param(params, "mask", "mask");
  if (!spec || !spec->is_object())
    return std::nullopt;
  const auto channel = spec->find("channel");
  if (channel == spec->end() || *channel == "none")
    return std::nullopt;
  auto planes = read_source_planes(engine, *spec, command, true);
  if (!planes)
    return std::unexpected(planes.error());
  return std::move(planes->front());
}

doc::Document document_from_plane(std::string name, const doc::Document &reference,
                                  std::span<const float> plane) {
  doc::Document document =
      doc::new_document(std::move(name), reference.size.width, reference.size.height,
                        color::ColorMode::Grayscale, reference.depth);
  document.resolution_dpi = reference.resolution_dpi;
  const color::PixelFormat format{color::ColorMode::Grayscale, reference.depth, true};
  doc::Layer background =
      doc::new_layer("Background", doc::RasterContent{raster::new_surface(format)});
  background.locks.transparency = true;
  background.locks.position = true;
  std::vector<float> pairs(plane.size() * 2);
  for_pixel_bands(plane.size(), [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      pairs[2 * i] = std::clamp(plane[i], 0.0f, 1.0f);
      pairs[2 * i + 1] = 1.0f;
    }
  });
  auto &surface = std::get<doc::RasterContent>(background.content).surface;
  const geom::IntRect canvas = doc::canvas_rect(document);
  if (!canvas.empty())
    raster::write_rect_f32(surface, canvas, pairs);
  raster::prune_default_tiles(surface);
  document.layers.push_back(std::move(background));
  return document;
}

} // namespace engine
