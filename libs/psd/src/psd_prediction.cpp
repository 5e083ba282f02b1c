/*
 * Converts channel samples in place between plain values and differences from the left neighbour.
 * A shared loop cuts the buffer into rows, and the two public functions pick the byte, 16-bit or
 * four-plane coder by depth. Differences restart at each row and wrap around, so undoing an
 * applied prediction restores the samples.
 */
#include "psd/psd_compression.hpp"

#include "psd_layout.hpp"

#include <vector>

namespace psd {
namespace {

// Accepts exactly 1, 8, 16 and 32. The mask test clears the lowest set bit, which leaves zero only
// for a power of two.
bool has_rule(std::uint16_t depth) {
  const bool power_of_two = depth != 0 && (depth & (depth - 1)) == 0;
  return power_of_two && depth < 64 && depth != 2 && depth != 4;
}

// Goes left to right because each sum needs the restored neighbour: 10 5 251 becomes 10 15 10.
void undo_bytes(std::span<std::uint8_t> row) {
  for (std::size_t i = 1; i < row.size(); ++i)
    row[i] = static_cast<std::uint8_t>(row[i] + row[i - 1]);
}

// Goes right to left so the neighbour still holds its plain value: 10 15 10 becomes 10 5 251.
void apply_bytes(std::span<std::uint8_t> row) {
  for (std::size_t i = row.size(); i-- > 1;)
    row[i] = static_cast<std::uint8_t>(row[i] - row[i - 1]);
}

// The index counts big-endian words, not bytes.
std::uint16_t word(std::span<const std::uint8_t> row, std::size_t i) {
  return static_cast<std::uint16_t>((row[2 * i] << 8) | row[2 * i + 1]);
}
void set_word(std::span<std::uint8_t> row, std::size_t i, std::uint16_t value) {
  row[2 * i] = static_cast<std::uint8_t>(value >> 8);
  row[2 * i + 1] = static_cast<std::uint8_t>(value);
}

// Adds whole words so a carry reaches the high byte: 0x00FF plus a delta of 0x0001 gives 0x0100.
void undo_words(std::span<std::uint8_t> row) {
  for (std::size_t i = 1; i < row.size() / 2; ++i)
    set_word(row, i, static_cast<std::uint16_t>(word(row, i) + word(row, i - 1)));
}

void apply_words(std::span<std::uint8_t> row) {
  for (std::size_t i = row.size() / 2; i-- > 1;)
    set_word(row, i, static_cast<std::uint16_t>(word(row, i) - word(row, i - 1)));
}

// 32-bit rows hold the samples' bytes as four planes of `width` bytes, delta coded as bytes.
void undo_floats(std::span<std::uint8_t> row, std::size_t width,
                 std::vector<std::uint8_t> &scratch) {
  undo_bytes(row);
  // The regrouping overwrites bytes it has yet to read, so it reads from a copy. The buffer is
  // reused from row to row.
  scratch.assign(row.begin(), row.end());
  for (std::size_t i = 0; i < width; ++i)
    for (std::size_t k = 0; k < 4; ++k)
      row[4 * i + k] = scratch[k * width + i];
}

// Reverses undo_floats step by step: planes first, then deltas across plane borders. With width 2,
// A0 A1 A2 A3 B0 B1 B2 B3 is regrouped as A0 B0 A1 B1 A2 B2 A3 B3. The row must hold four bytes
// per sample.
void apply_floats(std::span<std::uint8_t> row, std::size_t width,
                  std::vector<std::uint8_t> &scratch) {
  scratch.assign(row.begin(), row.end());
  for (std::size_t i = 0; i < width; ++i)
    for (std::size_t k = 0; k < 4; ++k)
      row[k * width + i] = scratch[4 * i + k];
  apply_bytes(row);
}

template <class Fn>
std::expected<void, PsdError> each_row(std::span<std::uint8_t> samples, const ChannelLayout &layout,
                                       Fn &&fn) {
  auto derived = derive_layout(layout);
  if (!derived)
    return std::unexpected(std::move(derived.error()));
  const std::uint64_t length = derived->row_length;
  // A zero length would never advance the loop below.
  if (length == 0)
    return {};
  std::vector<std::uint8_t> scratch;
  for (std::uint64_t start = 0; start + length <= samples.size(); start += length) {
    // Tested inside the loop, so a buffer without a full row succeeds at any depth.
    if (!has_rule(layout.depth))
      return std::unexpected(
          PsdError::unsupported(fmt::format("prediction for depth {}", layout.depth)));
    fn(samples.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(length)), scratch);
  }
  return {};
}

} // namespace

std::expected<void, PsdError> undo_prediction(std::span<std::uint8_t> samples,
                                              const ChannelLayout &layout) {
  const auto width = static_cast<std::size_t>(layout.width);
  return each_row(samples, layout, [&](std::span<std::uint8_t> row, std::vector<std::uint8_t> &s) {
    if (layout.depth == 16)
      undo_words(row);
    else if (layout.depth == 32)
      undo_floats(row, width, s);
    else
      undo_bytes(row);
  });
}

std::expected<void, PsdError> apply_prediction(std::span<std::uint8_t> samples,
                                               const ChannelLayout &layout) {
  const auto width = static_cast<std::size_t>(layout.width);
  return each_row(samples, layout, [&](std::span<std::uint8_t> row, std::vector<std::uint8_t> &s) {
    if (layout.depth == 16)
      apply_words(row);
    else if (layout.depth == 32)
      apply_floats(row, width, s);
    else
      apply_bytes(row);
  });
}

} // namespace psd
