#pragma once
// The state one bundle open lends to every conversion of its records.
//
// `ContentReader` hands out a bundle's tiles and blobs by hash, each verified: the hash text must
// be 64 lowercase hex digits, the stored entry is decoded within its size limit, the decoded
// bytes must hash to the name ("{entry}: content does not match its hash"), and everything
// decoded counts against the open's budget ("bundle expands beyond {} bytes"; a tile counts its
// exact length before it is read, a blob its decoded length). A blob read twice in one open is
// the same shared buffer; tiles are not cached here (the open's tile cache shares them).
//
// `OpenContext` maps the ids written in the manifest to the ids the runtime layers and smart
// objects get, and shares every tile between the surfaces of one open by (sample format, hash).

#include "doc/shared_bytes.hpp"
#include "format/bundle_source.hpp"
#include "pixel/pixel_format.hpp"
#include "raster/tile.hpp"

#include <algorithm>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace format {

struct OpenLimits {
  std::uint64_t max_manifest_bytes = std::uint64_t{256} << 20;
  std::uint64_t max_blob_bytes = std::uint64_t{1} << 30;
  std::uint64_t max_expanded_bytes = std::uint64_t{16} << 30;
  std::uint64_t max_canvas_pixels = 90'000'000'000;
  std::uint32_t max_canvas_side = 300'000;
  bool keep_ids = true;
};

// True for exactly 64 digits 0-9 and a-f.
bool is_content_hash(std::string_view text) noexcept;

class ContentReader {
public:
  ContentReader(const BundleSource &source, const OpenLimits &limits);
  ~ContentReader();

  // Exactly `length` bytes of "tiles/{hash}.zst".
  [[nodiscard]] std::expected<std::vector<std::uint8_t>, BundleError>
  read_tile(std::string_view hash, std::uint64_t length);
  // The bytes of "blobs/{hash}.zst", shared with every other read of the same hash.
  [[nodiscard]] std::expected<doc::SharedBytes, BundleError> read_blob(std::string_view hash);

  std::uint64_t expanded_bytes() const noexcept { return expanded_; }

  // For reading tiles ahead on several threads: counts `bytes` only when the budget still
  // holds them, and the verified read of a tile that counts nothing (safe to call at once from
  // several threads over a source that is only read).
  [[nodiscard]] bool try_count_expanded(std::uint64_t bytes) noexcept;
  void give_back_expanded(std::uint64_t bytes) noexcept { expanded_ -= std::min(bytes, expanded_); }
  [[nodiscard]] std::expected<std::vector<std::uint8_t>, BundleError>
  fetch_tile(std::string_view hash, std::uint64_t length) const;

private:
  struct BlobCache;
  [[nodiscard]] std::expected<void, BundleError> count_expanded(std::uint64_t bytes);

  const BundleSource &source_;
  OpenLimits limits_;
  std::uint64_t expanded_ = 0;
  std::unique_ptr<BlobCache> blobs_;
};

struct OpenContext {
  explicit OpenContext(ContentReader &reader, bool keep_ids);
  ~OpenContext();

  ContentReader &reader;
  bool keep_ids;
  struct Maps;
  std::unique_ptr<Maps> maps; // layer_ids, contents_ids, linked_contents and the tile cache

  // The runtime id given to the layer written under `manifest_id`, if it was converted.
  std::optional<std::uint64_t> layer_id(std::uint64_t manifest_id) const;
  void map_layer_id(std::uint64_t manifest_id, std::uint64_t runtime_id);
};

} // namespace format
