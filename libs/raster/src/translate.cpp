#include "raster/translate.hpp"

#include "tile_alloc.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace raster {
namespace {

constexpr bool meets(const geom::IntRect &t, const geom::IntRect &b) noexcept {
  return std::max(t.x0, b.x0) < std::min(t.x1, b.x1) && std::max(t.y0, b.y0) < std::min(t.y1, b.y1);
}

geom::IntRect moved(const geom::IntRect &r, std::int32_t dx, std::int32_t dy) noexcept {
  return {saturate_i32(std::int64_t{r.x0} + dx), saturate_i32(std::int64_t{r.y0} + dy),
          saturate_i32(std::int64_t{r.x1} + dx), saturate_i32(std::int64_t{r.y1} + dy)};
}

Surface translate_aligned(const Surface &source, std::int32_t dx, std::int32_t dy,
                          const geom::IntRect &bounds) {
  std::vector<std::pair<TileKey, TilePtr>> kept;
  for (const auto &[key, tile] : source.tiles)
    if (meets(tile_rect(key.tx, key.ty), bounds))
      kept.emplace_back(TileKey{saturate_i32(std::int64_t{key.tx} + (dx >> 8)),
                                saturate_i32(std::int64_t{key.ty} + (dy >> 8))},
                        tile);
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  Surface result{source.format, source.default_pixel, {}};
  for (auto &[key, tile] : kept)
    result.tiles.insert_or_assign(result.tiles.end(), key, std::move(tile));
  return result;
}

// Which tile buffers are uniform, and one representative tile per distinct uniform value.
class UniformTiles {
public:
  explicit UniformTiles(std::size_t bytes_per_pixel) : b_(bytes_per_pixel) {}

  // Index of the buffer's representative, or -1 when not uniform.
  int classify(const TilePtr &tile) {
    const auto [it, inserted] = known_.try_emplace(tile.get(), -1);
    if (inserted)
      it->second = classify_new(tile);
    return it->second;
  }
  const TilePtr &representative(int index) const { return representatives_[index]; }

private:
  int classify_new(const TilePtr &tile) {
    const auto bytes = tile->bytes();
    if (bytes.size() < b_ || !detail::tile_equals_row(*tile, detail::pixel_row(bytes.first(b_))))
      return -1;
    for (std::size_t i = 0; i < representatives_.size(); ++i)
      if (std::memcmp(representatives_[i]->bytes().data(), bytes.data(), b_) == 0)
        return static_cast<int>(i);
    representatives_.push_back(tile);
    return static_cast<int>(representatives_.size() - 1);
  }

  std::size_t b_;
  std::unordered_map<const Tile *, int> known_;
  std::vector<TilePtr> representatives_;
};

class GeneralTranslation {
public:
  GeneralTranslation(const Surface &source, std::int32_t dx, std::int32_t dy,
                     const geom::IntRect &bounds)
      : source_(source), dx_(dx), dy_(dy), bounds_(bounds), b_(source.format.bytes_per_pixel()),
        zero_default_(detail::all_zero(source.default_pixel)),
        default_row_(detail::pixel_row(source.default_pixel)), uniform_(b_) {}

  Surface run() {
    Surface result{source_.format, source_.default_pixel, {}};
    for (const TileKey key : destination_keys()) {
      if (auto tile = build(key))
        result.tiles.insert_or_assign(result.tiles.end(), key, std::move(tile));
    }
    return result;
  }

private:
  std::vector<TileKey> destination_keys() const {
    const geom::IntRect moved_bounds = moved(bounds_, dx_, dy_);
    std::vector<TileKey> keys;
    for (const auto &[key, tile] : source_.tiles) {
      const geom::IntRect t = tile_rect(key.tx, key.ty);
      if (!meets(t, bounds_))
        continue;
      const geom::IntRect clipped = intersect(moved(t, dx_, dy_), moved_bounds);
      const TileRange range = tile_range(clipped);
      for (std::int64_t ty = range.ty0; ty <= range.ty1 && !range.empty(); ++ty)
        for (std::int64_t tx = range.tx0; tx <= range.tx1; ++tx)
          keys.push_back({static_cast<std::int32_t>(tx), static_cast<std::int32_t>(ty)});
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
  }

  TilePtr build(TileKey key) {
    if (const auto shortcut = uniform_shortcut(key))
      return *shortcut;
    return assemble(key);
  }

  // Some(tile or null) when the destination's whole source area is stored uniform tiles of one
  // value; none when the tile has to be assembled.
  std::optional<TilePtr> uniform_shortcut(TileKey key) {
    const geom::IntRect d = tile_rect(key.tx, key.ty);
    const std::int64_t sx0 = std::int64_t{d.x0} - dx_, sy0 = std::int64_t{d.y0} - dy_;
    if (d.width() != 256 || d.height() != 256 || sx0 != saturate_i32(sx0) ||
        sy0 != saturate_i32(sy0) || sx0 + 256 != saturate_i32(sx0 + 256) ||
        sy0 + 256 != saturate_i32(sy0 + 256))
      return std::nullopt;
    const geom::IntRect s{static_cast<std::int32_t>(sx0), static_cast<std::int32_t>(sy0),
                          static_cast<std::int32_t>(sx0 + 256),
                          static_cast<std::int32_t>(sy0 + 256)};
    if (s.x0 < bounds_.x0 || s.x1 > bounds_.x1 || s.y0 < bounds_.y0 || s.y1 > bounds_.y1)
      return std::nullopt;
    const TileRange range = tile_range(s);
    int common = -1;
    for (std::int32_t ty = range.ty0; ty <= range.ty1; ++ty)
      for (std::int32_t tx = range.tx0; tx <= range.tx1; ++tx) {
        const auto it = source_.tiles.find({tx, ty});
        if (it == source_.tiles.end())
          return std::nullopt;
        const int index = uniform_.classify(it->second);
        if (index < 0 || (common >= 0 && index != common))
          return std::nullopt;
        common = index;
      }
    const TilePtr &rep = uniform_.representative(common);
    if (std::memcmp(rep->bytes().data(), source_.default_pixel.data(), b_) == 0)
      return TilePtr{};
    return rep;
  }

  void fill_default(std::uint8_t *dst, std::size_t pixels) const {
    if (!zero_default_)
      std::memcpy(dst, default_row_.data(), pixels * b_);
  }

  // Copies source row `sy`, destination columns [x_begin, x_end), run by run of source tiles.
  void copy_span(std::uint8_t *row, std::int64_t origin_x, std::int64_t sy, std::int64_t x_begin,
                 std::int64_t x_end) const {
    for (std::int64_t x = x_begin; x < x_end;) {
      const std::int64_t sx = x - dx_;
      const std::int64_t run = std::min(x_end - x, 256 - (sx & 255));
      std::uint8_t *dst = row + static_cast<std::size_t>(x - origin_x) * b_;
      const Tile *tile = find_tile(
          source_, tile_key_of(static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy)));
      if (tile)
        std::memcpy(dst,
                    tile->bytes().data() + pixel_index_in_tile(static_cast<std::int32_t>(sx),
                                                               static_cast<std::int32_t>(sy)) *
                                               b_,
                    static_cast<std::size_t>(run) * b_);
      else
        fill_default(dst, static_cast<std::size_t>(run));
      x += run;
    }
  }

  TilePtr assemble(TileKey key) const {
    auto tile = Tile::try_allocate(kTilePixels * b_);
    if (!tile)
      detail::out_of_memory(kTilePixels * b_);
    const std::int64_t ox = std::int64_t{key.tx} * 256, oy = std::int64_t{key.ty} * 256;
    const std::size_t row_bytes = 256 * b_;
    bool only_default = true;
    for (std::int64_t r = 0; r < 256; ++r) {
      std::uint8_t *row = tile->bytes().data() + static_cast<std::size_t>(r) * row_bytes;
      const std::int64_t sy = oy + r - dy_;
      const std::int64_t x_begin = std::max<std::int64_t>(std::int64_t{bounds_.x0} + dx_, ox);
      const std::int64_t x_end = std::min<std::int64_t>(std::int64_t{bounds_.x1} + dx_, ox + 256);
      if (sy < bounds_.y0 || sy >= bounds_.y1 || x_begin >= x_end) {
        fill_default(row, 256);
        continue;
      }
      fill_default(row, static_cast<std::size_t>(x_begin - ox));
      copy_span(row, ox, sy, x_begin, x_end);
      fill_default(row + static_cast<std::size_t>(x_end - ox) * b_,
                   static_cast<std::size_t>(ox + 256 - x_end));
      only_default = only_default && std::memcmp(row, default_row_.data(), row_bytes) == 0;
    }
    return only_default ? TilePtr{} : TilePtr{std::move(tile)};
  }

  const Surface &source_;
  std::int32_t dx_, dy_;
  geom::IntRect bounds_;
  std::size_t b_;
  bool zero_default_;
  std::vector<std::uint8_t> default_row_;
  UniformTiles uniform_;
};

} // namespace

Surface translate_surface(const Surface &source, std::int32_t dx, std::int32_t dy,
                          const geom::IntRect &bounds) {
  detail::expects_valid(source);
  if (((dx | dy) & 255) == 0)
    return translate_aligned(source, dx, dy, bounds);
  return GeneralTranslation(source, dx, dy, bounds).run();
}

} // namespace raster
