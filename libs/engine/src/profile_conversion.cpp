#include "engine/profile_conversion.hpp"

#include "cms/builtin_profiles.hpp"
#include "cms/profile_identity.hpp"
#include "cms/transform_apply.hpp"
#include "cms/transform_cache.hpp"
#include "doc/document.hpp"
#include "raster/format_conversion.hpp"
#include "raster/surface.hpp"

#include <fmt/format.h>

#include <new>
#include <optional>
#include <unordered_map>
#include <vector>

namespace engine {
namespace {

using Space = cms::IccColorSpace::Kind;

std::optional<color::ColorMode> mode_of_space(const cms::IccColorSpace &space) {
  switch (space.kind) {
  case Space::Gray:
    return color::ColorMode::Grayscale;
  case Space::Rgb:
    return color::ColorMode::Rgb;
  case Space::Cmyk:
    return color::ColorMode::Cmyk;
  case Space::Lab:
    return color::ColorMode::Lab;
  default:
    return std::nullopt;
  }
}

EngineError memory_error(std::uint64_t bytes) {
  return EngineError::message(
      fmt::format("not enough memory while {} ({}); the document was not changed",
                  "converting colours", raster::SurfaceAllocError::out_of_memory(bytes).display()));
}

// The default pixel through the transform, alpha carried over.
std::vector<float> converted_default(const raster::Surface &surface,
                                     const cms::ColorTransform &transform,
                                     const color::PixelFormat &to) {
  const std::vector<float> from = raster::default_pixel_f32(surface);
  std::vector<float> out(to.samples_per_pixel(), 0.0f);
  cms::transform_pixel(transform, {from.data(), transform.inputs}, {out.data(), transform.outputs});
  if (surface.format.alpha && to.alpha)
    out.back() = from.back();
  return out;
}

// Each distinct tile buffer converted once, so tiles shared between keys stay shared.
EngineResult<raster::Surface> convert_surface(const raster::Surface &surface,
                                              const cms::ColorTransform &transform,
                                              color::ColorMode mode) {
  color::PixelFormat to = surface.format;
  to.mode = mode;
  const std::size_t tile_bytes = raster::kTilePixels * to.bytes_per_pixel();
  try {
    raster::Surface result =
        raster::new_surface_filled(to, converted_default(surface, transform, to));
    std::unordered_map<const raster::Tile *, raster::TilePtr> converted;
    std::vector<cms::BufferPair> work;
    for (const auto &[key, tile] : surface.tiles) {
      auto [it, fresh] = converted.try_emplace(tile.get());
      if (fresh) {
        std::shared_ptr<raster::Tile> target = raster::Tile::try_allocate(tile_bytes);
        if (!target)
          return std::unexpected(memory_error(tile_bytes));
        work.push_back({tile->bytes(), target->bytes()});
        it->second = std::move(target);
      }
      result.tiles.emplace_hint(result.tiles.end(), key, it->second);
    }
    cms::transform_buffers_parallel(transform, surface.format.sample, std::move(work),
                                    surface.format.samples_per_pixel(), to.samples_per_pixel(),
                                    true);
    return result;
  } catch (const std::bad_alloc &) {
    return std::unexpected(memory_error(tile_bytes));
  }
}

// Every colour surface of the layer and of the layers inside it; masks are left out.
template <class Visit> void for_each_color_surface(doc::Layer &layer, const Visit &visit) {
  std::visit(
      [&](auto &content) {
        using C = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<C, doc::RasterContent>)
          visit(content.surface);
        else if constexpr (std::is_same_v<C, doc::TextContent> ||
                           std::is_same_v<C, doc::ShapeContent> ||
                           std::is_same_v<C, doc::SmartContent>) {
          if (content.cache)
            visit(*content.cache);
        }
      },
      layer.content);
  if (layer.fill_cache)
    visit(layer.fill_cache->second);
  if (layer.video) {
    for (raster::Surface &frame : layer.video->frames)
      visit(frame);
    if (layer.video->original_frames)
      for (raster::Surface &frame : *layer.video->original_frames)
        visit(frame);
  }
  if (auto *children = doc::children_of(layer))
    for (doc::Layer &child : *children)
      for_each_color_surface(child, visit);
}

} // namespace

std::shared_ptr<const cms::IccProfile> document_profile(const ColorSettings &settings,
                                                        const doc::Document &document) {
  if (document.icc_profile &&
      document.icc_profile->color_space == expected_color_space(document.mode))
    return document.icc_profile;
  return working_space_profile(settings, document.mode);
}

std::uint8_t settings_intent(const ColorSettings &settings) {
  return cms::intent_from_name(settings.intent).value_or(cms::kRelativeColorimetric);
}

EngineResult<void> convert_document_to_profile(doc::Document &document,
                                               const ColorSettings &settings,
                                               std::shared_ptr<const cms::IccProfile> target,
                                               std::uint8_t intent, bool black_point_compensation) {
  const std::optional<color::ColorMode> mode = mode_of_space(target->color_space);
  if (!mode)
    return std::unexpected(EngineError::message(
        fmt::format("cannot convert to the profile \"{}\": its colour space is not Gray, RGB, "
                    "CMYK or Lab",
                    target->description)));
  const std::shared_ptr<const cms::IccProfile> source = document_profile(settings, document);
  const std::optional<color::ColorMode> source_mode = mode_of_space(source->color_space);
  if (!source_mode)
    return std::unexpected(EngineError::message(fmt::format(
        "cannot convert from the profile \"{}\": its colour space is not Gray, RGB, CMYK or Lab",
        source->description)));
  const bool same =
      *source_mode == *mode && cms::profile_identity(*source) == cms::profile_identity(*target);
  if (!same) {
    const std::uint32_t flags = cms::intent_flag(intent) |
                                (black_point_compensation ? cms::kFlagBlackPointCompensation : 0);
    const auto transform = cms::cached_transform(*source, *target, flags);
    if (!transform)
      return std::unexpected(EngineError::message(
          fmt::format("cannot convert the colours: {}", transform.error().display())));
    std::vector<doc::Layer> layers = document.layers;
    std::optional<EngineError> failed;
    for (doc::Layer &layer : layers)
      for_each_color_surface(layer, [&](raster::Surface &surface) {
        if (failed)
          return;
        if (surface.format.mode != *source_mode)
          surface = raster::convert_pixel_format(
              surface, {*source_mode, surface.format.sample, surface.format.alpha});
        auto converted = convert_surface(surface, **transform, *mode);
        if (!converted)
          failed = std::move(converted.error());
        else
          surface = std::move(*converted);
      });
    if (failed)
      return std::unexpected(std::move(*failed));
    document.layers = std::move(layers);
  }
  document.mode = *mode;
  document.icc_profile = std::move(target);
  return {};
}

} // namespace engine
