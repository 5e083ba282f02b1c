// What the commit uses of the layer arrangement family: comparing two layers field by field,
// and two states by what they render.

#include "family_services.hpp"
#include "layer_render_compare.hpp"
#include "surface_compare.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "doc/document.hpp"

namespace engine {
namespace {

bool same_mask(const std::optional<doc::Mask> &a, const std::optional<doc::Mask> &b) {
  // Settles the cases where one side is missing: two absent masks are equal, one absent mask is a
  // difference. Past this point both can be dereferenced.
  if (!a || !b)
    return !a && !b;
  return a->enabled == b->enabled && a->linked == b->linked && a->density == b->density &&
         a->feather == b->feather && same_surface(a->surface, b->surface);
}

bool same_cache(const std::optional<raster::Surface> &a, const std::optional<raster::Surface> &b) {
  // An absent cache is passed as a null pointer, so same_surface decides the mixed cases.
  return same_surface(a ? &*a : nullptr, b ? &*b : nullptr);
}

bool same_frames(const std::vector<raster::Surface> &a, const std::vector<raster::Surface> &b) {
  // The loop indexes both lists by the length of the first, so the lengths have to match before it
  // starts.
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same_surface(a[i], b[i]))
      return false;
  return true;
}

bool same_video(const std::optional<doc::LayerVideo> &a, const std::optional<doc::LayerVideo> &b) {
  if (!a || !b)
    return !a && !b;
  // The original frames are compared only when both sides have them; if just one has, the videos
  // differ.
  const bool originals = a->original_frames && b->original_frames
                             ? same_frames(*a->original_frames, *b->original_frames)
                             : !a->original_frames && !b->original_frames;
  return originals && same_frames(a->frames, b->frames) && a->source == b->source &&
         a->fps == b->fps && a->show_altered == b->show_altered;
}

bool same_content(const doc::LayerContent &a, const doc::LayerContent &b) {
  // Must come first: std::get<C>(b) below throws when b holds another kind than a.
  if (a.index() != b.index())
    return false;
  return std::visit(
      [&](const auto &x) {
        using C = std::decay_t<decltype(x)>;
        const C &y = std::get<C>(b);
        // The branches are chosen at compile time, since each content type has other fields and a
        // plain `if` would not compile for all of them.
        if constexpr (std::is_same_v<C, doc::RasterContent>)
          return same_surface(x.surface, y.surface);
        else if constexpr (std::is_same_v<C, doc::GroupContent>)
          return x.expanded == y.expanded && x.artboard == y.artboard;
        else if constexpr (std::is_same_v<C, doc::AdjustmentContent>)
          return x.adjustment == y.adjustment;
        else if constexpr (std::is_same_v<C, doc::FillContent>)
          return x.fill == y.fill;
        else if constexpr (std::is_same_v<C, doc::ShapeContent>)
          return x.path == y.path && x.fill == y.fill && x.stroke == y.stroke && x.live == y.live &&
                 same_cache(x.cache, y.cache);
        else if constexpr (std::is_same_v<C, doc::SmartContent>)
          return x.contents_id == y.contents_id && x.transform == y.transform &&
                 x.smart_filters == y.smart_filters && x.filters_enabled == y.filters_enabled &&
                 x.stack_mode == y.stack_mode && same_cache(x.cache, y.cache) &&
                 same_mask(x.filter_mask, y.filter_mask);
        else // a type layer renders through its cache; an edit of its text renews the cache
          return same_cache(x.cache, y.cache);
      },
      a);
}

// Leaves out a group's `expanded` flag, which same_content compares: opening or closing a group
// changes the list, not the picture. The artboard still counts.
bool same_content_render(const doc::LayerContent &a, const doc::LayerContent &b) {
  const auto *ga = std::get_if<doc::GroupContent>(&a);
  const auto *gb = std::get_if<doc::GroupContent>(&b);
  // If one side is a group, both must be. The null tests run before the artboards are read.
  if (ga || gb)
    return ga && gb && ga->artboard == gb->artboard;
  return same_content(a, b);
}

// The cache is a pair, and both halves must agree: equal surfaces with a different first member
// count as a difference.
bool same_fill_cache(const doc::Layer &a, const doc::Layer &b) {
  return a.fill_cache && b.fill_cache ? a.fill_cache->first == b.fill_cache->first &&
                                            same_surface(a.fill_cache->second, b.fill_cache->second)
                                      : !a.fill_cache && !b.fill_cache;
}

// A video without any frames counts as no frames, so such a layer can still compare as equal.
bool has_frames(const doc::Layer &layer) { return layer.video && !layer.video->frames.empty(); }

} // namespace

// Looks only at what affects the picture: name, locks, label, link group and the psd fields are
// left out, so a renamed layer is still equal here but not in layers_equal_shallow. Video and
// child layers are not compared either; layer_lists_render_same takes care of both.
bool layers_render_equal(const doc::Layer &a, const doc::Layer &b) {
  return a.id == b.id && a.visible == b.visible && a.blend == b.blend && a.opacity == b.opacity &&
         a.fill_opacity == b.fill_opacity && a.clipped == b.clipped && same_mask(a.mask, b.mask) &&
         a.vector_mask == b.vector_mask && a.effects == b.effects &&
         a.excluded_channels == b.excluded_channels && a.blend_if == b.blend_if &&
         a.advanced == b.advanced && same_content_render(a.content, b.content) &&
         same_fill_cache(a, b);
}

bool layer_lists_render_same(std::span<const doc::Layer> a, std::span<const doc::Layer> b,
                             std::size_t depth) {
  // Top-level layers have depth 0. Nesting beyond 255 is reported as different, which bounds the
  // recursion and never claims equality for layers that were not compared.
  if (depth > 255 || a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Frames on either side give "different" even if they are identical, because
    // layers_render_equal does not look at the video.
    if (has_frames(a[i]) || has_frames(b[i]) || !layers_render_equal(a[i], b[i]))
      return false;
    const auto *ca = doc::children_of(a[i]);
    const auto *cb = doc::children_of(b[i]);
    // A null child list means the layer has no children to compare. The first test catches a list
    // on one side only, so when `ca` is set `cb` can be dereferenced as well.
    if ((ca == nullptr) != (cb == nullptr) || (ca && !layer_lists_render_same(*ca, *cb, depth + 1)))
      return false;
  }
  return true;
}

// The canvas is compared first, so a difference there spares the walk through the layers.
bool layers_render_same(const doc::Document &a, const doc::Document &b) {
  return same_canvas(a, b) && layer_lists_render_same(a.layers, b.layers, 0);
}

// The entry's current state serves as the "after" side, so this has to run once the new state is
// in place; earlier, it would compare `before` with itself. Without an active entry nothing is
// stored.
void store_changed_region(Engine &engine, const doc::Document &before) {
  if (DocumentEntry *entry = active_entry(engine))
    entry->changed_region = region_between(before, *entry->state);
}

// Shallow means that a group's children are not visited: for a group, only `expanded` and
// `artboard` of its content are compared. In return it covers the fields that do not render, such
// as name, locks, label and psd data, and compares video frame by frame. A caller that needs whole
// trees compared must descend itself.
bool layers_equal_shallow(const doc::Layer &a, const doc::Layer &b) {
  const bool fill_caches = a.fill_cache && b.fill_cache
                               ? a.fill_cache->first == b.fill_cache->first &&
                                     same_surface(a.fill_cache->second, b.fill_cache->second)
                               : !a.fill_cache && !b.fill_cache;
  return a.id == b.id && a.name == b.name && a.visible == b.visible && a.locks == b.locks &&
         a.blend == b.blend && a.opacity == b.opacity && a.fill_opacity == b.fill_opacity &&
         a.clipped == b.clipped && same_mask(a.mask, b.mask) && a.vector_mask == b.vector_mask &&
         a.effects == b.effects && a.label == b.label && same_content(a.content, b.content) &&
         a.psd_blocks == b.psd_blocks && a.psd_id == b.psd_id && fill_caches &&
         a.link_group == b.link_group && a.excluded_channels == b.excluded_channels &&
         a.blend_if == b.blend_if && a.advanced == b.advanced && same_video(a.video, b.video);
}

} // namespace engine
