#pragma once
// A libpng write struct over an in-memory output. `run` executes libpng calls under its error
// handler (libpng longjmps on error; the callable must hold no objects with destructors).

#include "codecs/image_metadata.hpp"
#include "codecs/png.hpp"

#include <array>
#include <csetjmp>
#include <cstdint>
#include <optional>
#include <png.h>
#include <span>
#include <string>
#include <vector>

namespace codecs::detail {

class PngWriter {
public:
  PngWriter();
  ~PngWriter();
  PngWriter(const PngWriter &) = delete;
  PngWriter &operator=(const PngWriter &) = delete;

  [[nodiscard]] bool ok() const { return png_ != nullptr && info_ != nullptr; }
  template <class F> [[nodiscard]] bool run(F &&f) {
    if (setjmp(png_jmpbuf(png_)))
      return false;
    f(png_, info_);
    return true;
  }
  std::string error() const { return error_; }
  ByteBlock take() { return std::move(out_); }
  // Appends one IDAT chunk holding the pieces of a zlib stream one after another, and the IEND
  // chunk.
  ByteBlock finish_with_idat(std::span<const std::span<const std::uint8_t>> zlib_stream);

  static void on_error(png_structp png, png_const_charp message);
  static void on_write(png_structp png, png_bytep data, png_size_t length);

private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  ByteBlock out_;
  char error_[256] = {};
};

// The zlib stream of a banded compression: header, the bands' deflate bytes in order, Adler-32.
struct PngBandStream {
  std::array<std::uint8_t, 2> header{};
  std::vector<PngBandResult> bands;
  std::array<std::uint8_t, 4> trailer{};

  std::vector<std::span<const std::uint8_t>> pieces() const;
};

// The zlib stream of the filtered rows, compressed in bands on several threads; nothing when
// a worker gave up (the caller then uses the ordinary writer).
[[nodiscard]] std::optional<PngBandStream>
parallel_png_stream(std::span<const std::uint8_t> samples, std::size_t row_bytes,
                    std::size_t bytes_per_pixel, int level, std::uint32_t height);

} // namespace codecs::detail
