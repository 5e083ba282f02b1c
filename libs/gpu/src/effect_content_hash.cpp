/*
 * Hashes what a layer's effect shape depends on, so the map cache can tell whether an entry still
 * fits. A group mixes in its children and its mask through the compose library, while other layers
 * feed their settings, content kind and masks. Both paths push values through a Feed into one
 * SipHash, so the order and the width of the writes are part of the result. Adding, dropping or
 * reordering a write changes the hashes.
 */
#include "gpu/effect_map_cache.hpp"

#include "gpu/effects_fallback.hpp"

#include "base/siphash.hpp"
#include "compose/layer_bounds.hpp"
#include "compose/layer_pixels.hpp"
#include "doc/debug_text.hpp"

#include <cstring>
#include <type_traits>

namespace gpu::fx {
namespace {

class Feed {
public:
  // The value goes in as its bytes in memory, so the type decides how many bytes are hashed.
  // Padding inside a struct would bring in unspecified bytes, so pass scalars.
  template <class T> void number(T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    hasher_.write(std::span<const std::uint8_t>(bytes, sizeof(T)));
  }
  void text(std::string_view s) {
    hasher_.write(s);
    // 0xFF cannot occur in UTF-8 and marks the end of the text, so "ab" followed by "c" differs
    // from "a" followed by "bc".
    number(std::uint8_t{0xFF});
  }
  void point(const geom::Point &p) {
    number(p.x);
    number(p.y);
  }
  void path(const doc::Path &p) {
    number(static_cast<std::uint8_t>(p.fill_rule));
    number(static_cast<std::uint8_t>(p.inverted));
    // Each count goes in before its items, so the same knots divided differently between subpaths
    // give different input.
    number(static_cast<std::uint64_t>(p.subpaths.size()));
    for (const doc::Subpath &s : p.subpaths) {
      number(static_cast<std::uint8_t>(s.closed));
      number(static_cast<std::uint8_t>(s.op));
      number(static_cast<std::uint64_t>(s.knots.size()));
      for (const doc::Knot &k : s.knots) {
        point(k.anchor);
        point(k.in_ctrl);
        point(k.out_ctrl);
      }
    }
  }
  void vector_mask(const std::optional<doc::VectorMask> &m) {
    // Presence is written first: a missing mask feeds a single 0, a present one feeds 1 and then
    // its values.
    number(static_cast<std::uint8_t>(m.has_value()));
    if (!m)
      return;
    path(m->path);
    number(static_cast<std::uint8_t>(m->enabled));
    number(m->density);
    number(m->feather);
  }
  // The pixel format and default pixel: what a surface shows where it has no tiles.
  void format(const raster::Surface &s) {
    number(static_cast<std::uint8_t>(s.format.mode));
    number(static_cast<std::uint8_t>(s.format.sample));
    number(static_cast<std::uint8_t>(s.format.alpha));
    hasher_.write(std::span<const std::uint8_t>(s.default_pixel));
    number(std::uint8_t{0xFF});
  }
  void mask_settings(const doc::Mask &m) {
    number(static_cast<std::uint8_t>(m.enabled));
    number(m.density);
    number(m.feather);
  }
  // Unlike text, this adds no end mark, so the bytes run straight into the next write.
  void bytes(std::string_view s) { hasher_.write(s); }
  std::uint64_t finish() { return hasher_.finish(); }

private:
  base::SipHasher hasher_{1, 3};
};

// Fills and shapes are handled by plain_layer_hash before this is reached. Shapes write 5 there,
// so a number added here must not be 5.
std::uint8_t kind_number(const doc::LayerContent &content) {
  if (std::holds_alternative<doc::AdjustmentContent>(content))
    return 2;
  if (std::holds_alternative<doc::TextContent>(content))
    return 4;
  if (std::holds_alternative<doc::SmartContent>(content))
    return 6;
  return 0;
}

// A layer other than a group: its tiles are tracked by the entry's snapshots, not hashed.
std::uint64_t plain_layer_hash(const doc::Document &document, const doc::Layer &layer) {
  Feed feed;
  feed.number(document.global_light.angle);
  feed.number(document.global_light.altitude);
  feed.number(layer.id);
  if (const auto *fill = std::get_if<doc::FillContent>(&layer.content)) {
    feed.text(doc::debug_text(fill->fill));
    const geom::IntRect canvas{0, 0, static_cast<std::int32_t>(document.size.width),
                               static_cast<std::int32_t>(document.size.height)};
    // The bounds are computed against the canvas, so a canvas resize that alters them changes the
    // hash although the fill stays the same.
    const geom::IntRect extent = compose::layer_bounds(layer, canvas);
    for (std::int32_t v : {extent.x0, extent.y0, extent.x1, extent.y1})
      feed.number(v);
    // content_surface in the map cache uses the cached fill surface under this same condition, so
    // a cache that becomes current or stale changes the hash as well.
    feed.number(
        static_cast<std::uint8_t>(layer.fill_cache && layer.fill_cache->first == fill->fill));
  } else if (const auto *shape = std::get_if<doc::ShapeContent>(&layer.content)) {
    feed.number(std::uint8_t{5});
    if (!vector_flag(layer))
      feed.path(shape->path);
  } else {
    feed.number(kind_number(layer.content));
  }
  if (const raster::Surface *s = compose::layer_content_surface(layer))
    feed.format(*s);
  if (layer.mask) {
    // A disabled mask leaves out its surface format but still feeds its settings.
    if (layer.mask->enabled)
      feed.format(layer.mask->surface);
    feed.mask_settings(*layer.mask);
  }
  feed.vector_mask(layer.vector_mask);
  // The effect shape follows these switches too (transparency shapes, hiding masks).
  for (bool b : {layer.advanced.transparencyShapes, layer.advanced.layerMaskHidesEffects,
                 layer.advanced.vectorMaskHidesEffects})
    feed.number(static_cast<std::uint8_t>(b));
  return feed.finish();
}

} // namespace

// validate compares hashes without keep and passes keep when it stores a group's entry, so passing
// it must not change the number returned.
std::uint64_t content_hash(const doc::Document &document, const doc::Layer &layer,
                           compose::TileRefs *keep) {
  const auto *group = std::get_if<doc::GroupContent>(&layer.content);
  if (!group)
    return plain_layer_hash(document, layer);
  Feed feed;
  feed.number(document.global_light.angle);
  feed.number(document.global_light.altitude);
  for (const doc::Layer &child : group->children) {
    // Children are fed in list order, each with these four settings ahead of its own bytes, so
    // swapping two different children changes the input.
    feed.number(static_cast<std::uint8_t>(child.visible));
    feed.number(static_cast<std::uint8_t>(child.clipped));
    feed.number(child.opacity);
    feed.number(static_cast<std::uint8_t>(child.blend));
    std::string bytes;
    compose::hash_layer(child, bytes, keep);
    feed.bytes(bytes);
  }
  if (layer.mask) {
    feed.mask_settings(*layer.mask);
    // For a group the mask surface enters the hash through its fingerprint, whether or not the
    // mask is enabled.
    feed.number(compose::surface_fingerprint(layer.mask->surface, keep));
  }
  feed.vector_mask(layer.vector_mask);
  return feed.finish();
}

} // namespace gpu::fx
