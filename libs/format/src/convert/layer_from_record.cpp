/*
 * Builds document layers from manifest records, working from the leaves upward: a group's children
 * are converted first and then moved into the group's content. Each record's content is dispatched
 * on its kind, while surfaces and blobs are loaded through the shared open context. That context
 * also carries the id maps, which let smart objects share contents and let later references find
 * the new layer ids. The first failing step ends the conversion and its error is passed up
 * unchanged.
 */
#include "format/layer_from_record.hpp"

#include "convert/open_maps.hpp"
#include "doc/ids.hpp"
#include "format/hex_key.hpp"
#include "format/perspective_matrix.hpp"
#include "format/surface_from_record.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace format {
namespace {

// Merges several lambdas into one callable, so that std::visit picks the arm by the type of the
// stored alternative.
template <class... F> struct Overload : F... { using F::operator()...; };
template <class... F> Overload(F...) -> Overload<F...>;

template <class T> using Result = std::expected<T, BundleError>;

BundleError corrupt(std::string text) {
  return BundleError{BundleError::Kind::Corrupt, std::move(text), 0, 0};
}

// No hash gives empty bytes and counts as success; a hash that is present but cannot be read is an
// error.
Result<doc::SharedBytes> optional_blob(const std::optional<std::string> &hash,
                                       OpenContext &context) {
  if (!hash)
    return doc::SharedBytes{};
  return context.reader.read_blob(*hash);
}

Result<doc::Mask> mask_from_record(const MaskM &record, OpenContext &context) {
  auto surface = surface_from_record(record.surface, context);
  if (!surface)
    return std::unexpected(surface.error());
  return doc::Mask{record.enabled, std::move(*surface), record.linked, record.density,
                   record.feather};
}

// Knots must run from exactly 0 to exactly 1 and rise strictly: {0, 0.5, 1} passes, {0, 0.5, 0.5,
// 1} does not. The negated comparison also turns away NaN, for which a plain <= test would be
// false.
bool rising_unit_knots(const std::vector<double> &knots) noexcept {
  if (knots.size() < 2 || knots.front() != 0.0 || knots.back() != 1.0)
    return false;
  for (std::size_t i = 1; i < knots.size(); ++i)
    if (!(knots[i] > knots[i - 1]))
      return false;
  return true;
}

// Chooses the runtime id that ties smart objects with the same contents together. A stored
// contents id decides first, then a linked file's path; with neither, the object gets an id of its
// own.
std::uint64_t smart_contents_id(const SmartContentM &record, OpenContext &context) {
  auto &maps = *context.maps;
  if (record.contents_id) {
    // One call both looks up and inserts. The 0 is a placeholder that is replaced at once when the
    // entry is new, so a second object with the same stored id gets the id chosen for the first.
    const auto [it, added] = maps.contents_ids.try_emplace(*record.contents_id, 0);
    if (added)
      it->second = context.keep_ids ? *record.contents_id : doc::next_id();
    return it->second;
  }
  const auto *linked = std::get_if<LinkedSourceM>(&record.source);
  // Without a stored id, two objects that link to the same path still share one id. An empty path
  // says nothing about the contents, so it must not join objects together.
  if (linked && !linked->path.empty()) {
    const auto [it, added] = maps.linked_contents.try_emplace(linked->path, 0);
    if (added)
      it->second = doc::next_id();
    return it->second;
  }
  return doc::next_id();
}

// A linked source keeps just its path, and the file is not opened here. An embedded source has its
// blob read now, so a bad blob fails the whole layer.
Result<doc::SmartSource> smart_source(const SmartSourceM &record, OpenContext &context) {
  if (const auto *linked = std::get_if<LinkedSourceM>(&record))
    return doc::LinkedSource{linked->path};
  // std::get throws on any other alternative, so a new kind of source needs its own branch before
  // this line.
  const auto &embedded = std::get<EmbeddedSourceM>(record);
  auto bytes = context.reader.read_blob(embedded.blob);
  if (!bytes)
    return std::unexpected(bytes.error());
  return doc::EmbeddedSource{embedded.file_name, std::move(*bytes)};
}

Result<doc::LayerContent> smart_from_record(const SmartContentM &record, OpenContext &context) {
  doc::SmartContent smart;
  smart.contents_id = std::to_string(smart_contents_id(record, context));
  auto source = smart_source(record.source, context);
  if (!source)
    return std::unexpected(source.error());
  smart.source = std::move(*source);
  if (record.filter_mask) {
    auto mask = mask_from_record(*record.filter_mask, context);
    if (!mask)
      return std::unexpected(mask.error());
    smart.filter_mask = std::move(*mask);
  }
  // A warp without a mesh is kept as it is. One whose mesh fails usable_mesh is left out whole,
  // and the layer still opens, without that warp.
  if (record.warp && (!record.warp->mesh || usable_mesh(*record.warp->mesh)))
    smart.warp = record.warp;
  // One infinite or NaN value is enough to leave the perspective unset; this too is not treated as
  // an error.
  if (record.perspective &&
      std::ranges::all_of(*record.perspective, [](double v) { return std::isfinite(v); }))
    smart.perspective = perspective_corners(*record.perspective);
  auto cache = optional_surface_from_record(record.cache, context);
  if (!cache)
    return std::unexpected(cache.error());
  smart.cache = std::move(*cache);
  auto raw = optional_blob(record.psd_raw, context);
  if (!raw)
    return std::unexpected(raw.error());
  smart.psd_raw = std::move(*raw);
  smart.transform = record.transform;
  smart.smart_filters = record.smart_filters;
  smart.filters_enabled = record.filters_enabled;
  smart.stack_mode = record.stack_mode;
  return smart;
}

// Converts the part of a layer that depends on its kind. The children are moved from only when the
// content is a group, so the caller must not use them afterwards.
Result<doc::LayerContent> content_from_record(const ContentM &content, OpenContext &context,
                                              std::vector<doc::Layer> &children) {
  // Every arm spells out the same return type because std::visit requires it. There is no
  // catch-all arm, so a new content kind fails to compile until it is handled here.
  return std::visit(Overload{
                        [&](const RasterContentM &c) -> Result<doc::LayerContent> {
                          auto surface = surface_from_record(c.surface, context);
                          if (!surface)
                            return std::unexpected(surface.error());
                          return doc::RasterContent{std::move(*surface)};
                        },
                        [&](const GroupContentM &c) -> Result<doc::LayerContent> {
                          // The group's own child records are not read here; they were converted
                          // before this call and arrive in children.
                          return doc::GroupContent{std::move(children), c.expanded, c.artboard};
                        },
                        [&](const AdjustmentContentM &c) -> Result<doc::LayerContent> {
                          return doc::AdjustmentContent{c.adjustment};
                        },
                        [&](const FillContentM &c) -> Result<doc::LayerContent> {
                          return doc::FillContent{c.fill};
                        },
                        [&](const TextContentM &c) -> Result<doc::LayerContent> {
                          // The cached surface is loaded before the raw blob, so when both are bad
                          // the error of the surface is the one reported.
                          auto cache = optional_surface_from_record(c.cache, context);
                          if (!cache)
                            return std::unexpected(cache.error());
                          auto raw = optional_blob(c.psd_raw, context);
                          if (!raw)
                            return std::unexpected(raw.error());
                          return doc::TextContent{
                              c.text, c.font_family,     c.size_pt,      c.color,       c.transform,
                              c.runs, c.paragraphs,      c.shape,        c.orientation, c.antialias,
                              c.warp, std::move(*cache), std::move(*raw)};
                        },
                        [&](const ShapeContentM &c) -> Result<doc::LayerContent> {
                          auto cache = optional_surface_from_record(c.cache, context);
                          if (!cache)
                            return std::unexpected(cache.error());
                          auto raw = optional_blob(c.psd_raw, context);
                          if (!raw)
                            return std::unexpected(raw.error());
                          return doc::ShapeContent{c.path, c.fill,          c.stroke,
                                                   c.live, std::move(*raw), std::move(*cache)};
                        },
                        [&](const SmartContentM &c) -> Result<doc::LayerContent> {
                          return smart_from_record(c, context);
                        },
                    },
                    content);
}

// Frames keep the order of their records, and one bad frame fails the whole list.
Result<std::vector<raster::Surface>> frames_from_record(const std::vector<SurfaceM> &records,
                                                        OpenContext &context) {
  std::vector<raster::Surface> frames;
  frames.reserve(records.size());
  for (const SurfaceM &record : records) {
    auto frame = surface_from_record(record, context);
    if (!frame)
      return std::unexpected(frame.error());
    frames.push_back(std::move(*frame));
  }
  return frames;
}

Result<doc::LayerVideo> video_from_record(const VideoDataM &record, OpenContext &context) {
  doc::LayerVideo video;
  auto frames = frames_from_record(record.frames, context);
  if (!frames)
    return std::unexpected(frames.error());
  video.frames = std::move(*frames);
  if (record.original_frames) {
    // Original frames pair with edited frames by count, so 3 edited frames with 2 originals are
    // refused. The check comes before the originals are read, which spares loading tiles for a
    // record that will be rejected.
    if (record.original_frames->size() != video.frames.size())
      return std::unexpected(corrupt("video original frame count differs from edited frame count"));
    auto originals = frames_from_record(*record.original_frames, context);
    if (!originals)
      return std::unexpected(originals.error());
    video.original_frames = std::move(*originals);
  }
  // Any other kind of source leaves video.source at its default.
  if (const auto *file = std::get_if<VideoFile>(&record.source))
    video.source = file->path;
  video.fps = record.fps;
  video.show_altered = record.show_altered;
  return video;
}

// Each stored block pairs a key in hex text with the hash of its data. The key is decoded to raw
// bytes, and a key that does not parse makes the file corrupt rather than dropping the block.
Result<std::vector<doc::PsdBlock>> psd_blocks_from_record(const std::vector<PsdBlockM> &records,
                                                          OpenContext &context) {
  std::vector<doc::PsdBlock> blocks;
  blocks.reserve(records.size());
  for (const auto &[key_text, hash] : records) {
    auto key = parse_hex_key(key_text);
    if (!key)
      return std::unexpected(corrupt(key.error()));
    auto data = context.reader.read_blob(hash);
    if (!data)
      return std::unexpected(data.error());
    blocks.push_back(doc::PsdBlock{std::string(key->begin(), key->end()), std::move(*data)});
  }
  return blocks;
}

} // namespace

// Tells whether a warp mesh can be used: both knot lists must be valid, the point count must match
// them, and every coordinate must be finite.
bool usable_mesh(const geom::BezierMesh &mesh) noexcept {
  if (!rising_unit_knots(mesh.us) || !rising_unit_knots(mesh.vs))
    return false;
  // Neighbouring cubic patches share their edge points, so n knots need 3n - 2 points along an
  // axis: 2 by 2 knots need 4 * 4 = 16 points, 3 by 2 need 7 * 4 = 28. The knot check above
  // guarantees at least 2 knots, so the subtraction cannot wrap below zero.
  if (mesh.points.size() != (3 * mesh.us.size() - 2) * (3 * mesh.vs.size() - 2))
    return false;
  for (const geom::Point &p : mesh.points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
      return false;
  return true;
}

// Layer comps use this as well as layers, so a change here affects the effects stored in comp
// states.
Result<doc::Effects> effects_from_record(const EffectsM &record, OpenContext &context) {
  doc::Effects effects;
  effects.items = record.items;
  auto raw = optional_blob(record.psd_raw, context);
  if (!raw)
    return std::unexpected(raw.error());
  effects.psd_raw = std::move(*raw);
  effects.enabled = record.enabled;
  effects.reference = record.reference;
  return effects;
}

// Expects children to be converted already and in order. They end up in the layer only if its
// content is a group.
Result<doc::Layer> layer_from_record(const LayerM &record, OpenContext &context,
                                     std::vector<doc::Layer> children) {
  doc::Layer layer;
  // The order of the loading steps decides which error is reported when a record has several
  // faults: content, mask, fill cache, PSD blocks, effects, then video.
  auto content = content_from_record(record.content, context, children);
  if (!content)
    return std::unexpected(content.error());
  layer.content = std::move(*content);
  if (record.mask) {
    auto mask = mask_from_record(*record.mask, context);
    if (!mask)
      return std::unexpected(mask.error());
    layer.mask = std::move(*mask);
  }
  if (record.fill_cache) {
    auto surface = surface_from_record(record.fill_cache->surface, context);
    if (!surface)
      return std::unexpected(surface.error());
    layer.fill_cache.emplace(record.fill_cache->fill, std::move(*surface));
  }
  auto blocks = psd_blocks_from_record(record.psd_blocks, context);
  if (!blocks)
    return std::unexpected(blocks.error());
  layer.psd_blocks = std::move(*blocks);

  // Children received their ids before this point, because they were converted first. The pair is
  // recorded even when ids are kept, so that translated_layer_ref can resolve stored references
  // the same way in both modes.
  layer.id = context.keep_ids ? record.id : doc::next_id();
  context.map_layer_id(record.id, layer.id);

  layer.name = record.name;
  layer.vector_mask = record.vector_mask;
  auto effects = effects_from_record(record.effects, context);
  if (!effects)
    return std::unexpected(effects.error());
  layer.effects = std::move(*effects);
  layer.visible = record.visible;
  layer.locks = record.locks;
  layer.blend = record.blend;
  layer.opacity = record.opacity;
  layer.fill_opacity = record.fill_opacity;
  layer.clipped = record.clipped;
  layer.label = record.label;
  layer.psd_id = record.psd_id;
  layer.link_group = record.link_group;
  layer.excluded_channels = record.excluded_channels;
  layer.blend_if = record.blend_if;
  layer.advanced = record.advanced;
  if (record.video) {
    auto video = video_from_record(*record.video, context);
    if (!video)
      return std::unexpected(video.error());
    layer.video = std::move(*video);
  }
  return layer;
}

// Converts a layer and everything below it, depth first. The depth is checked before descending,
// which bounds the recursion for a deeply nested file: a layer at kMaxLayerDepth is accepted and
// one level deeper gives a Limit error.
Result<doc::Layer> layer_tree_from_record(const LayerM &record, OpenContext &context,
                                          std::size_t depth) {
  if (depth > kMaxLayerDepth)
    return std::unexpected(
        BundleError{BundleError::Kind::Limit,
                    fmt::format("layer groups nested deeper than {}", kMaxLayerDepth), 0, 0});
  std::vector<doc::Layer> children;
  // Layers that are not groups skip this and pass an empty list on. Within a group, one failing
  // child fails the group and so the whole tree.
  if (const auto *group = std::get_if<GroupContentM>(&record.content)) {
    children.reserve(group->children.size());
    for (const LayerM &child : group->children) {
      auto layer = layer_tree_from_record(child, context, depth + 1);
      if (!layer)
        return std::unexpected(layer.error());
      children.push_back(std::move(*layer));
    }
  }
  return layer_from_record(record, context, std::move(children));
}

} // namespace format
