/*
 * Serves a fixed run of bytes as a forward-reading stream in which patches replace some of the
 * bytes, while the underlying data stays unmodified. The reading methods all end up in read, which
 * copies from the current position, lays the patches over the copy and moves the position on. The
 * reader holds only a view of the data, so the caller must keep it alive, but it owns the patches.
 */
#include "codecs/patched_reader.hpp"

#include "tiff_ifd.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace codecs {

std::string_view read_error_text(ReadError e) noexcept {
  switch (e) {
  case ReadError::UnexpectedEof:
    return "unexpected end of file";
  case ReadError::InvalidUtf8:
    return "the bytes are not valid UTF-8";
  }
  return {};
}

PatchedReader::PatchedReader(std::span<const std::uint8_t> data, std::vector<BytePatch> patches)
    : data_(data), patches_(std::move(patches)) {}

std::size_t PatchedReader::read(std::span<std::uint8_t> buffer) noexcept {
  if (position_ >= data_.size() || buffer.empty())
    return 0;
  const std::uint64_t start = position_;
  const std::size_t n =
      static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), data_.size() - start));
  std::memcpy(buffer.data(), data_.data() + start, n);
  const std::uint64_t end = start + n;
  // Clips each patch to the bytes just read: reading 4 bytes at position 10 with a 5-byte patch at
  // offset 12 gives from 12 and to 14, so two patch bytes land at buffer index 2. Where patches
  // overlap, the later one in the list wins.
  for (const auto &patch : patches_) {
    std::uint64_t patch_end = 0;
    if (__builtin_add_overflow(patch.offset, patch.bytes.size(), &patch_end))
      patch_end = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t from = std::max(start, patch.offset);
    const std::uint64_t to = std::min(end, patch_end);
    if (from < to)
      std::memcpy(buffer.data() + (from - start), patch.bytes.data() + (from - patch.offset),
                  static_cast<std::size_t>(to - from));
  }
  if (__builtin_add_overflow(position_, n, &position_))
    position_ = std::numeric_limits<std::uint64_t>::max();
  return n;
}

std::size_t
PatchedReader::read_vectored(std::span<const std::span<std::uint8_t>> buffers) noexcept {
  for (auto b : buffers)
    if (!b.empty())
      return read(b);
  return 0;
}

std::expected<void, ReadError> PatchedReader::read_exact(std::span<std::uint8_t> buffer) noexcept {
  while (!buffer.empty()) {
    const std::size_t n = read(buffer);
    if (n == 0)
      return std::unexpected(ReadError::UnexpectedEof);
    buffer = buffer.subspan(n);
  }
  return {};
}

std::size_t PatchedReader::read_to_end(ByteBlock &out) {
  if (position_ >= data_.size())
    return 0;
  const std::size_t before = out.size();
  out.resize(before + static_cast<std::size_t>(data_.size() - position_));
  return read(std::span(out).subspan(before));
}

// The bytes are validated before out is touched, so on InvalidUtf8 it keeps its contents, though
// the position is already at the end.
std::expected<std::size_t, ReadError> PatchedReader::read_to_string(std::string &out) {
  ByteBlock bytes;
  read_to_end(bytes);
  if (!detail::valid_utf8(bytes))
    return std::unexpected(ReadError::InvalidUtf8);
  out.append(bytes.begin(), bytes.end());
  return bytes.size();
}

} // namespace codecs
