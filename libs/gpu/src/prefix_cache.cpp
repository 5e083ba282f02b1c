/*
 * Keeps textures of partly composed layer stacks, one per tile origin, so that work below a chosen
 * mark can be reused. plan_prefix comes first in a compose: it compares document and layer keys
 * with those of its previous call, drops tiles that no longer match and selects a mark. store then
 * copies finished chunks into tiles, and lookup tells whether a chunk is already held and at what
 * offset. The byte count is shared by store, drop and clear and is held against the budget.
 */
#include "gpu/prefix_cache.hpp"

#include "gpu/rect_ops.hpp"

#include "compose/render_context_fingerprint.hpp"

#include <algorithm>
#include <limits>

namespace gpu {
namespace {

// Rounds towards negative infinity, so tiles left of or above zero align too: -1 with side 256
// gives -256, where plain division would give 0. Widening before the negation keeps the lowest
// int32 from overflowing.
std::int32_t floor_to(std::int32_t v, std::int32_t side) noexcept {
  const std::int64_t q = v >= 0 ? v / side : -((-std::int64_t{v} + side - 1) / side);
  return static_cast<std::int32_t>(q * side);
}

// At the upper end of the coordinate range a tile is cut short instead of wrapping to a negative
// edge.
std::int32_t saturating_add(std::int32_t a, std::int32_t b) noexcept {
  const std::int64_t s = std::int64_t{a} + b;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      s, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

bool contains(const geom::IntRect &outer, const geom::IntRect &inner) noexcept {
  return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && outer.x1 >= inner.x1 &&
         outer.y1 >= inner.y1;
}

bool deep_enough(const PrefixMark &m) { return m.pass_count >= 2; }

// Rule C: the second deepest mark of at least two passes, else the deepest, else none.
std::optional<PrefixMark> second_deepest(std::span<const PrefixMark> marks) {
  // The walk runs from the back, so marks must be ordered from shallow to deep. Pass counts 1, 3,
  // 5, 8 return the 5; counts 1, 8 return the 8, because the 1 is not deep enough.
  std::optional<PrefixMark> found;
  for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
    if (!deep_enough(*it))
      continue;
    if (found)
      return *it;
    found = *it;
  }
  return found;
}

} // namespace

geom::IntRect PrefixCache::tile_of(std::int32_t x, std::int32_t y) const noexcept {
  const std::int32_t x0 = floor_to(x, tile_size_), y0 = floor_to(y, tile_size_);
  return {x0, y0, saturating_add(x0, tile_size_), saturating_add(y0, tile_size_)};
}

// Tiles are keyed by their origin on the old grid, so none can be carried over to another size.
void PrefixCache::set_tile_size(std::int32_t tile, Backend &backend) {
  if (tile != tile_size_)
    clear(backend);
  tile_size_ = std::max(tile, 1);
}

// Invalidates `at`, so a caller that is iterating must take the next iterator first.
void PrefixCache::drop(Backend &backend,
                       std::map<std::pair<std::int32_t, std::int32_t>, PrefixTile>::iterator at) {
  backend.destroy_texture(at->second.texture);
  bytes_ -= std::min(bytes_, at->second.bytes);
  tiles_.erase(at);
}

// Forgetting the document key as well sends the next plan_prefix down its new-document branch. The
// budget and tile size stay.
void PrefixCache::clear(Backend &backend) {
  for (auto &[origin, tile] : tiles_)
    backend.destroy_texture(tile.texture);
  tiles_.clear();
  document_.reset();
  layers_.clear();
  layer_keys_.clear();
  selected_.reset();
  bytes_ = 0;
}

// Returns the budget in effect after the cap. When usage exceeds it, everything goes at once; no
// single tiles are picked for eviction.
std::uint64_t PrefixCache::set_budget(Backend &backend, std::uint64_t bytes) {
  budget_ = std::min(bytes, kMaxBudget);
  if (bytes == 0 || bytes_ > budget_)
    clear(backend);
  return budget_;
}

std::optional<PrefixMark> PrefixCache::plan_prefix(Backend &backend, const doc::Document &document,
                                                   std::span<const PrefixMark> marks) {
  if (budget_ == 0)
    return std::nullopt;
  const DocumentKey key{
      document.id,    document.size.width,        document.size.height,    document.mode,
      document.depth, document.icc_profile.get(), document.patterns.size()};
  std::vector<std::uint64_t> keys;
  keys.reserve(document.layers.size());
  for (const doc::Layer &layer : document.layers)
    keys.push_back(compose::layer_cache_key(layer));
  std::optional<PrefixMark> selected;
  if (!document_ || !(*document_ == key)) {
    clear(backend);
    selected = second_deepest(marks);
  } else {
    // n counts the leading layers whose keys are unchanged. Old keys A B C D against new A B X D
    // give n = 2, so only tiles with layer_end up to 2 can survive.
    std::size_t n = 0;
    while (n < keys.size() && n < layer_keys_.size() && keys[n] == layer_keys_[n])
      ++n;
    const bool changed = n != keys.size() || keys.size() != layer_keys_.size();
    for (auto it = tiles_.begin(); it != tiles_.end();) {
      // Even with unchanged layers, a tile goes once its mark is absent from the current plan.
      const bool keep = (!changed || n >= it->second.mark.layer_end) &&
                        std::ranges::find(marks, it->second.mark) != marks.end();
      auto next = std::next(it);
      if (!keep)
        drop(backend, it);
      it = next;
    }
    if (changed) {
      // After an edit, take the deepest mark that lies wholly below the first changed layer.
      // Further edits to that same layer then leave its tiles valid.
      for (auto it = marks.rbegin(); it != marks.rend(); ++it)
        if (it->layer_end <= n && deep_enough(*it)) {
          selected = *it;
          break;
        }
    } else if (selected_ && std::ranges::find(marks, *selected_) != marks.end()) {
      // Staying with the earlier mark keeps the stored tiles usable, since store discards a tile's
      // coverage when the mark differs.
      selected = selected_;
    } else {
      selected = second_deepest(marks);
    }
  }
  document_ = key;
  layers_ = document.layers;
  layer_keys_ = std::move(keys);
  selected_ = selected;
  return selected;
}

// The chunk must fit inside one covered rectangle; two that cover it only together count as a
// miss. An empty chunk hits if its tile has any coverage. The hit points into the map, so it is
// valid only until that tile is dropped.
std::optional<PrefixHit> PrefixCache::lookup(const geom::IntRect &chunk) const {
  const geom::IntRect tile = tile_of(chunk.x0, chunk.y0);
  const auto found = tiles_.find({tile.x0, tile.y0});
  if (found == tiles_.end() || found->second.covered.empty())
    return std::nullopt;
  if (!chunk.empty() && std::ranges::none_of(found->second.covered, [&](const geom::IntRect &c) {
        return contains(c, chunk);
      }))
    return std::nullopt;
  return PrefixHit{&found->second, chunk.x0 - tile.x0, chunk.y0 - tile.y0};
}

void PrefixCache::store(Backend &backend, const geom::IntRect &chunk, TextureId working,
                        TextureFormat format, const PrefixMark &mark) {
  if (chunk.empty())
    return;
  const geom::IntRect tile = tile_of(chunk.x0, chunk.y0);
  const std::uint64_t bytes =
      static_cast<std::uint64_t>(area(tile)) * (format == TextureFormat::Rgba32F ? 16 : 8);
  auto found = tiles_.find({tile.x0, tile.y0});
  if (found == tiles_.end()) {
    // Nothing is evicted to make room: a new tile that does not fit the remaining budget is simply
    // not cached.
    if (bytes == 0 || (budget_ > bytes_ ? budget_ - bytes_ : 0) < bytes)
      return;
    auto texture =
        backend.create_texture("vm_compose_prefix", static_cast<std::int32_t>(tile.width()),
                               static_cast<std::int32_t>(tile.height()), format);
    if (!texture)
      return;
    bytes_ += bytes;
    found =
        tiles_.emplace(std::pair{tile.x0, tile.y0}, PrefixTile{{}, *texture, mark, bytes}).first;
  }
  PrefixTile &entry = found->second;
  // The texture is reused, but its pixels belong to another depth of the stack, so its coverage
  // starts again from nothing.
  if (!(entry.mark == mark)) {
    entry.covered.clear();
    entry.mark = mark;
  }
  // A chunk spanning the whole tile is copied again and replaces all earlier coverage, while a
  // smaller one already covered returns without a copy.
  if (chunk == tile)
    entry.covered.clear();
  else if (std::ranges::any_of(entry.covered,
                               [&](const geom::IntRect &c) { return contains(c, chunk); }))
    return;
  // The chunk's pixels sit at the origin of `working`, whatever its document position, and move to
  // their offset within the tile.
  backend.copy_texture(
      working,
      {0, 0, static_cast<std::int32_t>(chunk.width()), static_cast<std::int32_t>(chunk.height())},
      entry.texture, chunk.x0 - tile.x0, chunk.y0 - tile.y0);
  entry.covered.push_back(chunk);
  if (std::ranges::any_of(entry.covered, [&](const geom::IntRect &c) { return contains(c, tile); }))
    entry.covered.assign(1, tile);
}

} // namespace gpu
