#pragma once
// The prefix cache: while the user works on an upper layer, the layers below composite to the
// same result every frame. For each GPU tile the cache keeps a texture of the composite of the
// plan's first passes up to a prefix mark (a point where one slot alone holds everything so
// far). At the start of an interactive compose it compares the document with the copy it kept,
// drops what no longer holds and selects a mark; chunks then restore the prefix instead of
// running its passes, or store it for the next compose. Its textures count against its own
// budget. Used by the compositor's thread only.

#include "gpu/backend.hpp"
#include "gpu/pass_plan.hpp"

#include "doc/document.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace gpu {

struct PrefixTile {
  std::vector<geom::IntRect> covered; // chunks of the tile the texture holds
  TextureId texture = 0;
  PrefixMark mark;
  std::uint64_t bytes = 0;
};

struct PrefixHit {
  const PrefixTile *tile = nullptr;
  std::int32_t dx = 0; // the chunk's offset in the tile
  std::int32_t dy = 0;
};

class PrefixCache {
public:
  explicit PrefixCache(std::uint64_t budget) : budget_(budget) {}

  void set_tile_size(std::int32_t tile, Backend &backend);
  // Prunes against the document and returns the selected mark.
  [[nodiscard]] std::optional<PrefixMark>
  plan_prefix(Backend &backend, const doc::Document &document, std::span<const PrefixMark> marks);
  [[nodiscard]] std::optional<PrefixHit> lookup(const geom::IntRect &chunk) const;
  void store(Backend &backend, const geom::IntRect &chunk, TextureId working, TextureFormat format,
             const PrefixMark &mark);
  void clear(Backend &backend);
  // The new budget: min(bytes, 512 MiB); the cache is emptied when it no longer fits.
  std::uint64_t set_budget(Backend &backend, std::uint64_t bytes);

  // The id of the document the cache remembers, if any.
  [[nodiscard]] std::optional<std::uint64_t> document() const noexcept {
    return document_ ? std::optional(document_->id) : std::nullopt;
  }
  [[nodiscard]] std::uint64_t budget() const noexcept { return budget_; }
  [[nodiscard]] std::uint64_t bytes() const noexcept { return bytes_; }
  [[nodiscard]] std::size_t tiles() const noexcept { return tiles_.size(); }

  static constexpr std::uint64_t kMaxBudget = 536'870'912;

private:
  // The document record apart from its layers, as far as compositing reads it.
  struct DocumentKey {
    std::uint64_t id = 0;
    std::uint32_t width = 0, height = 0;
    color::ColorMode mode = color::ColorMode::Rgb;
    color::SampleFormat depth = color::SampleFormat::U8;
    const void *profile = nullptr;
    std::size_t patterns = 0;
    friend bool operator==(const DocumentKey &, const DocumentKey &) = default;
  };
  [[nodiscard]] geom::IntRect tile_of(std::int32_t x, std::int32_t y) const noexcept;
  void drop(Backend &backend,
            std::map<std::pair<std::int32_t, std::int32_t>, PrefixTile>::iterator at);

  std::map<std::pair<std::int32_t, std::int32_t>, PrefixTile> tiles_; // by tile origin
  std::uint64_t budget_ = 0;
  std::uint64_t bytes_ = 0;
  std::int32_t tile_size_ = 2048;
  std::optional<DocumentKey> document_;
  // Copies of the top-level layers: they keep the tiles alive, so the fingerprints that compare
  // them by tile identity stay sound.
  std::vector<doc::Layer> layers_;
  std::vector<std::uint64_t> layer_keys_;
  std::optional<PrefixMark> selected_;
};

} // namespace gpu
