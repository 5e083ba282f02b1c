#pragma once
// A libjpeg compressor writing to memory, with our error manager installed; the output buffer
// is freed with it.

#include "jpeg_error.hpp"

#include <cstdlib>

namespace codecs::detail {

struct JpegCompressor {
  jpeg_compress_struct cinfo{};
  JpegErrorManager err{};
  unsigned char *out = nullptr;
  unsigned long out_size = 0;
  JpegCompressor() {
    cinfo.err = err.install();
    jpeg_create_compress(&cinfo);
  }
  ~JpegCompressor() {
    jpeg_destroy_compress(&cinfo);
    std::free(out);
  }
  JpegCompressor(const JpegCompressor &) = delete;
  JpegCompressor &operator=(const JpegCompressor &) = delete;
};

} // namespace codecs::detail
