#pragma once
// A byte reader over a file held in memory in which listed byte ranges read as replacement
// bytes. The file itself is never changed; the TIFF page reader uses it to show the TIFF decoder
// a file whose only directory is the chosen page.
//
// Patches may lie anywhere, also past the end of the data (those bytes are never delivered),
// and a later patch wins where patches overlap. Reads never deliver bytes past the data's end.

#include "codecs/image_metadata.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace codecs {

struct BytePatch {
  std::uint64_t offset = 0;
  ByteBlock bytes;
};

enum class ReadError : std::uint8_t {
  UnexpectedEof, // the data ended before the buffer was full
  InvalidUtf8,   // text reading met bytes that are not UTF-8
};

std::string_view read_error_text(ReadError e) noexcept;

class PatchedReader {
public:
  PatchedReader(std::span<const std::uint8_t> data, std::vector<BytePatch> patches);

  std::uint64_t position() const noexcept { return position_; }
  void seek(std::uint64_t position) noexcept { position_ = position; }
  std::uint64_t size() const noexcept { return data_.size(); }

  // Delivers min(buffer size, bytes left) bytes; 0 at or past the data's end.
  std::size_t read(std::span<std::uint8_t> buffer) noexcept;
  // Reads into the first non-empty buffer.
  std::size_t read_vectored(std::span<const std::span<std::uint8_t>> buffers) noexcept;
  // Fills the whole buffer or fails; bytes delivered before the data ended stay delivered.
  [[nodiscard]] std::expected<void, ReadError> read_exact(std::span<std::uint8_t> buffer) noexcept;
  // Appends everything up to the data's end; returns the number of bytes appended.
  std::size_t read_to_end(ByteBlock &out);
  // Appends the rest as text; on bytes that are not UTF-8 the text is left unchanged.
  [[nodiscard]] std::expected<std::size_t, ReadError> read_to_string(std::string &out);

private:
  std::span<const std::uint8_t> data_;
  std::vector<BytePatch> patches_;
  std::uint64_t position_ = 0;
};

} // namespace codecs
