/*
 * Turns a layer, with the surfaces and settings it draws from, into a 64-bit cache key. hash_layer
 * appends fields to a byte string in a fixed order, recursing through groups, and siphash13 hashes
 * the finished string. Pixel surfaces enter by the addresses of their tiles rather than by pixel
 * values, so a key means something only within the running process. layer_fingerprint_in_context
 * adds a memo per layer, kept in the CompositeContext and guarded by its lock.
 */
#include "compose/render_context_fingerprint.hpp"

#include "compose/layer_pixels.hpp"
#include "shape_fields.hpp"

#include "base/siphash.hpp"
#include "doc/debug_text.hpp"
#include "raster/surface.hpp"

#include <cstring>
#include <type_traits>

namespace compose {
namespace {

template <class T> void put(std::string &out, const T &value) {
  static_assert(std::is_trivially_copyable_v<T>);
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

// The length goes first, so "ab" then "c" gives other bytes than "a" then "bc".
void put_text(std::string &out, const std::string &text) {
  put(out, static_cast<std::uint64_t>(text.size()));
  out += text;
}

} // namespace

// Cost grows with the number of tiles, not pixels. Pixels changed in place under the same address
// give the same result, so a key notices an edit only when the edit replaces the tile.
std::uint64_t surface_fingerprint(const raster::Surface &surface, TileRefs *tiles) {
  std::string inner;
  put(inner, static_cast<std::uint64_t>(surface.format.mode));
  put(inner, static_cast<std::uint64_t>(surface.format.sample));
  put(inner, static_cast<std::uint8_t>(surface.format.alpha));
  // Two surfaces with the same tiles but different default pixels must still differ.
  for (float v : raster::default_pixel_f32(surface))
    put(inner, v);
  std::uint64_t sum = 0;
  for (const auto &[key, tile] : surface.tiles) {
    const auto identity = reinterpret_cast<std::uintptr_t>(tile.get());
    // Packs the position beside the address: tx from bit 40 up, ty from bit 8. For tx 2 and ty 3
    // the position part is (2 << 40) | 0x300. The cast to 32 bits keeps a negative ty from
    // sign-extending over tx.
    std::uint64_t h = (std::uint64_t{identity} + 16) ^
                      ((static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.tx)) << 40) |
                       (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.ty)) << 8));
    // Mixing before the sum binds each address to its position, so two tiles that trade places
    // change the result.
    h *= 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    // A wrapping sum gives the same value in whatever order the tiles are visited.
    sum += h;
    if (tiles)
      tiles->push_back(tile);
  }
  put(inner, sum);
  return siphash13(inner);
}

namespace {

void put_surface(std::string &out, const raster::Surface *surface, TileRefs *tiles) {
  // A null surface still writes eight bytes, so the fields after it keep their places.
  put(out, surface ? surface_fingerprint(*surface, tiles) : std::uint64_t{0});
}

// Counts precede the subpaths and the knots, so moving a knot from one subpath to the next changes
// the bytes.
void put_path(std::string &out, const doc::Path &path) {
  put(out, static_cast<std::uint64_t>(path.subpaths.size()));
  for (const doc::Subpath &s : path.subpaths) {
    put(out, static_cast<std::uint8_t>(s.closed));
    put(out, static_cast<std::uint8_t>(s.op));
    put(out, static_cast<std::uint64_t>(s.knots.size()));
    for (const doc::Knot &k : s.knots)
      for (const geom::Point &p : {k.anchor, k.in_ctrl, k.out_ctrl}) {
        put(out, p.x);
        put(out, p.y);
      }
  }
  put(out, static_cast<std::uint8_t>(path.fill_rule));
  put(out, static_cast<std::uint8_t>(path.inverted));
}

void put_artboard(std::string &out, const std::optional<doc::Artboard> &artboard) {
  put(out, static_cast<std::uint8_t>(artboard.has_value()));
  if (!artboard)
    return;
  put(out, artboard->rect);
  // The index tells the kinds of background apart; only a colour adds a value of its own.
  put(out, static_cast<std::uint8_t>(artboard->background.index()));
  if (const auto *c = std::get_if<doc::Color>(&artboard->background)) {
    put(out, c->mode);
    put(out, c->c);
    put(out, c->alpha);
  }
}

// Stores addresses, so the set holds only while the layer vectors are neither resized nor moved.
void collect_layers(const std::vector<doc::Layer> &layers,
                    std::unordered_set<const doc::Layer *> &out) {
  for (const doc::Layer &layer : layers) {
    out.insert(&layer);
    if (const auto *children = doc::children_of(layer))
      collect_layers(*children, out);
  }
}

} // namespace

std::uint64_t siphash13(std::string_view bytes) noexcept { return base::siphash13(bytes); }

// Leaves out the layer's own visibility, opacity, clipping and blend mode. A group appends those
// for its children, because there they shape the group's result.
void hash_layer(const doc::Layer &layer, std::string &out, TileRefs *tiles) {
  put(out, layer.id);
  put(out, layer.fill_opacity);
  if (const auto *r = std::get_if<doc::RasterContent>(&layer.content)) {
    put_surface(out, &r->surface, tiles);
  } else if (const auto *g = std::get_if<doc::GroupContent>(&layer.content)) {
    for (const doc::Layer &child : g->children) {
      put(out, static_cast<std::uint8_t>(child.visible));
      put(out, child.opacity);
      put(out, static_cast<std::uint8_t>(child.clipped));
      put_text(out, std::string(doc::blend_mode_name(child.blend)));
      hash_layer(child, out, tiles);
    }
    put_artboard(out, g->artboard);
    // Closes the child list, whose length is not written in front of it.
    put(out, std::uint8_t{255});
  } else if (const auto *a = std::get_if<doc::AdjustmentContent>(&layer.content)) {
    put_text(out, doc::debug_text(a->adjustment));
    put(out, std::uint8_t{255});
  } else if (const auto *f = std::get_if<doc::FillContent>(&layer.content)) {
    put_text(out, doc::debug_text(f->fill));
    // A cached surface made for an earlier fill is left out of the key.
    if (layer.fill_cache && layer.fill_cache->first == f->fill)
      put_surface(out, &layer.fill_cache->second, tiles);
  } else {
    put_surface(out, layer_content_surface(layer), tiles);
    // A shape is also drawn from its own fields (its fill and stroke apart, its path as the
    // effects' shape), not only through its stored rendering.
    if (const auto *shape = std::get_if<doc::ShapeContent>(&layer.content)) {
      std::string fields;
      append_shape_fields(fields, *shape);
      put_text(out, fields);
    }
  }
  if (layer.mask) {
    put_surface(out, &layer.mask->surface, tiles);
    put(out, static_cast<std::uint8_t>(layer.mask->enabled));
    put(out, layer.mask->density);
    put(out, layer.mask->feather);
  }
  if (layer.vector_mask) {
    put_path(out, layer.vector_mask->path);
    put(out, static_cast<std::uint8_t>(layer.vector_mask->enabled));
    put(out, static_cast<std::uint8_t>(layer.vector_mask->linked));
    put(out, layer.vector_mask->density);
    put(out, layer.vector_mask->feather);
  }
  put_text(out, doc::debug_text(layer.effects));
  put(out, static_cast<std::uint64_t>(layer.advanced.knockout));
  for (bool b : {layer.advanced.blendInterior, layer.advanced.blendClipped,
                 layer.advanced.transparencyShapes, layer.advanced.layerMaskHidesEffects,
                 layer.advanced.vectorMaskHidesEffects})
    put(out, static_cast<std::uint8_t>(b));
  put(out, static_cast<std::uint64_t>(layer.blend_if.ranges.size()));
  for (const doc::BlendIfChannel &c : layer.blend_if.ranges)
    for (const doc::BlendRange &r : {c.this_layer, c.underlying})
      for (const doc::BlendLimit &l : {r.black, r.white}) {
        put(out, l.first);
        put(out, l.second);
      }
  put(out, std::uint8_t{254});
}

std::uint64_t layer_cache_key(const doc::Layer &layer) {
  std::string bytes;
  hash_layer(layer, bytes);
  return siphash13(bytes);
}

std::uint64_t layer_fingerprint_in_context(const doc::Layer &layer, CompositeContext &context) {
  std::call_once(context.layers_built, [&] {
    // Without a document the set stays empty and each call hashes afresh. Once call_once returns,
    // the set is only read here, so the lookup below takes no lock.
    if (context.document)
      collect_layers(context.document->layers, context.document_layers);
  });
  // The address of a layer outside the document may later belong to another layer, so its key is
  // not memoized.
  if (!context.document_layers.contains(&layer))
    return layer_cache_key(layer);
  // Held during the hashing too, so threads asking for the same layer wait for one result. An
  // existing entry is returned as it is, which requires the layer to stay unchanged while the
  // context is in use.
  const std::lock_guard guard(context.fingerprint_lock);
  const auto [it, fresh] = context.layer_fingerprints.try_emplace(&layer, 0);
  if (fresh)
    it->second = layer_cache_key(layer);
  return it->second;
}

} // namespace compose
