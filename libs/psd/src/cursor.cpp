/*
 * Bounds-checked big-endian reading over borrowed bytes. Every read goes through read_bytes, which
 * asks require first and advances only on success, so a failed single read leaves the position
 * unchanged.
 */
#include "psd/cursor.hpp"

namespace psd {

PsdResult<void> PsdCursor::require(std::uint64_t count) const {
  // Compared with what remains rather than by adding to the position, which could overflow. Asking
  // for 4 bytes with 1 left reports 3 missing.
  if (count > remaining())
    return std::unexpected(PsdError::eof(position_, count - remaining()));
  return {};
}

PsdResult<std::span<const std::uint8_t>> PsdCursor::read_bytes(std::size_t count) {
  if (auto room = require(count); !room)
    return std::unexpected(std::move(room.error()));
  // The span points into the cursor's data and is valid only as long as that data.
  const auto bytes = data_.subspan(position_, count);
  position_ += count;
  return bytes;
}

PsdResult<void> PsdCursor::skip(std::size_t count) {
  auto bytes = read_bytes(count);
  if (!bytes)
    return std::unexpected(std::move(bytes.error()));
  return {};
}

namespace {

template <class T> PsdResult<T> big_endian(PsdCursor &cursor) {
  auto bytes = cursor.read_bytes(sizeof(T));
  if (!bytes)
    return std::unexpected(std::move(bytes.error()));
  T value = 0;
  // The first byte ends up highest: 01 02 gives 1 * 256 + 2 = 258, whatever the host's byte order.
  for (const std::uint8_t b : *bytes)
    value = static_cast<T>((value << 8) | b);
  return value;
}

} // namespace

PsdResult<std::uint8_t> PsdCursor::read_u8() { return big_endian<std::uint8_t>(*this); }
PsdResult<std::uint16_t> PsdCursor::read_u16() { return big_endian<std::uint16_t>(*this); }
PsdResult<std::uint32_t> PsdCursor::read_u32() { return big_endian<std::uint32_t>(*this); }
PsdResult<std::uint64_t> PsdCursor::read_u64() { return big_endian<std::uint64_t>(*this); }

PsdResult<std::array<char, 4>> PsdCursor::read_code() {
  auto bytes = read_bytes(4);
  if (!bytes)
    return std::unexpected(std::move(bytes.error()));
  return std::array<char, 4>{static_cast<char>((*bytes)[0]), static_cast<char>((*bytes)[1]),
                             static_cast<char>((*bytes)[2]), static_cast<char>((*bytes)[3])};
}

} // namespace psd
