#pragma once
// Saving a document as the bytes of a `.velmar` file: a stored ZIP archive of its bundle content
// in the order "manifest.json" (first, so the open side can recognise a bundle from its first
// header), "thumb.png", "composite/preview.png", the blobs, then the tiles, each group in hash
// order.
//
// Compression of the content files is the costly step: it runs on up to 32 threads (never more
// than the logical processors or the files to compress) that exist only inside one save and
// share one atomic index; a small save compresses on the calling thread. With a kept cache,
// entries compressed by the previous save with that cache are reused and not compressed again.
// Nothing is written to disk here; a worker that fails makes the save fail with
// "I/O: compression worker panicked".

#include "format/bundle_content.hpp"

#include <cstdint>
#include <expected>
#include <vector>

namespace format {

struct ZipSave {
  std::vector<std::uint8_t> bytes;
  SaveStats stats;
};

// A fresh cache each call; the entry of every native save and of smart-object contents.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, BundleError>
save_bundle(const doc::Document &document, const SaveOptions &options);

[[nodiscard]] std::expected<ZipSave, BundleError>
write_zip_bundle(SaveCache &cache, const doc::Document &document, const SaveOptions &options);

// How many compression threads a save of `jobs` files starts on `processors` logical
// processors (0 means: compress on the calling thread).
std::size_t compression_worker_count(std::size_t jobs, std::size_t processors) noexcept;

} // namespace format
