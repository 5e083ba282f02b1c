/*
 * Reads channel sources as planes the size of a canvas, and builds grayscale documents out of
 * planes. Most readers work in two stages: a resolver turns the request into a source or an error,
 * and read_canvas_planes then reads that source over the canvas rectangle. document_mode_pixels
 * goes another way and returns interleaved samples with alpha in the document's working format.
 * The document builders take size, depth and resolution from a reference document.
 */
#include "channel_cmds/channel_sources.hpp"

#include "channel_cmds/plane_bands.hpp"
#include "channel_cmds/tile_sources.hpp"

#include "color/mode_conversion.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "compose/layer_pixels.hpp"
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

// Bitmap and duotone documents are handled as grayscale, CMYK and Lab keep their own mode, and
// whatever remains is handled as RGB.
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

// Alpha is included, so a grayscale pixel takes two samples here, unlike the single sample of
// channel_format.
color::PixelFormat working_format(const doc::Document &document) {
  return {working_mode(document.mode), document.depth, true};
}

namespace {

EngineError fail(std::string text) { return EngineError::message(std::move(text)); }

// Working-mode samples (colour channels and alpha 1) of `count` canvas pixels from display RGB:
// `rgb(i)` gives pixel i's red, green and blue.
template <class RgbAt>
std::vector<float> from_display(const doc::Document &document, std::size_t count,
                                const RgbAt &rgb) {
  const color::PixelFormat format = working_format(document);
  const std::size_t stride = format.samples_per_pixel();
  std::vector<float> out(count * stride);
  // Pixel i fills the samples from i * stride on, so bands do not overlap. The callback may be
  // called from several bands at once and should only read shared data.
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

// Without a layer the whole document is rendered. A layer already in the working format is read
// directly and keeps its own alpha; other layers go through display RGB and come out with alpha 1.
// An unknown id and a layer without pixels are separate errors.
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
  const raster::Surface *surface = compose::layer_content_surface(*layer);
  if (!surface)
    return std::unexpected(fail(fmt::format("layer \"{}\" has no pixels", layer->name)));
  // The formats must be equal in full, not just in mode, because the samples are returned
  // unconverted and callers step through them by the working format's stride.
  if (surface->format == working_format(document))
    return raster::read_rect_f32(*surface, canvas);
  const std::vector<float> rgba = raster::read_rect_display_rgba_f32(*surface, canvas);
  // The readout has four floats per pixel, hence the division; the fourth, alpha, is left out.
  return from_display(document, rgba.size() / 4, [&](std::size_t i) {
    return Rgb3{rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]};
  });
}

EngineResult<std::vector<Plane>> source_planes(const doc::Document &document,
                                               std::optional<std::uint64_t> layer,
                                               std::optional<std::uint64_t> fallback,
                                               const ChannelRef &ref) {
  auto source = resolve_source(document, layer, fallback, ref, false);
  if (!source)
    return std::unexpected(source.error());
  return read_canvas_planes(*source, doc::canvas_rect(document));
}

// Differs from source_planes in asking the resolver for a single gray source, and then moves the
// first plane out instead of copying it.
EngineResult<Plane> source_gray_plane(const doc::Document &document,
                                      std::optional<std::uint64_t> layer,
                                      std::optional<std::uint64_t> fallback,
                                      const ChannelRef &ref) {
  auto source = resolve_source(document, layer, fallback, ref, true);
  if (!source)
    return std::unexpected(source.error());
  return std::move(read_canvas_planes(*source, doc::canvas_rect(document)).front());
}

EngineResult<std::vector<Plane>> read_source_planes(const Engine &engine, const nlohmann::json &raw,
                                                    std::string_view command, bool single) {
  const auto source = resolve_source_spec(engine, raw, command, single);
  if (!source)
    return std::unexpected(source.error());
  const DocumentEntry *active = active_entry(engine);
  // The canvas is that of the active document even when the request names another, so the planes
  // fit what the active document's commands combine them with.
  return read_canvas_planes(*source, doc::canvas_rect(*active->state));
}

// Accepts two spellings. A value under the key is returned as it stands and wins; otherwise an
// object is gathered from flat parameters, so the prefix "source" reads sourceDocument,
// sourceLayer, sourceChannel and sourceInvert.
std::optional<nlohmann::json> channel_spec_param(const nlohmann::json &params, std::string_view key,
                                                 std::string_view prefix) {
  if (!params.is_object())
    return std::nullopt;
  if (const auto it = params.find(key); it != params.end())
    return *it;
  nlohmann::json spec = nlohmann::json::object();
  for (const char *part : {"document", "layer", "channel", "invert"}) {
    std::string flat(prefix);
    // Raises the first letter to upper case by ASCII arithmetic, so "layer" becomes "Layer" after
    // the prefix; the parts must therefore start with a lower-case letter.
    flat += static_cast<char>(part[0] - 'a' + 'A');
    flat += part + 1;
    const auto it = params.find(flat);
    // Null counts as absent, and a layer of "merged" is expressed by leaving the layer out. The
    // test on the first letter works because "layer" is the one part starting with l; another such
    // part would be caught too.
    if (it == params.end() || it->is_null() || (part[0] == 'l' && *it == "merged"))
      continue;
    spec[part] = *it;
  }
  // Reached with nothing gathered also when the sole flat parameter was a "merged" layer.
  if (spec.empty())
    return std::nullopt;
  return spec;
}

// Has three outcomes: an error, a success without a plane when no mask source was resolved, and a
// success with the mask's plane over the active canvas.
EngineResult<std::optional<Plane>>
read_mask_plane(const Engine &engine, const nlohmann::json &params, std::string_view command) {
  const auto source = resolve_mask_source(engine, params, command);
  if (!source)
    return std::unexpected(source.error());
  if (!*source)
    return std::nullopt;
  const DocumentEntry *active = active_entry(engine);
  return std::move(read_canvas_planes(**source, doc::canvas_rect(*active->state)).front());
}

// The pixels become the single layer of a grayscale document, locked for transparency and
// position. They are moved in without conversion, so the caller provides a surface that suits the
// reference's size and depth.
doc::Document document_from_background(std::string name, const doc::Document &reference,
                                       raster::Surface pixels) {
  doc::Document document =
      doc::new_document(std::move(name), reference.size.width, reference.size.height,
                        color::ColorMode::Grayscale, reference.depth);
  document.resolution_dpi = reference.resolution_dpi;
  doc::Layer background = doc::new_layer("Background", doc::RasterContent{std::move(pixels)});
  background.locks.transparency = true;
  background.locks.position = true;
  document.layers.push_back(std::move(background));
  return document;
}

// The plane must hold one value for each pixel of the reference canvas, in row order.
doc::Document document_from_plane(std::string name, const doc::Document &reference,
                                  std::span<const float> plane) {
  const color::PixelFormat format{color::ColorMode::Grayscale, reference.depth, true};
  raster::Surface surface = raster::new_surface(format);
  // Each value is followed by an alpha of 1, making every pixel opaque: the plane 0.2, 1.5 becomes
  // 0.2, 1, 1, 1 after clamping.
  std::vector<float> pairs(plane.size() * 2);
  for_pixel_bands(plane.size(), [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      pairs[2 * i] = std::clamp(plane[i], 0.0f, 1.0f);
      pairs[2 * i + 1] = 1.0f;
    }
  });
  const geom::IntRect canvas = doc::canvas_rect(reference);
  if (!canvas.empty())
    raster::write_rect_f32(surface, canvas, pairs);
  raster::prune_default_tiles(surface);
  return document_from_background(std::move(name), reference, std::move(surface));
}

} // namespace engine
