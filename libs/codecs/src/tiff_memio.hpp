#pragma once
// libtiff handles over bytes in memory: a reader over a borrowed span and a writer into a
// growing buffer. Each handle keeps its own last error text.

#include "codecs/image_metadata.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <tiffio.h>

namespace codecs::detail {

struct TiffMemory {
  std::span<const std::uint8_t> input;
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

// Opens the bytes for reading without loading a directory ("rh"); the caller selects one with
// TIFFSetSubDirectory. Nothing when libtiff refuses the header.
std::optional<TiffHandle> open_tiff_reader(std::span<const std::uint8_t> bytes,
                                           std::uint64_t max_alloc);
// Opens an empty output for writing, classic ("w") or big ("w8") TIFF, little-endian.
std::optional<TiffHandle> open_tiff_writer(bool big_tiff);

} // namespace codecs::detail
