#pragma once
// What a bundle holds, built from a document: the pretty-printed "manifest.json", the optional
// PNG thumbnail and composite, and one content file per distinct tile and blob, named
// "tiles/{hash}.zst" or "blobs/{hash}.zst" by the BLAKE3 hash of the uncompressed bytes. Both
// containers (the stored ZIP of a file save and the directory of an autosave) are written from
// one `BundleContent`.
//
// The build runs on its caller's thread, reads the document only and copies no tile or payload:
// entries share the document's buffers. The caller's `SaveCache` remembers each live tile
// buffer's hash (by identity, confirmed through a weak reference) so a document saved again and
// again hashes only tiles that changed (new tiles are hashed on the worker pool). The memo
// relies on what every published document state guarantees: a tile buffer that was saved is
// never written in place afterwards (edits copy shared tiles first). Failures, in the order they
// can occur: "layer groups nested deeper than 100", "preview: {}", a NaN or infinite value (its
// path), "manifest: {}", manifest JSON, "manifest JSON nested deeper than 367 levels". Nothing is
// written by the build.

#include "doc/document.hpp"
#include "format/bundle_error.hpp"
#include "format/keyed_hash.hpp"
#include "raster/tile.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace format {

using SharedEntryBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

struct SaveStats {
  std::uint64_t tiles = 0;
  std::uint64_t tiles_written = 0;
  std::uint64_t tiles_reused = 0;
  std::uint64_t blobs = 0;
  std::uint64_t blobs_written = 0;
  std::uint64_t stale_deleted = 0;
  std::uint64_t manifest_bytes = 0;
  friend bool operator==(const SaveStats &, const SaveStats &) = default;
};

// An 8-bit RGBA image, rows top to bottom, width x height x 4 bytes.
struct PreviewImage {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct SaveOptions {
  std::optional<PreviewImage> thumbnail;
  std::optional<PreviewImage> composite;
};

// A content file's uncompressed bytes, shared with the document (never copied).
struct ContentEntry {
  enum class Kind { Tile, Blob };
  Kind kind = Kind::Blob;
  raster::TilePtr tile;   // for a tile
  doc::SharedBytes bytes; // for a blob
  std::span<const std::uint8_t> data() const noexcept {
    return kind == Kind::Tile ? tile->bytes() : std::span<const std::uint8_t>(*bytes);
  }
};

struct BundleContent {
  std::vector<std::uint8_t> manifest;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> extra_files; // thumb, composite
  std::map<std::string, ContentEntry> entries; // by name: blobs/ before tiles/, hash order
  SaveStats stats;
};

struct FileStamp {
  std::uint64_t size = 0;
  std::uint64_t modified = 0;
  std::uint64_t generation = 0;
};

// Kept by the caller from one save to the next; one cache is never used by two saves at once.
struct SaveCache {
  struct TileHash {
    std::weak_ptr<const raster::Tile> tile;
    std::string hash;
  };
  IdMap<TileHash> tile_hashes;                  // by the tile buffer's address
  TextMap<SharedEntryBytes> compressed_entries; // as the last ZIP save with this cache wrote them
  // The directory writer's state.
  std::optional<std::filesystem::path> root;
  TextMap<FileStamp> stamps;
  std::uint64_t generation = 0;
  std::uint64_t verify_budget = std::uint64_t{16} << 20;
};

[[nodiscard]] std::expected<BundleContent, BundleError>
build_bundle_content(SaveCache &cache, const doc::Document &document, const SaveOptions &options);

// The stored form of one content file.
std::vector<std::uint8_t> encode_entry(const ContentEntry &entry);

[[nodiscard]] std::expected<std::vector<std::uint8_t>, BundleError>
encode_preview_png(const PreviewImage &image);

// Whether the group nesting below `layer` (itself at `depth`) holds a non-empty group deeper
// than 100 levels.
bool group_depth_exceeds(std::size_t depth, const doc::Layer &layer) noexcept;

// The nesting of "[" and "{" outside strings goes beyond 367 levels.
bool manifest_nested_too_deep(std::span<const std::uint8_t> text) noexcept;

} // namespace format
