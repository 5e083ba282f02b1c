#pragma once
// Channel compression of PSD and PSB files: one block of planar samples (a layer channel, or
// every channel of the merged image back to back) stored raw, as PackBits rows behind a table of
// row byte counts (2 bytes each in PSD, 4 in PSB), as one zlib stream, or as one zlib stream of
// per-row deltas. Pure computation on bytes in the file's own sample layout (big-endian samples,
// bit-packed rows at depth 1); the caller reads and writes the 2-byte compression code itself.
//
// Every operation first derives rows = planes x height, the row length (width / 8 rounded up at
// depth 1, else width x max(depth / 8, 1)) and the decoded size, and refuses a decoded size
// above kMaxDecodedBytes before it allocates anything; RLE data must also hold at least 1/64 of
// its decoded size. Nothing partial is returned.

#include "psd/psd_error.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace psd {

inline constexpr std::uint64_t kMaxDecodedBytes = 0x200000000ULL; // 8 GiB

struct Compression {
  enum class Kind : std::uint8_t { Raw, Rle, Zip, ZipPrediction, Unknown };
  Kind kind = Kind::Raw;
  std::uint16_t code = 0;

  static Compression from_code(std::uint16_t code) noexcept;
  static Compression of(Kind kind) noexcept { return {kind, static_cast<std::uint16_t>(kind)}; }
  friend bool operator==(const Compression &, const Compression &) = default;
};

struct ChannelLayout {
  std::uint64_t planes = 1;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint16_t depth = 8; // bits per sample
  bool psb = false;        // RLE byte counts are 4 bytes wide
};

// The decoded size, with "decoded size overflow" and the kMaxDecodedBytes limit checked.
[[nodiscard]] std::expected<std::uint64_t, PsdError>
channel_layout_size(const ChannelLayout &layout);

// The decoded samples of a block; bytes past the block are ignored.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, PsdError>
decode_channel(const Compression &compression, std::span<const std::uint8_t> data,
               const ChannelLayout &layout);

// That `data` holds a complete block, without keeping the decoded samples.
[[nodiscard]] std::expected<void, PsdError> check_channel_data(const Compression &compression,
                                                               std::span<const std::uint8_t> data,
                                                               const ChannelLayout &layout);

// Encodes exactly decoded-size samples in any kind (RLE rows on the worker pool, byte-identical
// whatever the number of threads).
[[nodiscard]] std::expected<std::vector<std::uint8_t>, PsdError>
packbits_encode_parallel(const Compression &compression, std::span<const std::uint8_t> samples,
                         const ChannelLayout &layout);

// Appends one row's PackBits encoding; an empty row appends nothing.
void packbits_encode_row(std::span<const std::uint8_t> row, std::vector<std::uint8_t> &out);

// Inflates a zlib stream that must produce at least `expected` bytes (at most 1 MiB more); with
// `keep` false only checks it and returns nothing.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, PsdError>
inflate_channel(std::span<const std::uint8_t> data, std::uint64_t expected, bool keep);

// Per-row delta coding in place, on whole rows; Unsupported "prediction for depth {}" for depths
// without a rule.
[[nodiscard]] std::expected<void, PsdError> apply_prediction(std::span<std::uint8_t> samples,
                                                             const ChannelLayout &layout);
[[nodiscard]] std::expected<void, PsdError> undo_prediction(std::span<std::uint8_t> samples,
                                                            const ChannelLayout &layout);

} // namespace psd
