#pragma once
// libtiff handles over bytes in memory: a reader over a patched view of borrowed bytes and a
// writer into a growing buffer. Each handle keeps its own last error text.

#include "codecs/image_metadata.hpp"
#include "codecs/patched_reader.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <tiffio.h>

namespace codecs::detail {

struct TiffMemory {
  std::optional<PatchedReader> input; // reading handles only
  ByteBlock output;
  std::uint64_t pos = 0;
  char error[512] = {};
};

struct TiffCloser {
  void operator()(TIFF *t) const { TIFFClose(t); }
};

struct TiffHandle {
  std::unique_ptr<TiffMemory> memory = std::make_unique<TiffMemory>();
  std::unique_ptr<TIFF, TiffCloser> tif;
  const char *error() const { return memory->error; }
};

// Opens the patched bytes for reading and loads the directory the header points at. libtiff
// reads only through the view (never a memory map of the raw bytes), so the patches hold for
// the header, the directory and the chunk data alike. libtiff's error text when it refuses the
// file.
[[nodiscard]] std::expected<TiffHandle, std::string> open_tiff_reader(PatchedReader view,
                                                                      std::uint64_t max_alloc);
// Opens an empty output for writing, classic ("w") or big ("w8") TIFF, little-endian.
[[nodiscard]] std::optional<TiffHandle> open_tiff_writer(bool big_tiff);

} // namespace codecs::detail
