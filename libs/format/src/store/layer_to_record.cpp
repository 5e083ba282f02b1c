/*
 * Turns a layer into its manifest record. layer_to_manifest fills the fields common to layers of
 * any kind and leaves the rest to content_to_record, which calls layer_to_manifest again for the
 * children of a group, so a layer tree becomes a record tree of the same shape and order. Pixels
 * of masks, caches and video frames pass through surface_to_manifest and raw bytes through the
 * blob functions, with the same store handed down through the calls.
 */
#include "format/content_store.hpp"

#include "format/hex_key.hpp"
#include "format/perspective_matrix.hpp"

#include <charconv>

namespace format {
namespace {

// Merges several lambdas into one callable by inheriting from each and exposing their call
// operators; std::visit then lands in the one that matches the held alternative.
template <class... F> struct Overload : F... { using F::operator()...; };
template <class... F> Overload(F...) -> Overload<F...>;

// A missing surface stays missing, so the record can tell a layer without a cache from one whose
// cache has no tiles.
std::optional<SurfaceM> optional_surface(const std::optional<raster::Surface> &surface,
                                         ContentStore &store) {
  if (!surface)
    return std::nullopt;
  return surface_to_manifest(*surface, store);
}

MaskM mask_to_record(const doc::Mask &mask, ContentStore &store) {
  return MaskM{surface_to_manifest(mask.surface, store), mask.enabled, mask.linked, mask.density,
               mask.feather};
}

// The document keeps a contents id as text; the manifest holds it as a number when it is one.
std::optional<std::uint64_t> contents_number(const std::string &text) {
  // from_chars takes no leading space or plus sign, and the end check refuses leftovers: "42"
  // gives 42, "007" gives 7, while "42a", "-1", an empty text and a number above 64 bits give
  // nothing.
  std::uint64_t value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (status != std::errc() || end != text.data() + text.size() || text.empty())
    return std::nullopt;
  return value;
}

// There is no catch-all lambda, so a new content kind without a case here stops the build. The
// lambdas name ContentM as their return type because std::visit needs the same type from each of
// them.
ContentM content_to_record(const doc::LayerContent &content, ContentStore &store) {
  return std::visit(
      Overload{
          [&](const doc::RasterContent &c) -> ContentM {
            return RasterContentM{surface_to_manifest(c.surface, store)};
          },
          [&](const doc::GroupContent &c) -> ContentM {
            GroupContentM group;
            group.children.reserve(c.children.size());
            // Recursion goes as deep as the groups are nested.
            for (const doc::Layer &child : c.children)
              group.children.push_back(layer_to_manifest(child, store));
            group.expanded = c.expanded;
            group.artboard = c.artboard;
            return group;
          },
          [&](const doc::AdjustmentContent &c) -> ContentM {
            return AdjustmentContentM{adjustment_to_manifest(c.adjustment)};
          },
          [&](const doc::FillContent &c) -> ContentM { return FillContentM{c.fill}; },
          [&](const doc::TextContent &c) -> ContentM {
            return TextContentM{c.text,
                                c.font_family,
                                c.size_pt,
                                c.color,
                                c.transform,
                                optional_surface(c.cache, store),
                                register_optional_blob(store, c.psd_raw),
                                text_runs_to_manifest(c.runs),
                                c.paragraphs,
                                c.shape,
                                c.orientation,
                                c.antialias,
                                c.warp};
          },
          [&](const doc::ShapeContent &c) -> ContentM {
            return ShapeContentM{c.fill,
                                 optional_surface(c.cache, store),
                                 register_optional_blob(store, c.psd_raw),
                                 c.path,
                                 c.stroke,
                                 c.live};
          },
          [&](const doc::SmartContent &c) -> ContentM {
            SmartContentM smart;
            smart.contents_id = contents_number(c.contents_id);
            // Embedded bytes go into the store. A linked source adds its path alone; the file it
            // points to is not read here.
            smart.source = std::visit(
                Overload{[&](const doc::EmbeddedSource &s) -> SmartSourceM {
                           return EmbeddedSourceM{s.file_name, register_blob(store, s.bytes)};
                         },
                         [](const doc::LinkedSource &s) -> SmartSourceM {
                           return LinkedSourceM{s.path};
                         }},
                c.source);
            smart.transform = c.transform;
            smart.smart_filters = c.smart_filters;
            smart.cache = optional_surface(c.cache, store);
            smart.psd_raw = register_optional_blob(store, c.psd_raw);
            smart.filters_enabled = c.filters_enabled;
            if (c.filter_mask)
              smart.filter_mask = mask_to_record(*c.filter_mask, store);
            smart.warp = c.warp;
            smart.stack_mode = c.stack_mode;
            // Corners that yield no finite matrix leave the field empty, the same as a layer
            // without a perspective.
            if (c.perspective)
              smart.perspective = perspective_matrix(*c.perspective);
            return smart;
          },
      },
      content);
}

std::optional<VideoDataM> video_to_record(const std::optional<doc::LayerVideo> &video,
                                          ContentStore &store) {
  if (!video)
    return std::nullopt;
  VideoDataM record;
  for (const raster::Surface &frame : video->frames)
    record.frames.push_back(surface_to_manifest(frame, store));
  if (video->original_frames) {
    // The list is created before the loop so that an original list with no frames stays distinct
    // from an absent one.
    record.original_frames.emplace();
    for (const raster::Surface &frame : *video->original_frames)
      record.original_frames->push_back(surface_to_manifest(frame, store));
  }
  // An empty path stands for video without a file and becomes VideoBlank, not a VideoFile with an
  // empty path.
  if (video->source.empty())
    record.source = VideoBlank{};
  else
    record.source = VideoFile{video->source};
  record.fps = video->fps;
  record.show_altered = video->show_altered;
  return record;
}

// A key may hold bytes that are not valid text, so it is written as two hex digits per byte:
// "Patt" becomes "50617474".
std::string block_key_hex(const std::string &key) {
  return hex_encode({reinterpret_cast<const std::uint8_t *>(key.data()), key.size()});
}

} // namespace

// Document and manifest share one adjustment type, so a copy is enough; a differing manifest type
// would be converted here.
doc::Adjustment adjustment_to_manifest(const doc::Adjustment &adjustment) { return adjustment; }

std::vector<doc::TextRun> text_runs_to_manifest(const std::vector<doc::TextRun> &runs) {
  return runs;
}

LayerM layer_to_manifest(const doc::Layer &layer, ContentStore &store) {
  LayerM record;
  record.id = layer.id;
  record.name = layer.name;
  record.visible = layer.visible;
  record.locks = layer.locks;
  record.blend = layer.blend;
  record.opacity = layer.opacity;
  record.fill_opacity = layer.fill_opacity;
  record.clipped = layer.clipped;
  if (layer.mask)
    record.mask = mask_to_record(*layer.mask, store);
  record.vector_mask = layer.vector_mask;
  record.effects = effects_to_record(layer.effects, store);
  record.label = layer.label;
  record.content = content_to_record(layer.content, store);
  // Blocks are appended as pairs, so their order is kept and two blocks with the same key both
  // survive.
  for (const doc::PsdBlock &block : layer.psd_blocks)
    record.psd_blocks.emplace_back(block_key_hex(block.key), register_blob(store, block.data));
  record.psd_id = layer.psd_id;
  // The first half of the pair is copied as it is; the second holds pixels and goes through the
  // store.
  if (layer.fill_cache)
    record.fill_cache =
        FillCacheM{layer.fill_cache->first, surface_to_manifest(layer.fill_cache->second, store)};
  record.link_group = layer.link_group;
  record.excluded_channels = layer.excluded_channels;
  record.blend_if = layer.blend_if;
  record.advanced = layer.advanced;
  record.video = video_to_record(layer.video, store);
  return record;
}

} // namespace format
