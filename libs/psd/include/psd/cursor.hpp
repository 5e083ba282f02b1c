#pragma once
// A big-endian byte cursor over memory. Every read either succeeds and moves past what it read,
// or fails with PsdError::UnexpectedEof (where the read began, how many bytes were missing) and
// leaves the position where it was.

#include "psd/psd_error.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <span>

namespace psd {

template <class T> using PsdResult = std::expected<T, PsdError>;

class PsdCursor {
public:
  explicit PsdCursor(std::span<const std::uint8_t> data) : data_(data) {}

  std::size_t position() const noexcept { return position_; }
  std::size_t remaining() const noexcept { return data_.size() - position_; }
  // The bytes from `start` (an earlier position) up to the position.
  std::span<const std::uint8_t> bytes_since(std::size_t start) const {
    return data_.subspan(start, position_ - start);
  }

  // UnexpectedEof at the position unless `count` bytes remain.
  [[nodiscard]] PsdResult<void> require(std::uint64_t count) const;

  [[nodiscard]] PsdResult<std::uint8_t> read_u8();
  [[nodiscard]] PsdResult<std::uint16_t> read_u16();
  [[nodiscard]] PsdResult<std::uint32_t> read_u32();
  [[nodiscard]] PsdResult<std::uint64_t> read_u64();
  // Four bytes as they stand (a four-character code), never swapped.
  [[nodiscard]] PsdResult<std::array<char, 4>> read_code();
  [[nodiscard]] PsdResult<std::span<const std::uint8_t>> read_bytes(std::size_t count);
  [[nodiscard]] PsdResult<void> skip(std::size_t count);

private:
  std::span<const std::uint8_t> data_;
  std::size_t position_ = 0;
};

} // namespace psd
