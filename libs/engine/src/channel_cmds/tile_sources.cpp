/*
 * Turns a channel reference into a small reader that yields planes for a requested rectangle, so a
 * source can be evaluated tile by tile. Resolving checks the document, channel and layer and picks
 * a reader; pixels are read or composed only when the reader runs. Readers write into buffers the
 * caller supplies, with planes stored one after another and a separate scratch area. Many hold
 * references into the document, which must therefore stay alive and unchanged while they are used.
 * `read_canvas_planes` runs a reader over the tiles of a canvas in parallel and joins the results.
 */
#include "channel_cmds/tile_sources.hpp"

#include "channel_cmds/channel_sources.hpp"

#include "base/parallel.hpp"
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
#include <memory>
#include <variant>

namespace engine {
namespace {

using Kind = ChannelRef::Kind;

EngineError fail(std::string text) { return EngineError::message(std::move(text)); }

// Four colour channels (CMYK) and alpha.
constexpr std::size_t max_samples = 5;

// Widening each side before multiplying keeps a large rectangle from overflowing 32-bit
// arithmetic.
std::size_t area(const geom::IntRect &rect) {
  return std::size_t(rect.width()) * std::size_t(rect.height());
}

TileSource constant_plane(float value) {
  return {1, 0, [value](const geom::IntRect &, std::span<float> out, std::span<float>) {
            std::fill(out.begin(), out.end(), value);
          }};
}

// The first sample of every pixel of the surface.
TileSource surface_plane(const raster::Surface &surface) {
  // The surface is captured by reference in both readers below, so it has to outlive the source.
  const std::size_t n = surface.format.samples_per_pixel();
  // Single-sample pixels already have the layout of a plane and go straight into `out` without
  // scratch. The fill gives samples the read does not write a value of 0.
  if (n == 1)
    return {1, 0, [&surface](const geom::IntRect &rect, std::span<float> out, std::span<float>) {
              std::fill(out.begin(), out.end(), 0.0f);
              raster::read_rect_f32_into(surface, rect, out);
            }};
  // Wider pixels are read interleaved into scratch, `n` floats each, and then thinned out: with n
  // = 2, output 3 comes from scratch[6].
  return {1, n,
          [&surface, n](const geom::IntRect &rect, std::span<float> out, std::span<float> scratch) {
            std::fill(scratch.begin(), scratch.end(), 0.0f);
            raster::read_rect_f32_into(surface, rect, scratch);
            for (std::size_t i = 0; i < out.size(); ++i)
              out[i] = scratch[i * n];
          }};
}

// Reads display RGBA into four scratch floats per pixel and keeps the fourth, whatever the
// surface's own format is.
TileSource alpha_plane(const raster::Surface &surface) {
  return {1, 4, [&surface](const geom::IntRect &rect, std::span<float> out, std::span<float> rgba) {
            raster::read_rect_display_rgba_f32(surface, rect, rgba);
            for (std::size_t i = 0; i < out.size(); ++i)
              out[i] = rgba[4 * i + 3];
          }};
}

// The path's own sharp coverage: the mask's switch, density and feather do not apply here.
TileSource vector_mask_plane(const doc::VectorMask &mask) {
  // Owns a copy of the path rather than a reference to the layer's mask. Fields not copied keep
  // their defaults, and the shared pointer lets copies of the reader use one mask.
  auto sharp = std::make_shared<doc::VectorMask>();
  sharp->path = mask.path;
  sharp->linked = mask.linked;
  return {1, 0, [sharp](const geom::IntRect &rect, std::span<float> out, std::span<float>) {
            const std::vector<float> coverage = vector::vector_mask_coverage(*sharp, rect);
            // The smaller of the two sizes bounds the copy, so neither buffer is overrun.
            std::copy_n(coverage.begin(), std::min(coverage.size(), out.size()), out.begin());
          }};
}

// Interleaved working-format samples of a rectangle (colour channels, then alpha).
struct ModePixels {
  using Read = std::function<void(const geom::IntRect &, std::span<float> samples,
                                  std::span<float> scratch)>;
  // Samples per pixel including alpha, so the colour count is one less.
  std::size_t stride = 0;
  // Floats per pixel that `read` needs for itself, on top of the buffer for the samples.
  std::size_t scratch_per_pixel = 0;
  Read read;
};

// Working-mode samples (colour channels and alpha 1) from display RGBA, four floats a pixel.
void from_display(const color::PixelFormat &format, std::span<const float> rgba,
                  std::span<float> samples) {
  // The source alpha is dropped and 1 passed instead, so transparency does not reach the converted
  // samples.
  const std::size_t stride = format.samples_per_pixel();
  for (std::size_t i = 0; i < samples.size() / stride; ++i)
    color::rgb_to_pixel_values_into(
        format, color::Rgba{rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], 1.0f},
        &samples[i * stride]);
}

// Composes just the requested rectangle on each read. Building the reader is cheap, since no
// rendering happens until then.
ModePixels composite_pixels(const doc::Document &document) {
  const color::PixelFormat format = working_format(document);
  return {
      format.samples_per_pixel(), 0,
      [&document, format](const geom::IntRect &rect, std::span<float> samples, std::span<float>) {
        const compose::RgbaImage image = compose::render_document(document, rect);
        // Views the rendered four-float pixels as one flat run of floats, as `from_display`
        // expects.
        const std::span<const float> rgba(image.pixels.front().data(), 4 * area(rect));
        from_display(format, rgba, samples);
      }};
}

// A layer already in the working format is read directly, which spares its values a conversion and
// keeps its own alpha. Other formats go through display RGBA, need four scratch floats per pixel
// and come out with alpha 1.
ModePixels layer_pixels(const doc::Document &document, const raster::Surface &surface) {
  const color::PixelFormat format = working_format(document);
  if (surface.format == format)
    return {format.samples_per_pixel(), 0,
            [&surface](const geom::IntRect &rect, std::span<float> samples, std::span<float>) {
              std::fill(samples.begin(), samples.end(), 0.0f);
              raster::read_rect_f32_into(surface, rect, samples);
            }};
  return {format.samples_per_pixel(), 4,
          [&surface, format](const geom::IntRect &rect, std::span<float> samples,
                             std::span<float> rgba) {
            raster::read_rect_display_rgba_f32(surface, rect, rgba);
            from_display(format, rgba, samples);
          }};
}

// The colour planes of the samples: all of them, only `index`, or (with `luma`) their luma.
enum class Pick : std::uint8_t { All, One, Luma };

// Turns interleaved samples into planes and leaves alpha out in each case. `index` matters only
// for `Pick::One`, and the caller must have checked it against the colour count.
TileSource planes_of(ModePixels pixels, const color::PixelFormat &format, Pick pick,
                     std::size_t index) {
  // These counts are taken before `pixels` is moved into the reader below.
  const std::size_t colors = pixels.stride - 1;
  const std::size_t planes = pick == Pick::All ? colors : 1;
  const std::size_t own = pixels.stride;
  // Scratch has to hold the interleaved samples and the inner reader's own scratch. An RGB layer
  // that needs converting takes 4 + 4 = 8 floats per pixel and gives 3 planes.
  return {planes, own + pixels.scratch_per_pixel,
          [pixels = std::move(pixels), format, pick, index, colors,
           planes](const geom::IntRect &rect, std::span<float> out, std::span<float> scratch) {
            const std::size_t count = area(rect);
            // The front of the scratch takes the samples and the rest is handed to the inner
            // reader, so the two do not overlap.
            const std::span<float> samples = scratch.first(count * pixels.stride);
            pixels.read(rect, samples, scratch.subspan(samples.size()));
            const std::size_t s = pixels.stride;
            if (pick == Pick::One) {
              for (std::size_t i = 0; i < count; ++i)
                out[i] = samples[i * s + index];
              return;
            }
            if (pick == Pick::All) {
              // Plane `k` starts at k * count: with 100 pixels, pixel 5 of plane 2 lands at
              // out[205].
              for (std::size_t k = 0; k < planes; ++k)
                for (std::size_t i = 0; i < count; ++i)
                  out[k * count + i] = samples[i * s + k];
              return;
            }
            // Only the colour entries are overwritten in the loop, so alpha stays 1 and a layer's
            // transparency has no influence on its luma. The array must hold the widest working
            // format, as `values` spans the full stride.
            std::array<float, max_samples> pixel;
            pixel.fill(1.0f);
            const std::span<const float> values(pixel.data(), s);
            for (std::size_t i = 0; i < count; ++i) {
              std::copy_n(&samples[i * s], colors, pixel.begin());
              const color::Rgba rgba = raster::pixel_to_display_rgba(format, values);
              // Luma is taken from display RGB, not from the raw mode samples: red 1, green 0.5
              // and blue 0 give 0.299 + 0.2935 = 0.5925.
              out[i] = (0.299f * rgba[0] + 0.587f * rgba[1]) + 0.114f * rgba[2];
            }
          }};
}

// Starts from the composite and swaps in the layer's own pixels when a layer is given. `single`
// matters only for a composite reference, as a colour reference gives one plane anyway.
EngineResult<TileSource> color_source(const doc::Document &document,
                                      std::optional<std::uint64_t> layer_id, const ChannelRef &ref,
                                      bool single) {
  ModePixels pixels = composite_pixels(document);
  if (layer_id) {
    const doc::Layer *layer = doc::find_layer_by_id(document.layers, *layer_id);
    if (!layer)
      return std::unexpected(EngineError::no_such_layer(*layer_id));
    const raster::Surface *surface = compose::layer_content_surface(*layer);
    if (!surface)
      return std::unexpected(fail(fmt::format("layer \"{}\" has no pixels", layer->name)));
    pixels = layer_pixels(document, *surface);
  }
  const color::PixelFormat format = working_format(document);
  if (ref.kind == Kind::Color) {
    // The stride counts alpha too, so the last sample is refused as a colour channel.
    if (ref.index >= pixels.stride - 1)
      return std::unexpected(fail(fmt::format("no colour channel {}", ref.index)));
    return planes_of(std::move(pixels), format, Pick::One, ref.index);
  }
  // A stride of 2 is one colour channel plus alpha. Its single plane is already grey and is passed
  // on as it is, with no trip through display colour.
  if (single && pixels.stride != 2)
    return planes_of(std::move(pixels), format, Pick::Luma, 0);
  return planes_of(std::move(pixels), format, Pick::All, 0);
}

// Serves the kinds that belong to a layer; any kind other than transparency and layer mask is
// handled as the vector mask. Unlike a composite, these have no meaning without a layer, so a
// missing id is an error.
EngineResult<TileSource> layer_source(const doc::Document &document,
                                      std::optional<std::uint64_t> id, Kind kind) {
  const char *needs = kind == Kind::Transparency ? "transparency needs a layer"
                      : kind == Kind::LayerMask  ? "layer mask needs a layer"
                                                 : "vector mask needs a layer";
  if (!id)
    return std::unexpected(fail(needs));
  const doc::Layer *layer = doc::find_layer_by_id(document.layers, *id);
  if (!layer)
    return std::unexpected(EngineError::no_such_layer(*id));
  switch (kind) {
  case Kind::Transparency:
    // A layer without a content surface reads as fully opaque instead of failing.
    if (const raster::Surface *surface = compose::layer_content_surface(*layer))
      return alpha_plane(*surface);
    return constant_plane(1.0f);
  case Kind::LayerMask:
    if (!layer->mask)
      return std::unexpected(fail(fmt::format("layer \"{}\" has no mask", layer->name)));
    return surface_plane(layer->mask->surface);
  default:
    if (!layer->vector_mask)
      return std::unexpected(fail(fmt::format("layer \"{}\" has no vector mask", layer->name)));
    return vector_mask_plane(*layer->vector_mask);
  }
}

// Wraps the reader and flips its output, 0.25 becoming 0.75. Plane count and scratch size stay the
// same, as the work is done in place on `out`.
TileSource inverted(TileSource source) {
  // The old reader is moved out first, because `source.read` is replaced by the function that
  // calls it.
  TileSource::Read read = std::move(source.read);
  source.read = [read = std::move(read)](const geom::IntRect &rect, std::span<float> out,
                                         std::span<float> scratch) {
    read(rect, out, scratch);
    for (float &v : out)
      v = 1.0f - v;
  };
  return source;
}

// The "layer" key: an id, or the name of the topmost layer that bears it exactly.
EngineResult<std::optional<std::uint64_t>> source_layer(const doc::Document &document,
                                                        const nlohmann::json &params,
                                                        std::string_view command) {
  // An empty result means the merged image, not an error. It is given for a missing key, an empty
  // string, "merged" and values that are neither a string nor a usable id; only an unmatched name
  // fails.
  const auto it = params.find("layer");
  if (it == params.end())
    return std::nullopt;
  // An id is passed on unchecked here; `color_source` and `layer_source` report one that the
  // document does not have.
  if (it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0))
    return it->get<std::uint64_t>();
  if (!it->is_string() || it->get_ref<const std::string &>().empty() || *it == "merged")
    return std::nullopt;
  const auto layers = doc::flatten_layers(document);
  // Walks the flattened list from its end, so that of several layers with the same name the
  // topmost is taken.
  for (auto entry = layers.rbegin(); entry != layers.rend(); ++entry)
    if (entry->layer->name == it->get_ref<const std::string &>())
      return entry->layer->id;
  return std::unexpected(
      invalid_params_error(std::string(command), fmt::format("no source layer named \"{}\"",
                                                             it->get_ref<const std::string &>())));
}

} // namespace

// `fallback` is used only for the kinds that belong to a layer. A composite or colour reference
// without a layer therefore reads the merged document and not the active layer.
EngineResult<TileSource> resolve_source(const doc::Document &document,
                                        std::optional<std::uint64_t> layer,
                                        std::optional<std::uint64_t> fallback,
                                        const ChannelRef &ref, bool single) {
  switch (ref.kind) {
  case Kind::Composite:
  case Kind::Color:
    return color_source(document, layer, ref, single);
  case Kind::Alpha:
    if (ref.index >= document.channels.size())
      return std::unexpected(fail(fmt::format("no alpha channel {}", ref.index)));
    return surface_plane(document.channels[ref.index].surface);
  case Kind::QuickMask:
    if (!document.quick_mask)
      return std::unexpected(fail("not in Quick Mask mode"));
    return surface_plane(document.quick_mask->surface);
  // No selection reads as 0 everywhere, that is, nothing selected, and is not an error.
  case Kind::Selection:
    if (!document.selection)
      return constant_plane(0.0f);
    return surface_plane(document.selection->surface);
  default:
    return layer_source(document, layer ? layer : fallback, ref.kind);
  }
}

// Resolves a JSON source spec in steps: document, size check, channel, layer, reader, then
// inversion. A spec that is not an object counts as empty.
EngineResult<TileSource> resolve_source_spec(const Engine &engine, const nlohmann::json &raw,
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
  // The source may be another open document, but its planes are matched pixel for pixel with the
  // active one, so the sizes must agree exactly.
  if (!(document.size == active->state->size))
    return std::unexpected(invalid_params_error(
        std::string(command),
        fmt::format("source document \"{}\" is {}\u00d7{}; it must match the target size",
                    document.name, document.size.width, document.size.height)));
  ChannelRef ref;
  if (const auto it = params.find("channel"); it != params.end()) {
    // Parsed against the source document, so channel names and numbers refer to its channels and
    // not to those of the active document.
    const auto parsed = parse_channel_ref(*it, document);
    if (!parsed)
      return std::unexpected(invalid_params_error(std::string(command), "unknown `channel`"));
    ref = *parsed;
  }
  const auto layer = source_layer(document, params, command);
  if (!layer)
    return std::unexpected(layer.error());
  // The fallback is the source document's own active layer, not that of the document being edited.
  auto source = resolve_source(document, *layer, entry.active_layer, ref, single);
  if (!source)
    return source;
  // Callers can rely on at least one plane after this.
  if (source->planes == 0)
    return std::unexpected(
        invalid_params_error(std::string(command), "the source has no channels"));
  // Only the JSON value true inverts; 1 or "true" is ignored. Wrapping comes last, so it applies
  // to whichever reader was chosen.
  if (const auto it = params.find("invert"); it != params.end() && *it == nlohmann::json(true))
    return inverted(std::move(*source));
  return source;
}

// Keeps "no mask asked for" apart from "mask could not be read": the first is an empty optional,
// the second an error. The source is resolved as single, so a composite used as a mask becomes one
// grey plane.
EngineResult<std::optional<TileSource>>
resolve_mask_source(const Engine &engine, const nlohmann::json &params, std::string_view command) {
  const auto spec = channel_spec_param(params, "mask", "mask");
  if (!spec || !spec->is_object())
    return std::nullopt;
  const auto channel = spec->find("channel");
  if (channel == spec->end() || *channel == "none")
    return std::nullopt;
  auto source = resolve_source_spec(engine, *spec, command, true);
  if (!source)
    return std::unexpected(source.error());
  return std::optional<TileSource>(std::move(*source));
}

// Returns one canvas-sized plane per source plane, in row order. The workers write to the shared
// planes without locking, which works because tiles do not overlap.
std::vector<std::vector<float>> read_canvas_planes(const TileSource &source,
                                                   const geom::IntRect &canvas) {
  std::vector<std::vector<float>> planes(source.planes, std::vector<float>(area(canvas)));
  const raster::TileRange range = raster::tile_range(canvas);
  if (range.empty())
    return planes;
  // The last tile column is inclusive, hence the + 1.
  const std::int64_t columns = range.tx1 - range.tx0 + 1;
  (void)base::parallel_bands(
      0, std::int64_t(range.count()), 1, [&](std::int64_t begin, std::int64_t end) {
        // One buffer a band, reused for each of its tiles.
        std::vector<float> buffer(raster::kTilePixels * source.floats_per_pixel());
        for (std::int64_t t = begin; t < end; ++t) {
          // Tiles are numbered row by row: with 4 columns, tile 6 is column 6 % 4 = 2 and row 6 /
          // 4 = 1, counted from the first tile.
          const auto tx = static_cast<std::int32_t>(range.tx0 + t % columns);
          const auto ty = static_cast<std::int32_t>(range.ty0 + t / columns);
          // Tiles at the edge are cut to the canvas, so `count` can be smaller than a full tile.
          // Output and scratch are sized by it, while the buffer is large enough for a whole tile.
          const geom::IntRect rect = raster::intersect(raster::tile_rect(tx, ty), canvas);
          const std::size_t count = area(rect);
          const std::span<float> out(buffer.data(), count * source.planes);
          // Scratch begins right after the output planes in the same buffer.
          source.read(
              rect, out,
              std::span<float>(buffer).subspan(out.size(), count * source.scratch_per_pixel));
          const auto width = std::size_t(rect.width());
          // Copies row by row, because a tile row is shorter than a canvas row as a rule. On a
          // canvas 1000 wide, a tile 256 pixels in puts its row at y offset 2 at 2 * 1000 + 256 =
          // 2256.
          for (std::size_t k = 0; k < source.planes; ++k)
            for (std::int32_t y = rect.y0; y < rect.y1; ++y)
              std::copy_n(&out[k * count + std::size_t(y - rect.y0) * width], width,
                          &planes[k][(std::size_t(y - canvas.y0) * std::size_t(canvas.width())) +
                                     std::size_t(rect.x0 - canvas.x0)]);
        }
      });
  return planes;
}

} // namespace engine
